// tesk-panel: shows what the panel of a board shows, as a PNG file or live
// in the terminal, attached read-only to the board of its VQCBOARD value.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hal/timing.h"
#include "hal/transport_sim.h"
#include "panel/board_view.h"
#include "panel/compose.h"
#include "panel/png_file.h"
#include "panel/view.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/terminal.h"

namespace {

constexpr uint32_t kFrameIntervalMs = 34; // at most 30 frames a second
constexpr double kMaxScale = 16;
constexpr uint64_t kMaxOutputPixels = uint64_t{1} << 25; // 32 M pixels, 128 MB
constexpr int kDefaultColumns = 80, kDefaultRows = 24;
constexpr int kExitError = 1;
constexpr int kExitUsage = 2;

const char kHelp[] =
    "Usage: tesk-panel [-o FILE] [--watch] [--scale N] [--region X,Y,W,H]\n"
    "\n"
    "Shows what the panel of the board of VQCBOARD shows: the display windows\n"
    "composed from the display registers and display memory. Start TESK (or an\n"
    "emulated board) on the same VQCBOARD first; the board is only read.\n"
    "\n"
    "  -o FILE            write one frame as a PNG file\n"
    "  --watch            draw the frame in the terminal, redrawn on change\n"
    "                     (at most 30 times a second) until Ctrl-C\n"
    "  --scale N          enlarge (or shrink) by N, e.g. 2 or 0.5; the watch mode\n"
    "                     otherwise fits the frame to the terminal\n"
    "  --region X,Y,W,H   show only this part of the panel\n"
    "  --help             this text\n";

struct PanelOptions {
    const char* output = nullptr;
    bool watch = false;
    double scale = 0; // 0: 1 for files, fit for the terminal
    PanelRegion region;
};

// Returns the exit code so that a parser can report and leave in one statement.
int Usage(const std::string& message) {
    fprintf(stderr, "tesk-panel: %s\nTry 'tesk-panel --help'.\n", message.c_str());
    return kExitUsage;
}

bool ParseRegion(const char* text, PanelRegion* region) {
    unsigned x, y, w, h;
    char end;
    // The trailing %c catches leftover text: "0,0,10,10x" makes five conversions instead of four
    // and is refused.
    if (sscanf(text, "%u,%u,%u,%u%c", &x, &y, &w, &h, &end) != 4 || w == 0 || h == 0) return false;
    *region = PanelRegion{x, y, w, h};
    return true;
}

bool ParseScale(const char* text, double* scale) {
    char* end = nullptr;
    const double value = strtod(text, &end);
    // Written as !(value > 0) so that NaN is refused too; infinity fails the upper limit. The end
    // pointer rejects empty text and a tail, as in "2x".
    if (end == text || *end != '\0' || !(value > 0) || value > kMaxScale) return false;
    *scale = value;
    return true;
}

// 0 when the options are good, else the exit code after the message.
int ParseOptions(int argc, char** argv, PanelOptions* options, bool* help) {
    // Options that take a value step `i` past it. Help only sets a flag, so a bad option after
    // --help is still reported.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            *help = true;
        } else if (arg == "--watch") {
            options->watch = true;
        } else if (arg == "-o") {
            if (!hasValue) return Usage("-o needs a file name");
            options->output = argv[++i];
        } else if (arg == "--scale") {
            if (!hasValue || !ParseScale(argv[++i], &options->scale))
                return Usage("--scale needs a number above 0 and at most 16");
        } else if (arg == "--region") {
            if (!hasValue || !ParseRegion(argv[++i], &options->region))
                return Usage("--region needs X,Y,W,H with W and H above 0");
        } else {
            return Usage("unknown option '" + arg + "'");
        }
    }
    // --help is accepted without an output mode; otherwise at least one is required, and both may
    // be given together.
    if (!*help && !options->output && !options->watch) return Usage("give -o FILE or --watch");
    return 0;
}

// The frame as shown: composed, cut to the region, scaled by `scale`.
bool MakeFrame(const PanelRegion& region, double scale, PanelSettings* settings, PanelFrame* shown,
               std::string* error) {
    // Takes its own snapshot, so the frame is built from one set of registers and `settings`
    // returns the values used. Display memory is read live during the composition.
    PanelTakeSnapshot();
    ReadPanelSettings(settings);
    PanelFrame frame, part;
    if (!ComposePanel(*settings, PanelMemory(), PanelMemorySize(), &frame, error) ||
        !CropFrame(frame, region, &part, error))
        return false;
    if (scale == 1) {
        *shown = std::move(part);
        return true;
    }
    const auto side = [scale](uint32_t n) {
        // Rounds to the nearest pixel but never to 0: 3 pixels at 0.1 would round to 0 and become
        // 1.
        return std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(n * scale)));
    };
    const uint32_t width = side(part.width), height = side(part.height);
    // Checked before scaling allocates anything. The product needs 64 bits: 4096 x 4096 at scale
    // 16 is 65536 x 65536 = 2^32 pixels, which would wrap to 0 in 32 bits.
    if (uint64_t{width} * height > kMaxOutputPixels) {
        *error = "the scaled frame of " + std::to_string(width) + " x " + std::to_string(height) +
                 " pixels is too large; give a smaller --scale or a --region";
        return false;
    }
    ScaleFrame(part, width, height, shown);
    return true;
}

void Write(const std::string& text) {
    ConsoleWrite(text.data(), text.size());
}

// The status line below the picture.
void WriteStatus(int row, const std::string& text) {
    // Moves to column 1 of the 1-based row, resets the colours and clears the line before writing.
    // No newline follows, since one on the last row would scroll the picture.
    Write("\x1b[" + std::to_string(row) + ";1H\x1b[0m\x1b[2K" + text);
}

// Polls the board and redraws when the hash or the terminal size changes. A frame that cannot be
// composed puts its message on the status line and the loop goes on, so the picture returns once
// the board's settings allow it.
int Watch(const PanelOptions& options, const char* board) {
    // Ctrl-C has to end the loop rather than the process, so that the cursor hidden on the next
    // line is shown again at the end.
    ConsoleCatchInterrupts();
    Write("\x1b[?25l\x1b[2J");
    uint64_t lastSignal = 0;
    int lastColumns = 0, lastRows = 0;
    bool drawn = false;
    PanelSettings settings;
    while (!ConsoleInterruptPending() && !ConsoleOutputFailed()) {
        // The change signal: a hash of the register file and of the memory
        // the enabled windows read (the board keeps no change counter).
        PanelTakeSnapshot();
        ReadPanelSettings(&settings);
        // Each hash is fed into the next, so one value covers the registers, the table and the
        // window memory.
        uint64_t signal = HashBytes(0, PanelRegisters(), kSimRegisterFileSize);
        // The look-up table lies outside the register file.
        signal =
            HashBytes(signal, reinterpret_cast<const uint8_t*>(settings.lut), sizeof settings.lut);
        for (const auto& [at, size] : UsedMemory(settings, PanelMemorySize()))
            signal = HashBytes(signal, PanelMemory() + at, size);
        int columns = kDefaultColumns, rows = kDefaultRows;
        TerminalSize(&columns, &rows);
        if (!drawn || signal != lastSignal || columns != lastColumns || rows != lastRows) {
            // After a resize, cells of the old picture could remain outside the new one, so the
            // screen is cleared first.
            if (columns != lastColumns || rows != lastRows) Write("\x1b[0m\x1b[2J");
            // The last row is kept for the status line; a one-row terminal still gets one picture
            // row.
            const int pictureRows = std::max(1, rows - 1);
            std::string error;
            PanelFrame whole;
            // Composed at scale 1, because the terminal scaling below needs the uncut size. A
            // board change after the hash was taken alters the next pass's hash and causes another
            // redraw.
            if (MakeFrame(options.region, 1, &settings, &whole, &error)) {
                // A character cell shows two pixels one above the other, hence the factor 2. On an
                // 80 x 24 terminal, 23 picture rows give 46 pixel rows, so a 640 x 240 frame fits
                // at min(0.125, 0.19) = 0.125 and is drawn 80 x 30.
                const double fit =
                    std::min(double(columns) / whole.width, 2.0 * pictureRows / whole.height);
                const double scale = options.scale > 0 ? options.scale : fit;
                const auto side = [scale](uint32_t n, uint32_t limit) {
                    // Each side is limited separately, so a large --scale fills the terminal and
                    // may change the picture's proportions.
                    return std::clamp<uint32_t>(static_cast<uint32_t>(n * scale), 1, limit);
                };
                PanelFrame shown;
                ScaleFrame(whole, side(whole.width, columns), side(whole.height, 2 * pictureRows),
                           &shown);
                Write(RenderCells(shown));
                WriteStatus(rows, "tesk-panel: board " + std::string(board ? board : "(none)") +
                                      ", " + std::to_string(whole.width) + " x " +
                                      std::to_string(whole.height) + ", Ctrl-C ends");
            } else {
                Write("\x1b[0m\x1b[2J");
                WriteStatus(rows, "tesk-panel: " + error);
            }
            ConsoleFlush();
            // Set after a failure as well, so the same message is not rewritten on every pass.
            drawn = true;
            lastSignal = signal;
            lastColumns = columns;
            lastRows = rows;
        }
        SleepMs(kFrameIntervalMs);
    }
    // Resets the colours and shows the cursor again, then moves below the status line for the
    // shell prompt.
    Write("\x1b[0m\x1b[?25h\n");
    ConsoleFlush();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    PanelOptions options;
    bool help = false;
    if (const int code = ParseOptions(argc, argv, &options, &help)) return code;
    if (help) {
        fputs(kHelp, stdout);
        return 0;
    }
    const char* board = halBoardInstance();
    std::string error;
    if (!PanelAttachBoard(board, &error)) {
        fprintf(stderr,
                "tesk-panel: board '%s' does not exist or cannot be read (%s); start TESK with "
                "VQCBOARD=%s first\n",
                board ? board : "", error.c_str(), board ? board : "");
        return kExitError;
    }
    if (options.output) {
        PanelSettings settings;
        PanelFrame frame;
        // Scale 0 means the option was not given, and a file then gets the panel's own size.
        if (!MakeFrame(options.region, options.scale > 0 ? options.scale : 1, &settings, &frame,
                       &error) ||
            !WritePanelPng(options.output, frame, &error)) {
            fprintf(stderr, "tesk-panel: %s\n", error.c_str());
            return kExitError;
        }
    }
    // With both -o and --watch the file is written first, and a failure there ends the program
    // before the terminal is touched.
    if (options.watch) return Watch(options, board);
    return 0;
}
