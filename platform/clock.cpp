/*
 * Reads monotonic time in microseconds and sleeps for whole milliseconds despite signals.
 */
#include "platform/clock.h"

#include <cerrno>
#include <ctime>

uint64_t MonotonicMicros() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

void SleepMs(uint32_t milliseconds) {
    timespec ts{static_cast<time_t>(milliseconds / 1000),
                static_cast<long>(milliseconds % 1000) * 1000000L};
    // An interrupted nanosleep leaves the unslept time in ts, so each retry waits only the
    // remainder.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}
