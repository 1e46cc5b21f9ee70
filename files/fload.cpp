#include "files/fload.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "chipdef/chipdef.h"
#include "expr/values.h"
#include "files/image_files.h"
#include "files/transfer_options.h"
#include "hal/config_block.h"
#include "hal/hal.h"
#include "hal/host_memory.h"
#include "hal/mddi_client.h"
#include "pixel/pixel_format.h"
#include "platform/console.h"
#include "shell/arguments.h"
#include "shell/input.h"
#include "shell/output.h"

namespace {

// Shared by LoadArgs::name and the buffers for sequence names; FrameName writes up to this many
// characters whatever buffer it is given.
constexpr int kNameSize = 256;
constexpr size_t kSpareBytes = 10; // after the last frame of the burst buffer
// The chunk is a member of UnitReader, so a reader declared as a local takes this much stack.
constexpr size_t kReadChunk = 65536;

// The chip features the video-out options set for the transfer.
constexpr const char* kVoutRateFeature = "voutrate";
constexpr const char* kVoutDelayFeature = "voutdelay";
// This limit and the two below are exclusive: VFR takes 0 to 15, VLD 0 to 1023 and GPIO 0 to 23.
constexpr uint32_t kVoutRateLimit = 16;
constexpr uint32_t kVoutDelayLimit = 1024;
constexpr uint32_t kGpioPinLimit = 24;
// The YD value used when the option is absent; the help lists it as YUV Offset (unsigned).
constexpr uint32_t kYuvRangeDefault = 2;

// MFLOAD's F=0..3.
constexpr const char* kMddiFormats[] = {"R565.RGB", "R666.RG-gB-bN", "R888.B-G-R", "Y422.Y-U-Y-V"};

struct LoadArgs {
    bool mddi = false;
    int unit = 2;
    TransferArea area = TransferArea::Invalid;
    uint32_t start = 0;
    bool lengthGiven = false;
    uint32_t length = 0; // bytes
    bool timesToEnd = false;
    uint32_t times = 1;
    bool burst = true;
    uint32_t delay = 0;
    uint32_t offset = 0;
    bool eof = false;
    bool loadAll = false;
    uint32_t frames = 1;
    bool framesGiven = false;
    bool loop = false;
    uint32_t loops = 0; // 0: until a key is pressed
    bool fps = false;
    uint32_t frameRate = 0; // 0: no pacing
    bool formatGiven = false;
    uint32_t family = 0;
    uint32_t number = 1;
    uint32_t fileBits = 0; // WF; 0: the unit size
    int FileUnit() const { return static_cast<int>(fileBits / 8); }
    uint32_t yuvRange = kYuvRangeDefault;
    bool nov = false;
    bool voutGiven = false;
    uint32_t voutRate = 0;
    uint32_t voutDelay = 0;
    int formatIndex = -1;
    char name[kNameSize] = {};
    ImageFileKind kind = ImageFileKind::Raw;
};

// FLOAD's F= is hexadecimal and also takes the depths 565, 666 and 888.
uint32_t HostFamily(uint32_t value) {
    // The text has been read as hexadecimal, so F=565 arrives as 0x565 (1381 decimal) and becomes
    // family 0, while F=2 passes through unchanged.
    switch (value) {
    case 0x565:
        return 0;
    case 0x666:
        return 1;
    case 0x888:
        return 2;
    default:
        return value;
    }
}

bool IsRotation(uint32_t degrees) {
    return degrees == 0 || degrees == 90 || degrees == 180 || degrees == 270;
}

// The options of FLOAD and MFLOAD (the rows MFLOAD lacks are inactive for
// it), read into `a`.
struct LoadOptions {
    uint32_t rotation = 0; // ROT and GPIO are accepted and have no effect
    uint32_t gpioPin = 0;
    uint32_t familyValue = 0;
    LoadArgs* a;
    OptionRow rows[20];

    explicit LoadOptions(LoadArgs* args)
        : a(args),
          rows{
              {.name = "ROT",
               .kind = OptionKind::Decimal,
               .what = "rotation",
               .number = &rotation,
               .check = IsRotation,
               .active = !a->mddi},
              {.name = "FRM",
               .kind = OptionKind::Decimal,
               .what = "Frame Count",
               .number = &a->frames,
               .given = &a->framesGiven},
              // A rate of 0 would divide by zero in the pacing.
              {.name = "FR",
               .kind = OptionKind::Decimal,
               .what = "Frame Rate",
               .number = &a->frameRate,
               .given = &a->fps,
               .check = NonZero,
               .active = !a->mddi},
              FormatNumberRow(&a->number, !a->mddi),
              FileWidthRow(&a->fileBits, true),
              {.name = "VFR",
               .kind = OptionKind::Decimal,
               .what = "VOUT Frame Rate",
               .number = &a->voutRate,
               .given = &a->voutGiven,
               .check = [](uint32_t d) { return d < kVoutRateLimit; },
               .active = !a->mddi},
              {.name = "VLD",
               .kind = OptionKind::Decimal,
               .what = "VOUT Line Delay",
               .number = &a->voutDelay,
               .check = [](uint32_t d) { return d < kVoutDelayLimit; },
               .active = !a->mddi},
              {.name = "GPIO",
               .kind = OptionKind::Decimal,
               .what = "GPIO Pin",
               .number = &gpioPin,
               .check = [](uint32_t d) { return d < kGpioPinLimit; },
               .active = !a->mddi},
              {.name = "YD",
               .kind = OptionKind::Decimal,
               .what = "YUV data range",
               .number = &a->yuvRange,
               .check = [](uint32_t d) { return d < kYuvRangeCount; }},
              {.name = "FPS", .kind = OptionKind::Flag, .flag = &a->fps, .active = !a->mddi},
              {.name = "EOF", .kind = OptionKind::Flag, .flag = &a->eof},
              {.name = "MIRROR", .kind = OptionKind::Flag, .active = !a->mddi},
              {.name = "NOV", .kind = OptionKind::Flag, .flag = &a->nov, .active = !a->mddi},
              {.name = "A", .kind = OptionKind::OnOff, .flag = &a->loadAll},
              BurstRow(&a->burst),
              DelayRow(&a->delay, a->mddi),
              {.name = "F",
               .kind = a->mddi ? OptionKind::Decimal : OptionKind::Number,
               .what = "data input format",
               .number = &familyValue,
               .given = &a->formatGiven,
               .hook =
                   [](const OptionRow&, void* c, const char*, const char*) {
                       LoadOptions& o = *static_cast<LoadOptions*>(c);
                       o.a->family = o.a->mddi ? o.familyValue : HostFamily(o.familyValue);
                       return true;
                   }},
              {.name = "L",
               .kind = OptionKind::Decimal,
               .what = "Loop Count",
               .number = &a->loops,
               .given = &a->loop},
              TimesRow(&a->times, &a->timesToEnd),
              {.name = "O", .kind = OptionKind::Number, .what = "Offset", .number = &a->offset},
          } {}
    LoadOptions(const LoadOptions&) = delete;
    LoadOptions& operator=(const LoadOptions&) = delete;

    // False after the option's error; *isOption false when `arg` is no
    // option of the command. Other NAME=value words are ignored.
    bool Parse(const char* arg, bool* isOption) {
        const OptionResult r = ParseOption(arg, rows, this);
        *isOption = r == OptionResult::Taken || IsOptionWord(arg);
        return r != OptionResult::Failed;
    }
};

// Reads the End|Len word into a byte count. For MFLOAD16, L0C is 12 units and is stored as 24. It
// needs start and unit to be set already, since an end address is measured from the start and a
// length is scaled by the unit.
bool ParseEnd(const char* text, LoadArgs* a) {
    // These placeholders fill the position without setting a length, so lengthGiven stays false
    // and the load paths take the size from the file. Any word that begins with a period counts.
    if (strcmp(text, "*") == 0 || text[0] == '.' || text[0] == '\0') return true;
    if (!ParseEndOrLength(text, a->start, a->unit, 0, &a->length)) return BadEndOrLength(text);
    a->lengthGiven = true;
    return true;
}

bool ParseLoadArgs(int argc, char** argv, LoadArgs* a) {
    if (!ParseCommandUnit(argv[0], 2, &a->unit)) return false;
    a->area = ParseTransferArea(argv[2]);
    if (!ParseStartAddress(argv[3], 0, 0, &a->start)) return BadStartAddress(argv[3]);
    LoadOptions options(a);
    for (int i = 4; i < argc; ++i) {
        bool isOption = false;
        if (!options.Parse(argv[i], &isOption)) return false;
        if (isOption) continue;
        if (i == 4 && !ParseEnd(argv[i], a)) return false;
        if (i == 5 && !ParseTimes(argv[i], argv[i], &a->times, &a->timesToEnd)) return false;
    }
    // The area is checked before anything reaches the controller.
    if (a->area == TransferArea::Invalid || (a->mddi && a->area == TransferArea::System))
        return a->mddi
                   ? LogMessage(kClassErr, "ERROR: MFLOAD requires MEM, or REG specifier.\n")
                   : LogMessage(kClassErr, "ERROR: FLOAD requires MEM, REG or SYS specifier.\n");
    return true;
}

// Turns F= and FN= into formatIndex. It runs before the burst decision in RunLoad, because a
// 32-bit host format changes both unit and length.
bool SelectFormat(LoadArgs* a) {
    if (!a->formatGiven) return true;
    if (a->mddi) {
        // The family is checked against the table size before it is used as an index, so F=4 gives
        // -1 and the error below.
        a->formatIndex =
            a->family < std::size(kMddiFormats) ? FindPixelFormat(kMddiFormats[a->family]) : -1;
        if (a->formatIndex < 0) return LogMessage(kClassErr, "ERROR: invalid data input format.\n");
        return true;
    }
    a->formatIndex = SelectHostFormat(a->family, a->number, false);
    if (a->formatIndex < 0) return false;
    if (HostFormatIs32Bit(a->family, a->number)) {
        // The format outranks the unit in the command word. For a register the length must follow
        // it: FLOAD16 with L1 has length 2, and RunLoad would no longer see a one-unit data port
        // if the unit became 4 and the length stayed 2.
        a->unit = 4;
        if (a->area == TransferArea::Register) {
            a->length = 4;
            a->lengthGiven = true;
        }
    }
    // Reached only with a format that SelectHostFormat accepted, so a bad F= leaves the register
    // as it was.
    SetHostFormatRegister(a->family, a->number);
    return true;
}

bool ConvertFailed() {
    return LogMessage(kClassErr, "ERROR: Convert library operation failed.\n");
}

// True for the kinds whose pixels must be converted and which therefore need a formatIndex. HEX
// and raw files are loaded as they are.
bool IsPicture(ImageFileKind kind) {
    return kind == ImageFileKind::Bmp || kind == ImageFileKind::Ppm || kind == ImageFileKind::Avi;
}

// VFR: the video-out features hold VFR and VLD while the transfer runs.
class VoutSettings {
  public:
    // Saves both features before overwriting them. Without VFR the object does nothing, neither
    // here nor in the destructor.
    explicit VoutSettings(const LoadArgs& a) : active_(a.voutGiven) {
        if (!active_) return;
        ChipDef& chip = TheChipDef();
        rate_ = chip.GetFeatureValue(kVoutRateFeature);
        delay_ = chip.GetFeatureValue(kVoutDelayFeature);
        chip.SetFeatureValue(kVoutRateFeature, a.voutRate);
        chip.SetFeatureValue(kVoutDelayFeature, a.voutDelay);
    }
    // Runs on every return from RunLoad once the object exists, so the old values come back after
    // a failed or interrupted transfer too.
    ~VoutSettings() {
        if (!active_) return;
        ChipDef& chip = TheChipDef();
        chip.SetFeatureValue(kVoutRateFeature, rate_);
        chip.SetFeatureValue(kVoutDelayFeature, delay_);
    }
    // A copy would restore the saved values a second time, possibly in the middle of a transfer.
    VoutSettings(const VoutSettings&) = delete;
    VoutSettings& operator=(const VoutSettings&) = delete;

  private:
    bool active_;
    uint32_t rate_ = 0;
    uint32_t delay_ = 0;
};

// ---- Reports ----------------------------------------------------------------

bool ReportMemory(const LoadArgs& a, uint64_t bytes) {
    // The bytes argument is divided by the unit for printing, so 24 bytes at 16 bits show as
    // Len=0000Ch. The mode line belongs to FLOAD alone.
    if (!a.mddi && !LogMessage(kClassOut, "Mode=LINEAR\n")) return false;
    return LogMessage(kClassOut,
                      "%s->Memory  Delay=%luus Start=%05lXh Len=%05lXh Data=%d-bits\n"
                      "nTimes=%lu offset=%lXh frames=%lu LoadAll=%s\n",
                      a.name, static_cast<unsigned long>(a.delay),
                      static_cast<unsigned long>(a.start),
                      static_cast<unsigned long>(bytes / static_cast<uint64_t>(a.unit)), a.unit * 8,
                      static_cast<unsigned long>(a.times), static_cast<unsigned long>(a.offset),
                      static_cast<unsigned long>(a.frames), a.loadAll ? "On" : "Off");
}

// Takes a length already counted in units, unlike ReportMemory, which takes bytes.
bool ReportRegister(const LoadArgs& a, uint64_t units) {
    return LogMessage(
        kClassOut, "%s->Register  Start=%05lXh Len=%05lXh Data=%d bits\nnTimes=%lu offset=%lXh\n",
        a.name, static_cast<unsigned long>(a.start), static_cast<unsigned long>(units), a.unit * 8,
        static_cast<unsigned long>(a.times), static_cast<unsigned long>(a.offset));
}

// Prints a.length, so LoadSingleUnits must have settled the length before the call.
bool ReportSystem(const LoadArgs& a) {
    return LogMessage(
        kClassOut,
        "%s->System  Delay=%luus Start=%05lXh Len=%05lXh Data=%d bits\nnTimes=%lu offset=%lXh\n",
        a.name, static_cast<unsigned long>(a.delay), static_cast<unsigned long>(a.start),
        static_cast<unsigned long>(a.length), a.unit * 8, static_cast<unsigned long>(a.times),
        static_cast<unsigned long>(a.offset));
}

// ---- Burst path: every frame in memory first --------------------------------

uint64_t RoundUp4(uint64_t n) {
    // Adding 3 and clearing the two low bits gives the next multiple of 4: 5 becomes 8, and 8
    // stays 8.
    return (n + 3) & ~uint64_t{3};
}

// Frames back to back, each at a 4-byte aligned stride so that 16- and
// 32-bit transfers see aligned data; the stride's tail stays zero.
struct FrameSet {
    TransferBuffer buffer;
    uint64_t frameSize = 0;
    uint64_t stride = 0;
    uint32_t count = 0;

    // Three frames of 5 bytes get a stride of 8 and a buffer of 24 + 10 bytes. The fields are set
    // before the allocation is tried, so after a false return they describe no usable buffer.
    bool Allocate(uint64_t size, uint32_t frames) {
        frameSize = size;
        stride = RoundUp4(size);
        count = frames;
        return buffer.Allocate(stride * frames + kSpareBytes);
    }
    // k must be below count; there is no check. The pointer is writable even through a const
    // FrameSet, which LoadFrame makes use of.
    uint8_t* Frame(uint32_t k) const { return buffer.bytes() + stride * k; }
    // Rounds up so that a partial last unit is sent as well: 5 bytes at 16 bits are 3 units. The
    // extra byte comes from the stride's tail, and with units of at most 4 bytes the read never
    // leaves the frame's slot.
    uint64_t Units(int unit) const { return (frameSize + static_cast<uint64_t>(unit) - 1) / unit; }
};

// Which files make up the load. The defaults describe one file under the name as typed.
struct Sequence {
    bool numbered = false;
    int first = 0;
    uint32_t count = 1;
};

// Names frame k of the sequence; out must hold kNameSize bytes. With first 5, frame 2 gets number
// 7. A single frame keeps the typed name, even one that ends in digits.
bool FrameName(const LoadArgs& a, const Sequence& s, uint32_t k, char* out) {
    if (s.count <= 1) {
        snprintf(out, kNameSize, "%s", a.name);
        return true;
    }
    return FrameSequenceName(a.name, s.first + static_cast<int>(k), out, kNameSize);
}

// The bytes of one frame of the file, before any data-width rewrite.
bool MeasureFrame(const LoadArgs& a, const InputFile& in, uint64_t* size, int32_t* aviFirst,
                  int32_t* aviEnd) {
    // Cannot wrap, because RunLoad has already refused an offset beyond the file's length.
    const uint64_t available = in.length - a.offset;
    switch (a.kind) {
    case ImageFileKind::Bmp:
    case ImageFileKind::Ppm: {
        int32_t width = 0, height = 0;
        // A picture's size follows from its dimensions and the target format, not from the file
        // length, so offset, length and nTimes play no part here.
        if (!ReadImageSize(a.name, &width, &height)) return false;
        const int32_t bytes = PixelFormatImageSize(a.formatIndex, width, height);
        if (bytes <= 0) return ConvertFailed();
        *size = static_cast<uint64_t>(bytes);
        return true;
    }
    case ImageFileKind::Avi: {
        int32_t width = 0, height = 0;
        if (!OpenAvi(a.name, &width, &height, aviFirst, aviEnd)) return UnsupportedFormat(a.name);
        // The result is kept rather than returned at once, so that the AVI is closed even when the
        // output fails. LoadAviFrames opens the file again later.
        const bool shown = LogMessage(kClassOut, "Size=(%d x %d ) Start=%d  End=%d \n", width,
                                      height, *aviFirst, *aviEnd);
        CloseAvi();
        const int32_t bytes = PixelFormatImageSize(a.formatIndex, width, height);
        if (bytes <= 0) return ConvertFailed();
        *size = static_cast<uint64_t>(bytes);
        return shown;
    }
    case ImageFileKind::Hex: {
        // With no destination and a capacity of 0 this call serves only to obtain the number of
        // bytes the text describes.
        size_t count = 0;
        // A bad number is reported by the reader; the file was opened above.
        if (!LoadHexFile(a.name, nullptr, 0, &count)) return false;
        *size = count;
        return true;
    }
    default: {
        // Raw data: what was asked for, but never more than the file holds.
        uint64_t wanted = available;
        // A register repeats one address, so the amount is nTimes units: N=16 at 16 bits wants 32
        // bytes. If only 20 bytes follow the offset, the frame is 20 bytes.
        if (a.area == TransferArea::Register && !a.timesToEnd)
            wanted = uint64_t{a.times} * static_cast<uint64_t>(a.unit);
        else if (a.area != TransferArea::Register && a.lengthGiven)
            wanted = a.length;
        *size = std::min(wanted, available);
        return true;
    }
    }
}

// Decides how many frames to buffer. The AVI bounds are used for AVI files only and come from
// MeasureFrame, which must run first.
Sequence CountFrames(const LoadArgs& a, int32_t aviFirst, int32_t aviEnd) {
    Sequence s;
    size_t digitsAt = 0;
    s.numbered = a.kind != ImageFileKind::Avi && IsFrameSequenceName(a.name, &s.first, &digitsAt);
    if (a.kind == ImageFileKind::Avi) {
        // The end index is exclusive: first 0 and end 30 give 30 frames. The floor of 0 keeps
        // reversed bounds from turning into a huge unsigned count. FRM is taken as given.
        s.count = a.framesGiven ? a.frames : static_cast<uint32_t>(std::max(0, aviEnd - aviFirst));
        return s;
    }
    // A numbered name on its own loads just that file; the sequence is followed only with A=ON or
    // FRM above 1.
    if (!s.numbered || !(a.loadAll || a.frames > 1)) return s;
    LogMessage(kClassOut, "Buffering data...\n");
    s.count = 0;
    char name[kNameSize];
    // Counts files in number order and stops at the first gap, so 0000, 0001 and 0003 give 2
    // frames. With A=ON the FRM value no longer limits the count.
    while ((a.loadAll || s.count < a.frames) &&
           FrameSequenceName(a.name, s.first + static_cast<int>(s.count), name, sizeof name) &&
           InputFileExists(name))
        ++s.count;
    return s;
}

// Converts each AVI frame into its slot in the FrameSet. The local first and end only satisfy
// OpenAvi; the start index is the one MeasureFrame found.
bool LoadAviFrames(const LoadArgs& a, FrameSet* frames, int32_t aviFirst) {
    int32_t width = 0, height = 0, first = 0, end = 0;
    if (!OpenAvi(a.name, &width, &height, &first, &end))
        return LogMessage(kClassErr, "ERROR: AVI open error.\n");
    bool ok = true;
    for (uint32_t k = 0; ok && k < frames->count; ++k) {
        size_t size = 0;
        const uint8_t* bitmap = GetAviFrame(aviFirst + static_cast<int32_t>(k), &size);
        if (!bitmap) {
            // An error message's return value doubles as the failure result throughout this code.
            // Leaving by break instead of return lets CloseAvi run.
            ok = LogMessage(kClassErr, "ERROR: AVI read error.\n");
            break;
        }
        ok = LogMessage(kClassOut, ".") &&
             ConvertDibFrame(width, height, bitmap, size, frames->Frame(k),
                             static_cast<int32_t>(frames->frameSize), a.formatIndex,
                             static_cast<int>(a.yuvRange));
    }
    CloseAvi();
    // The line break is printed before ok is looked at, so the row of dots is finished after a
    // failure as well.
    return LogMessage(kClassOut, "\n") && ok;
}

// Loads one file into slot k. The capacity is frameSize, measured on the first file alone, so
// later files of a sequence must fit that size. Passing the stride instead would let data run into
// the tail that has to stay zero.
bool LoadFrame(const LoadArgs& a, const char* name, const FrameSet& frames, uint32_t k) {
    uint8_t* destination = frames.Frame(k);
    const int32_t capacity = static_cast<int32_t>(frames.frameSize);
    const int range = static_cast<int>(a.yuvRange);
    switch (a.kind) {
    case ImageFileKind::Bmp:
        return LoadBmpImage(name, destination, capacity, a.formatIndex, range);
    case ImageFileKind::Ppm:
        return LoadPpmImage(name, destination, capacity, a.formatIndex, range);
    case ImageFileKind::Hex: {
        size_t count = 0;
        return LoadHexFile(name, destination, frames.frameSize, &count);
    }
    default:
        // The offset applies to every raw file of a sequence. Only a negative result is a failure;
        // a file shorter than the first is accepted.
        if (ReadFileBytes(name, a.offset, destination, frames.frameSize) >= 0) return true;
        return CannotOpenForReading(name);
    }
}

bool LoadFrames(const LoadArgs& a, const Sequence& s, FrameSet* frames, int32_t aviFirst) {
    if (a.kind == ImageFileKind::Avi) return LoadAviFrames(a, frames, aviFirst);
    for (uint32_t k = 0; k < frames->count; ++k) {
        char name[kNameSize];
        if (!FrameName(a, s, k, name)) return false;
        if (!LoadFrame(a, name, *frames, k)) return false;
        // Progress is shown only for more than one frame: a line per file, or one dot per file
        // with NOV. Failed output ends the load.
        if (frames->count > 1 &&
            !(a.nov ? LogMessage(kClassOut, ".") : LogMessage(kClassOut, "loaded %s\n", name)))
            return false;
    }
    // Ends the row of dots that NOV produced; otherwise there is nothing to print.
    return !(frames->count > 1 && a.nov) || LogMessage(kClassOut, "\n");
}

// WF: the file's data width differs from the unit size; every frame is
// rewritten into a buffer sized for the rewritten frames.
bool AdjustFrames(const LoadArgs& a, FrameSet* frames) {
    if (a.FileUnit() == 0 || a.FileUnit() == a.unit) return true;
    const uint64_t items = (frames->frameSize + static_cast<uint64_t>(a.FileUnit()) - 1) /
                           static_cast<uint64_t>(a.FileUnit());
    FrameSet adjusted;
    if (!adjusted.Allocate(items * static_cast<uint64_t>(a.unit), frames->count)) return false;
    for (uint32_t k = 0; k < frames->count; ++k) {
        TransferBuffer one;
        if (!AdjustDataWidth(frames->Frame(k), items, a.FileUnit(), a.unit, &one)) return false;
        memcpy(adjusted.Frame(k), one.bytes(), one.size());
    }
    frames->buffer.Swap(adjusted.buffer);
    frames->frameSize = adjusted.frameSize;
    frames->stride = adjusted.stride;
    return true;
}

// Where a frame's data goes, a piece at a time: a frame held in memory is
// one piece, a raw file streamed from disk many. `unitsLeft` bounds the
// data ports that take nTimes values of the frame.
struct FrameTarget {
    const LoadArgs& a;
    uint32_t address;
    uint64_t unitsLeft;
};
using TakePiece = bool (*)(FrameTarget& t, const uint8_t* data, uint64_t bytes);

uint32_t UnitsIn(uint64_t bytes, int unit) {
    return static_cast<uint32_t>((bytes + static_cast<uint64_t>(unit) - 1) / unit);
}

bool TakeMemoryStream(FrameTarget& t, const uint8_t* data, uint64_t bytes) {
    const uint32_t units = UnitsIn(bytes, t.a.unit);
    if (t.a.unit == 4)
        halWriteMemStream32(reinterpret_cast<const uint32_t*>(data), units);
    else if (t.a.unit == 2)
        halWriteMemStream16(reinterpret_cast<const uint16_t*>(data), units);
    else
        halWriteMemStream8(data, units);
    return true;
}

bool TakeDataPort(FrameTarget& t, const uint8_t* data, uint64_t bytes) {
    if (t.a.unit == 2) {
        halWriteRegBurst16(t.a.start, reinterpret_cast<const uint16_t*>(data),
                           static_cast<uint32_t>((bytes + 1) / 2));
        return true;
    }
    if (t.a.unit == 1) {
        // nTimes values, but never more than the frame holds.
        const uint64_t count = std::min<uint64_t>(t.unitsLeft, bytes);
        t.unitsLeft -= count;
        if (count != 0) halWriteRegBurst8(t.a.start, data, static_cast<uint32_t>(count));
        return true;
    }
    return LogMessage(kClassErr, "%s\n", halBurstWrite32Message());
}

bool TakeMddiMemory(FrameTarget& t, const uint8_t* data, uint64_t bytes) {
    if (!mddiClient().writeMemBlock(t.a.unit, t.address, data, UnitsIn(bytes, t.a.unit)))
        return false;
    t.address += static_cast<uint32_t>(bytes);
    return true;
}

// Copies the unit's bytes into the low end of a zeroed value: bytes 34h 12h give 1234h. The
// pointer needs no alignment, and the upper bytes stay 0 for units below 4.
uint32_t UnitAt(const uint8_t* p, int unit) {
    uint32_t value = 0;
    memcpy(&value, p, static_cast<size_t>(unit)); // little-endian host
    return value;
}

bool TakeMddiDataPort(FrameTarget& t, const uint8_t* data, uint64_t bytes) {
    const uint64_t count = std::min<uint64_t>(t.unitsLeft, UnitsIn(bytes, t.a.unit));
    t.unitsLeft -= count;
    for (uint64_t i = 0; i < count; ++i)
        if (!mddiClient().writeReg(t.a.unit, t.a.start, UnitAt(data + i * t.a.unit, t.a.unit)))
            return false;
    return true;
}

// Pieces of a raw file read as they are sent, so that a file larger than
// memory loads as a small one does. Each piece holds whole units (rewritten
// to the unit size when WF differs); bytes past the end of the file read as
// 0, as they do in a frame held in memory.
constexpr uint64_t kStreamPiece = uint64_t{1} << 20; // a multiple of every unit size

bool StreamRawFile(const LoadArgs& a, uint64_t fileBytes, FrameTarget& target, TakePiece take) {
    InputFile in;
    if (!in.Open(a.name)) return CannotOpenForReading(a.name);
    if (fseeko(in.file, static_cast<off_t>(a.offset), SEEK_SET) != 0) return ReadFailed(a.name);
    const int fileUnit = a.FileUnit() != 0 ? a.FileUnit() : a.unit;
    TransferBuffer piece;
    if (!piece.Allocate(kStreamPiece + kSpareBytes)) return false;
    for (uint64_t left = fileBytes; left > 0;) {
        if (InterruptPending()) return false; // Ctrl-C: a huge file need not be sent to its end
        const size_t wanted = static_cast<size_t>(std::min(left, kStreamPiece));
        const size_t got = fread(piece.bytes(), 1, wanted, in.file);
        if (ferror(in.file)) return ReadFailed(a.name);
        memset(piece.bytes() + got, 0, wanted - got + kSpareBytes);
        left -= wanted;
        if (fileUnit == a.unit) {
            if (!take(target, piece.bytes(), wanted)) return false;
            continue;
        }
        const uint64_t items = (wanted + static_cast<uint64_t>(fileUnit) - 1) / fileUnit;
        TransferBuffer adjusted;
        if (!AdjustDataWidth(piece.bytes(), items, fileUnit, a.unit, &adjusted)) return false;
        if (!take(target, adjusted.bytes(), items * static_cast<uint64_t>(a.unit))) return false;
    }
    return true;
}

// How frames go out: the piece taker, and whether each frame is sent nTimes
// times (memory) or once with nTimes bounding its units (data ports).
struct FrameSender {
    TakePiece take;
    bool copies;
};

// Sends frame k; `streamBytes` nonzero: the frame is that many bytes of the
// raw file, read as it goes.
bool SendFrame(const LoadArgs& a, const FrameSet& frames, uint32_t k, const FrameSender& sender,
               uint64_t streamBytes) {
    const uint32_t copies = sender.copies ? a.times : 1;
    for (uint32_t c = 0; c < copies; ++c) {
        FrameTarget target{a, a.start,
                           sender.copies ? UINT64_MAX
                                         : std::min<uint64_t>(a.times, frames.Units(a.unit))};
        const bool sent = streamBytes != 0 ? StreamRawFile(a, streamBytes, target, sender.take)
                                           : sender.take(target, frames.Frame(k), frames.frameSize);
        if (!sent) return false;
    }
    return true;
}

bool RunOutputLoop(LoadArgs& a, const FrameSet& frames, const FrameSender& sender,
                   uint64_t streamBytes) {
    bool loop = true;
    bool fps = a.fps;
    uint32_t passes = 0;
    uint32_t startTick = 0;
    uint32_t waitMs = 0;
    bool waitMeasured = false;
    bool rateMeasured = false;
    uint32_t rate = 0;
    // Passes repeat only over frames: with none, no key would ever be polled
    // to end an endless loop.
    do {
        for (uint32_t k = 0; k < frames.count; ++k) {
            if (fps && k == 0) startTick = halGetTickMs();
            if (!SendFrame(a, frames, k, sender, streamBytes)) return false;
            if (a.frameRate != 0) {
                if (!waitMeasured) {
                    const uint32_t elapsed = halGetTickMs() - startTick;
                    const uint32_t period = 1000 / a.frameRate;
                    waitMs = elapsed < period ? period - elapsed : 0;
                    waitMeasured = true;
                }
                if (waitMs != 0) halDelayUs(waitMs * 1000);
            }
            // The key is left for the next reader. Input that has ended can
            // never bring the key that stops an endless loop, so it stops it.
            const bool endless = a.loop && a.loops == 0;
            if (KeyWaiting() || (endless && ConsoleNoMoreKeys())) {
                loop = false;
                break;
            }
        }
        ++passes;
        if (fps) {
            const uint32_t elapsed = halGetTickMs() - startTick;
            rate = static_cast<uint32_t>(uint64_t{frames.count} * 1000 / (elapsed ? elapsed : 1));
            rateMeasured = true;
            fps = false;
        }
    } while (loop && a.loop && frames.count != 0 && (a.loops == 0 || passes < a.loops));
    if (rateMeasured) return LogMessage(kClassOut, "Frame rate: %d fps\n", static_cast<int>(rate));
    return true;
}

bool IsRawKind(ImageFileKind kind) {
    return kind == ImageFileKind::Raw || kind == ImageFileKind::Yuv;
}

bool LoadBurst(LoadArgs& a, InputFile& in) {
    uint64_t frameSize = 0;
    int32_t aviFirst = 0, aviEnd = 0;
    if (!MeasureFrame(a, in, &frameSize, &aviFirst, &aviEnd)) return false;
    in.Close();
    const Sequence sequence = CountFrames(a, aviFirst, aviEnd);
    FrameSet frames;
    // One raw frame is sent as it is read; everything else is loaded and
    // converted first.
    const uint64_t streamBytes = IsRawKind(a.kind) && sequence.count == 1 ? frameSize : 0;
    if (streamBytes != 0) {
        frames.count = 1;
        frames.frameSize = a.FileUnit() != 0 && a.FileUnit() != a.unit
                               ? (frameSize + a.FileUnit() - 1) / a.FileUnit() * a.unit
                               : frameSize;
    } else {
        if (!frames.Allocate(frameSize, sequence.count)) return false;
        if (!LoadFrames(a, sequence, &frames, aviFirst)) return false;
        if (!AdjustFrames(a, &frames)) return false;
    }

    if (a.area == TransferArea::Memory) {
        if (a.timesToEnd) a.times = 1; // the file holds one copy of each frame
        if (!ReportMemory(a, frames.frameSize)) return false;
        const FrameSender sender{a.mddi ? TakeMddiMemory : TakeMemoryStream, true};
        return RunOutputLoop(a, frames, sender, streamBytes);
    }
    if (a.timesToEnd) a.times = static_cast<uint32_t>(frames.Units(a.unit));
    if (!a.nov && !ReportRegister(a, 1)) return false;
    const FrameSender sender{a.mddi ? TakeMddiDataPort : TakeDataPort, false};
    return RunOutputLoop(a, frames, sender, streamBytes);
}

// ---- Single-unit path -------------------------------------------------------

// Units of the file from its current position, least significant byte
// first; a byte missing at the end counts as 0.
class UnitReader {
  public:
    // Borrows the open file and reads from where it stands, so the caller must seek first and
    // close it afterwards.
    explicit UnitReader(FILE* file) : file_(file) {}
    // False at the end of the file (no byte of the unit left) or on error.
    bool Next(int unit, uint32_t* value) {
        *value = 0;
        // With the bytes 01 02 03 and a unit of 2, the first call gives 0201h, the second 0003h,
        // and the third returns false. Units may cross a chunk border because the refill is
        // checked per byte.
        for (int i = 0; i < unit; ++i) {
            if (used_ == filled_ && !Refill()) {
                if (i == 0) return false;
                break;
            }
            *value |= uint32_t{chunk_[used_++]} << (8 * i);
        }
        return true;
    }
    // Next returns false both at the end of the file and on a read error; this tells the two apart
    // once reading has stopped.
    bool failed() const { return failed_; }

  private:
    // A short read is normal and simply gives a smaller chunk; only an empty one ends the data.
    bool Refill() {
        filled_ = fread(chunk_, 1, sizeof chunk_, file_);
        used_ = 0;
        if (filled_ == 0 && ferror(file_)) failed_ = true;
        return filled_ != 0;
    }
    FILE* file_;
    uint8_t chunk_[kReadChunk];
    size_t used_ = 0;
    size_t filled_ = 0;
    bool failed_ = false;
};

// Routes one unit to its target. Only the MDDI client reports failures; the other writes count as
// done.
bool WriteUnit(const LoadArgs& a, uint32_t address, uint32_t value) {
    if (a.mddi) {
        const MddiClientOps& client = mddiClient();
        // Anything that is not a register is display memory here, since the parser refuses the
        // system area for MDDI.
        return a.area == TransferArea::Register ? client.writeReg(a.unit, address, value) != 0
                                                : client.writeMem(a.unit, address, value) != 0;
    }
    if (a.area == TransferArea::Register) {
        if (a.unit == 4)
            halWriteReg32(address, value);
        else if (a.unit == 2)
            halWriteReg16(address, value);
        else
            halWriteReg8(address, value);
    } else if (a.area == TransferArea::Memory) {
        // A fill with a count of 1 serves as the single memory write.
        if (a.unit == 4)
            halFillMem32(address, value, 1);
        else if (a.unit == 2)
            halFillMem16(address, value, 1);
        else
            halFillMem8(address, value, 1);
    } else {
        // The pointer is used without a test, so RefuseHostRange must have accepted the range
        // before the first write.
        halHostStore(halHostPointer(address, static_cast<size_t>(a.unit)), a.unit, value);
    }
    return true;
}

// Returns true when the range is refused, after printing why. One pass is enough to check, because
// every pass starts again at the same address.
bool RefuseHostRange(const LoadArgs& a, uint64_t unitsPerPass, uint64_t available) {
    const uint64_t unit = static_cast<uint64_t>(a.unit);
    // The last unit is written whole even if the file ends inside it, so the remaining bytes are
    // rounded up. With 5 bytes left, a unit of 2 and 8 units per pass, the extent is 6 rather than
    // 16.
    const uint64_t extent = std::min(unitsPerPass * unit, (available + unit - 1) / unit * unit);
    uint32_t outside = 0;
    if (!halHostFirstUnmapped(a.start, extent, a.unit, &outside)) return false;
    char text[96];
    LogMessage(kClassErr, "ERROR: %s\n", halHostRefusal(outside, text, sizeof text));
    return true;
}

// Writes unit by unit in passes. Each area first settles two numbers, the units per pass and the
// number of passes, and prints its report; the common loop then does the writing.
bool LoadSingleUnits(LoadArgs& a, InputFile& in) {
    if (fseeko(in.file, static_cast<off_t>(a.offset), SEEK_SET) != 0)
        return CannotOpenForReading(a.name);
    const uint64_t available = in.length - a.offset;
    const uint64_t unit = static_cast<uint64_t>(a.unit);
    uint64_t unitsPerPass = UINT64_MAX; // to the end of the file
    bool passesToEnd = a.timesToEnd;
    switch (a.area) {
    case TransferArea::Memory:
        if (!a.lengthGiven)
            a.length = static_cast<uint32_t>(std::min<uint64_t>(available, UINT32_MAX));
        // Rounds down, so bytes that do not fill a unit are not written: a length of 5 at 16 bits
        // gives 2 units.
        unitsPerPass = a.length / unit;
        if (!ReportMemory(a, a.length)) return false;
        break;
    case TransferArea::Register:
        if (a.timesToEnd) {
            // For a register, "*" becomes a count of whole units: 10 bytes at 16 bits with L1 make
            // 5 passes of one unit, all to the same address.
            a.times = static_cast<uint32_t>(available / unit);
            passesToEnd = false;
        }
        // Without a length a single pass runs to the end of the file, over rising register
        // addresses.
        if (a.lengthGiven) unitsPerPass = a.length / unit;
        if (!ReportRegister(a, (a.lengthGiven ? a.length : available) / unit)) return false;
        break;
    default:
        if (!a.lengthGiven || a.timesToEnd)
            a.length = static_cast<uint32_t>(std::min<uint64_t>(in.length, UINT32_MAX));
        // For host memory "*" means one pass over the file, and a given length has been replaced
        // above.
        if (a.timesToEnd) {
            a.times = 1;
            passesToEnd = false;
        }
        unitsPerPass = a.length / unit;
        // Comes before the report and the first write, so a refused range leaves host memory
        // untouched.
        if (RefuseHostRange(a, unitsPerPass, available)) return false;
        if (!ReportSystem(a)) return false;
        break;
    }
    // Passes of no units never reach the end of the file.
    if (unitsPerPass == 0) passesToEnd = false;
    UnitReader reader(in.file);
    bool atEnd = false;
    // The reader is not rewound between passes. With L4 N=2 at 16 bits, file bytes 0 to 7 go to
    // the start address, and then bytes 8 to 15 to the same addresses. The end of the file stops
    // everything, whatever passes remain.
    for (uint64_t pass = 0; !atEnd && (passesToEnd || pass < a.times); ++pass) {
        uint32_t address = a.start;
        for (uint64_t u = 0; u < unitsPerPass; ++u) {
            uint32_t value = 0;
            if (!reader.Next(a.unit, &value)) {
                atEnd = true;
                break;
            }
            if (!WriteUnit(a, address, value)) return false;
            DelayAfterAccess(a.delay);
            // Advances for registers too; a data port stays at one address because its pass is one
            // unit long and the address is reset for the next.
            address += static_cast<uint32_t>(a.unit);
        }
    }
    // Checked only after the loop, so the units read before the error have already been written.
    if (reader.failed()) return ReadFailed(a.name);
    return true;
}

// ---- The command ------------------------------------------------------------

// Where the size of a raw file decides a length or a count, it must fit the
// command's 32 bits: a larger file would wrap them instead of loading.
bool CountsOverflow(const LoadArgs& a, uint64_t fileLength) {
    if (!IsRawKind(a.kind)) return false;
    const uint64_t available = fileLength - a.offset;
    switch (a.area) {
    case TransferArea::Memory:
        return !a.lengthGiven && available > UINT32_MAX;
    case TransferArea::Register:
        return a.timesToEnd && available / static_cast<uint64_t>(a.unit) > UINT32_MAX;
    default:
        return (!a.lengthGiven || a.timesToEnd) && fileLength > UINT32_MAX;
    }
}

bool RunLoad(int argc, char** argv, LoadArgs& a) {
    if (!ParseLoadArgs(argc, argv, &a)) return false;
    if (!SelectFormat(&a)) return false;
    EvaluateFileName(argv[1], 16, a.name, sizeof a.name);
    a.kind = ImageFileKindOf(a.name);
    if (a.eof && a.area == TransferArea::Register) a.timesToEnd = true;
    if (IsPicture(a.kind) && !a.formatGiven)
        return LogMessage(kClassErr, "ERROR: Host write data input format must be specified.\n");
    InputFile in;
    if (!in.Open(a.name)) return CannotOpenForReading(a.name);
    if (a.offset > in.length)
        return LogMessage(kClassErr,
                          "ERROR: Reached end of file before starting offset %lXh reached.\n",
                          static_cast<unsigned long>(a.offset));
    if (CountsOverflow(a, in.length)) return TooLargeToCount(a.name, in.length - a.offset);
    VoutSettings vout(a);
    const bool dataPort = a.area == TransferArea::Register && a.lengthGiven &&
                          a.length == static_cast<uint32_t>(a.unit) && a.delay == 0;
    const bool burst = a.burst && (a.area == TransferArea::Memory || dataPort);
    return burst ? LoadBurst(a, in) : LoadSingleUnits(a, in);
}

bool PrintFloadHelp(const char* word) {
    // Used below as both width and precision, so only that many characters of the typed word are
    // printed: a value of 5 turns FLOAD16 into FLOAD.
    const int n = CommandSuffixStart(word);
    return LogMessage(kClassOut, "\n %*.*s[16|32] Filename Area Start [End|Len] [Options..]\n\n", n,
                      n, word) &&
           PrintHelp({
               " Reads contents of file and writes to register/memory.\n",
               " 16|32     - Unit size (8-bit|16-bit|32-bit). If the number is missing, this\n",
               "               command will default to 16 bit.\n",
               " Filename    - File to read.\n",
               " Area        - Specifies area of memory to write.\n",
               "               REG - Specifies a register binary write.\n",
               " Start       - The starting address to write data to. If you use a period (.),\n",
               "               it will use the same address from your last command (hex)\n",
               " End|Len     - Determines where to stop writing. If this term starts with 'L',\n",
               "               then the number that follows represents Len, for instance, 'L8'\n",
               "               (length=8). Otherwise, the number represents EndAddr (hex).\n",
               " Options     - Additional options:\n",
               "               N=nTimes - Number times to repeat writing data (dec).\n",
               "               B=OFF    - Burst mode ON|OFF (default is ON).\n",
               "               D=Delay  - Delay in microseconds between writes (dec).\n",
               "               O=Offset - Starting byte offset in file where to load (hex).\n",
               "               EOF      - Load up to end-of-file. Used with REG option, will\n",
               "                          override any value specified for N=.\n",
               "               A=ON     - Load all frames consecutive ON|OFF (default=OFF).\n",
               "               FRM=n    - Number of frames to load successively (dec).\n",
               "               L=loops  - Number of loops, used with A=ON.\n",
               "                          Use L:0 to loop until user presses key.\n",
               "               FPS      - Show frame-per-second calculation upon exit.\n",
               "               FR=fps   - Set frame rate of streaming video in frames-per-sec.\n",
               "               F=format - Data format. Required if file=BMP|PPM.(hex)\n",
               "                           [0|565] RGB 565\n",
               "                           [1|666] RGB 666\n",
               "                           [2|888] RGB 888\n",
               "               FN=n     - Format number 1..5. (def=1)\n",
               "               WF=n     - File datawidth 8,16,32-bit (dec, def:FLOAD unitsize).\n",
               "                          Burst must be ON to activate this feature.\n",
               " Examples:\n",
               "   FLOAD fifoload.bin REG 123 L1 N=16t D=10  ' Load FIFO to REG[123]\n",
               "   FLOAD16 image.bmp REG 418 L1 F=1 EOF B=ON ' Load BMP burst to 16bit dataport\n",
               "   FLOAD vid_0000.bmp REG 418 L1 F=0 A=ON L=0 ' Loop streaming video\n",
               "   FLOAD32 data.raw REG 418 L1 EOF WF=16      ' ReadFile16, zero-pad, WriteReg32\n",
               " Notes:\n",
               "   1. The arguments after FLOAD must be filename, area, start addr, end/length\n",
               "      (in that order). Optional arguments can follow any sequence.\n",
               "   2. The following file formats are recognized.\n",
               "        BMP - BMP file format\n",
               "        PPM - ascii (P3) or binary (P6) PPM file format\n",
               "        HEX - raw ascii HEX file format\n",
               "        *nnnn.fff - streaming video frames [n=0-9] [fff=BMP/PPM/YUV/HEX]\n",
               "      All other files are treated as raw binary files.\n",
               "   3. If file=BMP/PPM/YUV/HEX, the whole image is loaded regardless of the\n",
               "      value of len. For this case, user can set len to '.'.\n",
               "   4. If Burst=OFF, only RAW binary files are supported.\n",
               "      To read BMP|PPM|HEX files, use correct file extension and Burst=ON.\n",
           });
}

// The lines that repeat the typed command word are formatted one by one, and the fixed text
// follows through PrintHelp. The chain stops at the first output that fails.
bool PrintMfloadHelp(const char* word) {
    const int n = CommandSuffixStart(word);
    return LogMessage(kClassOut, "\n %*.*s[16|32] Filename Area Start [End|Len] [Options..]\n", n,
                      n, word) &&
           LogMessage(kClassOut,
                      " %*.*s32  memory.bin MEM 1000 2000           ' Loads to display memory\n", n,
                      n, word) &&
           LogMessage(kClassOut,
                      " %*.*s fifoload.bin REG 123 L1 N:16t D:10    ' Loads FIFO to REG[123]\n\n",
                      n, n, word) &&
           PrintHelp({
               " Reads contents of file and writes to register/memory.\n",
               " 16|32       - Unit size (16-bit|32-bit). If the number is missing, this\n",
               "               command will default to 16 bit.\n",
               " Filename    - File to read.\n",
               " Area        - Specifies area of memory to write.\n",
               "               MEM - Specifies a display memory binary write.\n",
               "               REG - Specifies a register binary write.\n",
               " Start       - The starting address to write data to. If you use a period (.),\n",
               "               it will use the same address from your last command.\n",
               " End|Len     - Determines where to stop writing. If this term starts with 'L',\n",
               "               then the number that follows represents Len, for instance, 'L8'\n",
               "               (length=8). Otherwise, the number represents EndAddr.\n",
               "               If End|Len is not provided, FLOAD reads to end of file.\n",
               " Options     - Additional options:\n",
               "               B=OFF    - Burst mode ON|OFF (default is ON).\n",
               "               N=nTimes - Number times to repeat writing data (dec) (*=EOF).\n",
               "               D=Delay  - Delay in microseconds between writes (dec).\n",
               "               O=Offset - Starting byte offset in file where to load (hex).\n",
               "               EOF      - Load up to end-of-file. Used with REG option, will\n",
               "                          override any value specified for N=.\n",
               "               A=ON     - Load all frames consecutive ON|OFF (default=OFF).\n",
               "               FRM=n    - Number of frames to load successively (dec).\n",
               "               L=loops  - Number of loops, used with A=ON.\n",
               "                          Use L:0 to loop until user presses key.\n",
               "               F=format - Data format. Required if file=BMP|PPM.\n",
               "                           [0] RGB 565                 [2] RGB 888\n",
               "                           [1] RGB 666                 [3] YUV 422\n",
               "               WF=n     - File datawidth 8,16,32-bit (dec, def:FLOAD unitsize).\n",
               "                          Burst must be ON to activate this feature.\n",
               "               YD=n     - Set YUV data range. (default:YUV Unsigned)\n",
               "                            [0] YUV                 [2] YUV Offset (unsigned)\n",
               "                            [1] YCbCr               [3] YCbCr Offset (unsigned)\n",
               " Examples:\n",
               "   MFLOAD16 memory.bin MEM 1000 1FFF          ' Load to display memory\n",
               "   MFLOAD fifoload.bin REG 123 L1 N=16t D=10 ' Load FIFO to REG[123]\n",
               "   MFLOAD16  data.raw MEM . L0C O=100        ' Load 24 bytes at prev addr\n",
               "   MFLOAD16 image.bmp REG 418 L1 F=1 EOF B=ON ' Load BMP burst to 16bit dataport\n",
               "   MFLOAD  sample.bmp MEM 1000 . F=2         ' Convert BMP then load to memory\n",
               "   MFLOAD vid0000.bmp MEM 0 . F=0 A=ON L=0   ' Loop streaming video\n",
               "   MFLOAD vid0000.bmp REG 418 L1 EOF F=0 A=ON ' Load streaming video once\n",
               "   MFLOAD32 data.raw REG 418 L1 EOF WF=16     ' ReadFile16, zero-pad, WriteReg32\n",
               " Notes:\n",
               "   1. The arguments after MFLOAD must be filename, area, start addr, end/length\n",
               "      (in that order). Optional arguments can follow any sequence.\n",
               "   2. The following file formats are recognized.\n",
               "        BMP - BMP file format\n",
               "        PPM - ascii (P3) or binary (P6) PPM file format\n",
               "        HEX - raw ascii HEX file format\n",
               "        *nnnn.fff - streaming video frames [n=0-9] [fff=BMP/PPM/YUV/HEX]\n",
               "      All other files are treated as raw binary files.\n",
               "   3. If area=MEM & file=BMP/PPM/YUV/HEX, the whole image is loaded regardless\n",
               "      of the value of len. For this case, user can set len to '.'.\n",
               "   4. If Burst=OFF, only RAW binary files are supported.\n",
               "      To read BMP|PPM|HEX files, use correct file extension and Burst=ON.\n",
           });
}

} // namespace

bool CmdFload(int argc, char** argv, ExprValue* /*result*/) {
    if (WantsHelp(argc, argv)) return PrintFloadHelp(argv[0]);
    // The command word plus file, area, start and End|Len. The last may be "." but has to be
    // present.
    if (argc < 5)
        return LogMessage(kClassErr, "ERROR: FLOAD requires a minimum of four arguments.\n");
    // A fresh record on every call, so no option carries over to the next load.
    LoadArgs a;
    return RunLoad(argc, argv, a);
}

bool CmdMfload(int argc, char** argv, ExprValue* /*result*/) {
    // Help comes before the interface test, so it can be read without an MDDI configuration.
    if (WantsHelp(argc, argv)) return PrintMfloadHelp(argv[0]);
    if ((gHclData.halFlags & hxfINTERFACE_MDDI) == 0)
        return LogMessage(kClassErr, "ERROR: TESK is not configured for MDDI.\n");
    // One argument fewer than FLOAD, because End|Len may be left out and the size then comes from
    // the file.
    if (argc < 4)
        return LogMessage(kClassErr, "ERROR: FLOAD requires a minimum of three arguments.\n");
    LoadArgs a;
    // Must be set before RunLoad, since the parser already uses it to choose the accepted options
    // and the base of F=.
    a.mddi = true;
    return RunLoad(argc, argv, a);
}
