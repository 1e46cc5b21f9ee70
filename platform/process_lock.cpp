/*
 * Builds a named lock for several processes from a pthread mutex placed in shared memory.
 * ProcessLockOpen attaches the memory, and whichever process created it sets up the mutex while
 * the others wait for the ready word. Acquire and Release first consult a small per-thread table,
 * so only the outermost pair of a nesting reaches the mutex. Close gives up the calling thread's
 * hold before it unmaps the memory the mutex lives in.
 */
#include "platform/process_lock.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <new>

#include "platform/shared_memory.h"

namespace {

constexpr uint32_t kInitialisedMagic = 0x4C4F434B; // "LOCK"

struct SharedLockObject {
    std::atomic<uint32_t> initialised;
    pthread_mutex_t mutex;
};

} // namespace

struct ProcessLock {
    SharedMapping mapping;
    SharedLockObject* object = nullptr;
};

ProcessLock* ProcessLockOpen(const char* name, std::string* error) {
    SharedMapping mapping;
    if (!SharedMemoryAttach(name, sizeof(SharedLockObject), &mapping, error)) return nullptr;
    auto* object = static_cast<SharedLockObject*>(mapping.base);
    if (mapping.created) {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
        pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
        pthread_mutex_init(&object->mutex, &attr);
        pthread_mutexattr_destroy(&attr);
        // The release store comes last and pairs with the acquire load below: a process that sees
        // the word also sees the finished mutex.
        object->initialised.store(kInitialisedMagic, std::memory_order_release);
    } else {
        // The creator initialises the mutex once; wait for its word.
        for (int tries = 0;
             object->initialised.load(std::memory_order_acquire) != kInitialisedMagic; ++tries) {
            // 2000 sleeps of 1 ms give the creator about two seconds.
            if (tries == 2000) {
                if (error) *error = std::string("lock '") + name + "' was never initialised";
                SharedMemoryDetach(&mapping);
                return nullptr;
            }
            usleep(1000);
        }
    }
    auto* lock = new (std::nothrow) ProcessLock;
    if (!lock) {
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

void ProcessLockAcquire(ProcessLock* lock) {
    if (HeldLock* held = FindHeld(lock)) {
        ++held->depth;
        return;
    }
    // A free slot has a null lock, so searching for nullptr finds one.
    HeldLock* slot = FindHeld(nullptr);
    if (!slot) return; // more locks at once than any caller takes
    int rc = pthread_mutex_lock(&lock->object->mutex);
    // EOWNERDEAD means the lock is now ours but its last holder died with it. Without this call
    // the next unlock would leave the mutex unusable for everyone.
    if (rc == EOWNERDEAD) pthread_mutex_consistent(&lock->object->mutex);
    *slot = HeldLock{lock, 1};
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
