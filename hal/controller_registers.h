// The controller's registers that the HAL and the simulated controller
// reach by number, named as the chip definition names them (register byte
// indices).
#pragma once

#include <cstdint>

constexpr uint32_t kRegClockSource = 0x28;    // CLOCK_SOURCE
constexpr uint32_t kRegPowerSave = 0x2C;      // POWER_SAVE (PLL lock status)
constexpr uint32_t kRegSoftReset = 0x40;      // SOFT_RESET
constexpr uint32_t kRegSdramStatus = 0x94;    // SDRAM_STATUS
constexpr uint32_t kRegLcdConfig = 0x104;     // LCD_CONFIG
constexpr uint32_t kRegLcdCommand = 0x108;    // LCD_COMMAND
constexpr uint32_t kRegLcdParam = 0x10C;      // LCD_PARAM
constexpr uint32_t kRegLcd2FrameXfer = 0x114; // LCD2_FRAME_XFER (panel interface busy)
constexpr uint32_t kRegGpiopConfig = 0x300;   // GPIOP_CONFIG
constexpr uint32_t kRegGpiopPulldown = 0x318; // GPIOP_PULLDOWN
constexpr uint32_t kRegGpiopStatus = 0x324;   // GPIOP_STATUS
constexpr uint32_t kRegGpiopPosEdge = 0x330;  // GPIOP_POS_EDGE
constexpr uint32_t kRegGpiopNegEdge = 0x33C;  // GPIOP_NEG_EDGE
constexpr uint32_t kRegMemWritePort = 0x418;  // MEM_WRITE_PORT
constexpr uint32_t kRegSubPathConfig = 0x580; // SUB_PATH_CONFIG
constexpr uint32_t kRegDisplayMode0 = 0x600;  // DISPLAY_MODE_0
constexpr uint32_t kRegDisplayMode1 = 0x604;  // DISPLAY_MODE_1

// The indirect memory port, which the chip definition does not list: the
// address of a display-memory word (high and low halves) and its data.
constexpr uint32_t kRegMemAddressHigh = 0x408;
constexpr uint32_t kRegMemAddressLow = 0x40C;
constexpr uint32_t kRegMemData = 0x410;
// The indirect memory interface's status (index 415h on the kernel-driver
// data register): one interface for every transport and emulated board.
constexpr uint32_t kRegMemStatus = 0x414;
constexpr uint32_t kMemStatusReadBusy = 1u << 4;  // after 40Ch with bit 0 set
constexpr uint32_t kMemStatusWriteBusy = 1u << 0; // after a write of 410h
