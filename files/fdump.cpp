#include "files/fdump.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "expr/variables.h"
#include "files/image_files.h"
#include "files/transfer_options.h"
#include "hal/config_block.h"
#include "hal/hal.h"
#include "hal/host_memory.h"
#include "hal/mddi_client.h"
#include "shell/arguments.h"
#include "shell/output.h"
#include "shell/shell_state.h"
#include "shell/text.h"

// MFDUMP's last unit, start and length, held separately for memory and registers and used as
// defaults by its next call on the same area.
MfdumpState gMfdump;

namespace {

constexpr int kNameSize = 256;
constexpr uint32_t kPpmYuvRange = 2;

struct DumpArgs {
    bool mddi = false;
    int unit = 1;
    TransferArea area = TransferArea::Invalid;
    uint32_t start = 0;
    bool lengthGiven = false;
    uint32_t length = 0; // bytes
    uint32_t times = 1;
    bool append = false;
    bool burst = true;
    uint32_t delay = 0;
    bool formatGiven = false;
    uint32_t family = 0;
    uint32_t number = 1;
    uint32_t fileBits = 0; // WF; 0: the unit size
    uint32_t width = 0;
    uint32_t height = 0;
    bool swGiven = false;
    bool soGiven = false;
    uint32_t rectWidth = 0;  // SW, units per line
    uint32_t rectOffset = 0; // SO, units from one line's start to the next
    int formatIndex = -1;
    bool nul = false;
    ImageFileKind kind = ImageFileKind::Raw;
    char name[kNameSize] = {};

    bool Rectangle() const { return swGiven && soGiven; }
    bool Picture() const { return kind == ImageFileKind::Ppm || kind == ImageFileKind::Hex; }
    uint32_t Units() const { return length / static_cast<uint32_t>(unit); }
    int FileUnit() const { return static_cast<int>(fileBits / 8); }
};

// The options of FDUMP and MFDUMP (which takes only A, B, D and N), read
// into `a`.
struct DumpOptions {
    DumpArgs* a;
    OptionRow rows[11];

    explicit DumpOptions(DumpArgs* args)
        : a(args), rows{
                       // Lines of no units would never end the rectangle.
                       {.name = "SW",
                        .kind = OptionKind::Decimal,
                        .what = "SW",
                        .number = &a->rectWidth,
                        .given = &a->swGiven,
                        .check = NonZero,
                        .active = !a->mddi},
                       {.name = "SO",
                        .kind = OptionKind::Decimal,
                        .what = "SO",
                        .number = &a->rectOffset,
                        .given = &a->soGiven,
                        .active = !a->mddi},
                       FormatNumberRow(&a->number, !a->mddi),
                       FileWidthRow(&a->fileBits, !a->mddi),
                       {.name = "A", .kind = OptionKind::OnOff, .flag = &a->append},
                       BurstRow(&a->burst),
                       DelayRow(&a->delay, a->mddi),
                       TimesRow(&a->times),
                       {.name = "F",
                        .kind = OptionKind::Decimal,
                        .what = "data input format",
                        .number = &a->family,
                        .given = &a->formatGiven,
                        .active = !a->mddi},
                       {.name = "H",
                        .kind = OptionKind::Decimal,
                        .what = "Height",
                        .number = &a->height,
                        .active = !a->mddi},
                       {.name = "W",
                        .kind = OptionKind::Decimal,
                        .what = "Width",
                        .number = &a->width,
                        .active = !a->mddi},
                   } {}
    DumpOptions(const DumpOptions&) = delete;
    DumpOptions& operator=(const DumpOptions&) = delete;
};

// Arguments from position 4 on: options anywhere, End|Len at 4, nTimes at 5.
bool ParseTail(int argc, char** argv, uint32_t rememberedLength, DumpArgs* a) {
    DumpOptions options(a);
    for (int i = 4; i < argc; ++i) {
        const OptionResult r = ParseOption(argv[i], options.rows);
        if (r == OptionResult::Failed) return false;
        if (r == OptionResult::Taken || IsOptionWord(argv[i])) continue;
        if (i == 4) {
            // A dump has no file end to run to: "*" is no length, and FDUMP
            // has no previous length for "." to repeat.
            const bool noLength = strcmp(argv[i], "*") == 0 ||
                                  (!a->mddi && (argv[i][0] == '.' || argv[i][0] == '\0'));
            if (noLength ||
                !ParseEndOrLength(argv[i], a->start, a->unit, rememberedLength, &a->length))
                return BadEndOrLength(argv[i]);
            a->lengthGiven = true;
        }
        if (i == 5 && !ParseTimes(argv[i], argv[i], &a->times)) return false;
    }
    return true;
}

void SetFileName(const char* arg, DumpArgs* a) {
    a->nul = EqualNoCase(arg, "NUL");
    if (a->nul)
        snprintf(a->name, sizeof a->name, "%s", arg);
    else
        EvaluateFileName(arg, 16, a->name, sizeof a->name);
    a->kind = a->nul ? ImageFileKind::Raw : ImageFileKindOf(a->name);
}

// The order of the steps matters: ParseTail needs the unit and start, its options select the
// format, the format may widen the unit, and only then does the file name decide whether width,
// height and format are compulsory.
bool ParseFdumpArgs(int argc, char** argv, DumpArgs* a) {
    if (!ParseCommandUnit(argv[0], 1, &a->unit)) return false;
    a->area = ParseTransferArea(argv[2]);
    if (!ParseStartAddress(argv[3], 0, 0, &a->start)) return BadStartAddress(argv[3]);
    if (!ParseTail(argc, argv, 0, a)) return false;
    if (!a->lengthGiven) return BadEndOrLength(argc > 4 ? argv[4] : "");
    // Checked before a file is replaced or anything is read.
    if (a->area == TransferArea::Invalid)
        return LogMessage(kClassErr, "ERROR: FDUMP requires MEM, REG or SYS specifier.\n");
    if (a->formatGiven) {
        a->formatIndex = SelectHostFormat(a->family, a->number, true);
        if (a->formatIndex < 0) return false;
        if (HostFormatIs32Bit(a->family, a->number)) {
            // The length was worked out with the old unit and stays in bytes. A register dump is
            // set to exactly 4, because 2 bytes, for example, would round down to 0 units of the
            // new size.
            a->unit = 4;
            if (a->area == TransferArea::Register) a->length = 4;
        }
        SetHostFormatRegister(a->family, a->number);
    }
    SetFileName(argv[1], a);
    if (a->Picture()) {
        const char* kind = a->kind == ImageFileKind::Ppm ? "PPM" : "HEX";
        if (a->width == 0 || a->height == 0 || !a->formatGiven)
            return LogMessage(kClassErr,
                              "ERROR: Width, height and format must be specified for %s file.\n",
                              kind);
        if (!a->burst)
            return LogMessage(kClassErr, "ERROR: Burst mode must be enabled for %s file.\n", kind);
    }
    // One of the two alone gives no rule for the addresses. UnitAddress also relies on SW being
    // non-zero whenever Rectangle() is true.
    if (a->swGiven != a->soGiven)
        return LogMessage(kClassErr, "ERROR: Rectangle mode requires SW and SO to be specified.\n");
    return true;
}

// ---- Where the data goes ----------------------------------------------------

// Raw data goes to the file as it comes; PPM and HEX pictures are gathered
// and written whole at the end.
class DumpSink {
  public:
    explicit DumpSink(const DumpArgs& a) : a_(a) {}
    bool Open() {
        if (a_.nul) return true;
        if (a_.Picture()) return ProbeOutputFile(a_.name, &created_);
        return file_.Open(a_.name, a_.append);
    }
    // Room for `bytes` more of a picture; raw data needs none.
    bool Reserve(uint64_t bytes) {
        if (!a_.Picture()) return true;
        TransferBuffer bigger;
        if (!bigger.Allocate(used_ + bytes)) return false;
        if (used_) memcpy(bigger.bytes(), picture_.bytes(), used_);
        picture_.Swap(bigger);
        return true;
    }
    bool Put(const uint8_t* data, size_t size) {
        if (!a_.Picture()) return file_.Write(data, size);
        if (a_.nul || used_ + size > picture_.size()) return true;
        memcpy(picture_.bytes() + used_, data, size);
        used_ += size;
        return true;
    }
    bool PutUnit(uint32_t value, int unit) {
        uint8_t bytes[4];
        for (int i = 0; i < unit; ++i)
            bytes[i] = static_cast<uint8_t>(value >> (8 * i));
        return Put(bytes, static_cast<size_t>(unit));
    }
    // A failed picture dump leaves no file where there was none.
    bool Finish(bool ok) {
        const bool written = Write();
        if (!(written && ok) && created_) remove(a_.name);
        return written && ok;
    }

  private:
    bool Write() {
        if (!a_.Picture()) return file_.Close();
        const int32_t width = static_cast<int32_t>(a_.width);
        const int32_t height = static_cast<int32_t>(a_.height);
        if (a_.kind == ImageFileKind::Ppm)
            return SavePpmImage(a_.name, picture_.bytes(), used_, a_.formatIndex,
                                static_cast<int>(kPpmYuvRange), width, height);
        return SaveHexFile(a_.name, picture_.bytes(), used_, a_.formatIndex, width, height);
    }

    const DumpArgs& a_;
    OutputFile file_;
    TransferBuffer picture_;
    size_t used_ = 0;
    bool created_ = false; // by Open, for a picture
};

// A burst's data into the sink, rewritten to the file data width first.
bool PutBurst(const DumpArgs& a, DumpSink& sink, const uint8_t* data, uint64_t units) {
    const uint64_t unit = static_cast<uint64_t>(a.unit);
    if (a.FileUnit() == 0 || a.FileUnit() == a.unit)
        return sink.Reserve(units * unit) && sink.Put(data, static_cast<size_t>(units * unit));
    TransferBuffer adjusted;
    if (!AdjustDataWidth(data, units, a.unit, a.FileUnit(), &adjusted)) return false;
    return sink.Reserve(adjusted.size()) && sink.Put(adjusted.bytes(), adjusted.size());
}

// ---- Reads --------------------------------------------------------------------

uint32_t ReadRegister(int unit, uint32_t reg) {
    return unit == 4 ? halReadReg32(reg) : unit == 2 ? halReadReg16(reg) : halReadReg8(reg);
}

uint32_t ReadMemory(int unit, uint32_t addr) {
    return unit == 4 ? halReadMem32(addr) : unit == 2 ? halReadMem16(addr) : halReadMem8(addr);
}

void ReadMemoryBlock(int unit, uint32_t addr, uint8_t* buffer, uint32_t count) {
    // The count is in units, not bytes. The buffer is accessed as words of the unit's size, so
    // callers offset it only by multiples of the unit.
    if (unit == 4)
        halReadMemBlock32(addr, reinterpret_cast<uint32_t*>(buffer), count);
    else if (unit == 2)
        halReadMemBlock16(addr, reinterpret_cast<uint16_t*>(buffer), count);
    else
        halReadMemBlock8(addr, buffer, count);
}

// The address of unit u of the dump: consecutive, or in rectangle mode SW
// units per line with lines SO units apart.
uint32_t UnitAddress(const DumpArgs& a, uint32_t u) {
    const uint32_t unit = static_cast<uint32_t>(a.unit);
    if (!a.Rectangle()) return a.start + u * unit;
    return a.start + ((u / a.rectWidth) * a.rectOffset + u % a.rectWidth) * unit;
}

bool ReportMemory(const DumpArgs& a) {
    // The report is printed before the first access, and a false return from printing ends the
    // command without reading anything.
    if (!LogMessage(
            kClassOut, "Memory->%s  Delay=%luus Start=%05lXh Len=%05lXh Data=%d bits\nnTimes=%lu\n",
            a.name, static_cast<unsigned long>(a.delay), static_cast<unsigned long>(a.start),
            static_cast<unsigned long>(a.Units()), a.unit * 8, static_cast<unsigned long>(a.times)))
        return false;
    if (a.Rectangle())
        return LogMessage(kClassOut, "Mode=RECT RectWidth=%lu RectOffset=%lu\n",
                          static_cast<unsigned long>(a.rectWidth),
                          static_cast<unsigned long>(a.rectOffset));
    return LogMessage(kClassOut, "Mode=LINEAR\n");
}

// Single accesses: nTimes passes over the units, each written to the sink
// least significant byte first, the delay after every read.
using UnitRead = uint32_t (*)(const DumpArgs& a, uint32_t u);

// `read` is a plain function pointer, so the lambdas passed in capture nothing and get the
// arguments as a parameter instead.
bool DumpUnits(const DumpArgs& a, DumpSink& sink, UnitRead read) {
    const uint32_t units = a.Units();
    // A picture needs room for all passes at once: 100 units of 2 bytes with N=3 reserve 600
    // bytes.
    if (!sink.Reserve(uint64_t{units} * static_cast<uint64_t>(a.unit) * a.times)) return false;
    for (uint32_t pass = 0; pass < a.times; ++pass)
        for (uint32_t u = 0; u < units; ++u) {
            if (!sink.PutUnit(read(a, u), a.unit)) return false;
            DelayAfterAccess(a.delay);
        }
    return true;
}

// In burst mode each pass reads into the same buffer, so the file gets one copy, that of the last
// pass, whatever N is. With B=OFF, DumpUnits writes each pass to the sink.
bool DumpMemory(const DumpArgs& a, DumpSink& sink) {
    if (!ReportMemory(a)) return false;
    if (!a.burst)
        return DumpUnits(a, sink, [](const DumpArgs& d, uint32_t u) {
            return ReadMemory(d.unit, UnitAddress(d, u));
        });
    const uint32_t units = a.Units();
    TransferBuffer buffer;
    if (!buffer.Allocate(uint64_t{units} * static_cast<uint64_t>(a.unit) + 2)) return false;
    for (uint32_t t = 0; t < a.times; ++t) {
        if (!a.Rectangle()) {
            ReadMemoryBlock(a.unit, a.start, buffer.bytes(), units);
        } else {
            // The last line may be short: 10 units with SW=4 are read as 4, 4 and 2. Lines are
            // packed in the buffer, so the gaps set by SO do not reach the file.
            for (uint32_t u = 0; u < units; u += a.rectWidth)
                ReadMemoryBlock(a.unit, UnitAddress(a, u), buffer.bytes() + u * a.unit,
                                std::min(a.rectWidth, units - u));
        }
        // Once per pass here, against once per unit in DumpUnits.
        DelayAfterAccess(a.delay);
    }
    return PutBurst(a, sink, buffer.bytes(), units);
}

bool DumpRegisters(const DumpArgs& a, DumpSink& sink) {
    if (!LogMessage(kClassOut, "Register->%s  Start=%05lXh Len=%05lXh Data=%d bits\nnTimes=%lu\n",
                    a.name, static_cast<unsigned long>(a.start),
                    static_cast<unsigned long>(a.Units()), a.unit * 8,
                    static_cast<unsigned long>(a.times)))
        return false;
    // One unit with burst on and no delay is taken as a data port: the same register is read
    // nTimes in one burst. With a delay, B=OFF or a longer range, DumpUnits reads the registers
    // one at a time.
    const bool dataPort = a.burst && a.length == static_cast<uint32_t>(a.unit) && a.delay == 0;
    if (!dataPort)
        return DumpUnits(a, sink, [](const DumpArgs& d, uint32_t u) {
            return ReadRegister(d.unit, d.start + u * static_cast<uint32_t>(d.unit));
        });
    if (a.unit == 4) return LogMessage(kClassErr, "%s\n", halBurstRead32Message());
    // nTimes units come from the port: the buffer holds all of them.
    TransferBuffer buffer;
    if (!buffer.Allocate(uint64_t{a.times} * static_cast<uint64_t>(a.unit))) return false;
    if (a.unit == 2)
        halReadRegBurst16(a.start, buffer.words(), a.times);
    else
        halReadRegBurst8(a.start, buffer.bytes(), a.times);
    return PutBurst(a, sink, buffer.bytes(), a.times);
}

bool DumpSystem(const DumpArgs& a, DumpSink& sink) {
    if (!LogMessage(
            kClassOut, "System->%s  Delay=%luus Start=%05lXh Len=%05lXh Data=%d bits\nnTimes=%lu\n",
            a.name, static_cast<unsigned long>(a.delay), static_cast<unsigned long>(a.start),
            static_cast<unsigned long>(a.Units()), a.unit * 8, static_cast<unsigned long>(a.times)))
        return false;
    // The range is checked as a whole before any byte is loaded, so a range that leaves mapped
    // memory is refused at once, with the address in the message, and not halfway through the
    // dump.
    uint32_t outside = 0;
    if (halHostFirstUnmapped(a.start, uint64_t{a.Units()} * static_cast<uint64_t>(a.unit), a.unit,
                             &outside)) {
        char text[96];
        return LogMessage(kClassErr, "ERROR: %s\n", halHostRefusal(outside, text, sizeof text));
    }
    return DumpUnits(a, sink, [](const DumpArgs& d, uint32_t u) {
        const uint32_t address = d.start + u * static_cast<uint32_t>(d.unit);
        return halHostLoad(halHostPointer(address, static_cast<size_t>(d.unit)), d.unit);
    });
}

// ---- MFDUMP -----------------------------------------------------------------

bool MfdumpRegisters(const DumpArgs& a, DumpSink& sink) {
    if (!LogMessage(kClassSet, "Register->%s  Start=%05lXh Len=%05lXh Data=%d bits\nnTimes=%lu\n",
                    a.name, static_cast<unsigned long>(a.start),
                    static_cast<unsigned long>(a.Units()), a.unit * 8,
                    static_cast<unsigned long>(a.times)))
        return false;
    // With a length of one unit this reads the same register on every pass, and each value goes to
    // the file.
    return DumpUnits(a, sink, [](const DumpArgs& d, uint32_t u) {
        return mddiClient().readReg(d.unit, d.start + u * static_cast<uint32_t>(d.unit));
    });
}

bool MfdumpMemory(const DumpArgs& a, DumpSink& sink) {
    if (!LogMessage(kClassSet,
                    "Memory->%s  Delay=%luus Start=%05lXh Len=%05lXh Data=%d bits\n"
                    "nTimes=%lu Append=%s\n",
                    a.name, static_cast<unsigned long>(a.delay),
                    static_cast<unsigned long>(a.start), static_cast<unsigned long>(a.length),
                    a.unit * 8, static_cast<unsigned long>(a.times), a.append ? "Yes" : "No"))
        return false;
    if (!a.burst)
        return DumpUnits(a, sink, [](const DumpArgs& d, uint32_t u) {
            return mddiClient().readMem(d.unit, d.start + u * static_cast<uint32_t>(d.unit));
        });
    const uint32_t units = a.Units();
    TransferBuffer buffer;
    if (!buffer.Allocate(uint64_t{units} * static_cast<uint64_t>(a.unit))) return false;
    // Unlike in DumpMemory, each pass goes to the file as soon as it is read, so N passes write N
    // copies. Reserve is not needed because MFDUMP's output is raw.
    for (uint32_t t = 0; t < a.times; ++t) {
        if (!mddiClient().readMemBlock(a.unit, a.start, buffer.bytes(), units)) return false;
        if (!sink.Put(buffer.bytes(), buffer.size())) return false;
        DelayAfterAccess(a.delay);
    }
    return true;
}

// ---- BDUMP --------------------------------------------------------------------

constexpr uint32_t kRegPictureBase = 0x508;
// CmdBdump scales the pitch by 32 and the base above by 256; width and height are held less one.
constexpr uint32_t kRegPitch = 0x518;
constexpr uint32_t kRegWidth = 0x520;
constexpr uint32_t kRegHeight = 0x524;
constexpr uint32_t kRegFirstColumn = 0x528;
constexpr uint32_t kRegFirstLine = 0x52C;
// ReadIndirectWord uses these four: the address goes in as two halves, the status is polled, and
// then the word is fetched.
constexpr uint32_t kRegMemAddressHigh = 0x408;
constexpr uint32_t kRegMemAddressLow = 0x40C;
constexpr uint32_t kRegMemData = 0x410;
constexpr uint32_t kRegMemStatus = 0x414;
constexpr uint32_t kMemReadBusy = 0x10;
constexpr uint32_t kMemReadTimeoutMs = 5000;
constexpr uint32_t kBmpHeaderSize = 54;
constexpr uint32_t kBmpResolution = 3780; // pixels per metre, 96 dpi

// One 16-bit word of display memory through the indirect memory port; a
// port that stays busy would hand back a stale word, so it ends the dump.
bool ReadIndirectWord(uint32_t address, uint16_t* word) {
    // The low half is written last, with bit 0 set; words lie at even addresses, so that bit
    // carries no part of the address. For 0x12346 the two writes are 1 and 0x2347.
    halWriteReg16(kRegMemAddressHigh, address >> 16);
    halWriteReg16(kRegMemAddressLow, (address & 0xFFFF) | 1);
    if (!halWaitRegBitsClear(kRegMemStatus, kMemReadBusy, 0, kMemReadTimeoutMs))
        return LogMessage(kClassErr, "ERROR: Timeout reading display memory at %08lXh.\n",
                          static_cast<unsigned long>(address));
    *word = static_cast<uint16_t>(halReadReg16(kRegMemData));
    return true;
}

// The displayed picture: lines in groups of four, interleaved in 64-byte
// pieces; the 64 pixels of a line take three pieces 256 bytes apart.
class TiledPicture {
  public:
    TiledPicture(uint32_t base, uint32_t pitch) : base_(base), pitch_(pitch) {}

    // Forgets the remembered word, so that the first pixel of each line is read from the port.
    void StartLine() { cached_ = false; }

    // The three bytes of pixel (j, i) in memory order.
    bool Pixel(uint32_t j, uint32_t i, uint8_t out[3]) {
        // h is the pixel's place in its group of 64, and (3 * h / 2) * 2 is its byte offset 3 * h
        // rounded down to a word: h=5 starts at byte 15 and so in the word at 14.
        const uint32_t h = j % 64;
        uint32_t address =
            base_ + (i / 4) * (pitch_ / 64) * 256 + (i % 4) * 64 + (j / 64) * 768 + (3 * h / 2) * 2;
        // A piece holds 64 bytes but the next one lies 256 further on, so 192 is added for each
        // piece already passed: h=22 has offset 66, which becomes 258, byte 2 of the second piece.
        if (h > 42)
            address += 384;
        else if (h > 21)
            address += 192;
        // Pixels 21 and 42 cross into the next piece. For h=21 the first word is at offset 62; 62
        // + 256 = 318, rounded down to a multiple of 64, gives 256, where the second piece starts.
        const uint32_t next = h == 21 || h == 42 ? (address + 256) & ~63u : address + 2;
        uint16_t first = 0, second = 0;
        if (!Word(address, &first) || !Word(next, &second)) return false;
        // Three bytes a pixel put even columns on a word boundary and odd ones in a high byte. h
        // has the same parity as j because 64 is even.
        if (j % 2 == 0) {
            out[0] = static_cast<uint8_t>(first);
            out[1] = static_cast<uint8_t>(first >> 8);
            out[2] = static_cast<uint8_t>(second);
        } else {
            out[0] = static_cast<uint8_t>(first >> 8);
            out[1] = static_cast<uint8_t>(second);
            out[2] = static_cast<uint8_t>(second >> 8);
        }
        // The next pixel may start in the word just fetched as "next".
        cached_ = true;
        // After an even pixel the next column starts in this word, so such a pair of pixels costs
        // three port reads and not four.
        cachedAddress_ = next;
        cachedWord_ = second;
        return true;
    }

  private:
    bool Word(uint32_t address, uint16_t* word) {
        if (cached_ && address == cachedAddress_) {
            *word = cachedWord_;
            return true;
        }
        return ReadIndirectWord(address, word);
    }

    uint32_t base_;
    uint32_t pitch_;
    bool cached_ = false;
    uint32_t cachedAddress_ = 0;
    uint16_t cachedWord_ = 0;
};

void StoreLe(uint8_t* p, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Offset 14 starts the 40-byte info header. The height is stored as a positive number, which in a
// BMP means bottom-up rows, and CmdBdump fills the rows accordingly. The caller makes sure that
// header and image size together fit in 32 bits.
void StoreBmpHeader(uint8_t* p, uint32_t width, uint32_t height, uint32_t imageSize) {
    p[0] = 'B';
    p[1] = 'M';
    StoreLe(p + 2, kBmpHeaderSize + imageSize, 4);
    StoreLe(p + 6, 0, 4); // two reserved words
    StoreLe(p + 10, kBmpHeaderSize, 4);
    StoreLe(p + 14, 40, 4);
    StoreLe(p + 18, width, 4);
    StoreLe(p + 22, height, 4);
    StoreLe(p + 26, 1, 2);
    StoreLe(p + 28, 24, 2);
    StoreLe(p + 30, 0, 4);
    StoreLe(p + 34, imageSize, 4);
    StoreLe(p + 38, kBmpResolution, 4);
    StoreLe(p + 42, kBmpResolution, 4);
    StoreLe(p + 46, 0, 4);
    StoreLe(p + 50, 0, 4);
}

// ---- FSIZE --------------------------------------------------------------------

// Width, height and the frame indicator: 1 for one picture, 2 for a
// sequence or a video, 0 for no picture at all.
bool PictureDimensions(const char* name, InputFile& in, int32_t dims[3]) {
    dims[0] = dims[1] = 1;
    dims[2] = 0;
    const ImageFileKind kind = ImageFileKindOf(name);
    if (kind == ImageFileKind::Bmp) {
        // The check reads the headers only.
        uint8_t header[kBmpHeaderBytes];
        const size_t got = fread(header, 1, sizeof header, in.file);
        if (ferror(in.file)) return ReadFailed(name);
        if (!CheckBmpFile(header, got, &dims[0], &dims[1])) return false;
        int number = 0;
        size_t digitsAt = 0;
        char next[kNameSize];
        dims[2] = IsFrameSequenceName(name, &number, &digitsAt) &&
                          FrameSequenceName(name, number + 1, next, sizeof next) &&
                          InputFileExists(next)
                      ? 2
                      : 1;
        return true;
    }
    if (kind == ImageFileKind::Avi) {
        int32_t first = 0, end = 0;
        if (!OpenAvi(name, &dims[0], &dims[1], &first, &end)) return UnsupportedFormat(name);
        CloseAvi();
        dims[2] = 2;
    }
    return true;
}

// ---- Help ---------------------------------------------------------------------

bool PrintFdumpHelp(const char* word) {
    // n is the length of the command word without its unit suffix, 5 for "FDUMP16"; as width and
    // precision of %*.*s it prints just that part.
    const int n = CommandSuffixStart(word);
    return LogMessage(kClassOut, " %*.*s[8|16|32] Filename Area Start [End|Len] [Options..]\n", n,
                      n, word) &&
           PrintHelp({
               " Writes register or memory contents to file.\n",
               " 8|16|32     - Unit size (8-bit|16-bit|32-bit). If the number is missing, this\n",
               "               command will default to 8 bit.\n",
               " Filename    - File to store binary register/memory dump. PPM|HEX format OK.\n",
               "               Select filename NUL to avoid writing to file (just read data).\n",
               "               If Filename already exists, output is appended to file.\n",
               " Area        - Specifies area of memory to dump.\n",
               "               REG - Specifies a register binary dump.\n",
               " Start       - The starting address to write data to. If you use a period (.),\n",
               "               it will use the same address from your last command (hex).\n",
               " End|Len     - Determines where to stop dumping. If this term starts with 'L',\n",
               "               then the number that follows represents Len, for instance, 'L8'\n",
               "               (length=8). Otherwise, the number represents EndAddr (hex).\n",
               " Options     - Additional options:\n",
               "               A=ON     - Append to file (default is OFF).\n",
               "               B=OFF    - Burst mode ON|OFF (default is ON).\n",
               "               N=nTimes - Number of times to repeat writing data (dec).\n",
               "               D=Delay  - Delay in microseconds between reads (dec).\n",
               "               W=Width  - Width. Required if output file is PPM (dec).\n",
               "               H=Height - Height. Required if output file is PPM (dec).\n",
               "               F=format - Data format. Required if file=PPM.\n",
               "                           [0] RGB 565                 [4] YUV 422\n",
               "                           [1] RGB 666                 [6] YUV 420\n",
               "                           [2] RGB 888\n",
               "               FN=n     - Format number 1..5. (def=1)\n",
               "               WF=n     - File datawidth 8,16,32-bit (dec, def:FDUMP unitsize).\n",
               "                          Burst must be ON to activate this feature.\n",
               " Examples:\n",
               "   FDUMP fifodump.bin REG 123 L1 N=16t D=10  ' Dump FIFO from REG[123]\n",
               "   FDUMP32 data.raw REG 418 L1 N=256t WF=16   ' ReadReg32, truncate, WriteFile16\n",
               " Notes:\n",
               "   1. The arguments after FDUMP must be filename, area, start addr, end/length\n",
               "      (in that order). Optional arguments can follow any sequence.\n",
               "   2. The following file formats are recognized.\n",
               "        PPM - binary (P6) PPM file format\n",
               "        HEX - raw ascii HEX file format\n",
               "      All other files are treated as raw binary files.\n",
               "   3. If Burst=OFF, only RAW binary files are supported.\n",
               "      To save PPM|HEX files, use correct file extension and Burst=ON.\n",
           });
}

bool PrintMfdumpHelp(const char* word) {
    const int n = CommandSuffixStart(word);
    return LogMessage(kClassOut, " %*.*s[16] Filename Area Start [End|Len] [Options..]\n", n, n,
                      word) &&
           LogMessage(kClassOut,
                      " %*.*s32 memory.bin MEM 0 L10000             ' Dumps display memory\n", n, n,
                      word) &&
           LogMessage(kClassOut,
                      " %*.*s fifodump.bin REG 123 L1 N:16t D:10    ' Dumps FIFO from REG[123]\n",
                      n, n, word) &&
           PrintHelp({
               " Writes MDDI register or memory contents to file.\n",
               " 16|32       - Unit size (16-bit|32-bit). If the number is missing, this\n",
               "               command will default to 16 bit.\n",
               "             - 32-bit dump consists of 2 times 16-bit dumps. \n",
               " Filename    - File to store binary register/memory dump.\n",
               "               Select filename NUL to avoid writing to file (just read data).\n",
               "               If Filename already exists, existing contents are deleted.\n",
               " Area        - Specifies area of memory to dump.\n",
               "               MEM - Specifies a display memory binary dump.\n",
               "               REG - Specifies a register binary dump.\n",
               " Start       - The starting address to write data to. If you use a period (.),\n",
               "               it will use the same address from your last command.\n",
               " End|Len     - Determines where to stop dumping. If this term starts with 'L',\n",
               "               then the number that follows represents Len, for instance, 'L8'\n",
               "               (length=8). Otherwise, the number represents EndAddr.\n",
               " Options     - Additional options:\n",
               "               A=ON     - Append to file (default is A:OFF).\n",
               "               B=OFF    - Burst mode ON|OFF (default is ON).\n",
               "               N=nTimes - Number of times to repeat writing data (dec).\n",
               "               D=Delay  - Delay in microseconds between reg reads (decimal).\n",
           });
}

} // namespace

void ResetMfdumpState() {
    gMfdump = MfdumpState{};
}

bool CmdFdump(int argc, char** argv, ExprValue* /*result*/) {
    if (WantsHelp(argc, argv)) return PrintFdumpHelp(argv[0]);
    if (argc < 5)
        return LogMessage(kClassErr, "ERROR: FDUMP requires a minimum of four arguments.\n");
    DumpArgs a;
    if (!ParseFdumpArgs(argc, argv, &a)) return false;
    DumpSink sink(a);
    if (!sink.Open()) return false;
    bool ok = false;
    if (a.area == TransferArea::Memory)
        ok = DumpMemory(a, sink);
    else if (a.area == TransferArea::Register)
        ok = DumpRegisters(a, sink);
    else
        ok = DumpSystem(a, sink);
    return sink.Finish(ok);
}

bool CmdMfdump(int argc, char** argv, ExprValue* /*result*/) {
    if (WantsHelp(argc, argv)) return PrintMfdumpHelp(argv[0]);
    if ((gHclData.halFlags & hxfINTERFACE_MDDI) == 0)
        return LogMessage(kClassErr, "ERROR: TESK is not configured for MDDI.\n");
    if (argc < 4)
        return LogMessage(kClassErr, "ERROR: MFDUMP requires a minimum of three arguments.\n");
    DumpArgs a;
    a.mddi = true;
    a.area = ParseTransferArea(argv[2]);
    if (a.area != TransferArea::Memory && a.area != TransferArea::Register)
        return LogMessage(kClassErr, "ERROR: MFDUMP requires MEM, or REG specifier.\n");
    MfdumpDefaults& remembered =
        a.area == TransferArea::Memory ? gMfdump.memory : gMfdump.registers;
    if (!ParseCommandUnit(argv[0], remembered.unit, &a.unit)) return false;
    if (!ParseStartAddress(argv[3], remembered.start, 0, &a.start)) return BadStartAddress(argv[3]);
    a.length = remembered.length;
    if (!ParseTail(argc, argv, remembered.length, &a)) return false;
    remembered = {a.unit, a.start, a.length};
    SetFileName(argv[1], &a);
    a.kind = ImageFileKind::Raw; // raw output only
    DumpSink sink(a);
    if (!sink.Open()) return false;
    const bool ok =
        a.area == TransferArea::Memory ? MfdumpMemory(a, sink) : MfdumpRegisters(a, sink);
    return sink.Finish(ok);
}

bool CmdBdump(int argc, char** argv, ExprValue* /*result*/) {
    if (WantsHelp(argc, argv)) return PrintHelp({"\n", " BDUMP FileName\n"});
    if (argc < 2)
        return LogMessage(kClassErr, "ERROR: BDUMP requires a minimum of one arguments.\n");
    char name[kNameSize];
    EvaluateFileName(argv[1], 16, name, sizeof name);
    OutputFile out;
    // Opening first means that a name that cannot be written ends the command before the display
    // is read.
    if (!out.Open(name, false)) return false;
    const uint32_t base = halReadReg16(kRegPictureBase) * 256;
    const uint32_t pitch = halReadReg16(kRegPitch) * 32;
    const uint32_t width = halReadReg16(kRegWidth) + 1;
    const uint32_t height = halReadReg16(kRegHeight) + 1;
    const uint32_t firstColumn = halReadReg16(kRegFirstColumn);
    const uint32_t firstLine = halReadReg16(kRegFirstLine);
    // width % 4 is just the padding a row of 3-byte pixels needs to reach a multiple of 4: width 5
    // gives 15 + 1 = 16, width 6 gives 18 + 2 = 20.
    const uint64_t rowBytes = 3 * uint64_t{width} + width % 4;
    const uint64_t imageSize = uint64_t{height} * rowBytes;
    TransferBuffer bmp;
    // The file size field of a BMP is 32 bits wide and includes the header, so the limit is
    // lowered by 54. The product was formed in 64 bits so that the comparison sees its true value.
    if (imageSize > UINT32_MAX - kBmpHeaderSize) return NoMemory();
    if (!bmp.Allocate(kBmpHeaderSize + imageSize)) return false;
    StoreBmpHeader(bmp.bytes(), width, height, static_cast<uint32_t>(imageSize));
    TiledPicture picture(base, pitch);
    for (uint32_t r = 0; r < height; ++r) {
        if (!LogMessage(kClassOut, ".")) return false;
        // BMP rows run bottom-up: the first line is the last row.
        uint8_t* row = bmp.bytes() + kBmpHeaderSize + (height - 1 - r) * rowBytes;
        picture.StartLine();
        for (uint32_t c = 0; c < width; ++c)
            if (!picture.Pixel(firstColumn + c, firstLine + r, row + 3 * c)) return false;
    }
    return out.Write(bmp.bytes(), bmp.size()) && out.Close();
}

bool CmdFsize(int argc, char** argv, ExprValue* result) {
    if (WantsHelp(argc, argv)) {
        const int n = CommandSuffixStart(argv[0]);
        return LogMessage(kClassOut, " %*.*s[8|16|32] filename\n\n", n, n, argv[0]) &&
               LogMessage(kClassOut, " $var = %*.*s file.txt\n", n, n, argv[0]) &&
               LogMessage(kClassOut, " $var = %*.*s file.bin\n", n, n, argv[0]);
    }
    if (argc < 2) return LogMessage(kClassErr, "ERROR: Not enough arguments.\n");
    int unit = 1;
    if (!ParseCommandUnit(argv[0], 1, &unit)) return false;
    char name[kNameSize];
    EvaluateFileName(argv[1], 10, name, sizeof name);
    InputFile in;
    if (!in.Open(name))
        return LogMessage(kClassErr, "ERROR: Could not open file '%s' to determine file size.\n",
                          name);
    if (in.length / static_cast<uint64_t>(unit) > UINT32_MAX)
        return TooLargeToCount(name, in.length);
    SetNumber(result, static_cast<uint32_t>(in.length / static_cast<uint64_t>(unit)));
    if (argc < 3) return true;
    int32_t dims[3];
    if (!PictureDimensions(name, in, dims)) return false;
    for (int i = 2; i < argc && i < 5; ++i) {
        ExprValue value;
        SetNumber(&value, static_cast<uint32_t>(dims[i - 2]));
        if (!WriteVariable(argv[i], static_cast<int>(strlen(argv[i])), value, CurrentScope()))
            return LogMessage(kClassErr, "ERROR: Failed to create user variable; exceeded "
                                         "maximum number of variables.\n");
    }
    return true;
}
