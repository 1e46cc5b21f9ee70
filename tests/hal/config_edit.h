// Test helpers that rewrite the HAL's configuration block: a register init
// table, an LCD sequence, the CRC that makes the block valid again, and the
// option words of halInitController's single-step form.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "hal/config_block.h"
#include "tests/fakes/recording_transport.h"

inline void SetRegisterTable(std::initializer_list<std::pair<uint16_t, uint16_t>> entries) {
    int i = 0;
    for (const auto& [reg, value] : entries) {
        gHclData.regInit[i][0] = reg;
        gHclData.regInit[i][1] = value;
        ++i;
    }
    gHclData.regInit[i][0] = kRegInitEnd;
    gHclData.regInit[i][1] = 0;
}

inline void SetSequence(uint32_t* sequence, const std::vector<uint32_t>& entries) {
    memset(sequence, 0, kLcdSeqEntries * sizeof *sequence);
    int i = 0;
    for (uint32_t entry : entries)
        sequence[i++] = entry;
}

inline void Reseal() {
    gHclData.crc = ComputeConfigCrc(gHclData);
}

constexpr uint32_t Cmd(uint32_t data) {
    return hxHCL_LCD_COMMAND | data;
}
constexpr uint32_t Param(uint32_t data) {
    return hxHCL_LCD_PARAM | data;
}
constexpr uint32_t Delay(uint32_t ms) {
    return hxHCL_LCD_DELAY | ms;
}

constexpr uint32_t kOnlyReset = 0x80010000;
constexpr uint32_t kOnlyRegisters = 0x80100000;
constexpr uint32_t kOnlyPanels = 0x80200000;
constexpr uint32_t kOnlyLut = 0x80400000;
constexpr uint32_t kOnlyMemoryClear = 0x80800000;

// The wait for the parallel panel interface before each of its steps.
inline const HalCall kPanelWait = {"waitRegBitsClear", 0x114, 0x10, 1000};
