/*
 * Draws test pictures and sends them to display memory. A picture is painted as 32-bit RGB words,
 * converted into the target pixel format in a buffer the caller owns, and then sent whole or unit
 * by unit. For a run of frames, StartTestPatternFrames must succeed before RenderTestPatternFrame
 * is called; the frames object keeps its working buffers and the last shown position, so unchanged
 * pictures can be skipped. RenderTestPattern does both steps for a single picture. CmdShow parses
 * the arguments into ShowArgs and hands them to Show, which picks format and size, then loops over
 * render, send, pacing and key handling until a count, a timer or a key ends it.
 */
#include "display/show.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "chipdef/chipdef.h"
#include "display/draw_target.h"
#include "expr/evaluator.h"
#include "hal/config_block.h"
#include "hal/hal.h"
#include "hal/hal_transport.h"
#include "pixel/convert.h"
#include "pixel/pixel_format.h"
#include "platform/console.h"
#include "shell/arguments.h"
#include "shell/input.h"
#include "shell/output.h"
#include "shell/shell_state.h"
#include "shell/text.h"

namespace {

// ---- Patterns ---------------------------------------------------------------

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0;
// The 24 bits that hold a colour: masks the user's FG and BG values, and as an XOR operand inverts
// a pixel.
constexpr uint32_t kColourBits = 0xFFFFFF;
constexpr uint32_t kLabelBackground = 0xFF000000; // differs from white: clear bits plot it
constexpr int32_t kRulerStep = 10;                // GRID's ruler ticks
constexpr int32_t kGlyphWidth = 8;
// The pictures SHOW renders have 4 bytes a pixel and are counted in int32_t.
constexpr int64_t kMaxPicturePixels = (int64_t{1} << 31) / 8;

// "R888.xRGB": a colour 0xRRGGBB per 32-bit word.
int ArgbRow() {
    // The table is searched on the first call alone; the static keeps the row for later frames.
    static const int row = FindPixelFormat("R888.xRGB");
    return row;
}

// Paints a white border two pixels wide around four horizontal bands, which ramp from dark to full
// in red, green, blue and grey. The mark and the labels go on top, and the rotation by the offset
// comes last so that they move with the picture. The draw target must already point at `picture`,
// because the labels are drawn through DrawText.
void DrawOld(const TestPatternParams& p, uint32_t offset, uint32_t* picture) {
    const int32_t w = p.width, h = p.height;
    if (w < 5 || h < 5) { // too small for the swatch: a black picture
        std::fill(picture, picture + int64_t{w} * h, kBlack);
        return;
    }
    // n is the width inside the border. The band height is held at 1 or more because it divides
    // below: a height of 5 to 7 gives (h - 4) / 4 = 0.
    const int32_t n = w - 4;
    const int32_t band = std::max((h - 4) / 4, 1);
    for (int32_t y = 0; y < h; ++y) {
        uint32_t* row = picture + int64_t{y} * w;
        if (y < 2 || y >= h - 2) {
            std::fill(row, row + w, kWhite);
            continue;
        }
        row[0] = row[1] = row[w - 2] = row[w - 1] = kWhite;
        // Rows left over by the division fall into the grey band. With h = 50 the band is 11 rows,
        // so row 47 gives b = 45 / 11 = 4, which takes the same shift of -1 as b = 3.
        const int32_t b = (y - 2) / band;
        const int shift = b == 0 ? 16 : b == 1 ? 8 : b == 2 ? 0 : -1;
        for (int32_t x = 2; x < w - 2; ++x) {
            // Ramps up to exactly 255 at the last inner column. With w = 320, n is 316: x = 2
            // gives 255 * 1 / 316 = 0 and x = 317 gives 255 * 316 / 316 = 255.
            const uint32_t v = static_cast<uint32_t>(255 * (x - 1) / n);
            row[x] = shift < 0 ? v << 16 | v << 8 | v : v << shift;
        }
    }
    // The orientation mark shows which way up and round the picture is.
    const int32_t markRows = ((h - 4) / 4) / 3;
    // Places the mark near the middle, a tenth of the width wide. With w = 320 it starts at column
    // 2880 / 20 + 1 = 145 and ends before column 177; `last` is held inside the right border.
    const int32_t first = 9 * w / 20 + 1; // j = x - 1
    const int32_t last = std::min(first + w / 10, w - 2);
    // Inverting the pixels keeps the mark visible against the ramp below it. Rows start at 2, so
    // the mark needs markRows of at least 2, which takes a height of 28; lower pictures have none.
    for (int32_t y = 2; y <= markRows && y < h - 2; ++y)
        for (int32_t x = first; x < last; ++x)
            picture[int64_t{y} * w + x] ^= kColourBits;
    // Two centred lines around the middle row: the format family above it and the picture size
    // below.
    if (p.showLabels) {
        const auto label = [&](const char* text, int32_t y) {
            const int32_t length = static_cast<int32_t>(strlen(text));
            // A label is left out if it would not fit inside the borders or if the picture is
            // lower than 26 rows. "320x240" has 7 glyphs, so it needs a width above 60 and starts
            // at column 160 - 28 = 132 when w is 320.
            if (kGlyphWidth * length + 4 < w && h / 2 > 12)
                DrawText(w / 2 - 4 * length, y, text, kWhite, kLabelBackground);
        };
        label(PixelFormatFamily(p.formatIndex), h / 2 - 10);
        char size[32];
        snprintf(size, sizeof size, "%dx%d", w, h);
        label(size, h / 2 + 2);
    }
    // Column s of the painted row becomes column 0, so a growing offset moves the picture left and
    // wraps it round. Only the remainder matters: with w = 320, offsets 4 and 324 give the same
    // picture. ShownOffset relies on this.
    const int32_t s = static_cast<int32_t>(offset % static_cast<uint32_t>(w));
    if (s != 0)
        for (int32_t y = 0; y < h; ++y) {
            uint32_t* row = picture + int64_t{y} * w;
            std::rotate(row, row + s, row + w);
        }
}

// The number of offsets after which FILL repeats. DrawFill and ShownOffset must use the same
// value, or a changed picture could be taken for the one already shown.
constexpr uint32_t kFillPeriod = 255;

// Paints one ramp over the whole picture in memory order, from dark at the top left to its
// brightest at the bottom right. The offset raises a floor under red, then green, then blue, then
// all three together, in steps of 4. Offset 70 gives quarter 1 and floor (70 % 64) * 4 = 24, so
// green never falls below 24 while red and blue still start near 0.
void DrawFill(const TestPatternParams& p, uint32_t offset, uint32_t* picture) {
    const uint32_t phase = offset % kFillPeriod;
    const uint32_t quarter = phase / 64;
    const uint32_t floor = (phase % 64) * 4;
    const uint32_t fr = quarter == 0 || quarter == 3 ? floor : 0;
    const uint32_t fg = quarter == 1 || quarter == 3 ? floor : 0;
    const uint32_t fb = quarter == 2 || quarter == 3 ? floor : 0;
    // The pixel count is 64-bit, so the product with the ramp height in the loop below is 64-bit
    // too and cannot overflow for the picture sizes accepted here.
    const uint64_t m = static_cast<uint64_t>(p.width) * static_cast<uint64_t>(p.height);
    for (uint64_t i = 0; i < m; ++i) {
        const auto ramp = [&](uint32_t f) {
            // A channel with floor f climbs to 255 - f, not 255, and is held at f until the ramp
            // passes it. With f = 24 the last pixel gets 231; with f = 0 it gets 255.
            return std::max<uint64_t>(f, (255 - f) * (i + 1) / m);
        };
        picture[i] = static_cast<uint32_t>(ramp(fr) << 16 | ramp(fg) << 8 | ramp(fb));
    }
}

// What GRID's rules ask of one column X or one row Y (1-based).
enum GridLine : uint8_t {
    kCross = 1,     // inside the moving cross's bar
    kFrame = 2,     // inside the frame
    kBox = 4,       // on a box line (mod GW or GH)
    kTick = 8,      // on a ruler tick (mod 10)
    kHalf = 16,     // on a half-box line
    kNearEdge = 32, // within 3 of the frame
    // The first line inside the frame at either edge, where the ruler ticks are drawn.
    kBesideFrame = 64,
};
// Seven flag bits give values 0 to 127, so any combination of them can index an array of this size
// directly.
constexpr int kGridLineKinds = 128;

// The kinds of the columns or rows 1..size but for the cross, which moves.
void GridLines(int32_t size, int32_t lineWidth, int32_t box, uint8_t* lines) {
    // Show lets a line width up to INT32_MAX through, so lw + 3 needs 64 bits.
    const int64_t lw = lineWidth;
    const int32_t half = box / 2;
    int32_t boxAt = 0, tickAt = 0, halfAt = 0;
    for (int32_t at = 1; at <= size; ++at) {
        uint8_t bits = 0;
        if (at <= lw || at > size - lw) bits |= kFrame;
        if (++boxAt == box) {
            bits |= kBox;
            boxAt = 0;
        }
        if (++tickAt == kRulerStep) {
            bits |= kTick;
            tickAt = 0;
        }
        // A box of 1 has no half lines (the half size would be 0).
        if (half != 0 && ++halfAt == half) {
            bits |= kHalf;
            halfAt = 0;
        }
        // This range takes in the frame lines themselves, which does no harm because GridPixel
        // tests kFrame first.
        if (at <= lw + 3 || at > size - lw - 3) bits |= kNearEdge;
        if (at == lw + 1 || at == size - lw) bits |= kBesideFrame;
        lines[at - 1] = bits;
    }
}

// The fixed kinds with the cross's bar, lineWidth lines from `cross` on.
void CrossLines(const uint8_t* fixed, int32_t size, int32_t lineWidth, int32_t cross,
                uint8_t* lines) {
    // Starting from a fresh copy removes the bar of the previous frame; the fixed kinds must
    // therefore never carry kCross.
    memcpy(lines, fixed, static_cast<size_t>(size));
    const int64_t end = std::min(int64_t{cross} + lineWidth, int64_t{size} + 1);
    for (int64_t at = std::max(cross, 1); at < end; ++at)
        lines[at - 1] |= kCross;
}

// Where the cross stands at `offset`: a line as wide as the picture leaves
// it nowhere to move.
int32_t CrossAt(uint32_t offset, int32_t size, int32_t lineWidth) {
    // The position runs from 0 to size - lineWidth - 1. For 320 columns and a line width of 1 it
    // repeats after 319 steps. The comparison also keeps the divisor from being zero or negative.
    return size > lineWidth ? static_cast<int32_t>(offset % static_cast<uint32_t>(size - lineWidth))
                            : 0;
}

// GRID's rules in order; the first that applies gives the pixel.
uint32_t GridPixel(uint8_t x, uint8_t y, uint32_t fg, uint32_t bg) {
    // Exclusive or: where the two bars meet, neither wins and the later rules decide, so the grid
    // shows through the crossing.
    if (((x ^ y) & kCross) != 0) return fg;
    if (((x | y) & kFrame) != 0) return fg;
    // Box lines are notched in black, not in the background colour, at every tenth line of the
    // other axis. The column rule comes first where two box lines meet: with boxes of 100, point
    // (100, 100) is on a tick and turns black.
    if (x & kBox) return (y & kTick) ? kBlack : fg;
    if (y & kBox) return (x & kTick) ? kBlack : fg;
    // Half lines are drawn as short marks by the frame, and the rule for two half lines leaves
    // single dots inside the boxes, such as (50, 50) for a box of 100. Half lines that coincide
    // with box lines were already settled above.
    if ((y & kNearEdge) && (x & kHalf)) return fg;
    if ((x & kNearEdge) && (y & kHalf)) return fg;
    if ((x & kHalf) && (y & kHalf)) return fg;
    // Ruler ticks are one pixel long and sit directly against the inside of the frame.
    if ((y & kBesideFrame) && (x & kTick)) return fg;
    if ((x & kBesideFrame) && (y & kTick)) return fg;
    return bg;
}

// A row is a function of its row's line kind alone: each kind in use is
// drawn once into `kinds`, in order of first use; slots[kind] is its row
// there. Gives the count of kinds drawn. The few column kinds in use are
// worked out once a row kind and looked up along the row.
int32_t DrawGridKinds(const TestPatternFrames& f, uint32_t* kinds, int32_t* slots) {
    // Reads f.columns and f.rows, so CrossLines must have filled both for this offset. `kinds`
    // needs room for one row per distinct row kind: at most p.height rows and at most
    // kGridLineKinds.
    const TestPatternParams& p = f.params;
    uint8_t used[kGridLineKinds];
    int32_t usedCount = 0;
    bool seen[kGridLineKinds] = {};
    // Collects the distinct column kinds, so the rules below run once per pair of kinds in use and
    // not once per pixel.
    for (int32_t x = 0; x < p.width; ++x)
        if (!seen[f.columns[x]]) {
            seen[f.columns[x]] = true;
            used[usedCount++] = f.columns[x];
        }
    std::fill(slots, slots + kGridLineKinds, -1);
    int32_t count = 0;
    uint32_t pixelOf[kGridLineKinds];
    for (int32_t y = 0; y < p.height; ++y) {
        const uint8_t kind = f.rows[y];
        // A row of this kind has already been drawn; its slot serves this row as well.
        if (slots[kind] >= 0) continue;
        slots[kind] = count;
        for (int32_t i = 0; i < usedCount; ++i)
            pixelOf[used[i]] = GridPixel(used[i], kind, p.foreground, p.background);
        // The slot stored above and this row use the same count, which moves on only here.
        uint32_t* row = kinds + int64_t{count++} * p.width;
        for (int32_t x = 0; x < p.width; ++x)
            row[x] = pixelOf[f.columns[x]];
    }
    return count;
}

// What of the offset a pattern shows: the same value, the same picture.
uint64_t ShownOffset(const TestPatternParams& p, uint32_t offset) {
    // RenderTestPatternFrame compares this value with that of the last frame. Anything of the
    // offset that a drawing routine uses must show up here, or a changed picture would be skipped.
    switch (p.pattern) {
    case kPatternFill:
        return offset % kFillPeriod;
    case kPatternGrid:
        // Both cross positions matter, as they wrap at different sizes; the column goes in the
        // upper half and the row in the lower. Positions are non-negative int32_t values, so the
        // result never reaches UINT64_MAX, the mark for no valid picture.
        return uint64_t{static_cast<uint32_t>(CrossAt(offset, p.width, p.lineWidth))} << 32 |
               static_cast<uint32_t>(CrossAt(offset, p.height, p.lineWidth));
    default:
        // DrawOld paints pictures below 5 by 5 plain black whatever the offset, so they share one
        // value.
        return p.width < 5 || p.height < 5 ? 0 : offset % static_cast<uint32_t>(p.width);
    }
}

// Each output row is converted from its own picture row into its own pitch
// alone: not so for the 4:2:0 line pairs and the planar rows, and an odd
// pitch would split a swapped byte pair of the 16-bit streams.
bool RowsStandAlone(int format, int32_t width, int32_t height) {
    // The size tests ask that one row take exactly one pitch and the picture exactly height
    // pitches. A format with further planes or extra bytes fails them and is converted as a whole
    // picture.
    const int32_t pitch = PixelFormatLinePitch(format, width);
    return strcmp(PixelFormatFamily(format), "YUV 4:2:0") != 0 && pitch % 2 == 0 &&
           PixelFormatImageSize(format, width, 1) == pitch &&
           PixelFormatImageSize(format, width, height) == int64_t{pitch} * height;
}

// Converts `rows` rows of a rendering picture into `to`.
bool ConvertRows(const TestPatternParams& p, uint32_t* picture, int32_t rows, uint8_t* to,
                 int32_t capacity) {
    // The byte count fits int32_t because StartFrames limits a picture to 2^28 pixels, which is
    // 2^30 bytes at 4 bytes each.
    ImageDesc source = MakeImageDesc(reinterpret_cast<uint8_t*>(picture),
                                     static_cast<int32_t>(int64_t{p.width} * rows * 4), ArgbRow(),
                                     p.width, rows, 0);
    ImageDesc destination =
        MakeImageDesc(to, capacity, p.formatIndex, p.width, rows, static_cast<int>(p.yuvRange));
    // The row spacing is set here to the same pitch RenderGrid uses when it copies converted rows,
    // so the two must stay equal.
    destination.pitch = PixelFormatLinePitch(p.formatIndex, p.width);
    PixelConverter converter;
    InitPixelConverter(&converter);
    SetYuvStandard(&converter, p.standard);
    return ConvertImage(&converter, &source, &destination) != 0;
}

// Zeroed: a conversion may leave bits of its destination as they are (the
// half-used byte after an odd "R444.GB-R" line), which stay zero, as they
// do in SHOW's zeroed frame buffer.
template <typename T> bool Allocate(std::unique_ptr<T[]>* to, int64_t count) {
    // The nothrow form makes lack of memory a false result in place of an exception; the old
    // array, if any, is released once the new pointer is in.
    to->reset(new (std::nothrow) T[static_cast<size_t>(count)]());
    return *to != nullptr;
}

// Checks the parameters, resets `f` and sets up the buffers the pattern needs. `shortcuts` allows
// skipping unchanged frames and copying converted rows; without it each frame is painted and
// converted in full. The pixel buffer in `p` is borrowed and must outlive the run. On false, `f`
// may be partly set up and must not be rendered.
bool StartFrames(TestPatternFrames* f, const TestPatternParams& p, bool shortcuts) {
    // The zero and negative checks protect the remainders and counters further down. The product
    // is formed in 64 bits before it is compared.
    if (p.width <= 0 || p.height <= 0 || int64_t{p.width} * p.height > kMaxPicturePixels ||
        p.lineWidth <= 0 || p.gridWidth <= 0 || p.gridHeight <= 0 || p.formatIndex < 0 ||
        p.formatIndex >= PixelFormatCount())
        return false;
    *f = TestPatternFrames{};
    // `p` must not refer to f->params itself, which the reset just above has cleared.
    f->params = p;
    const int64_t w = p.width, h = p.height;
    // An RGB conversion prints nothing, so skipping one changes no output.
    f->reuse = shortcuts && PixelFormatTable[p.formatIndex].yuvOrder < 0;
    // OLD and FILL are painted straight into one full picture and need none of the line tables.
    if (p.pattern != kPatternGrid) return Allocate(&f->picture, w * h);
    // Must be settled before the allocations below, which depend on it.
    f->rowCopies = shortcuts && RowsStandAlone(p.formatIndex, p.width, p.height);
    // There can be no more different rows than rows, nor more than there are line kinds. A picture
    // 1080 high needs 128 rows here at most, one 40 high needs 40.
    const int64_t kinds = std::min<int64_t>(h, kGridLineKinds);
    if (!Allocate(&f->staticColumns, w) || !Allocate(&f->staticRows, h) ||
        !Allocate(&f->columns, w) || !Allocate(&f->rows, h) || !Allocate(&f->kinds, kinds * w))
        return false;
    // With row copies, room for the converted distinct rows is enough; without them the whole
    // picture has to be put together before conversion.
    if (f->rowCopies
            ? !Allocate(&f->converted, kinds * PixelFormatLinePitch(p.formatIndex, p.width))
            : !Allocate(&f->picture, w * h))
        return false;
    // These kinds do not depend on the offset, so they are worked out once per run; CrossLines
    // adds the moving bar for each frame.
    GridLines(p.width, p.lineWidth, p.gridWidth, f->staticColumns.get());
    GridLines(p.height, p.lineWidth, p.gridHeight, f->staticRows.get());
    return true;
}

// Marks the cross in the column and row kinds, draws one row for each row kind in use, then builds
// the output from those rows. The steps depend on each other in this order. The result goes to
// p.pixels by one of two ways, chosen in StartFrames.
bool RenderGrid(TestPatternFrames* f, uint32_t offset) {
    const TestPatternParams& p = f->params;
    const int32_t w = p.width, h = p.height, lw = p.lineWidth;
    CrossLines(f->staticColumns.get(), w, lw, CrossAt(offset, w, lw), f->columns.get());
    CrossLines(f->staticRows.get(), h, lw, CrossAt(offset, h, lw), f->rows.get());
    int32_t slots[kGridLineKinds];
    const int32_t count = DrawGridKinds(*f, f->kinds.get(), slots);
    if (f->rowCopies) {
        const int32_t pitch = PixelFormatLinePitch(p.formatIndex, w);
        // Converts just the `count` distinct rows, stacked as a small picture; the loop then
        // copies the finished bytes of a row's kind to its place.
        if (!ConvertRows(p, f->kinds.get(), count, f->converted.get(), pitch * count)) return false;
        for (int32_t y = 0; y < h; ++y)
            memcpy(p.pixels + int64_t{y} * pitch,
                   f->converted.get() + int64_t{slots[f->rows[y]]} * pitch,
                   static_cast<size_t>(pitch));
        return true;
    }
    // Here the format may combine neighbouring rows, so the rows are spread out to the full
    // picture first and converted in their true positions.
    for (int32_t y = 0; y < h; ++y)
        memcpy(f->picture.get() + int64_t{y} * w, f->kinds.get() + int64_t{slots[f->rows[y]]} * w,
               sizeof(uint32_t) * w);
    return ConvertRows(p, f->picture.get(), h, p.pixels, PixelFormatImageSize(p.formatIndex, w, h));
}

} // namespace

// Prepares a run that may use the shortcuts. A skipped frame leaves params.pixels untouched, so
// the caller must keep the buffer's contents between frames. Changed parameters need a new start.
bool StartTestPatternFrames(TestPatternFrames* frames, const TestPatternParams& params) {
    return StartFrames(frames, params, true);
}

// Brings the pixel buffer to the picture for `offset`, doing nothing if it already holds it. False
// means the picture is not complete.
bool RenderTestPatternFrame(TestPatternFrames* f, uint32_t offset) {
    const TestPatternParams& p = f->params;
    const uint64_t shown = ShownOffset(p, offset);
    if (f->reuse && shown == f->shown) return true;
    // Marks the buffer as holding no known picture until the new one is finished. After a failure
    // the next call then renders again, even for the same offset.
    f->shown = UINT64_MAX;
    if (p.pattern == kPatternGrid) {
        if (!RenderGrid(f, offset)) return false;
    } else {
        uint32_t* picture = f->picture.get();
        // DrawOld's labels go through the draw target, so it is pointed at this picture before
        // painting.
        SetDrawTarget(MakeImageDesc(reinterpret_cast<uint8_t*>(picture),
                                    static_cast<int32_t>(int64_t{p.width} * p.height * 4),
                                    ArgbRow(), p.width, p.height, 0));
        if (p.pattern == kPatternFill)
            DrawFill(p, offset, picture);
        else
            DrawOld(p, offset, picture);
        SetDrawTarget(ImageDesc{}); // the picture goes with the run: nothing may plot into it
        if (!ConvertRows(p, picture, p.height, p.pixels,
                         PixelFormatImageSize(p.formatIndex, p.width, p.height)))
            return false;
    }
    f->shown = shown;
    return true;
}

// Renders one picture at p.offset with buffers that live for this call alone, and takes the full
// path without shortcuts.
bool RenderTestPattern(const TestPatternParams& p) {
    TestPatternFrames frames;
    return StartFrames(&frames, p, false) && RenderTestPatternFrame(&frames, p.offset);
}

// ---- The command ------------------------------------------------------------

namespace {

constexpr uint32_t kWriteDataPort = 0x418; // memory write-data port
constexpr uint32_t kMemoryStatus = 0x414;  // bit 0: a memory write is still busy
constexpr uint32_t kWriteBusy = 1;
constexpr uint32_t kStreamWaitMs = 5000;
constexpr uint32_t kDefaultStep = 4;
constexpr uint32_t kMddiYuvRange = 2;
constexpr uint32_t kYuvRangeLimit = 3;
// The first frames run until the measured time reaches this, so a frame
// shorter than the tick still gives a rate.
constexpr uint32_t kRateWindowMs = 100;
// USB adapter packets carry 24-bit addresses.
constexpr uint64_t kAdapterAddressSpace = uint64_t{1} << 24;

enum class ShowMode { Rp, Wvp, Mhost };
// The values index kTargets, so both must keep the same order.
enum class Target { MainPath, SubPath, Main1, Main2, Pip2 };

// The text printed for a target, and the chip features that supply its width and height when W or
// H is not given.
struct TargetInfo {
    const char* text;
    const char* widthFeature;
    const char* heightFeature;
};
constexpr TargetInfo kTargets[] = {
    {"MAIN path via RP, ", "mainimgwidth", "mainimgheight"},
    {"SUB path via RP, ", "subimgwidth", "subimgheight"},
    {"MAIN1 window via RP, ", "main1imgwidth", "main1imgheight"},
    {"MAIN2 window via RP, ", "main2imgwidth", "main2imgheight"},
    {"PIP2 window, ", "pip2imgwidth", "pip2imgheight"},
};

// What the command line asked for, preset with the defaults. The ...Given flags tell a value typed
// by the user from a default, since Show then chooses another source: the chip's features for size
// and format, or sending whole frames when there is no delay.
struct ShowArgs {
    bool wvp = false;
    bool mhost = false;
    HalRect rect = {};
    uint32_t address = 0;
    Target target = Target::MainPath;
    uint32_t width = 0, height = 0;
    bool widthGiven = false, heightGiven = false;
    uint32_t lineWidth = 1;
    uint32_t pattern = kPatternOldDefault;
    bool animate = false;
    uint32_t delay = 0;
    bool delayGiven = false;
    uint32_t step = kDefaultStep;
    uint32_t format = 0;
    bool formatGiven = false;
    uint32_t formatNumber = 1;
    uint32_t foreground = 0x00FF00, background = 0;
    uint32_t gridWidth = 100, gridHeight = 100;
    uint32_t frames = 0; // 0: no limit
    uint32_t timeLimit = 0;
    bool timeGiven = false;
    uint32_t frameRate = 0;
    bool frameRateGiven = false;
    uint32_t yuvRange = 0;
    bool yuvRangeGiven = false;
    bool fps = false;
};

// The F code the interface's host data type stands for.
uint32_t DefaultFormatCode() {
    // The mask keeps the index inside the eight entries. A raw value of 4 gives code 3 and 6 gives
    // code 4; 3, 5 and 7 fall back to code 0.
    static constexpr uint32_t kCodes[8] = {0, 1, 2, 0, 3, 0, 4, 0};
    return kCodes[TheChipDef().GetFeatureRaw("hostdatatype") & 7];
}

// Option hook for FG and BG, which takes the value as hexadecimal. The kind the parser reports is
// not used.
bool ReadColour(const OptionRow& row, void*, const char* arg, const char* value) {
    int kind = 0;
    if (ParseColorArgument(value, 16, row.number, &kind) != 0) return BadOptionValue(arg, row.what);
    // The FG and BG rows set no flag, so the pointer may be null.
    if (row.given) *row.given = true;
    return true;
}

// YD's prefix alone is compared with case.
bool ParseYuvRange(const char* arg, ShowArgs* a, bool* taken) {
    *taken = strncmp(arg, "YD=", 3) == 0 || strncmp(arg, "YD:", 3) == 0;
    // Not a YD argument: this is no error, and *taken tells the caller to go on trying other
    // meanings.
    if (!*taken) return true;
    uint32_t value = 0;
    // Accepts 0 to 3; *taken is already true here, but the caller looks at the false result first.
    if (ParseNumericArgument(arg + 3, 10, &value) != 0 || value > kYuvRangeLimit)
        return BadOptionValue(arg, "YUV data range");
    a->yuvRange = value;
    a->yuvRangeGiven = true;
    return true;
}

// Pairs a rectangle field with the name used in its error message, so the four edges share one
// loop.
struct Edge {
    const char* what;
    uint16_t* field;
};

// Reads the five values after WVP: a format descriptor, then left, top, right and bottom. *i
// enters at the word itself and leaves at the last value used, so the caller's loop steps on to
// the next argument.
bool ParseWvp(int argc, char** argv, int* i, ShowArgs* a) {
    // Counts the arguments after the word. "SHOW WVP 5565 0 0 319 239" has argc 7 and *i 1, which
    // leaves exactly 5.
    if (argc - *i - 1 < 5)
        return LogMessage(kClassErr, "ERROR: WVP requires at least 5 arguments.\n");
    const char* fmtText = argv[*i + 1];
    uint32_t fmt = 0;
    if (ParseNumericArgument(fmtText, 16, &fmt) != 0)
        return LogMessage(kClassErr,
                          "ERROR: '%s' isn't a valid Video Data Format Descriptor argument.\n",
                          fmtText);
    // The descriptor selects the same codes as F=, so an F= later on the line replaces the choice.
    switch (fmt & 0xFFFF) {
    case 0x5565:
        a->format = 0;
        break;
    case 0x5666:
        a->format = 1;
        break;
    case 0x5888:
        a->format = 2;
        break;
    case 0x7888:
        a->format = 3;
        break;
    default:
        return LogMessage(kClassErr,
                          "ERROR: '%s' isn't a valid Video Data Format Descriptor argument.\n",
                          fmtText);
    }
    a->formatGiven = true;
    a->rect.format = static_cast<uint16_t>(fmt);
    const Edge edges[4] = {{"X Left Edge", &a->rect.left},
                           {"Y Top Edge", &a->rect.top},
                           {"X Right Edge", &a->rect.right},
                           {"Y Bottom Edge", &a->rect.bottom}};
    for (int e = 0; e < 4; ++e) {
        const char* text = argv[*i + 2 + e];
        uint32_t value = 0;
        if (ParseNumericArgument(text, 10, &value) != 0)
            return LogMessage(kClassErr, "ERROR: '%s' isn't a valid %s argument.\n", text,
                              edges[e].what);
        *edges[e].field = static_cast<uint16_t>(value);
    }
    // Both edges belong to the rectangle, hence the + 1: left 0 and right 319 make a width of 320.
    a->width = static_cast<uint16_t>(a->rect.right - a->rect.left + 1);
    a->height = static_cast<uint16_t>(a->rect.bottom - a->rect.top + 1);
    a->widthGiven = a->heightGiven = true;
    a->wvp = true;
    *i += 5;
    return true;
}

// Reads the address, width and height after MHOST and, like ParseWvp, leaves *i on the last value
// used. The address is read by the start-address parser, the sizes as decimal numbers that must
// not be 0.
bool ParseMhost(int argc, char** argv, int* i, ShowArgs* a) {
    if (argc - *i - 1 < 3)
        return LogMessage(kClassErr, "ERROR: MHOST requires at least 1 argument.\n");
    const char* addr = argv[*i + 1];
    if (!ParseStartAddress(addr, 0, 0, &a->address)) return BadStartAddress(addr);
    const char* w = argv[*i + 2];
    if (ParseNumericArgument(w, 10, &a->width) != 0 || a->width == 0)
        return BadOptionValue(w, "Width");
    const char* h = argv[*i + 3];
    if (ParseNumericArgument(h, 10, &a->height) != 0 || a->height == 0)
        return BadOptionValue(h, "Height");
    a->widthGiven = a->heightGiven = true;
    a->mhost = true;
    *i += 3;
    return true;
}

// A word without a value and its effect on the arguments. The lambdas capture nothing, so they
// convert to plain function pointers and the table can be constexpr.
struct Keyword {
    const char* word;
    void (*apply)(ShowArgs* a);
};
// Words take effect in the order typed, so of two that set the same field the last one wins: "GRID
// FILL" shows FILL. R is accepted and changes nothing.
constexpr Keyword kKeywords[] = {
    {"R", [](ShowArgs*) {}},
    {"RP", [](ShowArgs* a) { a->wvp = false; }},
    {"MP", [](ShowArgs* a) { a->target = Target::MainPath; }},
    {"SP", [](ShowArgs* a) { a->target = Target::SubPath; }},
    {"FILL", [](ShowArgs* a) { a->pattern = kPatternFill; }},
    {"GRID", [](ShowArgs* a) { a->pattern = kPatternGrid; }},
    {"OLD", [](ShowArgs* a) { a->pattern = kPatternOld; }},
    {"ANI", [](ShowArgs* a) { a->animate = true; }},
    {"FPS", [](ShowArgs* a) { a->fps = true; }},
};

// The window words also match as the text value of the argument (a
// variable holding "MAIN1").
bool WindowWord(const char* word, Target* target) {
    // PIP and PIP2 name the same window. *target is written only on a match, so a failed try
    // leaves an earlier choice alone.
    static constexpr struct {
        const char* word;
        Target target;
    } kWindows[] = {{"MAIN1", Target::Main1},
                    {"MAIN2", Target::Main2},
                    {"PIP2", Target::Pip2},
                    {"PIP", Target::Pip2}};
    for (const auto& w : kWindows)
        if (EqualNoCase(word, w.word)) {
            *target = w.target;
            return true;
        }
    return false;
}

// Evaluates the argument as an expression and matches its text against the window words. A failed
// evaluation or a numeric result just means no match; no message is printed here.
bool WindowValue(const char* arg, Target* target) {
    ExprValue value;
    const char* message = "";
    if (EvaluateExpression(arg, static_cast<int>(strlen(arg)), &value, CurrentScope(), &message) !=
            0 ||
        !value.isText)
        return false;
    return WindowWord(value.text, target);
}

// Tries each argument as a mode word, a keyword, a window word, YD, a table option and last as an
// expression. The order matters: an expression is evaluated only when nothing else fits, so a
// plain word is never looked up as a variable. The table rows point into `a`, so a parsed option
// lands there directly.
bool ParseShowArgs(int argc, char** argv, ShowArgs* a) {
    OptionRow rows[] = {
        {.name = "W",
         .kind = OptionKind::Decimal,
         .what = "Width",
         .number = &a->width,
         .given = &a->widthGiven,
         .check = NonZero},
        {.name = "H",
         .kind = OptionKind::Decimal,
         .what = "Height",
         .number = &a->height,
         .given = &a->heightGiven,
         .check = NonZero},
        {.name = "LW",
         .kind = OptionKind::Decimal,
         .what = "LineWidth",
         .number = &a->lineWidth,
         .check = NonZero},
        {.name = "D",
         .kind = OptionKind::Decimal,
         .what = "Delay",
         .number = &a->delay,
         .given = &a->delayGiven,
         .check = NonZero},
        {.name = "G",
         .kind = OptionKind::Decimal,
         .what = "GridIncrement",
         .number = &a->step,
         .check = NonZero},
        {.name = "F",
         .kind = OptionKind::Decimal,
         .what = "data input format",
         .number = &a->format,
         .given = &a->formatGiven},
        {.name = "FN",
         .kind = OptionKind::Decimal,
         .what = "Format Number",
         .number = &a->formatNumber},
        {.name = "FG",
         .kind = OptionKind::Custom,
         .what = "Foreground Color",
         .number = &a->foreground,
         .hook = ReadColour},
        {.name = "BG",
         .kind = OptionKind::Custom,
         .what = "Background Color",
         .number = &a->background,
         .hook = ReadColour},
        {.name = "GW",
         .kind = OptionKind::Decimal,
         .what = "Grid Width",
         .number = &a->gridWidth,
         .check = NonZero},
        {.name = "GH",
         .kind = OptionKind::Decimal,
         .what = "Grid Height",
         .number = &a->gridHeight,
         .check = NonZero},
        {.name = "N", .kind = OptionKind::Decimal, .what = "Frame Count", .number = &a->frames},
        {.name = "ST",
         .kind = OptionKind::Decimal,
         .what = "Animation Time",
         .number = &a->timeLimit,
         .given = &a->timeGiven,
         .check = NonZero},
        {.name = "FR",
         .kind = OptionKind::Decimal,
         .what = "Frame Rate",
         .number = &a->frameRate,
         .given = &a->frameRateGiven,
         .check = NonZero},
    };
    // An unknown argument is only noted, and the rest of the line is still parsed. A malformed
    // option further on therefore returns first, and several unknown arguments give one message.
    bool bad = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (EqualNoCase(arg, "WVP")) {
            if (!ParseWvp(argc, argv, &i, a)) return false;
            continue;
        }
        if (EqualNoCase(arg, "MHOST")) {
            if (!ParseMhost(argc, argv, &i, a)) return false;
            continue;
        }
        const Keyword* keyword =
            std::find_if(std::begin(kKeywords), std::end(kKeywords),
                         [&](const Keyword& k) { return EqualNoCase(arg, k.word); });
        if (keyword != std::end(kKeywords)) {
            keyword->apply(a);
            continue;
        }
        if (WindowWord(arg, &a->target)) continue;
        bool yuvTaken = false;
        if (!ParseYuvRange(arg, a, &yuvTaken)) return false;
        if (yuvTaken) continue;
        const OptionResult r = ParseOption(arg, rows);
        if (r == OptionResult::Failed) return false;
        if (r == OptionResult::Taken) continue;
        if (!WindowValue(arg, &a->target)) bad = true;
    }
    if (bad) return LogMessage(kClassErr, "ERROR: Invalid/missing argument.\n");
    return true;
}

bool ShowHelp(bool formats) {
    if (!PrintHelp({
            "\n",
            " SHOW [WVP|RP|MHOST] [FILL|GRID] [W:n H:n] [..]\n",
            "\n",
            " Draw an image into display memory.\n",
            " WVP           - Send image using MDDI write video packet.\n",
            "                 Must be followed by the following parameters:\n",
            "                 DataFmt - 5565 (RGB565, YUV422 packed)\n",
            "                           5666 (RGB666 packed)\n",
            "                           5888 (RGB888 packed)\n",
            "                           7888 (RGB888 unpacked)\n",
            "                 xLeft   - Left edge (dec).\n",
            "                 yTop    - Top edge (dec).\n",
            "                 xRight  - Right edge (dec).\n",
            "                 yBottom - Bottom edge (dec).\n",
            " RP            - Send image using register access packet. (default)\n",
            " MHOST         - Send raw to MDDI Host (followed by Address,Width,Height).\n",
            "                 Must be followed by the following parameters:\n",
            "                 Addr    - Address on MDDI Host.\n",
            "                 Width   - Width of show image (dec).\n",
            "                 Height  - Height of show image (dec).\n",
            " MP            - Write pattern to Main Path. (default)\n",
            " SP            - Write pattern to Sub Path.\n",
            " MAIN1         - Write pattern to MAIN1 window.\n",
            " MAIN2         - Write pattern to MAIN2 window.\n",
            " PIP           - Write pattern to PIP window.\n",
            " OLD           - Shows an old RGB swatch pattern. (default)\n",
            " FILL          - Shows a gradient fill pattern.\n",
            " GRID          - Shows a rulered grid pattern.\n",
            " ANI           - Animates test pattern until keystroke. During animation,\n",
            "                 press SPACE to enter frame-step mode. Press other key\n",
            "                 to exit frame-step mode & resume animation.\n",
            " W=pixels      - Width of show pattern (dec).\n",
            " H=lines       - Height of show pattern (dec).\n",
            " LW=pixels     - Width of lines and borders for GRID pattern (dec, def=1).\n",
            " G=pixels      - Pattern movement per frame during animation (dec, def=4).\n",
            " D=msec        - Delay in microseconds between memory writes (dec, def=0).\n",
            " FG=color      - Foreground color of GRID, in RGB (hex, def=R00ff00).\n",
            " BG=color      - Background color of GRID, in RGB (hex, def=R000000).\n",
            " GW=gridwidth  - Width of GRID box (dec, def=100).\n",
            " GH=gridheight - Height of GRID box (dec, def=100).\n",
            " N=frames      - Frames to show during animation before stopping (dec).\n",
            " ST=msec       - Time to show animation before stoping (def=stop by user).\n",
            " FPS           - Show data transfer rate in frames-per-second.\n",
            " FR=fps        - Set frame rate of animation in frames-per-second.\n",
            " F=format      - Data format (def=read from Host I/F Config Register[0400h]).\n",
            "                  [0] RGB 565                       \n",
            "                  [1] RGB 666                       \n",
            "                  [2] RGB 888\n",
            " FN=n          - Format number 1..5. For indirect interface only. (def=1)\n",
        }))
        return true;
    if (formats)
        ListPixelFormats();
    else if (!PrintHelp({" ??            - Extended help message. Show all possible color formats "
                         "for F=.\n"}))
        return true;
    PrintHelp({
        "\n",
        " Examples:\n",
        "   SHOW MAIN1                         ' Show-RP using MAIN1 size,format\n",
        "   SHOW PIP F=2                       ' Show-RP using PIP2 size, force RGB888\n",
        "   SHOW WVP 5565 0 0 319 239          ' Show-WVP with given size,format\n",
        "   SHOW MHOST C0000 320 240           ' Show-MHOST with address, width, height\n",
        " Notes:\n",
        "   1. For RP mode: Before using SHOW command, the user should set up the \n",
        "      window and memory write path. SHOW does not modify register settings \n",
        "      even if W,H,F are explicitly specified.\n",
        "   2. For WVP mode: The MDDI video packet attributes must always be specified.\n",
        "      SHOW will modify register settings based on the video packet.\n",
        "   3. For MDDI interface, delay=0 is required.\n",
    });
    return true;
}

bool MddiInterface() {
    return (gHclData.halFlags & hxfINTERFACE_MDDI) != 0;
}

// The adapter-bus bytes MHOST may reach: the USB adapter's address space, or
// the mapped window the bus operations write directly.
uint64_t AdapterWindowBytes() {
    return (gHclData.halFlags & hxfADAPTER_USB) ? kAdapterAddressSpace : halWindowSize();
}

// Timer callback: `user` is the address of the counter in Show, passed through halStartTimer as an
// integer. The atomic add lets the frame loop read the counter while the callback runs.
void CountStop(uintptr_t user) {
    reinterpret_cast<std::atomic<uint32_t>*>(user)->fetch_add(1);
}

// One frame of `bytes` bytes in units of `unit` bytes, sent as the mode says.
struct FrameSend {
    // Held by reference, so the arguments must outlive the sender; Show passes its own copy, which
    // carries the final rectangle format.
    const ShowArgs& a;
    const uint8_t* buffer;
    uint32_t bytes;
    int unit;
    // Keeps the 32-bit message to one per command; without it the message would repeat for each
    // unit of each frame.
    bool reported32 = false;

    // Used when D is given: writes one unit to the write-data port, waits the delay, and goes on.
    // On an MDDI interface it writes nothing and only waits, which is why the help asks for no
    // delay there.
    void UnitByUnit() {
        const bool mddi = MddiInterface();
        for (uint32_t i = 0; i < bytes / unit; ++i) {
            if (!mddi) {
                const uint8_t* at = buffer + uint64_t{i} * unit;
                if (unit == 1) {
                    halWriteRegBurst8(kWriteDataPort, at, 1);
                } else if (unit == 2) {
                    // The copy reads two bytes as a 16-bit value without treating the byte buffer
                    // as an array of another type.
                    uint16_t value;
                    memcpy(&value, at, sizeof value);
                    halWriteRegBurst16(kWriteDataPort, &value, 1);
                } else if (!reported32) {
                    reported32 = true;
                    LogMessage(kClassErr, "%s\n", halBurstWrite32Message());
                }
            }
            halDelayUs(a.delay);
        }
    }
    // Sends the frame in one call: as a video packet to the rectangle, as bus writes from the
    // MHOST address, or as a stream to display memory. The 16- and 32-bit calls take counts of
    // units, not bytes.
    void Whole() {
        if (a.wvp) {
            halWriteMemRect(&a.rect, buffer);
        } else if (a.mhost) {
            if (unit == 1)
                halWriteBusBlock8(a.address, buffer, bytes);
            else if (unit == 2)
                halWriteBusBlock16(a.address, reinterpret_cast<const uint16_t*>(buffer), bytes / 2);
            else
                halWriteBusBlock32(a.address, reinterpret_cast<const uint32_t*>(buffer), bytes / 4);
        } else {
            // The 16-bit count is rounded up so an odd last byte is sent too: 75 bytes go out as
            // 38 words. The extra byte read is the padding Show allocates.
            if (unit == 1)
                halWriteMemStream8(buffer, bytes);
            else if (unit == 2)
                halWriteMemStream16(reinterpret_cast<const uint16_t*>(buffer), (bytes + 1) / 2);
            else
                halWriteMemStream32(reinterpret_cast<const uint32_t*>(buffer), bytes / 4);
            // Waits for the busy bit to clear before returning, so the next frame does not start
            // while this one is still being written.
            halWaitRegBitsClear(kMemoryStatus, kWriteBusy, 0, kStreamWaitMs);
        }
    }
};

// How the frame loop ends besides N and ST: keys, the end of the input and
// Ctrl-C (which KeyWaiting and WaitKey see as ESC).
struct KeyControl {
    // True when neither N nor ST limits the animation, so that a key is what ends it.
    bool endless;
    bool stepping = false;

    // False when the loop must end.
    bool Continue() {
        char name[kLineSize];
        // In frame-step mode each call blocks until a key comes. SPACE shows one more frame and
        // stays in this mode; another key goes back to free running without ending the loop.
        if (stepping) {
            // Checked before reading, since ended input or Ctrl-C must end the loop and not be
            // read as a key that resumes the animation.
            if (ConsoleNoMoreKeys() || InterruptPending()) return false;
            ReadKeyName(name);
            stepping = strcmp(name, "SPACE") == 0;
            return true;
        }
        // While running freely the keys are polled, not waited for. SPACE lets one more frame
        // through, after which the next call waits; another key ends the loop.
        if (KeyWaiting()) {
            ReadKeyName(name);
            if (strcmp(name, "SPACE") != 0) return false;
            stepping = true;
            return true;
        }
        // Piped input that has ended can never bring the key.
        return !(endless && ConsoleNoMoreKeys());
    }
};

// Frames per second, to the nearest whole frame; a run shorter than the
// tick counts as one millisecond.
uint32_t RateOf(uint32_t frames, uint32_t elapsedMs) {
    // Adding half the divisor rounds to the nearest: 7 frames in 103 ms give (7000 + 51) / 103 =
    // 68, where plain division would give 67. The lower limit of 1 keeps the divisor from being 0.
    const uint64_t ms = std::max<uint32_t>(elapsedMs, 1);
    return static_cast<uint32_t>((uint64_t{frames} * 1000 + ms / 2) / ms);
}

// Settles format, size and YUV range, renders into one buffer and sends it until something ends
// the loop. Checks that can fail come before the timer starts, so an early return leaves nothing
// running.
bool Show(const ShowArgs& a) {
    const bool mddiMode = a.wvp || a.mhost;
    const uint32_t code = a.formatGiven ? a.format : DefaultFormatCode();
    int format = -1;
    uint16_t word = 0;
    // `format` starts at -1, so a code that leaves it unset is caught by the range check below.
    ChipPixelFormat(static_cast<int>(code), mddiMode, &format, &word);
    if (format < 0 || format >= PixelFormatCount())
        return LogMessage(kClassErr, "ERROR: Invalid bpp, can't determine color data format.\n");
    HalRect rect = a.rect;
    // The packet takes the word of the format finally chosen, because an F= after WVP may have
    // replaced the descriptor that ParseWvp stored.
    rect.format = word;

    uint32_t width = a.width, height = a.height;
    if (a.wvp) {
        LogMessage(kClassOut, "Via WVP, ");
    } else if (a.mhost) {
        LogMessage(kClassOut, "Via MHOST, ");
    } else {
        const TargetInfo& t = kTargets[static_cast<int>(a.target)];
        LogMessage(kClassOut, "%s", t.text);
        // W and H can be given separately; a missing one comes from the chip's settings for the
        // chosen window or path.
        if (!a.widthGiven) width = TheChipDef().GetFeatureValue(t.widthFeature);
        if (!a.heightGiven) height = TheChipDef().GetFeatureValue(t.heightFeature);
    }
    if (width < 2 || height < 2)
        return LogMessage(kClassErr, "ERROR: Width or height is too small.\n");
    LogMessage(kClassOut, "%lux%lu, ", static_cast<unsigned long>(width),
               static_cast<unsigned long>(height));
    LogMessage(kClassOut, "%s [suborder:%s]\n", PixelFormatFamily(format),
               PixelFormatSubOrdering(format));
    // Both sides are at least 2 here, so a product within 2^28 keeps each within 2^27, and the
    // casts to int32_t below lose nothing.
    if (uint64_t{width} * height > kMaxPicturePixels) return false;

    uint32_t yuvRange;
    // MDDI uses its fixed range even if YD was given. Otherwise YD decides, and without it the
    // chip's iidatatype feature does: 0 selects 2, another value selects 0.
    if (MddiInterface())
        yuvRange = kMddiYuvRange;
    else if (a.yuvRangeGiven)
        yuvRange = a.yuvRange;
    else
        yuvRange = TheChipDef().GetFeatureValue("iidatatype") == 0 ? kMddiYuvRange : 0;

    // At least 1, as the unit is a divisor below and in UnitByUnit.
    const int unit = std::max(1, PixelFormatAccessSize(format));
    const int32_t bytes =
        PixelFormatImageSize(format, static_cast<int32_t>(width), static_cast<int32_t>(height));
    if (bytes <= 0) return false;
    // The sum is 64-bit so a high address cannot wrap past the check. With the USB adapter's 2^24
    // bytes, address C0000h plus 320 x 240 x 2 = 25800h bytes ends at E5800h and passes. With a
    // delay the MHOST address is not used, so the check does not apply.
    if (a.mhost && !a.delayGiven &&
        a.address + uint64_t{static_cast<uint32_t>(bytes)} > AdapterWindowBytes())
        return LogMessage(kClassErr,
                          "ERROR: MHOST range %05lXh-%05lXh lies outside the adapter window.\n",
                          static_cast<unsigned long>(a.address),
                          static_cast<unsigned long>(a.address + static_cast<uint32_t>(bytes) - 1));
    // Whole units, so the last unit of an odd-sized 16-bit stream reads
    // zeroed padding rather than past the picture.
    const size_t allocated = (static_cast<size_t>(bytes) + unit - 1) / unit * unit;
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[allocated]());
    if (!buffer) return false;

    TestPatternParams p;
    p.pattern = a.pattern;
    p.formatIndex = format;
    p.standard = BT601;
    p.yuvRange = yuvRange;
    p.width = static_cast<int32_t>(width);
    p.height = static_cast<int32_t>(height);
    // Larger values are cut to INT32_MAX, since a plain cast could turn them negative and
    // StartFrames would refuse them. The grid sizes below are treated the same way.
    p.lineWidth = static_cast<int32_t>(std::min<uint32_t>(a.lineWidth, INT32_MAX));
    p.pixels = buffer.get();
    p.foreground = a.foreground & kColourBits;
    p.background = a.background & kColourBits;
    p.gridWidth = static_cast<int32_t>(std::min<uint32_t>(a.gridWidth, INT32_MAX));
    p.gridHeight = static_cast<int32_t>(std::min<uint32_t>(a.gridHeight, INT32_MAX));
    p.showLabels = 1;

    TestPatternFrames frames;
    if (!StartTestPatternFrames(&frames, p)) return false;

    // A copy, because `a` is const and the rectangle needs its final format. It must stay alive as
    // long as `sender`, which refers to it.
    ShowArgs send = a;
    send.rect = rect;
    FrameSend sender{send, buffer.get(), static_cast<uint32_t>(bytes), unit};
    std::atomic<uint32_t> stops{0};
    // The callback writes to `stops` on this stack frame. From here on the loop must be left by
    // break, not return, so that halStopTimer runs first.
    HalTimer* timer =
        a.timeGiven ? halStartTimer(a.timeLimit, CountStop, reinterpret_cast<uintptr_t>(&stops))
                    : nullptr;
    KeyControl keys{.endless = a.animate && a.frames == 0 && !a.timeGiven};
    // N repeats frames even without ANI. ST alone does not: it sends a single frame.
    const bool repeat = a.animate || a.frames != 0;
    // FR needs the measurement too, since its pacing uses t0.
    bool measuring = a.fps || a.frameRateGiven;
    bool paced = false;
    uint32_t offset = 0, t0 = 0, measuredFrames = 0, rate = 0, wait = 0, sent = 0;
    bool ok = true;
    do {
        if (!RenderTestPatternFrame(&frames, offset)) {
            ok = false;
            break;
        }
        // The clock starts after the first picture is rendered, so the first frame counts its
        // sending time alone.
        if (measuring && measuredFrames == 0) t0 = halGetTickMs();
        if (a.delayGiven) {
            sender.UnitByUnit();
        } else {
            sender.Whole();
            if (a.frameRateGiven) {
                // The spare time of a period is fixed by the first frame.
                if (!paced) {
                    // With FR=25 the period is 40 ms; if sending the first frame took 12 ms, each
                    // frame is followed by a wait of 28 ms. A first frame slower than the period
                    // gives no wait, and so does a rate above 1000, whose period is 0.
                    const uint32_t elapsed = halGetTickMs() - t0;
                    const uint32_t period = 1000 / a.frameRate;
                    wait = period > elapsed ? period - elapsed : 0;
                    paced = true;
                }
                if (wait > 0) halDelayUs(wait * 1000);
            }
        }
        if (measuring) {
            ++measuredFrames;
            // The rate comes from the start of the run and is not updated later. Frames of 30 ms
            // end the measurement at the fourth, with 120 ms elapsed and a rate of (4000 + 60) /
            // 120 = 33.
            const uint32_t elapsed = halGetTickMs() - t0;
            if (elapsed >= kRateWindowMs) {
                rate = RateOf(measuredFrames, elapsed);
                measuring = false;
            }
        }
        // Advances even when the next picture turns out the same; wrapping at 2^32 is harmless to
        // the loop, as the patterns take remainders of it.
        offset += a.step;
        // Tested before the keys, so that exactly N frames are sent and the last one does not wait
        // for a key in frame-step mode.
        if (a.frames != 0 && ++sent == a.frames) break;
        if (stops.load() != 0) break;
        // A single frame leaves the keys to the next command.
        if (!repeat || !keys.Continue()) break;
    } while (repeat);
    // Must come before any return below, as the counter the callback uses disappears with this
    // function.
    if (timer) halStopTimer(timer);
    if (!ok) return false;
    // The run ended before the measuring window was full, so the rate is taken from the frames
    // sent so far.
    if (measuring && measuredFrames > 0) rate = RateOf(measuredFrames, halGetTickMs() - t0);
    // A rate of 0 means that nothing was measured or that it rounded down to 0; neither is
    // printed.
    if (rate != 0) LogMessage(kClassOut, "Frame rate: %d fps\n", static_cast<int>(rate));
    return true;
}

} // namespace

bool CmdShow(int argc, char** argv, ExprValue*) {
    if (WantsHelp(argc, argv)) return ShowHelp(argv[1][1] == '?');
    ShowArgs a;
    if (!ParseShowArgs(argc, argv, &a)) return false;
    // Tested after parsing, so errors in the arguments themselves are reported first.
    if (a.mhost && !MddiInterface())
        return LogMessage(kClassErr, "ERROR: TESK is not configured for MDDI.\n");
    return Show(a);
}
