// The hardware access layer's public operations.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kHalErrorCount = 16;
constexpr int kHalOk = 0;
constexpr int kHalErrFallback = 2;  // no driver opened; running on the simulated controller
constexpr int kHalErrCrc = 4;
constexpr int kHalErrNotAcquired = 5;

// Returns the last error code; when `text` is not null it receives at most
// `size` characters of the error text.
uint32_t halGetLastError(char* text, size_t size);
void halSetLastError(uint32_t code);

// Formats the version text into `buffer`, always NUL-terminated at size - 1.
void halGetVersionText(const char* programName, const char* description,
                       const char* revision, char* buffer, size_t size);
