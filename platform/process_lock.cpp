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
    std::atomic<pthread_t> owner{};
    std::atomic<bool> owned{false};
    int depth = 0;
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
        object->initialised.store(kInitialisedMagic, std::memory_order_release);
    } else {
        // The creator initialises the mutex once; wait for its word.
        for (int tries = 0;
             object->initialised.load(std::memory_order_acquire) != kInitialisedMagic; ++tries) {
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

void ProcessLockAcquire(ProcessLock* lock) {
    const pthread_t self = pthread_self();
    // The acquire load pairs with the release store below: a thread that sees
    // another thread's `owned` also sees that thread's `owner`, never its own
    // stale identity from an earlier hold.
    if (lock->owned.load(std::memory_order_acquire) &&
        pthread_equal(lock->owner.load(std::memory_order_relaxed), self)) {
        ++lock->depth;
        return;
    }
    int rc = pthread_mutex_lock(&lock->object->mutex);
    if (rc == EOWNERDEAD) pthread_mutex_consistent(&lock->object->mutex);
    lock->owner.store(self, std::memory_order_relaxed);
    lock->owned.store(true, std::memory_order_release);
    lock->depth = 1;
}

void ProcessLockRelease(ProcessLock* lock) {
    if (!lock->owned.load(std::memory_order_acquire) ||
        !pthread_equal(lock->owner.load(std::memory_order_relaxed), pthread_self()))
        return;
    if (--lock->depth > 0) return;
    lock->owned.store(false, std::memory_order_relaxed);
    pthread_mutex_unlock(&lock->object->mutex);
}

void ProcessLockClose(ProcessLock* lock) {
    if (!lock) return;
    SharedMemoryDetach(&lock->mapping);
    delete lock;
}
