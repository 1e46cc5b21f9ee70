// A recording table of MDDI client operations for the MFLOAD and MFDUMP
// tests: every call lands in gFakeBoard.calls beside the HAL's, client
// memory is the fake board's memory, and a chosen call can be made to fail.
#pragma once

#include <cstdint>
#include <vector>

#include "hal/config_block.h"
#include "hal/mddi_client.h"
#include "tests/fakes/recording_transport.h"

struct MddiRecording {
    int failAt = -1; // the client call (counted from 0) that fails
    int calls = 0;
    uint32_t registerValue = 0x1230; // register reads return it plus the index
};
inline MddiRecording gMddiRecording;

namespace mddi_recording {

inline bool Fails() {
    return gMddiRecording.calls++ == gMddiRecording.failAt;
}
inline uint32_t ReadReg(int size, uint32_t reg) {
    fake_transport::Record("mddiReadReg", reg, 0, static_cast<uint32_t>(size));
    Fails();
    return gMddiRecording.registerValue + reg;
}
inline uint32_t WriteReg(int size, uint32_t reg, uint32_t value) {
    fake_transport::Record("mddiWriteReg", reg, value, static_cast<uint32_t>(size));
    return Fails() ? 0 : 1;
}
inline uint32_t ReadMem(int size, uint32_t addr) {
    fake_transport::Record("mddiReadMem", addr, 0, static_cast<uint32_t>(size));
    Fails();
    return fake_transport::LoadBytes(addr, size);
}
inline uint32_t WriteMem(int size, uint32_t addr, uint32_t value) {
    fake_transport::Record("mddiWriteMem", addr, value, static_cast<uint32_t>(size));
    fake_transport::StoreBytes(addr, value, size);
    return Fails() ? 0 : 1;
}
inline uint32_t ReadMemBlock(int size, uint32_t addr, void* buffer, uint32_t count) {
    fake_transport::Record("mddiReadMemBlock", addr, count, static_cast<uint32_t>(size));
    auto* bytes = static_cast<uint8_t*>(buffer);
    for (uint32_t i = 0; i < count * static_cast<uint32_t>(size); ++i)
        bytes[i] = static_cast<uint8_t>(fake_transport::LoadBytes(addr + i, 1));
    return Fails() ? 0 : 1;
}
inline uint32_t WriteMemBlock(int size, uint32_t addr, const void* data, uint32_t count) {
    fake_transport::Record("mddiWriteMemBlock", addr, count, static_cast<uint32_t>(size));
    const auto* bytes = static_cast<const uint8_t*>(data);
    std::vector<uint32_t> units;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t value = 0;
        for (int b = size - 1; b >= 0; --b)
            value = value << 8 | bytes[i * static_cast<uint32_t>(size) + static_cast<uint32_t>(b)];
        units.push_back(value);
    }
    gFakeBoard.transfers.push_back(units);
    return Fails() ? 0 : 1;
}

} // namespace mddi_recording

inline constexpr MddiClientOps kMddiRecording = {
    mddi_recording::ReadReg,  mddi_recording::WriteReg,     mddi_recording::ReadMem,
    mddi_recording::WriteMem, mddi_recording::ReadMemBlock, mddi_recording::WriteMemBlock,
};

// Sets hxfINTERFACE_MDDI in the HAL's configuration and installs the
// recording client for as long as it lives.
class MddiBoard {
  public:
    MddiBoard() : flags_(gHclData.halFlags) {
        gMddiRecording = MddiRecording{};
        gHclData.halFlags |= hxfINTERFACE_MDDI;
        mddiInstallClient(kMddiRecording);
    }
    ~MddiBoard() {
        gHclData.halFlags = flags_;
        mddiResetClient();
    }
    MddiBoard(const MddiBoard&) = delete;
    MddiBoard& operator=(const MddiBoard&) = delete;

  private:
    uint32_t flags_;
};
