// The configuration features' rules, chosen by key. They never print:
// callers report a refused write.
#include "chipdef/config_features.h"

#include <bit>
#include <cstring>
#include <iterator>

#include "chipdef/chipdef.h"
#include "hal/hal.h"
#include "hal/mddi_host.h"

namespace {

using Rule = ConfigFeatureRule;

// Upper limit in Hz that Ranged and Clock put into the rules of the clocks below, where it
// replaces the document's maximum.
constexpr uint32_t kMaxClock = 120000000;
constexpr uint32_t kMinClki = 390000;
constexpr uint32_t kDisplayModeRegister = 0x600;
constexpr uint32_t kDisplayModeUpdateBits = 0xC000;

// Goes through the chip's own lookup, so a source that has a rule of its own is computed by that
// rule. Derived clocks can therefore build on each other, as clkout does on sysclk.
uint32_t Raw(ChipDef& chip, const char* key) {
    return chip.GetFeatureRaw(key);
}

uint32_t Value(ChipDef& chip, const char* key) {
    return chip.GetFeatureValue(key);
}

// A divisor of 0 gives 0 instead of a division fault, so a clock whose divider reads 0 shows as 0
// Hz. Callers use that 0 as "no clock".
uint32_t Divide(uint32_t dividend, uint32_t divisor) {
    return divisor == 0 ? 0 : dividend / divisor;
}

// ---- Configuration items ----------------------------------------------------

uint32_t WordRaw(ChipDef& chip, const Rule& rule) {
    // The rule's member pointer picks the field, so one getter and one setter serve every plain
    // configuration word.
    return chip.Config().*rule.word;
}

bool SetWord(ChipDef& chip, const Rule& rule, uint32_t raw) {
    chip.Config().*rule.word = raw;
    return true;
}

uint32_t BaseAddressRaw(ChipDef& chip, const Rule&) {
    // With hardware the address is the HAL's controller handle, cut to 32 bits. The configuration
    // word counts only without hardware, although SetWord stores to it in both modes.
    if (chip.HardwareMode()) return static_cast<uint32_t>(halControllerHandle());
    return chip.Config().physBaseAddress;
}

// data: 0 the register space, 1 the memory space. The HAL's address is 0
// when no window was mapped.
uintptr_t HalSpaceAddress(const Rule& rule) {
    return rule.data == 0 ? halRegisterAddress() : halMemoryAddress();
}

// uses[0] is the offset feature.
uint32_t SpaceAddressRaw(ChipDef& chip, const Rule& rule) {
    // The mapped address comes straight from the HAL. Without hardware it is put together from the
    // configuration: base 10000000h and offset 40000h read as 10040000h.
    if (chip.HardwareMode()) return static_cast<uint32_t>(HalSpaceAddress(rule));
    return Raw(chip, rule.uses[0]) + chip.Config().physBaseAddress;
}

uint32_t SpaceOffsetRaw(ChipDef& chip, const Rule& rule) {
    if (!chip.HardwareMode()) return WordRaw(chip, rule);
    // With hardware the offset is worked back from the mapped address. An unmapped space has
    // address 0 and must be caught first, since subtracting the handle from 0 would wrap to a huge
    // offset.
    const uintptr_t address = HalSpaceAddress(rule);
    return address == 0 ? 0 : static_cast<uint32_t>(address - halControllerHandle());
}

uint32_t FlagRaw(ChipDef& chip, const Rule& rule) {
    // The masked bit is reduced to 0 or 1, whatever its position in halFlags.
    return (chip.Config().halFlags & rule.data) != 0 ? 1 : 0;
}

bool SetFlag(ChipDef& chip, const Rule& rule, uint32_t raw) {
    // Any nonzero raw value sets the flag. The other bits of halFlags are kept, because many rules
    // share that one word.
    if (raw != 0)
        chip.Config().halFlags |= rule.data;
    else
        chip.Config().halFlags &= ~rule.data;
    return true;
}

// A flag that reads as 1 when it is clear.
uint32_t ClearFlagRaw(ChipDef& chip, const Rule& rule) {
    // Used for resetduringinit over hxfNO_RESET: with the flag set the feature reads 0, with it
    // clear 1.
    return 1 - FlagRaw(chip, rule);
}

bool SetClearFlag(ChipDef& chip, const Rule& rule, uint32_t raw) {
    // Inverts before storing, to match ClearFlagRaw: writing 0 sets the flag, and a nonzero value
    // clears it.
    return SetFlag(chip, rule, raw == 0 ? 1 : 0);
}

// The bus-settings fields take their bits from the document's MASK.
uint32_t BusFieldMask(ChipDef& chip, const Rule& rule) {
    // The position is filled in when the key is found. An unknown key gives mask 0, which both
    // bus-field operations treat as a field without bits. The mask is cut to 8 bits because a
    // setting is one byte.
    int position;
    return chip.FindFeature(rule.key, &position) ? chip.FeatureAt(position).mask & 0xFFu : 0;
}

uint32_t BusFieldRaw(ChipDef& chip, const Rule& rule) {
    const uint32_t mask = BusFieldMask(chip, rule);
    // A zero mask has to leave here: countr_zero would return 32, and shifting a 32-bit value by
    // 32 is undefined. With mask 60h and byte 40h the result is 40h >> 5 = 2.
    if (mask == 0) return 0;
    return (chip.Config().usbBusSettings[rule.data] & mask) >> std::countr_zero(mask);
}

bool SetBusField(ChipDef& chip, const Rule& rule, uint32_t raw) {
    const uint32_t mask = BusFieldMask(chip, rule);
    if (mask == 0) return true;
    uint8_t& byte = chip.Config().usbBusSettings[rule.data];
    // Replaces the field's bits and keeps its neighbours in the shared byte. Bits of raw that do
    // not fit are dropped: with mask 60h, raw 5 becomes A0h & 60h = 20h and reads back as 1.
    byte = static_cast<uint8_t>((byte & ~mask) | ((raw << std::countr_zero(mask)) & mask));
    return true;
}

// The flags that together encode the host interface. SetHostInterface clears them as a group so
// that no bit of the former choice survives.
constexpr uint32_t kInterfaceFlags = hxfINTERFACE_IND | hxfINTERFACE_MDDI | hxfINTERFACE_I2C;

uint32_t HostInterfaceRaw(ChipDef& chip, const Rule&) {
    // The flags decode as IND alone 0, MDDI alone 1, MDDI with I2C 2, and IND with I2C 3. With
    // none of them the result is 0. IND without I2C is tested first and so wins over MDDI.
    const uint32_t flags = chip.Config().halFlags;
    const bool i2c = (flags & hxfINTERFACE_I2C) != 0;
    if ((flags & hxfINTERFACE_IND) && !i2c) return 0;
    if (flags & hxfINTERFACE_MDDI) return i2c ? 2 : 1;
    if ((flags & hxfINTERFACE_IND) && i2c) return 3;
    return 0;
}

// Choosing the interface also sets the adapter's bus timing for it.
bool SetHostInterface(ChipDef& chip, const Rule&, uint32_t raw) {
    hxHclData& config = chip.Config();
    config.halFlags &= ~kInterfaceFlags;
    // Raw 1 and 2 are the MDDI choices. Anything else takes the indirect interface, with I2C added
    // for 3, so a value above 3 acts like 0.
    const bool mddi = raw == 1 || raw == 2;
    if (raw == 1) config.halFlags |= hxfINTERFACE_MDDI;
    if (raw == 2) config.halFlags |= hxfINTERFACE_MDDI | hxfINTERFACE_I2C;
    if (!mddi) config.halFlags |= hxfINTERFACE_IND | (raw == 3 ? hxfINTERFACE_I2C : 0);
    // Two bits of byte 0 change with the interface. The rest of the byte belongs to other bus
    // fields and is kept.
    const uint8_t kWidthBits = 0x60;
    config.usbBusSettings[0] =
        static_cast<uint8_t>((config.usbBusSettings[0] & ~kWidthBits) | (mddi ? 0x40 : 0x00));
    // The timings are written through their own features, so each lands in the bits that its
    // document MASK names. The MDDI choices get the longer strobes and waits, the others the short
    // ones.
    const uint32_t strobe = mddi ? 3 : 1;
    for (const char* key : {"qxecs2rd", "qxecs2wr", "qxerd2cs", "qxewr2cs"})
        chip.SetFeatureValue(key, strobe);
    chip.SetFeatureValue("qxerdwait", mddi ? 10 : 2);
    chip.SetFeatureValue("qxewrwait", mddi ? 10 : 2);
    chip.SetFeatureValue("qxeb2bwait", mddi ? 15 : 0);
    return true;
}

uint32_t MddiSpeedRaw(ChipDef& chip, const Rule&) {
    // With hardware the speed is read from the host register, not from the configuration copy that
    // SetMddiSpeed also keeps.
    if (chip.HardwareMode()) return mddiHostRead16(kMddiHostLinkSpeed);
    return chip.Config().mddiLinkSpeed;
}

// A code past the highest would wrap the 16-bit field: refused.
bool SetMddiSpeed(ChipDef& chip, const Rule&, uint32_t raw) {
    if (raw > kMddiHighestSpeedCode) return false;
    // The configuration is updated in both modes. With hardware the new code is written to the
    // host register before mddiLinkInit is called, so it is in place when the initialization
    // starts.
    chip.Config().mddiLinkSpeed = static_cast<uint16_t>(raw);
    if (chip.HardwareMode()) {
        mddiHostWrite(kMddiHostLinkSpeed, raw);
        mddiLinkInit();
    }
    return true;
}

uint32_t MddiSpeedValue(ChipDef& chip, const Rule& rule) {
    // Turns the code into Mbps: code 3 gives 600 / 4 = 150.
    return MddiLinkRate(Raw(chip, rule.key));
}

// 0 and rates above 600 Mbps have no code; rates below 75 Mbps need a code
// past the highest.
bool SetMddiSpeedValue(ChipDef& chip, const Rule& rule, uint32_t rate) {
    if (rate == 0 || rate > kMddiFastestRate) return false;
    // The inverse of MddiLinkRate, with the quotient rounded down. Rate 100 gives code 5 and reads
    // back as 100; rate 80 gives 7 - 1 = 6 and reads back as 85. Rate 67 still yields code 7,
    // while 66 yields 8, which SetMddiSpeed refuses.
    return chip.SetFeatureRaw(rule.key, kMddiFastestRate / rate - 1);
}

// ---- Texts ------------------------------------------------------------------

const char* ProductText(ChipDef& chip, const Rule& rule, bool) {
    // The rule's data selects which product parts are joined, as set up by Text in the table.
    return chip.GetProductText(nullptr, rule.data);
}

const char* DescriptionText(ChipDef& chip, const Rule&, bool) {
    const char* field = chip.Config().description;
    // The field may be full to its last byte without a zero, so the length is bounded by its size
    // and the copy gets a zero of its own.
    const size_t length = strnlen(field, sizeof chip.Config().description);
    char* text = chip.ScratchText(length + 1);
    memcpy(text, field, length);
    text[length] = '\0';
    return text;
}

// A longer text is cut to the field, which always keeps its terminating zero.
bool SetDescriptionText(ChipDef& chip, const Rule&, const char* text) {
    // Binding a reference to the array keeps its size, so sizeof field is the capacity and not
    // that of a pointer. The text must not be null, as strnlen reads it at once.
    char(&field)[sizeof hxHclData::description] = chip.Config().description;
    const size_t length = strnlen(text, sizeof field - 1);
    memcpy(field, text, length);
    field[length] = '\0';
    return true;
}

// ---- Derived values ---------------------------------------------------------

// By a source selector's raw value.
constexpr const char* kClockSources[4] = {"clki", "osc", "pllclk", "clki"};

uint32_t SelectedSourceRaw(ChipDef& chip, const char* selector) {
    // Masking with 3 keeps the index inside the table. Selector 1 means osc, which SetClockSource
    // relies on; 0 and 3 both mean clki.
    return Raw(chip, kClockSources[Raw(chip, selector) & 3]);
}

uint32_t PllInput(ChipDef& chip) {
    // The PLL's selector is tested for nonzero instead of going through kClockSources, so it can
    // choose osc or clki but not the PLL's own output.
    const uint32_t source = Raw(chip, "pllclksrc") != 0 ? Raw(chip, "osc") : Raw(chip, "clki");
    return Divide(source, Value(chip, "pllsrcclkdiv"));
}

uint32_t PllClockRaw(ChipDef& chip, const Rule&) {
    // With osc at 24 MHz, a divider of 4 and a multiplier of 10, the input is 6 MHz and the clock
    // 60 MHz.
    return PllInput(chip) * Value(chip, "pllnd");
}

// With no PLL input no multiplier gives the frequency: refused.
bool SetPllClock(ChipDef& chip, const Rule&, uint32_t raw) {
    const uint32_t input = PllInput(chip);
    if (input == 0) return false;
    // The multiplier is rounded down, so the clock asked for is an upper bound: with a 1 MHz
    // input, 54500000 stores 54 and pllclk then reads 54000000.
    chip.SetFeatureValue("pllnd", raw / input);
    return true;
}

// uses: the source selector, its divider and an optional second divider.
uint32_t SelectedClockRaw(ChipDef& chip, const Rule& rule) {
    // The dividers apply one after the other and each quotient is rounded down. The PWM clocks use
    // the second one to divide pclk further. A source or divider of 0 makes the result 0.
    uint32_t f = Divide(SelectedSourceRaw(chip, rule.uses[0]), Value(chip, rule.uses[1]));
    if (rule.uses[2] != nullptr) f = Divide(f, Value(chip, rule.uses[2]));
    return f;
}

// The SDRAM timing follows the system clock whenever it is read.
void ApplySdramTiming(ChipDef& chip, uint32_t f) {
    // The fields have separate thresholds, so they do not change together. At 60 MHz the read
    // latency is 2, both active delays are 1, write2precharge is 0 and refresh2refresh is 2; at 52
    // MHz the latency drops to 1 but refresh2refresh stays 2.
    const bool fast = f >= 55500000;
    chip.SetFeatureRaw("readlatency", fast ? 2 : 1);
    chip.SetFeatureRaw("precharge2active", fast ? 1 : 0);
    chip.SetFeatureRaw("active2read", fast ? 1 : 0);
    chip.SetFeatureRaw("write2precharge", f >= 76920000 ? 1 : 0);
    chip.SetFeatureRaw("refresh2refresh", f >= 66670000 ? 3 : f >= 50000000 ? 2 : 1);
}

uint32_t SystemClockRaw(ChipDef& chip, const Rule& rule) {
    const uint32_t f = SelectedClockRaw(chip, rule);
    // Reading this feature writes the SDRAM timing features. The same happens when clkout or
    // spiclk is read, because both fetch sysclk first.
    ApplySdramTiming(chip, f);
    return f;
}

// uses: a clock read raw and its divider.
uint32_t DividedClockRaw(ChipDef& chip, const Rule& rule) {
    // The source is read raw, which for a derived clock is its frequency in Hz.
    return Divide(Raw(chip, rule.uses[0]), Value(chip, rule.uses[1]));
}

uint32_t ConstantRaw(ChipDef&, const Rule& rule) {
    return rule.data;
}

// uses[0] is the feature whose value this one is.
uint32_t SameValueRaw(ChipDef& chip, const Rule& rule) {
    // Copies the other feature's scaled value, not its field bits, so width reads in the units of
    // hdp. SetSameValue writes back through the same scaling.
    return Value(chip, rule.uses[0]);
}

bool SetSameValue(ChipDef& chip, const Rule& rule, uint32_t raw) {
    chip.SetFeatureValue(rule.uses[0], raw);
    return true;
}

// uses: the window's first and last column (or line).
uint32_t WindowSizeRaw(ChipDef& chip, const Rule& rule) {
    // Both ends belong to the window, hence the 1: columns 10 to 19 make a width of 10.
    return Value(chip, rule.uses[1]) - Value(chip, rule.uses[0]) + 1;
}

bool SetWindowSize(ChipDef& chip, const Rule& rule, uint32_t raw) {
    // The start stays put and the end moves: a width of 10 from column 10 stores 10 + 10 - 1 = 19.
    chip.SetFeatureValue(rule.uses[1], Value(chip, rule.uses[0]) + raw - 1);
    return true;
}

// uses: stride, height and start of a memory area; the first byte after it.
uint32_t AreaEndRaw(ChipDef& chip, const Rule& rule) {
    // Stride 640, height 480 and start 1000h give 307200 + 4096 = 311296, or 4C000h. The rules
    // built on this have no setter, as several inputs could give the same end.
    return Value(chip, rule.uses[0]) * Value(chip, rule.uses[1]) + Value(chip, rule.uses[2]);
}

uint32_t DataWidthRaw(ChipDef& chip, const Rule&) {
    return Value(chip, "rgbdatawidth") == 0 ? 18 : 24;
}

bool SetDataWidth(ChipDef& chip, const Rule&, uint32_t raw) {
    // Only 18 selects the narrow setting; other numbers select 24.
    chip.SetFeatureRaw("rgbdatawidth", raw == 18 ? 0 : 1);
    return true;
}

// LCD2's width and format by the raw parallel format f.
constexpr uint8_t kLcd2ParallelWidth[16] = {8, 8, 16, 8, 24, 16, 16, 18, 8, 8, 8, 8, 8, 8, 8, 8};
// Read together with the width table: format f is a pair of width and data format, so f 2 is 16
// bits with format 4 and f 5 is 16 bits with format 1. Values 8 to 15 all mean 8 bits with format
// 2. The setters below rely on these pairs.
constexpr uint8_t kLcd2ParallelFormat[16] = {0, 1, 4, 4, 4, 1, 2, 3, 2, 2, 2, 2, 2, 2, 2, 2};
// Raw 3 reads as format 1 like raw 1. The first three entries equal their index, which lets
// SetLcd2DataFormat write formats 0 to 2 unchanged.
constexpr uint8_t kLcd2SerialFormat[4] = {0, 1, 2, 1};

bool Lcd2Parallel(ChipDef& chip) {
    return Raw(chip, "paneltype") != 0;
}

uint32_t Lcd2ParallelFormat(ChipDef& chip) {
    // Keeps the raw value inside the 16-entry tables.
    return Raw(chip, "lcd2parfmt") & 0xF;
}

uint32_t Lcd2DataWidthRaw(ChipDef& chip, const Rule&) {
    return Lcd2Parallel(chip) ? kLcd2ParallelWidth[Lcd2ParallelFormat(chip)] : 8;
}

bool SetLcd2DataWidth(ChipDef& chip, const Rule&, uint32_t raw) {
    // A serial panel has the fixed width 8, so the write is accepted without effect.
    if (!Lcd2Parallel(chip)) return true;
    const uint32_t f = Lcd2ParallelFormat(chip);
    uint32_t to = f;
    switch (raw) {
    case 8:
        // The change of width keeps the data format where the tables have a pair for it. Here f 2
        // to 4 have format 4 and go to 3, and f 5 has format 1 and goes to 1. The rest go to 0.
        to = (f >= 2 && f <= 4) ? 3 : f == 5 ? 1 : 0;
        break;
    case 16:
        // f 1 and 5 keep format 1 in 5, and f 6 keeps format 2. Others get the 16-bit pair with
        // format 4.
        to = (f == 1 || f == 5) ? 5 : f == 6 ? 6 : 2;
        break;
    case 18:
        // 7 is the one 18-bit entry and 4 the one 24-bit entry, so these widths dictate the data
        // format too.
        to = 7;
        break;
    case 24:
        to = 4;
        break;
    default:
        // A width that no entry has is ignored and still counts as accepted.
        return true;
    }
    if (to != f) chip.SetFeatureRaw("lcd2parfmt", to);
    return true;
}

uint32_t Lcd2DataFormatRaw(ChipDef& chip, const Rule&) {
    if (Lcd2Parallel(chip)) return kLcd2ParallelFormat[Lcd2ParallelFormat(chip)];
    return kLcd2SerialFormat[Raw(chip, "lcd2serfmt") & 3];
}

bool SetLcd2DataFormat(ChipDef& chip, const Rule&, uint32_t raw) {
    if (!Lcd2Parallel(chip)) {
        // Larger formats have no serial setting and leave the feature as it is.
        if (raw <= 2) chip.SetFeatureRaw("lcd2serfmt", raw);
        return true;
    }
    const uint32_t f = Lcd2ParallelFormat(chip);
    switch (raw) {
    case 0:
        chip.SetFeatureRaw("lcd2parfmt", 0);
        break;
    case 1:
        // Keeps the bus wide or narrow: from a 16, 18 or 24-bit f it picks the 16-bit entry 5,
        // otherwise the 8-bit entry 1.
        chip.SetFeatureRaw("lcd2parfmt", (f == 2 || (f >= 4 && f <= 7)) ? 5 : 1);
        break;
    case 2:
        // Values from 8 up already mean format 2 and stay. The 8-bit ones 0, 1 and 3 go to 8, and
        // the wider ones go to the 16-bit entry 6.
        if (f < 8) chip.SetFeatureRaw("lcd2parfmt", (f == 0 || f == 1 || f == 3) ? 8 : 6);
        break;
    case 3:
        chip.SetFeatureRaw("lcd2parfmt", 7);
        break;
    case 4:
        // f 2 to 4 already have format 4 and stay. Both tests use the f read at the start, so the
        // first write cannot trigger the second.
        if (f < 2) chip.SetFeatureRaw("lcd2parfmt", 3);
        if (f > 4) chip.SetFeatureRaw("lcd2parfmt", 2);
        break;
    default:
        break;
    }
    return true;
}

// ---- Chip features with extra write steps ------------------------------------

// OSC runs while any clock selects it (pclkSrc and parclkSrc share sclkSrc's bits).
bool SetClockSource(ChipDef& chip, const Rule& rule, uint32_t raw) {
    // The base version is named explicitly, because the chip's own SetFeatureRaw would come back
    // to this rule. The write comes first so that the loop below sees the new selection.
    chip.ChipDefBase::SetFeatureRaw(rule.key, raw);
    bool osc = false;
    for (const char* selector : {"pllclksrc", "sysclksrc", "sclksrc"})
        osc = osc || Raw(chip, selector) == 1;
    // The oscillator is switched off as well as on here: once the last selector leaves osc, oscen
    // becomes 0.
    chip.SetFeatureRaw("oscen", osc ? 1 : 0);
    return true;
}

// Waits for the port status to read `port`, spending the shared budget.
bool WaitDisplayPortStatus(ChipDef& chip, uint32_t port, int* delays) {
    for (;;) {
        // The status is read before the first delay, so a port that is already there costs nothing
        // from the budget.
        if (Value(chip, "dispportstatus") == port) return true;
        halDelayUs(kDisplayPortWaitUs);
        // The counter belongs to the caller and runs on through both waits of one switch. 1000
        // delays of 100 microseconds limit the requested waiting to 100 ms in all.
        if (++*delays >= kDisplayPortWaitDelays) return false;
    }
}

// From one port to the other the output goes through off.
bool SetDisplayPort(ChipDef& chip, const Rule& rule, uint32_t raw) {
    // Without hardware there is no output to wait for, so the setting is simply stored.
    if (!chip.HardwareMode()) {
        chip.ChipDefBase::SetFeatureRaw(rule.key, raw);
        return true;
    }
    const uint32_t current = Value(chip, rule.key);
    if (current == raw) return true;
    // Turning a port on from off, or turning it off, needs no step in between.
    if (current == 0 || raw == 0) {
        chip.ChipDefBase::SetFeatureRaw(rule.key, raw);
        return true;
    }
    int delays = 0;
    chip.ChipDefBase::SetFeatureRaw(rule.key, 0);
    // The update bits are set once the status confirms the port is off, and again once it confirms
    // the new port. A timeout returns at once without restoring the former port: the setting is
    // left at 0 after the first wait and at raw after the second.
    if (!WaitDisplayPortStatus(chip, 0, &delays)) return false;
    halSetBitsReg16(kDisplayModeRegister, kDisplayModeUpdateBits);
    chip.ChipDefBase::SetFeatureRaw(rule.key, raw);
    if (!WaitDisplayPortStatus(chip, raw, &delays)) return false;
    halSetBitsReg16(kDisplayModeRegister, kDisplayModeUpdateBits);
    return true;
}

// The update bit is only set while a port is driven.
bool SetRegisterUpdate(ChipDef& chip, const Rule& rule, uint32_t) {
    // The value asked for is ignored. The bit follows the port status, so writing 1 with no port
    // driven stores 0.
    const uint32_t status = Value(chip, "dispportstatus");
    chip.ChipDefBase::SetFeatureRaw(rule.key, status == 1 || status == 2 ? 1 : 0);
    return true;
}

// ---- The rules --------------------------------------------------------------

constexpr Rule Word(const char* key, uint32_t hxHclData::*word) {
    // Slots not named in the initializer stay null and so are left to the base operations. The
    // builders below work the same way.
    return Rule{.key = key, .word = word, .getRaw = WordRaw, .setRaw = SetWord};
}

constexpr Rule Flag(const char* key, uint32_t flag) {
    return Rule{.key = key, .data = flag, .getRaw = FlagRaw, .setRaw = SetFlag};
}

constexpr Rule BusField(const char* key, uint32_t byte) {
    return Rule{.key = key, .data = byte, .getRaw = BusFieldRaw, .setRaw = SetBusField};
}

// No setter is given, so the clock is changed through its selector and dividers. The minimum stays
// 0, and a missing second divider stays null for SelectedClockRaw to skip.
constexpr Rule Clock(const char* key, const char* selector, const char* divider,
                     const char* divider2 = nullptr) {
    return Rule{.key = key,
                .uses = {selector, divider, divider2},
                .ownRange = true,
                .max = kMaxClock,
                .getRaw = SelectedClockRaw};
}

// Takes the rule by value, so it can wrap the result of another builder while the table is built
// at compile time.
constexpr Rule Ranged(Rule rule, uint32_t min, uint32_t max) {
    rule.ownRange = true;
    rule.min = min;
    rule.max = max;
    return rule;
}

constexpr Rule Read(const char* key, uint32_t (*getRaw)(ChipDef&, const Rule&),
                    bool (*setRaw)(ChipDef&, const Rule&, uint32_t) = nullptr) {
    return Rule{.key = key, .getRaw = getRaw, .setRaw = setRaw};
}

// For features whose reads are ordinary and whose writes need extra steps.
constexpr Rule Write(const char* key, bool (*setRaw)(ChipDef&, const Rule&, uint32_t)) {
    return Rule{.key = key, .setRaw = setRaw};
}

constexpr Rule Constant(const char* key, uint32_t value) {
    return Rule{.key = key, .data = value, .getRaw = ConstantRaw};
}

constexpr Rule SameAs(const char* key, const char* other) {
    return Rule{.key = key, .uses = {other}, .getRaw = SameValueRaw, .setRaw = SetSameValue};
}

constexpr Rule WindowSize(const char* key, const char* first, const char* last) {
    return Rule{
        .key = key, .uses = {first, last}, .getRaw = WindowSizeRaw, .setRaw = SetWindowSize};
}

constexpr Rule AreaEnd(const char* key, const char* stride, const char* height, const char* start) {
    return Rule{.key = key, .uses = {stride, height, start}, .getRaw = AreaEndRaw};
}

constexpr Rule Text(const char* key, uint32_t parts) {
    return Rule{.key = key, .data = parts, .getText = ProductText};
}

constexpr Rule Sequence(const char* key, uint32_t which) {
    return Rule{.key = key, .data = which, .sequence = true};
}

// The spaces the HAL maps: its register and its memory address.
constexpr uint32_t kRegisterSpace = 0;
constexpr uint32_t kMemorySpace = 1;

constexpr Rule SpaceAddress(const char* key, uint32_t space, const char* offset) {
    return Rule{.key = key, .data = space, .uses = {offset}, .getRaw = SpaceAddressRaw};
}

// Needs both data and word: SpaceOffsetRaw uses the space with hardware and the configuration word
// without it.
constexpr Rule SpaceOffset(const char* key, uint32_t space, uint32_t hxHclData::*word) {
    return Ranged(
        Rule{.key = key, .data = space, .word = word, .getRaw = SpaceOffsetRaw, .setRaw = SetWord},
        0, 0xFFFFFFFFu);
}

// Keys must be in lower case, as FindConfigFeatureRule compares exactly and returns the first
// match. A key in no entry is handled wholly by the base operations.
constexpr Rule kRules[] = {
    // Configuration items.
    Ranged(Word("clki", &hxHclData::clkiHz), kMinClki, kMaxClock),
    Ranged(Word("osc", &hxHclData::oscHz), 0, kMaxClock),
    Ranged(Rule{.key = "baseaddr",
                .word = &hxHclData::physBaseAddress,
                .getRaw = BaseAddressRaw,
                .setRaw = SetWord},
           0, 0xFFFFFFFFu),
    SpaceAddress("regaddr", kRegisterSpace, "regoffset"),
    SpaceAddress("memaddr", kMemorySpace, "memoffset"),
    SpaceOffset("regoffset", kRegisterSpace, &hxHclData::physRegOffset),
    SpaceOffset("memoffset", kMemorySpace, &hxHclData::physMemOffset),
    Rule{.key = "mddispeed",
         .getRaw = MddiSpeedRaw,
         .setRaw = SetMddiSpeed,
         .getValue = MddiSpeedValue,
         .setValue = SetMddiSpeedValue},
    Word("mddibps", &hxHclData::mddiBytesPerSubframe),
    Flag("adapter", hxfADAPTER_USB),
    Rule{.key = "resetduringinit",
         .data = hxfNO_RESET,
         .getRaw = ClearFlagRaw,
         .setRaw = SetClearFlag},
    Flag("regwrite", hxfDEBUG_REG_WRITES),
    Flag("fixnextrow", hxfFIX_NEXT_ROW),
    Flag("nextrowval", hxfNEXT_ROW_VAL),
    Flag("dummyregread", hxfMDDI_DUMMY),
    Flag("lcdseqovergpio", hxfINIT_PANEL_OVER_GPIO),
    Flag("linkedlist", hxfMDDI_LINKEDVP),
    Flag("mddiregstart", hxfMDDI_REG_START),
    Flag("mddivpstart", hxfMDDI_VP_START),
    Flag("checkreg002c", hxfCHECK_REG002C),
    Flag("checkreg0500", hxfCHECK_REG0500),
    Flag("checkreg1048", hxfCHECK_REG1048),
    Read("hostinterface", HostInterfaceRaw, SetHostInterface),
    BusField("qxesigtype", 0),
    BusField("qxesigtype2", 0),
    BusField("qxedbw", 0),
    BusField("qxedbw2", 0),
    BusField("qxeintpol", 0),
    BusField("qxecs2rd", 1),
    BusField("qxecs2wr", 1),
    BusField("qxerd2cs", 1),
    BusField("qxewr2cs", 1),
    BusField("qxerdwait", 2),
    BusField("qxewrwait", 2),
    BusField("qxeb2bwait", 3),
    BusField("qxeb2bcshigh", 3),
    // Texts.
    Text("chipid", kProductName),
    Text("chipname", kProductPrefix | kProductName | kProductSuffix),
    Text("chipdesc", kProductDesc),
    Rule{.key = "cfgdesc", .getText = DescriptionText, .setText = SetDescriptionText},
    Sequence("lcdseq", 1),
    Sequence("lcd2seq", 2),
    // Derived values.
    Ranged(Read("pllclk", PllClockRaw, SetPllClock), 0, kMaxClock),
    Ranged(Rule{.key = "sysclk", .uses = {"sysclksrc", "sysclkdiv"}, .getRaw = SystemClockRaw}, 0,
           kMaxClock),
    Clock("pclk", "pclksrc", "pclkdiv"),
    Clock("parclk", "parclksrc", "parclkdiv"),
    Clock("sclk", "sclksrc", "sclkdiv"),
    Ranged(Rule{.key = "clkout", .uses = {"sysclk", "vclkdiv"}, .getRaw = DividedClockRaw}, 0,
           kMaxClock),
    Rule{.key = "spiclk", .uses = {"sysclk", "spiclkdiv"}, .getRaw = DividedClockRaw},
    Rule{.key = "pwmrxclk",
         .uses = {"pclksrc", "pclkdiv", "pwmrxclkdiv"},
         .getRaw = SelectedClockRaw},
    Rule{.key = "pwmtxclk",
         .uses = {"pclksrc", "pclkdiv", "pwmtxclkdiv"},
         .getRaw = SelectedClockRaw},
    Constant("vclksrc", 0),
    Constant("bpp", 16),
    Constant("bufsize", 1280),
    SameAs("width", "hdp"),
    SameAs("height", "vdp"),
    SameAs("lcd2width", "lcd2hdp"),
    SameAs("lcd2height", "lcd2vdp"),
    SameAs("main1winwidth", "main1imgwidth"),
    SameAs("main1winheight", "main1imgheight"),
    SameAs("main2winwidth", "main2imgwidth"),
    SameAs("main2winheight", "main2imgheight"),
    WindowSize("pip2winwidth", "pip2winxstart", "pip2winxend"),
    WindowSize("pip2winheight", "pip2winystart", "pip2winyend"),
    AreaEnd("mainargbyeaddr", "mainmemstride", "mainmemheight", "mainargbysaddr"),
    AreaEnd("subargbyeaddr", "submemstride", "submemheight", "subargbysaddr"),
    AreaEnd("pip2argbyeaddr", "pip2memstride", "pip2memheight", "pip2argbysaddr"),
    AreaEnd("main1eaddr", "main1memstride", "main1memheight", "main1saddr"),
    AreaEnd("main2eaddr", "main2memstride", "main2memheight", "main2saddr"),
    Read("datawidth", DataWidthRaw, SetDataWidth),
    Read("lcd2datawidth", Lcd2DataWidthRaw, SetLcd2DataWidth),
    Read("lcd2dataformat", Lcd2DataFormatRaw, SetLcd2DataFormat),
    // Chip features with extra write steps.
    Write("pllclksrc", SetClockSource),
    Write("pclksrc", SetClockSource),
    Write("sclksrc", SetClockSource),
    Write("parclksrc", SetClockSource),
    Write("sysclksrc", SetClockSource),
    Write("dispport", SetDisplayPort),
    Write("dispru", SetRegisterUpdate),
};

// ---- Comment lists ----------------------------------------------------------

uint32_t LoadLe32(const char* p) {
    // Unsigned bytes keep values from 80h up from being sign-extended, and the top byte is widened
    // before its shift so that it cannot reach a sign bit. Reading byte by byte also allows
    // records at odd addresses, which texts of varying length produce.
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
}

void StoreLe32(char* p, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<char>(value >> (8 * i));
}

// One record of a comment list at `at`: its number and its size with text
// and zero. False at the end record, and where the pool ends before the
// record does (a pool of stray bytes reads as an empty list).
struct CommentRecord {
    uint32_t number;
    // Distance to the next record: the text "abc" takes 4 + 3 + 1 = 8 bytes.
    size_t size;
};

bool ReadCommentRecord(const char* pool, size_t poolSize, size_t at, CommentRecord* record) {
    // There must be room for the number and at least one byte of text before anything is read.
    if (at + 4 >= poolSize) return false;
    record->number = LoadLe32(pool + at);
    if (record->number == 0) return false;
    // The search for the closing zero stops at the end of the pool, so an unterminated text ends
    // the list instead of being read past the pool.
    const void* zero = memchr(pool + at + 4, '\0', poolSize - at - 4);
    if (zero == nullptr) return false;
    record->size = static_cast<size_t>(static_cast<const char*>(zero) - (pool + at)) + 1;
    return true;
}

const char* FindComment(const char* pool, size_t poolSize, uint32_t number) {
    CommentRecord record;
    // A record is at least 5 bytes long, so the walk moves forward. The result points into the
    // pool and holds until the pool is rewritten.
    for (size_t at = 0; ReadCommentRecord(pool, poolSize, at, &record); at += record.size)
        if (record.number == number) return pool + at + 4;
    return nullptr;
}

// Drops the record of `number`, appends `text` under it when not empty and
// ends the list; false, with nothing changed, when that would not fit.
bool RewriteComments(char* pool, size_t poolSize, uint32_t number, const char* text) {
    const size_t textLength = text != nullptr ? strlen(text) : 0;
    size_t kept = 0;
    CommentRecord record;
    // The first pass only measures, so a refusal leaves the pool untouched. With 20 bytes kept and
    // the text "abc" the new list needs 20 + 8 + 5 = 33 bytes.
    for (size_t at = 0; ReadCommentRecord(pool, poolSize, at, &record); at += record.size)
        if (record.number != number) kept += record.size;
    const size_t added = textLength > 0 ? 4 + textLength + 1 : 0;
    if (kept + added + kCommentEndSize > poolSize) return false;
    size_t write = 0;
    for (size_t at = 0; ReadCommentRecord(pool, poolSize, at, &record); at += record.size) {
        if (record.number == number) continue;
        // Records slide down over dropped ones. The write position cannot pass the read position,
        // so records still to be read stay intact; memmove is needed because source and target may
        // overlap.
        memmove(pool + write, pool + at, record.size);
        write += record.size;
    }
    if (added > 0) {
        StoreLe32(pool + write, number);
        // The new text goes in after the others have moved, so it must not point into this pool.
        // The order of the records is that of writing, not of their numbers.
        memcpy(pool + write + 4, text, textLength + 1);
        write += added;
    }
    // Zeroes just the end record. Bytes of the old list may remain behind it, where the readers do
    // not go.
    memset(pool + write, 0, kCommentEndSize);
    return true;
}

uint32_t* SequenceEntries(ChipDef& chip, const Rule& rule) {
    return rule.data == 1 ? chip.Config().lcd1Sequence : chip.Config().lcd2Sequence;
}

char* CommentPool(ChipDef& chip, const Rule& rule) {
    return rule.data == 1 ? chip.Config().lcd1Strings : chip.Config().lcd2Strings;
}

// One size constant serves both pools, which holds only while the two fields are equally large.
static_assert(sizeof hxHclData::lcd1Strings == sizeof hxHclData::lcd2Strings);
constexpr size_t kCommentPoolSize = sizeof hxHclData::lcd1Strings;

} // namespace

const ConfigFeatureRule* FindConfigFeatureRule(const char* storedKey) {
    for (const Rule& rule : kRules)
        if (strcmp(rule.key, storedKey) == 0) return &rule;
    return nullptr;
}

uint32_t MddiLinkRate(uint32_t code) {
    // Code FFFFFFFFh wraps to a divisor of 0, for which Divide returns 0.
    return Divide(kMddiFastestRate, code + 1);
}

int ConfigSequenceCapacity() {
    return kLcdSeqEntries;
}

int ConfigSequenceLength(ChipDef& chip, const Rule& rule) {
    const uint32_t* entries = SequenceEntries(chip, rule);
    int n = 0;
    // The first zero entry ends the sequence. The bound covers a full array, which has no zero at
    // its end.
    while (n < kLcdSeqEntries && entries[n] != 0)
        ++n;
    return n;
}

bool ConfigSequenceEntry(ChipDef& chip, const Rule& rule, int n, uint32_t* kind, uint32_t* value,
                         const char** text) {
    if (n < 0 || n >= kLcdSeqEntries) return false;
    const uint32_t entry = SequenceEntries(chip, rule)[n];
    const char* comment =
        FindComment(CommentPool(chip, rule), kCommentPoolSize, static_cast<uint32_t>(n) + 1);
    if (kind) *kind = entry & hxHCL_LCD_FLAGMASK;
    if (value) *value = entry & hxHCL_LCD_DATAMASK;
    if (text) {
        *text = nullptr;
        if (comment != nullptr) {
            const size_t length = strlen(comment);
            // The caller gets a copy, because the pool's records move when a comment is rewritten.
            // This also lets the text be passed back to SetConfigSequenceEntry.
            char* copy = chip.ScratchText(length + 1);
            memcpy(copy, comment, length + 1);
            *text = copy;
        }
    }
    // An entry without kind bits counts as no entry, though the outputs that were asked for have
    // been filled in.
    return (entry & hxHCL_LCD_FLAGMASK) != 0;
}

// A value reaching into the kind bits, or a kind with data bits, would make
// another entry than the one asked for: refused.
bool SetConfigSequenceEntry(ChipDef& chip, const Rule& rule, int n, uint32_t kind, uint32_t value,
                            const char* text) {
    if (n < 0 || n >= kLcdSeqEntries) return false;
    if ((value & ~hxHCL_LCD_DATAMASK) != 0 || (kind & ~hxHCL_LCD_FLAGMASK) != 0) return false;
    // The comment goes first because it is the step that can fail; the entry is then still the old
    // one. A null or empty text removes the comment.
    if (!RewriteComments(CommentPool(chip, rule), kCommentPoolSize, static_cast<uint32_t>(n) + 1,
                         text))
        return false;
    SequenceEntries(chip, rule)[n] = kind | value;
    return true;
}

bool SetConfigSequenceLength(ChipDef& chip, const Rule& rule, int count) {
    if (count < 0 || count > kLcdSeqEntries) return false;
    uint32_t* entries = SequenceEntries(chip, rule);
    // Shortens by clearing the tail. A count above the current length adds nothing, as new entries
    // come from SetConfigSequenceEntry.
    for (int n = count; n < kLcdSeqEntries; ++n)
        entries[n] = 0;
    return true;
}
