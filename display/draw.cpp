#include "display/draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "chipdef/chipdef.h"
#include "display/draw_target.h"
#include "expr/evaluator.h"
#include "hal/hal.h"
#include "pixel/convert.h"
#include "pixel/pixel_format.h"
#include "shell/arguments.h"
#include "shell/output.h"
#include "shell/shell_state.h"
#include "shell/text.h"

DrawState gDraw;

void ResetDrawState() {
    gDraw = DrawState{};
}

namespace {

// ---- Bounding the loops -------------------------------------------------------

// The byte offsets from the target's data that can hold a pixel: display
// memory through DRAW's accessor, the 32-bit bus through any other, the
// buffer's capacity for a plain buffer.
struct Reach {
    long double low, high; // [low, high)
};

Reach TargetReach(const ImageDesc& target) {
    const long double base = static_cast<long double>(reinterpret_cast<uintptr_t>(target.data));
    if (target.accessor == DisplayMemoryAccessor) return {-base, kDisplayMemorySize - base};
    if (target.accessor) return {-base, 4294967296.0L - base};
    return {0, static_cast<long double>(target.capacity)};
}

// How far a pixel's real address may lie from the straight-line estimate:
// half a row or half a pixel from Bresenham's rounding, plus the bytes of
// one pixel and its YUV pair.
long double Slack(int32_t pitch) {
    return std::abs(static_cast<long double>(pitch)) + 8;
}

// The steps t in [0, n] for which offset0 + slope * t lies in the target's
// reach widened by the slack; first > last when there are none.
struct StepRange {
    int64_t first, last;
};

StepRange ReachableSteps(long double offset0, long double slope, int64_t n, const Reach& reach,
                         long double slack) {
    const long double low = reach.low - slack, high = reach.high + slack;
    if (slope == 0) {
        if (offset0 >= low && offset0 < high) return {0, n};
        return {1, 0};
    }
    long double a = (low - offset0) / slope, b = (high - offset0) / slope;
    if (a > b) std::swap(a, b);
    // One step of margin on either side absorbs the rounding of the division.
    const long double first = std::max<long double>(0, std::floor(a) - 1);
    const long double last = std::min<long double>(static_cast<long double>(n), std::ceil(b) + 1);
    if (first > last) return {1, 0};
    return {static_cast<int64_t>(first), static_cast<int64_t>(last)};
}

// One Bresenham walk: `major` advances by one every step from (major0,
// minor0); the minor coordinate advances by minorStep whenever the error
// term says so. After t steps it has advanced floor((2 dMinor t + dMajor) /
// (2 dMajor)) times, which lets the walk start at any step.
void WalkLine(bool xMajor, int64_t major0, int64_t minor0, int64_t dMajor, int64_t dMinor,
              int minorStep, uint32_t colour) {
    const ImageDesc& target = CurrentDrawTarget();
    const int32_t pitch = TargetPitch(target);
    const long double bytes = TargetBytesPerPixel(target);
    const long double majorBytes = xMajor ? bytes : pitch;
    const long double minorBytes = xMajor ? pitch : bytes;
    const long double x0 = xMajor ? major0 : minor0, y0 = xMajor ? minor0 : major0;
    long double slope = majorBytes;
    if (dMajor > 0) slope += minorStep * minorBytes * dMinor / dMajor;
    int64_t steps = dMajor;
    // A vertical line in a window without width revisits one address.
    if (slope == 0 && pitch == 0 && dMinor == 0) steps = 0;
    const StepRange range =
        ReachableSteps(y0 * pitch + x0 * bytes, slope, steps, TargetReach(target), Slack(pitch));
    if (range.first > range.last) return;

    const __int128 t0 = range.first;
    int64_t advanced = 0;
    int64_t error = 2 * dMinor - dMajor;
    if (dMajor > 0) {
        advanced = static_cast<int64_t>((2 * dMinor * t0 + dMajor) / (2 * dMajor));
        error =
            static_cast<int64_t>(2 * dMinor * (t0 + 1) - dMajor - 2 * dMajor * __int128{advanced});
    }
    for (int64_t t = range.first;; ++t) {
        const int64_t major = major0 + t, minor = minor0 + minorStep * advanced;
        if (xMajor)
            PlotPixel(static_cast<int32_t>(major), static_cast<int32_t>(minor), colour);
        else
            PlotPixel(static_cast<int32_t>(minor), static_cast<int32_t>(major), colour);
        if (t == range.last) break;
        if (error >= 0) {
            ++advanced;
            error += 2 * (dMinor - dMajor);
        } else {
            error += 2 * dMinor;
        }
    }
}

} // namespace

void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const int64_t dx = int64_t{x2} - x1;
    const int64_t dy = std::abs(int64_t{y2} - y1);
    if (dx > dy) {
        WalkLine(true, x1, y1, dx, dy, y2 > y1 ? 1 : -1, colour);
        return;
    }
    if (y1 > y2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    WalkLine(false, y1, x1, dy, dx, x2 > x1 ? 1 : -1, colour);
}

void DrawBox(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour, bool filled) {
    if (width < 1 || height < 1) return;
    // Edges past the coordinate range hold no pixel PlotPixel could reach.
    const int32_t right =
        static_cast<int32_t>(std::min<int64_t>(int64_t{x} + width - 1, INT32_MAX));
    const int32_t bottom =
        static_cast<int32_t>(std::min<int64_t>(int64_t{y} + height - 1, INT32_MAX));
    if (!filled) {
        DrawLine(x, y, right, y, colour);
        DrawLine(x, bottom, right, bottom, colour);
        DrawLine(x, y, x, bottom, colour);
        DrawLine(right, y, right, bottom, colour);
        return;
    }
    const ImageDesc& target = CurrentDrawTarget();
    const int32_t pitch = TargetPitch(target);
    const long double bytes = TargetBytesPerPixel(target);
    if (pitch == 0) { // every row covers the same bytes
        DrawLine(x, y, right, y, colour);
        return;
    }
    const Reach reach = TargetReach(target);
    const long double slack = Slack(pitch);
    const int64_t rowPixels = bytes > 0 ? static_cast<int64_t>(pitch / bytes) : 0;
    if (rowPixels > 0 && rowPixels * bytes == pitch && int64_t{right} - x + 1 >= rowPixels) {
        // Rows as wide as the pitch or wider cover one unbroken run of
        // memory, all in one colour: draw the part of that run within reach
        // as one line along a single row.
        const long double firstPixel = static_cast<long double>(y) * rowPixels + x;
        const long double lastPixel = static_cast<long double>(bottom) * rowPixels + right;
        const long double from = std::max(firstPixel, std::floor((reach.low - slack) / bytes));
        const long double to = std::min(lastPixel, std::ceil((reach.high + slack) / bytes));
        if (from > to) return;
        const int64_t row = static_cast<int64_t>(std::floor(from / rowPixels));
        const long double rowStart = static_cast<long double>(row) * rowPixels;
        if (row < INT32_MIN || row > INT32_MAX) return;
        DrawLine(static_cast<int32_t>(from - rowStart), static_cast<int32_t>(row),
                 static_cast<int32_t>(std::min<long double>(to - rowStart, INT32_MAX)),
                 static_cast<int32_t>(row), colour);
        return;
    }
    // Rows narrower than the pitch: only those whose span can reach memory.
    const long double low = (reach.low - slack - right * bytes) / pitch;
    const long double high = (reach.high + slack - x * bytes) / pitch;
    const int64_t first = static_cast<int64_t>(
        std::max<long double>(std::floor(low) - 1, static_cast<long double>(y)));
    const int64_t last = static_cast<int64_t>(
        std::min<long double>(std::ceil(high) + 1, static_cast<long double>(bottom)));
    for (int64_t row = first; row <= last; ++row)
        DrawLine(x, static_cast<int32_t>(row), right, static_cast<int32_t>(row), colour);
}

void DisplayMemoryAccessor(uint32_t address, uint32_t value, int bits, const char* op,
                           uint32_t* result) {
    *result = 0;
    if (bits != 8 && bits != 16 && bits != 32) return;
    if (uint64_t{address} + static_cast<uint32_t>(bits / 8) > kDisplayMemorySize) return;
    const char kind = Upper(op[0]);
    uint32_t (*const read)(uint32_t) = bits == 8    ? halReadMem8
                                       : bits == 16 ? halReadMem16
                                                    : halReadMem32;
    void (*const write)(uint32_t, uint32_t) = bits == 8    ? halWriteMem8
                                              : bits == 16 ? halWriteMem16
                                                           : halWriteMem32;
    switch (kind) {
    case 'R':
        *result = read(address);
        break;
    case 'W':
        // A single write rather than a fill of one unit: the same on a board,
        // and the simulated controller changes its memory only for these.
        write(address, value);
        break;
    case 'A':
        write(address, value & read(address));
        break;
    case 'O':
        write(address, value | read(address));
        break;
    default:
        break;
    }
}

namespace {

// ---- The command --------------------------------------------------------------

struct WindowRow {
    int id;
    const char* word;
    const char* report; // "Draw set to use %s.\n"
    const char* widthKey;
    const char* heightKey;
    const char* startKey;
};

constexpr WindowRow kWindows[] = {
    {kDrawMainPath, "MP", "MAIN path", "mainimgwidth", "mainimgheight", "mainargbysaddr"},
    {kDrawSubPath, "SP", "SUB path", "subimgwidth", "subimgheight", "subargbysaddr"},
    {kDrawMain1, "MAIN1", "MAIN1 window", "main1imgwidth", "main1imgheight", "main1saddr"},
    {kDrawMain2, "MAIN2", "MAIN2 window", "main2imgwidth", "main2imgheight", "main2saddr"},
    {kDrawPip2, "PIP2", "PIP2 window", "pip2imgwidth", "pip2imgheight", "pip2argbysaddr"},
};

const WindowRow* WindowByWord(const char* word) {
    for (const WindowRow& row : kWindows)
        if (EqualNoCase(word, row.word)) return &row;
    return nullptr;
}

const WindowRow& WindowById(int id) {
    for (const WindowRow& row : kWindows)
        if (row.id == id) return row;
    return kWindows[std::size(kWindows) - 1];
}

// PIP2 holds YUV 4:2:2 when its scaler format says so; every other window
// and path is RGB 5:6:5.
const char* WindowFormat(const WindowRow& window) {
    if (window.id == kDrawPip2 && TheChipDef().GetFeatureRaw("pip2scalformat") != 0)
        return "Y422.YU-YV";
    return "R565.RGB";
}

void SetWindowTarget(const WindowRow& window) {
    ChipDef& chip = TheChipDef();
    const int format = FindPixelFormat(WindowFormat(window));
    const int32_t width = static_cast<int32_t>(chip.GetFeatureValue(window.widthKey));
    const int32_t height = static_cast<int32_t>(chip.GetFeatureValue(window.heightKey));
    const uint32_t start = chip.GetFeatureValue(window.startKey);
    ImageDesc target{};
    target.data = reinterpret_cast<uint8_t*>(uintptr_t{start});
    target.capacity = PixelFormatImageSize(format, width, height);
    target.formatIndex = format;
    target.width = width;
    target.height = height;
    target.pitch = PixelFormatLinePitch(format, width);
    target.chromaUnsigned = 1;
    target.accessor = DisplayMemoryAccessor;
    SetDrawTarget(target);
}

// A YUV colour (Y in bits 23-16, U 15-8, V 7-0, studio range, offset-binary
// chroma) as the RGB colour the file converter reads from it.
uint32_t YuvToArgb(uint32_t yuv) {
    uint8_t pair[4] = {static_cast<uint8_t>(yuv >> 16), static_cast<uint8_t>(yuv >> 8),
                       static_cast<uint8_t>(yuv >> 16), static_cast<uint8_t>(yuv)};
    ImageDesc picture = MakeImageDesc(pair, sizeof pair, FindPixelFormat("Y422.Y-U-Y-V"), 2, 1, 0);
    picture.chromaUnsigned = 1;
    picture.studioRange = 1;
    return ReadPixelArgb(FileConverter(), 0, 0, &picture) & 0xFFFFFFu;
}

bool ParseCoordinate(const char* text, int32_t* value) {
    uint32_t number = 0;
    if (ParseNumericArgument(text, 10, &number) != 0) return false;
    *value = static_cast<int32_t>(number);
    return true;
}

bool ParseColour(const char* text, uint32_t* colour) {
    int kind = 0;
    if (ParseColorArgument(text, kDefaultRadix, colour, &kind) != 0) return false;
    if (kind == 2) *colour = YuvToArgb(*colour);
    return true;
}

enum class Shape { Text, Line, Box, Rect };

bool ShapeOf(const char* word, Shape* shape) {
    constexpr struct {
        const char* word;
        Shape shape;
    } kShapes[] = {
        {"TEXT", Shape::Text}, {"LINE", Shape::Line}, {"BOX", Shape::Box}, {"RECT", Shape::Rect}};
    for (const auto& row : kShapes)
        if (EqualNoCase(word, row.word)) {
            *shape = row.shape;
            return true;
        }
    return false;
}

bool BadDrawArgument() {
    return LogMessage(kClassErr, "ERROR: Invalid DRAW argument.\n");
}

bool DrawTextShape(char** args) {
    int32_t x = 0, y = 0;
    uint32_t foreground = 0, background = 0;
    ExprValue text;
    const char* message = "";
    if (!ParseCoordinate(args[0], &x) || !ParseCoordinate(args[1], &y) ||
        !ParseColour(args[2], &foreground) || !ParseColour(args[3], &background) ||
        EvaluateExpression(args[4], static_cast<int>(strlen(args[4])), &text, CurrentScope(),
                           &message) != 0 ||
        !text.isText)
        return BadDrawArgument();
    DrawText(x, y, text.text, foreground, background);
    return true;
}

bool DrawGeometry(Shape shape, char** args) {
    int32_t n[4] = {};
    uint32_t colour = 0;
    for (int i = 0; i < 4; ++i)
        if (!ParseCoordinate(args[i], &n[i])) return BadDrawArgument();
    if (!ParseColour(args[4], &colour)) return BadDrawArgument();
    if (shape == Shape::Line)
        DrawLine(n[0], n[1], n[2], n[3], colour);
    else
        DrawBox(n[0], n[1], n[2], n[3], colour, shape == Shape::Rect);
    return true;
}

bool PrintDrawHelp(const char* word) {
    if (!LogMessage(kClassOut, "\n")) return false;
    if (!PrintHelpWithWord(
            word,
            {
                " %s [MAIN1|MAIN2|PIP2] [TEXT|LINE|BOX|RECT ..]\n",
                " %s MAIN1 TEXT x y fg bg \"text\"          = Draws text --> main1 window\n",
                " %s PIP2 LINE x1 y1 x2 y2 color          = Draws line --> pip2 window\n",
                " %s BOX x y width height color           = Draws hollow box --> last window\n",
                " %s RECT x y width height color          = Draws solid box --> last window\n",
            }))
        return false;
    return PrintHelp({
        "\n",
        " Draw graphics into display memory. NOTE: No range or boundary checks \n",
        " or clipping is performed.\n",
        " MAIN|PIP1|PIP2 - Specify window for graphics. Window is remembered (sticky).\n",
        " color          - Specify 32-bit ARGB or 24-bit YUV color, in hex format.\n",
        "                  Prefix with R/Y to indicate RGB/YUV (default:RGB).\n",
        " fg,bg          - Foreground/background color. Text is transparent if fg=bg.\n",
    });
}

} // namespace

bool CmdDraw(int argc, char** argv, ExprValue*) {
    if (WantsHelp(argc, argv)) {
        PrintDrawHelp(argv[0]);
        return true;
    }
    int shapeAt = 1;
    if (const WindowRow* window = WindowByWord(Arg(argc, argv, 1))) {
        gDraw.window = window->id;
        shapeAt = 2;
    }
    const WindowRow& window = WindowById(gDraw.window);
    if (argc <= shapeAt) {
        LogMessage(kClassOut, "Draw set to use %s.\n", window.report);
        return true;
    }
    Shape shape;
    if (argc - shapeAt != 6 || !ShapeOf(argv[shapeAt], &shape))
        return LogMessage(kClassErr, "ERROR: Invalid/missing argument.\n");
    SetWindowTarget(window);
    char** args = argv + shapeAt + 1;
    return shape == Shape::Text ? DrawTextShape(args) : DrawGeometry(shape, args);
}
