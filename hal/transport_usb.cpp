// The USB adapter board: opening the adapter, and the USB indirect
// transport, which reaches the controller's index/data interface on the
// adapter bus. So far the transport opens the adapter; its register and
// memory slots, and the READ/WRITE packet layer, do nothing yet.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hal/config_block.h"
#include "hal/hal.h"
#include "hal/hal_transport.h"
#include "hal/transport_usb.h"
#include "platform/adapter_pipe.h"

constinit UsbAdapterState gUsbAdapter;

namespace {

constexpr uint32_t kPipeOut = 0;
constexpr uint32_t kPipeIn = 2;
constexpr uint16_t kMinDriverMajor = 1;
constexpr uint16_t kMinDriverMinor = 0x22;

constexpr uint8_t kCodeSetConfig = 4;
constexpr uint8_t kCodeGetConfig = 5;
constexpr uint8_t kAnswerTypeMask = 0x3F;
constexpr uint8_t kAnswerAck = 3;
constexpr uint8_t kAnswerConfig = 6;
constexpr uint8_t kAnswerRefusal = 11;
constexpr size_t kConfigHeaderBytes = 2;
constexpr size_t kConfigTableBytes = kUsbChipSelects * kUsbBusSettingsBytes;
constexpr size_t kConfigPacketBytes = kConfigHeaderBytes + kConfigTableBytes; // 26
constexpr uint32_t kAnswerTimeoutMs = 5;

const AdapterPipe* gPipe = &kAdapterPipeLinux;

// SET CONFIG with the whole bus settings table.
void SendSetConfig() {
    uint8_t packet[kConfigPacketBytes] = {kCodeSetConfig, 0};
    memcpy(packet + kConfigHeaderBytes, gUsbAdapter.settings, kConfigTableBytes);
    gPipe->bulkWrite(kPipeOut, packet, sizeof packet, true);
}

// 1 when the adapter acknowledges within 5 ms; 0 on a refusal, a failed
// receive or the time-out. Other answers are ignored.
uint32_t WaitAck() {
    uint8_t packet[kConfigPacketBytes];
    const uint32_t start = halGetTickMs();
    do {
        const long received = gPipe->bulkRead(kPipeIn, packet, sizeof packet, false);
        if (received == kAdapterPipeFailed) return 0;
        if (received > 0) {
            const uint8_t type = packet[0] & kAnswerTypeMask;
            if (type == kAnswerAck) return 1;
            if (type == kAnswerRefusal) return 0;
        }
    } while (halGetTickMs() - start < kAnswerTimeoutMs);
    return 0;
}

// GET CONFIG: copies the adapter's four bus settings entries into the table.
// False when no configuration answer arrived within 5 ms.
bool RefreshConfig() {
    const uint8_t request[kConfigHeaderBytes] = {kCodeGetConfig, 0};
    gPipe->bulkWrite(kPipeOut, request, sizeof request, true);
    uint8_t packet[kConfigPacketBytes];
    const uint32_t start = halGetTickMs();
    do {
        const long received = gPipe->bulkRead(kPipeIn, packet, sizeof packet, false);
        if (received == kAdapterPipeFailed) return false;
        if (received == static_cast<long>(kConfigPacketBytes) &&
            (packet[0] & kAnswerTypeMask) == kAnswerConfig) {
            memcpy(gUsbAdapter.settings, packet + kConfigHeaderBytes, kConfigTableBytes);
            return true;
        }
    } while (halGetTickMs() - start < kAnswerTimeoutMs);
    return false;
}

void CloseAdapter() {
    if (gUsbAdapter.open) gPipe->close();
    gUsbAdapter.open = false;
}

uint32_t IndirectOpen() {
    if (halControllerHandle() != 0) return 1;
    uint8_t settings[kUsbBusSettingsBytes];
    memcpy(settings, gHclData.usbBusSettings, sizeof settings);
    BoardLock lock;
    return usbOpen(0, kUsbModeIndirect, settings);
}

} // namespace

void usbDeviceName(const char* board, char* name, size_t size) {
    const char digit = board != nullptr && board[0] >= '0' && board[0] <= '7' ? board[0] : '0';
    snprintf(name, size, "ezusb-%c", digit);
}

uint32_t usbOpen(uint32_t chipSelect, uint8_t mode, const uint8_t* settings) {
    CloseAdapter();
    if (chipSelect >= kUsbChipSelects || settings == nullptr) return 0;
    char name[16];
    usbDeviceName(getenv("VQCBOARD"), name, sizeof name);
    if (!gPipe->open(name)) return 0;
    gUsbAdapter.open = true;
    uint16_t version[kAdapterVersionWords] = {};
    if (!gPipe->versionCheck(version) || version[0] < kMinDriverMajor ||
        version[1] < kMinDriverMinor) {
        CloseAdapter();
        return 0;
    }
    uint8_t info[kAdapterPipeInfoBytes];
    gPipe->pipeInfo(info, sizeof info);

    gUsbAdapter.chipSelect = chipSelect;
    gUsbAdapter.mode = mode;
    gUsbAdapter.base = 0;
    memcpy(gUsbAdapter.settings[chipSelect], settings, kUsbBusSettingsBytes);
    SendSetConfig();
    WaitAck();
    RefreshConfig();
    return 1;
}

static_assert(kHalAdapterSettingCount == kUsbBusSettingsBytes);

uint32_t halReadAdapterSetting(uint32_t n) {
    if (!gUsbAdapter.open || n >= kHalAdapterSettingCount) return 0;
    return gUsbAdapter.settings[gUsbAdapter.chipSelect % kUsbChipSelects][n];
}

void halWriteAdapterSetting(uint32_t n, uint32_t value) {
    if (!gUsbAdapter.open || n >= kHalAdapterSettingCount) return;
    gUsbAdapter.settings[gUsbAdapter.chipSelect % kUsbChipSelects][n] = static_cast<uint8_t>(value);
}

void usbUseAdapterPipe(const AdapterPipe* pipe) {
    CloseAdapter();
    gPipe = pipe != nullptr ? pipe : &kAdapterPipeLinux;
}

// The READ and WRITE packets are not built yet: writes go nowhere and reads
// return 0.
void usbWrite(uint32_t, uint32_t, uint8_t, uint32_t) {}
uint32_t usbRead(uint32_t, uint32_t, uint8_t) {
    return 0;
}
uint32_t usbWriteBlock(uint32_t, uint32_t, uint8_t, const void*) {
    return 0;
}
uint32_t usbReadBlock(uint32_t, uint32_t, uint8_t, void*) {
    return 0;
}

constinit const HalTransport kUsbIndirectTransport = {
    .open = IndirectOpen,
    .initFromConfig = halInitFromConfig,
};
