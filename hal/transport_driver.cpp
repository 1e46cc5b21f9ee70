// The kernel-driver transport: a PCI evaluation board whose driver maps the
// board's window into the process. So far it opens the driver and maps the
// window; its register and memory slots do nothing yet.
#include <cstdlib>

#include "hal/config_block.h"
#include "hal/hal_transport.h"
#include "hal/timing.h"
#include "hal/transport_driver.h"
#include "platform/driver_device.h"

namespace {

// Control codes of the board's driver.
constexpr uint32_t kCtlMapPhysical = 0x42408;  // physical address, length -> address
constexpr uint32_t kCtlMapPciWindow = 0x42404; // window index -> address, -, size
constexpr uint32_t kCtlUnmap = 0x4240C;        // address
constexpr uint32_t kCtlReleaseIrq = 0x42414;   // interrupt registration record
constexpr uint32_t kCtlBoardId = 0x4242C;      // answer not used
constexpr uint32_t kCtlMapPciWindowFirst = 0x42434;

constexpr int kWindowTableEntries = 6; // one per PCI base-address register
constexpr uint32_t kPhysicalMapLength = 0x200000;
constexpr uint32_t kDefaultWindowSize = 0x400000;
constexpr long kShortAnswer = 8; // an answer this short carries no window size
constexpr size_t kIrqRecordBytes = 168;
constexpr uintptr_t kDataRegisterOffset = 6;
constexpr uintptr_t kOpenDataRegisterOffset = 0x200004;

struct DriverState {
    const DriverDevice* device = &kDriverDeviceLinux;
    bool exitHookRegistered = false;
    bool open = false;
    bool irqRegistered = false; // interrupt delivery is never registered
    uint32_t windowTable[kWindowTableEntries] = {};
    uintptr_t indexRegister = 0; // the attached window
    uintptr_t dataRegister = 0;
};
DriverState gDriver;

void ExitHook() {
    driverClose();
}

bool OpenDevice() {
    gDriver.open = gDriver.device->open();
    return gDriver.open;
}

// Maps PCI window 0 with `code`: the answer is the address, a word the
// program does not use, and the window size.
bool MapPciWindow(uint32_t code, uint32_t* size) {
    const uint32_t index = 0;
    uint32_t answer[3] = {};
    const long length = gDriver.device->control(code, &index, sizeof index, answer, sizeof answer);
    if (length == kDriverControlFailed) return false;
    gDriver.windowTable[0] = answer[0];
    if (length > kShortAnswer) *size = answer[2];
    return true;
}

// Maps `physicalBase`; the first attempt asks for the address of table
// entry 0, the second for the whole table.
bool MapPhysical(uint32_t physicalBase, bool wholeTable) {
    uint32_t request[3] = {physicalBase, kPhysicalMapLength, 0};
    const size_t answerBytes = wholeTable ? sizeof gDriver.windowTable : sizeof(uint32_t);
    return gDriver.device->control(kCtlMapPhysical, request, sizeof request, gDriver.windowTable,
                                   answerBytes) != kDriverControlFailed;
}

uint32_t OpenSlot() {
    DriverWindow window;
    if (!driverOpen(gHclData.physBaseAddress, &window)) return 0;
    gDriver.indexRegister = window.base;
    gDriver.dataRegister = window.base + kOpenDataRegisterOffset;
    return 1;
}

uintptr_t Attach(uintptr_t base, bool detach) {
    if (detach) {
        gDriver.indexRegister = 0;
        gDriver.dataRegister = 0;
        return 0;
    }
    gDriver.indexRegister = base;
    gDriver.dataRegister = base + kDataRegisterOffset;
    return base;
}

} // namespace

bool driverOpen(uint32_t physicalBase, DriverWindow* window) {
    if (!gDriver.exitHookRegistered) {
        gDriver.exitHookRegistered = true;
        atexit(ExitHook);
    }
    const DriverDevice& device = *gDriver.device;
    uint32_t size = kDefaultWindowSize;

    device.pinToFirstCpu();
    if (!OpenDevice()) return false;
    uint32_t unused = 0;
    uint32_t boardId = 0;
    device.control(kCtlBoardId, &unused, sizeof unused, &boardId, sizeof boardId);
    bool mapped = physicalBase == 0 ? MapPciWindow(kCtlMapPciWindowFirst, &size)
                                    : MapPhysical(physicalBase, false);
    if (!mapped) {
        driverClose();
        size = kDefaultWindowSize;
        mapped = OpenDevice() && (physicalBase == 0 ? MapPciWindow(kCtlMapPciWindow, &size)
                                                    : MapPhysical(physicalBase, true));
    }

    uintptr_t base = 0;
    if (mapped && gDriver.windowTable[0] != 0) base = device.window(gDriver.windowTable[0], size);
    if (base == 0) {
        gDriver.windowTable[0] = 0;
        return false;
    }
    window->base = base;
    window->size = size;
    return true;
}

void driverClose() {
    if (!gDriver.open) return;
    gDriver.open = false;
    const DriverDevice& device = *gDriver.device;
    if (gDriver.irqRegistered) {
        uint8_t record[kIrqRecordBytes] = {};
        uint32_t answer = 0;
        device.control(kCtlReleaseIrq, record, sizeof record, &answer, sizeof answer);
        gDriver.irqRegistered = false;
    }
    for (uint32_t& entry : gDriver.windowTable) {
        device.control(kCtlUnmap, &entry, sizeof entry, nullptr, 0);
        entry = 0;
    }
    device.close();
    gDriver.indexRegister = 0;
    gDriver.dataRegister = 0;
}

void driverUseDevice(const DriverDevice* device) {
    driverClose();
    gDriver.device = device != nullptr ? device : &kDriverDeviceLinux;
}

constinit const HalTransport kDriverTransport = {
    .open = OpenSlot,
    .initFromConfig = halInitFromConfig,
};

constinit const HalWindowAttach kDriverAttach = {Attach};
