#include "platform/process_lock.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/shared_memory.h"

namespace {

// The state word: 0 in a fresh object, kClaimTag | pid while that process
// initialises the mutex, kReadyMagic once the mutex may be used.
constexpr uint32_t kReadyMagic = 0x4C4F434B; // "LOCK"
constexpr uint32_t kClaimTag = 0x80000000u;
constexpr int kReadyWaitMs = 2000;
// How long opening waits for a holder before it calls the lock unusable: far
// longer than any one access or batch holds it.
constexpr int kTrialLockSeconds = 5;

struct SharedLockObject {
    std::atomic<uint32_t> state;
    pthread_mutex_t mutex;
};

bool ProcessAlive(pid_t pid) {
    return kill(pid, 0) == 0 || errno != ESRCH;
}

void InitialiseMutex(pthread_mutex_t* mutex) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

// Waits until the object's mutex is ready, initialising it when it is fresh
// or when the process that claimed it died before marking it ready. False
// when another live process keeps it unready for the whole wait.
bool MakeReady(SharedLockObject* object) {
    const uint32_t claim = kClaimTag | static_cast<uint32_t>(getpid());
    for (int waited = 0;; ++waited) {
        uint32_t state = object->state.load(std::memory_order_acquire);
        if (state == kReadyMagic) return true;
        const bool takeOver = state == 0 || ((state & kClaimTag) != 0 &&
                                             !ProcessAlive(static_cast<pid_t>(state & ~kClaimTag)));
        if (takeOver && object->state.compare_exchange_strong(state, claim)) {
            InitialiseMutex(&object->mutex);
            object->state.store(kReadyMagic, std::memory_order_release);
            return true;
        }
        if (waited == kReadyWaitMs) return false;
        usleep(1000);
    }
}

// Locks the mutex, marking it consistent after a holder that died: 0, or
// the error that makes it unusable.
int LockMutex(pthread_mutex_t* mutex, const timespec* deadline) {
    const int rc = deadline ? pthread_mutex_timedlock(mutex, deadline) : pthread_mutex_lock(mutex);
    if (rc == EOWNERDEAD) return pthread_mutex_consistent(mutex);
    return rc;
}

bool Refuse(std::string* error, const char* name, const char* why) {
    if (error) *error = std::string("lock '") + name + "' " + why;
    return false;
}

// A damaged mutex (garbage behind a ready mark) fails or never yields; find
// out before the board is shared under it.
bool TrialLock(SharedLockObject* object, const char* name, std::string* error) {
    timespec deadline;
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += kTrialLockSeconds;
    const int rc = LockMutex(&object->mutex, &deadline);
    if (rc == ETIMEDOUT) return Refuse(error, name, "stays held");
    if (rc != 0)
        return Refuse(error, name, (std::string("cannot be locked: ") + strerror(rc)).c_str());
    if (pthread_mutex_unlock(&object->mutex) != 0) return Refuse(error, name, "cannot be unlocked");
    return true;
}

} // namespace

struct ProcessLock {
    SharedMapping mapping;
    SharedLockObject* object = nullptr;
};

ProcessLock* ProcessLockOpen(const char* name, std::string* error) {
    SharedMapping mapping;
    if (!SharedMemoryAttach(name, sizeof(SharedLockObject), &mapping, error)) return nullptr;
    auto* object = static_cast<SharedLockObject*>(mapping.base);
    bool usable = MakeReady(object) || Refuse(error, name, "was never initialised");
    usable = usable && TrialLock(object, name, error);
    auto* lock = usable ? new (std::nothrow) ProcessLock : nullptr;
    if (!lock) {
        if (usable && error) *error = std::string("cannot allocate lock '") + name + "'";
        SharedMemoryDetach(&mapping);
        return nullptr;
    }
    lock->mapping = mapping;
    lock->object = object;
    return lock;
}

namespace {

// The locks this thread holds and how deep: a nested lock costs a look in
// thread-local memory, no atomics and no call into the mutex.
struct HeldLock {
    const ProcessLock* lock;
    int depth;
};
constexpr int kMaxHeldLocks = 4;
thread_local HeldLock tHeld[kMaxHeldLocks];

HeldLock* FindHeld(const ProcessLock* lock) {
    for (HeldLock& held : tHeld)
        if (held.lock == lock) return &held;
    return nullptr;
}

} // namespace

bool ProcessLockAcquire(ProcessLock* lock) {
    if (HeldLock* held = FindHeld(lock)) {
        ++held->depth;
        return true;
    }
    HeldLock* slot = FindHeld(nullptr);
    if (!slot) return false; // more locks at once than any caller takes
    if (LockMutex(&lock->object->mutex, nullptr) != 0) return false;
    *slot = HeldLock{lock, 1};
    return true;
}

void ProcessLockRelease(ProcessLock* lock) {
    HeldLock* held = FindHeld(lock);
    // A thread that does not hold the lock changes nothing here. After two acquires the first
    // release only lowers depth from 2 to 1.
    if (!held || --held->depth > 0) return;
    *held = HeldLock{nullptr, 0};
    pthread_mutex_unlock(&lock->object->mutex);
}

void ProcessLockClose(ProcessLock* lock) {
    if (!lock) return;
    if (HeldLock* held = FindHeld(lock)) {
        *held = HeldLock{nullptr, 0};
        pthread_mutex_unlock(&lock->object->mutex);
    }
    SharedMemoryDetach(&lock->mapping);
    delete lock;
}
