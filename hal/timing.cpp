// Delays, the millisecond clock, the board lock and the periodic timer.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "hal/hal.h"
#include "hal/hal_transport.h"
#include "hal/timing.h"
#include "platform/clock.h"
#include "platform/process_lock.h"

namespace {

// The origin of halGetTickMs, taken on the first delay or tick query.
uint64_t TickOriginMicros() {
    static const uint64_t origin = MonotonicMicros();
    return origin;
}

// Longest board mutex name, "24806QXEMutex%s" with its suffix.
constexpr size_t kBoardLockNameMax = 259;

// The board lock is opened on first use; afterwards a lock or unlock is one
// atomic load plus the mutex itself, with no environment or string work.
struct BoardLockState {
    std::atomic<bool> opened{false}; // first use is over (lock may still be null)
    ProcessLock* lock = nullptr;     // null when the mutex could not be created
    std::string openError;           // why it could not
    std::mutex openMutex;
    HalBoardLockLost lost = nullptr; // told once when a lock attempt fails
};
BoardLockState gBoardLock;

void OpenBoardLock() {
    std::lock_guard<std::mutex> guard(gBoardLock.openMutex);
    if (gBoardLock.opened.load(std::memory_order_relaxed)) return;
    const std::string name = halBoardLockName(halBoardInstance());
    gBoardLock.openError.clear();
    gBoardLock.lock = ProcessLockOpen(name.c_str(), &gBoardLock.openError);
    gBoardLock.opened.store(true, std::memory_order_release);
}

struct TimerShared {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
};

void TimerLoop(std::shared_ptr<TimerShared> shared, uint32_t periodMs, HalTimerCallback callback,
               uintptr_t user) {
    uint32_t waitMs = periodMs;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(shared->mutex);
            if (shared->wake.wait_for(lock, std::chrono::milliseconds(waitMs),
                                      [&] { return shared->stop; }))
                return;
        }
        const uint32_t t0 = halGetTickMs();
        callback(user);
        const uint32_t t1 = halGetTickMs();
        // Keeps the start of each callback one period after the previous one
        // as long as the callback is shorter than the period.
        waitMs = periodMs - std::min(periodMs, t1 - t0);
    }
}

} // namespace

struct HalTimer {
    std::shared_ptr<TimerShared> shared;
    std::thread thread;
};

void halDelayUs(uint32_t microseconds) {
    if (microseconds == 0) return;
    TickOriginMicros();
    const uint64_t start = MonotonicMicros();
    while (MonotonicMicros() - start < microseconds) {
    }
}

uint32_t halGetTickMs() {
    const uint64_t origin = TickOriginMicros();
    return static_cast<uint32_t>((MonotonicMicros() - origin) / 1000u);
}

void halSleepMs(uint32_t milliseconds) {
    SleepMs(milliseconds);
}

const char* halBoardInstance() {
    const char* board = getenv("VQCBOARD");
    return board && *board ? board : nullptr;
}

std::string halBoardLockName(const char* board) {
    std::string name = std::string("24806QXEMutex") + (board && *board ? board : "0");
    if (name.size() > kBoardLockNameMax) name.resize(kBoardLockNameMax);
    return "/" + name;
}

// A nested lock or unlock (every access inside a transfer or batch that
// holds the lock) costs a counter step.
constinit thread_local int tBoardLockDepth = 0;

void halLockBoard(bool lock) {
    if (lock) {
        if (tBoardLockDepth++ > 0) return;
    } else {
        if (tBoardLockDepth == 0 || --tBoardLockDepth > 0) return;
    }
    if (!gBoardLock.opened.load(std::memory_order_acquire)) {
        if (!lock) return; // never locked, nothing to release
        OpenBoardLock();
    }
    ProcessLock* boardLock = gBoardLock.lock;
    if (!boardLock) return;
    if (!lock) {
        ProcessLockRelease(boardLock);
    } else if (!ProcessLockAcquire(boardLock) && gBoardLock.lost) {
        // Whoever shares the board under this lock must stop sharing it now.
        const HalBoardLockLost lost = gBoardLock.lost;
        gBoardLock.lost = nullptr;
        lost(halBoardLockName(halBoardInstance()).c_str());
    }
}

bool halBoardLockReady(std::string* error) {
    if (!gBoardLock.opened.load(std::memory_order_acquire)) OpenBoardLock();
    if (gBoardLock.lock) return true;
    if (error) *error = gBoardLock.openError;
    return false;
}

void halOnBoardLockLost(HalBoardLockLost handler) {
    gBoardLock.lost = handler;
}

void halCloseBoardLock() {
    std::lock_guard<std::mutex> guard(gBoardLock.openMutex);
    ProcessLockClose(gBoardLock.lock);
    gBoardLock.lock = nullptr;
    tBoardLockDepth = 0;
    gBoardLock.opened.store(false, std::memory_order_release);
}

HalTimer* halStartTimer(uint32_t periodMs, HalTimerCallback callback, uintptr_t user) {
    if (!callback) return nullptr;
    auto* timer = new (std::nothrow) HalTimer;
    if (!timer) return nullptr;
    try {
        timer->shared = std::make_shared<TimerShared>();
        timer->thread = std::thread(TimerLoop, timer->shared, periodMs, callback, user);
    } catch (...) {
        delete timer;
        return nullptr;
    }
    return timer;
}

void halStopTimer(HalTimer* timer) {
    if (!timer) return;
    {
        std::lock_guard<std::mutex> guard(timer->shared->mutex);
        timer->shared->stop = true;
    }
    timer->shared->wake.notify_all();
    // A callback in progress finishes first; once this returns it never runs
    // again. Stopped from its own callback, the thread ends by itself.
    if (timer->thread.get_id() == std::this_thread::get_id())
        timer->thread.detach();
    else
        timer->thread.join();
    delete timer;
}
