/*
 * Holds the active table of MDDI client operations, initially one without a link, whose writes and
 * block transfers log an error while single reads silently return 0.
 */
#include "hal/mddi_client.h"

#include <cstring>

#include "shell/output.h"

namespace {

uint32_t NoLink() {
    LogMessage(kClassErr, "ERROR: This transport has no MDDI link to the controller.\n");
    return 0;
}

uint32_t NoReadReg(int, uint32_t) {
    return 0;
}
uint32_t NoWriteReg(int, uint32_t, uint32_t) {
    return NoLink();
}
uint32_t NoReadMem(int, uint32_t) {
    return 0;
}
uint32_t NoWriteMem(int, uint32_t, uint32_t) {
    return NoLink();
}
uint32_t NoReadMemBlock(int size, uint32_t, void* buffer, uint32_t count) {
    // Cleared so the caller gets zeros, not stale data: size 2 with count 8 clears 16 bytes.
    if (buffer) memset(buffer, 0, static_cast<size_t>(size) * count);
    return NoLink();
}
uint32_t NoWriteMemBlock(int, uint32_t, const void*, uint32_t) {
    return NoLink();
}

MddiClientOps gClient = kMddiNoClient;

} // namespace

// Constant initialization fills this table before gClient, defined above it, can copy it at
// startup.
constinit const MddiClientOps kMddiNoClient = {NoReadReg,  NoWriteReg,     NoReadMem,
                                               NoWriteMem, NoReadMemBlock, NoWriteMemBlock};

const MddiClientOps& mddiClient() {
    return gClient;
}

void mddiInstallClient(const MddiClientOps& ops) {
    gClient = ops;
}

void mddiResetClient() {
    gClient = kMddiNoClient;
}
