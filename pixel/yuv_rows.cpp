// The subsampled YUV families: 4:1:1 groups of four, 4:2:2 pairs and 4:2:0
// line pairs, packed or planar.
#include <cstring>
#include <initializer_list>
#include <utility>

#include "pixel/pixel_rows.h"

namespace pixel {

namespace {

int64_t EvenUp(int32_t n) {
    return (int64_t{n} + 1) & ~int64_t{1};
}

int32_t OrderOf(const ImageDesc* image) {
    return PixelFormatTable[image->formatIndex].yuvOrder;
}

// Byte positions inside a group of pixels.
struct PairLayout {
    int8_t y[2], u, v;
};
struct QuadLayout {
    int8_t y[4], u, v;
};

// 4:2:2 orders 0..3 (four bytes per pixel pair).
constexpr PairLayout kPairLayouts[4] = {
    {{0, 2}, 1, 3}, // Y0, U, Y1, V
    {{0, 2}, 3, 1}, // Y0, V, Y1, U
    {{1, 3}, 0, 2}, // U, Y0, V, Y1
    {{1, 3}, 2, 0}, // V, Y0, U, Y1
};

// 4:1:1 orders 0..3 (six bytes per group of four).
constexpr QuadLayout kQuadLayouts[4] = {
    {{0, 2, 5, 4}, 1, 3}, // Y0, U, Y1, V, Y3, Y2
    {{0, 2, 5, 4}, 3, 1}, // Y0, V, Y1, U, Y3, Y2
    {{1, 3, 4, 5}, 0, 2}, // U, Y0, V, Y1, Y2, Y3
    {{1, 3, 4, 5}, 2, 0}, // V, Y0, U, Y1, Y2, Y3
};

// 4:2:0 orders 0..7: the first line of a pair holds luma and chroma like a
// 4:2:2 order, the second line luma only, two bytes per pixel pair.
const PairLayout& Y420FirstLine(int32_t order) {
    static constexpr int kPairOrder[4] = {2, 3, 0, 1};
    return kPairLayouts[kPairOrder[order / 2]];
}
int Y420SecondLineLuma(int32_t order, int which) {
    return order % 2 == 0 ? which : 1 - which;
}

constexpr int32_t kY422Planar = 4;
constexpr int32_t kY420Stream = 9;
constexpr int32_t kY420Planar = 10;
constexpr int32_t kY420UpperChroma = 11;

bool Y420ChromaOnBothLines(int32_t order) {
    return order == 8 || order == kY420Stream || order == kY420UpperChroma;
}

// The chroma plane of the planar rows follows a luma plane of pitch bytes
// per line: with an odd width the luma lines are padded to the even pitch,
// and the plane starts after them, inside the image's size.
int64_t Y422PlaneOffset(const ImageDesc* image) {
    return int64_t{image->pitch} * image->height;
}
int64_t Y420PlaneOffset(const ImageDesc* image) {
    return int64_t{image->pitch} * EvenUp(image->height);
}

// 4:2:0 orders 8, 9 and 11: line l at l * pitch, three bytes (chroma, Y0,
// Y1) per pixel pair; order 9 keeps its bytes at k XOR 1.
int64_t Y420LineByte(const ImageDesc* image, int32_t order, int64_t k) {
    if (order != kY420Stream) return k;
    return StreamOffset(k, int64_t{image->pitch} * EvenUp(image->height));
}

int64_t LineStart(const ImageDesc* image, int y) {
    return int64_t{y} * image->pitch;
}

// Offsets of pixel (x, y)'s luma and of its group's U and V.
struct YuvPlaces {
    int64_t y, u, v;
};

YuvPlaces Y422Places(const ImageDesc* image, int x, int y) {
    const int32_t order = OrderOf(image);
    if (order == kY422Planar) {
        const int64_t chroma = LineStart(image, y) + (x & ~1) + Y422PlaneOffset(image);
        return {LineStart(image, y) + x, chroma, chroma + 1};
    }
    const PairLayout& layout = kPairLayouts[order];
    const int64_t base = LineStart(image, y) + 4 * int64_t{x / 2};
    return {base + layout.y[x & 1], base + layout.u, base + layout.v};
}

YuvPlaces Y411Places(const ImageDesc* image, int x, int y) {
    const QuadLayout& layout = kQuadLayouts[OrderOf(image)];
    const int64_t base = LineStart(image, y) + 6 * int64_t{x / 4};
    return {base + layout.y[x & 3], base + layout.u, base + layout.v};
}

YuvPlaces Y420Places(const ImageDesc* image, int x, int y) {
    const int32_t order = OrderOf(image);
    const int upper = y & ~1;
    if (order == kY420Planar) {
        const int64_t chroma =
            Y420PlaneOffset(image) + int64_t{upper / 2} * image->pitch + (x & ~1);
        return {LineStart(image, y) + x, chroma, chroma + 1};
    }
    if (Y420ChromaOnBothLines(order)) {
        const int64_t pair = 3 * int64_t{x / 2};
        return {Y420LineByte(image, order, LineStart(image, y) + pair + 1 + (x & 1)),
                Y420LineByte(image, order, LineStart(image, upper) + pair),
                Y420LineByte(image, order, LineStart(image, upper + 1) + pair)};
    }
    const PairLayout& layout = Y420FirstLine(order);
    const int64_t first = LineStart(image, upper) + 4 * int64_t{x / 2};
    const int64_t luma = y == upper ? first + layout.y[x & 1]
                                    : LineStart(image, upper) + 2 * EvenUp(image->width) +
                                          2 * int64_t{x / 2} + Y420SecondLineLuma(order, x & 1);
    return {luma, first + layout.u, first + layout.v};
}

void ReadAt(PixelConverter* converter, const ImageDesc* image, YuvPlaces at, PixelSample* sample) {
    sample->Y = Load8(image, at.y);
    sample->U = Load8(image, at.u);
    sample->V = Load8(image, at.v);
    FinishYuvSample(converter, image, sample);
}

int Chroma(const ImageDesc* image, uint8_t value) {
    return image->chromaUnsigned ? value : static_cast<int8_t>(value);
}

// The mean of chroma bytes in the image's chroma form: offset bytes round
// down, signed bytes toward zero.
uint8_t ChromaMean(const ImageDesc* image, std::initializer_list<uint8_t> values) {
    int sum = 0;
    for (uint8_t v : values)
        sum += Chroma(image, v);
    return static_cast<uint8_t>(sum / static_cast<int>(values.size()));
}

} // namespace

void ReadY411Pixel(PixelConverter* converter, int x, int y, const ImageDesc* image,
                   PixelSample* sample) {
    if (OutsideSource(image, x, y)) {
        *sample = PixelSample{};
        return;
    }
    ReadAt(converter, image, Y411Places(image, x, y), sample);
}

void ReadY422Pixel(PixelConverter* converter, int x, int y, const ImageDesc* image,
                   PixelSample* sample) {
    if (OutsideSource(image, x, y)) {
        *sample = PixelSample{};
        return;
    }
    ReadAt(converter, image, Y422Places(image, x, y), sample);
}

void ReadY420Pixel(PixelConverter* converter, int x, int y, const ImageDesc* image,
                   PixelSample* sample) {
    if (OutsideSource(image, x, y)) {
        *sample = PixelSample{};
        return;
    }
    ReadAt(converter, image, Y420Places(image, x, y), sample);
}

void WriteY411Pixel(PixelConverter*, int x, int y, ImageDesc* image, const PixelSample* sample) {
    if (x >= image->width) return;
    const YuvPlaces at = Y411Places(image, x, y);
    Store8(image, at.y, sample->Y);
    // The group's chroma moves a quarter of the way to the new pixel's.
    for (auto [offset, value] : {std::pair{at.u, sample->U}, std::pair{at.v, sample->V}}) {
        const int mixed = (Chroma(image, value) + 3 * Chroma(image, Load8(image, offset))) / 4;
        Store8(image, offset, static_cast<uint8_t>(mixed));
    }
}

void WriteY422Pixel(PixelConverter*, int x, int y, ImageDesc* image, const PixelSample* sample) {
    if (x >= image->width) return;
    const YuvPlaces at = Y422Places(image, x, y);
    Store8(image, at.y, sample->Y);
    if (OrderOf(image) == kY422Planar && x % 2 != 0) return;
    Store8(image, at.u, sample->U);
    Store8(image, at.v, sample->V);
}

void WriteY420Pixel(PixelConverter*, int x, int y, ImageDesc* image, const PixelSample* sample) {
    if (x >= image->width) return;
    const YuvPlaces at = Y420Places(image, x, y);
    Store8(image, at.y, sample->Y);
    if (y % 2 != 0 || (OrderOf(image) == kY420Planar && x % 2 != 0)) return;
    Store8(image, at.u, sample->U);
    Store8(image, at.v, sample->V);
}

void ConvertToY411(PixelConverter* converter) {
    ImageDesc* d = &converter->destination;
    const QuadLayout& layout = kQuadLayouts[OrderOf(d)];
    PixelSample group[4] = {};
    for (int i = 0; i < d->height; ++i) {
        for (int j = 0; j < d->width; j += 4) {
            const int real = d->width - j < 4 ? d->width - j : 4;
            for (int k = 0; k < 4; ++k) {
                if (k < real)
                    converter->readPixel(converter, d->x + j + k, d->y + i, &converter->source,
                                         &group[k]);
                else
                    group[k] = group[real - 1];
            }
            const int64_t base = LineStart(d, i) + 6 * int64_t{j / 4};
            for (int k = 0; k < 4; ++k)
                Store8(d, base + layout.y[k], group[k].Y);
            Store8(d, base + layout.u, group[0].U);
            Store8(d, base + layout.v, group[0].V);
        }
    }
}

void ConvertToY422(PixelConverter* converter) {
    ImageDesc* d = &converter->destination;
    PixelSample first{}, second{};
    for (int i = 0; i < d->height; ++i) {
        for (int j = 0; j < d->width; j += 2) {
            converter->readPixel(converter, d->x + j, d->y + i, &converter->source, &first);
            if (j + 1 < d->width)
                converter->readPixel(converter, d->x + j + 1, d->y + i, &converter->source,
                                     &second);
            else
                second = first;
            const YuvPlaces at = Y422Places(d, j, i);
            Store8(d, at.y, first.Y);
            Store8(d, Y422Places(d, j + 1, i).y, second.Y);
            Store8(d, at.u, first.U);
            Store8(d, at.v, first.V);
        }
    }
}

void ConvertToY420(PixelConverter* converter) {
    ImageDesc* d = &converter->destination;
    const int32_t order = OrderOf(d);
    const int64_t width = EvenUp(d->width);
    const int64_t height = EvenUp(d->height);
    // a: the upper line's pixel pair, b: the lower line's.
    PixelSample a[2] = {}, b[2] = {};
    auto readPair = [&](int line, int j, PixelSample* pair) {
        converter->readPixel(converter, d->x + j, line, &converter->source, &pair[0]);
        if (j + 1 < d->width)
            converter->readPixel(converter, d->x + j + 1, line, &converter->source, &pair[1]);
        else
            pair[1] = pair[0];
    };
    for (int i = 0; i < height; i += 2) {
        const int lower = i + 1 < d->height ? d->y + i + 1 : d->y + i;
        for (int j = 0; j < width; j += 2) {
            readPair(d->y + i, j, a);
            readPair(lower, j, b);
            const YuvPlaces upperAt = Y420Places(d, j, i);
            const YuvPlaces upperNext = Y420Places(d, j + 1, i);
            const YuvPlaces lowerAt = Y420Places(d, j, i + 1);
            const YuvPlaces lowerNext = Y420Places(d, j + 1, i + 1);
            Store8(d, upperAt.y, a[0].Y);
            Store8(d, upperNext.y, a[1].Y);
            Store8(d, lowerAt.y, b[0].Y);
            Store8(d, lowerNext.y, b[1].Y);
            uint8_t u = a[0].U, v = a[0].V;
            if (order == kY420UpperChroma) {
                u = ChromaMean(d, {a[0].U, a[1].U});
                v = ChromaMean(d, {a[0].V, a[1].V});
            } else if (Y420ChromaOnBothLines(order)) {
                u = ChromaMean(d, {a[0].U, a[1].U, b[0].U, b[1].U});
                v = ChromaMean(d, {a[0].V, a[1].V, b[0].V, b[1].V});
            }
            Store8(d, upperAt.u, u);
            Store8(d, upperAt.v, v);
        }
    }
}

int64_t DestinationExtent(int index, int32_t width, int32_t height, int32_t pitch) {
    const PixelFormat& row = PixelFormatTable[index];
    const int64_t size = row.imageSize(width, height);
    const int64_t defaultPitch = row.linePitch(width);
    // The 18-bit streams do not use the pitch.
    if (pitch <= defaultPitch || row.bytesPerPixel == 2.25) return size;
    const bool y420 = strcmp(row.family, "YUV 4:2:0") == 0;
    const bool y422 = strcmp(row.family, "YUV 4:2:2") == 0;
    const int64_t lines = y420 ? EvenUp(height) : height;
    if (y422 && row.yuvOrder == kY422Planar) return 2 * pitch * lines;
    if (y420 && row.yuvOrder == kY420Planar) return pitch * lines * 3 / 2;
    return size + (pitch - defaultPitch) * lines;
}

} // namespace pixel
