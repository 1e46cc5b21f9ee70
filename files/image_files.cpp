/*
 * Turns image files held in memory into pixels of a requested format, and pixels back into PPM or
 * HEX files. A load reads the whole file, parses its header into a layout, checks the claimed size
 * against the bytes present, and only then allocates a top-down red-green-blue RgbPicture, fills
 * it and hands it to ConvertRgbPicture. The row and sample copiers do few or no bounds checks of
 * their own, so the header parsers and length checks must run before them. HEX text skips the
 * picture and goes straight to bytes. Failures come back as false, in several cases without a
 * message.
 */
#include "files/image_files.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "files/bitmap_header.h"
#include "files/transfer_options.h"
#include "pixel/convert.h"
#include "platform/console.h"
#include "platform/files.h"
#include "shell/output.h"
#include "shell/text.h"

namespace {

constexpr size_t kBmpFileHeaderSize = 14;
constexpr size_t kBmpCoreHeaderSize = 12; // the older header with 16-bit sizes

// Like the helpers below, this returns LogMessage's result, so a caller can report and fail in a
// single return statement.
bool ConvertFailed() {
    return LogMessage(kClassErr, "ERROR: Convert library operation failed.\n");
}

// Takes 64-bit sizes because it prints values that were refused before being narrowed: a PPM width
// capped by ReadDecimal shows as 4294967296.
bool InvalidSize(const char* name, int64_t width, int64_t height) {
    return LogMessage(kClassErr, "ERROR: '%s' has an invalid image size (%lld x %lld).\n", name,
                      static_cast<long long>(width), static_cast<long long>(height));
}

bool TooShort(const char* name, int32_t width, int32_t height) {
    return LogMessage(kClassErr, "ERROR: '%s' is too short for its %d x %d image.\n", name, width,
                      height);
}

bool BadNumber(const char* name, size_t offset) {
    return LogMessage(kClassErr, "ERROR: Bad number in '%s' at byte offset %zu.\n", name, offset);
}

// The extension: from the last point of the name's last component, or "".
const char* ExtensionOf(const char* path) {
    // The slash is looked for first so that a point in a directory name doesn't count: "a.b/frame"
    // has no extension. The result points into `path` and is never null; without an extension it
    // is the terminating zero.
    const char* slash = strrchr(path, '/');
    const char* leaf = slash ? slash + 1 : path;
    const char* point = strrchr(leaf, '.');
    return point ? point : leaf + strlen(leaf);
}

// The lookup by name runs once, on the first call; later calls reuse the index.
int32_t RgbFormat() {
    static const int index = FindPixelFormat("R888.R-G-B");
    return index;
}

bool FormatValid(int formatIndex) {
    return formatIndex >= 0 && formatIndex < PixelFormatCount();
}

// Width and height must have passed PictureSizeValid, which keeps the product below from
// overflowing. The sizes are set only once the memory is there, so they never describe more pixels
// than the vector holds.
bool AllocatePicture(RgbPicture* picture, int32_t width, int32_t height) {
    try {
        picture->pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 0);
    } catch (const std::bad_alloc&) {
        return NoMemory();
    }
    picture->width = width;
    picture->height = height;
    return true;
}

// Blue-green-red rows `stride` apart, bottom row first unless `topDown`,
// into the top-down red-green-blue picture.
void CopyBgrRows(const uint8_t* rows, uint64_t stride, bool topDown, RgbPicture* picture) {
    const size_t rowPixels = static_cast<size_t>(picture->width);
    for (int32_t y = 0; y < picture->height; ++y) {
        // In a bottom-up picture of 3 rows, output row 0 comes from file row 2 and output row 2
        // from file row 0.
        const int32_t fileRow = topDown ? y : picture->height - 1 - y;
        const uint8_t* in = rows + static_cast<uint64_t>(fileRow) * stride;
        uint8_t* out = picture->pixels.data() + static_cast<size_t>(y) * rowPixels * 3;
        for (size_t x = 0; x < rowPixels; ++x, in += 3, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    }
}

// ---- BMP --------------------------------------------------------------------

struct BmpLayout {
    // Filled by ParseBmpHeaders, which leaves the sizes positive and moves the sign of the height
    // into `topDown`. The offset and stride are 64-bit so that the end of the pixel data can be
    // computed without wrapping.
    int32_t width = 0;
    int32_t height = 0;
    bool topDown = false;
    uint64_t dataOffset = 0;
    uint64_t stride = 0;
};

// The file header and the info header (or the older core header); prints
// and fails for what TESK cannot read.
bool ParseBmpHeaders(const uint8_t* file, size_t size, const char* name, BmpLayout* layout) {
    // The four extra bytes are the header's own size field, which decides below which header
    // layout applies and how many bytes must be present.
    if (size < kBmpFileHeaderSize + 4)
        return LogMessage(kClassErr, "ERROR: Failed to read BMP info header.\n");
    const uint32_t headerSize = LoadLe32(file + kBmpFileHeaderSize);
    const uint8_t* header = file + kBmpFileHeaderSize;
    int64_t width = 0, height = 0;
    uint16_t bitCount = 0;
    uint32_t compression = kBitmapUncompressed;
    if (headerSize == kBmpCoreHeaderSize) {
        if (size < kBmpFileHeaderSize + kBmpCoreHeaderSize)
            return LogMessage(kClassErr, "ERROR: Failed to read BMP info header.\n");
        // The core header stores unsigned 16-bit sizes, so a picture with this header is never
        // top-down.
        width = LoadLe16(header + 4);
        height = LoadLe16(header + 6);
        bitCount = LoadLe16(header + 10);
    } else {
        if (size < kBmpFileHeaderSize + kBitmapInfoHeaderSize)
            return LogMessage(kClassErr, "ERROR: Failed to read BMP info header.\n");
        const BitmapInfoHeader info = ParseBitmapInfoHeader(header);
        width = info.width;
        height = info.height;
        bitCount = info.bitCount;
        compression = info.compression;
    }
    // Both header branches have proved the file longer than two bytes by now. The core header has
    // no compression field and so keeps the uncompressed default.
    if (file[0] != 'B' || file[1] != 'M' || bitCount != 24 || compression != kBitmapUncompressed)
        return LogMessage(kClassErr, "ERROR: '%s' isn't a 24-bit uncompressed BMP file.\n", name);
    // A negative height marks rows stored from the top down. The sign must be noted before it is
    // dropped, and dropped before the size check, which refuses anything below 1. In 64 bits,
    // negating even the lowest 32-bit height can't overflow.
    layout->topDown = height < 0;
    if (height < 0) height = -height;
    if (!PictureSizeValid(width, height)) return InvalidSize(name, width, height);
    layout->width = static_cast<int32_t>(width);
    layout->height = static_cast<int32_t>(height);
    layout->dataOffset = LoadLe32(file + 10);
    layout->stride = DibRowBytes(width);
    return true;
}

// The last row read needs its pixels, not its padding.
bool BmpPixelsInFile(const BmpLayout& layout, size_t size) {
    // For 5 x 2 pixels at offset 54 with a stride of 16, the end is 54 + 16 + 15 = 85, so a file
    // that leaves out the final padding byte is still accepted. The height is at least 1 here, so
    // the subtraction can't go below zero.
    const uint64_t end = layout.dataOffset +
                         layout.stride * static_cast<uint64_t>(layout.height - 1) +
                         static_cast<uint64_t>(layout.width) * 3;
    return end <= size;
}

// ---- PPM --------------------------------------------------------------------

// Up to this maximum sample value a sample is one byte (P6) and is taken as
// it is; above it a P6 sample is two bytes, most significant first, and
// every sample is scaled to 8 bits.
constexpr uint64_t kByteSampleMax = 255;

// Filled by ParsePpmHeader. `dataOffset` is the first byte after the header, and for a binary file
// the first sample itself.
struct PpmLayout {
    bool ascii = false; // P3
    int32_t width = 0;
    int32_t height = 0;
    uint64_t maxValue = 0;
    size_t dataOffset = 0;
    bool Wide() const { return maxValue > kByteSampleMax; }
};

bool IsBlank(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsDigit(uint8_t c) {
    return c >= '0' && c <= '9';
}

// Stops at `size` at the latest, so `*at` may equal `size` afterwards and callers must test it
// before reading a byte.
void SkipBlanks(const uint8_t* text, size_t size, size_t* at) {
    while (*at < size && IsBlank(text[*at]))
        ++*at;
}

// An unsigned decimal number after blanks; values beyond 32 bits stop at
// 2^32, which every size check refuses.
bool ReadDecimal(const uint8_t* text, size_t size, size_t* at, uint64_t* value) {
    SkipBlanks(text, size, at);
    if (*at >= size || !IsDigit(text[*at])) return false;
    // Capping at each digit keeps `v * 10` far below the 64-bit limit however long the number is,
    // while all its digits are still consumed.
    constexpr uint64_t kCeiling = uint64_t{1} << 32;
    uint64_t v = 0;
    for (; *at < size && IsDigit(text[*at]); ++*at)
        v = std::min(kCeiling, v * 10 + static_cast<uint64_t>(text[*at] - '0'));
    *value = v;
    return true;
}

// Besides parsing, this proves that enough bytes follow the header. The binary readers rely on
// that and don't check again, and a tiny file claiming a huge picture is refused before memory is
// allocated for it.
bool ParsePpmHeader(const uint8_t* file, size_t size, const char* name, PpmLayout* layout) {
    if (size < 3 || file[0] != 'P' || (file[1] != '3' && file[1] != '6'))
        return LogMessage(kClassErr, "ERROR: Failed to read PPM info header.\n");
    layout->ascii = file[1] == '3';
    size_t at = 3; // the magic and its line end
    // Skips one comment line that starts directly after the magic. If that comment has no line
    // end, it takes up the rest of the file and the first ReadDecimal fails.
    if (at < size && file[at] == '#') {
        const void* end = memchr(file + at, '\n', size - at);
        at = end ? static_cast<size_t>(static_cast<const uint8_t*>(end) - file) + 1 : size;
    }
    uint64_t width = 0, height = 0, maxValue = 0;
    if (!ReadDecimal(file, size, &at, &width) || !ReadDecimal(file, size, &at, &height) ||
        !ReadDecimal(file, size, &at, &maxValue))
        return LogMessage(kClassErr, "ERROR: Failed to read PPM info header.\n");
    // Binary samples start after exactly one blank.
    if (!layout->ascii) {
        // Skipping further blanks would eat pixels, since a sample byte may itself have the value
        // of a blank, such as 10 or 32.
        if (at >= size || !IsBlank(file[at]))
            return LogMessage(kClassErr, "ERROR: Failed to read PPM info header.\n");
        ++at;
    }
    // This must come before the sample count below, whose product is only then sure to fit.
    if (!PictureSizeValid(static_cast<int64_t>(width), static_cast<int64_t>(height)))
        return InvalidSize(name, static_cast<int64_t>(width), static_cast<int64_t>(height));
    layout->width = static_cast<int32_t>(width);
    layout->height = static_cast<int32_t>(height);
    layout->maxValue = maxValue;
    layout->dataOffset = at;
    // Each ASCII sample needs a digit and, except the last, a blank.
    const uint64_t samples = width * height * 3;
    // A 2 x 1 picture has 6 samples: at least 11 bytes as ASCII, 6 as single bytes, 12 as wide
    // samples. For ASCII this is only a lower bound, because numbers may have more digits, so
    // ReadSamples still watches for the end. `at` never exceeds `size`, so the subtraction below
    // can't wrap.
    const uint64_t needed = layout->ascii ? samples * 2 - 1 : samples * (layout->Wide() ? 2 : 1);
    if (needed > size - at) return TooShort(name, layout->width, layout->height);
    return true;
}

// A sample of a wide file in 8 bits, rounded; one above the maximum is full.
uint8_t ScaleSample(uint64_t value, uint64_t maxValue) {
    // This also keeps the result within 8 bits. Callers use the function only for wide files, so
    // the divisor is above 255 and never zero.
    if (value >= maxValue) return 255;
    // With a maximum of 1023, the value 512 gives (130560 + 511) / 1023 = 128; without the added
    // half it would be cut to 127.
    return static_cast<uint8_t>((value * 255 + maxValue / 2) / maxValue);
}

// An ASCII sample of a byte-sized file keeps the low 8 bits of its value;
// one of a wide file is scaled.
bool ReadSamples(const uint8_t* text, size_t size, const PpmLayout& layout, const char* name,
                 RgbPicture* picture) {
    size_t at = layout.dataOffset;
    for (uint8_t& sample : picture->pixels) {
        SkipBlanks(text, size, &at);
        if (at >= size) return TooShort(name, picture->width, picture->height);
        if (!IsDigit(text[at])) return BadNumber(name, at);
        if (layout.Wide()) {
            uint64_t value = 0;
            // The result can be ignored: the check above has already found a digit here, and that
            // is the only thing ReadDecimal can fail on.
            ReadDecimal(text, size, &at, &value);
            sample = ScaleSample(value, layout.maxValue);
            continue;
        }
        unsigned value = 0;
        // Masking at each digit gives the same low 8 bits as masking at the end and can't overflow
        // on long numbers: 300 goes 3, 30, 44.
        for (; at < size && IsDigit(text[at]); ++at)
            value = (value * 10 + (text[at] - '0')) & 0xFF;
        sample = static_cast<uint8_t>(value);
    }
    return true;
}

// Does no bounds check: ParsePpmHeader has already made sure of two bytes per sample. The bytes 2
// and 0 make the value 512.
void ReadWideBinarySamples(const uint8_t* data, const PpmLayout& layout, RgbPicture* picture) {
    for (uint8_t& sample : picture->pixels) {
        sample = ScaleSample(uint64_t{data[0]} << 8 | data[1], layout.maxValue);
        data += 2;
    }
}

// ---- HEX --------------------------------------------------------------------

int HexDigit(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Callers test for a result of at least 0, since 0 is itself a digit.
    return -1;
}

// ---- writing ----------------------------------------------------------------

// Creates or replaces `path`: false without a message when it cannot be
// created, with the write message when not all of it was written.
bool WriteNewFile(const char* path, const void* data, size_t size) {
    FILE* file = OpenFileForWriting(path, "wb");
    if (!file) return false;
    const bool written = fwrite(data, 1, size, file) == size;
    // The file is closed even after a failed write, and the result counts because buffered data
    // may reach the disk only here. After a failure the partly written file stays in place.
    const bool closed = fclose(file) == 0;
    if (!written || !closed)
        return LogMessage(kClassErr, "ERROR: '%s' file write operation failed.\n", path);
    return true;
}

// The bytes an image of the format needs, when `available` holds them.
bool SourceHoldsImage(int formatIndex, int32_t width, int32_t height, size_t available,
                      int32_t* needed) {
    // The format index and size are checked before the size computation uses them. `*needed` is
    // set only past this point.
    if (!FormatValid(formatIndex) || !PictureSizeValid(width, height)) return ConvertFailed();
    *needed = PixelFormatImageSize(formatIndex, width, height);
    if (*needed >= 0 && static_cast<size_t>(*needed) <= available) return true;
    return LogMessage(kClassErr, "ERROR: A %d x %d image needs %d bytes of data, %zu given.\n",
                      width, height, *needed, available);
}

} // namespace

// The picture's sizes apply to both sides, so this changes the pixel format but never scales.
// `capacity` is the room at `destination` in bytes, and a null destination is reported as a failed
// conversion.
bool ConvertRgbPicture(RgbPicture* picture, uint8_t* destination, int32_t capacity, int formatIndex,
                       int yuvRange) {
    ImageDesc source =
        MakeImageDesc(picture->pixels.data(), static_cast<int32_t>(picture->pixels.size()),
                      RgbFormat(), picture->width, picture->height, 0);
    ImageDesc target = MakeImageDesc(destination, capacity, formatIndex, picture->width,
                                     picture->height, yuvRange);
    if (!destination || ConvertImage(FileConverter(), &source, &target) == 0)
        return ConvertFailed();
    return true;
}

// The limit is 268435455 pixels, so up to 8 bytes per pixel still fit a signed 32-bit byte count;
// 16384 x 16384 is one pixel too many. The two single limits come first and keep the 64-bit
// product from wrapping.
bool PictureSizeValid(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= INT32_MAX && height <= INT32_MAX &&
           static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= INT32_MAX / 8;
}

// Goes by the name alone and never opens the file. An unknown or absent extension counts as raw
// data.
ImageFileKind ImageFileKindOf(const char* path) {
    static const struct {
        const char* extension;
        ImageFileKind kind;
    } kKinds[] = {{".bmp", ImageFileKind::Bmp},
                  {".ppm", ImageFileKind::Ppm},
                  {".hex", ImageFileKind::Hex},
                  {".yuv", ImageFileKind::Yuv},
                  {".avi", ImageFileKind::Avi}};
    const char* extension = ExtensionOf(path);
    for (const auto& k : kKinds)
        if (EqualNoCase(extension, k.extension)) return k.kind;
    return ImageFileKind::Raw;
}

// The four characters before the extension must be digits: "cap0012.bmp" gives number 12 and digit
// position 3, counted from the start of the whole path. In "12345.bmp" only 2345 is the number and
// the 1 belongs to the fixed part. Either output pointer may be null.
bool IsFrameSequenceName(const char* path, int* number, size_t* digitsAt) {
    const char* extension = ExtensionOf(path);
    if (*extension != '.') return false;
    const char* slash = strrchr(path, '/');
    const char* leaf = slash ? slash + 1 : path;
    // Without this, a short name such as "a/12.bmp" would have its digits looked for in the
    // directory part or even before the start of the path.
    if (extension - leaf < 4) return false;
    const char* digits = extension - 4;
    int value = 0;
    for (int i = 0; i < 4; ++i) {
        if (!IsDigit(static_cast<uint8_t>(digits[i]))) return false;
        value = value * 10 + (digits[i] - '0');
    }
    if (number) *number = value;
    if (digitsAt) *digitsAt = static_cast<size_t>(digits - path);
    return true;
}

// Puts `number` in place of the four digits: "cap0012.bmp" with 13 becomes "cap0013.bmp". Four is
// a minimum width, so 10000 takes five characters. `out` must not overlap `path`, as snprintf
// reads one while writing the other.
bool FrameSequenceName(const char* path, int number, char* out, size_t outSize) {
    size_t digitsAt = 0;
    if (number < 0 || !IsFrameSequenceName(path, nullptr, &digitsAt)) return false;
    const int n = snprintf(out, outSize, "%.*s%04d%s", static_cast<int>(digitsAt), path, number,
                           path + digitsAt + 4);
    // snprintf returns the length the full name needs, so a name that was cut short is reported as
    // a failure, though `out` then holds the cut text.
    return n >= 0 && static_cast<size_t>(n) < outSize;
}

// Prints nothing itself when the file can't be opened or read. An empty file succeeds with an
// empty vector, so the parsers have to cope with a size of 0.
bool ReadWholeFile(const char* path, std::vector<uint8_t>* bytes) {
    FILE* file = OpenFileNoCase(path);
    if (!file) return false;
    bool ok = fseek(file, 0, SEEK_END) == 0;
    // ftell also gives -1 on failure, so one test on the length covers both the failed seek and
    // the failed query.
    const long length = ok ? ftell(file) : -1;
    ok = length >= 0 && fseek(file, 0, SEEK_SET) == 0;
    // A picture's sizes are 32-bit counts: a larger file is none TESK can
    // convert, and reading it whole would only exhaust memory.
    if (ok && length > INT32_MAX) {
        fclose(file);
        return TooLargeToCount(path, static_cast<uint64_t>(length));
    }
    if (ok) {
        try {
            bytes->resize(static_cast<size_t>(length));
        } catch (const std::bad_alloc&) {
            fclose(file);
            return NoMemory();
        }
        ok = fread(bytes->data(), 1, bytes->size(), file) == bytes->size();
    }
    fclose(file);
    return ok;
}

bool DecodeBmpImage(const uint8_t* file, size_t size, const char* name, RgbPicture* picture) {
    BmpLayout layout;
    if (!ParseBmpHeaders(file, size, name, &layout)) return false;
    if (!BmpPixelsInFile(layout, size)) {
        // Console output is flushed first so that text already printed isn't overtaken by the line
        // written directly to stderr.
        ConsoleFlush();
        fputs("Image read failed\n", stderr);
        return false;
    }
    if (!AllocatePicture(picture, layout.width, layout.height)) return false;
    CopyBgrRows(file + layout.dataOffset, layout.stride, layout.topDown, picture);
    return true;
}

bool DecodePpmImage(const uint8_t* file, size_t size, const char* name, RgbPicture* picture) {
    PpmLayout layout;
    if (!ParsePpmHeader(file, size, name, &layout)) return false;
    if (!AllocatePicture(picture, layout.width, layout.height)) return false;
    if (layout.ascii) return ReadSamples(file, size, layout, name, picture);
    if (layout.Wide()) {
        ReadWideBinarySamples(file + layout.dataOffset, layout, picture);
        return true;
    }
    // Byte-sized P6 samples already have the picture's layout, red-green-blue from the top row
    // down, and the header check has proved that this many bytes are there.
    memcpy(picture->pixels.data(), file + layout.dataOffset, picture->pixels.size());
    return true;
}

// Makes the same header and length checks as decoding, but allocates no picture. For kinds other
// than BMP and PPM it succeeds and leaves `*width` and `*height` untouched, so the caller must
// have set them beforehand.
bool DecodeImageSize(ImageFileKind kind, const uint8_t* file, size_t size, const char* name,
                     int32_t* width, int32_t* height) {
    if (kind == ImageFileKind::Bmp) {
        BmpLayout layout;
        if (!ParseBmpHeaders(file, size, name, &layout)) return false;
        if (!BmpPixelsInFile(layout, size)) return TooShort(name, layout.width, layout.height);
        *width = layout.width;
        *height = layout.height;
        return true;
    }
    if (kind == ImageFileKind::Ppm) {
        PpmLayout layout;
        if (!ParsePpmHeader(file, size, name, &layout)) return false;
        *width = layout.width;
        *height = layout.height;
        return true;
    }
    return true;
}

bool ReadImageSize(const char* path, int32_t* width, int32_t* height) {
    const ImageFileKind kind = ImageFileKindOf(path);
    // Other kinds return before the file is opened, so success here doesn't mean that the file
    // exists.
    if (kind != ImageFileKind::Bmp && kind != ImageFileKind::Ppm) return true;
    std::vector<uint8_t> file;
    if (!ReadWholeFile(path, &file)) return false;
    return DecodeImageSize(kind, file.data(), file.size(), path, width, height);
}

namespace {

using Decoder = bool (*)(const uint8_t*, size_t, const char*, RgbPicture*);

// The path shared by BMP and PPM; the decoders have the same signature so that either can be
// passed in. `destination` is written only after the whole picture has been decoded.
bool LoadPicture(Decoder decode, const char* path, uint8_t* destination, int32_t capacity,
                 int formatIndex, int yuvRange) {
    std::vector<uint8_t> file;
    if (!ReadWholeFile(path, &file)) return false;
    RgbPicture picture;
    if (!decode(file.data(), file.size(), path, &picture)) return false;
    return ConvertRgbPicture(&picture, destination, capacity, formatIndex, yuvRange);
}

} // namespace

bool LoadBmpImage(const char* path, uint8_t* destination, int32_t capacity, int formatIndex,
                  int yuvRange) {
    return LoadPicture(DecodeBmpImage, path, destination, capacity, formatIndex, yuvRange);
}

bool LoadPpmImage(const char* path, uint8_t* destination, int32_t capacity, int formatIndex,
                  int yuvRange) {
    return LoadPicture(DecodePpmImage, path, destination, capacity, formatIndex, yuvRange);
}

// Counts every value, even those that don't fit, so a null `destination` can be used to measure
// and a `*count` above `capacity` tells that values were dropped. After a bad number `*count`
// holds the good values before it, which have already been stored.
bool ParseHexText(const uint8_t* text, size_t size, const char* name, uint8_t* destination,
                  size_t capacity, size_t* count) {
    size_t values = 0;
    size_t at = 0;
    for (;;) {
        SkipBlanks(text, size, &at);
        if (at >= size) break;
        const size_t start = at;
        const bool negative = text[at] == '-';
        if (text[at] == '-' || text[at] == '+') ++at;
        // The prefix is skipped only when a hex digit follows it. Otherwise the 0 is read as a
        // value of its own and the x is then reported as the bad number. Or-ing with 0x20 makes X
        // and x equal.
        if (at + 2 < size && text[at] == '0' && (text[at + 1] | 0x20) == 'x' &&
            HexDigit(text[at + 2]) >= 0)
            at += 2;
        if (at >= size || HexDigit(text[at]) < 0) {
            *count = values;
            return BadNumber(name, start);
        }
        unsigned value = 0;
        // No blank is needed after a value: "12-5" gives 0x12 and then 0xFB, since the sign ends
        // the first number and starts the second. Only the low 8 bits are stored, so "1FF" becomes
        // 0xFF.
        for (; at < size && HexDigit(text[at]) >= 0; ++at)
            value = value << 4 | static_cast<unsigned>(HexDigit(text[at]));
        // Unsigned negation wraps, so "-1" becomes 0xFFFFFFFF and is stored as 0xFF.
        if (negative) value = 0u - value;
        if (destination && values < capacity) destination[values] = static_cast<uint8_t>(value);
        ++values;
    }
    *count = values;
    return true;
}

bool LoadHexFile(const char* path, uint8_t* destination, size_t capacity, size_t* count) {
    std::vector<uint8_t> file;
    if (!ReadWholeFile(path, &file)) return false;
    return ParseHexText(file.data(), file.size(), path, destination, capacity, count);
}

// Expects a 24-bit uncompressed bottom-up bitmap whose pixels directly follow the header. Only the
// header's size field is read from it; width and height come from the caller.
bool ConvertDibFrame(int32_t width, int32_t height, const uint8_t* packedBitmap, size_t bitmapSize,
                     uint8_t* destination, int32_t capacity, int formatIndex, int yuvRange) {
    if (!PictureSizeValid(width, height)) return InvalidSize("AVI frame", width, height);
    // A buffer too small for the size field gets a header size larger than itself, so the length
    // check below refuses it without a separate branch.
    const uint64_t headerSize = bitmapSize >= 4 ? LoadLe32(packedBitmap) : bitmapSize + 1;
    const uint64_t stride = DibRowBytes(width);
    if (headerSize + stride * static_cast<uint64_t>(height - 1) + static_cast<uint64_t>(width) * 3 >
        bitmapSize)
        return TooShort("AVI frame", width, height);
    RgbPicture picture;
    if (!AllocatePicture(&picture, width, height)) return false;
    CopyBgrRows(packedBitmap + headerSize, stride, false, &picture);
    return ConvertRgbPicture(&picture, destination, capacity, formatIndex, yuvRange);
}

bool SavePpmImage(const char* path, const uint8_t* source, size_t sourceSize, int formatIndex,
                  int yuvRange, int32_t width, int32_t height) {
    int32_t needed = 0;
    if (!SourceHoldsImage(formatIndex, width, height, sourceSize, &needed)) return false;
    char header[64];
    // For 640 x 480 the header is 15 bytes long and the whole file 15 + 921600 = 921615 bytes.
    const int headerSize =
        snprintf(header, sizeof header, "P6%c%u %u%c255%c", '\n', static_cast<unsigned>(width),
                 static_cast<unsigned>(height), '\n', '\n');
    std::vector<uint8_t> file;
    try {
        file.resize(static_cast<size_t>(headerSize) +
                    static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    } catch (const std::bad_alloc&) {
        return NoMemory();
    }
    memcpy(file.data(), header, static_cast<size_t>(headerSize));
    // The engine reads its source through a writable descriptor; it never
    // stores into it.
    ImageDesc from =
        MakeImageDesc(const_cast<uint8_t*>(source), needed, formatIndex, width, height, yuvRange);
    // The converter writes directly behind the header in the file buffer. The file on disk is
    // created only after that succeeds, so a failed conversion leaves an existing file as it was.
    ImageDesc to =
        MakeImageDesc(file.data() + headerSize, static_cast<int32_t>(file.size()) - headerSize,
                      RgbFormat(), width, height, 0);
    if (ConvertImage(FileConverter(), &from, &to) == 0) return ConvertFailed();
    return WriteNewFile(path, file.data(), file.size());
}

bool SaveHexFile(const char* path, const uint8_t* data, size_t dataSize, int formatIndex,
                 int32_t width, int32_t height) {
    int32_t needed = 0;
    if (!SourceHoldsImage(formatIndex, width, height, dataSize, &needed)) return false;
    std::string text;
    // Three characters per byte plus two for the line end after every 16 bytes, which is one
    // eighth of a character count per byte: 16 bytes take 48 + 2.
    text.reserve(static_cast<size_t>(needed) * 3 + static_cast<size_t>(needed) / 8 + 1);
    static const char kDigits[] = "0123456789ABCDEF";
    for (int32_t i = 0; i < needed; ++i) {
        text += kDigits[data[i] >> 4];
        text += kDigits[data[i] & 15];
        text += ' ';
        // Only a full row of 16 gets a line end, so a shorter last row ends with its blank.
        // ParseHexText treats all these separators as blanks and can read the text back.
        if (i % 16 == 15) text += "\r\n";
    }
    return WriteNewFile(path, text.data(), text.size());
}

// Looks at the headers only, so success says nothing about the pixel bytes being present. The
// outputs are set only on success.
bool CheckBmpFile(const uint8_t* file, size_t size, int32_t* width, int32_t* height) {
    if (size < 2 || file[0] != 'B' || file[1] != 'M') {
        ConsoleWriteText(" It is not a bit map file.\n");
        return false;
    }
    // The pixel data offset selects the header type: 54 is 14 + 40 for the info header, 26 is 14 +
    // 12 for the core header. A file too short to hold the field gets 0, which matches neither.
    const uint32_t offset = size >= 14 ? LoadLe32(file + 10) : 0;
    int64_t w = 0, h = 0;
    uint16_t bitCount = 0;
    if (offset == 54 && size >= 30) {
        // The cast to a signed 32-bit value keeps the sign of a top-down height, which would
        // otherwise turn into a huge positive number.
        w = static_cast<int32_t>(LoadLe32(file + 18));
        h = static_cast<int32_t>(LoadLe32(file + 22));
        bitCount = LoadLe16(file + 28);
    } else if (offset == 26 && size >= 26) {
        w = LoadLe16(file + 18);
        h = LoadLe16(file + 20);
        bitCount = LoadLe16(file + 24);
    } else {
        ConsoleWriteText(" It doesn't support header type\n");
        return false;
    }
    if (bitCount != 24) {
        ConsoleWriteText(" It doesn't support it excluding 24bpp.\n");
        return false;
    }
    *width = static_cast<int32_t>(w);
    *height = static_cast<int32_t>(h < 0 ? -h : h); // a top-down picture is as high
    return true;
}
