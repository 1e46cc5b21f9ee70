// A simulated board of a benchmark's own (its own VQCBOARD value), installed
// as the active transport and removed again at exit.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "hal/hal.h"
#include "hal/hal_transport.h"
#include "hal/timing.h"
#include "hal/transport_sim.h"

struct BenchBoard {
    std::string value;
    bool shared = false;

    explicit BenchBoard(const char* prefix) : value(prefix + std::to_string(getpid())) {
        setenv("VQCBOARD", value.c_str(), 1);
        halCloseBoardLock();
        const uintptr_t base = kSimulatedAttach.attach(0, false);
        shared = halSimulatedBlockShared();
        halInstallTransport(kSimulatedTransport, base, base == 0 ? 0 : kSimBlockSize);
    }
    ~BenchBoard() {
        kSimulatedAttach.attach(0, true);
        halCloseBoardLock();
        shm_unlink(halBoardLockName(value.c_str()).c_str());
        shm_unlink(halSimulatedBlockName(value.c_str()).c_str());
    }
    BenchBoard(const BenchBoard&) = delete;
    BenchBoard& operator=(const BenchBoard&) = delete;
};

// Write+read pairs of `reg` through the public operations, on whichever
// transport is installed; each read feeds the next write.
inline void TimeWriteReadPairs(benchmark::State& state, uint32_t reg) {
    uint32_t value = 0;
    for (auto _ : state) {
        halWriteReg16(reg, value);
        value = halReadReg16(reg) + 1;
    }
    benchmark::DoNotOptimize(value);
    state.SetItemsProcessed(state.iterations());
}
