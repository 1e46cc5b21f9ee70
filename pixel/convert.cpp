/*
 * Holds the colour arithmetic and the entry points that set up a PixelConverter for the row
 * functions of the format table. ConvertImage resolves both formats, clips the destination, fills
 * in pitches and checks capacity before it copies the descriptors into the converter and runs a
 * fast path or the destination row's loop. The single-pixel calls fill the same converter fields,
 * so calls that share a converter overwrite each other's state. A PixelSample carries RGB and YUV
 * side by side, and the colour functions rewrite it in place. InitPixelConverter must come first,
 * because format lookups depend on the table and count it sets.
 */
#include "pixel/convert.h"

#include <climits>
#include <cstring>

#include "pixel/fast_paths.h"
#include "pixel/pixel_rows.h"
#include "platform/console.h"

namespace pixel {

namespace {

// Indexed by the standard's number, so the row order matters. Subtracted chroma weights are stored
// as positive magnitudes; RgbToYuv supplies the signs. Keep coefficients to four decimals: the
// integer loops in pixel/fast_paths.cpp scale them by 10000 and rely on whole numbers.
constexpr ForwardMatrix kFullForward[] = {
    {0.2126, 0.7152, 0.0722, 0.5, 0.115, 0.386, 0.5, 0.454, 0.046}, // BT709
    {0.3, 0.59, 0.11, 0.5, 0.169, 0.331, 0.5, 0.421, 0.079},        // BT470
    {0.299, 0.587, 0.114, 0.5, 0.169, 0.331, 0.5, 0.419, 0.081},    // BT601
    {0.299, 0.587, 0.114, 0.5, 0.169, 0.331, 0.5, 0.419, 0.081},    // SMPTE170M
    {0.212, 0.701, 0.087, 0.5, 0.116, 0.384, 0.5, 0.445, 0.055},    // SMPTE240M
};

// The luma weights sum to about 219/255, and RgbToYuv adds the 16. BT601 white gives 0.859 * 255 +
// 16 = 235.045, stored as 235.
constexpr ForwardMatrix kStudioForward[] = {
    {0.1826, 0.6142, 0.062, 0.4392, 0.101, 0.3391, 0.4392, 0.3988, 0.0404},
    {0.2576, 0.5067, 0.0945, 0.4392, 0.1485, 0.2908, 0.4392, 0.3698, 0.0694},
    {0.257, 0.504, 0.098, 0.439, 0.148, 0.291, 0.439, 0.368, 0.071},
    {0.2568, 0.5041, 0.0979, 0.4392, 0.1485, 0.2908, 0.4392, 0.3681, 0.0712},
    {0.1821, 0.602, 0.0747, 0.4392, 0.1019, 0.3373, 0.4392, 0.3909, 0.0783},
};

// Weights of Y, U and V for R, then G, then B. Unlike the forward tables, these carry their own
// signs.
constexpr InverseMatrix kFullInverse[] = {
    {1, 0, 1.575, 1, -0.187, -0.468, 1.002, 1.855, 0},
    {1, 0, 1.4, 1, -0.333, -0.712, 1, 1.78, 0.002},
    {1, 0, 1.402, 1, -0.344, -0.714, 1, 1.772, 0},
    {1, 0, 1.402, 1, -0.344, -0.714, 1, 1.772, 0},
    {1, 0, 1.576, 1, -0.226, -0.477, 1, 1.826, 0},
};

// The luma weight is 1 because YuvToRgb has already stretched Y by 1.1644 before it applies the
// row.
constexpr InverseMatrix kStudioInverse[] = {
    {1, 0, 1.793, 1, -0.2129, -0.5328, 1, 2.1117, 0},
    {1, 0.0011, 1.5938, 1, -0.3791, -0.8105, 1, 2.0263, 0.0023},
    {1, 0, 1.596, 1, -0.3916, -0.8128, 1, 2.0172, 0},
    {1, 0, 1.596, 1, -0.3916, -0.8128, 1, 2.0172, 0},
    {1, 0, 1.7941, 1, -0.2573, -0.543, 1, 2.0787, 0},
};

double Clamp(double v, double low, double high) {
    return v < low ? low : v > high ? high : v;
}

// Clamped, then truncated toward zero.
int ClampTruncate(double v, double low, double high) {
    return static_cast<int>(Clamp(v, low, high));
}

// Truncated toward zero, then clamped.
int TruncateClamp(double v, int low, int high) {
    // The wide first clamp keeps the cast within int's range however large v is, and leaves the
    // real limits to the next line: 300.7 becomes 300, then 255.
    const int n = static_cast<int>(Clamp(v, -1024.0, 1024.0));
    return n < low ? low : n > high ? high : n;
}

// Wraps modulo 256, which is how negative chroma is stored: -43 becomes 213, and SignedByte turns
// it back.
uint8_t Byte(int v) {
    return static_cast<uint8_t>(v);
}

int SignedByte(uint8_t v) {
    return static_cast<int8_t>(v);
}

} // namespace

const ForwardMatrix* ForwardMatrixOf(int32_t standard, bool studio) {
    if (standard < 0 || standard > SMPTE240M) return nullptr;
    return studio ? &kStudioForward[standard] : &kFullForward[standard];
}

const InverseMatrix* InverseMatrixOf(int32_t standard, bool studio) {
    if (standard < 0 || standard > SMPTE240M) return nullptr;
    return studio ? &kStudioInverse[standard] : &kFullInverse[standard];
}

void RgbToYuv(int32_t standard, bool studio, bool chromaUnsigned, PixelSample* s) {
    int y = 0, u = 0, v = 0;
    if (const ForwardMatrix* matrix = ForwardMatrixOf(standard, studio)) {
        const ForwardMatrix& m = *matrix;
        const double r = s->R, g = s->G, b = s->B;
        // The double loops in pixel/fast_paths.cpp repeat these three sums with the same grouping.
        // Regrouping the terms here can change a truncated result and make the two paths differ.
        const double fy = m.yr * r + m.yg * g + m.yb * b;
        const double fu = m.ub * b - (m.ur * r + m.ug * g);
        const double fv = m.vr * r - m.vg * g - m.vb * b;
        if (studio) {
            y = TruncateClamp(fy + 16, 0, 255);
            u = TruncateClamp(fu + 128, 0, 255);
            v = TruncateClamp(fv + 128, 0, 255);
        } else {
            y = ClampTruncate(fy, 0, 255);
            u = ClampTruncate(fu, -128, 127);
            v = ClampTruncate(fv, -128, 127);
        }
    }
    // Studio tables give offset chroma, full-range tables signed chroma.
    if (studio != chromaUnsigned) {
        // One addition serves both directions, since Byte wraps: signed -28 becomes offset 100,
        // while offset 100 becomes 228, the byte for -28.
        u += 128;
        v += 128;
    }
    s->Y = Byte(y);
    s->U = Byte(u);
    s->V = Byte(v);
}

// The result always has A = 0, and an unknown standard gives black. The round trip is not exact:
// BT601 full-range Y 76, U -43, V 127 gives R = 76 + 1.402 * 127 = 254.05, so red returns as 254.
void YuvToRgb(int32_t standard, bool studio, bool chromaUnsigned, PixelSample* s) {
    s->A = 0;
    const InverseMatrix* matrix = InverseMatrixOf(standard, studio);
    if (!matrix) {
        s->R = s->G = s->B = 0;
        return;
    }
    const InverseMatrix& m = *matrix;
    // Maps 16 to 0 and 235 to 255.0036. Luma below 16 goes negative here and is left to the final
    // clamps.
    const double y = studio ? 1.1644 * (s->Y - 16) : s->Y;
    const double u = chromaUnsigned ? s->U - 128 : SignedByte(s->U);
    const double v = chromaUnsigned ? s->V - 128 : SignedByte(s->V);
    s->R = Byte(ClampTruncate(m.ry * y + m.ru * u + m.rv * v, 0, 255));
    s->G = Byte(ClampTruncate(m.gy * y + m.gu * u + m.gv * v, 0, 255));
    s->B = Byte(ClampTruncate(m.by * y + m.bu * u + m.bv * v, 0, 255));
}

// Changes range and chroma form without going through RGB, so no colour standard is involved.
// Full-range input is first centred on 0 and studio input is first brought to offset 128, so each
// scaling step sees one form only.
void ConvertYuvRange(const ImageDesc* source, const ImageDesc* destination, PixelSample* s) {
    int y = s->Y, u = s->U, v = s->V;
    if (!source->studioRange) {
        if (source->chromaUnsigned) {
            u -= 128;
            v -= 128;
        } else {
            u = SignedByte(s->U);
            v = SignedByte(s->V);
        }
        if (destination->studioRange) {
            // Full-range luma 0..255 lands on 16..235; chroma 127 gives 239.56 -> 239 and -128
            // gives 15.56 -> 15.
            y = ClampTruncate(y * 219.0 / 255.0 + 16, 0, 255);
            u = ClampTruncate(u * 224.0 / 255.0 + 128, 0, 255);
            v = ClampTruncate(v * 224.0 / 255.0 + 128, 0, 255);
            if (!destination->chromaUnsigned) {
                u -= 128;
                v -= 128;
            }
        } else if (destination->chromaUnsigned) {
            u += 128;
            v += 128;
        }
    } else {
        if (!source->chromaUnsigned) {
            // The wrap is needed because u still holds the raw byte: -28 is stored as 228, and 228
            // + 128 = 356 wraps to 100, which is 128 - 28.
            u = Byte(u + 128);
            v = Byte(v + 128);
        }
        if (!destination->studioRange) {
            // The reverse scaling: luma 235 gives 255, and offset chroma 240 gives 112 * 255 / 224
            // = 127.5 -> 127.
            y = ClampTruncate((y - 16) * 255.0 / 219.0, 0, 255);
            u = ClampTruncate((u - 128) * 255.0 / 224.0, -128, 127);
            v = ClampTruncate((v - 128) * 255.0 / 224.0, -128, 127);
            if (destination->chromaUnsigned) {
                u += 128;
                v += 128;
            }
        } else if (!destination->chromaUnsigned) {
            u -= 128;
            v -= 128;
        }
    }
    s->Y = Byte(y);
    s->U = Byte(u);
    s->V = Byte(v);
}

// Expects raw Y, U and V in the sample. The destination row decides the result, so
// converter->destination.formatIndex must be set before a YUV row is read, even for a single
// pixel.
void FinishYuvSample(const PixelConverter* converter, const ImageDesc* source,
                     PixelSample* sample) {
    sample->A = 0;
    if (RowIsYuv(converter->destination.formatIndex))
        ConvertYuvRange(source, &converter->destination, sample);
    else
        YuvToRgb(converter->standard, source->studioRange, source->chromaUnsigned, sample);
}

// Replaces the bits outside `keep`: keep 0xF0 with bits 0x05 turns 0xA7 into 0xA5. `bits` is not
// masked, so it must not overlap `keep`. Through an accessor this takes two operations, and the
// cleared value is in memory between them.
void Modify8(ImageDesc* image, int64_t offset, uint8_t keep, uint8_t bits) {
    if (image->accessor) {
        uint32_t unused = 0;
        const uint32_t address = AccessAddress(image, offset);
        image->accessor(address, keep, 8, "AND", &unused);
        image->accessor(address, bits, 8, "OR", &unused);
    } else if (StoreInside(image, offset, 1)) {
        image->data[offset] = static_cast<uint8_t>((image->data[offset] & keep) | bits);
    }
}

// Units are little-endian: bytes 34 12 load as 0x1234. The plain-memory path has no bounds check,
// so the caller must keep the offset inside the source.
uint32_t LoadUnit(const ImageDesc* image, int64_t offset, int bytes) {
    if (image->accessor) {
        uint32_t value = 0;
        image->accessor(AccessAddress(image, offset), 0, bytes * 8, "RD", &value);
        // Four bytes need no mask, and building one would shift a 32-bit value by 32, which is
        // undefined.
        return bytes == 4 ? value : value & ((1u << (bytes * 8)) - 1);
    }
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | image->data[offset + i];
    return value;
}

// The whole unit is checked before its first byte is stored, so one that does not fit is dropped
// rather than cut.
void StoreUnit(ImageDesc* image, int64_t offset, uint32_t value, int bytes) {
    if (image->accessor) {
        uint32_t unused = 0;
        image->accessor(AccessAddress(image, offset), value, bytes * 8, "WR", &unused);
    } else if (StoreInside(image, offset, bytes)) {
        for (int i = 0; i < bytes; ++i)
            image->data[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

} // namespace pixel

using namespace pixel;

namespace {

// Resolves the descriptor's row (by name when one is given); false when the
// name or the index names no row.
bool ResolveFormat(const PixelConverter* converter, ImageDesc* image) {
    // A name overrides the index already in the descriptor; an unknown name leaves that index
    // unchanged.
    if (image->formatName) {
        const int index = FindPixelFormat(image->formatName);
        if (index < 0) return false;
        image->formatIndex = index;
    }
    return image->formatIndex >= 0 && image->formatIndex < converter->formatCount;
}

// Only warns; the conversion goes on. ConvertImage passes the clipped size, so an even width can
// still warn after clipping.
void PrintSubsamplingWarnings(const char* family, int32_t width, int32_t height) {
    if (strcmp(family, "YUV 4:2:2") == 0 && width % 2 != 0)
        ConsoleWriteText("WARNING: YUV 4:2:2 requires width to be a multiple of 2.  Output will "
                         "be padded.\n");
    if (strcmp(family, "YUV 4:2:0") == 0) {
        if (width % 2 != 0)
            ConsoleWriteText("WARNING: YUV 4:2:0 requires width to be a multiple of 2.  Output "
                             "will be padded.\n");
        if (height % 2 != 0)
            ConsoleWriteText("WARNING: YUV 4:2:0 requires height to be a multiple of 2. Output "
                             "will be padded.\n");
    }
    if (strcmp(family, "YUV 4:1:1") == 0 && width % 4 != 0)
        ConsoleWriteText("WARNING: YUV 4:1:1 requires width to be a multiple of 4.  Output will "
                         "be padded.\n");
}

// Images whose byte counts would not fit the 32-bit sizes are refused.
bool SizeFits(int32_t width, int32_t height) {
    // For example, 23169 x 23169 passes and 23170 x 23170 is refused.
    return (int64_t{width} + 1) * (int64_t{height} + 1) * 4 <= INT32_MAX;
}

PixelSample SampleOfArgb(uint32_t argb) {
    PixelSample s{};
    s.A = static_cast<uint8_t>(argb >> 24);
    s.R = static_cast<uint8_t>(argb >> 16);
    s.G = static_cast<uint8_t>(argb >> 8);
    s.B = static_cast<uint8_t>(argb);
    return s;
}

// A descriptor ready for single-pixel access: row resolved, default pitch.
bool PrepareSinglePixel(PixelConverter* converter, ImageDesc* image) {
    if (!ResolveFormat(converter, image)) return false;
    // The pitch stays in the caller's descriptor, so one reused with another width needs its pitch
    // set back to 0.
    if (image->pitch == 0)
        image->pitch = converter->table[image->formatIndex].linePitch(image->width);
    return true;
}

constexpr int kArgbRow = 24; // "R888.xRGB": any RGB row makes readers give R, G, B

} // namespace

void InitPixelConverter(PixelConverter* converter) {
    *converter = PixelConverter{};
    converter->standard = BT601;
    converter->pointSampleChroma = true;
    converter->table = PixelFormatTable;
    converter->formatCount = PixelFormatCount();
}

namespace {

PixelConverter MakeConverter() {
    PixelConverter converter;
    InitPixelConverter(&converter);
    return converter;
}

} // namespace

// Built on first use, so that no other object's static construction can
// find them still zeroed.
PixelConverter* FileConverter() {
    static PixelConverter converter = MakeConverter();
    return &converter;
}

// Separate from FileConverter, so drawing a pixel leaves a file transfer's descriptors alone.
// SetYuvStandard on one does not reach the other.
PixelConverter* DrawConverter() {
    static PixelConverter converter = MakeConverter();
    return &converter;
}

// The descriptor borrows `data`, which must outlive it. The format name stays null, so formatIndex
// is used as given.
ImageDesc MakeImageDesc(uint8_t* data, int32_t capacity, int formatIndex, int32_t width,
                        int32_t height, int yuvRange) {
    ImageDesc desc{};
    desc.data = data;
    desc.capacity = capacity;
    desc.formatIndex = formatIndex;
    desc.width = width;
    desc.height = height;
    desc.studioRange = YuvRangeStudio(yuvRange) ? 1 : 0;
    desc.chromaUnsigned = YuvRangeChromaUnsigned(yuvRange) ? 1 : 0;
    return desc;
}

int32_t ConvertImage(PixelConverter* converter, ImageDesc* source, ImageDesc* destination) {
    if (!ResolveFormat(converter, source) || !ResolveFormat(converter, destination)) return 0;
    const PixelFormat& from = converter->table[source->formatIndex];
    const PixelFormat& to = converter->table[destination->formatIndex];
    // Set before the remaining checks, so a refused conversion can still change these fields as
    // well as the caller's descriptors.
    converter->sourceBytesPerPixel = from.bytesPerPixel;
    converter->destinationBytesPerPixel = to.bytesPerPixel;

    if (source->x + source->width < destination->x + destination->width)
        destination->width = source->x + source->width - destination->x;
    if (source->y + source->height < destination->y + destination->height)
        destination->height = source->y + source->height - destination->y;
    // Nothing of the source left to convert (or a nonsensical size): the
    // size functions would give 0 or a negative count.
    if (destination->width < 1 || destination->height < 1 || source->width < 1 ||
        source->height < 1 || !SizeFits(destination->width, destination->height) ||
        !SizeFits(source->width, source->height))
        return 0;

    PrintSubsamplingWarnings(to.family, destination->width, destination->height);

    // The destination row supplies the size, loop and writer; the source row supplies only the
    // reader.
    converter->imageSize = to.imageSize;
    converter->convertImage = to.convertImage;
    converter->writePixel = to.writePixel;
    converter->readPixel = from.readPixel;

    // Must follow the clipping, so that a default pitch describes the clipped width.
    if (destination->pitch == 0) destination->pitch = to.linePitch(destination->width);
    if (source->pitch == 0) source->pitch = from.linePitch(source->width);
    // A negative pitch would place lines before the buffer.
    if (destination->pitch < 0 || source->pitch < 0) return 0;

    // Capacity must cover both the row's nominal size and the extent reached with the actual
    // pitch. The nominal size is returned even when the pitch is wider.
    const int32_t size = to.imageSize(destination->width, destination->height);
    if (destination->capacity < size ||
        destination->capacity < DestinationExtent(destination->formatIndex, destination->width,
                                                  destination->height, destination->pitch))
        return 0;

    // Copied only now, when indexes, sizes and pitches are final, because the conversion works
    // from these copies.
    converter->source = *source;
    converter->destination = *destination;
    // RunFastPath returns false before writing anything, so the table-driven loop can start from
    // scratch.
    if (!RunFastPath(converter)) converter->convertImage(converter);
    return size;
}

uint32_t ReadPixelArgb(PixelConverter* converter, int x, int y, ImageDesc* image) {
    if (!PrepareSinglePixel(converter, image)) return 0;
    const PixelFormat& row = converter->table[image->formatIndex];
    converter->source = *image;
    converter->destination = ImageDesc{};
    converter->destination.formatIndex = kArgbRow;
    converter->readPixel = row.readPixel;
    converter->sourceBytesPerPixel = row.bytesPerPixel;
    PixelSample s{};
    row.readPixel(converter, x, y, &converter->source, &s);
    return uint32_t{s.A} << 24 | uint32_t{s.R} << 16 | uint32_t{s.G} << 8 | s.B;
}

void WritePixelArgb(PixelConverter* converter, int x, int y, ImageDesc* image, uint32_t argb) {
    if (!PrepareSinglePixel(converter, image)) return;
    const PixelFormat& row = converter->table[image->formatIndex];
    PixelSample s = SampleOfArgb(argb);
    // Done for RGB rows too, which is harmless because the A, R, G and B they need stay untouched.
    RgbToYuv(converter->standard, image->studioRange, image->chromaUnsigned, &s);
    converter->destination = *image;
    converter->writePixel = row.writePixel;
    converter->destinationBytesPerPixel = row.bytesPerPixel;
    row.writePixel(converter, x, y, image, &s);
}

// The value is not checked here. An unknown standard shows up later: YuvToRgb gives black and
// RunFastPath declines.
void SetYuvStandard(PixelConverter* converter, int32_t standard) {
    converter->standard = standard;
}
