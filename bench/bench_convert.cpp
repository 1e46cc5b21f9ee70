// Converting a 640 x 480 picture as FLOAD and FDUMP do: "R888.R-G-B" to the
// controller's "R565.RGB" and back, and to the 4:2:2 row "Y422.UY-VY" (the
// YUY2 byte order) and back. Beside them, when libyuv is installed, its
// ARGBToRGB565, RGB565ToARGB, ARGBToYUY2 and YUY2ToARGB on the same size,
// and memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "pixel/convert.h"
#include "pixel/fast_paths.h"

#ifdef TESK_HAVE_LIBYUV
#include <libyuv.h>
#endif

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kPixels = kWidth * kHeight;

std::vector<uint8_t> RandomBytes(size_t n) {
    std::mt19937 random(24680);
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(random());
    return bytes;
}

// Eight colour bars (white, yellow, cyan, green, magenta, red, blue,
// black), as SHOW draws them: flat colours whose sums come out whole, which
// the fast 4:2:2 loops hand to their double arithmetic.
std::vector<uint8_t> ColourBars() {
    static const uint8_t kBars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                        {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
    std::vector<uint8_t> bytes;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            bytes.insert(bytes.end(), kBars[x * 8 / kWidth], kBars[x * 8 / kWidth] + 3);
    return bytes;
}

// One conversion between two rows of the table, repeated, over random bytes
// or colour bars.
void Convert(benchmark::State& state, const char* from, const char* to, bool fast,
             bool bars = false) {
    const int fromRow = FindPixelFormat(from);
    const int toRow = FindPixelFormat(to);
    std::vector<uint8_t> source =
        bars ? ColourBars()
             : RandomBytes(static_cast<size_t>(PixelFormatImageSize(fromRow, kWidth, kHeight)));
    std::vector<uint8_t> destination(
        static_cast<size_t>(PixelFormatImageSize(toRow, kWidth, kHeight)));
    PixelConverter converter;
    InitPixelConverter(&converter);
    pixel::EnableFastPaths(fast);
    for (auto _ : state) {
        ImageDesc src = MakeImageDesc(source.data(), static_cast<int32_t>(source.size()), fromRow,
                                      kWidth, kHeight, 0);
        ImageDesc dst = MakeImageDesc(destination.data(), static_cast<int32_t>(destination.size()),
                                      toRow, kWidth, kHeight, 0);
        benchmark::DoNotOptimize(ConvertImage(&converter, &src, &dst));
        benchmark::ClobberMemory();
    }
    pixel::EnableFastPaths(true);
    state.SetItemsProcessed(state.iterations() * kPixels);
}

BENCHMARK_CAPTURE(Convert, Tesk_R888ToR565, "R888.R-G-B", "R565.RGB", true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Convert, Tesk_R565ToR888, "R565.RGB", "R888.R-G-B", true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Convert, Tesk_R888ToY422, "R888.R-G-B", "Y422.UY-VY", true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Convert, Tesk_Y422ToR888, "Y422.UY-VY", "R888.R-G-B", true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Convert, Tesk_BarsToY422, "R888.R-G-B", "Y422.UY-VY", true, true)
    ->Unit(benchmark::kMicrosecond);
// The table-driven loops the fast paths stand in for.
BENCHMARK_CAPTURE(Convert, Table_R888ToR565, "R888.R-G-B", "R565.RGB", false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Convert, Table_R565ToR888, "R565.RGB", "R888.R-G-B", false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Convert, Table_R888ToY422, "R888.R-G-B", "Y422.UY-VY", false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Convert, Table_Y422ToR888, "Y422.UY-VY", "R888.R-G-B", false)
    ->Unit(benchmark::kMicrosecond);

void Copy(benchmark::State& state, int bytes) {
    std::vector<uint8_t> source = RandomBytes(static_cast<size_t>(bytes));
    std::vector<uint8_t> destination(source.size());
    for (auto _ : state) {
        memcpy(destination.data(), source.data(), source.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

// The bytes of a 24-bit and of a 16-bit picture.
BENCHMARK_CAPTURE(Copy, Memcpy_R888, 3 * kPixels)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Copy, Memcpy_R565, 2 * kPixels)->Unit(benchmark::kMicrosecond);

#ifdef TESK_HAVE_LIBYUV
template <typename Function>
void LibYuv(benchmark::State& state, int sourceBytesPerPixel, int destinationBytesPerPixel,
            Function convert) {
    std::vector<uint8_t> source = RandomBytes(static_cast<size_t>(sourceBytesPerPixel) * kPixels);
    std::vector<uint8_t> destination(static_cast<size_t>(destinationBytesPerPixel) * kPixels);
    for (auto _ : state) {
        benchmark::DoNotOptimize(convert(source.data(), sourceBytesPerPixel * kWidth,
                                         destination.data(), destinationBytesPerPixel * kWidth,
                                         kWidth, kHeight));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

BENCHMARK_CAPTURE(LibYuv, ARGBToRGB565, 4, 2, libyuv::ARGBToRGB565)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(LibYuv, RGB565ToARGB, 2, 4, libyuv::RGB565ToARGB)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(LibYuv, ARGBToYUY2, 4, 2, libyuv::ARGBToYUY2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(LibYuv, YUY2ToARGB, 2, 4, libyuv::YUY2ToARGB)->Unit(benchmark::kMicrosecond);
#endif

} // namespace
