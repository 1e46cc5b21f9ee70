// A private simulated board for the panel's unit tests: features are set
// through the chip definition as WIN would set them, pixels written straight
// into display memory, and the panel then reads the block as it reads a
// shared one.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "chipdef/chipdef.h"
#include "hal/hal_transport.h"
#include "hal/transport_sim.h"
#include "panel/board_view.h"
#include "panel/compose.h"

class PanelBoardTest : public testing::Test {
  protected:
    void SetUp() override {
        block_.assign(kSimBlockSize, 0);
        const uintptr_t base = reinterpret_cast<uintptr_t>(block_.data());
        ASSERT_EQ(kSimulatedAttach.attach(base, false), base);
        halInstallTransport(kSimulatedTransport, base);
        SetChipDefHardwareMode(true);
    }
    void TearDown() override {
        PanelDetachBoard();
        kSimulatedAttach.attach(0, true);
        halInstallTransport(kHalNullTransport, 0);
        SetChipDefHardwareMode(false);
    }
    // Setting features goes through the simulated transport; the panel's own
    // read-only transport is installed by Compose.
    void Set(const char* key, uint32_t value) {
        halInstallTransport(kSimulatedTransport, reinterpret_cast<uintptr_t>(block_.data()));
        ASSERT_TRUE(TheChipDef().SetFeatureValue(key, value)) << key << "=" << value;
    }
    void Panel(uint32_t width, uint32_t height, uint32_t background = 0) {
        Set("hdp", width);
        Set("vdp", height);
        Set("bgred", background >> 16 & 0xFF);
        Set("bggreen", background >> 8 & 0xFF);
        Set("bgblue", background & 0xFF);
    }
    // A MAIN window ("main1"/"main2") or PIP2 ("pip2") showing an image of
    // w x h at memory `address` (stride in bytes) placed at (dx, dy).
    void Window(const std::string& w, uint32_t address, uint32_t stride, uint32_t width,
                uint32_t height, uint32_t dx, uint32_t dy) {
        const bool pip = w == "pip2";
        Set(w.c_str(), 1);
        Set((w + (pip ? "argbysaddr" : "saddr")).c_str(), address);
        Set((w + "memstride").c_str(), stride);
        Set((w + "imgwidth").c_str(), width);
        Set((w + "imgheight").c_str(), height);
        Set((w + "winxstart").c_str(), dx);
        Set((w + "winystart").c_str(), dy);
        if (pip) {
            Set("pip2winxend", dx + width - 1);
            Set("pip2winyend", dy + height - 1);
        }
    }
    void Fill565(uint32_t address, uint32_t stride, uint32_t w, uint32_t h, uint16_t colour) {
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                Put(address + y * stride + 2 * x, colour, 2);
    }
    void Fill888(uint32_t address, uint32_t stride, uint32_t w, uint32_t h, uint32_t rgb) {
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                Put(address + y * stride + 3 * x, rgb, 3);
    }
    // Little-endian: RGB 8:8:8 lands as blue, green, red.
    void Put(uint32_t address, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            block_[kSimMemoryOffset + address + i] = static_cast<uint8_t>(value >> (8 * i));
    }
    bool Compose(PanelFrame* frame, std::string* error) {
        PanelAttachBlock(block_.data());
        PanelSettings settings;
        ReadPanelSettings(&settings);
        return ComposePanel(settings, PanelMemory(), PanelMemorySize(), frame, error);
    }
    static uint32_t At(const PanelFrame& f, uint32_t x, uint32_t y) {
        return f.pixels[size_t{y} * f.width + x];
    }
    std::vector<uint8_t> block_;
};
