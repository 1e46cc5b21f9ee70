#include "shell/keys.h"

#include <cstdlib>

#include "platform/console.h"

namespace {

struct KeyState {
    int waitsAfterEnd = 0; // single-key waits that met end of input
    InputEndedHandler onInputEnded = nullptr;
    bool interruptAnswered = false; // a key check has seen the interrupt's ESC
    bool serving = false;           // key waits never end TESK
    bool abandoned = false;         // serving: a wait after end stopped the request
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
    return ConsoleInterruptPending() || ConsoleOutputFailed() || gKeys.abandoned;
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
        // A served request has no later input to wait for: it stops as on
        // Ctrl-C, and the server goes on.
        if (gKeys.serving) {
            gKeys.abandoned = true;
            return kKeyEscape;
        }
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

void SetKeysServing(bool on) {
    gKeys.serving = on;
}

bool KeysServing() {
    return gKeys.serving;
}

void ForgetKeyWaits() {
    gKeys.waitsAfterEnd = 0;
    gKeys.abandoned = false;
}

void ResetKeyState() {
    ForgetKeyWaits();
    TakeInterrupt();
}
