/*
 * Implements the commands that read, write, list, fill and re-read chip registers, through the
 * HAL's register calls or, for BAR, through the adapter bus. Each handler answers a help request
 * first, then parses its words into an index, a unit size and data, turns the unit into an access
 * width with AccessBits and does the accesses. The repeat commands share RepeatArgs and its
 * parsers, and the burst pair also builds a BurstBuffer. What one call leaves for the next lives
 * in gRegisterCommands. Output calls that return false end a command early.
 */
#include "commands/registers.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "chipdef/chipdef.h"
#include "hal/config_block.h"
#include "hal/hal.h"
#include "shell/arguments.h"
#include "shell/output.h"
#include "shell/text.h"

RegisterCommandState gRegisterCommands;

namespace {

// XFB and XRB put a cycle count of 0 ("for ever") in one burst of this many.
constexpr uint32_t kFillBurstForever = 0xFFFFF;
constexpr uint32_t kRereadBurstForever = 0xFFFFFF;

// PCI base-address registers a BAR window number may name.
constexpr uint32_t kBarWindowCount = 6;

// One XFB cycle line: the lead-in and at most kMaxValueList values of up to
// eight digits and a blank.
constexpr size_t kCycleLineSize = 40 + kMaxValueList * 9;

bool InvalidArgument() {
    return LogMessage(kClassErr, "ERROR: Invalid/missing argument.\n");
}

// Goes straight to the HAL, unlike the ChipDef member of the same name that ListAllRegisters uses.
// Widths other than 16 and 32 fall to the 8-bit access, in step with AccessBits.
uint32_t ReadRegister(uint32_t index, int bits) {
    switch (bits) {
    case 16:
        return halReadReg16(index);
    case 32:
        return halReadReg32(index);
    default:
        return halReadReg8(index);
    }
}

// The value is handed on uncut; the callers cut it themselves for display.
void WriteRegister(uint32_t index, uint32_t value, int bits) {
    switch (bits) {
    case 16:
        halWriteReg16(index, value);
        break;
    case 32:
        halWriteReg32(index, value);
        break;
    default:
        halWriteReg8(index, value);
        break;
    }
}

// A null `reserved` means the register is reserved nowhere, so it is tested before the product
// match. A register can apply to the current product and still stay off its list when that product
// is also named as reserved.
bool ListedInCategory(const RegisterRecord& r, const char* category) {
    return !r.fakeReg && r.category && EqualNoCase(r.category, category) &&
           TheChipDef().AppliesToProduct(r.product) &&
           !(r.reserved && TheChipDef().AppliesToProduct(r.reserved));
}

// XA prints one block per category with its heading, XB every register eight
// to a line.
bool ListAllRegisters(bool brief) {
    // Both widths feed the %0*X fields: with widths 2 and 4, register 0x1A holding 5 prints as
    // 1A=0005.
    const int indexWidth = TheChipDef().IndexWidth();
    const int valueWidth = TheChipDef().ValueWidth();
    int counter = 0;
    for (int c = 0; c < TheChipDef().CategoryCount(); ++c) {
        const CategoryRecord& category = TheChipDef().CategoryAt(c);
        // An entry without a key ends the list, even when CategoryCount is larger.
        if (!category.keyName) break;
        if (!brief) {
            if (!LogMessage(kClassOut, "\n%s Registers\n", category.name ? category.name : ""))
                return false;
            // XA restarts the count under each heading, so every block begins on a fresh row. XB
            // never resets it, and its rows run on across category borders.
            counter = 0;
        }
        for (int i = 0; i < TheChipDef().RegisterCount(); ++i) {
            const RegisterRecord& r = TheChipDef().RegisterAt(i);
            if (!ListedInCategory(r, category.keyName)) continue;
            // The separator goes before an entry, so the first one gets none. With counter at 7 a
            // blank precedes the eighth register; at 8 the remainder is 0 and a line break starts
            // the next row.
            if (counter != 0 && !LogMessage(kClassOut, "%s", counter % 8 ? " " : "\n"))
                return false;
            ++counter;
            if (!LogMessage(kClassOut, "%0*X=%0*X", indexWidth, r.reg, valueWidth,
                            TheChipDef().ReadRegister(r.reg)))
                return false;
        }
        if (!brief && !LogMessage(kClassOut, "\n")) return false;
    }
    // XB has not ended its last row yet, while XA closed each block inside the loop.
    return !brief || LogMessage(kClassOut, "\n");
}

// Only the kernel-driver transport maps a controller window into the
// process, and only window 0; it alone records a register address, at its
// window plus the register offset. The simulated controller's and the USB
// handles are no window a BAR may touch, also when a transport installed
// after the kernel driver's left its address behind.
bool BarWindowMapped(uint32_t window) {
    // Taking the offset off again must give the current handle: address 0x5080 with offset 0x80
    // gives 0x5000, which passes only while the handle is 0x5000. The test for 0 comes first,
    // since subtracting from 0 would wrap around.
    const uintptr_t registers = halRegisterAddress();
    return window == 0 && registers != 0 &&
           registers - gHclData.physRegOffset == halControllerHandle();
}

// On the kernel-driver transport the adapter-bus operations reach window 0
// directly at base + offset, and never outside the window.
uint32_t ReadWindow(uint32_t offset, int bits) {
    // CmdBar calls this only after BarWindowMapped has agreed. The window number is not passed on,
    // which works because window 0 is the only one accepted.
    switch (bits) {
    case 16:
        return halReadBus16(offset);
    case 32:
        return halReadBus32(offset);
    default:
        return halReadBus8(offset);
    }
}

void WriteWindow(uint32_t offset, uint32_t value, int bits) {
    switch (bits) {
    case 16:
        halWriteBus16(offset, value);
        break;
    case 32:
        halWriteBus32(offset, value);
        break;
    default:
        halWriteBus8(offset, value);
        break;
    }
}

// ---- Help -------------------------------------------------------------------

bool PrintRegisterHelp() {
    return PrintHelp(
        {"\n", " XA\n", " XB\n", " X8  [Index [Data]]\n", " X16 [Index [Data]]\n",
         " X32 [Index [Data]]\n", "\n", " Read/write to registers.\n",
         " A       - Display all registers.\n",
         " B       - Display all registers in a brief format.\n",
         " 8|16|32 - Unit size (8-bit|16-bit|32-bit). If the number is missing, this\n",
         "           command will use whatever unit size you used in your last\n",
         "           Register command (default:16-bit).\n",
         " Index   - The register index. If there is no index, the Register command\n",
         "           will read from the Index used in your last Register command.\n",
         " Data    - Value to write to REG[Index].\n"});
}

// XF and XFB share this text, so the word as typed is passed in for the usage lines.
bool PrintFillHelp(const char* word) {
    return LogMessage(kClassOut, "\n") &&
           PrintSizeVariantUsage(word, "Index Cycles Data1 [Data2 Data3 Data4 ...]") &&
           PrintHelp(
               {" Fills register with the given data.\n",
                " 8|16|32 - Unit size (8-bit|16-bit|32-bit). If the number is missing, this\n",
                "           command will use whatever unit size you used in your last Reg\n",
                "           Fill command (default:16-bit).\n",
                " Index   - The register index (hex).\n",
                " Cycles  - Number of cycles to repeat data pattern (hex).\n",
                "           To cycle forever, set Cycles to 0.\n",
                " Data#   - The values to fill memory with. If multiple values are given,\n",
                "           then the pattern will repeat through memory. Values can be\n",
                "           combinations of 'text' or numbers (BINi, OCTo, DECt, HEXh).\n"});
}

bool PrintRereadHelp(const char* word) {
    return LogMessage(kClassOut, "\n") && PrintSizeVariantUsage(word, "Index [Cycles]") &&
           PrintHelp({" Read specified register for specified amount of times.\n",
                      " 8|16|32 - Unit size (8-bit|16-bit|32-bit). If the number is missing, this\n"
                      "           command will use whatever unit size you used in your last "
                      "register read\n"
                      "           command (default:16-bit).\n"
                      " Index   - The register index (hex).\n"
                      " Cycles  - Number of cycles to repeat data pattern (hex).\n"
                      "           To cycle forever, set Cycles to 0.\n"});
}

bool PrintBarHelp() {
    return PrintHelp(
        {"\n", " BAR8  n [Index [Data]]\n", " BAR16 n [Index [Data]]\n",
         " BAR32 n [Index [Data]]\n", "\n",
         " Read/write to registers through PCI BAR (Base Address Register).\n",
         " 8|16|32 - Unit size (8-bit|16-bit|32-bit). If the number is missing, this\n",
         "           command will use whatever unit size you used in your last\n",
         "           Bar command (default:16-bit).\n",
         " n       - PCI base address register where n=0..5.\n",
         " Index   - The register index. If there is no index, the Bar command\n",
         "           will read from the Index used in your last Bar command.\n",
         " Data    - Value to write to register.\n"});
}

// ---- XF, XFB, XR, XRB arguments --------------------------------------------

struct RepeatArgs {
    uint32_t index = 0;
    // In bytes, as ParseUnitSuffix delivers it: 2 for a suffix of 16.
    int unit = 0;
    // 0 asks for an endless run; the burst commands swap it for a finite count before they size a
    // buffer.
    uint32_t cycles = 0;
    // Only the first `count` entries come from the command line. The line buffer of XFB is sized
    // for kMaxValueList values, so `count` must not exceed that.
    uint32_t values[kMaxValueList] = {};
    int count = 0;
};

// Index, unit suffix (from the default unit) and cycles; the fill and
// re-read commands check them in this order with the same messages.
// `cyclesArg` may be "" when `cyclesOptional` holds.
bool ParseRepeatHead(char** argv, const char* cyclesArg, bool cyclesOptional, int* unitState,
                     RepeatArgs* out) {
    // The index is read as hex, so 10 names register 0x10.
    if (ParseNumericArgument(argv[1], 16, &out->index) != 0)
        return LogMessage(kClassErr, "ERROR: '%s' isn't a valid register index.\n", argv[1]);
    out->unit = DefaultRegisterUnit();
    // The word xf16 sets the unit to 2, while plain xf keeps the default. The unit is recorded
    // before the cycles are parsed, so a bad cycle count still leaves it changed in the state.
    if (!ParseUnitSuffix(argv[0], &out->unit)) return BadCommandWord(argv[0]);
    *unitState = out->unit;
    // Leaves out->cycles alone, so a count the caller put there beforehand stands. ParseRereadArgs
    // relies on this.
    if (cyclesOptional && cyclesArg[0] == '\0') return true;
    if (ParseNumericArgument(cyclesArg, 16, &out->cycles) != 0)
        return LogMessage(kClassErr, "ERROR: '%s' isn't a valid length.\n", cyclesArg);
    return true;
}

bool ParseFillArgs(int argc, char** argv, RepeatArgs* out) {
    // The four are the command word, the index, the cycles and at least one value.
    if (argc < 4) return LogMessage(kClassErr, "ERROR: Not enough arguments.\n");
    RegisterCommandState& state = gRegisterCommands;
    if (!ParseRepeatHead(argv, argv[2], false, &state.fillUnit, out)) return false;
    // The return value is the position of the argument that failed. 0 can stand for success
    // because position 0 holds the command word.
    const int bad = ParseValueList(out->values, &out->count, 16, 3, argc, argv);
    if (bad != 0)
        return LogMessage(kClassErr, "ERROR: '%s' isn't a valid data parameter.\n", argv[bad]);
    return true;
}

bool ParseRereadArgs(int argc, char** argv, RepeatArgs* out) {
    if (argc < 2) return LogMessage(kClassErr, "ERROR: Not enough arguments.\n");
    RegisterCommandState& state = gRegisterCommands;
    // Preset before ParseRepeatHead, which overwrites it only when a count was typed. After XR 10
    // 5, a plain XR 20 therefore reads five times.
    out->cycles = state.rereadCycles;
    return ParseRepeatHead(argv, Arg(argc, argv, 2), true, &state.rereadUnit, out);
}

// Storage for one burst: cycles x unit x values bytes, failing (null) when
// that product does not fit 64 bits, the burst count does not fit the HAL's
// 32 bits, or the allocation fails. Any of the 8-, 16- and 32-bit views may
// use it.
class BurstBuffer {
  public:
    // Each multiplication is checked, and a failure leaves data_ null for ok() to report. Cycles
    // 0xFFFFF with two 2-byte values give a count of 2097150 and 4194300 bytes. Cycles 0xFFFFFFFF
    // with two values exceed the 32-bit count, so nothing is allocated.
    BurstBuffer(uint64_t cycles, int unit, uint64_t values) {
        uint64_t count = 0, bytes = 0;
        if (__builtin_mul_overflow(cycles, values, &count) || count > UINT32_MAX ||
            __builtin_mul_overflow(count, static_cast<uint64_t>(unit), &bytes) || bytes > SIZE_MAX)
            return;
        // Plain operator new aligns the block well enough for the 32-bit view, and the nothrow
        // form gives null instead of an exception, so ok() covers this failure too.
        data_ = ::operator new(static_cast<size_t>(bytes), std::nothrow);
    }
    ~BurstBuffer() { ::operator delete(data_); }
    // The object owns its block; a copy would make two destructors free the same storage.
    BurstBuffer(const BurstBuffer&) = delete;
    BurstBuffer& operator=(const BurstBuffer&) = delete;

    bool ok() const { return data_ != nullptr; }
    // The three views start at the same address and are indexed by element, not by byte, so one
    // transfer must stay with one view.
    uint8_t* bytes() const { return static_cast<uint8_t*>(data_); }
    uint16_t* words() const { return static_cast<uint16_t*>(data_); }
    uint32_t* longs() const { return static_cast<uint32_t*>(data_); }

  private:
    void* data_ = nullptr;
};

} // namespace

// The chip definition's register value width in hex digits, two to a byte.
int DefaultRegisterUnit() {
    // A width of 4 digits gives a unit of 2, which AccessBits turns into 16-bit accesses.
    return TheChipDef().ValueWidth() / 2;
}

void ResetRegisterCommandState() {
    // A fresh object brings back the field initialisers: indexes 0, cycle counts 1 and units 0, so
    // the next X or BAR starts from the chip's default unit.
    gRegisterCommands = RegisterCommandState{};
}

// `buffer` needs kBinaryTextSize bytes: at 32 bits the digits, 7 dashes and the terminator fill
// all 40.
char* FormatGroupedBinary(char* buffer, uint32_t value, int bits) {
    char digits[kBinaryTextSize];
    FormatNumber(digits, CutToBits(value, bits), 2, bits);
    if (bits < 16) {
        strcpy(buffer, digits);
        return buffer;
    }
    char* out = buffer;
    for (int i = 0; digits[i] != '\0'; ++i) {
        // A dash precedes digits 4, 8, 12 and so on, counted from 0, but not the first, so 0xA5F0
        // becomes 1010-0101-1111-0000.
        if (i > 0 && i % 4 == 0) *out++ = '-';
        *out++ = digits[i];
    }
    *out = '\0';
    return buffer;
}

bool PrintRegisterRead(const char* prefix, uint32_t index, uint32_t value, int bits) {
    // Cutting first keeps the three forms in step: 0x1234 shown at 8 bits is 34 in hex, 00110100
    // in binary and 52 in decimal. The b and t after the numbers are plain letters, not part of
    // the conversions.
    value = CutToBits(value, bits);
    char binary[kBinaryTextSize];
    FormatGroupedBinary(binary, value, bits);
    switch (bits) {
    case 16:
        return LogMessage(kClassSet, "%s[%02X] > %04X  %sb %3ut\n", prefix, index, value, binary,
                          value);
    case 32:
        return LogMessage(kClassSet, "%s[%02X] > %08lX  %sb %lut\n", prefix, index,
                          static_cast<unsigned long>(value), binary,
                          static_cast<unsigned long>(value));
    default:
        return LogMessage(kClassSet, "%s[%02X] > %02X  %sb %3ut\n", prefix, index, value, binary,
                          value);
    }
}

bool PrintRegisterWrite(const char* prefix, uint32_t index, uint32_t value, int bits) {
    // Shows what fits the access width: data 0x1FF at 8 bits prints as FF.
    value = CutToBits(value, bits);
    switch (bits) {
    case 16:
        return LogMessage(kClassSet, "%s[%02X] < %04X\n", prefix, index, value);
    case 32:
        return LogMessage(kClassSet, "%s[%02X] < %08lX\n", prefix, index,
                          static_cast<unsigned long>(value));
    default:
        return LogMessage(kClassSet, "%s[%02X] < %02X\n", prefix, index, value);
    }
}

bool CmdRegister(int argc, char** argv, ExprValue* result) {
    if (WantsHelp(argc, argv)) return PrintRegisterHelp();
    const char* word = argv[0];
    // The second character picks the form: a or b lists, while nothing or a digit that can open 8,
    // 16 or 32 goes on to a single access. Testing for an empty word keeps word[1] from being read
    // past the terminator.
    const char second = word[0] != '\0' ? word[1] : '\0';
    if (second == 'a' || second == 'b') {
        if (argc > 1) return InvalidArgument();
        return ListAllRegisters(second == 'b');
    }
    if (second != '\0' && second != '1' && second != '3' && second != '8') return InvalidArgument();

    RegisterCommandState& state = gRegisterCommands;
    uint32_t index = state.xIndex;
    // A plain X reuses the last index and unit. Typing an index drops the remembered unit for the
    // chip's default, and a suffix overrides either: after X8 10, plain X reads 8 bits at 0x10,
    // but X 10 uses the default width.
    int unit = state.xUnit ? state.xUnit : DefaultRegisterUnit();
    if (argc > 1) {
        if (ParseNumericArgument(argv[1], 16, &index) != 0) return InvalidArgument();
        unit = DefaultRegisterUnit();
    }
    if (!ParseUnitSuffix(word, &unit)) return InvalidArgument();
    // Kept even if the data then fails to parse, whereas the index is saved only after the access
    // and its output have succeeded.
    state.xUnit = unit;
    const int bits = AccessBits(unit);
    if (argc > 2) {
        uint32_t data = 0;
        // Parsed before the write, so bad data leaves the register untouched.
        if (ParseNumericArgument(argv[2], 16, &data) != 0) return InvalidArgument();
        WriteRegister(index, data, bits);
        if (!PrintRegisterWrite("", index, data, bits)) return false;
    } else {
        // The assignment form stores the value shown.
        const uint32_t value = CutToBits(ReadRegister(index, bits), bits);
        // Set before printing, so the value is there even when the output is broken off. A write
        // leaves `result` as it was.
        SetNumber(result, value);
        if (!PrintRegisterRead("", index, value, bits)) return false;
    }
    state.xIndex = index;
    return true;
}

bool CmdRegisterFill(int argc, char** argv, ExprValue* /*result*/) {
    if (WantsHelp(argc, argv)) return PrintFillHelp(argv[0]);
    RepeatArgs args;
    if (!ParseFillArgs(argc, argv, &args)) return false;
    RegisterCommandState& state = gRegisterCommands;
    state.fillIndex = args.index;
    state.fillCycles = args.cycles;

    const int bits = AccessBits(args.unit);
    if (!LogMessage(kClassSet, "\n")) return false;
    // A 64-bit count: cycles FFFFFFFF must end, and only cycles 0 is endless.
    for (uint64_t cycle = 1; args.cycles == 0 || cycle <= args.cycles; ++cycle) {
        // The carriage return puts each cycle's line over the one before. The counter is cut to 32
        // bits for display, so an endless run shows 00000000 after FFFFFFFF.
        if (!LogMessage(kClassSet, "\rCycle:%08lX   REG[%04lX] <",
                        static_cast<unsigned long>(static_cast<uint32_t>(cycle)),
                        static_cast<unsigned long>(args.index)))
            return false;
        for (int i = 0; i < args.count; ++i) {
            const uint32_t value = CutToBits(args.values[i], bits);
            // The write comes before its display, so breaking off the output does not undo the
            // value just shown.
            WriteRegister(args.index, args.values[i], bits);
            bool shown = true;
            switch (bits) {
            case 16:
                shown = LogMessage(kClassSet, " %04X", value);
                break;
            case 32:
                shown = LogMessage(kClassSet, " %08lX", static_cast<unsigned long>(value));
                break;
            default:
                shown = LogMessage(kClassSet, " %02X", value);
                break;
            }
            if (!shown) return false;
        }
    }
    return LogMessage(kClassSet, "\n");
}

bool CmdRegisterReread(int argc, char** argv, ExprValue* /*result*/) {
    if (WantsHelp(argc, argv)) return PrintRereadHelp(argv[0]);
    RepeatArgs args;
    if (!ParseRereadArgs(argc, argv, &args)) return false;
    RegisterCommandState& state = gRegisterCommands;
    state.rereadIndex = args.index;
    // Saved as typed, also when it is 0: a later XR without a count is endless again, and XRB
    // replaces the 0 with its own limit.
    state.rereadCycles = args.cycles;

    const int bits = AccessBits(args.unit);
    for (uint64_t read = 1; args.cycles == 0 || read <= args.cycles; ++read) {
        // The register is read on every pass; the console mask decides only whether the line is
        // printed.
        const uint32_t value = ReadRegister(args.index, bits);
        if ((EffectiveConsoleMask() & kClassOut) &&
            !LogMessage(kClassSet, "\n%10u: REG[%04Xh]=%2Xh", static_cast<uint32_t>(read),
                        args.index, value))
            return false;
    }
    return LogMessage(kClassSet, "\n");
}

bool CmdRegisterFillBurst(int argc, char** argv, ExprValue* /*result*/) {
    if (WantsHelp(argc, argv)) return PrintFillHelp(argv[0]);
    RepeatArgs args;
    if (!ParseFillArgs(argc, argv, &args)) return false;
    // The buffer holds the whole run, so an endless count must become finite before BurstBuffer is
    // built.
    if (args.cycles == 0) args.cycles = kFillBurstForever;
    RegisterCommandState& state = gRegisterCommands;
    state.fillIndex = args.index;
    state.fillCycles = args.cycles;

    BurstBuffer buffer(args.cycles, args.unit, static_cast<uint64_t>(args.count));
    if (!buffer.ok()) return NoMemory();
    const int bits = AccessBits(args.unit);
    if (!LogMessage(kClassSet, "\n")) return false;
    // Runs on across the cycles, which lays the pattern end to end: values 1 and 2 with 3 cycles
    // fill six elements, 1 2 1 2 1 2.
    size_t filled = 0;
    // Only the buffer is filled here. The register is written after the loop, so breaking off the
    // cycle lines leaves it untouched.
    for (uint64_t cycle = 1; cycle <= args.cycles; ++cycle) {
        char line[kCycleLineSize];
        // The lead-in takes at most 33 characters with an eight-digit index, and each value at
        // most nine. The line therefore fits kCycleLineSize, and the remaining size computed below
        // cannot wrap.
        int length =
            snprintf(line, sizeof line, "\rCycle:%08lX   REG[%04lX] <",
                     static_cast<unsigned long>(cycle), static_cast<unsigned long>(args.index));
        for (int i = 0; i < args.count; ++i, ++filled) {
            const uint32_t value = CutToBits(args.values[i], bits);
            switch (bits) {
            case 16:
                buffer.words()[filled] = static_cast<uint16_t>(value);
                break;
            case 32:
                buffer.longs()[filled] = value;
                break;
            default:
                buffer.bytes()[filled] = static_cast<uint8_t>(value);
                break;
            }
            length +=
                snprintf(line + length, sizeof line - static_cast<size_t>(length), " %04X", value);
        }
        if (!LogMessage(kClassSet, "%s\n", line)) return false;
    }
    // The cast loses nothing: `filled` ends at cycles times count, and BurstBuffer refused
    // products above UINT32_MAX.
    const uint32_t count = static_cast<uint32_t>(filled);
    // At 32 bits no transfer takes place; the HAL's message is printed and the result of that call
    // decides the command's.
    bool ok = true;
    if (bits == 16)
        halWriteRegBurst16(args.index, buffer.words(), count);
    else if (bits == 8)
        halWriteRegBurst8(args.index, buffer.bytes(), count);
    else
        ok = LogMessage(kClassErr, "%s", halBurstWrite32Message());
    // The line end stands first in the expression so that it is printed even when `ok` is false.
    return LogMessage(kClassSet, "\n") && ok;
}

bool CmdRegisterRereadBurst(int argc, char** argv, ExprValue* /*result*/) {
    if (WantsHelp(argc, argv)) return PrintRereadHelp(argv[0]);
    RepeatArgs args;
    if (!ParseRereadArgs(argc, argv, &args)) return false;
    if (args.cycles == 0) args.cycles = kRereadBurstForever;
    RegisterCommandState& state = gRegisterCommands;
    state.rereadIndex = args.index;
    // Holds the replacement when 0 was typed, so a later XR or XRB without a count reads 0xFFFFFF
    // times.
    state.rereadCycles = args.cycles;

    BurstBuffer buffer(args.cycles, args.unit, 1);
    if (!buffer.ok()) return NoMemory();
    const int bits = AccessBits(args.unit);
    // Must leave before the transfer below, whose else branch would treat 32 bits as 8.
    if (bits == 32) {
        LogMessage(kClassErr, "%s", halBurstRead32Message());
        LogMessage(kClassSet, "\n");
        return false;
    }
    // A transport may leave the buffer as it was; it then lists zeros.
    memset(buffer.bytes(), 0, static_cast<size_t>(args.cycles) * static_cast<size_t>(bits / 8));
    if (bits == 16)
        halReadRegBurst16(args.index, buffer.words(), args.cycles);
    else
        halReadRegBurst8(args.index, buffer.bytes(), args.cycles);
    if (EffectiveConsoleMask() & kClassOut) {
        // The listing starts after the whole transfer, so breaking it off does not shorten the
        // reading.
        for (uint32_t i = 0; i < args.cycles; ++i) {
            const bool shown =
                bits == 16 ? LogMessage(kClassSet, "\n%10u: REG[%04Xh]=%04Xh", i + 1, args.index,
                                        static_cast<uint32_t>(buffer.words()[i]))
                           : LogMessage(kClassSet, "\n%10u: REG[%04Xh]=%02Xh", i + 1, args.index,
                                        static_cast<uint32_t>(buffer.bytes()[i]));
            if (!shown) return false;
        }
    }
    return LogMessage(kClassSet, "\n");
}

bool CmdBar(int argc, char** argv, ExprValue* result) {
    if (WantsHelp(argc, argv)) return PrintBarHelp();
    uint32_t window = 0;
    // The window number is decimal, unlike the index and the data, which are hex.
    if (argc < 2 || ParseNumericArgument(argv[1], 10, &window) != 0 || window >= kBarWindowCount)
        return InvalidArgument();
    RegisterCommandState& state = gRegisterCommands;
    // All windows share this one index and unit, kept apart from those of X: after BAR16 0 20, a
    // plain BAR 0 reads 16 bits at 0x20 again.
    uint32_t index = state.barIndex;
    int unit = state.barUnit ? state.barUnit : DefaultRegisterUnit();
    if (argc > 2) {
        if (ParseNumericArgument(argv[2], 16, &index) != 0) return InvalidArgument();
        unit = DefaultRegisterUnit();
    }
    if (!ParseUnitSuffix(argv[0], &unit)) return InvalidArgument();
    state.barUnit = unit;
    uint32_t data = 0;
    const bool write = argc > 3;
    // All arguments are parsed before the window test, so a malformed one is reported on every
    // transport and never leads to an access.
    if (write && ParseNumericArgument(argv[3], 16, &data) != 0) return InvalidArgument();

    if (!BarWindowMapped(window))
        return LogMessage(kClassErr, "ERROR: BAR%d is not mapped on this transport.\n",
                          static_cast<int>(window));
    char prefix[16];
    snprintf(prefix, sizeof prefix, "BAR%d ", static_cast<int>(window));
    const int bits = AccessBits(unit);
    if (write) {
        WriteWindow(index, data, bits);
        if (!PrintRegisterWrite(prefix, index, data, bits)) return false;
    } else {
        const uint32_t value = CutToBits(ReadWindow(index, bits), bits);
        SetNumber(result, value);
        if (!PrintRegisterRead(prefix, index, value, bits)) return false;
    }
    // Reached only after a completed access and its output; a call that fails keeps the old index.
    state.barIndex = index;
    return true;
}
