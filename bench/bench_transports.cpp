// Register write+read pairs and a 640x480 RGB 5:6:5 frame through the
// memory write-data port, on the simulated controller and through the
// emulated USB adapter's indirect and MDDI boards, side by side. The
// emulated peer costs next to nothing, so the adapter boards' figures are
// what the packet layer and the transports' own code add per access. The
// simulated transport keeps only a data port's last value, so its frame is
// no anchor: the emulated controller called directly is.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/sim_board.h"
#include "emulated/controller.h"
#include "emulated/emulate.h"
#include "hal/config_block.h"
#include "hal/controller_registers.h"
#include "hal/hal.h"
#include "hal/hal_transport.h"
#include "hal/transport_sim.h"
#include "hal/transport_usb.h"

namespace {

constexpr uint32_t kBenchReg = 0x10;
constexpr uint32_t kFrameWidth = 640;
constexpr uint32_t kFrameHeight = 480;
constexpr uint32_t kFramePixels = kFrameWidth * kFrameHeight;

// Benchmark arguments: which board the accesses go to.
enum Board : int64_t { kSim, kUsb, kMddi };
const char* const kBoardNames[] = {"sim", "usb", "mddi"};

BenchBoard& TheBoard() {
    static BenchBoard board("bench-tr");
    return board;
}

// Installs the board's transport, acquired as a session on that emulated
// board would; false when the board could not be had.
bool UseBoard(Board board) {
    BenchBoard& sim = TheBoard();
    if (!sim.shared) return false;
    halInstallTransport(kHalNullTransport, 0);
    usbUseAdapterPipe(nullptr);
    if (board == kSim) {
        const uintptr_t base = kSimulatedAttach.attach(0, false);
        halInstallTransport(kSimulatedTransport, base, base == 0 ? 0 : kSimBlockSize);
        return base != 0;
    }
    if (!EmuControllerAttach()) return false;
    EmulateConfigure(board == kUsb ? "usb" : "mddi", &gHclData);
    usbUseAdapterPipe(&kEmulatedAdapterPipe);
    return halAcquireController() == 1 && halControllerHandle() == kHalUsbHandle;
}

bool Prepare(benchmark::State& state) {
    const Board board = static_cast<Board>(state.range(0));
    state.SetLabel(kBoardNames[board]);
    if (!UseBoard(board)) {
        state.SkipWithError("the board could not be acquired");
        return false;
    }
    // The accesses must reach the controller, not stop in a transport.
    constexpr uint32_t kMarker = 0x5A5A;
    halWriteReg16(kBenchReg, kMarker);
    if (EmuReadReg(kBenchReg, 16) != kMarker) {
        state.SkipWithError("a register write did not reach the controller");
        return false;
    }
    return true;
}

// A frame of varied pixels.
std::vector<uint16_t> Frame() {
    std::vector<uint16_t> frame(kFramePixels);
    for (uint32_t i = 0; i < kFramePixels; ++i)
        frame[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
    return frame;
}
void CountFrames(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * kFramePixels);
    state.SetBytesProcessed(state.iterations() * kFramePixels * 2);
}

void BM_WriteReadReg16(benchmark::State& state) {
    if (Prepare(state)) TimeWriteReadPairs(state, kBenchReg);
}
BENCHMARK(BM_WriteReadReg16)->Arg(kSim)->Arg(kUsb)->Arg(kMddi);

// The stream FLOAD makes of a 640x480 RGB 5:6:5 frame in memory.
void BM_FloadFrame16(benchmark::State& state) {
    if (!Prepare(state)) return;
    const std::vector<uint16_t> frame = Frame();
    for (auto _ : state)
        halWriteMemStream16(frame.data(), kFramePixels);
    CountFrames(state);
}
BENCHMARK(BM_FloadFrame16)->Arg(kSim)->Arg(kUsb)->Arg(kMddi)->Unit(benchmark::kMillisecond);

// The emulated controller called directly: the floor under the adapter
// boards' figures.
bool ControllerReady(benchmark::State& state) {
    if (TheBoard().shared && EmuControllerAttach()) return true;
    state.SkipWithError("no shared simulated block");
    return false;
}

void BM_ControllerWriteReadReg16(benchmark::State& state) {
    if (!ControllerReady(state)) return;
    uint32_t value = 0;
    for (auto _ : state) {
        EmuWriteReg(kBenchReg, value, 16);
        value = EmuReadReg(kBenchReg, 16) + 1;
    }
    benchmark::DoNotOptimize(value);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ControllerWriteReadReg16);

void BM_ControllerFrame16(benchmark::State& state) {
    if (!ControllerReady(state)) return;
    const std::vector<uint16_t> frame = Frame();
    // Under one lock, as a transport's stream write holds it.
    BoardLock lock;
    for (auto _ : state)
        for (const uint16_t pixel : frame)
            EmuWriteReg(kRegMemWritePort, pixel, 16);
    CountFrames(state);
}
BENCHMARK(BM_ControllerFrame16)->Unit(benchmark::kMillisecond);

} // namespace
