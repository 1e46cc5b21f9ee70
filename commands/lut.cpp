/*
 * Runs the L command on the controller's colour table, which is reached through an index and a
 * data register. CmdLut sorts the arguments into a dump, a fill, an interactive rotation, a save
 * to file, or the read or write of one entry. The table can't be reached while the display
 * bypasses it, so each form holds a LutAccess around its register work, and the destructor puts
 * the bypass back. LutReadEntry and LutWriteEntry don't open access themselves; their caller must
 * hold it.
 */
#include "commands/lut.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "chipdef/chipdef.h"
#include "hal/controller_registers.h"
#include "hal/hal.h"
#include "platform/console.h"
#include "shell/arguments.h"
#include "shell/input.h"
#include "shell/output.h"
#include "shell/shell_state.h"
#include "shell/text.h"

namespace {

constexpr uint32_t kRegLutIndex = 0x64C; // 2 x entry: red/green, 2 x entry + 1: blue
constexpr uint32_t kRegLutData = 0x650;
constexpr uint32_t kLutBypass = 1u << 5; // in DISPLAY_MODE_0: no register access while set
constexpr uint32_t kMaxComponent = 0xFF;

// Access needs the bypass off; the display settles after the switch.
constexpr uint32_t kOpenSettleUs = 50000;
// A RETURN run in CycleTable makes at most five steps a second, so a full turn of 256 entries
// takes at least 51 seconds, or 6.4 at eight entries a step.
constexpr uint32_t kCycleStepUs = 200000;
// With the /x switch CYCLE turns the table by this many entries a step.
constexpr int kWorkaroundCycleStride = 8;

using Table = std::array<uint32_t, kLutEntries>;

constexpr uint32_t Red(uint32_t rgb) {
    return rgb >> 16 & 0xFF;
}
constexpr uint32_t Green(uint32_t rgb) {
    return rgb >> 8 & 0xFF;
}
constexpr uint32_t Blue(uint32_t rgb) {
    return rgb & 0xFF;
}
constexpr uint32_t Rgb(uint32_t red, uint32_t green, uint32_t blue) {
    return red << 16 | green << 8 | blue;
}

bool LutBypassed() {
    return (halReadReg16(kRegDisplayMode0) & kLutBypass) != 0;
}

// Opens register access to the table for one form of the command and closes
// it again when it ends, restoring the bypass the display had.
class LutAccess {
  public:
    // The bypass state is sampled before any write and kept for the destructor. If the bypass is
    // already off, neither end touches the register, so a LutAccess inside another one does
    // nothing.
    LutAccess() : wasBypassed_(LutBypassed()) {
        if (!wasBypassed_) return;
        halWriteReg16(kRegDisplayMode0, halReadReg16(kRegDisplayMode0) & ~kLutBypass);
        TheChipDef().SetFeatureRaw("dispru", 1);
        halDelayUs(kOpenSettleUs);
    }
    // Runs on early returns too, so a dump that stops halfway still restores the bypass. The mode
    // register is read afresh, which keeps other bits that changed while access was open.
    ~LutAccess() {
        if (!wasBypassed_) return;
        halWriteReg16(kRegDisplayMode0, halReadReg16(kRegDisplayMode0) | kLutBypass);
        TheChipDef().SetFeatureRaw("dispru", 1);
    }
    // A copy would bring a second destructor, which could set the bypass again while the original
    // still needs access.
    LutAccess(const LutAccess&) = delete;
    LutAccess& operator=(const LutAccess&) = delete;

  private:
    bool wasBypassed_;
};

// Costs two index writes and two data reads an entry, 1024 register accesses in all. The caller
// must hold a LutAccess.
Table ReadTable() {
    Table table;
    for (int e = 0; e < kLutEntries; ++e)
        table[e] = LutReadEntry(e);
    return table;
}

void WriteTable(const Table& table) {
    for (int e = 0; e < kLutEntries; ++e)
        LutWriteEntry(e, table[e]);
}

// Which components a form touches: all three, or one of them.
enum class Component { All, Red, Green, Blue };

constexpr uint32_t ComponentMask(Component c) {
    switch (c) {
    case Component::Red:
        return 0xFF0000;
    case Component::Green:
        return 0x00FF00;
    case Component::Blue:
        return 0x0000FF;
    default:
        return 0xFFFFFF;
    }
}

// Takes `from`'s bits of the component(s) into `into`.
constexpr uint32_t Merge(uint32_t into, uint32_t from, Component c) {
    // With `into` 0x112233, `from` 0x445566 and Green, the mask is 0x00FF00: 0x110033 stays,
    // 0x005500 is taken, and the result is 0x115533.
    const uint32_t mask = ComponentMask(c);
    return (into & ~mask) | (from & mask);
}

// A keyword form and the component it works on: INIT, INITRED, ...
struct KeywordForm {
    const char* word;
    enum Kind { Init, Zero, Cycle } kind;
    Component component;
};
constexpr KeywordForm kKeywordForms[] = {
    {"INIT", KeywordForm::Init, Component::All},
    {"INITRED", KeywordForm::Init, Component::Red},
    {"INITGREEN", KeywordForm::Init, Component::Green},
    {"INITBLUE", KeywordForm::Init, Component::Blue},
    {"ZERO", KeywordForm::Zero, Component::All},
    {"ZERORED", KeywordForm::Zero, Component::Red},
    {"ZEROGREEN", KeywordForm::Zero, Component::Green},
    {"ZEROBLUE", KeywordForm::Zero, Component::Blue},
    {"CYCLE", KeywordForm::Cycle, Component::All},
    {"CYCLERED", KeywordForm::Cycle, Component::Red},
    {"CYCLEGREEN", KeywordForm::Cycle, Component::Green},
    {"CYCLEBLUE", KeywordForm::Cycle, Component::Blue},
};

// Null tells CmdLut to go on and try the word as a file name or an index, so keywords win over
// both.
const KeywordForm* FindKeywordForm(const char* word) {
    for (const KeywordForm& form : kKeywordForms)
        if (EqualNoCase(word, form.word)) return &form;
    return nullptr;
}

// INIT sets every entry's component(s) to its index, ZERO to 0.
void FillTable(const KeywordForm& form) {
    LutAccess access;
    // A fill of one component has to read each entry first to keep the other two; a fill of all
    // three skips that read.
    const bool keepsOthers = form.component != Component::All;
    for (int e = 0; e < kLutEntries; ++e) {
        // INIT builds a straight ramp: entry 0x40 becomes 0x404040, while INITRED changes only its
        // red byte to 0x40.
        const uint32_t level = form.kind == KeywordForm::Init ? static_cast<uint32_t>(e) : 0;
        const uint32_t value = Rgb(level, level, level);
        LutWriteEntry(e, keepsOthers ? Merge(LutReadEntry(e), value, form.component) : value);
    }
}

// One step of CYCLE: forward moves every entry's value to the next entry
// (entry 0 takes entry 255's), backward to the previous one.
void RotateTable(Component component, bool forward) {
    LutAccess access;
    // Every new value comes from this snapshot. Rotating in place would overwrite entries that
    // later ones still need.
    const Table before = ReadTable();
    // The wide stride applies only when all components turn together; a single component moves by
    // one entry even with the switch set.
    const int stride =
        component == Component::All && gShell.workaroundX ? kWorkaroundCycleStride : 1;
    // The shift leads from an entry to its source. Forward by one it is 255: entry 0 reads (0 +
    // 255) % 256 = 255, and entry 1 reads 256 % 256 = 0. Backward it is 1, so entry 255 reads
    // entry 0. Adding 256 - stride rather than subtracting the stride keeps the index from going
    // negative.
    const int shift = forward ? kLutEntries - stride : stride;
    Table after;
    for (int e = 0; e < kLutEntries; ++e)
        after[e] = Merge(before[e], before[(e + shift) % kLutEntries], component);
    WriteTable(after);
}

bool IsKey(const char* name, const char* key) {
    return strcmp(name, key) == 0;
}

// Holds no LutAccess of its own. RotateTable opens and closes one for each step, so a display that
// had the bypass on has it back while this waits for a key.
bool CycleTable(Component component) {
    if (!LogMessage(kClassOut, "Programming LUT...\nPress right arrow to step forward, left "
                               "arrow to step backward,\nReturn to continue and other keys to "
                               "exit\n"))
        return false;
    // RETURN before any arrow key runs forward; later it keeps the direction of the last arrow.
    bool forward = true;
    char key[kLineSize];
    for (;;) {
        ReadKeyName(key);
        const bool again = IsKey(key, "RETURN");
        if (!again && !IsKey(key, "LEFT") && !IsKey(key, "RIGHT")) return true;
        if (!again) forward = IsKey(key, "RIGHT");
        // RETURN keeps turning until a key comes, which step 2 then reads;
        // piped input that has ended can bring none, so it stops there.
        do {
            // An arrow key makes exactly one step, since `again` is false then and ends the loop
            // after its first round.
            RotateTable(component, forward);
            halDelayUs(kCycleStepUs);
        } while (again && !KeyWaiting() && !ConsoleNoMoreKeys() && !InterruptPending());
    }
}

bool DumpTable() {
    LutAccess access;
    for (int e = 0; e < kLutEntries; ++e) {
        const uint32_t rgb = LutReadEntry(e);
        // A new row starts at each eighth entry, headed by its index: L[00], L[08], up to L[F8].
        if (e % 8 == 0 && !LogMessage(kClassSet, "\nL[%02X]", e)) return false;
        if (!LogMessage(kClassSet, "  %02X%02X%02X", Red(rgb), Green(rgb), Blue(rgb))) return false;
    }
    return LogMessage(kClassSet, "\n");
}

// Writes one line an entry in the syntax the command itself takes, such as L 0C FF FF FF.
bool SaveTable(const char* name) {
    FILE* file = fopen(name, "w");
    if (!file)
        return LogMessage(kClassErr, "ERROR: Could not open file '%s' for binary writing.\n", name);
    bool written = true;
    {
        // The inner block restores the bypass before the file is closed and before any message is
        // printed.
        LutAccess access;
        for (int e = 0; e < kLutEntries && written; ++e) {
            const uint32_t rgb = LutReadEntry(e);
            written =
                fprintf(file, "L %02X %02X %02X %02X\n", e, Red(rgb), Green(rgb), Blue(rgb)) > 0;
        }
    }
    // fclose stands first so that the file is closed even after a failed write. Its result counts
    // as well, because buffered text may reach the disk only here.
    written = fclose(file) == 0 && written;
    if (!written)
        return LogMessage(kClassErr, "ERROR: Could not write file '%s': %s.\n", name,
                          strerror(errno));
    LogMessage(kClassSet, "%s  File write.\n", name);
    return true;
}

bool InvalidColor() {
    return LogMessage(kClassErr, "ERROR: Invalid color parameters for L command.");
}

// A component argument: "." keeps the current value (*keep set).
bool ParseComponent(const char* text, uint32_t* value, bool* keep) {
    *keep = strcmp(text, ".") == 0;
    // A kept component leaves *value alone. WriteOneEntry has preset it to 0 and fills it from the
    // old entry.
    if (*keep) return true;
    if (ParseNumericArgument(text, 16, value) != 0) return InvalidColor();
    // A wider value would spill into the next component of the entry word.
    if (*value > kMaxComponent)
        return LogMessage(kClassErr, "ERROR: LUT color component '%s' is greater than %02X.\n",
                          text, kMaxComponent);
    return true;
}

bool WriteOneEntry(int entry, char** components, ExprValue* result) {
    uint32_t value[3] = {};
    bool keep[3] = {};
    // All three components are parsed before access opens, so a bad one leaves both the table and
    // the bypass untouched.
    for (int i = 0; i < 3; ++i)
        if (!ParseComponent(components[i], &value[i], &keep[i])) return false;
    uint32_t rgb = Rgb(value[0], value[1], value[2]);
    {
        LutAccess access;
        // The old entry is read only if a dot asks for it. For L 0C . 34 . on an old value of
        // 0x112233, rgb starts as 0x003400, takes the old red to give 0x113400, then the old blue
        // to give 0x113433.
        if (keep[0] || keep[1] || keep[2]) {
            const uint32_t old = LutReadEntry(entry);
            constexpr Component kOrder[3] = {Component::Red, Component::Green, Component::Blue};
            for (int i = 0; i < 3; ++i)
                if (keep[i]) rgb = Merge(rgb, old, kOrder[i]);
        }
        LutWriteEntry(entry, rgb);
    }
    // The expression result is the whole packed entry as written, kept components included.
    result->number = rgb;
    return LogMessage(kClassSet, "       L[%02X] < %02X  %02X  %02X\n", entry, Red(rgb), Green(rgb),
                      Blue(rgb));
}

bool ReadOneEntry(int entry, ExprValue* result) {
    uint32_t rgb;
    {
        LutAccess access;
        rgb = LutReadEntry(entry);
    }
    result->number = rgb;
    return LogMessage(kClassSet, "       L[%02X] > %02X  %02X  %02X\n", entry, Red(rgb), Green(rgb),
                      Blue(rgb));
}

bool PrintLutHelp() {
    return PrintHelp({
        "\n",
        " L Index [Red Green Blue] [INIT|ZERO|CYCLE[RED|GREEN|BLUE]]\n",
        "\n",
        " Read/write Look-Up Table entries.\n",
        " Index      - The register index (hex).\n",
        " Red        - Set 8-bit LUT R component. Use '.' to retain value (hex).\n",
        " Green      - Set8-bit LUT G component. Use '.' to retain value (hex).\n",
        " Blue       - Set 8-bit LUT B component. Use '.' to retain value (hex).\n",
        " INIT       - Initialize LUT to default values.\n",
        " INITRED    - Init LUT R component to default values, retain G/B.\n",
        " INITGREEN  - Init LUT G component to default values, retain R/B.\n",
        " INITBLUE   - Init LUT B component to default values, retain R/G.\n",
        " ZERO       - Clear LUT to 0.\n",
        " ZERORED    - Clear LUT R component to 0, retain G/B.\n",
        " ZEROGREEN  - Clear LUT G component to 0, retain R/B.\n",
        " ZEROBLUE   - Clear LUT B component to 0, retain R/G.\n",
        " CYCLE      - Cycle through the LUT.\n",
        " CYCLERED   - Cycle through LUT R component, retain G/B.\n",
        " CYCLEGREEN - Cycle through LUT G component, retain R/B.\n",
        " CYCLEBLUE  - Cycle through LUT B component, retain R/G.\n",
        " \n",
        " Examples:\n",
        "   L                                        ' Dump contents of LUT\n",
        "   L 0C FF FF FF                            ' Write LUT RGB entry at 0Ch\n",
        "   L 0C . 34 .                              ' Write LUT G component at 0Ch\n",
        "   L 10                                     ' Read LUT entry at 10h\n",
        "   L INIT                                   ' Initialize LUT\n",
        "   L TEST.TXT                               ' Dump contents of LUT to file\n",
        " Notes:\n",
        "   1. To ensure proper access of LUT registers, software will automatically\n",
        "      enable and/or restore the LUTBypass register bit as necessary.\n",
    });
}

} // namespace

// An entry spans two index positions: entry 0x10 is words 0x20 and 0x21. The index is written
// before each data access, so nothing here relies on it advancing by itself.
uint32_t LutReadEntry(int entry) {
    const uint32_t word = 2 * static_cast<uint32_t>(entry);
    halWriteReg16(kRegLutIndex, word);
    const uint32_t redGreen = halReadReg16(kRegLutData);
    halWriteReg16(kRegLutIndex, word + 1);
    const uint32_t blue = halReadReg16(kRegLutData);
    // The first word holds red in its low byte and green in its high byte, the reverse of the
    // packed order: 0x2211 followed by 0x0033 gives 0x112233.
    return Rgb(redGreen & 0xFF, redGreen >> 8 & 0xFF, blue & 0xFF);
}

// Mirrors LutReadEntry: 0x112233 goes out as 0x2211, then 0x0033. Bits above the low 24 are
// dropped by the component helpers.
void LutWriteEntry(int entry, uint32_t rgb) {
    const uint32_t word = 2 * static_cast<uint32_t>(entry);
    halWriteReg16(kRegLutIndex, word);
    halWriteReg16(kRegLutData, Green(rgb) << 8 | Red(rgb));
    halWriteReg16(kRegLutIndex, word + 1);
    halWriteReg16(kRegLutData, Blue(rgb));
}

bool CmdLut(int argc, char** argv, ExprValue* result) {
    if (WantsHelp(argc, argv)) return PrintLutHelp();
    const char* first = Arg(argc, argv, 1);
    if (LutBypassed() &&
        !LogMessage(kClassOut,
                    "Warning: Display glitch will occur when the LUT is disabled for reg "
                    "access.\n\n"))
        return false;
    if (argc < 2) return DumpTable();
    if (const KeywordForm* form = FindKeywordForm(first)) {
        if (form->kind == KeywordForm::Cycle) return CycleTable(form->component);
        FillTable(*form);
        return true;
    }
    // Only a lone argument is tried as a file name, and the dot is what tells it from an index. In
    // the write form a dot can stand for a kept component instead.
    if (argc == 2 && strchr(first, '.')) return SaveTable(first);
    uint32_t index = 0;
    if (ParseNumericArgument(first, 16, &index) != 0)
        return LogMessage(kClassErr, "ERROR: Invalid parameter for L command.\n");
    // Checked while still unsigned, so FFFFFFFF is caught here instead of turning negative in the
    // cast below.
    if (index >= kLutEntries)
        return LogMessage(kClassErr, "ERROR: LUT index is greater than %02X.\n", kLutEntries - 1);
    const int entry = static_cast<int>(index);
    if (argc == 2) return ReadOneEntry(entry, result);
    // An index with only one or two components is refused rather than filled up with guesses;
    // words after blue are ignored.
    if (argc < 5)
        return LogMessage(kClassErr,
                          "ERROR: Require all three arguments (red green blue) for L command.");
    return WriteOneEntry(entry, argv + 2, result);
}
