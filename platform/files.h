// Files as the original platform found them: names match without regard to
// case when the exact name does not exist.
#pragma once

#include <cstdio>
#include <string>

// Opens `path` for reading ("rb"): the name exactly as given first, else the
// one entry of its folder whose name matches ignoring case.
FILE* OpenFileNoCase(const char* path);
// The existing path for `path` under the same rule, or "" when none.
std::string ResolvePathNoCase(const char* path);
// The current working directory followed by "/".
std::string CurrentDirectoryWithSlash();
