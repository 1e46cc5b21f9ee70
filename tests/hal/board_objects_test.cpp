// The simulated board is shared with other processes only through objects
// that are ours alone and under a lock that really locks: objects planted or
// left broken make TESK warn and run on a private buffer instead.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>

#include "hal/hal_transport.h"
#include "hal/timing.h"
#include "hal/transport_sim.h"
#include "tests/hal/board_env.h"

namespace {

// The lock object's layout: a state word in front of the mutex.
struct LockObjectShape {
    uint32_t state;
    pthread_mutex_t mutex;
};
constexpr uint32_t kReady = 0x4C4F434B;
constexpr uint32_t kClaim = 0x80000000u;

// Creates `name` with `mode` and `size` bytes and lets `fill` write them.
void Plant(const std::string& name, mode_t mode, size_t size,
           const std::function<void(uint8_t*)>& fill = nullptr) {
    const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(fchmod(fd, mode), 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
    if (fill) {
        void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ASSERT_NE(base, MAP_FAILED);
        fill(static_cast<uint8_t*>(base));
        munmap(base, size);
    }
    close(fd);
}

void PlantLock(const std::string& board, uint32_t state, int mutexByte = -1) {
    Plant(halBoardLockName(board.c_str()), 0600, sizeof(LockObjectShape), [&](uint8_t* bytes) {
        auto* object = reinterpret_cast<LockObjectShape*>(bytes);
        object->state = state;
        if (mutexByte >= 0) memset(&object->mutex, mutexByte, sizeof object->mutex);
    });
}

pid_t DeadPid() {
    const pid_t pid = StartChild([] { return 0; });
    WaitChild(pid);
    return pid;
}

struct PlantCase {
    const char* name;
    std::function<void(const std::string& board)> plant;
    bool shared; // the board may still be shared afterwards
};

void PrintTo(const PlantCase& c, std::ostream* out) {
    *out << c.name;
}

class BoardObjects : public testing::TestWithParam<PlantCase> {};

TEST_P(BoardObjects, SharedOnlyUnderAWorkingLock) {
    BoardEnv env(GetParam().name);
    GetParam().plant(env.value());
    ASSERT_NE(kSimulatedAttach.attach(0, false), 0u);
    EXPECT_EQ(halSimulatedBlockShared(), GetParam().shared);
    // Whatever was planted, accesses work and the lock pairs up.
    kSimulatedTransport.writeReg16(0x20, 0x1234);
    EXPECT_EQ(kSimulatedTransport.readReg16(0x20), 0x1234u);
    kSimulatedAttach.attach(0, true);
}

const PlantCase kPlantCases[] = {
    {"fresh", [](const std::string&) {}, true},
    {"open",
     [](const std::string& b) { Plant(halSimulatedBlockName(b.c_str()), 0666, kSimBlockSize); },
     false},
    {"group",
     [](const std::string& b) { Plant(halSimulatedBlockName(b.c_str()), 0640, kSimBlockSize); },
     false},
    {"ownblock",
     [](const std::string& b) { Plant(halSimulatedBlockName(b.c_str()), 0600, kSimBlockSize); },
     true},
    {"openlock",
     [](const std::string& b) {
         Plant(halBoardLockName(b.c_str()), 0666, sizeof(LockObjectShape));
     },
     false},
    {"lockwrongsize", [](const std::string& b) { Plant(halBoardLockName(b.c_str()), 0600, 7); },
     false},
    // The creator died after sizing the object and before initialising it.
    {"uninitialised", [](const std::string& b) { PlantLock(b, 0); }, true},
    {"deadclaim",
     [](const std::string& b) { PlantLock(b, kClaim | static_cast<uint32_t>(DeadPid())); }, true},
    // Someone alive claims it and never finishes.
    {"liveclaim",
     [](const std::string& b) { PlantLock(b, kClaim | static_cast<uint32_t>(getppid())); }, false},
    {"garbagemutex", [](const std::string& b) { PlantLock(b, kReady, 0xA5); }, false},
};

INSTANTIATE_TEST_SUITE_P(Planted, BoardObjects, testing::ValuesIn(kPlantCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BoardObjects, LockNameTooLongKeepsTheBoardPrivate) {
    // The data object's name still fits where the lock's does not.
    const std::string base = BoardValue("");
    BoardEnv env(std::string(243 - base.size(), 'n').c_str());
    ASSERT_EQ(env.value().size(), 243u);
    ASSERT_NE(kSimulatedAttach.attach(0, false), 0u);
    EXPECT_FALSE(halSimulatedBlockShared());
    kSimulatedAttach.attach(0, true);
}

TEST(BoardObjects, EmptyInstanceIsTheDefaultBoard) {
    const char* old = getenv("VQCBOARD");
    const std::string saved = old ? old : "";
    setenv("VQCBOARD", "", 1);
    EXPECT_EQ(halBoardInstance(), nullptr);
    EXPECT_EQ(halBoardLockName(halBoardInstance()), halBoardLockName(nullptr));
    EXPECT_EQ(halSimulatedBlockName(halBoardInstance()), halSimulatedBlockName(nullptr));
    if (old)
        setenv("VQCBOARD", saved.c_str(), 1);
    else
        unsetenv("VQCBOARD");
}

} // namespace
