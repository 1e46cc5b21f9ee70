/*
 * Asks the kernel for the window size behind standard output and for the processor time used so
 * far.
 */
#include "platform/terminal.h"

#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

bool TerminalSize(int* columns, int* rows) {
    struct winsize size {};
    // A terminal that reports 0 columns or rows counts as none; the caller's values then stay
    // unchanged.
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0)
        return false;
    *columns = size.ws_col;
    *rows = size.ws_row;
    return true;
}

uint64_t ProcessCpuMicros() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto micros = [](const timeval& t) {
        return static_cast<uint64_t>(t.tv_sec) * 1000000 + static_cast<uint64_t>(t.tv_usec);
    };
    return micros(usage.ru_utime) + micros(usage.ru_stime);
}
