// The HAL access log: every register and memory operation as a record in
// memory, identical consecutive accesses merged, written to a text file when
// TESK ends.
#pragma once

#include <cstdint>
#include <string>

constexpr const char* kDefaultAccessLogFile = "debug.log";
constexpr size_t kAccessLogFileNameSize = 256;
// The log's bound (about 36 MiB of records): a long session past it keeps
// its first accesses and counts the rest, which the dump reports.
constexpr uint32_t kMaxAccessLogRecords = 1u << 20;

struct AccessLogOptions {
    bool logReads = false;     // letter r
    bool logWrites = false;    // letter w
    bool expandBursts = false; // letter x: one record per element
    bool given = false;        // a /debug: switch was accepted
    char file[kAccessLogFileNameSize] = {};
};

extern AccessLogOptions gAccessLog;

// One access, or a run of identical ones.
struct AccessLogRecord {
    uint32_t kind = 0;
    uint32_t repeat = 1; // identical consecutive accesses
    uint32_t value = 0;  // the value, or the number of units of a burst or block
    uint32_t address = 0;
    uint32_t width = 0; // rectangles
    uint32_t stride = 0;
    uint32_t fillCount = 0; // units of a fill
    bool fill = false;      // a fill: never merged with single writes
    uint32_t first = 0;     // the first unit of a block or stream
};

// The switch text after "/debug:": letters r, w, x in either case up to the
// first ":", then the file name. False on any other letter.
bool halSetDebugOptions(const char* text);

// Appends a record (the hooks of hal_diagnostics.h call these while the log
// is on). Reads are kept only with r, writes only with w.
void HalAppendLogRecord(uint32_t kind, uint32_t addr, uint32_t value, uint32_t count,
                        const void* data);
void HalAppendFillRecord(uint32_t kind, uint32_t addr, uint32_t value, uint32_t count);

// The dump as text (tests and the writer share it).
std::string AccessLogText();

// Writes the log to its file when a /debug: switch was accepted and r or w
// was given: 1 written (or nothing to write), 0 when the file could not be
// opened or written (the message is printed). Safe to call from the
// handler of the signal that ends TESK.
int halWriteDebugLog();

// Drops every record and the options (tests).
void ResetAccessLog();
