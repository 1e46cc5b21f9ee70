#include "shell/startup.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>

#include "chipdef/chipdef.h"
#include "emulated/emulate.h"
#include "expr/evaluator.h"
#include "expr/tokens.h"
#include "expr/variables.h"
#include "hal/access_log.h"
#include "hal/breakpoints.h"
#include "hal/hal.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/shared_memory.h"
#include "script/utility.h"
#include "shell/command_table.h"
#include "shell/dispatch.h"
#include "shell/execute.h"
#include "shell/input.h"
#include "shell/output.h"
#include "shell/serve.h"
#include "shell/shell_state.h"

namespace {

// Returns 0 for success. A text result counts as failure, and on failure *value is left as it was.
int EvaluateNumericFallback(const char* text, uint32_t* value) {
    ExprValue result;
    if (EvaluateExpression(text, static_cast<int>(strlen(text)), &result, CurrentScope(),
                           nullptr) != 0 ||
        result.isText)
        return 1;
    *value = result.number;
    return 0;
}

void ResetShellState() {
    // This also drops the log handle without closing it, so an earlier session must have gone
    // through Shutdown first.
    gShell = ShellState{};
    snprintf(gShell.runPaths[0], kRunPathSize, "%s", CurrentDirectoryWithSlash().c_str());
}

// Stops at the first failed allocation and leaves the remaining slots as they were; FreeArgVector
// accepts such a partly filled vector because deleting nullptr does nothing.
bool AllocateArgVector() {
    for (int i = 0; i < kMaxArgs; ++i) {
        gArgs.arg[i] = new (std::nothrow) char[kArgSize];
        if (!gArgs.arg[i]) return false;
        gArgs.arg[i][0] = '\0';
    }
    gArgs.count = 0;
    return true;
}

void FreeArgVector() {
    for (char*& arg : gArgs.arg) {
        delete[] arg;
        arg = nullptr;
    }
    gArgs.count = 0;
}

bool gSimulatedInUse = false;
// A /debug: switch was accepted: the access log is written at exit.
bool gWriteAccessLog = false;

// A second Ctrl-C ends TESK from its signal handler.
void WriteAccessLogOnInterrupt() {
    if (gWriteAccessLog) halWriteDebugLog();
}

// Acquires the controller; false when TESK must end (exit code 1).
bool AcquireController() {
    if (halAcquireController()) return true;
    char text[80];
    const uint32_t code = halGetLastError(text, sizeof text);
    LogMessage(kClassOut, "%s\n", text);
    // The fallback code means a simulated board stands in, so start-up continues and Shutdown must
    // detach it. Any other code ends the session.
    if (code != kHalErrFallback) return false;
    gSimulatedInUse = true;
    // A freshly created simulated board reads 0 in register 4: give every
    // register its reset value (PRODUCT_1 is non-zero after that).
    if (halReadReg16(4) == 0) TheChipDef().WriteRegisterDefaults();
    return true;
}

void Shutdown() {
    if (gWriteAccessLog) {
        ConsoleFlush();
        halWriteDebugLog();
        gWriteAccessLog = false;
    }
    FreeArgVector();
    ClearAllVariables();
    if (gSimulatedInUse) {
        halDetachController();
        gSimulatedInUse = false;
    }
    if (gShell.logFile) {
        fclose(gShell.logFile);
        gShell.logFile = nullptr;
    }
    ConsoleFlush();
}

// Reached from deep inside a key wait, where TeskMain cannot return normally, so the cleanup
// happens here and the process exits with 1.
[[noreturn]] void ExitAfterInputEnded() {
    Shutdown();
    ConsoleRestore();
    exit(1);
}

// Every feature of the chip is a word TAB completes.
void AddFeatureNamesToCompletion() {
    const char* key = nullptr;
    for (int n = 0; TheChipDef().GetNthFeatureKey(n, &key); ++n)
        CompletionAdd(key);
}

void PrintUsage() {
    PrintHelp({"\nDebugger for LCD Controller.\n", "\nUsage: TESK [cmd] [/?]", "\n",
               "\nWhere: cmd    A command which can also be typed at the TESK prompt.",
               "\n       /?                Show this usage message",
               "\n       /X                Enable software workaround for known hardware bugs",
               "\n       /BREAK:list       Breakpoint list",
               "\n       /DEBUG:rwx:file   Debug logging", "\n"});
}

enum class SwitchOutcome { Continue, ExitNow };

// Interprets the switches and leaves the other arguments, in order, in
// `command`; returns their count.
SwitchOutcome ReadSwitches(int argc, char** argv, char** command, int* commandCount,
                           std::string* serveAddress) {
    *commandCount = 0;
    bool debugLog = false;
    // A socket path keeps its case: every other argument is lower-cased.
    for (int i = 1; i < argc; ++i)
        if (strncasecmp(argv[i], "/serve:", 7) == 0) *serveAddress = argv[i] + 7;
    for (int i = 0; i < argc; ++i)
        for (char* p = argv[i]; *p; ++p)
            *p = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (strcmp(arg, "/?") == 0) {
            PrintUsage();
            return SwitchOutcome::ExitNow;
        }
        if (strcmp(arg, "/nocard") == 0) {
            LogMessage(kClassOut, "!!!!! WARNING: Detected /nocard switch!\n!!!!! The LCD "
                                  "controller was not acquired.\n!!!!! Only the HELP command is "
                                  "supported in this mode.\n\n");
            gShell.cardPresent = false;
        } else if (strncmp(arg, "/debug:", 7) == 0) {
            if (!halSetDebugOptions(arg + 7)) return SwitchOutcome::ExitNow;
            debugLog = true;
        } else if (strncmp(arg, "/break:", 7) == 0) {
            if (!halSetBreakpoints(arg + 7)) {
                char text[256];
                const uint32_t code = halGetLastError(text, sizeof text);
                LogMessage(kClassOut, "\n\n%s (%d)", text, static_cast<int>(code));
                return SwitchOutcome::ExitNow;
            }
        } else if (strncmp(arg, "/serve:", 7) == 0) {
            // Taken before the arguments were lower-cased.
        } else if (strcmp(arg, "/x") == 0) {
            gShell.workaroundX = true;
        } else {
            command[(*commandCount)++] = argv[i];
        }
    }
    gWriteAccessLog = debugLog;
    return SwitchOutcome::Continue;
}

// `commandFollows`: a command from the process command line runs next. It
// never pauses, whatever page length the script set, and neither does the
// report printed before it.
void RunStartupScript(bool commandFollows) {
    snprintf(gArgs.arg[0], kArgSize, "%s", "tesk.txt");
    gArgs.count = 1;
    gShell.consoleMask = 0;
    ExprValue result;
    const bool ok = RunScript(gArgs.arg, false, 1, &result);
    gShell.consoleMask = kClassAll;
    if (commandFollows) gShell.haltLines = 0;
    if (ok) LogMessage(kClassAll, "User preferences loaded from '%s'.\n\n", "tesk.txt");
}

int RunCommandLine(char** command, int count) {
    if (count > kMaxArgs) count = kMaxArgs;
    for (int i = 0; i < kMaxArgs; ++i)
        gArgs.arg[i][0] = '\0';
    for (int i = 0; i < count; ++i)
        snprintf(gArgs.arg[i], kArgSize, "%s", command[i]);
    gArgs.count = count;
    ExprValue result;
    return DispatchCommand(count, gArgs.arg, &result) ? 0 : 1;
}

// Another process cut the board's shared memory short: TESK went on with
// private zeros, which the user must hear about once.
void WarnIfBoardWasCut() {
    static bool warned = false;
    if (warned || !SharedMemoryWasCut()) return;
    warned = true;
    LogMessage(kClassErr, "WARNING: Another process cut the board's shared memory short; what it "
                          "held is lost and TESK now works on private memory.\n");
}

// The exit code: 1 when the output failed (a closed pipe, a full disk), as
// command-line tools end when no one is left to read them.
int PromptLoop() {
    while (!gShell.quitRequested) {
        if (ConsoleOutputFailed()) return 1;
        char line[kLineSize] = {};
        gShell.pagerLineCount = 0;
        TakeInterrupt();
        LogMessage(kClassCmd, "=");
        const char* typed = ReadLine(line, kLineSize, true);
        if (typed) {
            bool ran = false;
            ExecuteLine(line, static_cast<int>(strlen(line)), &ran);
            WarnIfBoardWasCut();
            if (ran) LogMessage(kClassCmd, "\n");
        }
        if (ConsoleOutputFailed()) return 1;
        if (ConsoleInputEnded()) break;
    }
    return 0;
}

// The state every command relies on, before any switch is read.
void PrepareShell() {
    ResetShellState();
    if (!AllocateArgVector()) LogMessage(kClassOut, "\n!!!!! ERROR: Insufficient memory.\n\n");
    ResetTempTextRing();
    ResetLineHistory();
    ResetCommandDefaults();
    InstallCommandTable();
    SetNumericFallback(EvaluateNumericFallback);
    SetTokenReader(ReadTokenForEvaluator);
    SetInputEndedHandler(ExitAfterInputEnded);
}

} // namespace

void StartWithoutBoard() {
    PrepareShell();
    gShell.cardPresent = false;
    SetChipDefHardwareMode(false);
}

void EndWithoutBoard() {
    Shutdown();
}

int TeskMain(int argc, char** argv) {
    PrepareShell();
    ConsoleCatchInterrupts();
    ConsoleSetInterruptExitHook(WriteAccessLogOnInterrupt);
    if (!EmulateFromEnvironment()) {
        Shutdown();
        return 1;
    }

    halClearBreakpoints();
    char version[256];
    GetTeskVersionText(version, sizeof version);
    LogMessage(kClassOut, "%s\n", version);

    char** command = new char*[static_cast<size_t>(argc > 0 ? argc : 1)];
    int commandCount = 0;
    std::string serveAddress;
    if (ReadSwitches(argc, argv, command, &commandCount, &serveAddress) == SwitchOutcome::ExitNow) {
        delete[] command;
        Shutdown();
        return 0;
    }

    CompletionActivateWith(AddFeatureNamesToCompletion);

    if (gShell.cardPresent && !AcquireController()) {
        delete[] command;
        Shutdown();
        return 1;
    }
    SetChipDefHardwareMode(gShell.cardPresent);

    const bool serving = !serveAddress.empty();
    RunStartupScript(commandCount > 0 || serving);

    int code = 0;
    if (commandCount > 0) {
        code = RunCommandLine(command, commandCount);
        WarnIfBoardWasCut();
    }
    if (serving) {
        if (!gShell.quitRequested) code = ServeRequests(serveAddress.c_str());
    } else if (commandCount == 0) {
        KeepHistoryAcrossRuns();
        code = PromptLoop();
    }
    delete[] command;
    Shutdown(); // flushes what is still buffered: that write may fail too
    return ConsoleOutputFailed() ? 1 : code;
}
