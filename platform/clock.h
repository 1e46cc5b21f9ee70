// Monotonic time and sleeping.
#pragma once

#include <cstdint>

// Microseconds of a monotonic clock (arbitrary origin).
uint64_t MonotonicMicros();
void SleepMs(uint32_t milliseconds);
