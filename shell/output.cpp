#include "shell/output.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/console.h"
#include "shell/keys.h"
#include "shell/shell_state.h"

namespace {

// Formats in full: messages are never truncated. Short ones stay in the
// caller's buffer (no allocation on the hot path), longer ones go to `big`.
struct Formatted {
    // data points into small, into big or at the caller's own string, so a copied struct would
    // still point into the original.
    char small[1024];
    std::string big;
    const char* data = small;
    size_t size = 0;
};

void FormatMessage(Formatted& out, const char* format, va_list args) {
    // Ready-made text ("%s", as every row of a dump is printed) needs no
    // formatting pass.
    if (format[0] == '%' && format[1] == 's' && format[2] == '\0') {
        // A va_list can be walked once, so each first pass uses a copy and leaves args fresh for
        // the second vsnprintf.
        va_list copy;
        va_copy(copy, args);
        const char* text = va_arg(copy, const char*);
        va_end(copy);
        out.data = text ? text : "(null)";
        out.size = strlen(out.data);
        return;
    }
    va_list copy;
    va_copy(copy, args);
    int n = vsnprintf(out.small, sizeof out.small, format, copy);
    va_end(copy);
    if (n < 0) n = 0;
    out.size = static_cast<size_t>(n);
    out.data = out.small;
    // vsnprintf returns the length without the NUL: 1023 characters still fit, 1024 go to big.
    if (out.size >= sizeof out.small) {
        out.big.resize(out.size + 1);
        vsnprintf(out.big.data(), out.big.size(), format, args);
        out.data = out.big.data();
    }
}

// A log that cannot be written (a full disk) is closed, with one error, so
// that what follows is not lost without a word.
void StopLogAfterFailure() {
    fclose(gShell.logFile);
    gShell.logFile = nullptr;
    LogMessage(kClassErr, "ERROR: Could not write to log file '%s'; file logging stopped.\n",
               gShell.logName);
}

bool SingleStepping() {
    return gShell.scriptDepth > 0 && gShell.singleStep;
}

} // namespace

unsigned EffectiveConsoleMask() {
    if (gShell.scriptDepth > 0) return gShell.consoleMask & gShell.scriptMask;
    return gShell.consoleMask;
}

bool PagerCheck() {
    if (InterruptPending()) return true;
    ++gShell.pagerLineCount;
    if (gShell.haltLines == 0 || gShell.pagerLineCount != gShell.haltLines || KeysServing())
        return false;
    gShell.pagerLineCount = 0;
    static const char kPrompt[] = "-- more [ESC to exit] --";
    ConsoleWriteText(kPrompt);
    int key = WaitKey();
    if (key == kKeyFunction || key == kKeyExtended) key = WaitKey();
    std::string erase;
    for (size_t i = 0; i < sizeof kPrompt - 1; ++i)
        erase += "\b \b";
    ConsoleWrite(erase.data(), erase.size());
    return key == kKeyEscape;
}

bool MessageWanted(unsigned classes) {
    return SingleStepping() || (gShell.logFile && (classes & gShell.fileMask)) ||
           (classes & EffectiveConsoleMask());
}

bool LogMessage(unsigned classes, const char* format, ...) {
    const bool isError = classes == kClassErr;
    Formatted text;
    bool formatted = false;
    va_list args;
    if (gShell.logFile && (SingleStepping() || (classes & gShell.fileMask))) {
        va_start(args, format);
        FormatMessage(text, format, args);
        va_end(args);
        formatted = true;
        const bool written = fwrite(text.data, 1, text.size, gShell.logFile) == text.size;
        if (fflush(gShell.logFile) != 0 || !written) StopLogAfterFailure();
    }
    if (!SingleStepping() && !(classes & EffectiveConsoleMask())) return !isError;
    if (!formatted) {
        va_start(args, format);
        FormatMessage(text, format, args);
        va_end(args);
    }
    const char* p = text.data;
    const char* end = p + text.size;
    while (p < end) {
        const char* nl = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
        if (!nl) {
            ConsoleWrite(p, static_cast<size_t>(end - p));
            break;
        }
        ConsoleWrite(p, static_cast<size_t>(nl - p + 1));
        p = nl + 1;
        if (PagerCheck()) return false;
    }
    return !isError;
}

bool ReportErrorAt(int column, const char* format, ...) {
    // Column 4 gives 5 blanks; a negative column is treated as 0.
    const int blanks = (column < 0 ? 0 : column) + 1; // the prompt "=" is one character wide
    std::string pad(static_cast<size_t>(blanks), ' ');
    LogMessage(kClassCmd, "%s", pad.c_str());
    LogMessage(kClassCmd, "^\n");
    Formatted text;
    va_list args;
    va_start(args, format);
    FormatMessage(text, format, args);
    va_end(args);
    ConsoleWrite(text.data, text.size);
    return false;
}

bool PrintHelp(std::initializer_list<const char*> lines) {
    for (const char* line : lines)
        if (!LogMessage(kClassOut, "%s", line)) return false;
    return true;
}

bool PrintHelpWithWord(const char* word, std::initializer_list<const char*> lines) {
    for (const char* line : lines)
        if (!LogMessage(kClassOut, line, word)) return false;
    return true;
}
