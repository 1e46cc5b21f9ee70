#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// stat follows symbolic links, so a link to a file passes and a link to a folder does not.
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
    // "scripts/a.txt" splits into "scripts/" and "a.txt"; the slash stays so that folder + entry
    // is a usable path. Only the last part is matched without case: the folder must be spelled as
    // it is on disk.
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

namespace {

// Opens with O_NONBLOCK, so that a FIFO without a partner cannot hold the
// open, keeps the descriptor only when `accept` takes its type, and turns
// blocking back on for the stream's reads and writes.
FILE* OpenChecked(const char* path, int flags, const char* mode, bool (*accept)(mode_t)) {
    const int fd = open(path, flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !accept(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* file = fdopen(fd, mode);
    if (!file) close(fd);
    return file;
}

bool IsRegular(mode_t mode) {
    return S_ISREG(mode);
}
bool IsWritable(mode_t mode) {
    return S_ISREG(mode) || S_ISCHR(mode) || S_ISFIFO(mode);
}

} // namespace

FILE* OpenFileNoCase(const char* path) {
    std::string resolved = ResolvePathNoCase(path);
    return resolved.empty() ? nullptr : OpenChecked(resolved.c_str(), O_RDONLY, "rb", IsRegular);
}

FILE* OpenFileForWriting(const char* path, const char* mode) {
    int flags = O_WRONLY | O_CREAT;
    if (mode[0] == 'a')
        flags |= O_APPEND;
    else
        flags |= O_TRUNC;
    if (strchr(mode, 'x')) flags |= O_EXCL;
    return OpenChecked(path, flags, mode[0] == 'a' ? "ab" : "wb", IsWritable);
}

std::vector<std::string> ListFilesWithSuffix(const char* folder, const char* suffix) {
    std::vector<std::string> names;
    const std::string dirName = folder[0] ? folder : ".";
    DIR* dir = opendir(dirName.c_str());
    if (!dir) return names;
    const size_t suffixLength = strlen(suffix);
    while (dirent* entry = readdir(dir)) {
        const size_t length = strlen(entry->d_name);
        if (length < suffixLength || strcasecmp(entry->d_name + length - suffixLength, suffix) != 0)
            continue;
        std::string path = dirName;
        if (path.back() != '/') path += '/';
        if (IsRegularOrExisting(path + entry->d_name)) names.emplace_back(entry->d_name);
    }
    closedir(dir);
    // Names that differ only in case fall back to byte order, "A.txt" before "a.txt", which keeps
    // the result the same on every run.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const int order = strcasecmp(a.c_str(), b.c_str());
        return order != 0 ? order < 0 : a < b;
    });
    return names;
}

std::string CurrentDirectoryWithSlash() {
    char buffer[PATH_MAX];
    if (!getcwd(buffer, sizeof buffer)) return "./";
    std::string dir(buffer);
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

std::string HomeFilePath(const char* name) {
    const char* home = getenv("HOME");
    if (!home || !*home) return "";
    std::string path(home);
    if (path.back() != '/') path += '/';
    return path + name;
}

PrivateFileRead ReadPrivateFileTail(const char* path, size_t maxBytes, std::string* text,
                                    bool* cut) {
    text->clear();
    *cut = false;
    const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? PrivateFileRead::Missing : PrivateFileRead::Refused;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return PrivateFileRead::Refused;
    }
    const off_t size = st.st_size;
    const off_t start =
        size > static_cast<off_t>(maxBytes) ? size - static_cast<off_t>(maxBytes) : 0;
    *cut = start > 0;
    text->resize(maxBytes);
    size_t got = 0;
    while (got < maxBytes) {
        const ssize_t n =
            pread(fd, text->data() + got, maxBytes - got, start + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    text->resize(got);
    close(fd);
    return PrivateFileRead::Read;
}

namespace {

bool WriteAll(int fd, std::string_view contents) {
    for (size_t done = 0; done < contents.size();) {
        const ssize_t n = write(fd, contents.data() + done, contents.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The temporary is made with mode 0600; `mode` is set before it is renamed.
// errno tells the first step that failed.
bool ReplaceThroughTemporary(const char* path, std::string_view contents, mode_t mode) {
    std::string temporary = std::string(path) + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;
    int failure = 0;
    if (!WriteAll(fd, contents) || (mode != 0600 && fchmod(fd, mode) != 0)) failure = errno;
    if (close(fd) != 0 && failure == 0) failure = errno;
    if (failure == 0 && rename(temporary.c_str(), path) != 0) failure = errno;
    if (failure == 0) return true;
    unlink(temporary.c_str());
    errno = failure;
    return false;
}

} // namespace

bool ReplacePrivateFile(const char* path, std::string_view contents) {
    return ReplaceThroughTemporary(path, contents, 0600);
}

bool WriteFileWhole(const char* path, std::string_view contents, int* error) {
    errno = 0;
    struct stat st;
    bool ok;
    if (stat(path, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        const int fd = open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ok = fd >= 0 && WriteAll(fd, contents);
        const int failure = errno;
        if (fd >= 0) ok = close(fd) == 0 && ok;
        if (!ok && failure != 0) errno = failure;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        ok = ReplaceThroughTemporary(path, contents, 0666 & ~mask);
    }
    *error = ok ? 0 : (errno != 0 ? errno : EIO);
    return ok;
}
