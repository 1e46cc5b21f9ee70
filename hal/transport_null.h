// The do-nothing entries of the dispatch table: open fails, reads return 0,
// burst writes report 0 and waits time out. They are the default of every
// slot a transport's table leaves out.
#pragma once

#include <cstdint>

#include "hal/hal.h"

namespace hal_null {

// Zero is the failure answer, the same one OpenSlot of the driver transport gives when its mapping
// fails. A table copied from this one cannot be opened until it replaces this slot.
inline uint32_t Open() {
    return 0;
}
inline uint32_t InitFromConfig() {
    return 0;
}
// Serves the register and the display memory reads of all three widths, which share one signature.
inline uint32_t Read(uint32_t) {
    return 0;
}
inline void Write(uint32_t, uint32_t) {}
inline uint32_t Modify(uint32_t, uint32_t, uint32_t) {
    return 0;
}
inline uint32_t ChangeBits(uint32_t, uint32_t) {
    return 0;
}
// Leaves the buffer as it was: unlike a single read, which gives 0, the caller finds its old
// contents there.
inline void ReadBurst8(uint32_t, uint8_t*, uint32_t) {}
inline void ReadBurst16(uint32_t, uint16_t*, uint32_t) {}
inline void ReadBurst32(uint32_t, uint32_t*, uint32_t) {}
inline uint32_t WriteBurst8(uint32_t, const uint8_t*, uint32_t) {
    return 0;
}
inline uint32_t WriteBurst16(uint32_t, const uint16_t*, uint32_t) {
    return 0;
}
inline uint32_t WriteBurst32(uint32_t, const uint32_t*, uint32_t) {
    return 0;
}
// Returns at once, ignoring the poll and timeout values. It fills both wait slots, so waiting for
// bits to clear also fails, although Read would show them as 0.
inline uint32_t Wait(uint32_t, uint32_t, uint32_t, uint32_t) {
    return 0;
}
inline void Fill(uint32_t, uint32_t, uint32_t) {}
// As with the burst reads, the buffer is not filled.
inline void ReadBlock8(uint32_t, uint8_t*, uint32_t) {}
inline void ReadBlock16(uint32_t, uint16_t*, uint32_t) {}
inline void ReadBlock32(uint32_t, uint32_t*, uint32_t) {}
inline void WriteBlock8(uint32_t, const uint8_t*, uint32_t) {}
inline void WriteBlock16(uint32_t, const uint16_t*, uint32_t) {}
inline void WriteBlock32(uint32_t, const uint32_t*, uint32_t) {}
inline void WriteStream8(const uint8_t*, uint32_t) {}
inline void WriteStream16(const uint16_t*, uint32_t) {}
inline void WriteStream32(const uint32_t*, uint32_t) {}
inline void WriteRect(const HalRect*, const void*) {}

} // namespace hal_null
