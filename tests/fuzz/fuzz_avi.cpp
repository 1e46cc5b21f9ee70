// Feeds arbitrary bytes to the AVI reader as a file in memory, then fetches
// every frame it offers (up to a bound) and converts each into an exactly
// sized buffer. An opened file must respect the size limit and hand out
// packed bitmaps of exactly header + padded rows.
#include <cstdint>
#include <cstdio>
#include <memory>

#include "files/avi_reader.h"
#include "files/image_files.h"
#include "pixel/pixel_format.h"
#include "tests/fuzz/fuzz_image_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzConsole();
    if (size == 0) return 0;
    FuzzBytes file(data, size);
    FILE* stream = fmemopen(file.data(), size, "rb");
    int32_t width = 0, height = 0, first = 0, end = 0;
    if (OpenAviFile(stream, "fuzz.avi", &width, &height, &first, &end)) {
        FuzzCheck(width > 0 && width <= kAviMaxSide && height > 0 && height <= kAviMaxSide);
        FuzzCheck(first <= end && static_cast<uint64_t>(end - first) <= size / 8);
        static const int rgb = FindPixelFormat("R888.R-G-B");
        const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
        std::unique_ptr<uint8_t[]> picture(new uint8_t[static_cast<size_t>(width) * height * 3]);
        for (int32_t frame = first; frame < end && frame - first < 16; ++frame) {
            size_t bitmapSize = 0;
            const uint8_t* bitmap = GetAviFrame(frame, &bitmapSize);
            if (frame == first) FuzzCheck(bitmap != nullptr);
            if (!bitmap) continue;
            FuzzCheck(bitmapSize == 40 + stride * static_cast<size_t>(height));
            FuzzCheck(ConvertDibFrame(width, height, bitmap, bitmapSize, picture.get(),
                                      width * height * 3, rgb, 0));
        }
    }
    CloseAvi();
    return 0;
}
