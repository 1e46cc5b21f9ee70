// The board driver on Linux. A control code travels as the ioctl request
// with a record of the input and output buffers; the ioctl's result is the
// number of bytes returned. A window is the device mapped at the offset the
// driver reported for it.
#include "platform/driver_device.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr const char* kDevicePath = "/dev/vqc24xxx";
constexpr int kMaxWindows = 6;

struct ControlRecord {
    const void* in;
    uint64_t inLength;
    void* out;
    uint64_t outLength;
};

struct Window {
    void* base;
    size_t size;
};

struct DeviceState {
    int fd = -1;
    Window windows[kMaxWindows] = {};
    volatile uint8_t* last = nullptr; // the window mapped last
};
DeviceState gDevice;

bool Open() {
    if (gDevice.fd >= 0) return true;
    gDevice.fd = ::open(kDevicePath, O_RDWR | O_CLOEXEC);
    return gDevice.fd >= 0;
}

void Close() {
    for (Window& window : gDevice.windows) {
        if (window.base != nullptr) munmap(window.base, window.size);
        window = {};
    }
    gDevice.last = nullptr;
    if (gDevice.fd >= 0) ::close(gDevice.fd);
    gDevice.fd = -1;
}

long Control(uint32_t code, const void* in, size_t inLen, void* out, size_t outLen) {
    if (gDevice.fd < 0) return kDriverControlFailed;
    ControlRecord record{in, inLen, out, outLen};
    const int result = ioctl(gDevice.fd, code, &record);
    if (result < 0 || static_cast<size_t>(result) > outLen) return kDriverControlFailed;
    return result;
}

uintptr_t MapWindow(uint32_t mapped, uint32_t size) {
    if (gDevice.fd < 0 || size == 0) return 0;
    for (Window& window : gDevice.windows) {
        if (window.base != nullptr) continue;
        void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, gDevice.fd, mapped);
        if (base == MAP_FAILED) return 0;
        window = {base, size};
        gDevice.last = static_cast<volatile uint8_t*>(base);
        return reinterpret_cast<uintptr_t>(base);
    }
    return 0;
}

bool PinToFirstCpu() {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(0, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

// The transport keeps its accesses inside the window it was told the size
// of; the units sit at the byte offsets the controller decodes.
uint32_t Read(uint32_t offset, int bits) {
    volatile uint8_t* p = gDevice.last + offset;
    if (bits == 8) return *p;
    if (bits == 16) return *reinterpret_cast<volatile uint16_t*>(p);
    return *reinterpret_cast<volatile uint32_t*>(p);
}

void Write(uint32_t offset, uint32_t value, int bits) {
    volatile uint8_t* p = gDevice.last + offset;
    if (bits == 8)
        *p = static_cast<uint8_t>(value);
    else if (bits == 16)
        *reinterpret_cast<volatile uint16_t*>(p) = static_cast<uint16_t>(value);
    else
        *reinterpret_cast<volatile uint32_t*>(p) = value;
}

} // namespace

const DriverDevice kDriverDeviceLinux = {Open,          Close, Control, MapWindow,
                                         PinToFirstCpu, Read,  Write};
