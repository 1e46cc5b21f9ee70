// A recording double in front of the emulated kernel driver: it notes the
// control codes with their input, the window it is asked to map and every
// load and store in the window, and passes each on to the emulated driver.
// Its knobs make the peer misbehave where a test needs that: no device, a
// refused first map request, cut or resized window answers, data-register
// reads answered from a script.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>
#include <vector>

#include "emulated/emulate.h"
#include "platform/driver_device.h"

struct WindowAccess {
    char kind; // 'r' or 'w'
    int bits;
    uint32_t offset;
    uint32_t value;
    bool operator==(const WindowAccess&) const = default;
};

struct DriverRecord {
    // How the peer differs from the emulated driver.
    bool present = true;
    bool failFirstMap = false;
    size_t mapAnswerBytes = 12;          // PCI window answers are cut to this many bytes
    uint32_t windowSize = 0;             // nonzero: the size PCI window answers report
    std::deque<uint32_t> dataAnswers;    // data-register reads answer these first,
    std::optional<uint32_t> dataDefault; // then this, when set
    // What it was asked.
    std::vector<uint32_t> codes;
    std::vector<std::vector<uint32_t>> inputs;
    bool pinned = false;
    uint32_t mappedSize = 0;
    std::vector<WindowAccess> accesses;
};
inline DriverRecord gDriverRecord;

inline constexpr uint32_t kDriverDataRegister = 6;

inline const DriverDevice kRecordingDriver = {
    [] { return gDriverRecord.present && kEmulatedDriverDevice.open(); },
    [] { kEmulatedDriverDevice.close(); },
    [](uint32_t code, const void* in, size_t inLen, void* out, size_t outLen) -> long {
        DriverRecord& d = gDriverRecord;
        d.codes.push_back(code);
        std::vector<uint32_t> words(inLen / 4);
        if (inLen) memcpy(words.data(), in, words.size() * 4);
        d.inputs.push_back(words);
        const bool pciWindow = code == 0x42434 || code == 0x42404;
        if ((pciWindow || code == 0x42408) && d.failFirstMap) {
            d.failFirstMap = false;
            return kDriverControlFailed;
        }
        if (pciWindow) outLen = std::min(outLen, d.mapAnswerBytes);
        const long n = kEmulatedDriverDevice.control(code, in, inLen, out, outLen);
        if (pciWindow && d.windowSize != 0 && n >= 12)
            static_cast<uint32_t*>(out)[2] = d.windowSize;
        return n;
    },
    [](uint32_t mapped, uint32_t size) -> uintptr_t {
        gDriverRecord.mappedSize = size;
        return kEmulatedDriverDevice.window(mapped, size);
    },
    [] { return gDriverRecord.pinned = kEmulatedDriverDevice.pinToFirstCpu(); },
    [](uint32_t offset, int bits) -> uint32_t {
        DriverRecord& d = gDriverRecord;
        uint32_t value = 0;
        if (offset == kDriverDataRegister && !d.dataAnswers.empty()) {
            value = d.dataAnswers.front();
            d.dataAnswers.pop_front();
        } else if (offset == kDriverDataRegister && d.dataDefault) {
            value = *d.dataDefault;
        } else {
            value = kEmulatedDriverDevice.read(offset, bits);
        }
        d.accesses.push_back({'r', bits, offset, value});
        return value;
    },
    [](uint32_t offset, uint32_t value, int bits) {
        gDriverRecord.accesses.push_back({'w', bits, offset, value});
        kEmulatedDriverDevice.write(offset, value, bits);
    },
};
