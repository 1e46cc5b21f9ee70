// WIN: windows, write paths and composition colours through the chip's named
// features; their report as a table or as WIN command lines.
#include "display/win.h"

#include <cstdio>
#include <cstring>

#include "chipdef/chipdef.h"
#include "expr/evaluator.h"
#include "hal/hal.h"
#include "shell/arguments.h"
#include "shell/input.h"
#include "shell/output.h"
#include "shell/shell_state.h"
#include "shell/text.h"

namespace {

// ---- Feature access -------------------------------------------------------

uint32_t Feature(const char* key) {
    return TheChipDef().GetFeatureValue(key);
}

void SetFeature(const char* key, uint32_t value) {
    // The feature layer clamps to the feature's range; its verdict is not needed.
    TheChipDef().SetFeatureValue(key, value);
}

// Packs three channel features into one 0xRRGGBB number. Each is masked to 8 bits first, so a
// wider feature value cannot spill into the neighbouring channel: red 0x12, green 0x34 and blue
// 0x56 give 0x123456.
uint32_t ByteColour(const char* red, const char* green, const char* blue) {
    return (Feature(red) & 0xFF) << 16 | (Feature(green) & 0xFF) << 8 | (Feature(blue) & 0xFF);
}

// The inverse of ByteColour. The colour goes out as three separate feature writes, red first, and
// bits above the low 24 of rgb are dropped.
void SetByteColour(const char* red, const char* green, const char* blue, uint32_t rgb) {
    SetFeature(red, rgb >> 16 & 0xFF);
    SetFeature(green, rgb >> 8 & 0xFF);
    SetFeature(blue, rgb & 0xFF);
}

// Integer division drops the remainder, so adding unit - 1 first carries any partial unit up: 130
// with unit 64 becomes 193 / 64 * 64 = 192, while 128 stays 128 and 0 stays 0. The unit must not
// be 0, and value + unit - 1 must fit in 32 bits.
constexpr uint32_t RoundUp(uint32_t value, uint32_t unit) {
    return (value + unit - 1) / unit * unit;
}

// The window flag registers ReadWindowParams copies bits from.
constexpr uint32_t kMainWindowControl = 0x680;
constexpr uint32_t kPipControl = 0x800;
constexpr uint32_t kMainPathControl = 0x504;
constexpr uint32_t kSubPathControl = 0x580;

// Register bits that land in WindowParams.flags unchanged (main path) or
// moved (windows).
constexpr uint32_t kMainPathCopiedBits = kWinNormalMode | kWinPartialUnit | kWinPreserveAlpha |
                                         kWinPreservePip | kWinCompression | kWinDoubleBuffer |
                                         kWinMirror;
// A two-bit field at bits 1 and 2 that counts quarter turns. ReadMainPath shifts it down by one
// and multiplies by 90.
constexpr uint32_t kMainPathRotationBits = 0x6;
// The window and sub path registers keep these flags at positions of their own, so their readers
// move them one at a time through CopyBit, where ReadMainPath can mask most of its flags straight
// across.
constexpr uint32_t kMainWindowPartialBit = 0x400;
constexpr uint32_t kPipPartialBit = 0x800;
constexpr uint32_t kPipDoubleBit = 0x8;
// Holds for both the main window and the PIP control register. The main path's compression flag
// comes across with kMainPathCopiedBits instead.
constexpr uint32_t kCompressionBit = 0x100;
constexpr uint32_t kSubPathDoubleBit = 0x40;

// Translates one register bit into one WindowParams flag, so that register positions and flag
// positions can differ. Results are meant to be ORed together.
uint32_t CopyBit(uint32_t reg, uint32_t regBit, uint32_t flag) {
    return (reg & regBit) ? flag : 0;
}

// The feature keys of one MAIN window.
struct MainWindowKeys {
    // kMain1Keys and kMain2Keys fill these members by position. All are plain strings, so a member
    // moved or inserted here without the same change in both tables would still compile and read
    // the wrong features.
    const char *start, *stride, *height, *width, *imageHeight, *x, *y, *screenX, *screenY, *hdouble,
        *vdouble;
};

constexpr MainWindowKeys kMain1Keys = {"main1saddr",     "main1memstride", "main1memheight",
                                       "main1imgwidth",  "main1imgheight", "main1imgxstart",
                                       "main1imgystart", "main1winxstart", "main1winystart",
                                       "main1hdouble",   "main1vdouble"};
constexpr MainWindowKeys kMain2Keys = {"main2saddr",     "main2memstride", "main2memheight",
                                       "main2imgwidth",  "main2imgheight", "main2imgxstart",
                                       "main2imgystart", "main2winxstart", "main2winystart",
                                       "main2hdouble",   "main2vdouble"};

// MAIN1 and MAIN2 share this reader and differ in their key table alone. Their back address,
// rotation and second image position are not read and keep the zeroes ReadWindowParams put there.
void ReadMainWindow(const MainWindowKeys& k, WindowParams* p) {
    p->startAddress = Feature(k.start);
    p->stride = Feature(k.stride);
    p->memHeight = Feature(k.height);
    p->imageWidth = Feature(k.width);
    p->imageHeight = Feature(k.imageHeight);
    p->imageX = Feature(k.x);
    p->imageY = Feature(k.y);
    p->screenX = Feature(k.screenX);
    p->screenY = Feature(k.screenY);
    // A MAIN window's size on screen is not read but worked out from the image size and the
    // doubling switches: a 320 pixel wide image with hdouble set covers 640 pixels.
    p->screenWidth = Feature(k.hdouble) ? 2 * p->imageWidth : p->imageWidth;
    p->screenHeight = Feature(k.vdouble) ? 2 * p->imageHeight : p->imageHeight;
    // Ends are inclusive, hence the minus one: start 10 and width 640 end at 649. The screen size
    // must be settled before this line.
    p->screenXEnd = p->screenX + p->screenWidth - 1;
    p->screenYEnd = p->screenY + p->screenHeight - 1;
    // There is one format feature and one control register for both MAIN windows, so MAIN1 and
    // MAIN2 report the same format, compression and unit.
    p->format = Feature("mainformat");
    const uint32_t reg = halReadReg32(kMainWindowControl);
    p->flags = CopyBit(reg, kMainWindowPartialBit, kWinPartialUnit) |
               CopyBit(reg, kCompressionBit, kWinCompression);
}

// Unlike a MAIN window, the PIP has end coordinates of its own, so here the ends are read and the
// size is derived from them.
void ReadPip(WindowParams* p) {
    p->startAddress = Feature("pip2argbysaddr");
    p->backAddress = Feature("pip2brgbysaddr");
    p->stride = Feature("pip2memstride");
    p->memHeight = Feature("pip2memheight");
    p->imageWidth = Feature("pip2imgwidth");
    p->imageHeight = Feature("pip2imgheight");
    p->imageX = Feature("pip2imgxstart");
    p->imageY = Feature("pip2imgystart");
    p->screenX = Feature("pip2winxstart");
    p->screenY = Feature("pip2winystart");
    p->screenXEnd = Feature("pip2winxend");
    p->screenYEnd = Feature("pip2winyend");
    // Both ends count as part of the window: start 30 and end 69 make a width of 40. The EndX and
    // EndY cases in FieldValue do the reverse when writing.
    p->screenWidth = p->screenXEnd - p->screenX + 1;
    p->screenHeight = p->screenYEnd - p->screenY + 1;
    p->format = Feature("pip2format");
    const uint32_t reg = halReadReg32(kPipControl);
    p->flags = CopyBit(reg, kPipDoubleBit, kWinDoubleBuffer) |
               CopyBit(reg, kPipPartialBit, kWinPartialUnit) |
               CopyBit(reg, kCompressionBit, kWinCompression);
}

// A path describes where data lands in memory, so no screen position, screen size or format is
// read and those stay 0. The stride is the feature's value in bytes, with no conversion to pixels.
void ReadMainPath(WindowParams* p) {
    p->startAddress = Feature("mainargbysaddr");
    p->backAddress = Feature("mainbrgbysaddr");
    p->stride = Feature("mainmemstride");
    p->memHeight = Feature("mainmemheight");
    p->imageWidth = Feature("mainimgwidth");
    p->imageHeight = Feature("mainimgheight");
    p->imageX = Feature("mainimgxstart");
    p->imageY = Feature("mainimgystart");
    const uint32_t reg = halReadReg32(kMainPathControl);
    // This assigns rather than adds, so it has to come before the rotation and enable flags are
    // ORed in below.
    p->flags = reg & kMainPathCopiedBits;
    if (reg & kMainPathRotationBits) {
        p->flags |= kWinRotated;
        // The shift binds tighter than the mask, so this takes bits 1 and 2 as a number from 1 to
        // 3: a field of 2 gives 180 degrees. With a field of 0 the rotation keeps its cleared
        // value of 0.
        p->rotation = (reg >> 1 & 3) * 90;
    }
    p->flags |= CopyBit(reg, 0x1, kWinEnabled);
}

// The sub path reports double buffering and its enable bit as its only flags; rotation, mirror and
// compression are left clear.
void ReadSubPath(WindowParams* p) {
    p->startAddress = Feature("subargbysaddr");
    p->backAddress = Feature("subbrgbysaddr");
    p->stride = Feature("submemstride");
    p->memHeight = Feature("submemheight");
    p->imageWidth = Feature("subimgwidth");
    p->imageHeight = Feature("subimgheight");
    p->imageX = Feature("subimgxstart");
    p->imageY = Feature("subimgystart");
    const uint32_t reg = halReadReg32(kSubPathControl);
    p->flags = CopyBit(reg, kSubPathDoubleBit, kWinDoubleBuffer) | CopyBit(reg, 0x1, kWinEnabled);
}

// The settings here belong to the display as a whole, not to one window, so the address, stride
// and size members stay 0.
void ReadGlobal(WindowParams* p) {
    p->background = ByteColour("bgred", "bggreen", "bgblue");
    p->alphaKey1 = ByteColour("alpha1red", "alpha1green", "alpha1blue");
    p->alphaKey2 = ByteColour("alpha2red", "alpha2green", "alpha2blue");
    p->alphaKey3 = ByteColour("alpha3red", "alpha3green", "alpha3blue");
    p->alphaKey4 = ByteColour("alpha4red", "alpha4green", "alpha4blue");
    p->transparencyColour = ByteColour("pip2red", "pip2green", "pip2blue");
    p->pipTransparency = Feature("pip2trans");
    // The sense is inverted: 0 means blending is on and 1 means any other stacking. MA=on stores 0
    // to match, and WriteGlobals and PrintTable read it the same way.
    p->alphaMode = Feature(kAlphaBlendFeature) == kLayerBlended ? 0 : 1;
}

} // namespace

// Fills params from the chip's current settings, matching the name without regard to case. The
// structure is cleared first, so members that do not apply to a window read as 0, and an unknown
// name returns false with params already wiped. Plain PIP and PIP1 are not known here; ReadSources
// turns them into PIP2 before calling.
bool ReadWindowParams(const char* name, WindowParams* params) {
    *params = WindowParams{};
    if (EqualNoCase(name, "MAIN1"))
        ReadMainWindow(kMain1Keys, params);
    else if (EqualNoCase(name, "MAIN2"))
        ReadMainWindow(kMain2Keys, params);
    else if (EqualNoCase(name, "PIP2"))
        ReadPip(params);
    else if (EqualNoCase(name, "MP") || EqualNoCase(name, "Write"))
        ReadMainPath(params);
    else if (EqualNoCase(name, "SP"))
        ReadSubPath(params);
    else if (EqualNoCase(name, "GLOBAL"))
        ReadGlobal(params);
    else
        return false;
    return true;
}

// Expects Y in bits 16 to 23, U in 8 to 15 and V in 0 to 7, with U and V centred on 128. For
// example 0x5080FF has y 80, u 0 and v 127: red comes to 258 and is held at 255, green is below
// zero and becomes 0, blue stays 80, giving 0xFF0050.
uint32_t YuvToRgb(uint32_t yuv) {
    const double y = yuv >> 16 & 0xFF;
    const double u = static_cast<double>(yuv >> 8 & 0xFF) - 128;
    const double v = static_cast<double>(yuv & 0xFF) - 128;
    const auto channel = [](double c) {
        // The limits are tested while the value is still a double, because converting a negative
        // double to an unsigned integer is undefined in C++. Fractions are cut off, not rounded.
        return c <= 0 ? 0u : c >= 255 ? 255u : static_cast<uint32_t>(c);
    };
    return channel(y + 1.402 * v) << 16 | channel(y - 0.344 * u - 0.714 * v) << 8 |
           channel(y + 1.772 * u);
}

// Each channel is scaled up and its own top bits are added at the bottom, so that full scale stays
// full scale: red 31 gives 248 + 7 = 255 and green 63 gives 252 + 3 = 255. A plain shift would
// stop at 248 and 252.
uint32_t WidenRgb565(uint32_t rgb565) {
    const uint32_t r = rgb565 >> 11 & 0x1F;
    const uint32_t g = rgb565 >> 5 & 0x3F;
    const uint32_t b = rgb565 & 0x1F;
    return (r * 8 + r / 4) << 16 | (g * 4 + g / 16) << 8 | (b * 8 + b / 4);
}

namespace {

// ---- The request ------------------------------------------------------------

enum class WinTarget { Main1, Main2, Pip, Read3d, MainPath, SubPath, Write3d };

// Which parameters the user supplied (or SRC copied).
struct WinGiven {
    // These marks are needed because 0 is a legitimate value for many settings: SA=0 must be
    // written, while an address nobody mentioned must leave the chip alone. FieldValue combines
    // them with the values in WindowParams to decide what to write.
    bool start, back, stride, height, width, imageHeight, x, y, x2, y2, screenX, screenY,
        screenWidth, screenHeight, format, rotation, mirror, buffer, compression, unit, mode,
        preservePip, preserveAlpha, background, alphaKey[4], transparency, alphaMode,
        pipTransparency;
};

struct WinRequest {
    WindowParams p{};
    // The empty braces matter: they start all the marks as false, and a mark left unset by
    // accident would make WriteTarget or WriteGlobals change a feature.
    WinGiven given{};
    WinTarget target = WinTarget::Main1;
    bool widthFromImage = false;  // DW=.
    bool heightFromImage = false; // DH=.
    bool registerUpdate = false;  // RU
    bool interactive = false;     // I
    bool quiet = false;           // NOV
    bool unknownWord = false;
};

// Paths differ from windows in three ways in this code: their stride is typed in bytes unless F is
// given, it is rounded up to 64, and the LCD update check is skipped for them. 3DR counts as a
// window.
bool IsPath(WinTarget t) {
    return t == WinTarget::MainPath || t == WinTarget::SubPath || t == WinTarget::Write3d;
}

// Callers return this result as their own failure, so the error helpers here depend on LogMessage
// giving false for kClassErr.
bool InvalidArgument() {
    return LogMessage(kClassErr, "ERROR: Invalid/missing argument.\n");
}

bool BadValue(const char* arg) {
    return LogMessage(kClassErr, "ERROR: '%s' isn't valid.\n", arg);
}

bool BadRgb(const char* arg) {
    return LogMessage(kClassErr, "ERROR: '%s' isn't a valid RGB value.\n", arg);
}

// The option hooks get their context as an untyped pointer. It is the WinRequest that
// ReadArguments passes to ParseOption, and it must be exactly that type for this cast to hold.
WinRequest& Request(void* context) {
    return *static_cast<WinRequest*>(context);
}

// The text an argument evaluates to, "" when it evaluates to a number or
// not at all.
const char* EvaluatedText(const char* arg, ExprValue* value) {
    // The text is reached through value, so the caller supplies the ExprValue and keeps it alive
    // for as long as it uses the returned pointer.
    const char* message = nullptr;
    if (EvaluateExpression(arg, static_cast<int>(strlen(arg)), value, CurrentScope(), &message) !=
            0 ||
        !value->isText)
        return "";
    return value->text;
}

// ---- Parameter rows -----------------------------------------------------------

bool ReadDecimal(const OptionRow& row, void*, const char* arg, const char* value) {
    // Parses into a local and stores it after the row's optional check has passed, so a refused
    // argument leaves the request's field as it was.
    uint32_t n = 0;
    if (ParseNumericArgument(value, 10, &n) != 0 || (row.check && !row.check(n)))
        return BadValue(arg);
    *row.number = n;
    return true;
}

bool ReadAddress(const OptionRow& row, void*, const char* arg, const char* value) {
    // "." is the start of display memory.
    return ParseStartAddress(value, 0, 0, row.number) || BadValue(arg);
}

bool ReadFormat(const OptionRow& row, void*, const char* arg, const char* value) {
    // The digits are read as hexadecimal, so a typed 565 arrives as 0x565 and 888 as 0x888. The
    // names collapse to the two format numbers stored here, 0 for 565 and 1 for 666 or 888;
    // anything else is refused.
    uint32_t n = 0;
    if (ParseNumericArgument(value, 16, &n) != 0) return BadValue(arg);
    if (n == 0 || n == 0x565)
        *row.number = 0;
    else if (n == 1 || n == 0x666 || n == 0x888)
        *row.number = 1;
    else
        return BadValue(arg);
    return true;
}

constexpr bool IsRightAngle(uint32_t degrees) {
    return degrees == 0 || degrees == 90 || degrees == 180 || degrees == 270;
}

// DW and DH: a size, or "." for the image's.
template <bool WinRequest::*FromImage>
bool ReadDisplaySize(const OptionRow& row, void* context, const char* arg, const char* value) {
    // The assignment runs for each occurrence, so the last one wins: DW=. followed by DW=40 clears
    // the mark again and stores 40. For a dot no number is stored here; CmdWin fills it in once
    // all arguments are known.
    Request(context).*FromImage = strcmp(value, ".") == 0;
    return Request(context).*FromImage || ReadDecimal(row, context, arg, value);
}

// Changes one bit and keeps the others, which lets a typed flag adjust the set that SRC copied
// from another window.
void SetFlag(WinRequest& request, uint32_t bit, bool on) {
    request.p.flags = on ? request.p.flags | bit : request.p.flags & ~bit;
}

// The hook for words without a value, such as DB and SB. Opposite words are two instances on the
// same bit and share one given mark, so the last one typed decides.
template <uint32_t Bit, bool On>
bool FlagWord(const OptionRow&, void* context, const char*, const char*) {
    SetFlag(Request(context), Bit, On);
    return true;
}

template <uint32_t Bit>
bool OnOffFlag(const OptionRow&, void* context, const char* arg, const char* value) {
    // The flag is touched after the word has been understood as on or off, so a bad value changes
    // nothing.
    bool on = false;
    if (!ParseOnOff(value, &on)) return BadValue(arg);
    SetFlag(Request(context), Bit, on);
    return true;
}

// An ON/OFF switch held as a number.
template <uint32_t On, uint32_t Off>
bool OnOffNumber(const OptionRow& row, void*, const char* arg, const char* value) {
    // The number stored for each state comes from the template arguments because the senses
    // differ: MA uses 0 for on and 1 for off, PT uses 1 for on and 0 for off.
    bool on = false;
    if (!ParseOnOff(value, &on)) return BadValue(arg);
    *row.number = on ? On : Off;
    return true;
}

bool ReadBufferType(const OptionRow&, void* context, const char* arg, const char* value) {
    // Both words are checked first, so the comparison below can treat anything that is not DOUBLE
    // as SINGLE.
    if (!EqualNoCase(value, "SINGLE") && !EqualNoCase(value, "DOUBLE")) return BadValue(arg);
    SetFlag(Request(context), kWinDoubleBuffer, EqualNoCase(value, "DOUBLE"));
    return true;
}

// One word sets up to three flags. COMPR=PARTIAL turns on compression, the partial unit and normal
// mode; COMPR=ADAPTIVE turns on compression with the line unit and adaptive mode.
bool ReadCompressor(const OptionRow&, void* context, const char* arg, const char* value) {
    struct Setting {
        const char* word;
        bool on, partial, normal;
    };
    static constexpr Setting kSettings[] = {{"OFF", false, false, false},
                                            {"LINE", true, false, true},
                                            {"ADAPTIVE", true, false, false},
                                            {"PARTIAL", true, true, true}};
    WinRequest& request = Request(context);
    for (const Setting& s : kSettings) {
        if (!EqualNoCase(value, s.word)) continue;
        SetFlag(request, kWinCompression, s.on);
        // The COMPR row names no given mark, since one word can stand for several settings, so
        // this hook has to set the marks itself. Without them FieldValue would skip the writes.
        request.given.compression = true;
        // OFF stops at the compression flag. The unit and mode are neither changed nor marked, so
        // the chip keeps whatever it has for them.
        if (s.on) {
            SetFlag(request, kWinPartialUnit, s.partial);
            SetFlag(request, kWinNormalMode, s.normal);
            request.given.unit = request.given.mode = true;
        }
        return true;
    }
    return BadValue(arg);
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (Lower(c) >= 'a' && Lower(c) <= 'f');
}

// A key colour: a prefix character, then 6 hex digits of RGB 8:8:8 (or of
// YUV after a Y, when `yuv` allows it) or 4 of RGB 5:6:5. The 4-digit form
// takes any prefix when `yuv` allows it, else only R.
bool ParseKeyColour(const char* value, bool yuv, uint32_t* rgb) {
    // This guard also protects the strlen below, which starts one character into the string.
    if (value[0] == '\0') return false;
    const char prefix = Upper(value[0]);
    const size_t digits = strlen(value + 1);
    for (size_t i = 1; i <= digits; ++i)
        if (!IsHexDigit(value[i])) return false;
    // The digit count chooses the colour format. R00FF00 has six digits and is taken as 8:8:8,
    // RF800 has four and is taken as 5:6:5; any other count is refused.
    if (digits == 6) {
        if (prefix != 'R' && !(yuv && prefix == 'Y')) return false;
    } else if (digits == 4) {
        if (prefix != 'R' && !yuv) return false;
    } else {
        return false;
    }
    // ParseColorArgument skips an R or Y prefix; any other is cut here.
    const char* text = prefix == 'R' || prefix == 'Y' ? value : value + 1;
    // The colour is parsed into a local, so the caller's field changes only on success.
    uint32_t colour = 0;
    int kind = 0;
    if (ParseColorArgument(text, 16, &colour, &kind) != 0) return false;
    // Four digits go through WidenRgb565, so RF800 becomes 0xFF0000. With six digits, kind 2 marks
    // a YUV colour, which is converted so that the caller receives RGB in either case.
    if (digits == 4)
        *rgb = WidenRgb565(colour);
    else
        *rgb = kind == 2 ? YuvToRgb(colour) : colour;
    return true;
}

bool ReadAlphaKey(const OptionRow& row, void*, const char* arg, const char* value) {
    return ParseKeyColour(value, false, row.number) || BadRgb(arg);
}

bool ReadTransparency(const OptionRow& row, void*, const char* arg, const char* value) {
    return ParseKeyColour(value, true, row.number) ||
           LogMessage(kClassErr, "ERROR: '%s' isn't a valid RGB or YUV value.\n", arg);
}

bool ReadBackground(const OptionRow& row, void*, const char* arg, const char* value) {
    uint32_t colour = 0;
    int kind = 0;
    // Background colours must be RGB of at most 24 bits, since WriteGlobals sends them out as
    // three byte channels; YUV input, kind 2, is refused here and not converted.
    if (ParseColorArgument(value, 16, &colour, &kind) != 0 || kind == 2 || colour > 0xFFFFFF)
        return BadRgb(arg);
    *row.number = colour;
    return true;
}

// Handles bare words: the targets, RU and I. PIP, PIP1 and PIP2 all name the same window, and when
// several targets are typed the last one stands.
bool TakeWord(const char* word, WinRequest* request) {
    static constexpr struct {
        const char* name;
        WinTarget target;
    } kTargets[] = {
        {"MAIN1", WinTarget::Main1}, {"MAIN2", WinTarget::Main2}, {"PIP", WinTarget::Pip},
        {"PIP1", WinTarget::Pip},    {"PIP2", WinTarget::Pip},    {"3DR", WinTarget::Read3d},
        {"MP", WinTarget::MainPath}, {"SP", WinTarget::SubPath},  {"3DW", WinTarget::Write3d}};
    for (const auto& t : kTargets) {
        if (EqualNoCase(word, t.name)) {
            request->target = t.target;
            return true;
        }
    }
    // The single equals sign is intended: it sets the mark and returns true in one step, telling
    // the caller that the word was recognised.
    if (EqualNoCase(word, "RU")) return request->registerUpdate = true;
    if (EqualNoCase(word, "I")) return request->interactive = true;
    return false;
}

// The argument pass: targets, words and NAME=value parameters, left to right.
bool ReadArguments(int argc, char** argv, WinRequest* request) {
    WindowParams& p = request->p;
    WinGiven& g = request->given;
    // The table is rebuilt on each call because its rows point into this particular request:
    // number receives the value, given records that it was typed. Several rows may share a mark,
    // as DB, SB and BUF do, and then the later argument overrides the earlier one.
    const OptionRow rows[] = {
        {.name = "SA",
         .kind = OptionKind::Custom,
         .number = &p.startAddress,
         .given = &g.start,
         .hook = ReadAddress},
        {.name = "BA",
         .kind = OptionKind::Custom,
         .number = &p.backAddress,
         .given = &g.back,
         .hook = ReadAddress},
        {.name = "SO",
         .kind = OptionKind::Custom,
         .number = &p.stride,
         .given = &g.stride,
         .check = NonZero,
         .hook = ReadDecimal},
        {.name = "H",
         .kind = OptionKind::Custom,
         .number = &p.memHeight,
         .given = &g.height,
         .check = NonZero,
         .hook = ReadDecimal},
        {.name = "IW",
         .kind = OptionKind::Custom,
         .number = &p.imageWidth,
         .given = &g.width,
         .check = NonZero,
         .hook = ReadDecimal},
        {.name = "IH",
         .kind = OptionKind::Custom,
         .number = &p.imageHeight,
         .given = &g.imageHeight,
         .check = NonZero,
         .hook = ReadDecimal},
        {.name = "IX",
         .kind = OptionKind::Custom,
         .number = &p.imageX,
         .given = &g.x,
         .hook = ReadDecimal},
        {.name = "IY",
         .kind = OptionKind::Custom,
         .number = &p.imageY,
         .given = &g.y,
         .hook = ReadDecimal},
        {.name = "IX2",
         .kind = OptionKind::Custom,
         .number = &p.image2X,
         .given = &g.x2,
         .hook = ReadDecimal},
        {.name = "IY2",
         .kind = OptionKind::Custom,
         .number = &p.image2Y,
         .given = &g.y2,
         .hook = ReadDecimal},
        {.name = "DX;EX",
         .kind = OptionKind::Custom,
         .number = &p.screenX,
         .given = &g.screenX,
         .hook = ReadDecimal},
        {.name = "DY;EY",
         .kind = OptionKind::Custom,
         .number = &p.screenY,
         .given = &g.screenY,
         .hook = ReadDecimal},
        {.name = "DW;EW",
         .kind = OptionKind::Custom,
         .number = &p.screenWidth,
         .given = &g.screenWidth,
         .check = NonZero,
         .hook = ReadDisplaySize<&WinRequest::widthFromImage>},
        {.name = "DH;EH",
         .kind = OptionKind::Custom,
         .number = &p.screenHeight,
         .given = &g.screenHeight,
         .check = NonZero,
         .hook = ReadDisplaySize<&WinRequest::heightFromImage>},
        {.name = "F",
         .kind = OptionKind::Custom,
         .number = &p.format,
         .given = &g.format,
         .hook = ReadFormat},
        {.name = "ROT",
         .kind = OptionKind::Custom,
         .number = &p.rotation,
         .given = &g.rotation,
         .check = IsRightAngle,
         .hook = ReadDecimal},
        {.name = "MIR",
         .kind = OptionKind::Custom,
         .given = &g.mirror,
         .hook = OnOffFlag<kWinMirror>},
        {.name = "DB",
         .kind = OptionKind::Flag,
         .given = &g.buffer,
         .hook = FlagWord<kWinDoubleBuffer, true>},
        {.name = "SB",
         .kind = OptionKind::Flag,
         .given = &g.buffer,
         .hook = FlagWord<kWinDoubleBuffer, false>},
        {.name = "BUF", .kind = OptionKind::Custom, .given = &g.buffer, .hook = ReadBufferType},
        {.name = "COMP",
         .kind = OptionKind::Custom,
         .given = &g.compression,
         .hook = OnOffFlag<kWinCompression>},
        {.name = "COMPR", .kind = OptionKind::Custom, .hook = ReadCompressor},
        {.name = "LC",
         .kind = OptionKind::Flag,
         .given = &g.unit,
         .hook = FlagWord<kWinPartialUnit, false>},
        {.name = "PC",
         .kind = OptionKind::Flag,
         .given = &g.unit,
         .hook = FlagWord<kWinPartialUnit, true>},
        {.name = "AC",
         .kind = OptionKind::Flag,
         .given = &g.mode,
         .hook = FlagWord<kWinNormalMode, false>},
        {.name = "NC",
         .kind = OptionKind::Flag,
         .given = &g.mode,
         .hook = FlagWord<kWinNormalMode, true>},
        {.name = "PO;PO2",
         .kind = OptionKind::Custom,
         .given = &g.preservePip,
         .hook = OnOffFlag<kWinPreservePip>},
        {.name = "PA",
         .kind = OptionKind::Custom,
         .given = &g.preserveAlpha,
         .hook = OnOffFlag<kWinPreserveAlpha>},
        {.name = "BG",
         .kind = OptionKind::Custom,
         .number = &p.background,
         .given = &g.background,
         .hook = ReadBackground},
        {.name = "A1",
         .kind = OptionKind::Custom,
         .number = &p.alphaKey1,
         .given = &g.alphaKey[0],
         .hook = ReadAlphaKey},
        {.name = "A2",
         .kind = OptionKind::Custom,
         .number = &p.alphaKey2,
         .given = &g.alphaKey[1],
         .hook = ReadAlphaKey},
        {.name = "A3",
         .kind = OptionKind::Custom,
         .number = &p.alphaKey3,
         .given = &g.alphaKey[2],
         .hook = ReadAlphaKey},
        {.name = "A4",
         .kind = OptionKind::Custom,
         .number = &p.alphaKey4,
         .given = &g.alphaKey[3],
         .hook = ReadAlphaKey},
        {.name = "TRP;TRP2",
         .kind = OptionKind::Custom,
         .number = &p.transparencyColour,
         .given = &g.transparency,
         .hook = ReadTransparency},
        {.name = "MA",
         .kind = OptionKind::Custom,
         .number = &p.alphaMode,
         .given = &g.alphaMode,
         .hook = OnOffNumber<0, 1>},
        {.name = "PT;P2T",
         .kind = OptionKind::Custom,
         .number = &p.pipTransparency,
         .given = &g.pipTransparency,
         .hook = OnOffNumber<1, 0>},
        {.name = "SRC", .kind = OptionKind::Text}, // read by the SRC pass
        {.name = "NOV", .kind = OptionKind::Flag, .flag = &request->quiet},
    };
    // Starts at 1 because argv[0] is not a parameter.
    for (int i = 1; i < argc; ++i) {
        const OptionResult result = ParseOption(argv[i], rows, request);
        if (result == OptionResult::Failed) return false;
        // Options are tried before bare words. A failed option ends the pass at once, while an
        // argument that is no option goes on to TakeWord.
        if (result == OptionResult::Taken || TakeWord(argv[i], request)) continue;
        ExprValue value;
        // The last attempt evaluates the argument as an expression, so a variable holding the text
        // MAIN2 can name the target. A word that still means nothing is remembered, and CmdWin
        // refuses the command after the pass, before anything is written.
        if (!TakeWord(EvaluatedText(argv[i], &value), request)) request->unknownWord = true;
    }
    return true;
}

// The SRC pass: each SRC= copies that window's current settings.
bool ReadSources(int argc, char** argv, WinRequest* request) {
    // This pass has to run before ReadArguments. ReadWindowParams clears the whole parameter
    // block, so a SRC handled in its turn would erase values typed to its left; this way typed
    // values override copied ones wherever SRC stands. With several SRC arguments the last one
    // supplies the values.
    for (int i = 1; i < argc; ++i) {
        const char* name = OptionValue(argv[i], "SRC");
        if (!name) continue;
        ExprValue value;
        const char* evaluated = EvaluatedText(name, &value);
        // The evaluated text replaces the name if there is any; otherwise the word is used as
        // typed, so both SRC=main1 and a variable holding a window's name work.
        if (*evaluated != '\0') name = evaluated;
        if (EqualNoCase(name, "PIP") || EqualNoCase(name, "PIP1")) name = "PIP2";
        if (!ReadWindowParams(name, &request->p)) return InvalidArgument();
        WinGiven& g = request->given;
        // These settings are marked because 0 or clear is a real value for them and must be copied
        // too. The sizes and the stride are left unmarked: Present writes them when they are not
        // 0. The stride must stay unmarked, because a copied one is already in bytes and
        // StrideToWrite converts only a marked stride.
        g.start = g.back = g.x = g.y = g.screenX = g.screenY = g.format = g.compression = g.unit =
            true;
        // The copied flags hold these bits as well, but they are not passed on to the target
        // unless the user also types them.
        g.rotation = g.mirror = g.buffer = g.preservePip = g.preserveAlpha = g.mode = false;
    }
    return true;
}

// ---- Interactive entry ----------------------------------------------------------

void AskNumber(const char* question, int radix, uint32_t* field, bool* given) {
    // The mark is set on an answer and is not cleared otherwise, so a blank reply keeps a value
    // that came from the command line or from SRC.
    if (PromptNumber(question, radix, field)) *given = true;
}

// Flags live as bits in one word, so the prompt gets the whole word and the bit it may change.
void AskFlag(const char* question, WinRequest* request, uint32_t bit, bool* given) {
    if (PromptYesNo(question, &request->p.flags, bit)) *given = true;
}

void AskRegisterUpdate(WinRequest* request) {
    // PromptYesNo changes a bit in a 32-bit word, while this setting is a bool, so it travels
    // through a temporary and is copied back if the question was answered.
    uint32_t update = request->registerUpdate ? 1 : 0;
    if (PromptYesNo("Set Register Update bit", &update, 1)) request->registerUpdate = update != 0;
}

// The questions from the format to the image position. A path asks for
// its stride in pixels once a format is given, in bytes otherwise.
void AskLayout(WinRequest* request, const char* formatQuestion, bool backBuffer, bool path) {
    WindowParams& p = request->p;
    WinGiven& g = request->given;
    // The format is asked first because the wording of a path's stride question depends on whether
    // a format has been given, here or earlier on the command line. StrideToWrite applies the same
    // rule to the number.
    AskNumber(formatQuestion, 10, &p.format, &g.format);
    AskNumber("Start Address", 16, &p.startAddress, &g.start);
    if (backBuffer) AskNumber("Back Buffer Start Addr", 16, &p.backAddress, &g.back);
    const char* stride = !path ? "Stride" : g.format ? "Stride (pixels)" : "Stride (bytes)";
    AskNumber(stride, 10, &p.stride, &g.stride);
    AskNumber("Mem height", 10, &p.memHeight, &g.height);
    AskNumber("Image Width", 10, &p.imageWidth, &g.width);
    AskNumber("Image Height", 10, &p.imageHeight, &g.imageHeight);
    AskNumber("Image X Start", 10, &p.imageX, &g.x);
    AskNumber("Image Y Start", 10, &p.imageY, &g.y);
}

// Fills the same WindowParams and WinGiven fields as the arguments do, so the writing code does
// not need to know where a value came from. Returns false when the introduction cannot be printed
// or when an answer is out of range, and CmdWin then stops before writing.
bool AskSettings(WinRequest* request) {
    if (!PrintHelp(
            {"Interactive Initialization:\n",
             "Leave a question blank to skip writing the setting, otherwise input a number\n",
             "and press enter.\n\n",
             "Note that if a setting has already been input on the command line, it will be\n",
             "set to that value unless overridden at the prompt.\n\n"}))
        return false;
    WindowParams& p = request->p;
    WinGiven& g = request->given;
    // Every question ends at an empty line, and the end of input answers
    // each with one, so the questions always run out.
    if (IsPath(request->target)) {
        AskNumber("Background Colour (RGB888)", 16, &p.background, &g.background);
        // For the sub path the background colour is the single question; the layout questions go
        // to the main path and 3DW.
        if (request->target != WinTarget::SubPath) {
            AskLayout(request, "Color Format (0-1)", true, true);
            AskNumber("Rotate", 10, &p.rotation, &g.rotation);
            AskFlag("Mirror", request, kWinMirror, &g.mirror);
            AskFlag("Buffer Type", request, kWinDoubleBuffer, &g.buffer);
            AskFlag("eIC Enable", request, kWinCompression, &g.compression);
            AskFlag("Preserve PIP2 Trans", request, kWinPreservePip, &g.preservePip);
            AskFlag("Preserve Alpha", request, kWinPreserveAlpha, &g.preserveAlpha);
            AskFlag("eIC Unit", request, kWinPartialUnit, &g.unit);
            AskFlag("eIC Mode", request, kWinNormalMode, &g.mode);
            AskRegisterUpdate(request);
        }
    } else {
        const bool pip = request->target == WinTarget::Pip;
        AskLayout(request, "Color Format (0-3)", pip, false);
        // The PIP is the one window that is asked for a size, because its end coordinates are
        // written from it. The MAIN tables have no row for a size on screen.
        if (pip) {
            AskNumber("Window Width", 10, &p.screenWidth, &g.screenWidth);
            AskNumber("Window Height", 10, &p.screenHeight, &g.screenHeight);
        }
        AskNumber("Window X Start", 10, &p.screenX, &g.screenX);
        AskNumber("Window Y Start", 10, &p.screenY, &g.screenY);
        if (pip) AskFlag("Buffer Type", request, kWinDoubleBuffer, &g.buffer);
        AskFlag("eIC Enable", request, kWinCompression, &g.compression);
        AskFlag("eIC Unit", request, kWinPartialUnit, &g.unit);
        AskFlag("eIC Mode", request, kWinNormalMode, &g.mode);
        AskRegisterUpdate(request);
    }
    // Answers to the prompts do not pass through the option rows' checks, so range checks are
    // repeated here, after the last question. The format limit is wider than that of F=, which
    // stores 0 or 1: the window questions accept 0 to 3.
    if (g.format && p.format > 3)
        return LogMessage(kClassErr, "ERROR: %d is not a valid format.\n",
                          static_cast<int>(p.format));
    // A rotation from the command line has already passed this test in its option row; this
    // catches the one typed at the prompt.
    if (g.rotation && !IsRightAngle(p.rotation))
        return LogMessage(kClassErr, "ERROR: %d is not a valid rotation (0, 90, 180, 270).\n",
                          static_cast<int>(p.rotation));
    return true;
}

// ---- Writing --------------------------------------------------------------------

enum class Field {
    Start,
    Back,
    Stride,
    Height,
    Width,
    ImageHeight,
    X,
    Y,
    X2,
    Y2,
    ScreenX,
    ScreenY,
    EndX, // from the window's current start and DW
    EndY,
    Rotation,
    Mirror,
    Buffer,
    Compression,
    Unit,
    Mode,
    PreservePip,
    PreserveAlpha,
    Format,
};

struct FeatureWrite {
    // Names what to write, not the value itself. FieldValue turns the field into a number and
    // decides whether it is written at all.
    Field field;
    const char* key;
    const char* from = nullptr; // EndX, EndY: the start feature
};

// What a target writes, in order, and where its stride conversion looks
// for the format, compression and unit the user did not give.
struct TargetInfo {
    // The formatNow, compressionNow and unitNow keys may be null. StrideToWrite then takes the
    // request's own format, and FlagOrFeature treats the flag as off.
    const FeatureWrite* writes;
    int count;
    const char* formatNow;
    const char* compressionNow;
    const char* unitNow;
    const char* enable; // a path's enable, written every time
    const char* update; // a path's register update, written for RU
};

// There is no row for a format: on a path, F affects nothing but the unit in which SO is
// understood. Fields missing from a target's table are silently left out, which is how parameters
// that do not apply to a target get ignored.
constexpr FeatureWrite kMainPathWrites[] = {
    {Field::Start, "mainargbysaddr"},
    {Field::Back, "mainbrgbysaddr"},
    {Field::Stride, "mainmemstride"},
    {Field::Height, "mainmemheight"},
    {Field::Width, "mainimgwidth"},
    {Field::ImageHeight, "mainimgheight"},
    {Field::X, "mainimgxstart"},
    {Field::Y, "mainimgystart"},
    {Field::Rotation, "rotate"},
    {Field::Mirror, "mirror"},
    {Field::Buffer, "doublemode"},
    {Field::Compression, "eic"},
    {Field::PreservePip, "pip2preserve"},
    {Field::PreserveAlpha, "alphapreserve"},
    {Field::Unit, "eicunit"},
    {Field::Mode, "eicmode"},
};
// The sub path has no rows for rotation, mirror or compression, so those parameters have no effect
// on it.
constexpr FeatureWrite kSubPathWrites[] = {
    {Field::Start, "subargbysaddr"},  {Field::Back, "subbrgbysaddr"},
    {Field::Stride, "submemstride"},  {Field::Height, "submemheight"},
    {Field::Width, "subimgwidth"},    {Field::ImageHeight, "subimgheight"},
    {Field::X, "subimgxstart"},       {Field::Y, "subimgystart"},
    {Field::Buffer, "subdoublemode"},
};
// There is no height row, so H is ignored for this target and PrintWarnings stays quiet about its
// rounding.
constexpr FeatureWrite kWrite3dWrites[] = {
    {Field::Start, "3dawrrgbsaddr"},    {Field::Back, "3dbwrrgbsaddr"},
    {Field::Stride, "3dwrmemstride"},   {Field::Width, "3dwrimghsize"},
    {Field::X, "3dwinwritexstart"},     {Field::Y, "3dwinwriteystart"},
    {Field::Rotation, "3drotatelist2"}, {Field::Mirror, "3dmirror"},
    {Field::Buffer, "3ddoubleenb"},     {Field::Compression, "3dwriteeicenb"},
    {Field::Unit, "3dwriteeicuint"},    {Field::Mode, "3dwriteeicmode"},
};
// The last three rows write features named for both MAIN windows, so changing the format,
// compression or unit through MAIN1 changes what MAIN2 reports as well.
constexpr FeatureWrite kMain1Writes[] = {
    {Field::Start, "main1saddr"},           {Field::Stride, "main1memstride"},
    {Field::Height, "main1memheight"},      {Field::Width, "main1imgwidth"},
    {Field::ImageHeight, "main1imgheight"}, {Field::X, "main1imgxstart"},
    {Field::Y, "main1imgystart"},           {Field::ScreenX, "main1winxstart"},
    {Field::ScreenY, "main1winystart"},     {Field::Compression, "maineic"},
    {Field::Unit, "maineicunit"},           {Field::Format, "mainformat"},
};
// The shared format, compression and unit features have no rows here and are set through MAIN1.
// StrideToWrite still reads them when it converts a stride typed for MAIN2.
constexpr FeatureWrite kMain2Writes[] = {
    {Field::Start, "main2saddr"},           {Field::Stride, "main2memstride"},
    {Field::Height, "main2memheight"},      {Field::Width, "main2imgwidth"},
    {Field::ImageHeight, "main2imgheight"}, {Field::X, "main2imgxstart"},
    {Field::Y, "main2imgystart"},           {Field::ScreenX, "main2winxstart"},
    {Field::ScreenY, "main2winystart"},
};
// ScreenX and ScreenY must stay ahead of EndX and EndY. The end is computed from the start feature
// as it stands at that moment, so in the opposite order a command that moves the window would
// place the end relative to the old position.
constexpr FeatureWrite kPipWrites[] = {
    {Field::Stride, "pip2memstride"},
    {Field::Start, "pip2argbysaddr"},
    {Field::Back, "pip2brgbysaddr"},
    {Field::Height, "pip2memheight"},
    {Field::Width, "pip2imgwidth"},
    {Field::ImageHeight, "pip2imgheight"},
    {Field::X, "pip2imgxstart"},
    {Field::Y, "pip2imgystart"},
    {Field::X2, "pip2img2xstart"},
    {Field::Y2, "pip2img2ystart"},
    {Field::ScreenX, "pip2winxstart"},
    {Field::ScreenY, "pip2winystart"},
    {Field::EndX, "pip2winxend", "pip2winxstart"},
    {Field::EndY, "pip2winyend", "pip2winystart"},
    {Field::Compression, "pip2eic"},
    {Field::Unit, "pip2eicunit"},
    {Field::Format, "pip2format"},
    {Field::Buffer, "pip2double"},
};
constexpr FeatureWrite kRead3dWrites[] = {
    {Field::Stride, "3dmemstride"},      {Field::Start, "3dargbysaddr"},
    {Field::Back, "3dbrgbysaddr"},       {Field::Width, "3dimgwidth"},
    {Field::ImageHeight, "3dimgheight"}, {Field::X, "3dimgreadxstart"},
    {Field::Y, "3dimgreadystart"},       {Field::Compression, "3deicenable"},
    {Field::Unit, "3dreadeicmode"},      {Field::Format, "3dreadmemfmt"},
    {Field::Buffer, "3dreaddouenb"},
};

// Takes the array by reference so that the compiler supplies its length; a row added to a table is
// counted without further changes.
template <size_t N> constexpr int Count(const FeatureWrite (&)[N]) {
    return static_cast<int>(N);
}

const TargetInfo& Info(WinTarget target) {
    static const TargetInfo kInfo[] = {
        {kMain1Writes, Count(kMain1Writes), "mainformat", "maineic", "maineicunit", nullptr,
         nullptr},
        {kMain2Writes, Count(kMain2Writes), "mainformat", "maineic", "maineicunit", nullptr,
         nullptr},
        {kPipWrites, Count(kPipWrites), "pip2format", "pip2eic", "pip2eicunit", nullptr, nullptr},
        {kRead3dWrites, Count(kRead3dWrites), "3dreadmemfmt", "3deicenable", "3dreadeicmode",
         nullptr, nullptr},
        {kMainPathWrites, Count(kMainPathWrites), nullptr, "eic", "eicunit", "mainwritepath",
         "mainru"},
        {kSubPathWrites, Count(kSubPathWrites), nullptr, nullptr, nullptr, "subwritepath", "subru"},
        {kWrite3dWrites, Count(kWrite3dWrites), nullptr, "3dwriteeicenb", "3dwriteeicuint", nullptr,
         nullptr},
    };
    // The enumerator is used directly as an index, so the entries above must follow the order of
    // WinTarget exactly. A new target needs its entry at the same position in both.
    return kInfo[static_cast<int>(target)];
}

// Lets PrintWarnings stay silent about a parameter that the target is going to ignore.
bool Writes(WinTarget target, Field field) {
    const TargetInfo& info = Info(target);
    for (int i = 0; i < info.count; ++i)
        if (info.writes[i].field == field) return true;
    return false;
}

// A value that is given, or that SRC brought along, is written.
bool Present(bool given, uint32_t value) {
    // A 0 that nobody typed is taken as not set. This lets sizes copied by SRC be written without
    // a mark, while an explicit 0 still goes through by its mark.
    return given || value != 0;
}

void Warn(bool quiet, bool* shown, const char* format, uint32_t value) {
    if (quiet || *shown) return;
    *shown = true;
    // The cast matches the %lX in the warning texts; a uint32_t may be narrower than unsigned
    // long, and passing it as it is would not fit the format.
    LogMessage(kClassOut, format, static_cast<unsigned long>(value));
}

// Only reports. The rounding itself takes place in FieldValue and StrideToWrite, so suppressing
// the messages with NOV does not change what is written.
void PrintWarnings(const WinRequest& request) {
    const WindowParams& p = request.p;
    const WinGiven& g = request.given;
    const WinTarget t = request.target;
    bool height = false, start = false, back = false, stride = false;
    if (Writes(t, Field::Height) && Present(g.height, p.memHeight) && p.memHeight % 4 != 0)
        Warn(request.quiet, &height, "\nWARNING: H is not divisible by 4, rounding to %04lXh\n",
             RoundUp(p.memHeight, 4));
    // All target tables have a Start row, so no Writes test is needed here, unlike for the height
    // and the back buffer. For SA=1234 the message shows 1300h.
    if (Present(g.start, p.startAddress) && p.startAddress % 256 != 0)
        Warn(request.quiet, &start, "\nWARNING: SA is not divisible by 256, rounding to %04lXh\n",
             RoundUp(p.startAddress, 256));
    if (Writes(t, Field::Back) && Present(g.back, p.backAddress) && p.backAddress % 256 != 0)
        Warn(request.quiet, &back, "\nWARNING: BA is not divisible by 256, rounding to %04lXh\n",
             RoundUp(p.backAddress, 256));
    // Covers a path's stride that is already in bytes. When a format was given with it, the number
    // is in pixels and StrideToWrite checks it after the conversion.
    if (IsPath(t) && !g.format && Present(g.stride, p.stride) && p.stride % 64 != 0)
        Warn(request.quiet, &stride, "\nWARNING: SO is not divisible by 64, rounding to %04lXh\n",
             RoundUp(p.stride, 64));
}

// Pixels to bytes for a format, with compression and its unit.
uint32_t StrideInBytes(uint32_t pixels, uint32_t format, bool compression, bool partial) {
    // For 640 pixels, format 0 gives 1280 bytes uncompressed, 1024 with the partial unit and 961
    // with the line unit; format 1 gives 1920, 1280 and 961. Divisions cut off fractions, and the
    // products must fit in 32 bits. Any other format passes the number through unchanged.
    switch (format) {
    case 0:
        return !compression ? 2 * pixels : partial ? 16 * pixels / 10 : 3 * pixels / 2 + 1;
    case 1:
        return !compression ? 3 * pixels : partial ? 2 * pixels : (3 * pixels + 3) / 2;
    default:
        return pixels;
    }
}

// A flag the user gave, else the target's current feature (none: clear).
bool FlagOrFeature(const WinRequest& request, bool given, uint32_t bit, const char* key) {
    // A typed flag counts even when it is off, so COMP=off in the same command makes the stride
    // uncompressed although the chip still has compression on at this point.
    if (given) return (request.p.flags & bit) != 0;
    return key && Feature(key) != 0;
}

// The stride to write, in bytes: a window's typed stride is in pixels; a
// path's is in bytes unless F is given too, and is rounded up to 64.
uint32_t StrideToWrite(const WinRequest& request) {
    const WindowParams& p = request.p;
    const WinGiven& g = request.given;
    const TargetInfo& info = Info(request.target);
    const bool path = IsPath(request.target);
    uint32_t bytes = p.stride;
    // Conversion is for a stride the user typed. One copied by SRC carries no mark and is already
    // in bytes, so converting it would scale it twice.
    if (g.stride && (!path || g.format)) {
        // A window without F uses the format now set in the chip. Paths have no such feature, but
        // they get here only when F was given, so the request's format is valid for them.
        const uint32_t format = g.format || !info.formatNow ? p.format : Feature(info.formatNow);
        const bool compression =
            FlagOrFeature(request, g.compression, kWinCompression, info.compressionNow);
        const bool partial = FlagOrFeature(request, g.unit, kWinPartialUnit, info.unitNow);
        bytes = StrideInBytes(p.stride, format, compression, partial);
        // The check is on the converted number and for uncompressed strides alone. For MP with
        // F=565 and SO=100 it sees 200 bytes and announces 0100h, which is 256.
        if (!compression && !request.quiet && bytes % 64 != 0)
            LogMessage(kClassOut,
                       "WARNING: SO (in bytes) is not divisible by 64, rounding to %04lXh\n",
                       static_cast<unsigned long>(RoundUp(bytes, 64)));
    }
    // For a path the rounding applies to copied strides as well as typed ones. A stride of 0 stays
    // 0, which FieldValue then takes as nothing to write.
    return path ? RoundUp(bytes, 64) : bytes;
}

// Runs whatever the target is, since these colours and switches belong to no window. A value is
// written on its mark alone, so typing BG=000000 sets black, while a command without BG leaves the
// background as it is.
void WriteGlobals(const WinRequest& request) {
    const WindowParams& p = request.p;
    const WinGiven& g = request.given;
    if (g.background) SetByteColour("bgred", "bggreen", "bgblue", p.background);
    // The position in this array, in kKeyFeatures and in given.alphaKey must name the same key,
    // because the loop uses one index for all three.
    const uint32_t keys[] = {p.alphaKey1, p.alphaKey2, p.alphaKey3, p.alphaKey4};
    static constexpr const char* kKeyFeatures[][3] = {{"alpha1red", "alpha1green", "alpha1blue"},
                                                      {"alpha2red", "alpha2green", "alpha2blue"},
                                                      {"alpha3red", "alpha3green", "alpha3blue"},
                                                      {"alpha4red", "alpha4green", "alpha4blue"}};
    for (int i = 0; i < 4; ++i)
        if (g.alphaKey[i])
            SetByteColour(kKeyFeatures[i][0], kKeyFeatures[i][1], kKeyFeatures[i][2], keys[i]);
    if (g.transparency) SetByteColour("pip2red", "pip2green", "pip2blue", p.transparencyColour);
    if (g.alphaMode) {
        // Off ends only the blended stacking; another stacking the user chose stays.
        if (p.alphaMode == 0)
            SetFeature(kAlphaBlendFeature, kLayerBlended);
        else if (Feature(kAlphaBlendFeature) == kLayerBlended)
            SetFeature(kAlphaBlendFeature, kLayerPipOnTop);
    }
    if (g.pipTransparency) SetFeature("pip2trans", p.pipTransparency);
}

// Whether a field is to be written, and its value.
bool FieldValue(const WinRequest& request, const FeatureWrite& w, uint32_t stride,
                uint32_t* value) {
    const WindowParams& p = request.p;
    const WinGiven& g = request.given;
    // Stores the value even when it returns false, so callers must look at the result first.
    const auto number = [value](bool given, uint32_t v, uint32_t add = 0) {
        *value = v + add;
        // The test uses the value before the rounding amount is added. Otherwise an address nobody
        // gave would become 255, count as present and be written.
        return Present(given, v);
    };
    // Flags depend on their mark alone: a clear bit could mean either off or not mentioned, and
    // Present could not tell the two apart.
    const auto flag = [&](bool given, uint32_t bit) {
        *value = (p.flags & bit) ? 1 : 0;
        return given;
    };
    switch (w.field) {
    // The features hold addresses in units of 256 bytes and heights in units
    // of 4 lines: adding one unit less one rounds up.
    case Field::Start:
        // With SA=1234 the sum is 0x1333, which lies in the 256-byte unit starting at 0x1300, the
        // address the warning announced. An address already on a boundary stays in its own unit.
        return number(g.start, p.startAddress, 255);
    case Field::Back:
        return number(g.back, p.backAddress, 255);
    case Field::Stride:
        // Uses the stride prepared by StrideToWrite, not the one in the request, which may still
        // be in pixels.
        return number(g.stride, stride);
    case Field::Height:
        // A height of 478 becomes 481, which falls in the 4-line unit starting at 480; 480 becomes
        // 483 and stays there.
        return number(g.height, p.memHeight, 3);
    case Field::Width:
        return number(g.width, p.imageWidth);
    case Field::ImageHeight:
        return number(g.imageHeight, p.imageHeight);
    case Field::X:
        return number(g.x, p.imageX);
    case Field::Y:
        return number(g.y, p.imageY);
    case Field::X2:
        return number(g.x2, p.image2X);
    case Field::Y2:
        return number(g.y2, p.image2Y);
    case Field::ScreenX:
        return number(g.screenX, p.screenX);
    case Field::ScreenY:
        return number(g.screenY, p.screenY);
    case Field::EndX:
        // Without a width there is no end to compute. The end therefore does not follow when only
        // DX is typed: the start moves and the end feature keeps its value.
        if (!Present(g.screenWidth, p.screenWidth)) return false;
        *value = Feature(w.from) + p.screenWidth - 1;
        // The value is the last pixel inside the window, so a start of 30 and DW=40 give 69.
        return true;
    case Field::EndY:
        if (!Present(g.screenHeight, p.screenHeight)) return false;
        *value = Feature(w.from) + p.screenHeight - 1;
        return true;
    case Field::Rotation:
        *value = p.rotation;
        // Goes by the mark alone, so ROT=0 is written and can undo an earlier rotation.
        return g.rotation;
    case Field::Mirror:
        return flag(g.mirror, kWinMirror);
    case Field::Buffer:
        return flag(g.buffer, kWinDoubleBuffer);
    case Field::Compression:
        return flag(g.compression, kWinCompression);
    case Field::Unit:
        return flag(g.unit, kWinPartialUnit);
    case Field::Mode:
        return flag(g.mode, kWinNormalMode);
    case Field::PreservePip:
        return flag(g.preservePip, kWinPreservePip);
    case Field::PreserveAlpha:
        return flag(g.preserveAlpha, kWinPreserveAlpha);
    case Field::Format:
        *value = p.format;
        return g.format;
    }
    // The enumerators listed in Field all return from the switch; this covers any other value and
    // writes nothing.
    return false;
}

// Called for windows but not for paths. It informs the user and stops nothing: WriteTarget carries
// on with the writes either way.
void WarnIfLcdUpdatePending(WinTarget target) {
    const uint32_t port = Feature("dispportstatus");
    // 11 cannot occur in the two-bit field; the list of active states keeps it.
    const bool active = port == 1 || port == 2 || (target != WinTarget::Read3d && port == 11);
    if (active && Feature("lcdru") == 1)
        LogMessage(kClassErr, "WARNING: LCD Register update bit is high.\n");
}

void WriteTarget(const WinRequest& request) {
    const TargetInfo& info = Info(request.target);
    const bool path = IsPath(request.target);
    if (!path) WarnIfLcdUpdatePending(request.target);
    // Worked out even when no stride was given. It is then 0, or the bytes copied by SRC, and the
    // table row skips a 0.
    const uint32_t stride = StrideToWrite(request);
    for (int i = 0; i < info.count; ++i) {
        uint32_t value = 0;
        // Rows are written in table order, which some of them rely on, and a row whose field is
        // absent from the request leaves its feature untouched.
        if (FieldValue(request, info.writes[i], stride, &value))
            SetFeature(info.writes[i].key, value);
    }
    // Happens even when no row was written, so a bare "win mp" does nothing to the path but enable
    // it. The key is null for the windows and for 3DW.
    if (info.enable) SetFeature(info.enable, 1);
    // The update bit comes last, after all the settings it is meant to go with have been written.
    if (!request.registerUpdate) return;
    // MP and SP have update features of their own, while MAIN1, MAIN2 and PIP share one. For 3DW
    // and 3DR neither branch applies, so RU writes nothing.
    if (info.update)
        SetFeature(info.update, 1);
    else if (request.target == WinTarget::Main1 || request.target == WinTarget::Main2 ||
             request.target == WinTarget::Pip)
        // One bit wide in this chip: a raw 3 would be refused as out of range.
        TheChipDef().SetFeatureRaw("dispru", 1);
}

// ---- Reports --------------------------------------------------------------------

const char* YesNo(uint32_t flags, uint32_t bit) {
    return (flags & bit) ? "Y" : "N";
}
const char* OnOff(uint32_t flags, uint32_t bit) {
    return (flags & bit) ? "on" : "off";
}
const char* Buffering(uint32_t flags) {
    return (flags & kWinDoubleBuffer) ? "DB" : "SB";
}
const char* Unit(uint32_t flags) {
    return (flags & kWinPartialUnit) ? "PC" : "LC";
}
// The report columns use %d, which takes an int, while the settings are unsigned.
int Dec(uint32_t value) {
    return static_cast<int>(value);
}

// Every window the reports show.
struct AllWindows {
    WindowParams global, main1, main2, pip, mainPath, subPath;
};

// The results can be ignored because all six names are ones ReadWindowParams knows. The PIP has to
// be asked for as PIP2.
void ReadAllWindows(AllWindows* w) {
    ReadWindowParams("GLOBAL", &w->global);
    ReadWindowParams("MAIN1", &w->main1);
    ReadWindowParams("MAIN2", &w->main2);
    ReadWindowParams("PIP2", &w->pip);
    ReadWindowParams("MP", &w->mainPath);
    ReadWindowParams("SP", &w->subPath);
}

// The closing dashes fill the Back column: ReadMainWindow reads no back buffer address for the
// MAIN windows.
bool PrintMainRow(const char* name, const WindowParams& p) {
    return LogMessage(kClassOut, "%s %06X %4d %4d %4d %4d %3d %3d %4d %4d %3d %3d ------ \n", name,
                      p.startAddress, Dec(p.stride), Dec(p.memHeight), Dec(p.imageWidth),
                      Dec(p.imageHeight), Dec(p.imageX), Dec(p.imageY), Dec(p.screenWidth),
                      Dec(p.screenHeight), Dec(p.screenX), Dec(p.screenY));
}

// Shows the settings as the chip holds them, with strides in bytes, whereas PrintCommands gives
// window strides in pixels. The calls are chained with &&, so the report ends at the first one
// that returns false.
bool PrintTable() {
    AllWindows w;
    ReadAllWindows(&w);
    const WindowParams& g = w.global;
    const WindowParams& pip = w.pip;
    const WindowParams& mp = w.mainPath;
    const WindowParams& sp = w.subPath;
    // Indexed by the PIP format, masked to two bits where it is used, so that the index stays
    // within these four names.
    static constexpr const char* kFormatNames[] = {"565", "888", "422", "420"};
    return LogMessage(kClassOut, "Global     BG     A1     A2     A3     A4   TRP  MA PT\n") &&
           LogMessage(kClassOut, "       %06X %06X %06X %06X %06X %06X %s %s\n\n", g.background,
                      g.alphaKey1, g.alphaKey2, g.alphaKey3, g.alphaKey4, g.transparencyColour,
                      g.alphaMode == 0 ? " ON" : "OFF", g.pipTransparency ? " ON" : "OFF") &&
           LogMessage(kClassOut,
                      "        Addr   SO    H   IW   IH  IX  IY   DW   DH  DX  DY   Back  \n") &&
           PrintMainRow("MAIN1", w.main1) && PrintMainRow("MAIN2", w.main2) &&
           LogMessage(kClassOut, "PIP   %06X %4d %4d %4d %4d %3d %3d %4d %4d %3d %3d %06X\n",
                      pip.startAddress, Dec(pip.stride), Dec(pip.memHeight), Dec(pip.imageWidth),
                      Dec(pip.imageHeight), Dec(pip.imageX), Dec(pip.imageY), Dec(pip.screenWidth),
                      Dec(pip.screenHeight), Dec(pip.screenX), Dec(pip.screenY), pip.backAddress) &&
           LogMessage(kClassOut, "MP    %06X %4d %4d %4d %4d %3d %3d ---- ---- --- --- %06X\n",
                      mp.startAddress, Dec(mp.stride), Dec(mp.memHeight), Dec(mp.imageWidth),
                      Dec(mp.imageHeight), Dec(mp.imageX), Dec(mp.imageY), mp.backAddress) &&
           LogMessage(kClassOut, "SP    %6X %4d %4d %4d %4d %3d %3d ---- ---- --- --- %6X\n",
                      sp.startAddress, Dec(sp.stride), Dec(sp.memHeight), Dec(sp.imageWidth),
                      Dec(sp.imageHeight), Dec(sp.imageX), Dec(sp.imageY), sp.backAddress) &&
           LogMessage(kClassOut, "\n          EN  ROT  MIR  BUF COMP  \n") &&
           LogMessage(kClassOut, "MP         %s  %3d     %s  %s  %s \n",
                      YesNo(mp.flags, kWinEnabled), Dec(mp.rotation), YesNo(mp.flags, kWinMirror),
                      Buffering(mp.flags), YesNo(mp.flags, kWinCompression)) &&
           LogMessage(kClassOut,
                      "PIP       --  ---  ---  ---  ---   %s    %s  ---  ---  --  --  %s %s\n",
                      Buffering(pip.flags), YesNo(pip.flags, kWinCompression), Unit(pip.flags),
                      kFormatNames[pip.format & 3]) &&
           PrintHelp({"\n",
                      "\tAddr     = Front buffer start address\n",
                      "\tSO       = Memory area Stride in bytes\n",
                      "\tH        = Memory area Height\n",
                      "\tIW,IH    = Image width, Image height\n",
                      "\tIX,IY    = Image xstart, Image ystart\n",
                      "\tDW,DH    = Display width, Display height\n",
                      "\tDX,DY    = Display xstart, Display ystart\n",
                      "\tBack     = Back buffer start address\n",
                      "\n",
                      "\tEN       = Write path enable\n",
                      "\tROT      = Rotation\n",
                      "\tMIR      = Mirror enable\n",
                      "\tBUF      = Buffer type, SB=single buffer, DB=double buffer\n",
                      "\tCOMP     = Compression enable\n",
                      "\tPO       = PIP overlay key color preserve enable\n",
                      "\tPA       = Alpha key color preserve enable\n",
                      "\tCM       = Compression mode, AC=adaptive, NC=normal\n",
                      "\tCU       = Compression unit, LC=line, PC=partial\n",
                      "\tF        = Data input format\n",
                      "\tNote: The displayed values are the current register settings.\n"});
}

// A window's stride in bytes as the pixels WIN takes for it.
uint32_t StrideInPixels(const WindowParams& p) {
    const uint32_t bytes = p.stride;
    // Needed before the formulas below: with 0 bytes, 2 * bytes - 1 would wrap around to a huge
    // unsigned number instead of going negative.
    if (bytes == 0) return 0;
    const bool compression = (p.flags & kWinCompression) != 0;
    const bool partial = (p.flags & kWinPartialUnit) != 0;
    switch (p.format) {
    case 0:
        // Undoes the format 0 conversion of StrideInBytes: 1280 bytes uncompressed, 1024 with the
        // partial unit and 961 with the line unit all come back as 640 pixels.
        return !compression ? bytes / 2 : partial ? bytes * 5 / 8 : (2 * bytes - 1) / 3;
    case 1:
        return !compression ? bytes / 3 : partial ? bytes / 2 : 2 * bytes / 3 - 1;
    default:
        return 0;
    }
}

// Prints no DW or DH, since a MAIN window's size on screen follows from its image size and
// doubling and WIN has no row to write it for MAIN windows.
bool PrintMainCommand(const char* name, const WindowParams& p) {
    return LogMessage(kClassOut, "win %s SA=%06x SO=%d H=%d IW=%d IH=%d IX=%d IY=%d DX=%d DY=%d\n",
                      name, p.startAddress, Dec(StrideInPixels(p)), Dec(p.memHeight),
                      Dec(p.imageWidth), Dec(p.imageHeight), Dec(p.imageX), Dec(p.imageY),
                      Dec(p.screenX), Dec(p.screenY));
}

// Window strides are printed in pixels and path strides in bytes, matching how WIN reads SO when
// no F is given. When a window line is entered again, its stride is converted with the format and
// compression the chip has at that time.
bool PrintCommands() {
    AllWindows w;
    ReadAllWindows(&w);
    const WindowParams& pip = w.pip;
    const WindowParams& mp = w.mainPath;
    const WindowParams& sp = w.subPath;
    return LogMessage(kClassOut, "win BG=%06X \n", w.global.background) &&
           PrintMainCommand("MAIN1", w.main1) && PrintMainCommand("MAIN2", w.main2) &&
           LogMessage(kClassOut,
                      "win PIP  SA=%06x SO=%d H=%d IW=%d IH=%d IX=%d IY=%d DW=%d DH=%d DX=%d "
                      "DY=%d BA=%06x\n",
                      pip.startAddress, Dec(StrideInPixels(pip)), Dec(pip.memHeight),
                      Dec(pip.imageWidth), Dec(pip.imageHeight), Dec(pip.imageX), Dec(pip.imageY),
                      Dec(pip.screenWidth), Dec(pip.screenHeight), Dec(pip.screenX),
                      Dec(pip.screenY), pip.backAddress) &&
           LogMessage(kClassOut, "win MP   SA=%06x SO=%d H=%d IW=%d IH=%d IX=%d IY=%d BA=%06x \n",
                      mp.startAddress, Dec(mp.stride), Dec(mp.memHeight), Dec(mp.imageWidth),
                      Dec(mp.imageHeight), Dec(mp.imageX), Dec(mp.imageY), mp.backAddress) &&
           LogMessage(kClassOut, "win SP SA=%x SO=%d H=%d IW=%d IH=%d IX=%d IY=%d BA=%x\n",
                      sp.startAddress, Dec(sp.stride), Dec(sp.memHeight), Dec(sp.imageWidth),
                      Dec(sp.imageHeight), Dec(sp.imageX), Dec(sp.imageY), sp.backAddress) &&
           LogMessage(kClassOut, "\n") &&
           LogMessage(kClassOut, "win MP ROT=%d MIR=%s  %s COMP=%s \n", Dec(mp.rotation),
                      OnOff(mp.flags, kWinMirror), Buffering(mp.flags),
                      OnOff(mp.flags, kWinCompression)) &&
           LogMessage(kClassOut, "win PIP %s COMP=%s %s F=%d\n", Buffering(pip.flags),
                      OnOff(pip.flags, kWinCompression), Unit(pip.flags), Dec(pip.format));
}

bool PrintWinHelp() {
    return PrintHelp(
        {" WIN [MAIN1|MAIN2|PIP|MP|SP|3DW|3DR] [SA=addr] [W=n H=n] [SO=n] [X=n Y=n] [..]\n",
         "\n",
         " Sets up a window in display memory.\n",
         " MAIN1         - Specify MAIN1 window. (default)\n",
         " MAIN2         - Specify MAIN2 window.\n",
         " PIP           - Specify PIP window.\n",
         " MP            - Specify Main Path\n",
         " SP            - Specify Sub Path\n",
         " SA=addr       - Front buffer start address (hex).\n",
         " BA=addr       - Back buffer start address (hex).\n",
         " SO=stride     - Stride in pixels (dec).\n",
         " H=lines       - Memory area vertical size of window (dec).\n",
         " IW=pixels     - Image width (dec).\n",
         " IH=lines      - Image height (dec).\n",
         " IX=coord      - Image X position in memory (dec).\n",
         " IY=coord      - Image Y position in memory (dec).\n",
         " DX=coord      - [MAIN1|MAIN2|PIP] Display X position (dec).\n",
         " DY=coord      - [MAIN1|MAIN2|PIP] Display Y position (dec).\n",
         " DW=pixels     - [PIP] Display width (dec). Use '.' to set equal to IW.\n",
         " DH=lines      - [PIP] Display height (dec). Use '.' to set equal to IH.\n",
         " F=format      - Input format (hex).\n",
         "                  [0|565] RGB 565\n",
         "                  [1|888] RGB 888\n",
         " ROT=deg       - [MP][3DW] Rotate 0,90,180,270 deg.\n",
         " MIR=on|off    - [MP] Mirror enable.\n",
         " PO=on|off     - [MP] Preserve PIP overlay key color.\n",
         " PA=on|off     - [MP] Preserve alpha blend key color.\n",
         " COMP=on|off   - Compressor enable.\n",
         " LC|PC         - [MAIN|PIP|MP][3DW] Line or Partial Compression unit.\n",
         " AC|NC         - [MP][3DW] Adaptive or Normal Compression mode.\n",
         " SB|DB         - Single or double buffer\n",
         " BG=colour     - Set the display's background colour.\n",
         " MA=on|off     - Enable / disable Main window alpha blending.\n",
         " A[1-4]=colour - Set the alpha 1/2/3/4 key colour.\n",
         "                 Can be specified as: \n",
         "                   RGB888: R00FF00.\n",
         "                   RGB565: RF800.\n",
         " PT=on|off     - Enable / disable PIP window transparency.\n",
         " TRP=colour    - PIP transparency colour.\n",
         " SRC=window    - Specify window/path where to copy parameters from.\n",
         " I             - Interactively enter values. A path or window must also be set.\n",
         " RU            - Updates the main/sub path or LCD register update bit.\n",
         " V             - Verbose current window settings in win cmd format.\n",
         " COMPR=off|line|Adaptive|Partial   - Compressor enable.\n",
         " BUF=single|double                 - Single or double buffer\n",
         " NOV           - not Verbose  (WARNING: SO is not divisible by 64)\n",
         "\n",
         " Examples:\n",
         "   win main1 sa=0 so=640 h=480 iw=640 ih=480 ix=0 iy=0 dw=. dh=. dx=0 dy=0\n",
         "                                             ' Set MAIN1 window parameters\n",
         "   win pip sa=1000 ba=1400                  ' Set PIP memory addresses\n",
         "   win pip so=40 h=50 iw=40 ih=50 ix=0 iy=0 dw=. dh=. dx=30 dy=30\n",
         "                                             ' Set PIP window parameters\n",
         "   win pip dx=10                            ' Set one parameter only\n",
         "   win mp src=main1                          ' Copy PIP settings to main path\n",
         "   win sp src=pip db                        ' Copy PIP to MP, set double buf\n",
         "   win mp                                    ' Enable Main path for Host access\n",
         "   win                                       ' Dump current window settings\n",
         "   win v                                     ' Dump settings in win cmd format\n",
         "   win main1                                 ' Prompt for the window settings\n",
         " Notes:\n",
         "   1. A window register will only be accessed if the user specifies a\n",
         "       parameter in the command line that is associated with that register.\n",
         "   2. Some parameters are valid for certain windows only. For example, BA\n",
         "       are used by PIP/MP only. If the user sets a parameter that is\n",
         "       found to be invalid, the parameter is ignored.\n",
         "   3. SO is specified in pixels when setting up PIP.\n",
         "       When setting up MP, SO must be specified in bytes.\n"});
}

} // namespace

bool CmdWin(int argc, char** argv, ExprValue* /*result*/) {
    // Help and the two reports are settled before a request is built, so none of them writes a
    // setting. V is recognised as the first argument only; further along it would count as an
    // unknown word.
    if (WantsHelp(argc, argv)) return PrintWinHelp();
    if (argc == 1) return PrintTable();
    if (EqualNoCase(argv[1], "V")) return PrintCommands();

    WinRequest request;
    // SRC is read first so that typed parameters can override what it copied. Nothing has been
    // written yet when either pass fails.
    if (!ReadSources(argc, argv, &request) || !ReadArguments(argc, argv, &request)) return false;
    if (request.unknownWord) return InvalidArgument();
    WindowParams& p = request.p;
    // Resolves DW=. after all arguments are in, so IW may stand before or after it. Without a
    // typed IW the PIP's current image width is used, the PIP being the one target that writes a
    // display width.
    if (request.widthFromImage)
        p.screenWidth = request.given.width ? p.imageWidth : Feature("pip2imgwidth");
    if (request.heightFromImage)
        p.screenHeight = request.given.imageHeight ? p.imageHeight : Feature("pip2imgheight");
    // Asked after the command line is complete, so an answer overrides a typed value, including a
    // size just filled in from a dot.
    if (request.interactive && !AskSettings(&request)) return false;
    PrintWarnings(request);
    // Both writers run for each command. With BG alone the target stays at its default MAIN1, but
    // none of its fields is present, so the colour is the only setting that changes.
    WriteGlobals(request);
    WriteTarget(request);
    return true;
}
