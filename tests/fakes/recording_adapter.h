// A recording double in front of the emulated USB adapter: it notes the
// device names opened, the pipe-information size asked for and every packet
// written, and passes each call on to the emulated adapter. Its knobs make
// the peer differ where a test needs that: no device, a driver of another
// version.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "emulated/emulate.h"
#include "platform/adapter_pipe.h"

struct AdapterRecord {
    // How the peer differs from the emulated adapter.
    bool present = true;
    std::optional<std::array<uint16_t, kAdapterVersionWords>> version;
    // What it was asked.
    std::vector<std::string> opened;
    size_t pipeInfoBytes = 0;
    std::vector<std::vector<uint8_t>> written;
};
inline AdapterRecord gAdapterRecord;

inline const AdapterPipe kRecordingAdapter = {
    [](const char* name) {
        gAdapterRecord.opened.push_back(name);
        return gAdapterRecord.present && kEmulatedAdapterPipe.open(name);
    },
    [] { kEmulatedAdapterPipe.close(); },
    [](uint16_t v[kAdapterVersionWords]) {
        if (!kEmulatedAdapterPipe.versionCheck(v)) return false;
        if (gAdapterRecord.version)
            memcpy(v, gAdapterRecord.version->data(), sizeof *gAdapterRecord.version);
        return true;
    },
    [](uint8_t* info, size_t size) {
        gAdapterRecord.pipeInfoBytes = size;
        return kEmulatedAdapterPipe.pipeInfo(info, size);
    },
    [](uint32_t pipe, const uint8_t* data, size_t size, bool wait) -> long {
        gAdapterRecord.written.emplace_back(data, data + size);
        return kEmulatedAdapterPipe.bulkWrite(pipe, data, size, wait);
    },
    [](uint32_t pipe, uint8_t* data, size_t size, bool wait) -> long {
        return kEmulatedAdapterPipe.bulkRead(pipe, data, size, wait);
    },
};
