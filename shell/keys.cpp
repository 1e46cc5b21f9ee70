#include "shell/keys.h"

#include <cstdlib>

#include "platform/console.h"

namespace {

struct KeyState {
    int waitsAfterEnd = 0; // single-key waits that met end of input
    InputEndedHandler onInputEnded = nullptr;
    bool interruptAnswered = false; // a key check has seen the interrupt's ESC
};

KeyState gKeys;

// The first key check after Ctrl-C sees it as one ESC, as if typed; later
// waits wait for real keys, so a loop that ends on some other key goes on
// waiting instead of spinning.
bool TakeInterruptAsEscape() {
    if (!InterruptPending() || gKeys.interruptAnswered) return false;
    gKeys.interruptAnswered = true;
    return true;
}

} // namespace

bool InterruptPending() {
    return ConsoleInterruptPending() || ConsoleOutputFailed();
}

void TakeInterrupt() {
    ConsoleClearInterrupt();
    gKeys.interruptAnswered = false;
}

int WaitKey() {
    if (TakeInterruptAsEscape()) return kKeyEscape;
    ConsoleFlush();
    const int key = ConsoleReadKey();
    if (key != kKeyEndOfInput) return key;
    if (++gKeys.waitsAfterEnd >= 2) {
        if (gKeys.onInputEnded) gKeys.onInputEnded();
        exit(1);
    }
    return kKeyEscape;
}

bool KeyWaiting() {
    if (InterruptPending() && !gKeys.interruptAnswered) return true;
    return !ConsoleInputEnded() && ConsoleKeyWaiting();
}

void SetInputEndedHandler(InputEndedHandler handler) {
    gKeys.onInputEnded = handler;
}

void ResetKeyState() {
    gKeys.waitsAfterEnd = 0;
    TakeInterrupt();
}
