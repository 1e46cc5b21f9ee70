// The RGB rows (and "Y444.Y-U-V", packed like them): one pixel at a time.
#include <array>

#include "pixel/pixel_rows.h"

namespace pixel {

namespace {

// Position of one component inside the pixel word, with shift counted from the word's least
// significant bit after LoadWord has put the bytes in order. Byte order therefore never affects a
// Field.
struct Field {
    int8_t shift, bits; // bits 0: the row has no such component
};

// A row whose pixel is one word of `bytes` bytes at y * pitch + x * bytes.
struct WordLayout {
    int8_t bytes;
    bool bigEndian;
    bool stream;    // the image is a 16-bit little-endian byte stream (k XOR 1)
    bool replicate; // widening by bit replication, else by top-bit fill
    Field a, r, g, b;
};

// Entries are indexed by row number in PixelFormatTable, because every lookup goes through
// image->formatIndex; moving a row there means moving its entry here. Rows not assigned keep an
// all-zero layout with bytes 0, for which LoadWord yields 0 and StoreWord writes nothing, so they
// must not be given the word operations.
constexpr std::array<WordLayout, kPixelFormatCount> MakeWordLayouts() {
    std::array<WordLayout, kPixelFormatCount> t{};
    const Field none{0, 0};
    t[0] = {1, false, false, false, none, {5, 3}, {2, 3}, {0, 2}};  // R332.RGB
    t[2] = {2, false, false, false, none, {8, 4}, {4, 4}, {0, 4}};  // R444.GB-xR
    t[3] = {2, false, false, false, none, {12, 4}, {4, 4}, {0, 4}}; // R444.GB-Rx
    t[4] = {2, false, false, false, none, {10, 5}, {5, 5}, {0, 5}}; // R555.xRGB
    const WordLayout r565{2, false, false, true, none, {11, 5}, {5, 6}, {0, 5}};
    t[5] = r565;           // R565.RGB
    t[6] = r565;           // R565.RG-gB
    // The word layout is the same as r565 and only the byte order differs: full red, 0xF800, is
    // stored here as F8 00 and in the little-endian rows as 00 F8.
    t[6].bigEndian = true; //
    t[7] = r565;           // R565.gB-RG
    // Each component fills the upper six bits of its own byte, hence the shifts 2, 10 and 18; the
    // two low bits of each byte belong to no field.
    const WordLayout rgb6{3, false, false, true, none, {2, 6}, {10, 6}, {18, 6}};
    const WordLayout bgr6{3, false, false, true, none, {18, 6}, {10, 6}, {2, 6}};
    // Eighteen contiguous bits, right-aligned in the word. The four-byte rows below reuse these
    // fields, since a wider word only adds unused bits at the top.
    const WordLayout value18{3, true, false, true, none, {12, 6}, {6, 6}, {0, 6}};
    t[9] = rgb6;     // R666.Rx-Gx-Bx
    t[10] = bgr6;    // R666.Bx-Gx-Rx
    t[11] = value18; // R666.xR-rG-gB
    t[13] = bgr6;    // R666.BxGx-Rx
    // Logical bytes 0, 1, 2 of the first pixel lie at offsets 1, 0 and 3, so a pixel is not
    // contiguous in memory and has to be reached byte by byte.
    t[13].stream = true;
    t[14] = bgr6; // R666.GxBx-NRx
    t[15] = rgb6; // R666.RxGx-Bx
    t[15].stream = true;
    t[16] = {4, false, false, true, none, {10, 6}, {18, 6}, {26, 6}}; // R666.x-Rx-Gx-Bx
    t[17] = {4, false, false, true, none, {26, 6}, {18, 6}, {10, 6}}; // R666.x-Bx-Gx-Rx
    t[18] = value18;                                                  // R666.x-xR-rG-gB
    t[18].bytes = 4;
    t[19] = {4, false, false, true, none, {2, 6}, {26, 6}, {18, 6}}; // R666.xRx-GxBx
    t[20] = {4, false, false, true, none, {18, 6}, {26, 6}, {2, 6}}; // R666.xBx-GxRx
    t[21] = t[17];                                                   // R666.Bxx-RxGx
    t[22] = {4, false, false, true, none, {18, 6}, {10, 6}, {2, 6}}; // R666.xRxGxBx
    t[23] = value18;                                                 // R666.xxRGB
    t[23].bytes = 4;
    t[23].bigEndian = false;
    const WordLayout bgrx{4, false, false, false, none, {16, 8}, {8, 8}, {0, 8}};
    const WordLayout rgb{3, false, false, false, none, {0, 8}, {8, 8}, {16, 8}};
    const WordLayout bgr{3, false, false, false, none, {16, 8}, {8, 8}, {0, 8}};
    t[24] = bgrx;                                                     // R888.xRGB
    t[25] = bgrx;                                                     // R888.B-G-R-x
    t[26] = {4, false, false, false, none, {0, 8}, {24, 8}, {16, 8}}; // R888.xR-GB
    t[27] = {4, false, false, false, none, {8, 8}, {16, 8}, {24, 8}}; // R888.x-R-G-B
    t[28] = {4, false, false, false, none, {24, 8}, {16, 8}, {8, 8}}; // R888.x-B-G-R
    t[29] = rgb;                                                      // R888.R-G-B
    t[30] = bgr;                                                      // R888.B-G-R
    t[31] = rgb;                                                      // R888.RG-B
    t[31].stream = true;
    t[32] = bgr; // R888.BG-R
    t[32].stream = true;
    t[33] = bgr;                                                         // R888.GB-NR
    t[34] = {4, false, false, false, none, {16, 8}, {24, 8}, {0, 8}};    // R888.xB-GR
    t[35] = t[28];                                                       // R888.Bx-RG
    t[36] = {2, false, false, false, {15, 1}, {10, 5}, {5, 5}, {0, 5}};  // ARGB1555.ARGB
    t[37] = {2, false, false, false, {12, 4}, {8, 4}, {4, 4}, {0, 4}};   // ARGB4444.ARGB
    t[38] = {4, false, false, false, {24, 8}, {19, 5}, {10, 6}, {3, 5}}; // ARGB8565.ARxGxBx
    t[39] = {4, false, false, false, {24, 8}, {16, 8}, {8, 8}, {0, 8}};  // ARGB8888.ARGB
    t[40] = {4, false, false, false, {0, 8}, {24, 8}, {16, 8}, {8, 8}};  // RGBA8888.RGBA
    return t;
}

constexpr auto kWordLayouts = MakeWordLayouts();

// Widens a component of 1 to 8 bits to a full byte. Replication handles only widths 5 and 6: 31
// becomes 248 + 7 = 255, and 63 becomes 252 + 3 = 255. Top-bit fill sets all the new low bits when
// the component's top bit is set: with 4 bits, 9 becomes 0x9F and 7 becomes 0x70. Either way the
// original bits stay on top, so Pack gets the same value back.
uint8_t Widen(uint32_t v, int bits, bool replicate) {
    if (bits == 8) return static_cast<uint8_t>(v);
    if (replicate) return static_cast<uint8_t>(bits == 5 ? v * 8 + v / 4 : v * 4 + v / 16);
    uint32_t c = v << (8 - bits);
    if (v >> (bits - 1) & 1) c |= (1u << (8 - bits)) - 1;
    return static_cast<uint8_t>(c);
}

uint8_t Unpack(uint32_t word, Field f, bool replicate) {
    // An absent component reads as 0. The test must come before Widen, whose shift by bits - 1
    // would be negative for a width of 0.
    if (f.bits == 0) return 0;
    return Widen(word >> f.shift & ((1u << f.bits) - 1), f.bits, replicate);
}

// Narrows by dropping low bits, without rounding: 200 in a 5-bit field becomes 25. An absent
// component adds nothing to the word.
uint32_t Pack(Field f, uint8_t c) {
    return f.bits == 0 ? 0 : uint32_t{static_cast<uint8_t>(c >> (8 - f.bits))} << f.shift;
}

int64_t PixelOffset(const ImageDesc* image, int x, int y, int bytes) {
    // Widened to 64 bits before multiplying so that a large y times the pitch cannot overflow int.
    // Negative coordinates can give a negative offset, which StoreInside rejects for plain memory.
    return int64_t{y} * image->pitch + int64_t{x} * bytes;
}

// One past the last byte of a stream row's image.
int64_t StreamEnd(const ImageDesc* image) {
    // The last line counts with its default pitch, not image->pitch, so padding after it is not
    // taken for part of the stream. StreamOffset needs this exact end: in a stream of 9 bytes,
    // byte 8 has no partner and stays at 8.
    return int64_t{image->height - 1} * image->pitch +
           PixelFormatTable[image->formatIndex].linePitch(image->width);
}

// Accessor units: the row's access size when the word is made of whole
// units, else single bytes.
int UnitBytes(const ImageDesc* image, const WordLayout& layout) {
    const int access = PixelFormatTable[image->formatIndex].accessSize;
    // Stream and big-endian rows need their bytes placed one at a time, and plain memory gains
    // nothing from wider units. A 3-byte word with 2-byte access also falls back to bytes, while a
    // 4-byte word is moved as two units.
    if (!image->accessor || layout.stream || layout.bigEndian || layout.bytes % access != 0)
        return 1;
    return access;
}

uint32_t LoadWord(const ImageDesc* image, int64_t offset, const WordLayout& layout) {
    const int n = layout.bytes;
    if (layout.stream) {
        const int64_t end = StreamEnd(image);
        uint32_t word = 0;
        for (int i = n - 1; i >= 0; --i)
            word = word << 8 | Load8(image, StreamOffset(offset + i, end));
        return word;
    }
    const int unit = UnitBytes(image, layout);
    if (unit > 1) {
        // Units are joined from the highest offset down. The accumulator has 64 bits because a
        // 4-byte unit shifts it by 32, which is undefined for a 32-bit type.
        uint64_t word = 0;
        for (int i = n - unit; i >= 0; i -= unit)
            word = word << (8 * unit) | LoadUnit(image, offset + i, unit);
        return static_cast<uint32_t>(word);
    }
    uint32_t word = 0;
    // Bytes are taken most significant first: 12 34 in memory gives 0x1234 when big-endian and
    // 0x3412 otherwise.
    for (int i = 0; i < n; ++i)
        word = word << 8 | Load8(image, offset + (layout.bigEndian ? i : n - 1 - i));
    return word;
}

// Mirror of LoadWord, working from the low end of the word upwards. Both must agree on unit size
// and byte placement, or a pixel will not read back as written.
void StoreWord(ImageDesc* image, int64_t offset, uint32_t word, const WordLayout& layout) {
    const int n = layout.bytes;
    const int64_t end = layout.stream ? StreamEnd(image) : 0;
    const int unit = UnitBytes(image, layout);
    for (int i = 0; i < n; i += unit) {
        // A 4-byte unit is the whole word; building its mask would shift 1u by 32, which is
        // undefined.
        const uint32_t part = unit == 4 ? word : word >> (8 * i) & ((1u << (8 * unit)) - 1);
        if (layout.stream)
            Store8(image, StreamOffset(offset + i, end), static_cast<uint8_t>(part));
        else if (layout.bigEndian)
            Store8(image, offset + n - 1 - i, static_cast<uint8_t>(part));
        else if (unit == 1)
            Store8(image, offset + i, static_cast<uint8_t>(part));
        else
            StoreUnit(image, offset + i, part, unit);
    }
}

// The 18-bit streams: pixel n = y * width + x at bit 18 n, least
// significant bit first; "R666.RGB-bN" keeps the bytes at k XOR 1.
constexpr int kBitStream16Row = 12;

// Here the whole image is one stream ending at imageSize, with no line pitch involved, unlike
// StreamEnd for the word rows.
int64_t BitStreamByte(const ImageDesc* image, int64_t k) {
    if (image->formatIndex != kBitStream16Row) return k;
    return StreamOffset(k,
                        PixelFormatTable[kBitStream16Row].imageSize(image->width, image->height));
}

} // namespace

void ReadWordPixel(PixelConverter* converter, int x, int y, const ImageDesc* image,
                   PixelSample* sample) {
    // A request outside the source gives an empty sample and returns before FinishRgbSample, so no
    // colour conversion is applied to it.
    if (OutsideSource(image, x, y)) {
        *sample = PixelSample{};
        return;
    }
    const WordLayout& layout = kWordLayouts[image->formatIndex];
    const uint32_t word = LoadWord(image, PixelOffset(image, x, y, layout.bytes), layout);
    sample->A = Unpack(word, layout.a, layout.replicate);
    sample->R = Unpack(word, layout.r, layout.replicate);
    sample->G = Unpack(word, layout.g, layout.replicate);
    sample->B = Unpack(word, layout.b, layout.replicate);
    // Must come after R, G and B are set, since Y, U and V are computed from them when the
    // destination is a YUV row.
    FinishRgbSample(converter, sample);
}

void WriteWordPixel(PixelConverter*, int x, int y, ImageDesc* image, const PixelSample* sample) {
    const WordLayout& layout = kWordLayouts[image->formatIndex];
    // Bits covered by no field are written as 0, so padding in the destination is overwritten
    // rather than kept.
    const uint32_t word = Pack(layout.a, sample->A) | Pack(layout.r, sample->R) |
                          Pack(layout.g, sample->G) | Pack(layout.b, sample->B);
    StoreWord(image, PixelOffset(image, x, y, layout.bytes), word, layout);
}

// "R444.GB-R": pixels 2n and 2n+1 share bytes 3n..3n+2 of their line:
// G:B of 2n, B of 2n+1 : R of 2n, R:G of 2n+1 (4 bits each).
void ReadR444PackedPixel(PixelConverter* converter, int x, int y, const ImageDesc* image,
                         PixelSample* sample) {
    if (OutsideSource(image, x, y)) {
        *sample = PixelSample{};
        return;
    }
    // The odd pixel starts one byte later, in the byte it shares with its neighbour: pixel 2 uses
    // bytes 3 and 4, pixel 3 uses bytes 4 and 5.
    const int64_t offset = int64_t{y} * image->pitch + 3 * int64_t{x / 2} + (x & 1);
    const uint8_t first = Load8(image, offset);
    const uint8_t second = Load8(image, offset + 1);
    uint32_t r, g, b;
    if (x % 2 == 0) {
        g = first >> 4;
        b = first & 15;
        r = second & 15;
    } else {
        b = first >> 4;
        r = second >> 4;
        g = second & 15;
    }
    sample->A = 0;
    sample->R = Widen(r, 4, false);
    sample->G = Widen(g, 4, false);
    sample->B = Widen(b, 4, false);
    FinishRgbSample(converter, sample);
}

void WriteR444PackedPixel(PixelConverter*, int x, int y, ImageDesc* image,
                          const PixelSample* sample) {
    const int64_t offset = int64_t{y} * image->pitch + 3 * int64_t{x / 2} + (x & 1);
    const uint8_t r = sample->R >> 4, g = sample->G >> 4, b = sample->B >> 4;
    if (x % 2 == 0) {
        Store8(image, offset, static_cast<uint8_t>(g << 4 | b));
        // The upper four bits of the shared byte are the odd pixel's blue and must survive.
        Modify8(image, offset + 1, 0xF0, r);
    } else {
        // The lower four bits of the shared byte are the even pixel's red and must survive.
        Modify8(image, offset, 0x0F, static_cast<uint8_t>(b << 4));
        Store8(image, offset + 1, static_cast<uint8_t>(r << 4 | g));
    }
}

void ReadBitStreamPixel(PixelConverter* converter, int x, int y, const ImageDesc* image,
                        PixelSample* sample) {
    if (OutsideSource(image, x, y)) {
        *sample = PixelSample{};
        return;
    }
    // Lines follow each other without padding, so the position depends on width and not on pitch.
    // With width 3, pixel (2, 1) is n = 5 and starts at bit 90: byte 11, shift 2.
    const int64_t bit = 18 * (int64_t{y} * image->width + x);
    const int64_t first = bit >> 3;
    uint32_t bits = 0;
    // Three bytes are always enough: 18 n modulo 8 is 0, 2, 4 or 6, so the pixel ends at bit 24 of
    // the window at the latest.
    for (int i = 2; i >= 0; --i)
        bits = bits << 8 | Load8(image, BitStreamByte(image, first + i));
    const uint32_t value = bits >> (bit & 7) & 0x3FFFF;
    sample->A = 0;
    sample->R = Widen(value >> 12 & 63, 6, true);
    sample->G = Widen(value >> 6 & 63, 6, true);
    sample->B = Widen(value & 63, 6, true);
    FinishRgbSample(converter, sample);
}

void WriteBitStreamPixel(PixelConverter*, int x, int y, ImageDesc* image,
                         const PixelSample* sample) {
    const uint32_t value = uint32_t{static_cast<uint8_t>(sample->R >> 2)} << 12 |
                           uint32_t{static_cast<uint8_t>(sample->G >> 2)} << 6 |
                           static_cast<uint8_t>(sample->B >> 2);
    const int64_t bit = 18 * (int64_t{y} * image->width + x);
    // Floor division: a pixel left of the image (DRAW does not clip) still
    // has its bits inside one three-byte window.
    const int shift = static_cast<int>(bit & 7);
    const uint32_t bits = value << shift;
    const uint32_t mask = 0x3FFFFu << shift;
    for (int i = 0; i < 3; ++i) {
        const int64_t at = BitStreamByte(image, (bit >> 3) + i);
        // Bits owned by neighbouring pixels. With shift 2 the mask is 0xFFFFC, so the three keep
        // values are 0x03, 0x00 and 0xF0; a byte with keep 0 is stored outright without needing
        // its old content.
        const uint8_t keep = static_cast<uint8_t>(~(mask >> (8 * i)));
        const uint8_t part = static_cast<uint8_t>(bits >> (8 * i));
        if (keep == 0)
            Store8(image, at, part);
        else
            Modify8(image, at, keep, part);
    }
}

// "Y444.Y-U-V": V, U, Y at 3x.
void ReadY444Pixel(PixelConverter* converter, int x, int y, const ImageDesc* image,
                   PixelSample* sample) {
    if (OutsideSource(image, x, y)) {
        *sample = PixelSample{};
        return;
    }
    const int64_t offset = PixelOffset(image, x, y, 3);
    sample->V = Load8(image, offset);
    sample->U = Load8(image, offset + 1);
    sample->Y = Load8(image, offset + 2);
    FinishYuvSample(converter, image, sample);
}

// Relies on the reader having filled Y, U and V in the destination's data range, which the Finish
// functions do before the sample gets here.
void WriteY444Pixel(PixelConverter*, int x, int y, ImageDesc* image, const PixelSample* sample) {
    const int64_t offset = PixelOffset(image, x, y, 3);
    Store8(image, offset, sample->V);
    Store8(image, offset + 1, sample->U);
    Store8(image, offset + 2, sample->Y);
}

// Walks the destination, reading each pixel through the source row's operation and writing it
// through the destination row's. One sample is reused throughout, so a reader must set every
// component the writer uses.
void ConvertPixelByPixel(PixelConverter* converter) {
    ImageDesc* destination = &converter->destination;
    const ImageDesc* source = &converter->source;
    PixelSample sample{};
    for (int i = 0; i < destination->height; ++i)
        for (int j = 0; j < destination->width; ++j) {
            // The destination's x and y select where in the source to read, while writing starts
            // at (0, 0): with x = 10 and y = 4, the first pixel written comes from source (10, 4).
            // Positions beyond the source are still written, from the empty sample.
            converter->readPixel(converter, destination->x + j, destination->y + i, source,
                                 &sample);
            converter->writePixel(converter, j, i, destination, &sample);
        }
}

} // namespace pixel
