// What the file-transfer commands (FLOAD, MFLOAD, FDUMP, MFDUMP, BDUMP,
// FSIZE) share beyond the common argument rules: the area word, the
// option rows of their tables, file-name evaluation, the
// host-interface format choice, the file data-width rewrite, their buffers
// and the files they read and write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "shell/arguments.h"

enum class TransferArea { Invalid, Memory, Register, System };
// MEM or M, REG or R, SYS or S, case ignored.
TransferArea ParseTransferArea(const char* word);

// nTimes: decimal and not 0, else false after BadOptionValue naming `arg` or
// "ERROR: nTimes must be greater than 0.\n". With `toEnd`, "*" (as often as
// the file allows) is taken as well and sets *toEnd, any other text clears it.
bool ParseTimes(const char* text, const char* arg, uint32_t* times, bool* toEnd = nullptr);

// ---- Option rows ------------------------------------------------------------
// The rows the tables of FLOAD and FDUMP (and their MDDI forms) share; each
// table adds its own. An inactive row is an option the command at hand lacks.

// FN=n: the host format number within the F= family.
OptionRow FormatNumberRow(uint32_t* number, bool active);
// WF=8|16|32: the data width of the file.
OptionRow FileWidthRow(uint32_t* bits, bool active);
// B=ON|OFF: burst transfers.
OptionRow BurstRow(bool* burst);
// D=microseconds after each access, decimal; the MDDI commands refuse 0 with
// "ERROR: Delay must be greater than 0.\n".
OptionRow DelayRow(uint32_t* delay, bool mddi);
// N=nTimes, read by ParseTimes.
OptionRow TimesRow(uint32_t* times, bool* toEnd = nullptr);

// The file-name argument evaluated as an expression in the running script's
// scope: a text result is the name, a number is formatted in `radix`, and an
// argument that does not evaluate is the name as typed.
void EvaluateFileName(const char* arg, int radix, char* name, size_t size);

// The format of the controller's host interface for F=family and
// FN=number: families 0, 1 and 2, and with `dumpFamilies` also 4 and 6.
// The format table index, or -1 after "ERROR: invalid data input format.\n".
int SelectHostFormat(uint32_t family, uint32_t number, bool dumpFamilies);
// FN=5 of family 1 is the one 32-bit host format.
inline bool HostFormatIs32Bit(uint32_t family, uint32_t number) {
    return family == 1 && number == 5;
}
// Register 0400h: bits 6-4 := number - 1 (0 for family 0), bits 2-0 := family.
void SetHostFormatRegister(uint32_t family, uint32_t number);

// A zeroed byte buffer of a fixed size, aligned for 32-bit units.
class TransferBuffer {
  public:
    TransferBuffer() = default;
    ~TransferBuffer();
    TransferBuffer(const TransferBuffer&) = delete;
    TransferBuffer& operator=(const TransferBuffer&) = delete;
    void Swap(TransferBuffer& other);

    // False after "ERROR: cannot allocate enough CPU memory.\n".
    bool Allocate(uint64_t size);
    uint8_t* bytes() const { return data_; }
    uint16_t* words() const { return reinterpret_cast<uint16_t*>(data_); }
    uint32_t* longs() const { return reinterpret_cast<uint32_t*>(data_); }
    size_t size() const { return size_; }

  private:
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

// `count` data items of `from` bytes at `data`, rewritten as items of `to`
// bytes into `out` (allocated here): a narrower item keeps the low part, a
// wider one is zero-extended. False after the allocation message, or after
// "ERROR: Datawidth adjustment based on WF and unitsize has failed.\n" for
// any pair of widths other than 1, 2 and 4 bytes.
bool AdjustDataWidth(const uint8_t* data, uint64_t count, int from, int to, TransferBuffer* out);

// A file being read: opened by name (the exact name, else one matching
// without case), with its length.
struct InputFile {
    FILE* file = nullptr;
    uint64_t length = 0;
    ~InputFile() { Close(); }
    bool Open(const char* path);
    void Close();
};
// True when the file can be opened for reading.
bool InputFileExists(const char* path);
// Reads up to `size` bytes of `path` from `offset` into `destination`; the
// bytes read, or -1 when the file cannot be opened or read.
int64_t ReadFileBytes(const char* path, uint64_t offset, uint8_t* destination, uint64_t size);

// A raw output file: written in binary, replaced or appended to; every write
// and the close are checked. "NUL" as a name is no file at all.
class OutputFile {
  public:
    ~OutputFile();
    // False after "ERROR: Could not open file '%s' for binary writing.\n".
    bool Open(const char* path, bool append);
    // Both false after "ERROR: '%s' file write operation failed.\n" once.
    bool Write(const void* data, size_t size);
    bool Close();

  private:
    bool Failed();
    FILE* file_ = nullptr;
    char path_[256] = {};
    bool failed_ = false;
};

// A file the image writers create later can be written: created when it
// does not exist (*created then true), else opened for appending and closed
// again, unchanged. False after the open message of OutputFile.
bool ProbeOutputFile(const char* path, bool* created);

// The messages the transfer commands share.
bool CannotOpenForReading(const char* path);
bool ReadFailed(const char* path);
// A file whose size would make a command's 32-bit count wrap: "ERROR: '%s'
// holds %llu bytes, more than the command's 32-bit counts can take.\n".
bool TooLargeToCount(const char* path, uint64_t bytes);
// An AVI file the reader refuses: "ERROR: '%s' isn't suported format.\n".
bool UnsupportedFormat(const char* path);
// The delay after a single access, when one was asked for.
void DelayAfterAccess(uint32_t microseconds);
