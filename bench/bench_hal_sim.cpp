// Register access on the simulated controller, board lock included: every
// register command, script loop and token read of a session without
// hardware goes this way, so its cost bounds them.
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "bench/sim_board.h"
#include "hal/hal.h"
#include "hal/hal_transport.h"
#include "hal/timing.h"
#include "hal/transport_sim.h"

namespace {

constexpr uint32_t kBenchReg = 0x10;

bool BoardReady() {
    static BenchBoard board("bench");
    return board.shared;
}

void BM_PublicWriteReadReg16(benchmark::State& state) {
    if (!BoardReady()) state.SkipWithError("no shared simulated block");
    TimeWriteReadPairs(state, kBenchReg);
}
BENCHMARK(BM_PublicWriteReadReg16);

void BM_TransportWriteReadReg16(benchmark::State& state) {
    if (!BoardReady()) state.SkipWithError("no shared simulated block");
    uint32_t value = 0;
    for (auto _ : state) {
        kSimulatedTransport.writeReg16(kBenchReg, value);
        value = kSimulatedTransport.readReg16(kBenchReg) + 1;
    }
    benchmark::DoNotOptimize(value);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TransportWriteReadReg16);

void BM_BoardLockPair(benchmark::State& state) {
    BoardReady();
    for (auto _ : state) {
        halLockBoard(true);
        halLockBoard(false);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BoardLockPair);

// The nested pair that an access inside a caller's own lock costs.
void BM_NestedBoardLockPair(benchmark::State& state) {
    BoardReady();
    halLockBoard(true);
    for (auto _ : state) {
        halLockBoard(true);
        halLockBoard(false);
    }
    halLockBoard(false);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NestedBoardLockPair);

} // namespace
