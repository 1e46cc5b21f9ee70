// The USB adapter's driver on Linux. A control code travels as the ioctl
// request with a record of the input and output buffers; the ioctl's result
// is the number of bytes returned. Bulk transfers put the pipe number in the
// input and the data in the output buffer.
#include "platform/adapter_pipe.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr uint32_t kCtlVersion = 0x222074;
constexpr uint32_t kCtlPipeInfo = 0x222000;
constexpr uint32_t kCtlBulkWrite = 0x222051;
constexpr uint32_t kCtlBulkWriteMore = 0x2220CD;
constexpr uint32_t kCtlBulkRead = 0x22204E;
constexpr uint32_t kCtlBulkReadMore = 0x2220CA;
constexpr size_t kPathSize = 64;

struct ControlRecord {
    const void* in;
    uint64_t inLength;
    void* out;
    uint64_t outLength;
};

int gFd = -1;

long Control(uint32_t code, const void* in, size_t inLen, void* out, size_t outLen) {
    if (gFd < 0) return kAdapterPipeFailed;
    ControlRecord record{in, inLen, out, outLen};
    const int result = ioctl(gFd, code, &record);
    if (result < 0 || static_cast<size_t>(result) > outLen) return kAdapterPipeFailed;
    return result;
}

bool Open(const char* name) {
    if (gFd >= 0) ::close(gFd);
    char path[kPathSize];
    snprintf(path, sizeof path, "/dev/%s", name);
    gFd = ::open(path, O_WRONLY | O_CLOEXEC);
    return gFd >= 0;
}

void Close() {
    if (gFd >= 0) ::close(gFd);
    gFd = -1;
}

bool VersionCheck(uint16_t version[kAdapterVersionWords]) {
    const uint16_t request[kAdapterVersionWords] = {};
    return Control(kCtlVersion, request, sizeof request, version,
                   kAdapterVersionWords * sizeof(uint16_t)) != kAdapterPipeFailed;
}

bool PipeInfo(uint8_t* info, size_t size) {
    return Control(kCtlPipeInfo, nullptr, 0, info, size) != kAdapterPipeFailed;
}

long BulkWrite(uint32_t pipe, const uint8_t* data, size_t size, bool more) {
    // The driver takes the data as its output buffer and only reads it.
    return Control(more ? kCtlBulkWriteMore : kCtlBulkWrite, &pipe, sizeof pipe,
                   const_cast<uint8_t*>(data), size);
}

long BulkRead(uint32_t pipe, uint8_t* data, size_t size, bool more) {
    return Control(more ? kCtlBulkReadMore : kCtlBulkRead, &pipe, sizeof pipe, data, size);
}

} // namespace

const AdapterPipe kAdapterPipeLinux = {Open, Close, VersionCheck, PipeInfo, BulkWrite, BulkRead};
