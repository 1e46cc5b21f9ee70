// The records live in fixed-size chunks that are never moved: a record is
// complete before it is counted, so the writer run from the handler of the
// signal that ends TESK always sees a whole list.
#include "hal/access_log.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "hal/hal_diagnostics.h"
#include "platform/console.h"
#include "platform/raw_file.h"

// Replaced as a whole by halSetDebugOptions once its text has parsed, so a refused switch leaves
// the earlier options in force.
AccessLogOptions gAccessLog;
// True only with r or w given; x alone leaves it false, as there would be nothing to expand.
bool gHalAccessLogOn = false;

namespace {

// The bound of 1 << 20 records fills exactly 256 chunks of this size.
constexpr uint32_t kRecordsPerChunk = 4096;
// The last index of kFormats; FormatRecord gives no line for a kind above it, so a new kind needs
// both a row there and a higher limit here.
constexpr uint32_t kHighestKind = 43;
// Holds the line of one record together with its repeat line.
constexpr size_t kLineBufferSize = 256;
// Must not be smaller than kLineBufferSize: halWriteDebugLog empties the buffer when a line does
// not fit and then copies that line without another test.
constexpr size_t kWriteBufferSize = 8192;
// The repeat line prints its count with %d.
constexpr uint32_t kMaxRepeat = 0x7FFFFFFF;

struct Chunk {
    Chunk* next = nullptr;
    // Records below this index are complete; the slot at it may be half written, so readers must
    // stop before it.
    uint32_t used = 0;
    AccessLogRecord records[kRecordsPerChunk];
};

Chunk* gFirstChunk = nullptr;
Chunk* gLastChunk = nullptr;
// Records in all chunks together, held against kMaxAccessLogRecords. A merged access does not
// raise it.
uint32_t gRecordCount = 0;
// Set when the log reached its bound or memory ran out: from then on no
// access is recorded (nor merged into the last record, which would invent
// repeats across the gap), only counted.
bool gLogStopped = false;
// Any value but 0 makes ForEachLine end the dump with a line that gives this count. With bursts
// expanded, each lost element counts as one.
uint64_t gLostAccesses = 0;

// Decides which arguments FormatRecord passes, so a format string in kFormats must take exactly
// those of its shape, in that order.
enum class Shape {
    None,      // no line
    AddrValue, // address, value
    Burst,     // address, units as decimal
    MemWrite,  // a write or a fill
    Data,      // address, address + units
    DataFirst, // address, address + units, the first unit
    Rect,      // address, address + units, width, stride
};

struct KindFormat {
    Shape shape;
    const char* format;
    const char* fillFormat; // MemWrite only
    int digits;             // of the first unit (DataFirst)
};

// Indexed by record kind.
const KindFormat kFormats[kHighestKind + 1] = {
    {Shape::None, nullptr, nullptr, 0},
    {Shape::AddrValue, "x8  %04lX ' %01lX\n", nullptr, 0},
    {Shape::AddrValue, "x16 %04lX ' %02lX\n", nullptr, 0},
    {Shape::AddrValue, "x32 %04lX ' %04lX\n", nullptr, 0},
    {Shape::AddrValue, "x8  %04lX %01lX\n", nullptr, 0},
    {Shape::AddrValue, "x16 %04lX %02lX\n", nullptr, 0},
    {Shape::AddrValue, "x32 %04lX %04lX\n", nullptr, 0},
    {Shape::AddrValue, "setbits8  %04lX %01lX\n", nullptr, 0},
    {Shape::AddrValue, "setbits16 %04lX %02lX\n", nullptr, 0},
    {Shape::AddrValue, "setbits32 %04lX %04lX\n", nullptr, 0},
    {Shape::AddrValue, "clearbits8  %04lX %01lX\n", nullptr, 0},
    {Shape::AddrValue, "clearbits16 %04lX %02lX\n", nullptr, 0},
    {Shape::AddrValue, "clearbits32 %04lX %04lX\n", nullptr, 0},
    {Shape::AddrValue, "modify8  %04lX %01lX\n", nullptr, 0},
    {Shape::AddrValue, "modify16 %04lX %02lX\n", nullptr, 0},
    {Shape::AddrValue, "modify32 %04lX %04lX\n", nullptr, 0},
    {Shape::Burst, "Burst read 8 reg %04lX, %d times\n", nullptr, 0},
    {Shape::Burst, "Burst read 16 reg %04lX, %d times\n", nullptr, 0},
    {Shape::Burst, "Burst write 8 reg %04lX, %d times\n", nullptr, 0},
    {Shape::Burst, "Burst write 16 reg %04lX, %d times\n", nullptr, 0},
    {Shape::Burst, "Burst read 8 reg %04lX, %d times\n", nullptr, 0},
    {Shape::Burst, "Burst read 16 reg %04lX, %d times\n", nullptr, 0},
    {Shape::Burst, "Burst read 32 reg %04lX, %d times\n", nullptr, 0},
    {Shape::Burst, "Burst write 8 reg %04lX, %d times\n", nullptr, 0},
    {Shape::Burst, "Burst write 16 reg %04lX, %d times\n", nullptr, 0},
    {Shape::Burst, "Burst write 32 reg %04lX, %d times\n", nullptr, 0},
    {Shape::AddrValue, "r8 %04lX ' %01lX\n", nullptr, 0},
    {Shape::AddrValue, "r16 %04lX ' %02lX\n", nullptr, 0},
    {Shape::AddrValue, "r32 %04lX ' %04lX\n", nullptr, 0},
    {Shape::MemWrite, "w8 %04lX %01lX\n", "f8 %04lX L%04lXh %01lX\n", 0},
    {Shape::MemWrite, "w16 %04lX %02lX\n", "f16 %04lX L%04lXh %01lX\n", 0},
    {Shape::MemWrite, "w32 %04lX %04lX\n", "f32 %04lX L%04lXh %01lX\n", 0},
    {Shape::Data, "Read data 8 start addr: %04lX, end addr: %04lX\n", nullptr, 0},
    {Shape::DataFirst, "Read data 16 start addr: %04lX, end addr: %04lX, %s\n", nullptr, 4},
    {Shape::DataFirst, "Read data 32 start addr: %04lX, end addr: %04lX, %s\n", nullptr, 8},
    {Shape::Rect,
     "Read rect data 8 start addr: %04lX, end addr: %04lX, width: %04lX, stride: %04lX\n", nullptr,
     0},
    {Shape::Rect,
     "Read rect data 16 start addr: %04lX, end addr: %04lX, width: %04lX, stride: %04lX\n", nullptr,
     0},
    {Shape::Rect,
     "Read rect data 32 start addr: %04lX, end addr: %04lX, width: %04lX, stride: %04lX\n", nullptr,
     0},
    {Shape::DataFirst, "Write data 8 start addr: %04lX, end addr: %04lX, %s\n", nullptr, 2},
    {Shape::DataFirst, "Write data 16 start addr: %04lX, end addr: %04lX, %s\n", nullptr, 4},
    {Shape::DataFirst, "Write data 32 start addr: %04lX, end addr: %04lX, %s\n", nullptr, 8},
    {Shape::Rect,
     "Write rect data 8 start addr: %04lX, end addr: %04lX, width: %04lX, stride: %04lX\n", nullptr,
     0},
    {Shape::Rect,
     "Write rect data 16 start addr: %04lX, end addr: %04lX, width: %04lX, stride: %04lX\n",
     nullptr, 0},
    {Shape::Rect,
     "Write rect data 32 start addr: %04lX, end addr: %04lX, width: %04lX, stride: %04lX\n",
     nullptr, 0},
};

// Block writes stand apart twice: HalAppendLogRecord keeps each as its own record instead of
// merging it, and FormatRecord gives them no repeat line.
bool IsBlockWrite(uint32_t kind) {
    return kind >= kLogWriteMemBlock8 && kind <= kLogWriteMemBlock32;
}

// The plain numbers are the burst reads of kFormats (16, 17 and 20 to 22) and its last rectangle
// read (37). Whatever falls outside these ranges counts as a write in Wanted, so a new read kind
// has to be added here or it will follow the w letter.
bool IsRead(uint32_t kind) {
    return (kind >= kLogReadReg8 && kind <= kLogReadReg32) || (kind >= 16 && kind <= 17) ||
           (kind >= 20 && kind <= 22) || (kind >= kLogReadMem8 && kind <= kLogReadMem32) ||
           (kind >= kLogReadMemBlock8 && kind <= 37);
}

bool Wanted(uint32_t kind) {
    return IsRead(kind) ? gAccessLog.logReads : gAccessLog.logWrites;
}

// With expand bursts on: the kind of each element's record and the element
// width in bytes, or 0 when the kind is not expanded.
struct Expansion {
    // 0 marks a kind that is not expanded; it can serve as the marker because row 0 of kFormats
    // prints nothing.
    uint32_t kind;
    int width;
};

// The width is also used with expand bursts off, to fetch the first unit of a block. Rectangles
// (35 to 37 and 41 to 43) have no case here and stay one record even with x.
Expansion ExpansionOf(uint32_t kind) {
    switch (kind) {
    case 16:
    case 20:
        return {kLogReadReg8, 1};
    case 17:
    case 21:
        return {kLogReadReg16, 2};
    case 22:
        return {kLogReadReg32, 4};
    case 18:
    case 23:
        return {kLogWriteReg8, 1};
    case 19:
    case 24:
        return {kLogWriteReg16, 2};
    case 25:
        return {kLogWriteReg32, 4};
    case 32:
        return {kLogReadMem8, 1};
    case 33:
        return {kLogReadMem16, 2};
    case 34:
        return {kLogReadMem32, 4};
    case 38:
        return {kLogWriteMem8, 1};
    case 39:
        return {kLogWriteMem16, 2};
    case 40:
        return {kLogWriteMem32, 4};
    default:
        return {0, 0};
    }
}

// `index` counts units, not bytes: width 2 and index 3 read bytes 6 and 7. A width other than 1 or
// 2 reads 32-bit units, 0 included, so a caller must rule out 0 first. The data has to be aligned
// for its width.
uint32_t Element(const void* data, int width, uint32_t index) {
    switch (width) {
    case 1:
        return static_cast<const uint8_t*>(data)[index];
    case 2:
        return static_cast<const uint16_t*>(data)[index];
    default:
        return static_cast<const uint32_t*>(data)[index];
    }
}

// Null while the log is empty. A full last chunk still yields its last record, so a run of
// identical accesses goes on merging there and a new chunk starts only with a different access.
AccessLogRecord* LastRecord() {
    if (!gLastChunk || gLastChunk->used == 0) return nullptr;
    return &gLastChunk->records[gLastChunk->used - 1];
}

// Append calls this only while gLogStopped is clear, so the warning appears once per log however
// many accesses follow.
void StopLog() {
    gLogStopped = true;
    char message[128];
    snprintf(message, sizeof message,
             "WARNING: The access log is full (%lu records): later accesses are not logged.\n",
             static_cast<unsigned long>(gRecordCount));
    ConsoleWriteText(message);
}

// At the bound or out of memory the log stops (see gLogStopped).
void Append(const AccessLogRecord& record) {
    // The access that finds the bound reached stops the log and prints the warning; those after it
    // only raise the count.
    if (gLogStopped || gRecordCount >= kMaxAccessLogRecords) {
        if (!gLogStopped) StopLog();
        ++gLostAccesses;
        return;
    }
    if (!gLastChunk || gLastChunk->used == kRecordsPerChunk) {
        // The non-throwing form lets a failed allocation end the log rather than the program.
        Chunk* chunk = new (std::nothrow) Chunk;
        if (!chunk) {
            StopLog();
            ++gLostAccesses;
            return;
        }
        // Keeps the compiler from linking the chunk before its fields are set. A signal handler
        // that interrupts here finds either no new chunk or one with `used` 0.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        (gLastChunk ? gLastChunk->next : gFirstChunk) = chunk;
        // Readers walk from gFirstChunk through `next` and do not use this pointer, so it may lag
        // behind the link for a moment.
        gLastChunk = chunk;
    }
    // Written into the slot past `used`, which no reader looks at yet.
    gLastChunk->records[gLastChunk->used] = record;
    // The copy has to be finished before the count below takes it in; otherwise a handler could
    // print a half-written record.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    ++gLastChunk->used;
    ++gRecordCount;
}

// Identical to the last record: it counts one more repeat.
void AppendOrMerge(uint32_t kind, uint32_t addr, uint32_t value, bool fill, uint32_t fillCount,
                   uint32_t first = 0) {
    AccessLogRecord* last = gLogStopped ? nullptr : LastRecord();
    // A saturated repeat count starts a new record rather than wrapping.
    if (last && last->repeat < kMaxRepeat && last->kind == kind && last->address == addr &&
        last->value == value && last->fill == fill && last->fillCount == fillCount) {
        ++last->repeat;
        return;
    }
    // `repeat` starts at 1 from the record's defaults and stands for this access itself.
    AccessLogRecord record;
    record.kind = kind;
    record.address = addr;
    record.value = value;
    record.fill = fill;
    record.fillCount = fillCount;
    record.first = first;
    Append(record);
}

// The %lX conversions need an unsigned long, which can be wider than uint32_t; passing the
// narrower type through the variable arguments would be undefined.
unsigned long L(uint32_t value) {
    return value;
}

// The record's lines into `out`; the length written.
size_t FormatRecord(const AccessLogRecord& record, char* out, size_t size) {
    if (record.kind > kHighestKind) return 0;
    const KindFormat& format = kFormats[record.kind];
    int length = 0;
    switch (format.shape) {
    case Shape::None:
        return 0;
    case Shape::AddrValue:
        length = snprintf(out, size, format.format, L(record.address), L(record.value));
        break;
    case Shape::Burst:
        length =
            snprintf(out, size, format.format, L(record.address), static_cast<int>(record.value));
        break;
    case Shape::MemWrite:
        // A fill puts its unit count between address and value: kind 30 with address 100h, 20h
        // units and value 5 gives "f16 0100 L0020h 5".
        length = record.fill
                     ? snprintf(out, size, format.fillFormat, L(record.address),
                                L(record.fillCount), L(record.value))
                     : snprintf(out, size, format.format, L(record.address), L(record.value));
        break;
    case Shape::Data:
        length =
            snprintf(out, size, format.format, L(record.address), L(record.address + record.value));
        break;
    case Shape::DataFirst: {
        char first[32];
        // `digits` pads the unit to its width: 1Ah with 4 digits becomes "first 001A".
        snprintf(first, sizeof first, "first %0*lX", format.digits, L(record.first));
        length = snprintf(out, size, format.format, L(record.address),
                          L(record.address + record.value), first);
        break;
    }
    case Shape::Rect:
        length = snprintf(out, size, format.format, L(record.address),
                          L(record.address + record.value), L(record.width), L(record.stride));
        break;
    }
    if (length < 0) return 0;
    // snprintf returns the length the whole text needs, even when it cut it; what really stands in
    // the buffer is at most size - 1.
    size_t used = static_cast<size_t>(length) < size ? static_cast<size_t>(length) : size - 1;
    if (record.repeat > 1 && !IsBlockWrite(record.kind)) {
        // The first access has its own line, so a repeat of 3 reads "repeated 2 more times".
        const uint32_t more = record.repeat - 1;
        const int extra =
            snprintf(out + used, size - used, "Last command repeated %d more time%s.\n",
                     static_cast<int>(more), more > 1 ? "s" : "");
        // The same clamp as above, against the room left after the first line.
        if (extra > 0)
            used += static_cast<size_t>(extra) < size - used ? static_cast<size_t>(extra)
                                                             : size - used - 1;
    }
    return used;
}

// Calls `emit` with the lines of every record in order; stops when it
// returns false.
template <typename Emit> bool ForEachLine(Emit emit) {
    // One stack buffer serves every record, so the walk itself allocates nothing, and `emit` must
    // use or copy the text before it returns.
    char line[kLineBufferSize];
    for (const Chunk* chunk = gFirstChunk; chunk; chunk = chunk->next)
        for (uint32_t i = 0; i < chunk->used; ++i) {
            const size_t length = FormatRecord(chunk->records[i], line, sizeof line);
            // Length 0 is a record without a line, which is passed over and does not end the walk.
            if (length > 0 && !emit(line, length)) return false;
        }
    // The loss line comes after all records, where the gap lies.
    if (gLostAccesses == 0) return true;
    const int length =
        snprintf(line, sizeof line, "Access log full: %llu later accesses were not logged.\n",
                 static_cast<unsigned long long>(gLostAccesses));
    return length <= 0 || emit(line, static_cast<size_t>(length));
}

// Prints without the console's buffer, which the signal path must not use.
void ReportFileFailure(const char* format) {
    // Room for the longest file name plus the text of the format around it.
    char message[kAccessLogFileNameSize + 64];
    snprintf(message, sizeof message, format, gAccessLog.file);
    WriteRawStdout(message);
}

} // namespace

// Parses into a local copy and stores it only at the end, so false changes nothing. Text without
// letters is accepted, but then both logs stay off.
bool halSetDebugOptions(const char* text) {
    AccessLogOptions options;
    const char* p = text;
    // Only the first ":" ends the letters, so the name may contain one itself: "rw:C:\a.log" gives
    // the name "C:\a.log".
    for (; *p && *p != ':'; ++p)
        switch (*p) {
        case 'r':
        case 'R':
            options.logReads = true;
            break;
        case 'w':
        case 'W':
            options.logWrites = true;
            break;
        case 'x':
        case 'X':
            options.expandBursts = true;
            break;
        default:
            return false;
        }
    // "rw" and "rw:" both end up with the default name.
    const char* name = *p == ':' && p[1] ? p + 1 : kDefaultAccessLogFile;
    // A name that is too long is refused rather than cut, since a cut name would be another file.
    // 255 characters still fit with the closing zero.
    if (strlen(name) >= sizeof options.file) return false;
    snprintf(options.file, sizeof options.file, "%s", name);
    options.given = true;
    gAccessLog = options;
    gHalAccessLogOn = options.logReads || options.logWrites;
    return true;
}

// Drops what the letters do not ask for, then takes one of three ways: one record per element, an
// unmerged block write, or a single record that may merge with the last one.
void HalAppendLogRecord(uint32_t kind, uint32_t addr, uint32_t value, uint32_t count,
                        const void* data) {
    if (!Wanted(kind)) return;
    const Expansion expansion = ExpansionOf(kind);
    if (gAccessLog.expandBursts && expansion.kind != 0) {
        // Without data there are no elements to show, so the access leaves no record.
        if (!data) return;
        // The elements go through the merge like single accesses: a burst of 5, 5, 7 to one
        // register gives two records, the first with a repeat of 2. A count of 0 gives none.
        for (uint32_t i = 0; i < count; ++i)
            AppendOrMerge(expansion.kind, addr, Element(data, expansion.width, i), false, 0);
        return;
    }
    if (IsBlockWrite(kind)) {
        AccessLogRecord record;
        record.kind = kind;
        record.value = value;
        record.address = addr;
        record.first = data && count > 0 ? Element(data, expansion.width, 0) : 1;
        // Goes past AppendOrMerge, so two equal block writes in a row keep a line each.
        Append(record);
        return;
    }
    // Block reads show their first unit, as block writes do.
    const uint32_t first =
        data && count > 0 && expansion.width > 0 ? Element(data, expansion.width, 0) : 0;
    AppendOrMerge(kind, addr, value, false, 0, first);
}

// A fill stays one record even with x. Equal fills in a row merge only when address, value and
// unit count all agree.
void HalAppendFillRecord(uint32_t kind, uint32_t addr, uint32_t value, uint32_t count) {
    if (Wanted(kind)) AppendOrMerge(kind, addr, value, true, count);
}

// The string grows on the heap, unlike the fixed buffer with which halWriteDebugLog walks the same
// lines.
std::string AccessLogText() {
    std::string text;
    ForEachLine([&](const char* line, size_t length) {
        text.append(line, length);
        return true;
    });
    return text;
}

int halWriteDebugLog() {
    // 1 also stands for nothing to do, so it does not prove that a file was written.
    if (!gAccessLog.given || !(gAccessLog.logReads || gAccessLog.logWrites)) return 1;
    // Opened even when no access was recorded; the file then holds no lines.
    const int fd = OpenRawFileForWriting(gAccessLog.file);
    if (fd < 0) {
        ReportFileFailure("Error opening debug logfile %s\n");
        return 0;
    }
    char buffer[kWriteBufferSize];
    size_t used = 0;
    bool ok = ForEachLine([&](const char* line, size_t length) {
        // Lines are not split between writes: with 8150 bytes used, a line of 60 would pass 8192,
        // so the 8150 go out first and the line starts at 0.
        if (used + length > sizeof buffer) {
            if (!WriteRawFile(fd, buffer, used)) return false;
            used = 0;
        }
        memcpy(buffer + used, line, length);
        used += length;
        return true;
    });
    // Writes what is left since the last flush; after a failed write it is skipped.
    ok = ok && WriteRawFile(fd, buffer, used);
    // CloseRawFile stands first so that the file is closed after a failed write too; the other
    // order would skip the close. A failed close counts as a failed write.
    ok = CloseRawFile(fd) && ok;
    if (!ok) {
        ReportFileFailure("Error writing debug logfile %s\n");
        return 0;
    }
    return 1;
}

// The options go as well, so nothing is logged again until halSetDebugOptions accepts a new
// switch.
void ResetAccessLog() {
    for (Chunk* chunk = gFirstChunk; chunk;) {
        // Read before the delete, after which the chunk's link is gone.
        Chunk* next = chunk->next;
        delete chunk;
        chunk = next;
    }
    gFirstChunk = gLastChunk = nullptr;
    gRecordCount = 0;
    gLogStopped = false;
    gLostAccesses = 0;
    gAccessLog = AccessLogOptions{};
    gHalAccessLogOn = false;
}
