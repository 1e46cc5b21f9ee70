/*
 * Opens, fills and closes output files with bare system calls; no helper keeps state between
 * calls, so the descriptor is all a caller has to carry.
 */
#include "platform/raw_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

int OpenRawFileForWriting(const char* path) {
    int fd;
    do
        fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat info {};
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode) || S_ISSOCK(info.st_mode)) {
        close(fd);
        return -1;
    }
    // Non-blocking mode serves the open alone. Left on, a full FIFO would answer EAGAIN, which
    // WriteRawFile takes for a refusal.
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

bool WriteRawFile(int fd, const char* data, size_t length) {
    while (length > 0) {
        // A write may take only part: if 4 of 10 bytes go out, the next round sends 6 from data +
        // 4.
        const ssize_t written = write(fd, data, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

bool CloseRawFile(int fd) {
    return close(fd) == 0 || errno == EINTR;
}

void WriteRawStdout(const char* text) {
    WriteRawFile(STDOUT_FILENO, text, strlen(text));
}
