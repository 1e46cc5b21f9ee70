// Files written with plain descriptor calls, which stay usable from a signal
// handler (the access log is also written when a second Ctrl-C ends TESK,
// whatever the main thread was doing with the heap or stdio).
#pragma once

#include <cstddef>

// Creates or truncates `path` (mode 0666 filtered by the umask) for
// writing, never blocking in the open (a FIFO opens only while someone reads
// it). The descriptor, or -1.
int OpenRawFileForWriting(const char* path);
// Writes all `length` bytes; false when the file refused some.
bool WriteRawFile(int fd, const char* data, size_t length);
// False when the close reported a failed write.
bool CloseRawFile(int fd);
// Writes `text` to standard output unbuffered.
void WriteRawStdout(const char* text);
