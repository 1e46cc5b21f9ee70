#include "platform/shared_memory.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace {

// Another process of the same user may cut a board's object short while it
// is mapped; the next access past its end would end TESK with SIGBUS. The
// handler puts private zero pages in place of such a mapping, so TESK goes
// on, on a board of its own, instead of dying mid-command.
constexpr int kMaxMappings = 8;

struct Mapped {
    char* base;
    size_t size;
};

Mapped gMapped[kMaxMappings];
volatile sig_atomic_t gMappingCut = 0;
struct sigaction gPreviousBusAction;
bool gBusHandlerSet = false;

void OnBusError(int, siginfo_t* info, void*) {
    const char* at = static_cast<const char*>(info->si_addr);
    for (const Mapped& m : gMapped) {
        if (m.base == nullptr || at < m.base || at >= m.base + m.size) continue;
        if (mmap(m.base, m.size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED,
                 -1, 0) != MAP_FAILED) {
            gMappingCut = 1;
            return;
        }
    }
    // Not one of ours: the access faults again under the previous action.
    sigaction(SIGBUS, &gPreviousBusAction, nullptr);
}

void Remember(void* base, size_t size) {
    if (!gBusHandlerSet) {
        struct sigaction action = {};
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        gBusHandlerSet = sigaction(SIGBUS, &action, &gPreviousBusAction) == 0;
    }
    for (Mapped& m : gMapped)
        if (m.base == nullptr) {
            m = {static_cast<char*>(base), size};
            return;
        }
}

void Forget(void* base) {
    for (Mapped& m : gMapped)
        if (m.base == base) m = {nullptr, 0};
}

bool Fail(std::string* error, const char* what, const char* name) {
    if (error) *error = std::string(what) + " '" + name + "': " + strerror(errno);
    return false;
}

// Another user's object, or one others may write, could feed or cut the
// board under us: only our own owner-only objects are shared.
bool OwnObject(int fd, const char* name, struct stat* st, std::string* error) {
    if (fstat(fd, st) != 0) return Fail(error, "cannot inspect shared memory", name);
    if (!S_ISREG(st->st_mode) || st->st_uid != geteuid() || (st->st_mode & 077) != 0) {
        if (error)
            *error = std::string("shared memory '") + name +
                     "' belongs to another user or is open to others";
        return false;
    }
    return true;
}

} // namespace

bool SharedMemoryAttach(const char* name, size_t size, SharedMapping* mapping, std::string* error) {
    *mapping = SharedMapping{};
    bool created = true;
    int fd = shm_open(name, O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0 && errno == EEXIST) {
        created = false;
        fd = shm_open(name, O_RDWR, 0600);
    }
    if (fd < 0) return Fail(error, "cannot open shared memory", name);
    if (created) {
        if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
            Fail(error, "cannot size shared memory", name);
            close(fd);
            shm_unlink(name);
            return false;
        }
    } else {
        struct stat st;
        if (!OwnObject(fd, name, &st, error)) {
            close(fd);
            return false;
        }
        // A creator that has not sized the object yet shows 0 bytes for a moment.
        for (int tries = 0;; ++tries) {
            if (fstat(fd, &st) != 0) {
                Fail(error, "cannot inspect shared memory", name);
                close(fd);
                return false;
            }
            if (st.st_size != 0 || tries == 1000) break;
            usleep(1000);
        }
        if (static_cast<size_t>(st.st_size) != size) {
            if (error)
                *error = std::string("shared memory '") + name + "' has " +
                         std::to_string(st.st_size) + " bytes, not " + std::to_string(size);
            close(fd);
            return false;
        }
    }
    void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (base == MAP_FAILED) return Fail(error, "cannot map shared memory", name);
    Remember(base, size);
    mapping->base = base;
    mapping->size = size;
    mapping->created = created;
    return true;
}

void SharedMemoryDetach(SharedMapping* mapping) {
    if (mapping->base) {
        Forget(mapping->base);
        munmap(mapping->base, mapping->size);
    }
    *mapping = SharedMapping{};
}

bool SharedMemoryOpenReadOnly(const char* name, size_t size, SharedMapping* mapping,
                              std::string* error) {
    *mapping = SharedMapping{};
    const int fd = shm_open(name, O_RDONLY, 0);
    if (fd < 0) return Fail(error, "cannot open shared memory", name);
    struct stat st;
    if (!OwnObject(fd, name, &st, error)) {
        close(fd);
        return false;
    }
    if (static_cast<size_t>(st.st_size) != size) {
        if (error)
            *error = std::string("shared memory '") + name + "' has " + std::to_string(st.st_size) +
                     " bytes, not " + std::to_string(size);
        close(fd);
        return false;
    }
    void* base = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    if (base == MAP_FAILED) return Fail(error, "cannot map shared memory", name);
    Remember(base, size); // a board cut short under a viewer reads as zeros
    mapping->base = base;
    mapping->size = size;
    return true;
}

bool SharedMemoryWasCut() {
    return gMappingCut != 0;
}
