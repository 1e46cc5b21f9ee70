/*
 * Exercises the board lock between threads and forked processes, then the periodic timer and the
 * delay functions. Lock tests that open the lock object run under a VQCBOARD value of their own,
 * so the lock and the register block belong to that test alone. Threads and processes meet in one
 * counter register of the simulated block, where an update lost to a broken lock shows as a total
 * that is too small. Forked children report by exit code, since a gtest failure recorded in a
 * child would not reach the parent. The timer tests compare counts that the callback keeps before
 * and after a stop.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "hal/hal.h"
#include "hal/hal_transport.h"
#include "platform/clock.h"
#include "tests/hal/board_env.h"

namespace {

const HalTransport& sim = kSimulatedTransport;
constexpr uint32_t kCounterReg = 0x20;

// The suffix is 0 for both null and the empty string. The part after the slash is cut to 259
// characters: the 13 of the prefix leave room for 246 of the 300 x's.
TEST(BoardLock, NameFollowsVqcboard) {
    EXPECT_EQ(halBoardLockName(nullptr), "/24806QXEMutex0");
    EXPECT_EQ(halBoardLockName("2"), "/24806QXEMutex2");
    EXPECT_EQ(halBoardLockName(""), "/24806QXEMutex0");
    const std::string longValue(300, 'x');
    const std::string name = halBoardLockName(longValue.c_str());
    EXPECT_EQ(name.size(), 1u + 259u);
    EXPECT_EQ(name, "/" + ("24806QXEMutex" + longValue).substr(0, 259));
}

TEST(BoardLock, ObjectIsCreatedOwnerOnlyOnFirstLock) {
    BoardEnv env("name");
    const std::string path = ShmPath(halBoardLockName(env.value().c_str()));
    struct stat st;
    halLockBoard(false); // an unlock before any lock opens nothing
    EXPECT_NE(stat(path.c_str(), &st), 0);
    halLockBoard(true);
    halLockBoard(false);
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Read-modify-write cycles that only stay whole under the board lock.
void CountUnderLock(int cycles) {
    for (int i = 0; i < cycles; ++i) {
        // The outer hold spans the read and the write. With a lock around each access alone, two
        // counters could both read 7 and both write 8, losing one cycle.
        halLockBoard(true);
        const uint32_t value = sim.readReg16(kCounterReg); // nested lock inside
        sim.writeReg16(kCounterReg, value + 1);
        halLockBoard(false);
    }
}

TEST(BoardLock, NoUpdateIsLostAcrossProcessesAndThreads) {
    BoardEnv env("rmw");
    ASSERT_NE(kSimulatedAttach.attach(0, false), 0u);
    ASSERT_TRUE(halSimulatedBlockShared());
    sim.writeReg16(4, 1); // not a new block: later attaches keep the registers
    sim.writeReg16(kCounterReg, 0);

    constexpr int kProcesses = 4;
    constexpr int kCycles = 5000;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        children.push_back(StartChild([] {
            // Open the block and the lock by name, as another program would.
            halCloseBoardLock();
            // The child inherits the parent's attachment, which is dropped first so that the
            // attach below opens the block anew. Exit code 10 marks a child that got no shared
            // block.
            kSimulatedAttach.attach(0, true);
            if (kSimulatedAttach.attach(0, false) == 0 || !halSimulatedBlockShared()) return 10;
            CountUnderLock(kCycles);
            kSimulatedAttach.attach(0, true);
            return 0;
        }));
    }
    // Started after all the forks: a fork copies only the calling thread, so a lock held by
    // another thread at that moment would stay held in the child.
    std::thread local(CountUnderLock, kCycles);
    CountUnderLock(kCycles);
    local.join();
    for (pid_t pid : children)
        EXPECT_EQ(WaitChild(pid), 0);
    // Four children, the local thread and this thread give 6 * 5000 = 30000, which still fits a
    // 16-bit register.
    EXPECT_EQ(sim.readReg16(kCounterReg), static_cast<uint32_t>((kProcesses + 2) * kCycles));
    kSimulatedAttach.attach(0, true);
}

TEST(BoardLock, HolderKilledWhileLockedDoesNotBlockOthers) {
    BoardEnv env("dead");
    ASSERT_NE(kSimulatedAttach.attach(0, false), 0u);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = StartChild([&] {
        halLockBoard(true);
        sim.writeReg16(kCounterReg, 0x77);
        const char byte = 'L';
        if (write(ready[1], &byte, 1) != 1) return 1;
        for (;;)
            pause();
    });
    ASSERT_GT(holder, 0);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    close(ready[1]);
    kill(holder, SIGKILL);
    // A death by signal is reported as -1. Waiting here also makes sure that the holder is gone
    // before the next process tries the lock.
    EXPECT_EQ(WaitChild(holder), -1);

    // Another process takes the lock over; a hang would end it by SIGALRM.
    const int rc = RunChild([] {
        alarm(30);
        halCloseBoardLock();
        halLockBoard(true);
        // The dead holder's 77h must still be there, as taking the lock over keeps the registers.
        // Exit code 11 means it was lost; a SIGALRM death would give -1.
        const bool ok = sim.readReg16(kCounterReg) == 0x77;
        sim.writeReg16(kCounterReg, 0x78);
        halLockBoard(false);
        return ok ? 0 : 11;
    });
    EXPECT_EQ(rc, 0);
    halLockBoard(true);
    EXPECT_EQ(sim.readReg16(kCounterReg), 0x78u);
    halLockBoard(false);
    kSimulatedAttach.attach(0, true);
}

TEST(BoardLock, RecursiveWithinAThreadAndExclusiveAcrossThreads) {
    BoardEnv env("nest");
    std::atomic<bool> acquired{false};
    halLockBoard(true);
    halLockBoard(true);
    halLockBoard(false); // still held: one level remains
    std::thread other([&] {
        halLockBoard(true);
        acquired = true;
        halLockBoard(false);
    });
    SleepMs(50);
    EXPECT_FALSE(acquired.load());
    halLockBoard(false);
    other.join();
    EXPECT_TRUE(acquired.load());

    // An unlock without a hold releases nothing that another thread holds.
    std::atomic<bool> holding{false}, release{false};
    std::thread holder([&] {
        halLockBoard(true);
        holding = true;
        while (!release)
            SleepMs(1);
        halLockBoard(false);
    });
    // The unlock below must meet a lock that the holder already has, otherwise it would prove
    // nothing.
    while (!holding)
        SleepMs(1);
    halLockBoard(false);
    std::atomic<bool> second{false};
    std::thread waiter([&] {
        halLockBoard(true);
        second = true;
        halLockBoard(false);
    });
    SleepMs(50);
    EXPECT_FALSE(second.load());
    release = true;
    holder.join();
    waiter.join();
    EXPECT_TRUE(second.load());
}

// ---- Timer -----------------------------------------------------------------

struct TimerProbe {
    // Counted on entry, while finished is counted at the end, so the two are equal when no
    // callback is in progress. The fields are atomic because the test reads them while callbacks
    // may run.
    std::atomic<int> calls{0};
    std::atomic<int> finished{0};
    std::atomic<uint32_t> sleepMs{0};
    std::atomic<HalTimer*> self{nullptr}; // stops itself when set
};

void ProbeCallback(uintptr_t user) {
    auto* probe = reinterpret_cast<TimerProbe*>(user);
    ++probe->calls;
    if (probe->sleepMs) SleepMs(probe->sleepMs);
    // The exchange clears the pointer before the stop, so the timer is stopped once and the test
    // can see that this point was reached.
    if (HalTimer* self = probe->self.exchange(nullptr)) halStopTimer(self);
    ++probe->finished;
}

bool WaitFor(const std::atomic<int>& counter, int atLeast) {
    for (int i = 0; i < 10000 && counter.load() < atLeast; ++i)
        SleepMs(1);
    return counter.load() >= atLeast;
}

TEST(HalTimer, NullCallbackGivesNoTimer) {
    EXPECT_EQ(halStartTimer(10, nullptr, 0), nullptr);
    halStopTimer(nullptr);
}

TEST(HalTimer, CallsOncePerPeriod) {
    TimerProbe probe;
    constexpr uint32_t kPeriodMs = 20;
    const uint64_t start = MonotonicMicros();
    HalTimer* timer = halStartTimer(kPeriodMs, ProbeCallback, reinterpret_cast<uintptr_t>(&probe));
    ASSERT_NE(timer, nullptr);
    SleepMs(300);
    halStopTimer(timer);
    // The upper bound uses the measured time, as a loaded machine may oversleep: 300 ms at 20 ms
    // allows 15 + 1 calls. The lower bound of 3 is loose for the same reason.
    const uint64_t elapsedMs = (MonotonicMicros() - start) / 1000;
    const int calls = probe.calls.load();
    EXPECT_GE(calls, 3);
    EXPECT_LE(calls, static_cast<int>(elapsedMs / kPeriodMs) + 1);
    SleepMs(3 * kPeriodMs);
    EXPECT_EQ(probe.calls.load(), calls); // none after the stop
}

TEST(HalTimer, StopLetsARunningCallbackFinish) {
    TimerProbe probe;
    probe.sleepMs = 100;
    HalTimer* timer = halStartTimer(5, ProbeCallback, reinterpret_cast<uintptr_t>(&probe));
    ASSERT_NE(timer, nullptr);
    ASSERT_TRUE(WaitFor(probe.calls, 1));
    halStopTimer(timer);
    EXPECT_EQ(probe.finished.load(), probe.calls.load());
    const int calls = probe.calls.load();
    SleepMs(50);
    EXPECT_EQ(probe.calls.load(), calls);
}

TEST(HalTimer, CallbackMayStopItsOwnTimer) {
    TimerProbe probe;
    HalTimer* timer = halStartTimer(5, ProbeCallback, reinterpret_cast<uintptr_t>(&probe));
    ASSERT_NE(timer, nullptr);
    // The handle exists only after the start. Callbacks that run before this line find null and
    // leave the timer alone.
    probe.self = timer;
    for (int i = 0; i < 10000 && probe.self.load() != nullptr; ++i)
        SleepMs(1);
    ASSERT_EQ(probe.self.load(), nullptr);
    const int calls = probe.calls.load();
    // The pointer is cleared before the stop returns, so the callback may still be running; wait
    // until it has finished as well.
    ASSERT_TRUE(WaitFor(probe.finished, calls));
    SleepMs(50);
    EXPECT_EQ(probe.calls.load(), calls);
}

// ---- Delays and the millisecond clock ------------------------------------------

TEST(HalTiming, DelaysAndTicks) {
    halDelayUs(0);
    uint64_t before = MonotonicMicros();
    halDelayUs(2000);
    EXPECT_GE(MonotonicMicros() - before, 2000u);

    const uint32_t t0 = halGetTickMs();
    halSleepMs(20);
    const uint32_t t1 = halGetTickMs();
    EXPECT_GE(t1 - t0, 20u);
    EXPECT_GE(halGetTickMs(), t1);
}

} // namespace
