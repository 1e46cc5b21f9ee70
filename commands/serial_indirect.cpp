/*
 * Drives a serial port by hand through the low four bits of the GPIOP status register, sending
 * 9-bit frames and sampling the data-in pin. CmdSerInit raises the three output lines; the clock
 * must be high before CmdSerialIndirect runs, as both transfer functions refuse to start
 * otherwise. Chip select is active low: a transfer clears it, the last frame or a read sets it
 * again, and it stays low between the frames of one command.
 */
#include "commands/serial_indirect.h"

#include "hal/controller_registers.h"
#include "hal/hal.h"
#include "shell/output.h"

namespace {

// The pins on GPIOP_STATUS. The clear masks are 16-bit words, so clearing a
// pin also clears bits 8 to 15 of the word written.
constexpr uint32_t kChipSelect = 0x01;
constexpr uint32_t kClock = 0x02;
constexpr uint32_t kDataOut = 0x04;
constexpr uint32_t kDataInBit = 3;
constexpr uint32_t kClearChipSelect = 0x00FE;
constexpr uint32_t kClearClock = 0x00FD;
constexpr uint32_t kClearDataOut = 0x00FB;
constexpr uint32_t kHalfBitUs = 10;
constexpr int kFrameBits = 9;

// True means the transfer must not start; the message has then been printed.
bool ClockLow(uint32_t status) {
    if ((status & kClock) != 0) return false;
    LogMessage(kClassOut, "ERROR: SCL line low before data send! Data not transfered\n");
    return true;
}

// One clock pulse on `word`: low, wait, high, wait.
void Pulse(uint32_t word) {
    halWriteReg16(kRegGpiopStatus, word & kClearClock);
    halDelayUs(kHalfBitUs);
    halWriteReg16(kRegGpiopStatus, word | kClock);
    halDelayUs(kHalfBitUs);
}

void WriteFrame(uint32_t value, bool last) {
    const uint32_t saved = halReadReg16(kRegGpiopStatus);
    if (ClockLow(saved)) return;
    uint32_t word = saved;
    if (word & kChipSelect) {
        word &= kClearChipSelect;
        halWriteReg16(kRegGpiopStatus, word);
    }
    // Highest bit first, and bits above 8 are not sent: 0x29 goes out as 0 0 0 1 0 1 0 0 1. Each
    // bit is on the data line before its pulse and holds through it.
    for (int bit = kFrameBits - 1; bit >= 0; --bit) {
        word = (value >> bit & 1) != 0 ? word | kDataOut : word & kClearDataOut;
        halWriteReg16(kRegGpiopStatus, word);
        Pulse(word);
    }
    // Built from the saved word, this also puts data out back as it was and leaves the clock high
    // for the next transfer.
    if (last) halWriteReg16(kRegGpiopStatus, saved | kChipSelect);
}

uint32_t ReadByte() {
    const uint32_t saved = halReadReg16(kRegGpiopStatus);
    if (ClockLow(saved)) return 0;
    uint32_t word = saved;
    if (word & kChipSelect) {
        word &= kClearChipSelect;
        halWriteReg16(kRegGpiopStatus, word);
    }
    word &= kClearDataOut;
    halWriteReg16(kRegGpiopStatus, word);
    uint32_t byte = 0;
    for (int bit = 7; bit >= 1; --bit) {
        Pulse(word);
        // Sampled after Pulse, with the clock high. A status of 0x000B has bit 3 set, so at bit 7
        // it adds 0x80.
        byte |= (halReadReg16(kRegGpiopStatus) >> kDataInBit & 1) << bit;
    }
    halWriteReg16(kRegGpiopStatus, saved | kChipSelect);
    return byte;
}

// The suffix's start position doubles as the length of the word before it, for the %*.*s fields.
int WordLength(const char* word) {
    return CommandSuffixStart(word);
}

} // namespace

bool CmdSerInit(int argc, char** argv, ExprValue* result) {
    result->isText = false;
    result->number = 0;
    if (WantsHelp(argc, argv)) {
        const int n = WordLength(argv[0]);
        return LogMessage(kClassOut, "\n") && LogMessage(kClassOut, " %*.*s\n\n", n, n, argv[0]) &&
               LogMessage(kClassOut,
                          " Initiliazes the GPIO lines for use as GPIO Serial Indirect port.\n");
    }
    halSetBitsReg16(kRegGpiopConfig, 0x08);
    // The low three bits are chip select, clock and data out. They go high here before the config
    // register gets the same bits below, and the high clock is what ClockLow asks for.
    halWriteReg16(kRegGpiopStatus, halReadReg16(kRegGpiopStatus) | 0x07);
    halWriteReg16(kRegGpiopPulldown, halReadReg16(kRegGpiopPulldown) & 0x00F8);
    halWriteReg16(kRegGpiopPosEdge, halReadReg16(kRegGpiopPosEdge) & 0x0008);
    halWriteReg16(kRegGpiopNegEdge, halReadReg16(kRegGpiopNegEdge) & 0x0008);
    halWriteReg16(kRegGpiopConfig, halReadReg16(kRegGpiopConfig) | 0x07);
    return true;
}

bool CmdSerialIndirect(int argc, char** argv, ExprValue* result) {
    result->isText = false;
    result->number = 0;
    if (WantsHelp(argc, argv)) {
        const int n = WordLength(argv[0]);
        return LogMessage(kClassOut, "\n") &&
               LogMessage(kClassOut, " %*.*s   [Data1 Data2 Data3 ...]\n\n", n, n, argv[0]) &&
               PrintHelp({" Writes the given Data sequence to a GPIO simulated Serial Indirect "
                          "port.\n\n",
                          " Data#         - Values to write to the serial port.\n", " Examples:\n",
                          "   si\n", "   si 29 01 11\n"});
    }
    if (argc < 2) {
        result->number = ReadByte();
        return LogMessage(kClassSet, "SI > %02X\n", result->number);
    }
    uint32_t values[kMaxValueList];
    int count = 0;
    // The whole list is parsed before the first frame, so a bad value sends nothing.
    if (const int bad = ParseValueList(values, &count, kDefaultRadix, 1, argc, argv); bad != 0)
        return LogMessage(kClassErr, "ERROR: '%s' isn't a valid data parameter.\n", argv[bad]);
    for (int i = 0; i < count; ++i) {
        WriteFrame(values[i], i + 1 == count);
        if (!LogMessage(kClassOut, "%04lX  '", static_cast<unsigned long>(values[i]))) return false;
    }
    return true;
}
