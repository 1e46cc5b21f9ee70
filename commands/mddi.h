// The MDDI command: link control (INIT, RTD, HIB, WAKE, MBPS), the client's
// capability and status, video-stream packets from files (WVP) and the walk
// of the packet chains in the host's memory (PACKET).
#pragma once

#include <cstdint>

#include "commands/mddi_memory.h"
#include "expr/values.h"

// The video data format descriptors WVP offers and what one pixel of each
// takes: 0 bits for a descriptor the MDDI transport cannot send.
uint32_t WvpFormatBits(uint32_t format);
// The pixel format an image is converted to for a descriptor, or -1.
int WvpPixelFormat(uint32_t format);
// Frames per second over `elapsedMs`; false when no time was measured.
bool WvpFrameRate(uint32_t frames, uint32_t elapsedMs, uint32_t* rate);

bool CmdMddi(int argc, char** argv, ExprValue* result);
