/*
 * Steps the display controller through its four power states, programs or shows the PLL frequency,
 * and switches the LCD frame transfer that follows commands. A power change is broken into moves
 * between neighbouring states, each with its own register writes and waits, and it stops at the
 * first move that fails. The display port setting is parked in gPowerCommands while the controller
 * is out of normal mode. The frame transfer switch is in gShell, set by CmdLft() and tested by
 * FrameTransferAfterStatement().
 */
#include "commands/power.h"

#include <cstdio>
#include <cstring>

#include "chipdef/chipdef.h"
#include "expr/evaluator.h"
#include "hal/config_block.h"
#include "hal/controller_registers.h"
#include "hal/hal.h"
#include "shell/arguments.h"
#include "shell/output.h"
#include "shell/shell_state.h"
#include "shell/text.h"

// Holds the display port bits from the step out of normal mode until the step back into it.
PowerCommandState gPowerCommands;

// This also drops a saved display port, so a later step into normal mode writes the default
// instead.
void ResetPowerCommandState() {
    gPowerCommands = PowerCommandState{};
}

namespace {

// POWER_SAVE
constexpr uint32_t kPowerStateMask = 0x3; // 0 sleep, 1 standby A, 2 standby B, 3 normal
// Bits 7:3; all five have to read zero before normal mode is left.
constexpr uint32_t kMemoryBusyMask = 0xF8;
constexpr uint32_t kPllLock = 1u << 8;
// CLOCK_SOURCE bits 1:0, the system clock's source
constexpr uint32_t kSysClockSourceMask = 0x3;
constexpr uint32_t kSysClockFromPll = 2;
// SDRAM_STATUS
constexpr uint32_t kMemBank0Ready = 1u << 0;
// DISPLAY_MODE_1 bits 11:8, the display port
constexpr uint32_t kDisplayPortMask = 0x0F00;

// The limit applies to each wait by itself, so a change of several steps can take longer in total.
constexpr uint32_t kPowerWaitMs = 5000;
constexpr uint32_t kPowerPollMs = 0;

// The numbers are the register field's own values, and they run in the order of the transitions.
// CmdPower() relies on this when it adds or subtracts 1, and the message and word tables are
// indexed by them.
enum PowerState : uint32_t { kSleep = 0, kStandbyA = 1, kStandbyB = 2, kNormal = 3 };

bool InvalidArgument() {
    return LogMessage(kClassErr, "ERROR: Invalid/missing argument.\n");
}

uint32_t CurrentPowerState() {
    return halReadReg16(kRegPowerSave) & kPowerStateMask;
}

// Replaces the two state bits and leaves the rest of the register to the read-modify-write.
void SetPowerState(uint32_t state) {
    halModifyReg16(kRegPowerSave, kPowerStateMask, state);
}

bool WaitSet(uint32_t reg, uint32_t mask) {
    return halWaitRegBitsSet(reg, mask, kPowerPollMs, kPowerWaitMs) != 0;
}

// Each step of the state machine, with the state it must start from and the
// message when it does not.
struct PowerStep {
    uint32_t from;
    uint32_t to;
    const char* notThere;
};

bool LeaveState(const PowerStep& step) {
    // Packs the pair into one number, unique because both states are below 4: A to B is 1 * 4 + 2
    // = 6, and normal to B is 3 * 4 + 2 = 14.
    switch (step.from * 4 + step.to) {
    case kSleep * 4 + kStandbyA: {
        const uint32_t source = halReadReg16(kRegClockSource) & kSysClockSourceMask;
        SetPowerState(kStandbyA);
        // The lock matters just when the system clock comes from the PLL; with another source the
        // step is finished at once.
        if (source == kSysClockFromPll && !WaitSet(kRegPowerSave, kPllLock))
            return LogMessage(kClassErr, "ERROR: PLL lock timeout");
        return true;
    }
    case kStandbyA * 4 + kStandbyB:
        SetPowerState(kStandbyB);
        // The state has to be set first, since standby B is what enables the SDRAM whose ready bit
        // is awaited.
        if (!WaitSet(kRegSdramStatus, kMemBank0Ready))
            return LogMessage(kClassErr, "ERROR: DRAM ready timeout");
        return true;
    case kStandbyB * 4 + kNormal:
        // The port gets its saved setting back while still in standby B, so it is already
        // configured when normal mode begins.
        halModifyReg16(kRegDisplayMode1, kDisplayPortMask, gPowerCommands.savedDisplayPort);
        SetPowerState(kNormal);
        return true;
    case kNormal * 4 + kStandbyB:
        // Saved before the next line clears the same bits. With the port off, the pending memory
        // accesses can drain, and the wait confirms this before the state changes.
        gPowerCommands.savedDisplayPort = halReadReg16(kRegDisplayMode1) & kDisplayPortMask;
        halClearBitsReg16(kRegDisplayMode1, kDisplayPortMask);
        if (!halWaitRegBitsClear(kRegPowerSave, kMemoryBusyMask, kPowerPollMs, kPowerWaitMs))
            return LogMessage(kClassErr, "ERROR: Timeout while waiting for memory accesses to end");
        SetPowerState(kStandbyB);
        return true;
    default: // B to A, A to sleep
        SetPowerState(step.to);
        return true;
    }
}

// Indexed by the state a step must start from.
constexpr const char* kNotIn[4] = {
    "ERROR: Not currently in sleep mode",
    "ERROR: Not currently in standby A mode",
    "ERROR: Not currently in standby B mode",
    "ERROR: Not currently in normal mode",
};

// The state POWER's argument names, or -1.
int TargetState(const char* word) {
    // The position of a word is its PowerState value.
    static const char* const kWords[4] = {"SLEEP", "A", "B", "NORM"};
    for (int i = 0; i < 4; ++i)
        if (EqualNoCase(word, kWords[i])) return i;
    return -1;
}

// PLL's argument as a frequency text: a decimal literal as it is, else what
// it evaluates to (a number in decimal), else the text as it is.
const char* FrequencyText(const char* arg, char* buffer, size_t size) {
    // The result points either to arg or into buffer, so both must outlive its use.
    const int length = static_cast<int>(strlen(arg));
    int radix = 0;
    if (IsNumberLiteral(arg, length, 10, &radix) && radix == 10) return arg;
    ExprValue value;
    const char* message = nullptr;
    // A text that fails to evaluate isn't an error here: the message is dropped and the text goes
    // on to the frequency parser as typed.
    if (EvaluateExpression(arg, length, &value, CurrentScope(), &message) != 0) return arg;
    if (value.isText) {
        snprintf(buffer, size, "%s", value.text);
    } else {
        // The number is written in decimal, so a variable set to 50t arrives as "50" and is read
        // in megahertz like a typed 50.
        snprintf(buffer, size, "%u", value.number);
    }
    return buffer;
}

// The unit for a frequency given without one: 40.034 means 40,034,000 Hz.
constexpr uint32_t kMegahertz = 1000000;
constexpr uint32_t kPllReferenceHz = 32768;

} // namespace

// Does nothing while the LFT setting is off.
void FrameTransferAfterStatement() {
    if (gShell.lftAfterCommand) halLcdFrameTransfer(1);
}

bool CmdPower(int argc, char** argv, ExprValue*) {
    if (WantsHelp(argc, argv))
        return PrintHelp(
            {"\n", " PS {ON|OFF}\n", "\n", " Control Power On/Off Sequence.\n",
             " SLEEP  - Go to sleep mode.\n", " A      - Go to Standby A (SDRAM disabled).\n",
             " B      - Go to Standby B (SDRAM enabled).\n", " NORM   - Normal operation.\n"});
    // A missing, surplus or unknown argument ends up as -1 and gets the same report.
    const int target = argc == 2 ? TargetState(argv[1]) : -1;
    if (target < 0) return InvalidArgument();
    uint32_t state = CurrentPowerState();
    if (state == static_cast<uint32_t>(target))
        return LogMessage(kClassErr, "ERROR: Already in requested power state.\n");
    while (state != static_cast<uint32_t>(target)) {
        // Moves one state towards the target: from sleep to normal it goes 0, 1, 2, 3, and from
        // normal to A it goes 3, 2, 1.
        const uint32_t next = state < static_cast<uint32_t>(target) ? state + 1 : state - 1;
        const PowerStep step{state, next, kNotIn[state]};
        // The register is read again before each step, so a state that changed or didn't take
        // effect stops the sequence instead of running the wrong transition.
        if (CurrentPowerState() != step.from) return LogMessage(kClassErr, "%s", step.notThere);
        // The steps already completed aren't undone.
        if (!LeaveState(step)) return false;
        state = next;
    }
    return true;
}

bool CmdPll(int argc, char** argv, ExprValue*) {
    if (WantsHelp(argc, argv))
        return PrintHelpWithWord(
            argv[0],
            {"\n", " %s [Freq]\n",
             " %s 40.034                                = Sets PLL to 40.034 MHz\n",
             " %s 40KHz                                 = Sets PLL to 40 KHz\n",
             " %s \"40 KHz\"                              = Sets PLL to 40 KHz\n",
             " %s $var                                  = Where $var=50t\n",
             " %s $var                                  = Where $var=\"32.567 MHz\"\n", "\n",
             " Read/Write PLL frequency.\n", " Freq - Frequency to program PLL. Units in MHz.\n"});
    if (argc > 2) return InvalidArgument();
    ChipDef& chip = TheChipDef();
    // Stays true when no frequency is given, so a plain query raises no limit warning.
    bool withinLimits = true;
    if (argc == 2) {
        char buffer[kExprTextSize];
        const uint32_t hz =
            FrequencyFromText(FrequencyText(argv[1], buffer, sizeof buffer), kMegahertz);
        // Refused (no PLL input to derive a multiplier from) counts as outside.
        withinLimits = chip.SetFeatureValue("pllclk", hz) && hz >= chip.GetFeatureMin("pllclk") &&
                       hz <= chip.GetFeatureMax("pllclk");
    }
    // The value is read back from the chip definition, so the line shows the setting in effect,
    // which may differ from the request.
    if (!LogMessage(kClassSet, "PLL = %s\n", FrequencyToText(chip.GetFeatureValue("pllclk"))))
        return false;
    // A CLKI mismatch takes precedence over the limit warning. Either way the command still
    // succeeds.
    if (chip.Config().clkiHz != kPllReferenceHz) {
        LogMessage(kClassOut, "WARNING: CLKI is not configured to 32.768 kHz for PLL.\n");
    } else if (!withinLimits) {
        LogMessage(kClassOut, "WARNING: PLL programming violates hardware spec.\n");
        LogMessage(kClassSet, "         Setting V-Divide=8 and VCO Kv=2\n");
    }
    return true;
}

bool CmdLft(int argc, char** argv, ExprValue*) {
    if (WantsHelp(argc, argv)) {
        // After the help text the current setting is printed too, unless the user stopped the
        // output.
        if (!PrintHelp({"\n",
                        " LFT ON   - enable frame transfers after every command is executed\n",
                        " LFT OFF  - to disable this feature\n", "\n",
                        " Sets the \"LCD Frame Transfer\" mode\n",
                        " LFT is intended only for parallel/serial LCD interfaces.\n"}))
            return false;
    } else if (argc > 2 || (argc == 2 && !ParseOnOff(argv[1], &gShell.lftAfterCommand))) {
        return InvalidArgument();
    }
    // Without an argument nothing is parsed and the command simply reports the setting.
    return LogMessage(kClassSet, "LFT = %s\n", gShell.lftAfterCommand ? "ON" : "OFF");
}
