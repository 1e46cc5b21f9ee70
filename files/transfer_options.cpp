#include "files/transfer_options.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "expr/evaluator.h"
#include "expr/values.h"
#include "hal/hal.h"
#include "pixel/pixel_format.h"
#include "platform/files.h"
#include "shell/arguments.h"
#include "shell/output.h"
#include "shell/shell_state.h"
#include "shell/text.h"

namespace {

constexpr uint32_t kHostFormatRegister = 0x400;
// SetHostFormatRegister puts the format number less one into bits 4 to 6 and the family into bits
// 0 to 2.
constexpr uint32_t kFormatNumberBits = 0x70;
constexpr uint32_t kFormatFamilyBits = 0x07;

// Format names by family and format number 1..5; null where none exists.
struct FamilyFormats {
    uint32_t family;
    const char* names[5];
};
constexpr FamilyFormats kHostFormats[] = {
    {0, {"R565.RGB", "R565.RGB", "R565.RGB", "R565.RGB", "R565.RGB"}},
    {1, {"R666.Bx-Gx-Rx", "R666.x-Bx-Gx-Rx", "R666.RxGx-Bx", "R666.xRx-GxBx", "R666.xxRGB"}},
    {2, {"R888.B-G-R", "R888.x-B-G-R", "R888.RG-B", "R888.xR-GB", nullptr}},
};
constexpr FamilyFormats kDumpOnlyFormats[] = {
    {4, {"Y422.YU-YV", "Y422.UY-VY", nullptr, nullptr, nullptr}},
    {6, {"Y420.YU-YV+Y1Y0-Y3Y2", "Y420.UY-VY+Y0Y1-Y2Y3", nullptr, nullptr, nullptr}},
};

const char* HostFormatName(uint32_t family, uint32_t number, bool dumpFamilies) {
    // Guards the names[number - 1] lookups below. Family 0 has the same name for all five numbers,
    // so it accepts any number; the other families give null.
    if (number < 1 || number > 5) return family == 0 ? kHostFormats[0].names[0] : nullptr;
    for (const FamilyFormats& f : kHostFormats)
        if (f.family == family) return f.names[number - 1];
    if (dumpFamilies)
        for (const FamilyFormats& f : kDumpOnlyFormats)
            if (f.family == family) return f.names[number - 1];
    return nullptr;
}

bool CannotOpenForWriting(const char* path) {
    return LogMessage(kClassErr, "ERROR: Could not open file '%s' for binary writing.\n", path);
}

} // namespace

TransferArea ParseTransferArea(const char* word) {
    if (EqualNoCase(word, "MEM") || EqualNoCase(word, "M")) return TransferArea::Memory;
    if (EqualNoCase(word, "REG") || EqualNoCase(word, "R")) return TransferArea::Register;
    if (EqualNoCase(word, "SYS") || EqualNoCase(word, "S")) return TransferArea::System;
    return TransferArea::Invalid;
}

bool ParseTimes(const char* text, const char* arg, uint32_t* times, bool* toEnd) {
    if (toEnd) {
        *toEnd = strcmp(text, "*") == 0;
        if (*toEnd) return true;
    }
    if (ParseNumericArgument(text, 10, times) != 0) return BadOptionValue(arg, "nTimes");
    return *times != 0 || LogMessage(kClassErr, "ERROR: nTimes must be greater than 0.\n");
}

// ---- Option rows ------------------------------------------------------------

OptionRow FormatNumberRow(uint32_t* number, bool active) {
    return {.name = "FN",
            .kind = OptionKind::Decimal,
            .what = "Format Number",
            .number = number,
            .active = active};
}

OptionRow FileWidthRow(uint32_t* bits, bool active) {
    return {.name = "WF",
            .kind = OptionKind::Decimal,
            .what = "File Datawidth",
            .number = bits,
            .check = [](uint32_t b) { return b == 8 || b == 16 || b == 32; },
            .active = active};
}

OptionRow BurstRow(bool* burst) {
    return {.name = "B", .kind = OptionKind::OnOff, .flag = burst};
}

OptionRow DelayRow(uint32_t* delay, bool mddi) {
    const OptionHook refuseZero = [](const OptionRow& row, void*, const char*, const char*) {
        return *row.number != 0 || LogMessage(kClassErr, "ERROR: Delay must be greater than 0.\n");
    };
    return {.name = "D",
            .kind = OptionKind::Decimal,
            .what = "Delay",
            .number = delay,
            .hook = mddi ? refuseZero : nullptr};
}

OptionRow TimesRow(uint32_t* times, bool* toEnd) {
    return {.name = "N",
            .kind = OptionKind::Custom,
            .number = times,
            .flag = toEnd,
            .hook = [](const OptionRow& row, void*, const char* arg, const char* value) {
                return ParseTimes(value, arg, row.number, row.flag);
            }};
}

void EvaluateFileName(const char* arg, int radix, char* name, size_t size) {
    ExprValue value;
    const char* message = "";
    // The argument is tried as an expression first. If that fails, the text itself is the name and
    // the evaluator's message is dropped without being printed.
    if (EvaluateExpression(arg, static_cast<int>(strlen(arg)), &value, CurrentScope(), &message) !=
        0) {
        snprintf(name, size, "%s", arg);
    } else if (value.isText) {
        snprintf(name, size, "%s", value.text);
    } else {
        char digits[40];
        // A numeric result becomes its digits in the given radix, so a bare number can serve as a
        // file name.
        snprintf(name, size, "%s", FormatNumber(digits, value.number, radix, 0));
    }
}

int SelectHostFormat(uint32_t family, uint32_t number, bool dumpFamilies) {
    const char* name = HostFormatName(family, number, dumpFamilies);
    // A null name gives the same -1 as a failed lookup, so both print the one message.
    const int index = name ? FindPixelFormat(name) : -1;
    if (index < 0) LogMessage(kClassErr, "ERROR: invalid data input format.\n");
    return index;
}

void SetHostFormatRegister(uint32_t family, uint32_t number) {
    // Number 3 of family 2 gives (3 - 1) << 4 = 0x20 here and 0x02 for the family. Family 0 writes
    // zero whatever its number.
    const uint32_t numberBits = family == 0 ? 0 : ((number - 1) << 4) & kFormatNumberBits;
    halModifyReg16(kHostFormatRegister, kFormatNumberBits, numberBits);
    halModifyReg16(kHostFormatRegister, kFormatFamilyBits, family & kFormatFamilyBits);
}

// ---- Buffers ----------------------------------------------------------------

TransferBuffer::~TransferBuffer() {
    free(data_);
}

void TransferBuffer::Swap(TransferBuffer& other) {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
}

bool TransferBuffer::Allocate(uint64_t size) {
    // The old data goes first, so after a failure the buffer is empty and its former content is
    // lost.
    free(data_);
    data_ = nullptr;
    size_ = 0;
    // Room for the 32-bit unit that a last partial unit is read as.
    const uint64_t rounded = (size + 3) & ~uint64_t{3};
    // A size within 3 of 2^64 wraps to a small number when rounded; the first test catches that.
    if (rounded < size || rounded > SIZE_MAX) return NoMemory();
    // A size of 5 allocates 8 zeroed bytes but is reported as 5, so the unit read at the end is
    // filled up with zeros. Size 0 still gets 4 bytes and a valid pointer.
    data_ = static_cast<uint8_t*>(calloc(rounded ? static_cast<size_t>(rounded) : 4, 1));
    if (!data_) return NoMemory();
    size_ = static_cast<size_t>(size);
    return true;
}

bool AdjustDataWidth(const uint8_t* data, uint64_t count, int from, int to, TransferBuffer* out) {
    const auto supported = [](int bytes) { return bytes == 1 || bytes == 2 || bytes == 4; };
    // Equal widths are refused too, so callers skip this call when nothing has to change.
    if (!supported(from) || !supported(to) || from == to)
        return LogMessage(kClassErr,
                          "ERROR: Datawidth adjustment based on WF and unitsize has failed.\n");
    // The memory comes zeroed, which supplies the high bytes when widening: AB becomes AB 00. The
    // data must not belong to out, whose old memory is freed here.
    if (!out->Allocate(count * static_cast<uint64_t>(to))) return false;
    const int kept = from < to ? from : to;
    uint8_t* target = out->bytes();
    for (uint64_t i = 0; i < count; ++i) {
        // Little-endian items: the low part is the first bytes.
        memcpy(target, data, static_cast<size_t>(kept));
        data += from;
        target += to;
    }
    return true;
}

// ---- Files ------------------------------------------------------------------

bool InputFile::Open(const char* path) {
    Close();
    file = OpenFileNoCase(path);
    if (!file) return false;
    if (fseeko(file, 0, SEEK_END) != 0) {
        Close();
        return false;
    }
    const off_t end = ftello(file);
    // Moves back to the start after measuring, so that reading begins at offset 0.
    if (end < 0 || fseeko(file, 0, SEEK_SET) != 0) {
        Close();
        return false;
    }
    length = static_cast<uint64_t>(end);
    return true;
}

void InputFile::Close() {
    if (file) fclose(file);
    file = nullptr;
    length = 0;
}

bool InputFileExists(const char* path) {
    return !ResolvePathNoCase(path).empty();
}

int64_t ReadFileBytes(const char* path, uint64_t offset, uint8_t* destination, uint64_t size) {
    InputFile input;
    if (!input.Open(path)) return -1;
    // Starting at or past the end isn't an error: 0 bytes are read.
    if (offset >= input.length) return 0;
    if (fseeko(input.file, static_cast<off_t>(offset), SEEK_SET) != 0) return -1;
    const size_t got = fread(destination, 1, static_cast<size_t>(size), input.file);
    // A short count alone may just mean the end of the file; only ferror makes it a failure.
    if (ferror(input.file)) return -1;
    return static_cast<int64_t>(got);
}

OutputFile::~OutputFile() {
    // The result of this close is lost; call Close to learn whether the last bytes were written.
    if (file_) fclose(file_);
}

bool OutputFile::Open(const char* path, bool append) {
    snprintf(path_, sizeof path_, "%s", path);
    file_ = OpenFileForWriting(path, append ? "ab" : "wb");
    return file_ || CannotOpenForWriting(path);
}

bool OutputFile::Failed() {
    // Only the first failure prints, however many writes follow it.
    if (!failed_) LogMessage(kClassErr, "ERROR: '%s' file write operation failed.\n", path_);
    failed_ = true;
    return false;
}

bool OutputFile::Write(const void* data, size_t size) {
    if (failed_) return false;
    // With no file open a write succeeds and does nothing, so callers needn't test for one.
    if (!file_ || size == 0) return true;
    if (fwrite(data, 1, size, file_) != size) return Failed();
    return true;
}

bool OutputFile::Close() {
    if (!file_) return !failed_;
    // Buffered data may be written only now, so a failed close counts as a failed write.
    const bool closed = fclose(file_) == 0;
    file_ = nullptr;
    if (!closed) return Failed();
    return !failed_;
}

bool ProbeOutputFile(const char* path, bool* created) {
    // "x": only a file that is not there yet is created.
    FILE* file = OpenFileForWriting(path, "wbx");
    *created = file != nullptr;
    if (!file) file = OpenFileForWriting(path, "ab");
    if (!file) return CannotOpenForWriting(path);
    fclose(file);
    return true;
}

bool CannotOpenForReading(const char* path) {
    return LogMessage(kClassErr, "ERROR: Could not open file '%s' for binary reading.\n", path);
}

bool TooLargeToCount(const char* path, uint64_t bytes) {
    return LogMessage(kClassErr,
                      "ERROR: '%s' holds %llu bytes, more than the command's 32-bit counts can "
                      "take.\n",
                      path, static_cast<unsigned long long>(bytes));
}

bool ReadFailed(const char* path) {
    return LogMessage(kClassErr, "ERROR: '%s' file read operation failed.\n", path);
}

bool UnsupportedFormat(const char* path) {
    return LogMessage(kClassErr, "ERROR: '%s' isn't suported format.\n", path);
}

void DelayAfterAccess(uint32_t microseconds) {
    // Zero means no wait, and the hardware layer isn't called at all.
    if (microseconds != 0) halDelayUs(microseconds);
}
