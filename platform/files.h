// Files as the original platform found them: names match without regard to
// case when the exact name does not exist.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// Opens `path` for reading ("rb"): the name exactly as given first, else the
// one entry of its folder whose name matches ignoring case. Only regular
// files open: a FIFO or device could block the open or every read for ever.
FILE* OpenFileNoCase(const char* path);
// Opens `path` exactly as named for writing, as fopen does with `mode`
// ("w", "a", "wx", each with or without "b"), without ever blocking in the
// open: a FIFO opens only while someone reads it (a pipe to another
// program), a socket or directory never.
FILE* OpenFileForWriting(const char* path, const char* mode);
// The existing path for `path` under the same rule, or "" when none.
std::string ResolvePathNoCase(const char* path);
// Names of the regular files in `folder` ("" is the current directory) whose
// names end in `suffix` ignoring case, sorted ignoring case so that listings
// do not depend on the directory's storage order.
std::vector<std::string> ListFilesWithSuffix(const char* folder, const char* suffix);
// The current working directory followed by "/".
std::string CurrentDirectoryWithSlash();

// "$HOME/" followed by `name`, or "" when HOME is unset or empty.
std::string HomeFilePath(const char* name);

// A file the user keeps for TESK alone (the line history): read only when
// it is a regular file reached without a symbolic link, written with mode
// 0600.
enum class PrivateFileRead { Read, Missing, Refused };
// Reads at most the last `maxBytes` of `path` into `*text` (a hostile file
// may be huge); `*cut` tells that the text starts inside the file. Never
// blocks in the open.
PrivateFileRead ReadPrivateFileTail(const char* path, size_t maxBytes, std::string* text,
                                    bool* cut);
// Replaces `path` by a file holding `contents`, written beside it under a
// temporary name and renamed over it: a write that fails leaves the old file
// whole. False on any failure.
bool ReplacePrivateFile(const char* path, std::string_view contents);
// Writes `contents` to `path` so that no one ever finds it half written: a
// regular or new file is written beside it under a temporary name, given the
// mode a new file gets, and renamed over it (the temporary is removed when
// that fails); anything else that exists (a device, a FIFO) is written in
// place, as a rename would replace the device itself. False on any failure,
// with the errno value in `*error`.
bool WriteFileWhole(const char* path, std::string_view contents, int* error);
