// The emulated camera module: paged processor registers, sensor registers
// behind page 1, and the recording of the bus traffic it sees.
#include "emulated/camera_module.h"

#include <cstdio>
#include <deque>

namespace {

constexpr uint32_t kPageBytes = 256;
constexpr uint8_t kPageSelect = 0xFE;
constexpr uint32_t kSensorPage = 1;
constexpr uint8_t kIndexLow = 0x00; // register 80h
constexpr uint8_t kIndexHigh = 0x01;
constexpr uint8_t kDataLow = 0x04; // register 82h
constexpr uint8_t kDataHigh = 0x05;
constexpr uint8_t kCommandLow = 0x0C; // register 86h
constexpr uint8_t kCommandHigh = 0x0D;
// Only the low byte of the index register is compared with this; the high byte carries the index
// itself.
constexpr uint8_t kIndexMarker = 0xAA;
constexpr uint16_t kSensorWrite = 0x20A2;
constexpr uint16_t kSensorRead = 0x82A1;

struct EmuCamera {
    uint32_t address = 0;
    uint8_t bytes[kEmuCameraPages][kPageBytes] = {};
    uint8_t sensor[kEmuCameraSensorRegisters] = {};
    uint32_t page = 0;
    // Being 8 bits wide, it wraps from FFh to 00h within the same page.
    uint8_t sub = 0;
    bool addressed = false;
    bool subNext = false; // the next byte written is the sub-address
};
EmuCamera gCamera;

std::deque<std::string> gTransactions;
bool gOpen = false; // the last transaction has had no stop yet

// The sensor index sits above bit 8 of the index register, so its high byte holds twice the index:
// sensor register 5 is written as 0AAAh, high byte 0Ah, and 0Ah >> 1 gives 5. Without the marker,
// or with an unknown command, nothing changes.
void RunSensorCommand() {
    uint8_t* page = gCamera.bytes[kSensorPage];
    if (page[kIndexLow] != kIndexMarker) return;
    const uint32_t index = (page[kIndexHigh] >> 1) % kEmuCameraSensorRegisters;
    const uint16_t command = static_cast<uint16_t>(page[kCommandHigh] << 8 | page[kCommandLow]);
    if (command == kSensorWrite) {
        gCamera.sensor[index] = page[kDataLow];
    } else if (command == kSensorRead) {
        page[kDataLow] = gCamera.sensor[index];
        page[kDataHigh] = 0;
    }
}

void Append(const char* text) {
    // Bytes seen before the first start, or after a stop or a clear, belong to no transaction and
    // are dropped.
    if (!gOpen || gTransactions.empty()) return;
    gTransactions.back() += text;
}

} // namespace

void EmuCameraReset(uint32_t address) {
    gCamera = EmuCamera{};
    gCamera.address = address & 0xFE;
    EmuI2cClearTransactions();
}

// Register 82h, for example, is page 1, register 2, so its low byte is at 4 and its high byte at
// 5.
uint16_t EmuCameraProcessor(uint32_t reg) {
    const uint8_t* page = gCamera.bytes[(reg >> 7) % kEmuCameraPages];
    const uint32_t at = (reg & 0x7F) * 2;
    return static_cast<uint16_t>(page[at + 1] << 8 | page[at]);
}

// Stores straight into the page, so setting register 86h here runs no sensor command; only a bus
// write does.
void EmuCameraSetProcessor(uint32_t reg, uint16_t value) {
    uint8_t* page = gCamera.bytes[(reg >> 7) % kEmuCameraPages];
    const uint32_t at = (reg & 0x7F) * 2;
    page[at] = static_cast<uint8_t>(value);
    page[at + 1] = static_cast<uint8_t>(value >> 8);
}

uint8_t EmuCameraSensor(uint32_t index) {
    return gCamera.sensor[index % kEmuCameraSensorRegisters];
}

void EmuCameraSetSensor(uint32_t index, uint8_t value) {
    gCamera.sensor[index % kEmuCameraSensorRegisters] = value;
}

uint32_t EmuCameraPage() {
    return gCamera.page;
}

bool EmuCameraAddressed(uint8_t addressByte) {
    gCamera.addressed = gCamera.address != 0 && (addressByte & 0xFE) == gCamera.address;
    // Only a write address expects a sub-address next. A read address keeps the current one, so a
    // master can write the sub-address, send a repeated start and read from there.
    if (gCamera.addressed && (addressByte & 1) == 0) gCamera.subNext = true;
    return gCamera.addressed;
}

bool EmuCameraWrite(uint8_t byte) {
    if (!gCamera.addressed) return false;
    if (gCamera.subNext) {
        gCamera.sub = byte;
        gCamera.subNext = false;
        return true;
    }
    const uint8_t at = gCamera.sub++;
    if (at == kPageSelect) {
        // The select byte takes effect at once and is kept in page alone, so a burst running on to
        // FFh stores that byte in the new page.
        gCamera.page = byte % kEmuCameraPages;
        return true;
    }
    gCamera.bytes[gCamera.page][at] = byte;
    // An ascending burst brings the low command byte first, so the command is complete once the
    // high byte arrives.
    if (gCamera.page == kSensorPage && at == kCommandHigh) RunSensorCommand();
    return true;
}

uint8_t EmuCameraRead() {
    if (!gCamera.addressed) return 0xFF;
    const uint8_t at = gCamera.sub++;
    return at == kPageSelect ? static_cast<uint8_t>(gCamera.page) : gCamera.bytes[gCamera.page][at];
}

void EmuI2cSeesStart(bool repeated) {
    gCamera.addressed = false;
    // A repeated start with no transaction open is recorded as a fresh one.
    if (repeated && gOpen) {
        Append(" Sr");
        return;
    }
    if (gTransactions.size() == kEmuI2cRecordedTransactions) gTransactions.pop_front();
    gTransactions.emplace_back("S");
    gOpen = true;
}

void EmuI2cSeesByte(uint8_t byte, bool acknowledged) {
    char text[8];
    snprintf(text, sizeof text, " %02X %c", byte, acknowledged ? 'A' : 'N');
    Append(text);
}

void EmuI2cSeesStop() {
    // The stop must be appended before gOpen is cleared, or Append would drop it.
    gCamera.addressed = false;
    Append(" P");
    gOpen = false;
}

std::vector<std::string> EmuI2cTransactions() {
    return {gTransactions.begin(), gTransactions.end()};
}

void EmuI2cClearTransactions() {
    gTransactions.clear();
    gOpen = false;
}
