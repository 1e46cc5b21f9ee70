// Controller initialisation from the configuration block: the software
// reset, the register init table, the panel sequences and the memory clear.
#include "hal/config_block.h"
#include "hal/controller_registers.h"
#include "hal/hal.h"
#include "hal/hal_transport.h"
#include "shell/output.h"

namespace {

constexpr uint32_t kInitNoReset = 0x0001;
constexpr uint32_t kInitNoRegisters = 0x0010;
constexpr uint32_t kInitNoPanels = 0x0020;
constexpr uint32_t kInitNoMemoryClear = 0x0080;
constexpr uint32_t kInitNoConfigCheck = 0x8000;
constexpr uint32_t kInitInvertedForm = 0x80F10000;
constexpr uint32_t kInitInvertedMask = 0x80F1;

constexpr uint32_t kSoftwareResetDelayUs = 500;
constexpr uint32_t kMemoryClearWords = 0xA0000; // 2.5 MB from address 0

// The register table's back-to-back polls give up after this long (the
// messages name it), leaving the unspecified error as last error.
constexpr uint32_t kReadyPollLimitMs = 1000;
constexpr uint32_t kDramReady = 0x1;
constexpr uint32_t kPllLocked = 0x100;
constexpr uint32_t kUpdateBit = 0x4000; // DISPLAY_MODE_0 bit 14 latches the settings

// Panel interface.
constexpr uint32_t kGpioLines = 0x7;
constexpr uint32_t kGpioSelect = 0x1; // chip select, active low
constexpr uint32_t kGpioClock = 0x2;
constexpr uint32_t kGpioData = 0x4;
constexpr uint32_t kSerialBits = 9;
constexpr uint32_t kSerialHalfClockUs = 10;
constexpr uint32_t kPanelLcd2 = 0x40;
constexpr uint32_t kPanelBusy = 0x10;
constexpr uint32_t kPanelWaitMs = 1000;
constexpr uint32_t kPanelSelectBits = 0x300;

// Polls `reg` back to back until `bit` reads set; false when the limit
// expires first.
bool PollUntilSet(uint32_t reg, uint32_t bit) {
    const uint32_t start = halGetTickMs();
    while ((halReadReg16(reg) & bit) == 0)
        if (halGetTickMs() - start >= kReadyPollLimitMs) return false;
    return true;
}

// Runs the register init table. False when a ready poll timed out: the
// entries after it assume that its condition was met, so the table stops.
bool RunRegisterTable(const hxHclData& config) {
    for (const auto& entry : config.regInit) {
        const uint16_t reg = entry[0];
        const uint16_t value = entry[1];
        if (reg == kRegInitEnd) break;
        if (reg < VQC_REGRESERVED) {
            halWriteReg16(reg, value);
        } else if (reg == VQC_REGWAITDRAM) {
            if (!PollUntilSet(kRegSdramStatus, kDramReady)) {
                LogMessage(kClassErr, "ERROR: DRAM not ready (register 0094h bit 0 still clear "
                                      "after 1000 ms).\n");
                return false;
            }
        } else if (reg == VQC_REGWAITPLL) {
            if ((halReadReg16(kRegClockSource) & 3) == 2 &&
                !PollUntilSet(kRegPowerSave, kPllLocked)) {
                LogMessage(kClassErr, "ERROR: PLL not locked (register 002Ch bit 8 still clear "
                                      "after 1000 ms).\n");
                return false;
            }
        } else if (reg == VQC_REGUPDATE) {
            if (value & kUpdateBit) halSetBitsReg16(kRegDisplayMode0, kUpdateBit);
        }
    }
    return true;
}

bool WaitPanelReady() {
    return halWaitRegBitsClear(kRegLcd2FrameXfer, kPanelBusy, 0, kPanelWaitMs);
}

// Sends the COMMAND entries of `sequence` over the three GPIO lines of
// GPIOP_STATUS. False when the clock line does not read back as set.
bool RunSerialGpioPanel(const uint32_t* sequence) {
    halWriteReg16(kRegGpiopStatus, halReadReg16(kRegGpiopStatus) | kGpioLines);
    for (uint32_t reg : {kRegGpiopPulldown, kRegGpiopPosEdge, kRegGpiopNegEdge})
        halWriteReg16(reg, halReadReg16(reg) & ~kGpioLines);
    halWriteReg16(kRegGpiopConfig, halReadReg16(kRegGpiopConfig) | kGpioLines);

    uint32_t lines = halReadReg16(kRegGpiopStatus);
    if ((lines & kGpioClock) == 0) return false;
    lines &= ~kGpioSelect;
    halWriteReg16(kRegGpiopStatus, lines);
    for (int i = 0; i < kLcdSeqEntries && sequence[i] != hxHCL_LCD_ENDOFTABLE; ++i) {
        if ((sequence[i] & hxHCL_LCD_FLAGMASK) != hxHCL_LCD_COMMAND) continue;
        const uint32_t data = sequence[i] & hxHCL_LCD_DATAMASK;
        for (uint32_t bit = kSerialBits; bit-- > 0;) {
            lines = (data >> bit) & 1 ? lines | kGpioData : lines & ~kGpioData;
            halWriteReg16(kRegGpiopStatus, lines);
            halWriteReg16(kRegGpiopStatus, lines & ~kGpioClock);
            halDelayUs(kSerialHalfClockUs);
            lines |= kGpioClock;
            halWriteReg16(kRegGpiopStatus, lines);
            halDelayUs(kSerialHalfClockUs);
        }
    }
    halWriteReg16(kRegGpiopStatus, lines | kGpioSelect);
    return true;
}

// Sends `sequence` to panel `panel` (1 or 2) through the parallel panel
// interface. False when a wait for the interface timed out.
bool RunParallelPanel(uint32_t panel, const uint32_t* sequence) {
    if (!WaitPanelReady()) return false;
    halModifyReg16(kRegDisplayMode1, kPanelSelectBits, panel << 8);
    halModifyReg16(kRegLcdConfig, kPanelLcd2, panel == 1 ? 0 : kPanelLcd2);
    for (int i = 0; i < kLcdSeqEntries && sequence[i] != hxHCL_LCD_ENDOFTABLE; ++i) {
        const uint32_t kind = sequence[i] & hxHCL_LCD_FLAGMASK;
        const uint32_t data = sequence[i] & hxHCL_LCD_DATAMASK;
        if (kind == hxHCL_LCD_COMMAND || kind == hxHCL_LCD_PARAM) {
            if (!WaitPanelReady()) return false;
            halWriteReg16(kind == hxHCL_LCD_COMMAND ? kRegLcdCommand : kRegLcdParam, data);
        } else if (kind == hxHCL_LCD_DELAY) {
            halSleepMs(data);
        }
    }
    return true;
}

// LCD1 then LCD2; a panel whose first entry is 0 is skipped. A failure gives
// up all panel initialisation, but the panel selection is always restored.
void RunPanelSequences(const hxHclData& config) {
    const uint32_t selection = halReadReg16(kRegDisplayMode1) & kPanelSelectBits;
    bool completed = true;
    for (uint32_t panel = 1; panel <= 2 && completed; ++panel) {
        const uint32_t* sequence = panel == 1 ? config.lcd1Sequence : config.lcd2Sequence;
        if (sequence[0] == hxHCL_LCD_ENDOFTABLE) continue;
        if (panel == 1 && (config.halFlags & hxfINIT_PANEL_OVER_GPIO))
            completed = RunSerialGpioPanel(sequence);
        else
            completed = RunParallelPanel(panel, sequence);
    }
    if (completed) WaitPanelReady();
    halModifyReg16(kRegDisplayMode1, kPanelSelectBits, selection);
}

bool HasPanelSequence(const hxHclData& config) {
    return config.lcd1Sequence[0] != hxHCL_LCD_ENDOFTABLE ||
           config.lcd2Sequence[0] != hxHCL_LCD_ENDOFTABLE;
}

} // namespace

uint32_t halInitFromConfig() {
    if (halControllerHandle() != 0 && RunRegisterTable(gHclData)) RunPanelSequences(gHclData);
    return 1;
}

uint32_t halInitController(uint32_t options) {
    halSetLastError(kHalOk);
    // A single-step request: skip every step but the one asked for.
    if (options & kInitInvertedForm) options = (~options >> 16) & kInitInvertedMask;
    const hxHclData& config = gHclData;

    if ((options & kInitNoConfigCheck) == 0) {
        if (config.crc == 0) {
            LogMessage(kClassOut, "WARNING: This program has not been configured!\n");
        } else if (config.crc != ComputeConfigCrc(config)) {
            halSetLastError(kHalErrCrc);
            return 0;
        }
    }
    if (halControllerHandle() == 0) {
        halSetLastError(kHalErrNotAcquired);
        return 0;
    }
    if ((options & kInitNoReset) == 0 && (config.halFlags & hxfNO_RESET) == 0) {
        halWriteReg16(kRegSoftReset, 0xFFFF);
        halDelayUs(kSoftwareResetDelayUs);
    }
    if ((options & kInitNoRegisters) == 0 && !RunRegisterTable(config)) {
        halSetLastError(kHalErrUnspecified);
        return 0;
    }
    if ((options & kInitNoPanels) == 0 && HasPanelSequence(config)) RunPanelSequences(config);
    if ((options & kInitNoMemoryClear) == 0) halFillMem32(0, 0, kMemoryClearWords);
    return halGetLastError(nullptr, 0) == kHalOk;
}
