#include "platform/files.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace {

bool IsRegularOrExisting(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

} // namespace

std::string ResolvePathNoCase(const char* path) {
    std::string exact(path);
    if (exact.empty()) return "";
    if (IsRegularOrExisting(exact)) return exact;
    const size_t slash = exact.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : exact.substr(0, slash + 1);
    const std::string leaf = slash == std::string::npos ? exact : exact.substr(slash + 1);
    if (leaf.empty()) return "";
    DIR* dir = opendir(folder.empty() ? "/" : folder.c_str());
    if (!dir) return "";
    std::string found;
    while (dirent* entry = readdir(dir)) {
        if (strcasecmp(entry->d_name, leaf.c_str()) != 0) continue;
        std::string candidate =
            slash == std::string::npos ? std::string(entry->d_name) : folder + entry->d_name;
        if (IsRegularOrExisting(candidate)) {
            found = candidate;
            break;
        }
    }
    closedir(dir);
    return found;
}

FILE* OpenFileNoCase(const char* path) {
    std::string resolved = ResolvePathNoCase(path);
    return resolved.empty() ? nullptr : fopen(resolved.c_str(), "rb");
}

std::string CurrentDirectoryWithSlash() {
    char buffer[PATH_MAX];
    if (!getcwd(buffer, sizeof buffer)) return "./";
    std::string dir(buffer);
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}
