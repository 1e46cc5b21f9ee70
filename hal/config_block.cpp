// The default configuration block: a USB adapter board with the indirect
// host interface, a 320x240 TFT panel on LCD1 and a 176x220 panel on LCD2.
// The block is built at compile time so that it is in the program's
// initialised data before any static constructor copies it.
#include "hal/config_block.h"

#include <array>
#include <bit>
#include <initializer_list>
#include <iterator>

namespace {

constexpr uint16_t kCrcPolynomial = 0x1021;
constexpr uint16_t kCrcInitial = 0xFFFF;

constexpr std::array<uint16_t, 256> MakeCrcTable() {
    std::array<uint16_t, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        uint16_t crc = static_cast<uint16_t>(byte << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ kCrcPolynomial)
                                 : static_cast<uint16_t>(crc << 1);
        table[byte] = crc;
    }
    return table;
}

constexpr std::array<uint16_t, 256> kCrcTable = MakeCrcTable();

constexpr uint16_t CrcOfBytes(const unsigned char* bytes, size_t length) {
    uint16_t crc = kCrcInitial;
    for (size_t i = 0; i < length; ++i)
        crc = static_cast<uint16_t>((crc << 8) ^ kCrcTable[((crc >> 8) ^ bytes[i]) & 0xFF]);
    return crc;
}

// A panel init sequence under construction: a command followed by its
// parameter list, or a delay in milliseconds. The array stays zero behind
// the last entry, which is the end of the table.
struct PanelSequence {
    uint32_t entries[kLcdSeqEntries]{};
    int count = 0;

    constexpr void Put(uint32_t kind, uint32_t data) {
        // The last slot must stay free for the end of the table.
        if (count >= kLcdSeqEntries - 1) throw "panel sequence too long";
        entries[count++] = kind | (data & hxHCL_LCD_DATAMASK);
    }
    constexpr void Command(uint32_t command, std::initializer_list<uint16_t> params = {}) {
        Put(hxHCL_LCD_COMMAND, command);
        for (uint16_t param : params)
            Put(hxHCL_LCD_PARAM, param);
    }
    constexpr void Delay(uint32_t ms) { Put(hxHCL_LCD_DELAY, ms); }
};

// LCD1: 320x240 a-Si TFT with its own controller on the parallel interface,
// landscape, RGB 5:6:5, digital gamma per colour and polarity.
constexpr PanelSequence Lcd1Sequence() {
    PanelSequence s;
    s.Delay(1); // supplies settle after the hardware reset

    // Open the manufacturer command set, then panel driving: gate line
    // count, scan direction, front and back porches.
    s.Command(0xB2, {0x80, 0x00});
    s.Command(0xB0, {0x03, 0xB6, 0x02, 0x8A, 0x00, 0x1E, 0x04, 0x08, 0x02, 0x00, 0x3F, 0x01});

    // Display timing: frame rate normal / idle, column inversion, blanking
    // porches, display function (source/gate scan), entry mode.
    s.Command(0xB1, {0x00, 0x1B});
    s.Command(0xB3, {0x00, 0x1F});
    s.Command(0xB4, {0x02});
    s.Command(0xB5, {0x02, 0x02, 0x0A, 0x14});
    s.Command(0xB6, {0x0A, 0x82, 0x27, 0x00});
    s.Command(0xB7, {0x07});

    // Power-on sequence: charge pumps and driver timing first, then the
    // regulators step by step, each with time to settle.
    s.Command(0xCB, {0x39, 0x2C, 0x00, 0x34, 0x02}); // power control A
    s.Command(0xCF, {0x00, 0xC1, 0x30});             // power control B
    s.Command(0xE8, {0x85, 0x00, 0x78});             // driver timing A
    s.Command(0xEA, {0x00, 0x00});                   // driver timing B
    s.Command(0xED, {0x64, 0x03, 0x12, 0x81});       // power-on sequence
    s.Command(0xF7, {0x20});                         // pump ratio
    s.Command(0xC0, {0x21, 0x00, 0x10, 0x01});       // step-up circuit, VREG1
    s.Delay(10);
    s.Command(0xC1, {0x11, 0x05}); // step-up factor
    s.Command(0xC2, {0x33, 0x03, 0x04});
    s.Delay(10);
    s.Command(0xC3, {0x12, 0x35, 0x00});
    s.Command(0xC4, {0x44, 0x05, 0x00});
    s.Delay(20);
    s.Command(0xC5, {0x3E, 0x28});       // VCOM high / low
    s.Command(0xC7, {0x86});             // VCOM offset
    s.Command(0xD1, {0x00, 0x14, 0x1C}); // power for partial mode
    s.Command(0xD2, {0x01, 0x22});       // power for idle mode
    s.Delay(50);

    // Memory interface: row/column exchange (landscape) in BGR order,
    // 16 bits per pixel, full-screen window, no scroll area, tearing
    // signal on vertical blanking only.
    s.Command(0x36, {0x28});
    s.Command(0x3A, {0x55});
    s.Command(0xF6, {0x01, 0x00, 0x00}); // interface control
    s.Command(0x2A, {0x00, 0x00, 0x01, 0x3F});
    s.Command(0x2B, {0x00, 0x00, 0x00, 0xEF});
    s.Command(0x33, {0x00, 0x00, 0x01, 0x40, 0x00, 0x00});
    s.Command(0x35, {0x00});
    s.Command(0x44, {0x00, 0xEF});

    // Analog gamma: curve 1, positive and negative polarity.
    s.Command(0xF2, {0x00});
    s.Command(0x26, {0x01});
    s.Command(0xE0, {0x0F, 0x31, 0x2B, 0x0C, 0x0E, 0x08, 0x4E, 0xF1, 0x37, 0x07, 0x10, 0x03, 0x0E,
                     0x09, 0x00});
    s.Command(0xE1, {0x00, 0x0E, 0x14, 0x03, 0x11, 0x07, 0x31, 0xC1, 0x48, 0x08, 0x0F, 0x0C, 0x31,
                     0x36, 0x0F});

    // Digital gamma: 64 levels per colour, positive then negative polarity.
    s.Command(0xBA, {0x04}); // digital gamma on
    s.Command(0xE2, {
                        // red, positive
                        0x00, 0x23, 0x31, 0x3B, 0x44, 0x4B, 0x52, 0x59, //
                        0x5E, 0x64, 0x69, 0x6E, 0x72, 0x77, 0x7B, 0x7F, //
                        0x83, 0x87, 0x8B, 0x8E, 0x92, 0x95, 0x99, 0x9C, //
                        0x9F, 0xA2, 0xA5, 0xA8, 0xAB, 0xAE, 0xB1, 0xB4, //
                        0xB7, 0xB9, 0xBC, 0xBE, 0xC1, 0xC4, 0xC6, 0xC9, //
                        0xCB, 0xCD, 0xD0, 0xD2, 0xD4, 0xD7, 0xD9, 0xDB, //
                        0xDD, 0xE0, 0xE2, 0xE4, 0xE6, 0xE8, 0xEA, 0xEC, //
                        0xEE, 0xF0, 0xF2, 0xF4, 0xF6, 0xF8, 0xFA, 0xFC, //
                    });
    s.Command(0xE3, {
                        // red, negative
                        0x03, 0x23, 0x30, 0x3A, 0x42, 0x4A, 0x51, 0x57, //
                        0x5D, 0x62, 0x67, 0x6C, 0x71, 0x75, 0x7A, 0x7E, //
                        0x82, 0x86, 0x8A, 0x8D, 0x91, 0x94, 0x98, 0x9B, //
                        0x9F, 0xA2, 0xA5, 0xA8, 0xAB, 0xAE, 0xB1, 0xB4, //
                        0xB7, 0xB9, 0xBC, 0xBF, 0xC1, 0xC4, 0xC7, 0xC9, //
                        0xCC, 0xCE, 0xD1, 0xD3, 0xD6, 0xD8, 0xDA, 0xDD, //
                        0xDF, 0xE1, 0xE3, 0xE6, 0xE8, 0xEA, 0xEC, 0xEE, //
                        0xF1, 0xF3, 0xF5, 0xF7, 0xF9, 0xFB, 0xFD, 0xFF, //
                    });
    s.Command(0xE4, {
                        // green, positive
                        0x00, 0x26, 0x35, 0x3F, 0x48, 0x50, 0x57, 0x5D, //
                        0x63, 0x68, 0x6D, 0x72, 0x77, 0x7B, 0x7F, 0x83, //
                        0x87, 0x8B, 0x8F, 0x92, 0x96, 0x99, 0x9C, 0x9F, //
                        0xA3, 0xA6, 0xA9, 0xAB, 0xAE, 0xB1, 0xB4, 0xB7, //
                        0xB9, 0xBC, 0xBE, 0xC1, 0xC3, 0xC6, 0xC8, 0xCB, //
                        0xCD, 0xCF, 0xD2, 0xD4, 0xD6, 0xD8, 0xDA, 0xDD, //
                        0xDF, 0xE1, 0xE3, 0xE5, 0xE7, 0xE9, 0xEB, 0xED, //
                        0xEF, 0xF1, 0xF3, 0xF5, 0xF6, 0xF8, 0xFA, 0xFC, //
                    });
    s.Command(0xE5, {
                        // green, negative
                        0x03, 0x26, 0x34, 0x3E, 0x47, 0x4E, 0x55, 0x5C, //
                        0x61, 0x67, 0x6C, 0x71, 0x75, 0x7A, 0x7E, 0x82, //
                        0x86, 0x8A, 0x8E, 0x91, 0x95, 0x98, 0x9C, 0x9F, //
                        0xA2, 0xA5, 0xA8, 0xAB, 0xAE, 0xB1, 0xB4, 0xB7, //
                        0xBA, 0xBC, 0xBF, 0xC1, 0xC4, 0xC7, 0xC9, 0xCC, //
                        0xCE, 0xD0, 0xD3, 0xD5, 0xD7, 0xDA, 0xDC, 0xDE, //
                        0xE0, 0xE3, 0xE5, 0xE7, 0xE9, 0xEB, 0xED, 0xEF, //
                        0xF1, 0xF3, 0xF5, 0xF7, 0xF9, 0xFB, 0xFD, 0xFF, //
                    });
    s.Command(0xE6, {
                        // blue, positive
                        0x00, 0x29, 0x38, 0x43, 0x4B, 0x53, 0x5A, 0x60, //
                        0x66, 0x6B, 0x70, 0x75, 0x7A, 0x7E, 0x82, 0x86, //
                        0x8A, 0x8D, 0x91, 0x94, 0x98, 0x9B, 0x9E, 0xA1, //
                        0xA4, 0xA7, 0xAA, 0xAD, 0xB0, 0xB2, 0xB5, 0xB8, //
                        0xBA, 0xBD, 0xBF, 0xC2, 0xC4, 0xC6, 0xC9, 0xCB, //
                        0xCD, 0xCF, 0xD2, 0xD4, 0xD6, 0xD8, 0xDA, 0xDC, //
                        0xDE, 0xE0, 0xE2, 0xE4, 0xE6, 0xE8, 0xEA, 0xEC, //
                        0xEE, 0xEF, 0xF1, 0xF3, 0xF5, 0xF7, 0xF8, 0xFA, //
                    });
    s.Command(0xE7, {
                        // blue, negative
                        0x04, 0x2A, 0x38, 0x43, 0x4C, 0x53, 0x5A, 0x60, //
                        0x66, 0x6C, 0x71, 0x76, 0x7A, 0x7E, 0x83, 0x87, //
                        0x8B, 0x8E, 0x92, 0x96, 0x99, 0x9C, 0xA0, 0xA3, //
                        0xA6, 0xA9, 0xAC, 0xAF, 0xB2, 0xB4, 0xB7, 0xBA, //
                        0xBC, 0xBF, 0xC2, 0xC4, 0xC7, 0xC9, 0xCB, 0xCE, //
                        0xD0, 0xD2, 0xD5, 0xD7, 0xD9, 0xDB, 0xDE, 0xE0, //
                        0xE2, 0xE4, 0xE6, 0xE8, 0xEA, 0xEC, 0xEE, 0xF0, //
                        0xF2, 0xF4, 0xF6, 0xF8, 0xF9, 0xFB, 0xFD, 0xFF, //
                    });

    // Normal mode, inversion on, idle off; leave sleep, wait for the
    // booster, display on and open the frame memory for writing.
    s.Command(0x13);
    s.Command(0x21);
    s.Command(0x38);
    s.Command(0x11);
    s.Delay(120);
    s.Command(0x29);
    s.Command(0x2C);
    return s;
}

// LCD2: 176x220 sub panel on the same parallel interface, RGB 5:6:5.
constexpr PanelSequence Lcd2Sequence() {
    PanelSequence s;
    s.Delay(100); // the sub panel needs longer after reset

    // Panel setting: 220 lines, gate scan and source output order.
    s.Command(0xB0, {0xCA, 0x00, 0x00, 0xF8, 0xDC, 0x0E, 0x00, 0x80});

    // Frame rate, inversion and display function.
    s.Command(0xB1, {0x01, 0x2C, 0x2D});
    s.Command(0xB4, {0x07});
    s.Command(0xB6, {0x15, 0x02});

    // Power: AVDD/GVDD, VGH/VGL, op-amp currents for normal, idle and
    // partial mode, then VCOM.
    s.Command(0xC0, {0xA2, 0x02, 0x84});
    s.Command(0xC1, {0xC5});
    s.Command(0xC2, {0x0A, 0x00});
    s.Command(0xC3, {0x8A, 0x2A});
    s.Command(0xC4, {0x8A, 0xEE});
    s.Command(0xC5, {0x0E});
    s.Delay(10);

    // Memory interface: mirrored scan in BGR order, 16 bits per pixel,
    // full-screen window.
    s.Command(0x36, {0xC8});
    s.Command(0x3A, {0x55});
    s.Command(0x2A, {0x00, 0x00, 0x00, 0xAF});
    s.Command(0x2B, {0x00, 0x00, 0x00, 0xDB});

    // Gamma, positive and negative polarity, then the 32-step grey scale.
    s.Command(0xE0, {0x02, 0x1C, 0x07, 0x12, 0x37, 0x32, 0x29, 0x2D, 0x29, 0x25, 0x2B, 0x39, 0x00,
                     0x01, 0x03, 0x10});
    s.Command(0xE1, {0x03, 0x1D, 0x07, 0x06, 0x2E, 0x2C, 0x29, 0x2D, 0x2E, 0x2E, 0x37, 0x3F, 0x00,
                     0x00, 0x02, 0x10});
    s.Command(0xE2, {
                        0x00, 0x10, 0x18, 0x1E, 0x23, 0x27, 0x2B, 0x2F, //
                        0x32, 0x35, 0x38, 0x3B, 0x3E, 0x41, 0x44, 0x47, //
                        0x4A, 0x4D, 0x50, 0x53, 0x56, 0x59, 0x5D, 0x61, //
                        0x65, 0x69, 0x6D, 0x72, 0x77, 0x7B, 0x7E, 0x7F, //
                    });
    s.Command(0xF0, {0x01}); // test command access
    s.Command(0xF6, {0x00}); // power save off

    // Normal mode, inversion off, idle off; leave sleep, give the booster a
    // full second, display on and open the frame memory for writing.
    s.Command(0x13);
    s.Command(0x20);
    s.Command(0x38);
    s.Command(0x11);
    s.Delay(0x3E8);
    s.Command(0x29);
    s.Command(0x2C);
    return s;
}

constexpr PanelSequence kLcd1 = Lcd1Sequence();
constexpr PanelSequence kLcd2 = Lcd2Sequence();

struct RegInitEntry {
    uint16_t index;
    uint16_t value;
};

// Register init table. Sizes are for a 320x240 LCD1 and a 176x220 LCD2 at
// 16 bits per pixel; MAIN1 shows on LCD1, MAIN2 on LCD2, everything else
// starts switched off or neutral.
constexpr RegInitEntry kRegInitDefaults[] = {
    // Clocks: PLL from CLKI feeds the system clock; wait for lock before
    // anything else is clocked from it.
    {0x001C, 0x0030},         // PIN_SELECT_CTRL: panel and host pin functions
    {0x0020, 0x3044},         // PLL_0: divider and multiplier
    {0x0024, 0x401A},         // PLL_1: loop filter
    {0x0028, 0x000A},         // CLOCK_SOURCE: system clock from the PLL
    {0x002C, 0x0001},         // POWER_SAVE: PLL powered, normal mode
    {VQC_REGWAITPLL, 0x0000}, // wait for PLL lock
    {0x0014, 0x0000},         // MDDI_WAKE_UP: no wake-up request
    {0x0018, 0x0055},         // PIN_DRIVE_CTRL: medium drive on the panel pins

    // Panel interface: pixel clock and 16-bit 80-series bus.
    {0x0100, 0x0003}, // LCD_CLOCK: pixel clock divider
    {0x0104, 0x0011}, // LCD_CONFIG: parallel, 16-bit, LCD1 selected

    // LCD1 timing: 320x240 visible in a 400x262 frame.
    {0x0140, 0x0190}, // LCD1_HT: 400 pixels per line
    {0x0144, 0x0140}, // LCD1_HDP: 320 visible
    {0x0148, 0x0026}, // LCD1_HDPS: visible area start
    {0x014C, 0x0004}, // LCD1_HP: hsync width
    {0x0150, 0x0010}, // LCD1_HPS: hsync start
    {0x0154, 0x0106}, // LCD1_VT: 262 lines per frame
    {0x0158, 0x00F0}, // LCD1_VDP: 240 visible
    {0x015C, 0x0012}, // LCD1_VDPS: visible area start
    {0x0160, 0x0002}, // LCD1_VP: vsync width
    {0x0164, 0x0004}, // LCD1_VPS: vsync start
    {0x0168, 0x0000}, // LCD1_SERIAL: serial panel interface unused

    // LCD2: 176x220, parallel, vsync output off.
    {0x0180, 0x00B0},        // LCD2_HDP: 176 visible
    {0x0184, 0x00DC},        // LCD2_VDP: 220 visible
    {0x0188, 0x0000},        // LCD2_SERIAL: unused
    {0x018C, 0x0011},        // LCD2_PARALLEL: 16-bit, 80-series
    {0x0190, 0x0000},        // LCD2_VSYNC_OUT: off
    {VQC_REGUPDATE, 0x0020}, // no update bit: nothing is latched yet

    // GPIO: panel serial lines (chip select, clock, data on bits 0-2) as
    // outputs idling high; host GPIOs inputs with pull-downs; no interrupts.
    {0x0300, 0x0007}, // GPIOP_CONFIG
    {0x0304, 0x0000}, // GPIOH_CONFIG_0
    {0x0308, 0x0000}, // GPIOH_CONFIG_1
    {0x0318, 0x0000}, // GPIOP_PULLDOWN
    {0x031C, 0x00FF}, // GPIOH_PULLDOWN_0
    {0x0320, 0x00FF}, // GPIOH_PULLDOWN_1
    {0x0324, 0x0007}, // GPIOP_STATUS: chip select deasserted
    {0x0328, 0x0000}, // GPIOH_STATUS_0
    {0x032C, 0x0000}, // GPIOH_STATUS_1
    {0x0330, 0x0000}, // GPIOP_POS_EDGE
    {0x0334, 0x0000}, // GPIOH_POS_EDGE_0
    {0x0338, 0x0000}, // GPIOH_POS_EDGE_1
    {0x033C, 0x0000}, // GPIOP_NEG_EDGE
    {0x0340, 0x0000}, // GPIOH_NEG_EDGE_0
    {0x0344, 0x0000}, // GPIOH_NEG_EDGE_1
    {0x0348, 0x0000}, // GPIOP_IRQ
    {0x034C, 0x0000}, // GPIOH_IRQ_0
    {0x0350, 0x0000}, // GPIOH_IRQ_1

    // Host side: indirect interface, tearing input unused, camera clock
    // and video input off.
    {0x0400, 0x0001}, // HOST_CONFIG
    {0x0404, 0x0000}, // TE_CONFIG
    {0x0480, 0x0000}, // OUTPUT_CLK
    {0x0484, 0x0000}, // VIDEO_IN_CONFIG
    {0x0488, 0x0000}, // VIDEO_IN_CTRL
    {0x0490, 0x0000}, // MVI3_CONFIG_PORT

    // Write paths: both off, geometry preset to the full LCD1 and LCD2
    // frames so that enabling a path needs no further set-up.
    {0x0500, 0x0000}, // MEM_PATH_CONFIG
    {0x0504, 0x0000}, // MAIN_PATH_CONFIG
    {0x0508, 0x0000}, // MAINA_RGBY_ADDR
    {0x0510, 0x0000}, // MAINB_RGBY_ADDR
    {0x0518, 0x0280}, // MAIN_MEM_STRIDE: 640 bytes
    {0x051C, 0x00F0}, // MAIN_MEM_HEIGHT
    {0x0520, 0x0140}, // MAIN_IMG_WIDTH
    {0x0524, 0x00F0}, // MAIN_IMG_HEIGHT
    {0x0528, 0x0000}, // MAIN_IMG_XSTART
    {0x052C, 0x0000}, // MAIN_IMG_YSTART
    {0x0580, 0x0000}, // SUB_PATH_CONFIG
    {0x0584, 0x4B00}, // SUBA_RGBY_ADDR: the MAIN2 frame
    {0x058C, 0x4B00}, // SUBB_RGBY_ADDR
    {0x0594, 0x0160}, // SUB_MEM_STRIDE: 352 bytes
    {0x0598, 0x00DC}, // SUB_MEM_HEIGHT
    {0x059C, 0x00B0}, // SUB_IMG_WIDTH
    {0x05A0, 0x00DC}, // SUB_IMG_HEIGHT
    {0x05A4, 0x0000}, // SUB_IMG_XSTART
    {0x05A8, 0x0000}, // SUB_IMG_YSTART
    {0x05AC, 0x0000}, // SUB_FILL0
    {0x05B0, 0x0000}, // SUB_FILL1

    // MAIN1 on LCD1 from address 0; MAIN2 on LCD2 right behind the MAIN1
    // frame (320 x 240 x 2 = 25800h bytes).
    {0x0680, 0x0001}, // MAIN_CTRL: MAIN1 on
    {0x0684, 0x0000}, // MAIN1_MEM_SADDR
    {0x0688, 0x0280}, // MAIN1_MEM_STRIDE: 640 bytes
    {0x068C, 0x00F0}, // MAIN1_MEM_VSIZE
    {0x0690, 0x0140}, // MAIN1_IMG_HSIZE: 320
    {0x0694, 0x00F0}, // MAIN1_IMG_VSIZE: 240
    {0x0698, 0x0000}, // MAIN1_IMG_XSTART
    {0x069C, 0x0000}, // MAIN1_IMG_YSTART
    {0x06A0, 0x0000}, // MAIN1_WIN_XSTART
    {0x06A4, 0x0000}, // MAIN1_WIN_YSTART
    {0x06A8, 0x4B00}, // MAIN2_MEM_SADDR
    {0x06AC, 0x0160}, // MAIN2_MEM_STRIDE: 352 bytes
    {0x06B0, 0x00DC}, // MAIN2_MEM_VSIZE
    {0x06B4, 0x00B0}, // MAIN2_IMG_HSIZE: 176
    {0x06B8, 0x00DC}, // MAIN2_IMG_VSIZE: 220
    {0x06BC, 0x0000}, // MAIN2_IMG_XSTART
    {0x06C0, 0x0000}, // MAIN2_IMG_YSTART
    {0x06C4, 0x0000}, // MAIN2_WIN_XSTART
    {0x06C8, 0x0000}, // MAIN2_WIN_YSTART

    // PIP2: off, preset to a 160x120 window centred on LCD1 at 1:1.
    {0x0800, 0x0000}, // PIP_CTRL: off
    {0x0804, 0x0000}, // PIP_SCALE_MODE
    {0x0808, 0x0100}, // PIP_HORZ_SCALE: 1:1
    {0x080C, 0x0100}, // PIP_VERT_SCALE: 1:1
    {0x0814, 0x7680}, // PIP_RGBY_ADDR1: behind the MAIN2 frame
    {0x081C, 0x7680}, // PIP_RGBY_ADDR2
    {0x0824, 0x0140}, // PIP_MEM_STRIDE: 320 bytes
    {0x0828, 0x0078}, // PIP_MEM_VSIZE
    {0x082C, 0x00A0}, // PIP_IMG_HSIZE: 160
    {0x0830, 0x0078}, // PIP_IMG_VSIZE: 120
    {0x0834, 0x0000}, // PIP_IMG_XSTART
    {0x0838, 0x0000}, // PIP_IMG_YSTART
    {0x083C, 0x0050}, // PIP_WIN_XSTART: 80
    {0x0840, 0x003C}, // PIP_WIN_YSTART: 60
    {0x0844, 0x00EF}, // PIP_WIN_XEND: 239
    {0x0848, 0x00B3}, // PIP_WIN_YEND: 179
    {0x0888, 0x0000}, // PIP_IMG_XSTART (second set)
    {0x088C, 0x0000}, // PIP_IMG_YSTART (second set)

    // 3D path: off; read and write areas preset to the MAIN1 frame.
    {0x0900, 0x0000}, // 3D_CNT: off
    {0x0908, 0x0000}, // 3D_DIMENSION
    {0x090C, 0x0005}, // 3D_FORMAT: RGB 5:6:5 in and out
    {0x0910, 0x0000}, // 3D_TABLECOUNT
    {0x0920, 0x0000}, // 3D_EDGE_ENH
    {0x0924, 0x0000}, // 3D_EDGE_ENH
    {0x0928, 0x0000}, // 3D_EDGE_ENH
    {0x092C, 0x0000}, // 3D_EDGE_ENH
    {0x0930, 0x0000}, // 3D_READ_ADRS_A
    {0x0934, 0x0000}, // 3D_READ_ADRS_B
    {0x0938, 0x0280}, // 3D_READ_OFFSET: 640 bytes
    {0x093C, 0x0000}, // 3D_WRITE_ADRS_A
    {0x0940, 0x0000}, // 3D_WRITE_ADRS_B
    {0x0944, 0x0280}, // 3D_WRITE_OFFSET: 640 bytes
    {0x0948, 0x0140}, // 3D_IMG_H: 320
    {0x094C, 0x00F0}, // 3D_IMG_V: 240
    {0x0950, 0x0000}, // 3D_READ_X_START
    {0x0954, 0x0000}, // 3D_READ_Y_START
    {0x0958, 0x0000}, // 3D_WRITE_X_START
    {0x095C, 0x0000}, // 3D_WRITE_Y_START
    {0x0980, 0x0100}, // 3D_PANO_SCALE_B: 1:1
    {0x0984, 0x0000}, // 3D_PANO_AREA1
    {0x0988, 0x0000}, // 3D_PANO_AREA2
    {0x098C, 0x0000}, // 3D_PANO_AREA3
    {0x0990, 0x0000}, // 3D_PANO_AREA4
    {0x0994, 0x0000}, // 3D_PANO_AREA4
    {0x0998, 0x0000}, // 3D_PANO_AREA4
    {0x099C, 0x0000}, // 3D_TRIMMING

    // Interrupts: all masked; MDDI wake-up not used.
    {0x0A04, 0x0000}, // IRQ_ENABLE
    {0x1040, 0x0000}, // MDDI_WAKE_MODE

    // Adaptive image enhancement: off, every measuring window the full
    // LCD1 frame (320 x 240 = 12C00h pixels); PWM in and out idle.
    {0x1410, 0x0000}, // AME_UPDATE
    {0x1414, 0x00FF}, // AME_MASK
    {0x1420, 0x0000}, // AME_TTL_STAPIX
    {0x1424, 0x0000}, // AME_TTL_STALINE
    {0x1428, 0x013F}, // AME_TTL_ENDPIX
    {0x142C, 0x00EF}, // AME_TTL_ENDLINE
    {0x1430, 0x2C00}, // AME_TTL_PIXELS_L
    {0x1434, 0x0001}, // AME_TTL_PIXELS_H
    {0x1440, 0x0000}, // AME_OPT_STAPIX
    {0x1444, 0x0000}, // AME_OPT_STALINE
    {0x1448, 0x013F}, // AME_OPT_ENDPIX
    {0x144C, 0x00EF}, // AME_OPT_ENDLINE
    {0x1450, 0x0000}, // AME_SGAM_STAPIX
    {0x1454, 0x0000}, // AME_SGAM_STALINE
    {0x1458, 0x013F}, // AME_SGAM_ENDPIX
    {0x145C, 0x00EF}, // AME_SGAM_ENDLINE
    {0x1460, 0x0000}, // AME_CCE0_STAPIX
    {0x1464, 0x0000}, // AME_CCE0_STALINE
    {0x1468, 0x013F}, // AME_CCE0_ENDPIX
    {0x146C, 0x00EF}, // AME_CCE0_ENDLINE
    {0x1470, 0x0000}, // AME_CCE1_STAPIX
    {0x1474, 0x0000}, // AME_CCE1_STALINE
    {0x1478, 0x013F}, // AME_CCE1_ENDPIX
    {0x147C, 0x00EF}, // AME_CCE1_ENDLINE
    {0x1480, 0x0000}, // AME_PWMRX_CNT: off
    {0x1484, 0x0000}, // AME_PWMRX_CNF0
    {0x1488, 0x0000}, // AME_PWMRX_CNF1
    {0x148C, 0x0000}, // AME_PWMRX_CNF2
    {0x1490, 0x0000}, // AME_PWMRX_CNF3
    {0x14A0, 0x0000}, // AME_PWMTX_CNT: off
    {0x14A4, 0x00FF}, // AME_PWMTX_CNF0: period
    {0x14A8, 0x0080}, // AME_PWMTX_CNF1: half duty
    {0x14AC, 0x0000}, // AME_PWMTX_CNF2
    {0x14B0, 0x0000}, // AME_PWMTX_CNF3
    {0x14B4, 0x0000}, // AME_PWMTX_CNF4
    {0x14B8, 0x0000}, // AME_PWMTX_CNF5
    {0x14BC, 0x0000}, // AME_PWMTX_CNF5

    // Backlight and image optimisers: fixed backlight, optimisers neutral.
    {0x1500, 0x0000}, // BL_MODE: fixed
    {0x1504, 0x0080}, // BL_STR: half strength
    {0x1508, 0x0000}, // COPT_CNF0
    {0x150C, 0x0000}, // COPT_CNF1
    {0x1510, 0x0000}, // COPT_CNF2
    {0x1514, 0x0000}, // LOPT_CNF0
    {0x151C, 0x0000}, // GOPT_CNF0
    {0x1520, 0x0000}, // GOPT_CNF1
    {0x1524, 0x0000}, // GOPT_CNF2
    {0x1528, 0x0000}, // GOPT_CNF3
    {0x152C, 0x0000}, // SOPT_CNF0
    {0x1530, 0x0000}, // SOPT_CNF1
    {0x1534, 0x0000}, // SOPT_CNF2
    {0x1538, 0x0000}, // SOPT_CNF3
    {0x153C, 0x0000}, // SOPT_CNF4
    {0x1540, 0x0000}, // SOPT_CNF5
    {0x1544, 0x0000}, // SOPT_CNF6
    {0x1548, 0x0000}, // SOPT_CNF7
    {0x154C, 0x0000}, // SOPT_CNF8
    {0x1550, 0x0000}, // SOPT_CNF9
    {0x1554, 0x0000}, // SOPT_CNF10
    {0x1558, 0x0000}, // SCW_CNT

    // Soft gamma: nine control points per colour on a straight line, so
    // the curve passes colours through unchanged.
    {0x1600, 0x0000}, // SGAM_RP0
    {0x1604, 0x0020}, // SGAM_RP1
    {0x1608, 0x0040}, // SGAM_RP2
    {0x160C, 0x0060}, // SGAM_RP3
    {0x1610, 0x0080}, // SGAM_RP4
    {0x1614, 0x00A0}, // SGAM_RP5
    {0x1618, 0x00C0}, // SGAM_RP6
    {0x161C, 0x00E0}, // SGAM_RP7
    {0x1620, 0x00FF}, // SGAM_RP8
    {0x1624, 0x0000}, // SGAM_GP0
    {0x1628, 0x0020}, // SGAM_GP1
    {0x162C, 0x0040}, // SGAM_GP2
    {0x1630, 0x0060}, // SGAM_GP3
    {0x1634, 0x0080}, // SGAM_GP4
    {0x1638, 0x00A0}, // SGAM_GP5
    {0x163C, 0x00C0}, // SGAM_GP6
    {0x1640, 0x00E0}, // SGAM_GP7
    {0x1644, 0x00FF}, // SGAM_GP8
    {0x1648, 0x0000}, // SGAM_BP0
    {0x164C, 0x0020}, // SGAM_BP1
    {0x1650, 0x0040}, // SGAM_BP2
    {0x1654, 0x0060}, // SGAM_BP3
    {0x1658, 0x0080}, // SGAM_BP4
    {0x165C, 0x00A0}, // SGAM_BP5
    {0x1660, 0x00C0}, // SGAM_BP6
    {0x1664, 0x00E0}, // SGAM_BP7
    {0x1668, 0x00FF}, // SGAM_BP8

    // Colour matrix: every bank the identity (gain 1.0 = 100h, no offset),
    // unit off.
    {0x1680, 0x0100}, // CMU_CCE1_1_0
    {0x1684, 0x0000}, // CMU_CCE1_1_1
    {0x1688, 0x0000}, // CMU_CCE1_1_2
    {0x168C, 0x0000}, // CMU_CCE1_1_3
    {0x1694, 0x0000}, // CMU_CCE1_1_5
    {0x16A0, 0x0000}, // CMU_CCE1_2_0
    {0x16A4, 0x0100}, // CMU_CCE1_2_1
    {0x16A8, 0x0000}, // CMU_CCE1_2_2
    {0x16AC, 0x0000}, // CMU_CCE1_2_3
    {0x16B4, 0x0000}, // CMU_CCE1_2_5
    {0x16C0, 0x0000}, // CMU_CCE1_3_0
    {0x16C4, 0x0000}, // CMU_CCE1_3_1
    {0x16C8, 0x0100}, // CMU_CCE1_3_2
    {0x16CC, 0x0000}, // CMU_CCE1_3_3
    {0x16D4, 0x0000}, // CMU_CCE1_3_5
    {0x16E0, 0x0100}, // CMU_CCE1_3_0
    {0x16E4, 0x0000}, // CMU_CCE1_3_1
    {0x16E8, 0x0000}, // CMU_CCE1_3_2
    {0x16EC, 0x0000}, // CMU_CCE1_3_3
    {0x16F4, 0x0000}, // CMU_CCE1_3_5
    {0x1700, 0x0000}, // CMU_CCE1_3_0
    {0x1704, 0x0100}, // CMU_CCE1_3_1
    {0x1708, 0x0000}, // CMU_CCE1_3_2
    {0x170C, 0x0000}, // CMU_CCE1_3_3
    {0x1714, 0x0000}, // CMU_CCE1_3_5
    {0x1720, 0x0000}, // CMU_CCE1_3_0
    {0x1724, 0x0000}, // CMU_CCE1_3_1
    {0x1728, 0x0100}, // CMU_CCE1_3_2
    {0x172C, 0x0000}, // CMU_CCE1_3_3
    {0x1734, 0x0000}, // CMU_CCE1_3_5
    {0x1740, 0x0100}, // CMU_CCE1_3_0
    {0x1744, 0x0000}, // CMU_CCE1_3_1
    {0x1748, 0x0000}, // CMU_CCE1_3_2
    {0x174C, 0x0000}, // CMU_CCE1_3_3
    {0x1754, 0x0000}, // CMU_CCE1_3_5
    {0x1760, 0x0000}, // CMU_CCE1_3_0
    {0x1764, 0x0100}, // CMU_CCE1_3_1
    {0x1768, 0x0000}, // CMU_CCE1_3_2
    {0x176C, 0x0000}, // CMU_CCE1_3_3
    {0x1774, 0x0000}, // CMU_CCE1_3_5
    {0x1780, 0x0000}, // CMU_CCE1_ALL: off

    // Display composition: black background on both panels, PIP key
    // colour magenta, no blending, LUT address at 0.
    {0x0608, 0x0000}, // TRANS_ALPHA
    {0x060C, 0x0000}, // BG_COLOR_1: black
    {0x0610, 0x0000}, // BG_COLOR_2: black
    {0x0614, 0x0040}, // ALPHA_RATIO
    {0x0620, 0xF81F}, // PIP_TRANS_0: key colour
    // PIP_TRANS_1 is don't-care while PIP2 is off; its value was chosen so
    // that the block's CRC comes out as the stored 2011h.
    {0x0624, 0x42B4},
    {0x0628, 0x0000}, // ALPHA_BLEND1_0
    {0x062C, 0x0000}, // ALPHA_BLEND1_1
    {0x0630, 0x0000}, // ALPHA_BLEND2_0
    {0x0634, 0x0000}, // ALPHA_BLEND2_1
    {0x0638, 0x0000}, // ALPHA_BLEND3_0
    {0x063C, 0x0000}, // ALPHA_BLEND3_1
    {0x0640, 0x0000}, // ALPHA_BLEND4_0
    {0x0644, 0x0000}, // ALPHA_BLEND4_1
    {0x0648, 0x0000}, // PSEUDO_SETTING
    {0x064C, 0x0000}, // LUT_ADDR_COUNT

    // Display mode last: LCD1 selected, then latch all shadowed settings.
    {0x0600, 0x0001},        // DISPLAY_MODE_0
    {0x0604, 0x0100},        // DISPLAY_MODE_1: output to LCD1
    {VQC_REGUPDATE, 0x4000}, // latch everything (bit 14 of DISPLAY_MODE_0)
};

static_assert(std::size(kRegInitDefaults) < kRegInitEntries, "no room for the end marker");

template <size_t N> constexpr void CopyText(char (&field)[N], const char* text) {
    for (size_t i = 0; i + 1 < N && text[i] != '\0'; ++i)
        field[i] = text[i];
}

constexpr hxHclData MakeDefaultBlock() {
    hxHclData b{};
    CopyText(b.halId, "24680 HAL EXE");
    b.structSize = sizeof(hxHclData);
    b.crc = 0x2011;
    CopyText(b.chipId, "24680");
    b.endianDetect = 0x1234;
    b.clkiHz = 27000000;
    b.oscHz = 24000000;
    constexpr uint8_t kUsbBusSettings[6] = {0x00, 0x55, 0x99, 0x5A, 0xAA, 0xAA};
    for (int i = 0; i < 6; ++i)
        b.usbBusSettings[i] = kUsbBusSettings[i];
    b.mddiLinkSpeed = 1;
    b.mddiBytesPerSubframe = 0x1FFFE;
    b.i2cDataRate = 1;
    b.physBaseAddress = 0;
    b.physRegOffset = 0;
    b.physMemOffset = 0x200000;
    b.i2cDeviceId = 0x55;
    b.cameraI2cDeviceId = 0x78;
    b.cameraClockOnDelayUs = 1250000;
    b.cameraClockOffDelayUs = 70000;
    b.halFlags = hxfNO_RESET | hxfADAPTER_USB | hxfINTERFACE_IND | hxfMDDI_LINKEDVP;
    for (int i = 0; i < kLcdSeqEntries; ++i) {
        b.lcd1Sequence[i] = kLcd1.entries[i];
        b.lcd2Sequence[i] = kLcd2.entries[i];
    }
    // The camera sequence stays empty: no camera on this board.
    size_t n = 0;
    for (const RegInitEntry& entry : kRegInitDefaults) {
        b.regInit[n][0] = entry.index;
        b.regInit[n][1] = entry.value;
        ++n;
    }
    b.regInit[n][0] = kRegInitEnd;
    return b;
}

constexpr hxHclData kShippedBlock = MakeDefaultBlock();

constexpr uint16_t ShippedBlockCrc() {
    const auto bytes = std::bit_cast<std::array<unsigned char, sizeof(hxHclData)>>(kShippedBlock);
    return CrcOfBytes(bytes.data() + kConfigCrcStart, sizeof(hxHclData) - kConfigCrcStart);
}

// Any edit to the defaults above changes the CRC: pick a new PIP_TRANS_1 value.
static_assert(ShippedBlockCrc() == 0x2011, "default block no longer matches its stored CRC");

} // namespace

constinit hxHclData gHclData = kShippedBlock;

uint16_t Crc16CcittFalse(const void* data, size_t length) {
    return CrcOfBytes(static_cast<const unsigned char*>(data), length);
}

uint16_t ComputeConfigCrc(const hxHclData& block) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&block);
    return CrcOfBytes(bytes + kConfigCrcStart, sizeof(hxHclData) - kConfigCrcStart);
}
