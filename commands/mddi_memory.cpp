#include "commands/mddi_memory.h"

#include <algorithm>

#include "commands/registers.h"
#include "hal/config_block.h"
#include "hal/hal.h"
#include "shell/arguments.h"
#include "shell/keys.h"
#include "shell/output.h"

MddiMemoryState gMddiMemory;

const MemorySpace kAdapterBus = {halReadBus8,  halReadBus16,  halReadBus32,
                                 halWriteBus8, halWriteBus16, halWriteBus32};

namespace {

constexpr uint32_t kWordsPerBoardLock = 256;

bool BadAddress(const char* text) {
    return LogMessage(kClassErr, "ERROR: '%s' isn't a valid address.\n", text);
}

bool InvalidArgument() {
    return LogMessage(kClassErr, "ERROR: Invalid/missing argument.\n");
}

uint32_t ReadBus(uint32_t address, int bits) {
    return CutToBits(kAdapterBus.reader(bits)(address), bits);
}

int WordLength(const char* word) {
    return CommandSuffixStart(word);
}

bool PrintReadHelp(const char* word) {
    const int n = WordLength(word);
    return LogMessage(kClassOut, "\n") &&
           LogMessage(kClassOut, " %*.*s   [Addr1 Addr2 Addr3 ...]\n", n, n, word) &&
           LogMessage(kClassOut, " %*.*s16 [Addr1 Addr2 Addr3 ...]\n\n", n, n, word) &&
           LogMessage(kClassOut, " %*.*s32 [Addr1 Addr2 Addr3 ...]\n\n", n, n, word) &&
           PrintHelp(
               {" Reads memory from the Addr locations given.\n",
                " 16|32   - Unit size (16-bit|32-bit). If the number is missing, this\n",
                "           command will use whatever unit size you used in your last Read\n",
                "           command (default:16-bit).\n",
                "           32-bit reading is actually 2 times 16-bit reading.\n",
                " Addr#   - The address to read data from. Multiple addresses can be given.\n"});
}

bool PrintWriteHelp(const char* word) {
    const int n = WordLength(word);
    const char* tail = "[StartAddr [Data1 Data2 Data3 Data4 ...]]";
    return LogMessage(kClassOut, "\n") &&
           LogMessage(kClassOut, " %*.*s   %s\n", n, n, word, tail) &&
           LogMessage(kClassOut, " %*.*s16 %s\n", n, n, word, tail) &&
           LogMessage(kClassOut, " %*.*s32 %s\n", n, n, word, tail) &&
           PrintHelp(
               {" Writes the given Data sequence to memory starting at StartAddr location.\n",
                " 16|32      - Unit size (16-bit|32-bit). If the number is missing, this\n",
                "             command will use whatever unit size you used in your last Write\n",
                "             command (default:16-bit).\n",
                "             32-bit write is actually 2 times 16-bit write.\n"}) &&
           PrintWriteHelpTail();
}

bool PrintDumpHelp(const char* word) {
    const int n = WordLength(word);
    return LogMessage(kClassOut, "\n") &&
           LogMessage(kClassOut, " %*.*s   [StartAddr [EndAddr|Len]]\n", n, n, word) &&
           LogMessage(kClassOut, " %*.*s16 [StartAddr [EndAddr|Len]]\n", n, n, word) &&
           PrintHelp(
               {" Shows a memory dump starting at StartAddr.\n",
                " 16\t\t  - Unit size (16-bit). If the number is missing, this\n",
                "               command will use whatever unit size you used in your last Dump\n",
                "               command (default:16-bit).\n"}) &&
           PrintDumpHelpTail();
}

bool PrintFillHelp(const char* word) {
    const int n = WordLength(word);
    const char* tail = "StartAddr EndAddr|Len Data1 [Data2 Data3 Data4 ...]";
    return LogMessage(kClassOut, "\n") &&
           LogMessage(kClassOut, " %*.*s   %s\n", n, n, word, tail) &&
           LogMessage(kClassOut, " %*.*s16 %s\n", n, n, word, tail) &&
           LogMessage(kClassOut, " %*.*s32 %s\n\n", n, n, word, tail) &&
           PrintHelp(
               {" Fills memory with the given data.\n",
                " 16|32       - Unit size (16-bit|32-bit). If the number is missing, this\n"}) &&
           PrintFillHelpTail();
}

bool PrintRegisterHelp() {
    return PrintHelp({"\n", " MX8  [Index [Data]]\n", " MX16 [Index [Data]]\n",
                      " MX32 [Index [Data]]\n", "\n", " Read/write to registers.\n",
                      " 16|32   - Unit size (16-bit|32-bit). If the number is missing, this\n",
                      "           command will use default:16-bit.\n",
                      "         - 32-bit read/write consists of 2 16-bit read/writes.\n",
                      " Index   - The register index. If there is no index, the Register command\n",
                      "           will read from the Index used in your last Register command.\n",
                      " Data    - Value to write to REG[Index].\n"});
}

// The units MD works in: an unset unit is the default register unit, and
// the dump shows the bus's access width.
int DumpUnit(int unit) {
    return BusAccessBits(unit != 0 ? unit : DefaultRegisterUnit()) / 8;
}

} // namespace

void ResetMddiMemoryState() {
    gMddiMemory = MddiMemoryState{};
}

bool RequireMddiInterface() {
    if (gHclData.halFlags & hxfINTERFACE_MDDI) return true;
    return LogMessage(kClassErr, "ERROR: TESK is not configured for MDDI.\n");
}

bool CmdMddiRead(int argc, char** argv, ExprValue* result) {
    if (!RequireMddiInterface()) return false;
    if (WantsHelp(argc, argv)) return PrintReadHelp(argv[0]);
    MemoryCursor& cursor = gMddiMemory.read;
    if (!ParseUnitSuffix(argv[0], &cursor.unit)) return BadCommandWord(argv[0]);
    const int bits = cursor.unit == 4 ? 32 : 16;
    if (argc < 2 || argv[1][0] == '.') {
        const uint32_t value = ReadBus(cursor.next, bits);
        SetNumber(result, value);
        return PrintLocationLine(cursor.next, value, bits, false);
    }
    uint32_t first = 0;
    for (int i = 1; i < argc; ++i) {
        uint32_t address = 0;
        if (ParseNumericArgument(argv[i], 16, &address) != 0) return BadAddress(argv[i]);
        if (i == 1) first = address;
        const uint32_t value = ReadBus(address, bits);
        if (argc == 2) SetNumber(result, value);
        if (!PrintLocationLine(address, value, bits, false)) return false;
    }
    cursor.next = first;
    return true;
}

bool CmdMddiWrite(int argc, char** argv, ExprValue* /*result*/) {
    if (!RequireMddiInterface()) return false;
    if (WantsHelp(argc, argv)) return PrintWriteHelp(argv[0]);
    MemoryCursor& cursor = gMddiMemory.write;
    if (!ParseUnitSuffix(argv[0], &cursor.unit)) return BadCommandWord(argv[0]);
    const int bits = BusAccessBits(cursor.unit);
    return WriteMemoryValues(kAdapterBus, &cursor, bits, bits / 8, argc, argv);
}

bool CmdMddiDump(int argc, char** argv, ExprValue* /*result*/) {
    if (!RequireMddiInterface()) return false;
    if (WantsHelp(argc, argv)) return PrintDumpHelp(argv[0]);
    MemoryCursor& cursor = gMddiMemory.dump;
    int unit = cursor.unit != 0 ? cursor.unit : DefaultRegisterUnit();
    if (!ParseUnitSuffix(argv[0], &unit)) return BadCommandWord(argv[0]);
    cursor.unit = unit;
    const char* startText = Arg(argc, argv, 1);
    const char* endText = Arg(argc, argv, 2);
    uint32_t start = 0, length = 0;
    if (!ParseStartAddress(startText, cursor.next, cursor.length, &start))
        return BadStartAddress(startText);
    if (!ParseEndOrLength(endText, start, unit, static_cast<uint32_t>(cursor.length), &length))
        return BadEndOrLength(endText);
    if (!DumpMemory(kAdapterBus, start, length, DumpUnit(unit), true)) return false;
    cursor.next = start + length;
    cursor.length = length;
    return true;
}

bool CmdMddiFill(int argc, char** argv, ExprValue* /*result*/) {
    if (!RequireMddiInterface()) return false;
    if (WantsHelp(argc, argv)) return PrintFillHelp(argv[0]);
    MemoryCursor& cursor = gMddiMemory.fill;
    RangeArgs args;
    if (!ParseRangeAndData(argc, argv, &cursor, &args)) return false;
    // Whatever unit gave the length, the host takes 16-bit words.
    cursor.unit = 2;
    // The pattern is written as it repeats, a batch under each hold of the
    // board lock: a length near 4 GB needs no buffer of its size, and Ctrl-C
    // (or output that can no longer be written) stops it between batches.
    const uint32_t words = args.length / 2;
    uint32_t written = 0;
    int value = 0;
    while (written < words && !InterruptPending()) {
        const uint32_t batchEnd = written + std::min(kWordsPerBoardLock, words - written);
        halLockBoard(true);
        for (; written < batchEnd; ++written) {
            halWriteBus16(args.start + 2 * written, static_cast<uint16_t>(args.values[value]));
            if (++value == args.count) value = 0;
        }
        halLockBoard(false);
    }
    cursor.next = args.start + 2 * written;
    cursor.length = 2 * written;
    return written == words;
}

bool CmdMddiRegister(int argc, char** argv, ExprValue* result) {
    if (!RequireMddiInterface()) return false;
    if (WantsHelp(argc, argv)) return PrintRegisterHelp();
    const char* word = argv[0];
    const char third = word[0] != '\0' && word[1] != '\0' ? word[2] : '\0';
    if (third != '\0' && third != '1' && third != '3' && third != '8') return InvalidArgument();
    uint32_t index = gMddiMemory.registerIndex;
    int unit = gMddiMemory.registerUnit ? gMddiMemory.registerUnit : DefaultRegisterUnit();
    if (argc > 1) {
        if (ParseNumericArgument(argv[1], 16, &index) != 0) return InvalidArgument();
        unit = DefaultRegisterUnit();
    }
    if (!ParseUnitSuffix(word, &unit)) return InvalidArgument();
    gMddiMemory.registerUnit = unit;
    const int bits = unit == 4 ? 32 : 16;
    if (argc > 2) {
        uint32_t data = 0;
        if (ParseNumericArgument(argv[2], 16, &data) != 0) return InvalidArgument();
        kAdapterBus.writer(bits)(index, data);
        if (!PrintRegisterWrite("", index, data, bits)) return false;
    } else {
        const uint32_t value = ReadBus(index, bits);
        SetNumber(result, value);
        if (!PrintRegisterRead("", index, value, bits)) return false;
    }
    gMddiMemory.registerIndex = index;
    return true;
}
