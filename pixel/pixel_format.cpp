/*
 * Describes each pixel format as one row of a table: its texts, bit and byte counts, pixel
 * functions, and the functions that give line pitch and image size. The small pitch and size
 * functions come first, then constexpr builders that combine them into rows while the program is
 * compiled, so the table is constant data with no start-up order to respect. Everything after the
 * table works by row index: lookups by name, accessors, the choice of a row from a chip format
 * code, and the printed list. The row with access size 0 ends the table, and the scans stop there.
 */
#include "pixel/pixel_format.h"

#include <cstring>

#include "chipdef/chipdef.h"
#include "hal/config_block.h"
#include "pixel/pixel_rows.h"
#include "shell/output.h"
#include "shell/text.h"

using namespace pixel;

namespace {

// Rounds up to an even number, 5 to 6 and 6 to 6. The sum is made in 64 bits so that adding 1 to
// the largest int32_t cannot overflow.
int64_t EvenUp(int32_t n) {
    return (static_cast<int64_t>(n) + 1) & ~int64_t{1};
}

int32_t Pitch1(int32_t w) {
    return w;
}
int32_t Pitch1_5(int32_t w) {
    return static_cast<int32_t>(1.5 * w + 0.5);
}
int32_t Pitch2(int32_t w) {
    return static_cast<int32_t>(2 * int64_t{w});
}
// Pixels take 18 bits, so a line can end on a quarter, half or three quarters of a byte. Adding
// 0.75 rounds each of these up: 1 pixel gives 3 bytes, 2 give 5, 3 give 7 and 4 give exactly 9.
int32_t Pitch2_25(int32_t w) {
    return static_cast<int32_t>(2.25 * w + 0.75);
}
int32_t Pitch3(int32_t w) {
    return static_cast<int32_t>(3 * int64_t{w});
}
// Three bytes per pixel plus one pad byte when the width is odd, which keeps the pitch even: 3
// pixels take 10 bytes, 4 take 12.
int32_t Pitch3Even(int32_t w) {
    return static_cast<int32_t>(3 * int64_t{w} + w % 2);
}
int32_t Pitch4(int32_t w) {
    return static_cast<int32_t>(4 * int64_t{w});
}
// Four pixels share one group of 6 bytes, and a started group counts in full: 5 pixels need 2
// groups, 12 bytes.
int32_t PitchY411(int32_t w) {
    return static_cast<int32_t>(6 * ((int64_t{w} + 3) / 4));
}
int32_t PitchY422(int32_t w) {
    return static_cast<int32_t>(2 * EvenUp(w));
}
// The division is exact because EvenUp has already made the width even: 5 pixels count as 6 and
// take 9 bytes.
int32_t PitchY420(int32_t w) {
    return static_cast<int32_t>(3 * EvenUp(w) / 2);
}
int32_t PitchEven(int32_t w) {
    return static_cast<int32_t>(EvenUp(w));
}

int32_t Size1(int32_t w, int32_t h) {
    return static_cast<int32_t>(int64_t{w} * h);
}
int32_t Size2(int32_t w, int32_t h) {
    return static_cast<int32_t>(2 * int64_t{w} * h);
}
// Rounds once for the whole image, not once per line, so the result can be less than pitch times
// height: 1 by 2 pixels give 4.5 + 0.75, cut to 5 bytes, while two lines of Pitch2_25 would make
// 6.
int32_t Size2_25(int32_t w, int32_t h) {
    return static_cast<int32_t>(2.25 * w * h + 0.75);
}
int32_t Size3(int32_t w, int32_t h) {
    return static_cast<int32_t>(3 * int64_t{w} * h);
}
int32_t Size4(int32_t w, int32_t h) {
    return static_cast<int32_t>(4 * int64_t{w} * h);
}
// Counts two bytes per pixel over the evened width, so 5 by 2 gives 24. The rows using it have
// PitchEven as pitch, 6 here, which covers half of the size; pitch times height is therefore not
// the image size for them.
int32_t SizeY422Planar(int32_t w, int32_t h) {
    return static_cast<int32_t>(2 * EvenUp(w) * h);
}
// Evens both width and height, since chroma is shared by blocks of two by two pixels. It runs left
// to right: 5 by 3 gives 3 * 6 / 2 = 9, times 4 is 36. The matching pitch, PitchEven, is only 6.
int32_t SizeY420Planar(int32_t w, int32_t h) {
    return static_cast<int32_t>(3 * EvenUp(w) / 2 * EvenUp(h));
}
// Taking the pitch as a template argument keeps size and pitch of a row in step, with the rounding
// or padding of each line counted: 3 by 2 pixels with Pitch1_5 give 5 * 2 = 10 bytes, not 9.
template <LinePitchOp Pitch> int32_t PitchTimesHeight(int32_t w, int32_t h) {
    return static_cast<int32_t>(int64_t{Pitch(w)} * h);
}
// For layouts that store lines in pairs; an odd last line still takes the room of a full pair.
// With PitchY420, 5 by 3 pixels give 9 * 4 = 36 bytes.
template <LinePitchOp Pitch> int32_t PitchTimesEvenHeight(int32_t w, int32_t h) {
    return static_cast<int32_t>(int64_t{Pitch(w)} * EvenUp(h));
}

// ---- the rows -------------------------------------------------------------------

struct Operations {
    // The three functions of a row belong together: a pixel written by writePixel has to be
    // readable by the readPixel beside it.
    WritePixelOp writePixel;
    ReadPixelOp readPixel;
    ConvertImageOp convertImage;
};
constexpr Operations kWordRow{WriteWordPixel, ReadWordPixel, ConvertPixelByPixel};
constexpr Operations kR444PackedRow{WriteR444PackedPixel, ReadR444PackedPixel, ConvertPixelByPixel};
constexpr Operations kBitStreamRow{WriteBitStreamPixel, ReadBitStreamPixel, ConvertPixelByPixel};
constexpr Operations kY444Row{WriteY444Pixel, ReadY444Pixel, ConvertPixelByPixel};
// In the 4:1:1, 4:2:2 and 4:2:0 layouts neighbouring pixels share chroma, so these rows name a
// converter of their own where the rows above use ConvertPixelByPixel.
constexpr Operations kY411Row{WriteY411Pixel, ReadY411Pixel, ConvertToY411};
constexpr Operations kY422Row{WriteY422Pixel, ReadY422Pixel, ConvertToY422};
constexpr Operations kY420Row{WriteY420Pixel, ReadY420Pixel, ConvertToY420};

// Copies at most kPixelTextSize - 1 characters and writes no terminator. The target must be zeroed
// beforehand, as Row does with its empty braces; a longer text is cut.
constexpr void CopyText(char (&to)[kPixelTextSize], const char* from) {
    for (int i = 0; from[i] != '\0' && i < kPixelTextSize - 1; ++i)
        to[i] = from[i];
}

// The sub-ordering is the name after the point unless given.
constexpr PixelFormat Row(int32_t access, int32_t order, int32_t bits, double bytes,
                          const char* family, const char* name, Operations ops, ImageSizeOp size,
                          LinePitchOp pitch, const char* sub = nullptr) {
    PixelFormat row{};
    row.accessSize = access;
    row.yuvOrder = order;
    row.bitsPerPixel = bits;
    row.bytesPerPixel = bytes;
    CopyText(row.family, family);
    // "R565.RG-gB" gives "RG-gB". A name without a point must come with an explicit sub: the
    // search would otherwise leave the string, which is not allowed in a constant expression and
    // so stops the build of the table.
    if (!sub) {
        sub = name;
        while (*sub != '.')
            ++sub;
        ++sub;
    }
    CopyText(row.subOrdering, sub);
    CopyText(row.name, name);
    row.writePixel = ops.writePixel;
    row.readPixel = ops.readPixel;
    row.convertImage = ops.convertImage;
    row.imageSize = size;
    row.linePitch = pitch;
    return row;
}

// An RGB row of whole bytes per pixel, lines not padded.
constexpr PixelFormat Rgb(int32_t access, int32_t bits, int bytes, const char* family,
                          const char* name, const char* sub = nullptr) {
    // The byte count picks both functions, so bytes must be 1 to 4; entry 0 only fills the place.
    // It is separate from bits because of padding: a 12-bit format in 2 bytes uses Size2 and
    // Pitch2.
    constexpr ImageSizeOp kSizes[] = {nullptr, Size1, Size2, Size3, Size4};
    constexpr LinePitchOp kPitches[] = {nullptr, Pitch1, Pitch2, Pitch3, Pitch4};
    // The order of -1 marks a row without a YUV order.
    return Row(access, -1, bits, bytes, family, name, kWordRow, kSizes[bytes], kPitches[bytes],
               sub);
}
constexpr PixelFormat R666(int32_t access, int bytes, const char* name) {
    return Rgb(access, 18, bytes, "RGB 6:6:6", name);
}
constexpr PixelFormat R888(int32_t access, int bytes, const char* name) {
    return Rgb(access, 24, bytes, "RGB 8:8:8", name);
}
// The YUV builders pass bits as a negative number to mark an effective value per pixel;
// ListPixelFormats prints -12 as (12).
constexpr PixelFormat Y411(int32_t order, const char* name) {
    return Row(1, order, -12, 1.5, "YUV 4:1:1", name, kY411Row, PitchTimesHeight<PitchY411>,
               PitchY411);
}
constexpr PixelFormat Y422(int32_t access, int32_t order, const char* name) {
    // Order 4 is the layout with a separate chroma plane, so its pitch is that of a luma line
    // alone, while the other orders interleave and count two bytes per pixel.
    if (order == 4)
        return Row(access, order, -16, 2, "YUV 4:2:2", name, kY422Row, SizeY422Planar, PitchEven);
    return Row(access, order, -16, 2, "YUV 4:2:2", name, kY422Row, PitchTimesHeight<PitchY422>,
               PitchY422);
}
// An order has meaning only together with the access size: order 5 is used by row 55 with access
// size 2 and by row 62 with access size 1. Order 10 has a separate chroma plane and so takes the
// planar size and the shorter pitch.
constexpr PixelFormat Y420(int32_t access, int32_t order, const char* name) {
    if (order == 10)
        return Row(access, order, -12, 1.5, "YUV 4:2:0", name, kY420Row, SizeY420Planar, PitchEven);
    return Row(access, order, -12, 1.5, "YUV 4:2:0", name, kY420Row,
               PitchTimesEvenHeight<PitchY420>, PitchY420);
}

} // namespace

// F-numbers are the indexes plus 100.
constinit const PixelFormat PixelFormatTable[] = {
    Rgb(1, 8, 1, "RGB 3:3:2", "R332.RGB"), // 0
    Row(1, -1, 12, 1.5, "RGB 4:4:4", "R444.GB-R", kR444PackedRow, PitchTimesHeight<Pitch1_5>,
        Pitch1_5),
    Rgb(1, 12, 2, "RGB 4:4:4", "R444.GB-xR"),
    Rgb(1, 12, 2, "RGB 4:4:4", "R444.GB-Rx"),
    Rgb(2, 15, 2, "RGB 5:5:5", "R555.xRGB"),
    Rgb(2, 16, 2, "RGB 5:6:5", "R565.RGB"), // 5
    Rgb(1, 16, 2, "RGB 5:6:5", "R565.RG-gB"),
    Rgb(1, 16, 2, "RGB 5:6:5", "R565.gB-RG"),
    Row(1, -1, 18, 2.25, "RGB 6:6:6", "R666.RG-gB-bN", kBitStreamRow, Size2_25, Pitch2_25),
    R666(1, 3, "R666.Rx-Gx-Bx"),
    R666(1, 3, "R666.Bx-Gx-Rx"), // 10
    R666(1, 3, "R666.xR-rG-gB"),
    Row(2, -1, 18, 2.25, "RGB 6:6:6", "R666.RGB-bN", kBitStreamRow, Size2_25, Pitch2_25),
    R666(2, 3, "R666.BxGx-Rx"),
    R666(2, 3, "R666.GxBx-NRx"),
    R666(2, 3, "R666.RxGx-Bx"), // 15
    R666(1, 4, "R666.x-Rx-Gx-Bx"),
    R666(1, 4, "R666.x-Bx-Gx-Rx"),
    R666(1, 4, "R666.x-xR-rG-gB"),
    R666(2, 4, "R666.xRx-GxBx"),
    R666(2, 4, "R666.xBx-GxRx"), // 20
    R666(2, 4, "R666.Bxx-RxGx"),
    R666(4, 4, "R666.xRxGxBx"),
    R666(4, 4, "R666.xxRGB"),
    R888(4, 4, "R888.xRGB"),
    R888(1, 4, "R888.B-G-R-x"), // 25
    R888(2, 4, "R888.xR-GB"),
    R888(1, 4, "R888.x-R-G-B"),
    R888(1, 4, "R888.x-B-G-R"),
    R888(1, 3, "R888.R-G-B"),
    R888(1, 3, "R888.B-G-R"), // 30
    R888(2, 3, "R888.RG-B"),
    Row(2, -1, 24, 3, "RGB 8:8:8", "R888.BG-R", kWordRow, PitchTimesHeight<Pitch3Even>, Pitch3Even),
    R888(2, 3, "R888.GB-NR"),
    R888(2, 4, "R888.xB-GR"),
    R888(2, 4, "R888.Bx-RG"), // 35
    Rgb(2, 16, 2, "aRGB 1:5:5:5", "ARGB1555.ARGB"),
    Rgb(2, 16, 2, "aRGB 4:4:4:4", "ARGB4444.ARGB"),
    Rgb(4, 24, 4, "aRGB 8:5:6:5", "ARGB8565.ARxGxBx", "ARGB"),
    Rgb(4, 32, 4, "aRGB 8:8:8:8", "ARGB8888.ARGB"),
    Rgb(4, 32, 4, "aRGB 8:8:8:8", "RGBA8888.RGBA"), // 40
    Y411(0, "Y411.U-Y0-V-Y1-Y2-Y3"),
    Y411(1, "Y411.V-Y0-U-Y1-Y2-Y3"),
    Y411(2, "Y411.Y0-U-Y1-V-Y3-Y2"),
    Y411(3, "Y411.Y0-V-Y1-U-Y3-Y2"),
    Y422(2, 0, "Y422.UY-VY"), // 45
    Y422(2, 1, "Y422.VY-UY"),
    Y422(2, 2, "Y422.YU-YV"),
    Y422(2, 3, "Y422.YV-YU"),
    Y422(2, 4, "Y422.Y1Y0@VU"),
    Y422(1, 0, "Y422.Y-U-Y-V"), // 50
    Y422(1, 1, "Y422.Y-V-Y-U"),
    Y422(1, 2, "Y422.U-Y-V-Y"),
    Y422(1, 3, "Y422.V-Y-U-Y"),
    Y420(2, 0, "Y420.YU-YV+Y1Y0-Y3Y2"),
    Y420(2, 5, "Y420.UY-VY+Y0Y1-Y2Y3"), // 55
    Y420(2, 10, "Y420.Y1Y0-Y3Y2@VU"),
    Y420(1, 0, "Y420.U-Y-V-Y+Y0-Y1-Y2-Y3"),
    Y420(1, 1, "Y420.U-Y-V-Y+Y1-Y0-Y3-Y2"),
    Y420(1, 2, "Y420.V-Y-U-Y+Y0-Y1-Y2-Y3"),
    Y420(1, 3, "Y420.V-Y-U-Y+Y1-Y0-Y3-Y2"), // 60
    Y420(1, 4, "Y420.Y-U-Y-V+Y0-Y1-Y2-Y3"),
    Y420(1, 5, "Y420.Y-U-Y-V+Y1-Y0-Y3-Y2"),
    Y420(1, 6, "Y420.Y-V-Y-U+Y0-Y1-Y2-Y3"),
    Y420(1, 7, "Y420.Y-V-Y-U+Y1-Y0-Y3-Y2"),
    Y420(1, 8, "Y420.U-Y-Y+V-Y-Y"), // 65
    Y420(2, 9, "Y420.UY-Y+VY-Y"),
    Y420(1, 11, "Y420.U01-Y-Y+V01-Y-Y"),
    Row(1, -1, -24, 3, "YUV 4:4:4", "Y444.Y-U-V", kY444Row, Size3, Pitch3),
    {}, // the end of the table
};

// Counts up to the end row on the first call and keeps the result. A real row must therefore have
// a nonzero access size. Adding a row before others shifts their indexes, and with them their
// F-numbers.
int PixelFormatCount() {
    static const int count = [] {
        int n = 0;
        while (PixelFormatTable[n].accessSize != 0)
            ++n;
        return n;
    }();
    return count;
}

// An unknown standard gives an empty text, never null, so the result can be printed directly.
const char* YuvStandardName(int32_t standard) {
    static const char* const kNames[] = {"ITR BT 709", "ITR BT 470", "ITR BT 601", "SMPTE 170M",
                                         "SMPTE 240M"};
    return standard >= 0 && standard < 5 ? kNames[standard] : "";
}

const char* YuvRangeName(int range) {
    static const char* const kNames[kYuvRangeCount] = {"YUV", "YCbCr", "YUV Offset (unsigned)",
                                                       "YCbCr Offset (unsigned)"};
    return range >= 0 && range < kYuvRangeCount ? kNames[range] : "";
}

// Compares the whole name, because the part after the point is not unique: "R332.RGB" and
// "R565.RGB" both end in RGB. A null or unknown name gives -1.
int FindPixelFormat(const char* name) {
    if (!name) return -1;
    for (int i = 0; PixelFormatTable[i].accessSize != 0; ++i)
        if (EqualNoCase(PixelFormatTable[i].name, name)) return i;
    return -1;
}

// Each output may be null when the caller does not want it. A bad index returns false and leaves
// the outputs untouched, which is how ListPixelFormats finds its end. The texts point into the
// table and stay valid for the whole run.
bool GetPixelFormatTexts(int index, const char** name, const char** family,
                         const char** subOrdering) {
    if (index < 0 || index >= PixelFormatCount()) return false;
    const PixelFormat& row = PixelFormatTable[index];
    if (name) *name = row.name;
    if (family) *family = row.family;
    if (subOrdering) *subOrdering = row.subOrdering;
    return true;
}

// This accessor and those below index the table without a range check; the caller must pass an
// index from 0 to PixelFormatCount() - 1.
int32_t PixelFormatAccessSize(int index) {
    return PixelFormatTable[index].accessSize;
}
int32_t PixelFormatBits(int index) {
    return PixelFormatTable[index].bitsPerPixel;
}
const char* PixelFormatFamily(int index) {
    return PixelFormatTable[index].family;
}
const char* PixelFormatSubOrdering(int index) {
    return PixelFormatTable[index].subOrdering;
}

int32_t PixelFormatLinePitch(int index, int32_t width) {
    return PixelFormatTable[index].linePitch(width);
}

int32_t PixelFormatImageSize(int index, int32_t width, int32_t height) {
    return PixelFormatTable[index].imageSize(width, height);
}

namespace {

// Families other than these two, YUV and aRGB included, take the 565 word.
uint16_t MddiFormatOfFamily(const char* family) {
    if (strcmp(family, "RGB 6:6:6") == 0) return kMddiFormat666;
    if (strcmp(family, "RGB 8:8:8") == 0) return kMddiFormat888;
    return kMddiFormat565;
}

} // namespace

// Codes 0 to 4 are chip formats, turned into a row name first and then into an index; other codes
// are F-numbers. For example, 124 gives index 24, "R888.xRGB", and kMddiFormat888. The result is
// true on every path, and a code outside the table still stores its index: 7 gives -93, with the
// word left at kMddiFormat565.
bool ChipPixelFormat(int code, bool mddiPacking, int* index, uint16_t* mddiDataFormat) {
    const char* name = nullptr;
    uint16_t word = kMddiFormat565;
    if ((gHclData.halFlags & hxfINTERFACE_MDDI) && mddiPacking) {
        // Names and words are parallel lists indexed by code. The two YUV entries use the 565
        // word.
        static const char* const kMddiNames[] = {"R565.RGB", "R666.RG-gB-bN", "R888.GB-NR",
                                                 "Y422.UY-VY", "Y420.YU-YV+Y1Y0-Y3Y2"};
        static const uint16_t kMddiWords[] = {kMddiFormat565, kMddiFormat666, kMddiFormat888,
                                              kMddiFormat565, kMddiFormat565};
        if (code >= 0 && code <= 4) {
            name = kMddiNames[code];
            word = kMddiWords[code];
        }
    } else if (code >= 0 && code <= 4) {
        // The same feature value means a different row for each code: 1 picks "R666.Bxx-RxGx" for
        // code 1 but "R888.Bx-RG" for code 2. Values not listed fall to the last name of each
        // choice, and code 0 does not look at the value.
        const uint32_t v = TheChipDef().GetFeatureValue("iidataformat");
        switch (code) {
        case 0:
            name = "R565.RGB";
            break;
        case 1:
            name = v == 1   ? "R666.Bxx-RxGx"
                   : v == 2 ? "R666.RxGx-Bx"
                   : v == 3 ? "R666.xRx-GxBx"
                   : v == 4 ? "R666.xxRGB"
                            : "R666.GxBx-NRx";
            word = kMddiFormat666;
            break;
        case 2:
            name = v == 1   ? "R888.Bx-RG"
                   : v == 2 ? "R888.RG-B"
                   : v == 3 ? "R888.xR-GB"
                            : "R888.GB-NR";
            word = kMddiFormat888;
            break;
        case 3:
            name = v == 1 ? "Y422.UY-VY" : "Y422.YU-YV";
            break;
        default:
            name = v == 1 ? "Y420.UY-VY+Y0Y1-Y2Y3" : "Y420.YU-YV+Y1Y0-Y3Y2";
            break;
        }
    }
    if (name) {
        *index = FindPixelFormat(name);
    } else {
        *index = code - 100;
        if (*index >= 0 && *index < PixelFormatCount())
            word = MddiFormatOfFamily(PixelFormatTable[*index].family);
    }
    *mddiDataFormat = word;
    return true;
}

void ListPixelFormats() {
    // The marked rows are a fixed list held by name, so the marks stay right when table rows move.
    // A name not found becomes -1, which matches no row. The count 12 is repeated in the array and
    // both loops and must change with the list.
    static const char* const kValid[] = {
        "R565.RGB",      "R666.RGB-bN",     "R888.B-G-R",   "Y422.YU-YV",    "Y420.YU-YV+Y1Y0-Y3Y2",
        "R666.Bx-Gx-Rx", "R666.x-Bx-Gx-Rx", "R666.RxGx-Bx", "R666.xRx-GxBx", "R888.x-B-G-R",
        "R888.RG-B",     "R888.xR-GB"};
    int valid[12];
    for (int k = 0; k < 12; ++k)
        valid[k] = FindPixelFormat(kValid[k]);

    if (!PrintHelp({"\n", "                 List of all possible formats for SHOW\n",
                    "                 To use, specify F=n where n is the index as given below.\n",
                    "                 Warning: The chip may not support the format specified.\n",
                    "\n", "                 Index\tBPP\tFormat\t\tSub-ordering\n",
                    "                 -----\t---\t------\t\t-------------------------\n"}))
        return;
    const char* name;
    const char* family;
    const char* previousFamily = nullptr;
    for (int i = 0; GetPixelFormatTexts(i, &name, &family, nullptr); ++i) {
        // A blank line separates families. It depends on rows of one family standing next to each
        // other in the table, and the null start value keeps it from appearing before the first
        // row.
        if (previousFamily && strcmp(family, previousFamily) != 0 && !LogMessage(kClassOut, "\n"))
            return;
        previousFamily = family;
        bool marked = false;
        for (int k = 0; k < 12; ++k)
            marked = marked || valid[k] == i;
        const int32_t bits = PixelFormatBits(i);
        LogMessage(kClassOut, "               %c", marked ? '*' : ' ');
        if (bits > 0)
            LogMessage(kClassOut, " %-5d\t %2d\t", i + 100, bits);
        else
            LogMessage(kClassOut, " %-5d\t(%d)\t", i + 100, -bits);
        // A false result from the output ends the listing early, without the closing legend.
        if (!LogMessage(kClassOut, "%s \t%s\n", family, name)) return;
    }
    PrintHelp({"\n", "               * Indicates valid format on this chip\n", "\n",
               "                 BPP:\n",
               "                   Values inside parentheses indicate effective-BPP\n",
               "                 Sub-ordering: \n",
               "                   x ... bits or bytes padded for alignment\n",
               "                   + ... the next line (only shown for YUV420 format)\n",
               "                   - ... access size boundary\n",
               "                   RGB666.Rx-Gx-Bx = 18bpp, 2bit padding, 1byte access\n",
               "                   RGB888.RG-B = 24bpp packed, 2byte access size\n",
               "                   RGB888.xR-GB = 24bpp unpacked, 2byte access size\n"});
}
