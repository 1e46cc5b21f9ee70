#include "platform/console.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A lone ESC and a lone CR are told from the start of a sequence (or of a
// CR LF pair) by whether the next byte arrives within this time.
constexpr int kSequenceWaitMs = 30;
constexpr size_t kInputChunk = 4096;
constexpr size_t kOutputBufferSize = 64 * 1024;
// Parameter bytes kept of one escape sequence; longer ones are unknown keys.
constexpr size_t kMaxSequenceParams = 8;

constexpr int kExtendedPrefix = 224;
constexpr int kFunctionPrefix = 0;
// The second code of a NUL that is no function key: the pair is one key.
constexpr int kLoneNulCode = 0;

struct ConsoleState {
    bool initialised = false;
    int inFd = 0;
    int outFd = 1;
    bool inIsTerminal = false;
    bool outIsTerminal = false;
    std::string* capture = nullptr; // test hook: output goes here instead of outFd
    std::string input;              // bytes read and not yet decoded, from inputPos on
    size_t inputPos = 0;
    bool sourceEnded = false;
    bool inputEnded = false;
    int secondCode = -1; // the queued second code of an extended or function key
    unsigned char eraseChar = kDefaultEraseChar; // the terminal's, read as it turns raw
    bool outputFailed = false; // a write failed: no one is left to read what follows
    size_t outUsed = 0;
    char out[kOutputBufferSize];
};

ConsoleState gConsole;

// What the signal handlers need to put the terminal back.
volatile sig_atomic_t gRawActive = 0;
int gRawFd = 0;
termios gNormalMode;

// Ctrl-C: set from SIGINT while a command runs, taken back at the prompt.
volatile sig_atomic_t gInterruptPending = 0;
// While a key is awaited the terminal gives Ctrl-C as a key; a SIGINT sent
// then (by kill) has no command to stop.
volatile sig_atomic_t gAwaitingKey = 0;
// Run when a second Ctrl-C ends TESK (it writes the access log).
void (*volatile gLastWords)() = nullptr;

void LeaveRawMode() {
    if (!gRawActive) return;
    tcsetattr(gRawFd, TCSANOW, &gNormalMode);
    gRawActive = 0;
}

extern "C" void RestoreAndReraise(int signal) {
    if (gRawActive) {
        tcsetattr(gRawFd, TCSANOW, &gNormalMode);
        gRawActive = 0;
    }
    // SA_RESETHAND made the action the default one: the signal, blocked while
    // this handler runs, ends the process as soon as the handler returns.
    raise(signal);
}

extern "C" void NoteInterrupt(int signal) {
    if (gAwaitingKey) return;
    if (!gInterruptPending) {
        gInterruptPending = 1;
        return;
    }
    // The first one is still pending: whatever runs checks nothing. End
    // TESK as an unhandled SIGINT would.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    if (gLastWords) gLastWords();
    RestoreAndReraise(signal);
}

// SIGTERM while TESK serves: the running command stops as on Ctrl-C, and
// the server ends after answering it.
volatile sig_atomic_t gTerminateRequested = 0;
extern "C" void NoteTerminate(int) {
    gTerminateRequested = 1;
    gInterruptPending = 1;
}

// A handled (not ignored) SIGPIPE or SIGXFSZ: writes to a closed pipe or
// past the file-size limit fail with EPIPE or EFBIG, which the writer
// reports, instead of ending TESK; programs started by SHELL still get the
// default action, which an ignored signal would not give them.
extern "C" void IgnoreWriteSignal(int) {}

// A signal the process was started ignoring (in the background) stays ignored.
void HandleUnlessIgnored(int signal, void (*handler)(int), int flags) {
    struct sigaction old {};
    if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(signal, &action, nullptr);
}

constexpr int kFatalSignals[] = {SIGHUP,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,
                                 SIGUSR1,   SIGSEGV, SIGUSR2, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU,
                                 SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};

void InstallFatalSignalHandlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    // Every signal whose default action ends the process, but SIGINT (Ctrl-C
    // stops the running command), SIGPIPE and SIGXFSZ (a failed write is
    // reported).
    for (int signal : kFatalSignals)
        HandleUnlessIgnored(signal, RestoreAndReraise, SA_RESETHAND);
}

void EnterRawMode() {
    if (!gConsole.inIsTerminal || gRawActive) return;
    termios mode;
    if (tcgetattr(gConsole.inFd, &mode) != 0) return;
    InstallFatalSignalHandlers();
    gNormalMode = mode;
    gConsole.eraseChar = mode.c_cc[VERASE];
    gRawFd = gConsole.inFd;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    gRawActive = 1;
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
    mode.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    // TCSANOW: keys typed ahead stay queued.
    tcsetattr(gConsole.inFd, TCSANOW, &mode);
}

void WriteAll(const char* data, size_t length) {
    if (gConsole.capture) {
        gConsole.capture->append(data, length);
        return;
    }
    while (length > 0 && !gConsole.outputFailed) {
        ssize_t n = write(gConsole.outFd, data, length);
        if (n > 0) {
            data += n;
            length -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd ready{gConsole.outFd, POLLOUT, 0};
            if (poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
        }
        gConsole.outputFailed = true; // closed pipe, full disk, I/O error
    }
}

void FlushBuffer() {
    size_t used = gConsole.outUsed;
    gConsole.outUsed = 0;
    if (used) WriteAll(gConsole.out, used);
}

void AtExit() {
    FlushBuffer();
    LeaveRawMode();
}

void EnsureInitialised() {
    if (gConsole.initialised) return;
    gConsole.initialised = true;
    gConsole.inIsTerminal = isatty(gConsole.inFd) == 1;
    gConsole.outIsTerminal = isatty(gConsole.outFd) == 1;
    struct sigaction action {};
    action.sa_handler = IgnoreWriteSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, nullptr);
    sigaction(SIGXFSZ, &action, nullptr);
    atexit(AtExit);
}

bool ReadChunk(int timeoutMs) {
    for (;;) {
        // The output is watched too: when its reader goes away (a closed
        // pipe) no one is left to press the awaited key.
        pollfd ready[2] = {{gConsole.inFd, POLLIN, 0}, {gConsole.outFd, 0, 0}};
        int r = poll(ready, gConsole.capture ? 1 : 2, timeoutMs);
        if (r == 0) return false;
        if (r < 0 && errno == EINTR) continue;
        if (r > 0 && !(ready[0].revents & (POLLIN | POLLHUP)) &&
            (ready[1].revents & (POLLERR | POLLHUP))) {
            gConsole.outputFailed = true;
            return false;
        }
        char chunk[kInputChunk];
        ssize_t n = r > 0 ? read(gConsole.inFd, chunk, sizeof chunk) : 0;
        if (n > 0) {
            gConsole.input.assign(chunk, static_cast<size_t>(n));
            return true;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        gConsole.sourceEnded = true; // end of file, hang-up, closed descriptor
        return false;
    }
}

// Makes sure a byte is queued: true when one is; false when none arrived
// within `timeoutMs` (-1 waits for ever) or the input has ended.
bool FillInput(int timeoutMs) {
    if (gConsole.inputPos < gConsole.input.size()) return true;
    if (gConsole.sourceEnded) return false;
    gConsole.input.clear();
    gConsole.inputPos = 0;
    EnterRawMode();
    gAwaitingKey = timeoutMs != 0;
    const bool filled = ReadChunk(timeoutMs);
    gAwaitingKey = 0;
    return filled;
}

unsigned char PeekByte() {
    return static_cast<unsigned char>(gConsole.input[gConsole.inputPos]);
}
unsigned char TakeByte() {
    return static_cast<unsigned char>(gConsole.input[gConsole.inputPos++]);
}

int ExtendedKey(int code) {
    gConsole.secondCode = code;
    return kExtendedPrefix;
}

int FunctionKey(int code) {
    gConsole.secondCode = code;
    return kFunctionPrefix;
}

// The key of "ESC [ n ~".
int NumberedKey(int number) {
    switch (number) {
    case 1:
    case 7:
        return ExtendedKey(71);
    case 4:
    case 8:
        return ExtendedKey(79);
    case 2:
        return ExtendedKey(82);
    case 3:
        return ExtendedKey(83);
    case 5:
        return ExtendedKey(73);
    case 6:
        return ExtendedKey(81);
    case 23:
        return FunctionKey(133);
    case 24:
        return FunctionKey(134);
    default:
        break;
    }
    if (number >= 11 && number <= 15) return FunctionKey(59 + number - 11); // F1..F5
    if (number >= 17 && number <= 21) return FunctionKey(64 + number - 17); // F6..F10
    return ExtendedKey(0);
}

// Called after an ESC byte: decodes the sequence it starts, or gives ESC
// alone when nothing follows in time or the next byte starts no sequence
// (that byte then stays queued as the next key).
int ReadEscapeSequence() {
    if (!FillInput(kSequenceWaitMs)) return 27;
    const unsigned char intro = PeekByte();
    if (intro != '[' && intro != 'O') return 27;
    TakeByte();
    char params[kMaxSequenceParams + 1] = {};
    size_t paramCount = 0;
    bool tooLong = false;
    int final = -1;
    while (FillInput(kSequenceWaitMs)) {
        const unsigned char c = PeekByte();
        if (c >= 0x20 && c <= 0x3F) { // parameter and intermediate bytes
            TakeByte();
            if (paramCount < kMaxSequenceParams)
                params[paramCount++] = static_cast<char>(c);
            else
                tooLong = true;
            continue;
        }
        if (c >= 0x40 && c <= 0x7E) final = TakeByte();
        break; // any other byte ends the sequence unfinished and stays queued
    }
    // The Linux console's "ESC [ [ x" function keys: one byte more.
    if (intro == '[' && paramCount == 0 && final == '[') {
        if (FillInput(kSequenceWaitMs) && PeekByte() >= 0x40 && PeekByte() <= 0x7E) TakeByte();
        return ExtendedKey(0);
    }
    if (final < 0 || tooLong) return ExtendedKey(0);
    if (paramCount == 0) {
        switch (final) {
        case 'A':
            return ExtendedKey(72);
        case 'B':
            return ExtendedKey(80);
        case 'C':
            return ExtendedKey(77);
        case 'D':
            return ExtendedKey(75);
        case 'H':
            return ExtendedKey(71);
        case 'F':
            return ExtendedKey(79);
        default:
            break;
        }
        if (intro == 'O' && final >= 'P' && final <= 'S') return FunctionKey(59 + final - 'P');
        return ExtendedKey(0);
    }
    if (intro == '[' && final == '~' && paramCount <= 2) {
        int number = 0;
        for (size_t i = 0; i < paramCount; ++i) {
            if (params[i] < '0' || params[i] > '9') return ExtendedKey(0);
            number = number * 10 + (params[i] - '0');
        }
        return NumberedKey(number);
    }
    return ExtendedKey(0);
}

// The second codes of F1..F10, F11 and F12.
bool IsFunctionKeyCode(unsigned char code) {
    return (code >= 59 && code <= 68) || code == 133 || code == 134;
}

// The control bytes a terminal may name as its erase character: not NUL
// (the setting switched off), nor Enter or ESC, which must keep their
// meaning; a printable erase character stays a character to type.
bool UsableEraseChar(unsigned char c) {
    return (c >= 0x01 && c < 0x20 && c != 0x0D && c != 0x0A && c != 0x1B) || c == 0x7F;
}

// Reads one key from the byte stream; an extended or function key leaves
// its second code queued.
int DecodeKey() {
    if (!FillInput(-1)) return kKeyEndOfInput;
    const unsigned char byte = TakeByte();
    switch (byte) {
    case 0x0D:
        if (FillInput(kSequenceWaitMs) && PeekByte() == 0x0A) TakeByte();
        return 13;
    case 0x00:
        // Piped input may spell a function key as NUL and its second code.
        // Any other NUL is a key of its own, whose second code is queued
        // here so that the next byte is not taken for it.
        if (FillInput(kSequenceWaitMs) && IsFunctionKeyCode(PeekByte()))
            return FunctionKey(TakeByte());
        return FunctionKey(kLoneNulCode);
    case 0x1B:
        return ReadEscapeSequence();
    default:
        return ConsoleKeyOfByte(byte,
                                gConsole.inIsTerminal ? gConsole.eraseChar : kDefaultEraseChar);
    }
}

void ResetInput() {
    LeaveRawMode();
    gConsole.input.clear();
    gConsole.inputPos = 0;
    gConsole.sourceEnded = false;
    gConsole.inputEnded = false;
    gConsole.secondCode = -1;
    gConsole.eraseChar = kDefaultEraseChar;
}

} // namespace

int ConsoleKeyOfByte(unsigned char byte, unsigned char eraseChar) {
    if (!UsableEraseChar(eraseChar)) eraseChar = kDefaultEraseChar;
    if (byte == eraseChar || byte == 0x7F) return 8;
    if (byte == 0x08 || byte == 0x17) return 127;
    if (byte == 0x0D || byte == 0x0A) return 13;
    return byte;
}

void ConsoleCatchInterrupts() {
    HandleUnlessIgnored(SIGINT, NoteInterrupt, SA_RESTART);
}

void ConsoleSetInterruptExitHook(void (*hook)()) {
    gLastWords = hook;
}

bool ConsoleInterruptPending() {
    return gInterruptPending != 0;
}

void ConsoleClearInterrupt() {
    gInterruptPending = 0;
}

void ConsoleCatchTerminate() {
    HandleUnlessIgnored(SIGTERM, NoteTerminate, 0);
}

bool ConsoleTerminateRequested() {
    return gTerminateRequested != 0;
}

int ConsoleReadKey() {
    EnsureInitialised();
    if (gConsole.secondCode >= 0) {
        const int code = gConsole.secondCode;
        gConsole.secondCode = -1;
        return code;
    }
    if (gConsole.inputEnded) return kKeyEndOfInput;
    FlushBuffer();
    const int key = DecodeKey();
    LeaveRawMode();
    if (key == kKeyEndOfInput) gConsole.inputEnded = true;
    return key;
}

bool ConsoleKeyWaiting() {
    EnsureInitialised();
    if (gConsole.secondCode >= 0) return true;
    if (gConsole.inputEnded) return false;
    FlushBuffer();
    const bool waiting = FillInput(0);
    LeaveRawMode();
    return waiting;
}

bool ConsoleOutputFailed() {
    return gConsole.outputFailed;
}

bool ConsoleInputIsTerminal() {
    EnsureInitialised();
    return gConsole.inIsTerminal;
}

bool ConsoleInputEnded() {
    return gConsole.inputEnded;
}

bool ConsoleNoMoreKeys() {
    return !ConsoleKeyWaiting() && gConsole.sourceEnded;
}

void ConsoleWrite(const char* data, size_t length) {
    EnsureInitialised();
    if (length == 0) return;
    if (gConsole.outUsed + length > kOutputBufferSize) {
        FlushBuffer();
        if (length >= kOutputBufferSize) {
            WriteAll(data, length);
            return;
        }
    }
    memcpy(gConsole.out + gConsole.outUsed, data, length);
    gConsole.outUsed += length;
    // A terminal sees each finished line at once, as a console program's
    // user expects while a long command runs; pipes and files get big chunks.
    if (gConsole.outIsTerminal && memchr(data, '\n', length)) FlushBuffer();
}

void ConsoleWriteText(const char* text) {
    ConsoleWrite(text, strlen(text));
}

void ConsoleFlush() {
    FlushBuffer();
}

void ConsoleRestore() {
    LeaveRawMode();
}

void ConsoleUseFds(int in, int out) {
    EnsureInitialised();
    FlushBuffer();
    ResetInput();
    gConsole.outputFailed = false;
    gConsole.capture = nullptr;
    gConsole.inFd = in;
    gConsole.outFd = out;
    gConsole.inIsTerminal = isatty(in) == 1;
    gConsole.outIsTerminal = isatty(out) == 1;
}

void ConsoleUseMemory(std::string_view input, std::string* output) {
    EnsureInitialised();
    FlushBuffer();
    ResetInput();
    gConsole.outputFailed = false;
    gConsole.capture = output;
    gConsole.inIsTerminal = false;
    gConsole.outIsTerminal = false;
    gConsole.input.assign(input.data(), input.size());
    gConsole.sourceEnded = true;
}
