// Files as the original platform found them: names match without regard to
// case when the exact name does not exist.
#pragma once

#include <cstdio>
#include <string>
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
