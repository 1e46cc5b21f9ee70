// SHOW of a 320 x 240 RGB 5:6:5 GRID through RP on the simulated controller:
// 1000 frames of pattern, conversion and stream writes, with SHOW's own
// frame rate, beside a memcpy of the same bytes per frame.
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/sim_board.h"
#include "display/show.h"
#include "hal/hal.h"
#include "hal/hal_transport.h"
#include "hal/timing.h"
#include "hal/transport_sim.h"
#include "platform/console.h"

namespace {

// Runs the whole SHOW command in process, with the console redirected to a string, and picks
// SHOW's own frame rate out of the captured text. That figure is reported next to the rate the
// benchmark measures from outside, and a plain copy loop gives the bound to compare both with.
// Size and frame count here must agree with the command words below. A frame is 153600 bytes.
constexpr int kWidth = 320, kHeight = 240;
constexpr size_t kFrameBytes = size_t{kWidth} * kHeight * 2;
constexpr int kFrames = 1000;

void BM_ShowGrid1000Frames(benchmark::State& state) {
    // Made on the first call and kept until exit, so repeated calls of this function share one
    // board.
    static BenchBoard board("show");
    std::string output;
    // Writable arrays, because the command takes its words as char*.
    char words[][16] = {"show", "GRID", "W=320", "H=240", "F=0", "N=1000", "FPS"};
    char* argv[std::size(words)];
    for (size_t i = 0; i < std::size(words); ++i)
        argv[i] = words[i];
    long reported = 0;
    for (auto _ : state) {
        output.clear();
        ConsoleUseMemory("", &output);
        ExprValue result;
        if (!CmdShow(static_cast<int>(std::size(words)), argv, &result))
            state.SkipWithError("SHOW failed");
        // Flushed first, so that the report is in `output` when it is searched; 12 is the length
        // of the label.
        ConsoleFlush();
        const size_t at = output.find("Frame rate: ");
        if (at != std::string::npos) reported = strtol(output.c_str() + at + 12, nullptr, 10);
    }
    // `output` is local, so the console must let go of it before returning.
    ConsoleUseFds(0, 1);
    state.counters["frames_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kFrames, benchmark::Counter::kIsRate);
    state.counters["show_reported_fps"] = static_cast<double>(reported);
}
BENCHMARK(BM_ShowGrid1000Frames)->Unit(benchmark::kMillisecond);

// The floor: copying the frame's bytes, 1000 times.
void BM_Memcpy1000Frames(benchmark::State& state) {
    std::vector<uint8_t> from(kFrameBytes, 0x5A), to(kFrameBytes);
    for (auto _ : state) {
        for (int f = 0; f < kFrames; ++f) {
            from[0] = static_cast<uint8_t>(f);
            memcpy(to.data(), from.data(), kFrameBytes);
            benchmark::ClobberMemory();
        }
    }
    state.counters["frames_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kFrames, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Memcpy1000Frames)->Unit(benchmark::kMillisecond);

} // namespace
