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

} // namespace

const DriverDevice kDriverDeviceLinux = {Open, Close, Control, MapWindow, PinToFirstCpu};
