// Feeds arbitrary bytes to the statement path: SplitArguments on its own,
// then ExecuteLine with the whole shell, output captured in memory.
//
// The run must find faults, not time-outs or side effects: commands that
// run programs, write the log or wait for a given time do nothing here, and
// an input that runs longer than kInputBudgetMs (an endless WHILE loop) is
// stopped by an interrupt, as Ctrl-C stops it at the prompt.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "platform/console.h"
#include "shell/command_table.h"
#include "shell/dispatch.h"
#include "shell/execute.h"
#include "shell/input.h"
#include "shell/shell_state.h"

namespace {

constexpr int kInputBudgetMs = 200;

char gStorage[kMaxArgs][kArgSize];
CommandEntry gRows[kCommandCount];

struct InputEnded {};

// A second key wait after the input ended would end the process.
[[noreturn]] void ThrowInputEnded() {
    throw InputEnded{};
}

bool DoNothing(int, char**, ExprValue*) {
    return true;
}

// The input being run (its serial number) and since when; 0 when idle.
std::atomic<uint64_t> gRunning{0};
std::atomic<int64_t> gStartedMs{0};

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Interrupts each input at most once, and never while an interrupt is
// still pending (a second one would end the process).
void Watchdog() {
    uint64_t interrupted = 0;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const uint64_t serial = gRunning.load();
        if (serial == 0 || serial == interrupted || ConsoleInterruptPending()) continue;
        if (NowMs() - gStartedMs.load() < kInputBudgetMs) continue;
        interrupted = serial;
        kill(getpid(), SIGINT);
    }
}

void Setup() {
    SetInputEndedHandler(ThrowInputEnded);
    const CommandSet table = CommandTableSet();
    memcpy(gRows, table.rows, sizeof gRows);
    InstallCommands({.rows = gRows, .count = kCommandCount, .assignToken = table.assignToken});
    for (const char* word : {"shell", "flog", "delay", "sleep"})
        gRows[FindCommand(word)].handler = DoNothing;
    for (int i = 0; i < kMaxArgs; ++i)
        gArgs.arg[i] = gStorage[i];
    gShell.cardPresent = false; // never reach for a board
    ConsoleCatchInterrupts();
    std::thread(Watchdog).detach();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (Setup(), true);
    (void)ready;
    static uint64_t serial = 0;
    static std::string output;
    output.clear();
    ConsoleUseMemory(std::string_view(), &output);
    ResetInputState();
    std::string line(reinterpret_cast<const char*>(data), size);

    ArgVector args;
    static char storage[kMaxArgs][kArgSize];
    for (int i = 0; i < kMaxArgs; ++i)
        args.arg[i] = storage[i];
    int n = SplitArguments(line.data(), static_cast<int>(line.size()), &args);
    for (int i = 0; i < n; ++i)
        if (strlen(args.arg[i]) >= kArgSize) __builtin_trap();

    gShell.quitRequested = false;
    gShell.haltLines = 0;
    gStartedMs = NowMs();
    gRunning = ++serial;
    try {
        ExecuteLine(line.data(), static_cast<int>(line.size()), nullptr);
    } catch (const InputEnded&) {
    }
    gRunning = 0;
    TakeInterrupt();
    return 0;
}
