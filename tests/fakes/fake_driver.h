// A model of the board's kernel driver behind its device: it answers the
// board id and the window requests and maps a window of its own, whose
// loads and stores it records. Data-register reads (offset 6) answer from
// `dataAnswers` in turn, then `dataDefault`; every other offset is plain memory.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/driver_device.h"

// Comparable as a whole, so a test can match a recorded sequence against an expected one.
struct WindowAccess {
    char kind; // 'r' or 'w'
    int bits;
    uint32_t offset;
    uint32_t value;
    bool operator==(const WindowAccess&) const = default;
};

struct FakeDriver {
    bool present = true;
    // Works once: the first map request to fail clears it, so a second attempt goes through.
    bool failFirstMap = false;
    // Shortens the map answer. 12 bytes cover its first three words, the last of them being the
    // window size.
    long mapAnswerBytes = 12;
    // Only the size that the driver reports; the memory behind the window is the vector below,
    // with its own size.
    uint32_t windowSize = 0x1000;
    std::vector<uint32_t> codes;
    std::vector<std::vector<uint32_t>> inputs;
    int opens = 0, closes = 0;
    bool pinned = false;
    uint32_t mappedSize = 0;
    std::vector<uint8_t> window = std::vector<uint8_t>(0x1000);
    std::vector<WindowAccess> accesses;
    std::deque<uint32_t> dataAnswers;
    uint32_t dataDefault = 0; // what a data read answers once they are used up
};
inline FakeDriver gDriverModel;
// Stands for the mapped window in the answers. It is not a usable address: the map function below
// exchanges it for the address of the vector.
inline constexpr uint32_t kWindowToken = 0xE0000000;

inline const DriverDevice kFakeDriver = {
    [] { return ++gDriverModel.opens, gDriverModel.present; },
    [] { ++gDriverModel.closes; },
    [](uint32_t code, const void* in, size_t inLen, void* out, size_t outLen) -> long {
        FakeDriver& d = gDriverModel;
        d.codes.push_back(code);
        // Keeps whole 32-bit words of the input; a remainder of fewer than 4 bytes is dropped.
        std::vector<uint32_t> words(inLen / 4);
        if (inLen) memcpy(words.data(), in, words.size() * 4);
        d.inputs.push_back(words);
        const bool mapRequest = code == 0x42434 || code == 0x42408 || code == 0x42404;
        // Code and input are recorded before this point, so a failed attempt also shows in the
        // lists.
        if (mapRequest && d.failFirstMap) {
            d.failFirstMap = false;
            return kDriverControlFailed;
        }
        const uint32_t answer[6] = {kWindowToken, 0, d.windowSize, 0, 0, 0};
        switch (code) {
        case 0x4242C:
            memset(out, 0, outLen);
            return 4;
        case 0x42434:
        case 0x42404: {
            // The caller's buffer and mapAnswerBytes both limit the answer, and the returned
            // length is what was really copied.
            const size_t n = std::min<size_t>(outLen, d.mapAnswerBytes);
            memcpy(out, answer, n);
            return static_cast<long>(n);
        }
        case 0x42408:
            // This request answers with the token alone: the rest of the buffer is zeroed, yet the
            // full length is reported.
            memcpy(out, answer, std::min<size_t>(outLen, 4));
            if (outLen > 4) memset(static_cast<uint8_t*>(out) + 4, 0, outLen - 4);
            return static_cast<long>(outLen);
        case 0x4240C:
            return 0;
        }
        return kDriverControlFailed;
    },
    [](uint32_t mapped, uint32_t size) -> uintptr_t {
        gDriverModel.mappedSize = size;
        // A value other than the token maps to 0.
        return mapped == kWindowToken ? reinterpret_cast<uintptr_t>(gDriverModel.window.data()) : 0;
    },
    [] { return gDriverModel.pinned = true; },
    [](uint32_t offset, int bits) -> uint32_t {
        FakeDriver& d = gDriverModel;
        uint32_t value = 0;
        // Queued answers are used up one per read, whatever the width of the read.
        if (offset == 6 && !d.dataAnswers.empty()) {
            value = d.dataAnswers.front();
            d.dataAnswers.pop_front();
        } else if (offset == 6) {
            value = d.dataDefault;
        } else if (offset + bits / 8 <= d.window.size()) {
            // A read that would pass the end of the window gives 0 but is recorded all the same.
            memcpy(&value, &d.window[offset], bits / 8);
        }
        d.accesses.push_back({'r', bits, offset, value});
        return value;
    },
    [](uint32_t offset, uint32_t value, int bits) {
        FakeDriver& d = gDriverModel;
        d.accesses.push_back({'w', bits, offset, value});
        // A store at offset 6 lands in the window too, but reads there keep coming from the data
        // answers.
        if (offset + bits / 8 <= d.window.size()) memcpy(&d.window[offset], &value, bits / 8);
    },
};
