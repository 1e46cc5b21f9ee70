// SCALE: the PIP and 3D scaler reports and writes, and the two live modes.
#include "display/scale.h"

#include <cstring>

#include "chipdef/chipdef.h"
#include "display/win.h"
#include "platform/console.h"
#include "shell/arguments.h"
#include "shell/input.h"
#include "shell/keys.h"
#include "shell/output.h"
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

// The display register update: the chip takes over the window and scaler
// registers at the next frame.
void RequestUpdate() {
    TheChipDef().SetFeatureRaw("dispru", 3);
}

int Percent(const char* key) {
    return static_cast<int>(ScalePercent(Feature(key)));
}

int AsInt(uint32_t value) {
    return static_cast<int>(value);
}

const char* WideModeName(uint32_t mode) {
    switch (mode) {
    case 0:
        return "Norm";
    case 3:
        return "HPar";
    case 4:
        return "HLin";
    default:
        return "Rsrv";
    }
}

constexpr int kPanoramaAreas = 4;

// The features of a scaler with panorama areas, as its report row shows them.
struct PanoramaKeys {
    const char* scale;
    const char* filter;
    const char* mode;
    const char* areaA;
    const char* areaB;
    const char* areaStart[kPanoramaAreas];
    const char* delta;
};
constexpr PanoramaKeys kPip2Panorama = {
    "pip2hscale",     "pip2filter",
    "pip2scaling",    "pip2panascale",
    "pip2panbscale",  {"pip2pan1start", "pip2pan2start", "pip2pan3start", "pip2pan4start"},
    "pip2lineardelta"};
constexpr PanoramaKeys k3dPanorama = {
    "3dImgHscale",  "3dFilter",    "3dScaling",
    "3dPanoramaA",  "3dPanoramaB", {"3dpan1Start", "3dpan2Start", "3dpan3Start", "3dpan4Start"},
    "3dlineardelta"};

bool PanoramaRow(const PanoramaKeys& k) {
    return LogMessage(kClassOut, " %4d", Percent(k.scale)) &&
           LogMessage(kClassOut, " %2d", AsInt(Feature(k.filter))) &&
           LogMessage(kClassOut, " %s", WideModeName(Feature(k.mode))) &&
           LogMessage(kClassOut, " %4d", Percent(k.areaA)) &&
           LogMessage(kClassOut, " %4d", Percent(k.areaB)) &&
           LogMessage(kClassOut, " %3d %3d %3d %3d", AsInt(Feature(k.areaStart[0])),
                      AsInt(Feature(k.areaStart[1])), AsInt(Feature(k.areaStart[2])),
                      AsInt(Feature(k.areaStart[3]))) &&
           LogMessage(kClassOut, " %5d\n", AsInt(Feature(k.delta)));
}

// ---- Arguments --------------------------------------------------------------

enum class Target { Pip, ThreeD, Other };

Target TargetOf(const char* word) {
    // PIP2 is the form the command summary shows.
    if (EqualNoCase(word, "PIP") || EqualNoCase(word, "PIP2")) return Target::Pip;
    if (EqualNoCase(word, "3D")) return Target::ThreeD;
    return Target::Other;
}

struct ScaleArgs {
    Target target = Target::Other;
    bool live = false;
    bool pano = false;
    uint32_t hs = 0, w = 0, pas = 0, pbs = 0;
    uint32_t sl[kPanoramaAreas] = {};
    uint32_t pi = 0, pa = 0, pb = 0, pc = 0, po = 0;
    bool fs = false;
    bool hsGiven = false, fsGiven = false, wGiven = false, pasGiven = false, pbsGiven = false;
    bool slGiven[kPanoramaAreas] = {};
    bool widthGiven = false; // PA, PB, PC or PO
};

constexpr uint32_t kMaxWideMode = 4;

constexpr bool WideMode(uint32_t value) {
    return value <= kMaxWideMode;
}

bool PanoramaNeeds3d(const OptionRow&, void* context, const char*, const char*) {
    if (static_cast<const ScaleArgs*>(context)->target == Target::ThreeD) return true;
    return LogMessage(kClassErr, "ERROR: Panorama live mode is only valid for PIP2.\n");
}

bool ReadFilterSwitch(const OptionRow& row, void*, const char* arg, const char* value) {
    if (!ParseOnOff(value, row.flag)) return BadOptionValue(arg, "FS");
    return true;
}

constexpr OptionRow DecimalRow(const char* name, const char* what, uint32_t* number, bool* given,
                               OptionCheck check = nullptr) {
    return {.name = name,
            .kind = OptionKind::Decimal,
            .what = what,
            .number = number,
            .given = given,
            .check = check};
}

// Reads the options from argument 2 on; false after the first bad one's message.
bool ReadOptions(int argc, char** argv, ScaleArgs* a) {
    const OptionRow rows[] = {
        {.name = "LIVE", .kind = OptionKind::Flag, .flag = &a->live},
        {.name = "PANO", .kind = OptionKind::Flag, .flag = &a->pano, .hook = PanoramaNeeds3d},
        DecimalRow("HS", "HS", &a->hs, &a->hsGiven, NonZero),
        {.name = "FS",
         .kind = OptionKind::Custom,
         .flag = &a->fs,
         .given = &a->fsGiven,
         .hook = ReadFilterSwitch},
        DecimalRow("W", "W", &a->w, &a->wGiven, WideMode),
        DecimalRow("PAS", "PAS", &a->pas, &a->pasGiven, NonZero),
        DecimalRow("PBS", "PBS", &a->pbs, &a->pbsGiven, NonZero),
        DecimalRow("SL1", "SL1", &a->sl[0], &a->slGiven[0]),
        DecimalRow("SL2", "SL2", &a->sl[1], &a->slGiven[1]),
        DecimalRow("SL3", "SL3", &a->sl[2], &a->slGiven[2]),
        DecimalRow("SL4", "SL4", &a->sl[3], &a->slGiven[3]),
        DecimalRow("PI", "input image height/width", &a->pi, nullptr, NonZero),
        DecimalRow("PA", "area A height/width", &a->pa, &a->widthGiven, NonZero),
        DecimalRow("PB", "area B height/width", &a->pb, &a->widthGiven, NonZero),
        DecimalRow("PC", "center area height/width", &a->pc, &a->widthGiven, NonZero),
        DecimalRow("PO", "output image height/width", &a->po, &a->widthGiven, NonZero),
    };
    for (int i = 2; i < argc; ++i) {
        switch (ParseOption(argv[i], rows, a)) {
        case OptionResult::Taken:
            break;
        case OptionResult::Failed:
            return false;
        case OptionResult::None:
            return LogMessage(kClassErr, "ERROR: '%s' is not a valid argument.\n", argv[i]);
        }
    }
    return true;
}

// ---- Live modes -------------------------------------------------------------

// The next key's name; false when no key can come any more (the input has
// ended, Ctrl-C is pending), which ends a live mode as Q would.
bool NextKey(char* name) {
    if (ConsoleNoMoreKeys() || InterruptPending()) return false;
    ReadKeyName(name);
    return true;
}

bool IsKey(const char* name, const char* key) {
    return EqualNoCase(name, key);
}

bool LeavesLiveMode(const char* name) {
    return IsKey(name, "ESC") || IsKey(name, "Q");
}

bool NotInitialized() {
    return LogMessage(kClassOut,
                      "Warning: Scale register not yet initialized. No operation was done.\n\n");
}

void ToggleFilter(const char* key) {
    SetFeature(key, Feature(key) == 0 ? 1 : 0);
}

// X: the scale that shows the source's whole width in the window. A source
// of no width, or a window narrower than one percent of it, has no such
// scale and leaves the register as it is.
void FitWindowWidth(const char* scaleKey, int windowWidth, uint32_t imageWidth) {
    if (windowWidth <= 0 || imageWidth == 0) return;
    const uint32_t percent = static_cast<uint32_t>(windowWidth) * 100 / imageWidth;
    if (percent != 0) SetFeature(scaleKey, kScalePercentBase / percent);
}

// One percent up from the register `v` (not 0).
uint32_t PercentUp(uint32_t v) {
    uint32_t p = kScalePercentBase / v;
    if (p < kScalePercentBase) ++p;
    return kScalePercentBase / p;
}

// The nearest lower percent that changes the register `v` (not 0).
uint32_t PercentDown(uint32_t v) {
    uint32_t p = kScalePercentBase / v;
    if (p == 0) return v; // beyond the lowest percent already
    while (p > 1 && kScalePercentBase / p <= v)
        --p;
    return kScalePercentBase / p;
}

struct Geometry {
    int width, height;
    uint32_t xStart, yStart, xEnd, yEnd;
};

bool PipLiveScreen(const Geometry& g) {
    return LogMessage(kClassOut, "  ----------\n\n") &&
           LogMessage(kClassOut, "  []        = Hscale             F = Toggle Filter Scaling\n") &&
           LogMessage(kClassOut, "  Q,Esc     = Quit               X = Full Window Width\n") &&
           LogMessage(kClassOut, "  I         = Restore Initial    Y = Full Window Height\n") &&
           LogMessage(kClassOut, "\n") &&
           LogMessage(kClassOut, "  Source image: %dx%d\n", AsInt(Feature("pip1imgwidth")),
                      AsInt(Feature("pip1imgheight"))) &&
           LogMessage(kClassOut, "  PIP1 window:  %dx%d at (%d,%d) and (%d,%d)\n", g.width,
                      g.height, AsInt(g.xStart), AsInt(g.yStart), AsInt(g.xEnd), AsInt(g.yEnd)) &&
           LogMessage(kClassOut, "  HS%s  VS%s FS AS\n", "%", "%") &&
           LogMessage(kClassOut, " %4d", Percent("pip1hscale")) &&
           LogMessage(kClassOut, " %2d", AsInt(Feature("pip1filter"))) &&
           LogMessage(kClassOut, "\n");
}

// The first PIP window's scaler, stepped by single keys.
void PipLiveMode() {
    const uint32_t savedScale = Feature("pip1hscale");
    const uint32_t savedFilter = Feature("pip1filter");
    Geometry g{};
    g.xStart = Feature("pip1winxstart");
    g.yStart = Feature("pip1winystart");
    g.xEnd = Feature("pip1winxend");
    g.yEnd = Feature("pip1winyend");
    g.width = AsInt(g.xEnd - g.xStart + 1);
    g.height = AsInt(g.yEnd - g.yStart + 1);
    if (!LogMessage(kClassOut, "Entering PIP Live mode.\n\n")) return;
    char key[kLineSize];
    for (;;) {
        RequestUpdate();
        if (!PipLiveScreen(g) || !NextKey(key) || LeavesLiveMode(key)) return;
        if (IsKey(key, "F")) {
            ToggleFilter("pip1filter");
        } else if (IsKey(key, "X")) {
            FitWindowWidth("pip1hscale", g.width, Feature("pip1imgwidth"));
        } else if (IsKey(key, "I")) {
            SetFeature("pip1hscale", savedScale);
            SetFeature("pip1filter", savedFilter);
        } else if (IsKey(key, "]") || IsKey(key, "[")) {
            const uint32_t v = Feature("pip1hscale");
            if (v == 0) {
                NotInitialized();
                continue;
            }
            const uint32_t p = kScalePercentBase / v;
            if (IsKey(key, "]"))
                SetFeature("pip1hscale", kScalePercentBase / (p + 1));
            else if (p > 1) // 0 % has no register
                SetFeature("pip1hscale", kScalePercentBase / (p - 1));
        }
    }
}

// What the panorama live mode saves on entry and I restores.
constexpr const char* kPanoramaSaved[] = {
    "pip2hscale",    "pip2filter",    "pip2scaling",   "pip2panascale", "pip2panbscale",
    "pip2pan1start", "pip2pan2start", "pip2pan3start", "pip2pan4start", "pip2lineardelta",
};
constexpr int kPanoramaSavedCount = sizeof kPanoramaSaved / sizeof kPanoramaSaved[0];

// The wide scaling modes of the PIP2 scaler the keys treat apart.
constexpr uint32_t kVerticalPartial = 1;
constexpr uint32_t kVerticalLinear = 2;

bool PanoramaScreen(const WindowParams& pip, bool link) {
    const uint32_t mode = Feature("pip2scaling");
    bool shown =
        LogMessage(kClassOut, "  ----------\n\n") &&
        LogMessage(kClassOut,
                   "  []        = Hscale     1 = Normal      F = Toggle Filter Scaling\n") &&
        LogMessage(kClassOut, "  Home,End  = Ascale     3 = VLinear     X = Full Window Width\n") &&
        LogMessage(kClassOut,
                   "  PgUp,PgDn = Bscale     4 = HPartial    Y = Full Window Height\n") &&
        LogMessage(kClassOut, "  Up,Down   = Line1&4    5 = HLinear     I = Restore Initial\n") &&
        LogMessage(kClassOut, "  Rght,Left = Line2&3    Q,Esc = Quit    L = %s Scale and Areas\n",
                   link ? "UnLink" : "Link") &&
        LogMessage(kClassOut, "\n") &&
        LogMessage(kClassOut, "  Source image: %dx%d\n", AsInt(pip.imageWidth),
                   AsInt(pip.imageHeight)) &&
        LogMessage(kClassOut, "  PIP2 window:  %dx%d at (%d,%d) and (%d,%d)\n",
                   AsInt(pip.screenWidth), AsInt(pip.screenHeight), AsInt(pip.screenX),
                   AsInt(pip.screenY), AsInt(pip.screenXEnd), AsInt(pip.screenYEnd));
    if (shown && mode == kVerticalPartial)
        shown =
            LogMessage(kClassOut, "  Division of source image: %d,%d,%d,%d,%d\n\n", 0, 0, 0, 0, 0);
    else if (shown && mode == kVerticalLinear)
        shown = LogMessage(kClassOut, "  Division of source image: %d,%d,%d\n\n", 0, 0, 0);
    return shown &&
           LogMessage(kClassOut, "  HS%s  VS%s FS AS WIDE PAS%s PBS%s SL1 SL2 SL3 SL4 DELTA\n", "%",
                      "%", "%", "%") &&
           PanoramaRow(kPip2Panorama) && LogMessage(kClassOut, "\n");
}

// ((scale - area A scale) x 256) / (area 1 start - 1) in unsigned 32-bit
// arithmetic; false (nothing written) when area 1 starts at line 1.
bool WriteLinearDelta(const char* deltaKey, const char* scaleKey, const char* areaKey,
                      const char* startKey) {
    const uint32_t divisor = Feature(startKey) - 1;
    if (divisor == 0) return false;
    SetFeature(deltaKey, (Feature(scaleKey) - Feature(areaKey)) * 256 / divisor);
    return true;
}

// The keys that step a scale register, and the register each starts from.
enum class Step { Up, Down, Vertical, None };
struct StepKey {
    const char* key;
    const char* scale;
    Step step;
};
constexpr StepKey kStepKeys[] = {
    {"]", "pip2hscale", Step::Up},         {"[", "pip2hscale", Step::Down},
    {"HOME", "pip2panascale", Step::Up},   {"END", "pip2panascale", Step::Down},
    {"DEL", "pip2vscale", Step::Vertical}, {"PGUP", "pip2panbscale", Step::None},
    {"PGDN", "pip2panbscale", Step::None},
};

void StepScale(const StepKey& s, bool link) {
    const uint32_t v = Feature(s.scale);
    if (v == 0) {
        NotInitialized();
        return;
    }
    switch (s.step) {
    case Step::Up:
        SetFeature(s.scale, PercentUp(v));
        break;
    case Step::Down:
        SetFeature(s.scale, PercentDown(v));
        break;
    case Step::Vertical: {
        const uint32_t mode = Feature("pip2scaling");
        if ((mode == kVerticalPartial || mode == kVerticalLinear) && link) break;
        SetFeature(s.scale, PercentDown(v));
        if (mode == kVerticalLinear)
            WriteLinearDelta("pip2lineardelta", "pip2vscale", "pip2panascale", "pip2pan1start");
        break;
    }
    case Step::None:
        break;
    }
}

// The PIP2 window's scaler with its panorama settings, stepped by single keys.
void PanoramaLiveMode() {
    uint32_t saved[kPanoramaSavedCount];
    for (int i = 0; i < kPanoramaSavedCount; ++i)
        saved[i] = Feature(kPanoramaSaved[i]);
    WindowParams pip;
    ReadWindowParams("PIP2", &pip);
    bool link = true;
    if (!LogMessage(kClassOut, "Entering PIP2 Panorama Live mode.\n\n")) return;
    char key[kLineSize];
    for (;;) {
        RequestUpdate();
        if (!PanoramaScreen(pip, link) || !NextKey(key) || LeavesLiveMode(key)) return;
        if (IsKey(key, "F")) {
            ToggleFilter("pip2filter");
        } else if (IsKey(key, "X")) {
            FitWindowWidth("pip2hscale", AsInt(pip.screenWidth), Feature("pip2imgwidth"));
        } else if (IsKey(key, "I")) {
            for (int i = 0; i < kPanoramaSavedCount; ++i)
                SetFeature(kPanoramaSaved[i], saved[i]);
        } else if (IsKey(key, "1")) {
            SetFeature("pip2scaling", 0);
        } else if (IsKey(key, "4")) {
            SetFeature("pip2scaling", 3);
        } else if (IsKey(key, "5")) {
            SetFeature("pip2scaling", 4);
        } else if (IsKey(key, "L")) {
            link = !link;
        } else {
            for (const StepKey& s : kStepKeys)
                if (IsKey(key, s.key)) StepScale(s, link);
        }
    }
}

// ---- Reports ----------------------------------------------------------------

bool PipReport() {
    return LogMessage(kClassOut, "  HS%s  FS \n", "%") &&
           LogMessage(kClassOut, " %4d", Percent("pip2hscale")) &&
           LogMessage(kClassOut, " %2d", AsInt(Feature("pip2filter"))) &&
           LogMessage(kClassOut, "\n") &&
           LogMessage(kClassOut, "\tHS%s  = X Scaling (100%s indicates same input & output size)\n",
                      "%", "%") &&
           LogMessage(kClassOut, "\tFS       = Filter scaling enable\n") &&
           LogMessage(kClassOut,
                      "\tNote: The values displayed are the current register settings.\n");
}

bool ThreeDReport() {
    return LogMessage(kClassOut, "  HS%s FS WIDE PAS%s PBS%s SL1 SL2 SL3 SL4 DELTA\n", "%", "%",
                      "%") &&
           PanoramaRow(k3dPanorama) && LogMessage(kClassOut, "\n") &&
           LogMessage(kClassOut, "\tHS%s  = X Scaling (100%s indicates same input & output size)\n",
                      "%", "%") &&
           LogMessage(kClassOut, "\tFS       = Filter scaling enable\n") &&
           LogMessage(kClassOut, "\tW        = Wide scaling mode select\n") &&
           LogMessage(kClassOut, "\tPAS%s     = Panorama area A scaling\n", "%") &&
           LogMessage(kClassOut, "\tPBS%s     = Panorama area B scaling\n", "%") &&
           LogMessage(kClassOut, "\tSL#      = Panorama area N start line\n") &&
           LogMessage(kClassOut, "\tDELTA    = Panorama area linear delta\n") &&
           LogMessage(kClassOut,
                      "\tNote: The values displayed are the current register settings.\n");
}

// ---- The two branches -------------------------------------------------------

constexpr uint32_t kHorizontalLinear = 4;

bool ScalePip(bool optionsGiven, const ScaleArgs& a) {
    if (!optionsGiven) {
        PipReport();
        return true;
    }
    if (a.hsGiven) SetFeature("pip2hscale", kScalePercentBase / a.hs);
    if (a.fsGiven) SetFeature("pip2filter", a.fs ? 1 : 0);
    if (a.live) PipLiveMode();
    RequestUpdate();
    return true;
}

bool Scale3d(bool optionsGiven, const ScaleArgs& a) {
    if (!optionsGiven) {
        ThreeDReport();
        return true;
    }
    if (a.hsGiven) SetFeature("3dImgHscale", kScalePercentBase / a.hs);
    if (a.pasGiven) SetFeature("3dPanoramaA", kScalePercentBase / a.pas);
    if (a.pbsGiven) SetFeature("3dPanoramaB", kScalePercentBase / a.pbs);
    for (int i = 0; i < kPanoramaAreas; ++i)
        if (a.slGiven[i]) SetFeature(k3dPanorama.areaStart[i], a.sl[i]);
    if (a.wGiven) {
        SetFeature("3dScaling", a.w);
        if (a.w == kHorizontalLinear &&
            !WriteLinearDelta("3dlineardelta", "3dImgHscale", "3dPanoramaA", "3dpan1Start"))
            LogMessage(
                kClassErr,
                "WARNING: Panorama area 1 starts at line 1; the linear delta is unchanged.\n");
    }
    if (a.fsGiven) SetFeature("3dFilter", a.fs ? 1 : 0);
    if (a.widthGiven) return LogMessage(kClassErr, "ERROR: Insufficient arguments.\n");
    if (a.live || a.pano) PanoramaLiveMode();
    RequestUpdate();
    return true;
}

void PrintScaleHelp(const char* word) {
    if (!LogMessage(kClassOut, "\n") ||
        !LogMessage(kClassOut, " %s PIP|3D [HS=n] [LIVE] [..]\n", word))
        return;
    PrintHelp({
        "\n",
        " Set scaling factor and filter coefficients of given PIP window.\n",
        " PIP         - Specify PIP window.\n",
        " 3D          - Specify 3D path.\n",
        " HS=xscale   - Horizontal scaling in % (dec).\n",
        " FS=ON|OFF   - Filter scaling enable.\n",
        " W=mode      - 3D Wide scaling mode select.\n",
        "                [0] Normal                        \n",
        "                [3] Horiz Partial Panorama     \n",
        "                [4] Horiz Linear Panorama\n",
        " PAS=scale   - 3D panorama area A scaling in % (dec).\n",
        " PBS=scale   - 3D panorama area B scaling in % (dec).\n",
        " SL1=pixels  - 3D panorama area 1 start line (dec).\n",
        " SL2=pixels  - 3D panorama area 2 start line (dec).\n",
        " SL3=pixels  - 3D panorama area 3 start line (dec).\n",
        " SL4=pixels  - 3D panorama area 4 start line (dec).\n",
        " PI=pixels   - 3D panorama input image width (HPano) (dec).\n",
        " PA=pixels   - 3D panorama area A width (HPano) (dec).\n",
        " PB=pixels   - 3D panorama area B width (HPano) (dec).\n",
        " PC=pixels   - 3D panorama center area width (HPano) (dec).\n",
        " PO=pixels   - 3D panorama output image width (HPano) (dec).\n",
        " LIVE        - Start Live Mode. In this mode, the user can adjust the scale\n",
        "               and panorama regs on-the-fly and see the results immediately.\n",
        "\n",
        " Examples:\n",
        "   SCALE PIP FS=on                           ' PIP filters\n",
        "   SCALE PIP HS=200                          ' Scale-up PIP 2x in X \n",
        "   SCALE 3D W=3 HS=100 PAS=200 PBS=200 PI=100 PA=20 PB=20\n",
        "                                             ' Setup 3D h-partial panorama\n",
        "   SCALE 3D W=4 HS=200 PI=100 PC=20 PO=300   ' Setup 3D h-linear panorama\n",
        "   SCALE 3D                                  ' Report 3D scaler reg settings\n",
        "   SCALE 3D  LIVE                            ' Start 3D panorama live mode\n",
        " Notes:\n",
        "   1. Panorama options are only available in 3D window.\n",
        "   2. Options PI,PA,PB,PC,PO are provided as alternatives to SL1,Sl2,SL3,SL4.\n",
        "      PI,PA,PB,PC,PO can be used for horizontal panorama,\n",
        "      just enter the width values as appropriate.\n",
        "      To setup partial panorama use PI,PA,PB,HS,PAS,PBS.\n",
        "      To setup linear panorama use PI,PC,PO,HS.\n",
        "   3. Live Mode does not set up the registers. Please set the filter coefs\n",
        "      and panorama registers to a valid value before entering Live Mode.\n",
    });
}

} // namespace

bool CmdScale(int argc, char** argv, ExprValue*) {
    if (WantsHelp(argc, argv)) {
        PrintScaleHelp(argv[0]);
        return true;
    }
    if (argc < 2)
        return LogMessage(kClassErr, "ERROR: SCALE requires the PIP or 3D to be specified.\n");
    ScaleArgs a;
    a.target = TargetOf(argv[1]);
    if (!ReadOptions(argc, argv, &a)) return false;
    const bool optionsGiven = argc > 2;
    switch (a.target) {
    case Target::Pip:
        return ScalePip(optionsGiven, a);
    case Target::ThreeD:
        return Scale3d(optionsGiven, a);
    case Target::Other:
        break;
    }
    return LogMessage(kClassErr, "ERROR: SCALE requires PIP1 or PIP2 specifier.\n");
}
