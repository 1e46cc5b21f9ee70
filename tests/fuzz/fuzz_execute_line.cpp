// Feeds arbitrary bytes to the statement path: SplitArguments on its own,
// then ExecuteLine with the whole shell, output captured in memory.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/console.h"
#include "shell/command_table.h"
#include "shell/dispatch.h"
#include "shell/execute.h"
#include "shell/input.h"
#include "shell/shell_state.h"

namespace {

char gStorage[kMaxArgs][kArgSize];

struct InputEnded {};

// A second key wait after the input ended would end the process.
[[noreturn]] void ThrowInputEnded() {
    throw InputEnded{};
}

void Setup() {
    SetInputEndedHandler(ThrowInputEnded);
    InstallCommandTable();
    for (int i = 0; i < kMaxArgs; ++i)
        gArgs.arg[i] = gStorage[i];
    gShell.cardPresent = false; // never reach for a board
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (Setup(), true);
    (void)ready;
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

    // Commands that would write files or wait for ever are not for fuzzing.
    std::string lower = line;
    for (char& c : lower)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (lower.find("flog") != std::string::npos) return 0;
    gShell.quitRequested = false;
    gShell.haltLines = 0;
    try {
        ExecuteLine(line.data(), static_cast<int>(line.size()), nullptr);
    } catch (const InputEnded&) {
    }
    return 0;
}
