/*
 * Runs the MDDI command: it reports the link settings, restarts, hibernates and wakes the link,
 * lists linked packets from the host memory and streams pictures as video packets. CmdMddi works
 * through its words in a loop; some actions can be chained, others end the command. A WVP transfer
 * first checks its arguments and measures the frame, then loads all frames into one buffer at
 * equal distances, and only then starts to send, so no file is read while the stream runs. Link
 * state set by one action stays in the host registers for the next.
 */
#include "commands/mddi.h"

#include <cstdio>
#include <cstring>

#include "chipdef/chipdef.h"
#include "chipdef/config_features.h"
#include "commands/mddi_memory.h"
#include "files/image_files.h"
#include "files/transfer_options.h"
#include "hal/config_block.h"
#include "hal/hal.h"
#include "hal/mddi_host.h"
#include "hal/transport_mddi.h"
#include "pixel/pixel_format.h"
#include "platform/console.h"
#include "shell/arguments.h"
#include "shell/input.h"
#include "shell/output.h"
#include "shell/text.h"

namespace {

constexpr uint32_t kLinkSpeedCodeMask = 7;
constexpr uint32_t kWakeStepMs = 100;
constexpr uint32_t kTransferWakeTimeoutMs = 1000;
constexpr uint32_t kCheckTimeoutMs = 1000;
constexpr uint32_t kPacketBytes = 64;
// Counts the word WVP itself, so the edges end at argv[6] and the options start at argv[7].
constexpr int kWvpArguments = 7; // WVP file fmt xLeft yTop xRight yBott
// Also the largest value that fits the 16-bit fields of the HalRect built from the edges and the
// format.
constexpr uint32_t kMaxEdge = 0xFFFF;
constexpr uint32_t kMaxYuvRange = 3;
constexpr size_t kFileNameSize = 260;
constexpr size_t kKeyNameSize = 32;

// Controller registers the transfer checks watch.
constexpr uint32_t kRegMemoryStatus = 0x2C;
constexpr uint32_t kRegMainPathStatus = 0x500;
constexpr uint32_t kRegMainPathControl = 0x504;
constexpr uint32_t kRegMddiFifoStatus = 0x1048;

bool PrintMddiHelp() {
    return PrintHelp({
        "\n",
        " MDDI [INIT]\n",
        " MDDI [WVP file fmt attr xLeft yTop xRight yBott]\n",
        " MDDI [RTD]\n",
        " MDDI [RDLY us]\n",
        " MDDI [WDLY us]\n",
        " MDDI [HIB]\n",
        " MDDI [WAKE]\n",
        " MDDI [PACKET]\n",
        " MDDI [MBPS]\n",
        "\n",
        " Provides MDDI support\n",
        " INIT - initialize MDDI interface\n",
        " WVP file  -Write data from filename (BMP/PPM input supported)\n",
        "          DataFmt - 5565 (RGB565, YUV422 packed)\n",
        "                    5666 (RGB666 packed)\n",
        "                    5888 (RGB888 packed)\n",
        "                    4888 (RGB888 unpacked)\n",
        "                    7888 (YUV422 packed)\n",
        "          xLeft -X Left Edge\n",
        "          yTop  -Y Top Edge\n",
        "          xRight-X Right Edge\n",
        "                 If xRight = '.', get width from image file.\n",
        "          yBott -Y Bottom Edge\n",
        "                 If yBott = '.', get height from image file.\n",
        "          [A=ON]     - Load all frames consecutive ON|OFF (default=OFF).\n",
        "          [FRM=n]    - Number of frames to load successively (dec).\n",
        "          [L=loops]  - Number of loops, used with A=ON.\n",
        "                       Use L:0 to loop until user presses key.\n",
        "          [FPS]      - Show frame-per-second calculation upon exit.\n",
        "          [FR=fps]   - Set frame rate of streaming video in frames-per-sec.\n",
        "          [YD=n]     - Set YUV data range. (default:YUV Unsigned)\n",
        "                            [0] YUV                 [2] YUV Offset (unsigned)\n",
        "                            [1] YCbCr               [3] YCbCr Offset (unsigned)\n",
        "          [TE]   \t  - Hibernate and poll the link between each transfer.\n",
        " RTD  - enable round trip delay 1-enable, 0-disable. \n",
        " RDLY - set after mddi interrupt read delay time in integer microseconds \n",
        " WDLY - set after mddi interrupt write delay time in integer microseconds \n",
        " CPB  - client capability reverse packet triggering. \n",
        " CLRQ - request client status. \n",
        " HIB  - Hibernate. \n",
        " \t\t [EN|DIS]     - Enable or disable hibernation\n",
        " \t\t [no options] - Return status of hibernation\n",
        " WAKE - Poll for the client to wake the link. \n",
        "        TIMEOUT - Timeout in ms\n",
        " PACKET - Parse the MDDI host memory for packet information. \n",
        "        ADDR - Start address\n",
        " MBPS   - Set the data rate.\n",
        "        RATE - Date rate in Mbps.\n",
        "               Valid rates are 300,200,150,120,100,86,75\n",
    });
}

uint32_t RoundTrip() {
    return halReadBus16(kMddiHostRoundTrip);
}

// Takes the rate from the chip definition's feature, whereas Init decodes it from the host's link
// speed register.
int DataRate() {
    return static_cast<int>(TheChipDef().GetFeatureValue("mddispeed"));
}

// The packet layout the settings report names (fixed addresses of the host
// memory plan).
bool ShowSettings() {
    constexpr unsigned long kWriteRegHeader = 0x2110, kReadRegHeader = 0x10,
                            kWriteDataHeader = 0x310, kWriteData = 0x10000,
                            kReadDataReverse = 0x301A;
    // The && chain stops at the first line whose output is refused, so the data rate is looked up
    // only if all lines before it went out.
    return LogMessage(kClassOut, "\n") &&
           LogMessage(kClassOut, "MDDI Host Write Reg Packet Header:   %05lXh\n",
                      kWriteRegHeader) &&
           LogMessage(kClassOut, "MDDI Host Read  Reg Packet Header:   %05lXh\n", kReadRegHeader) &&
           LogMessage(kClassOut, "MDDI Host Write Data Packet Header:  %05lXh\n",
                      kWriteDataHeader) &&
           LogMessage(kClassOut, "MDDI Host Write Data Packet Data:    %05lXh\n", kWriteData) &&
           LogMessage(kClassOut, "MDDI Host Read  Data Reverse Packet: %05lXh\n",
                      kReadDataReverse) &&
           LogMessage(kClassOut, "\n") &&
           LogMessage(kClassOut, "MDDI Data Rate: %d Mbps\n", DataRate());
}

// The link is restarted before anything is read, so the rate and round-trip value shown belong to
// the restarted link. Only the low three bits of the speed register are used as the rate code.
bool Init() {
    mddiRestartLink();
    const uint32_t rate = MddiLinkRate(halReadBus16(kMddiHostLinkSpeed) & kLinkSpeedCodeMask);
    return LogMessage(kClassOut, "RTD Value is %d, delay measurement is %s   (%dMbps)\n",
                      static_cast<int>(RoundTrip()), "disabled", static_cast<int>(rate));
}

// The link initialisation has to come first: RoundTrip only reads a register and starts no
// measurement itself.
bool MeasureRoundTrip() {
    mddiLinkInit();
    return LogMessage(kClassOut, "RTD Value is %d\n", static_cast<int>(RoundTrip()));
}

// Sets one bit and writes the others back as read. It doesn't wait for the link to go down;
// ShowHibernation reads the state from the link status register.
void Hibernate() {
    const uint32_t control = halReadBus16(kMddiHostControl);
    halWriteBus16(kMddiHostControl, control | kMddiCtlHibernate);
}

// Both writes start from the one value read here. The wake write therefore doesn't carry the
// start-up bit over from the first write, unless that bit was already set. With a pause of 100 ms
// after each write the call takes at least 200 ms.
void WakeLink() {
    const uint32_t control = halReadBus16(kMddiHostControl);
    halWriteBus16(kMddiHostControl, control | kMddiCtlStartUp);
    halSleepMs(kWakeStepMs);
    halWriteBus16(kMddiHostControl, control | kMddiCtlWake);
    halSleepMs(kWakeStepMs);
}

bool ShowHibernation() {
    const bool hibernating = (halReadBus16(kMddiHostLinkStatus) & kMddiLinkHibernating) != 0;
    return LogMessage(kClassOut,
                      hibernating ? "MDDI in hibernation.\n" : "MDDI out of hibernation.\n");
}

// Until the client asks to wake the link, or `timeoutMs` have passed.
bool PollClientWake(uint32_t timeoutMs) {
    // The status is tested before the clock, so a client that is already asking is seen at once,
    // whatever the time-out.
    const uint32_t start = halGetTickMs();
    for (;;) {
        if (halReadBus16(kMddiHostLinkStatus) & kMddiLinkClientWake) return true;
        // A long time-out must not outlast Ctrl-C.
        if (halGetTickMs() - start >= timeoutMs || InterruptPending()) return false;
        halSleepMs(1);
    }
}

bool PollWake(const char* text) {
    // The time-out is decimal milliseconds. A missing word and 0 are both refused, so there is no
    // default and no endless wait.
    uint32_t timeout = 0;
    if (text[0] == '\0' || ParseNumericArgument(text, 10, &timeout) != 0 || timeout == 0)
        return LogMessage(kClassErr, "ERROR: '%s' isn't a valid timeout.\n", text);
    // Running out of time makes the command fail, not just print a message, so a script can tell
    // the two outcomes apart.
    if (PollClientWake(timeout)) return LogMessage(kClassOut, "MDDI Wakeup poll successful.\n");
    LogMessage(kClassOut, "MDDI Wakeup poll failed!.\n");
    return false;
}

bool SetDataRate(const char* text) {
    uint32_t rate = 0;
    // The feature is set inside the condition, and only once the text has parsed. A rate that the
    // chip definition refuses thus gets the same message as text that is no number.
    if (text[0] == '\0' || ParseNumericArgument(text, 10, &rate) != 0 ||
        !TheChipDef().SetFeatureValue("mddispeed", rate))
        return LogMessage(kClassErr, "ERROR: '%s' isn't a valid data rate.\n", text);
    // Prints the rate read back from the feature instead of the one typed.
    return LogMessage(kClassOut, "MDDI Data Rate: %d Mbps\n", DataRate()) &&
           LogMessage(kClassOut, "MDDI Data Rate set, RTD Value is %d\n",
                      static_cast<int>(RoundTrip()));
}

// ---- PACKET ------------------------------------------------------------------

struct PacketWords {
    // A raw copy of the first 64 bytes of a packet, read as 16-bit words with the low byte first:
    // bytes 34 12 give 0x1234. Word n starts at byte 2n, so n runs from 0 to 31, and for Long from
    // 0 to 30. Neither accessor checks it.
    uint8_t bytes[kPacketBytes];
    uint32_t operator[](int n) const { return bytes[2 * n] | bytes[2 * n + 1] << 8; }
    // The lower word comes first: words 0x5678 and 0x1234 give 0x12345678.
    uint32_t Long(int n) const { return (*this)[n] | (*this)[n + 1] << 16; }
};

// The word numbers are fixed places in a video packet: 8 holds the length, 11 the format, 13 to 16
// the window corners, 17 and 18 the offset and 19 the pixel count. They mean this only for that
// packet type, so WalkPackets checks the type first.
bool ShowVideoPacket(const PacketWords& w) {
    if (!LogMessage(kClassOut, "Packet length: %d\n", static_cast<int>(w[8])) ||
        !LogMessage(kClassOut, "Data format: "))
        return false;
    bool shown = true;
    // The format codes and names match those in WvpPixelFormat; a format added there needs a case
    // here to be listed by name.
    switch (w[11]) {
    case 0x4888:
        shown = LogMessage(kClassOut, "R888.B-G-R-X\n");
        break;
    case 0x5565:
        shown = LogMessage(kClassOut, "R565.RGB\n");
        break;
    case 0x5666:
        shown = LogMessage(kClassOut, "R666.RG-gB-bN\n");
        break;
    case 0x5888:
        shown = LogMessage(kClassOut, "R888.B-G-R\n");
        break;
    default:
        shown = LogMessage(kClassOut, "ERROR: Unknown data format\n");
        break;
    }
    const auto i = [&](int n) { return static_cast<int>(w[n]); };
    return shown &&
           LogMessage(kClassOut, "Window: (%d, %d) to (%d, %d)\n", i(13), i(14), i(15), i(16)) &&
           LogMessage(kClassOut, "Window offset: (%d, %d), pixel count: %d\n", i(17), i(18), i(19));
}

bool ShowRegisterPacket(const PacketWords& w) {
    // Word 11 holds two fields: the top two bits tell the direction, the low 14 the item count.
    // 0x8004 gives 0x8004 >> 14 = 2 and a count of 4, shown as "Response requested, 4 items".
    const uint32_t info = w[11];
    const int items = static_cast<int>(info & 0x3FFF);
    const char* plural = items == 1 ? "" : "s";
    bool shown = true;
    switch (info >> 14) {
    case 0:
        shown = LogMessage(kClassOut, "Send %d item%s\n", items, plural);
        break;
    case 1:
        shown = LogMessage(kClassOut, "Error with read/write flags (RWFlags[15:14] = 01)");
        break;
    case 2:
        shown = LogMessage(kClassOut, "Response requested, %d item%s\n", items, plural);
        break;
    default:
        shown = LogMessage(kClassOut, "%d items returned", items);
        break;
    }
    // The start register is a 32-bit value spread over words 12 and 13.
    return shown &&
           LogMessage(kClassOut, "Register start: %04lX", static_cast<unsigned long>(w.Long(12)));
}

// Follows the packet list from the hex address given, one 64-byte header at a time. It ends at the
// packet marked last, at ESC, at an unknown type or when output is refused. It only reads the host
// memory, so the list itself stays as it was.
bool WalkPackets(const char* text) {
    uint32_t address = 0;
    if (text[0] == '\0' || ParseNumericArgument(text, 16, &address) != 0)
        return LogMessage(kClassErr, "ERROR: '%s' isn't a valid address.\n", text);
    for (;;) {
        PacketWords w{};
        halReadBusBlock8(address, w.bytes, kPacketBytes);
        // The type decides how the words from 11 on are read, so an unknown type ends the walk
        // before any of them is shown.
        const uint32_t type = w[9];
        const uint32_t flags = w[0];
        const unsigned long at = address;
        bool shown = true;
        if (type == kMddiTypeVideoStream)
            shown = LogMessage(kClassOut, "Video Packet at %04lX\n", at);
        else if (type == kMddiTypeRegisterAccess)
            shown = LogMessage(kClassOut, "Register Access Packet (%s) at %04lX\n",
                               w[2] != 0 ? "write" : "read", at);
        else
            return LogMessage(kClassErr, "ERROR: '%04lX' isn't a valid packet type.\n",
                              static_cast<unsigned long>(type));
        const bool last = (flags & kMddiDescLast) != 0;
        // Each optional line has the form "bit clear, or printed", so a clear bit passes without
        // output. Flags of 0x14 print the empty-packet line, the beginning of a media frame and a
        // current subframe. The data address in words 3 and 4 is shown only if word 2 is nonzero.
        shown = shown && (!(flags & 0x10) || LogMessage(kClassOut, "Empty data packet.\n")) &&
                (!(flags & 0x8) || LogMessage(kClassOut, "Reverse encapsulation packet.\n")) &&
                LogMessage(kClassOut, flags & 0x4 ? "Beginning of media frame.\n"
                                                  : "Current media frame.\n") &&
                LogMessage(kClassOut,
                           flags & 0x2 ? "Beginning of subframe.\n" : "Current subframe.\n") &&
                (!last || LogMessage(kClassOut, "Last packet in list.\n")) &&
                (w[2] == 0 || LogMessage(kClassOut, "Packet data at: %04lX\n",
                                         static_cast<unsigned long>(w.Long(3))));
        if (!shown) return false;
        if (!(type == kMddiTypeVideoStream ? ShowVideoPacket(w) : ShowRegisterPacket(w)))
            return false;
        // Tested before the link is read, so the link words of the last packet are never followed.
        if (last) break;
        // The address of the next packet is the 32-bit value in words 5 and 6.
        address = w.Long(5);
        if (!LogMessage(kClassOut, "Press ESC to exit, any other key to display next packet: "))
            return false;
        char key[kKeyNameSize] = {};
        ReadKeyName(key);
        if (!LogMessage(kClassOut, "\n\n")) return false;
        if (strcmp(key, "ESC") == 0) break;
    }
    return LogMessage(kClassOut, "\n");
}

// ---- WVP -------------------------------------------------------------------------

struct WvpArgs {
    char name[kFileNameSize] = {};
    bool image = false;
    uint32_t format = 0;
    uint32_t left = 0, top = 0, right = 0, bottom = 0;
    bool rightFromImage = false, bottomFromImage = false;
    uint32_t frames = 1;
    bool allFrames = false;
    // Means something only together with `loop`, which records that L was given. Given as 0 it
    // asks for an endless loop; without L there is a single pass.
    uint32_t loops = 0;
    bool loop = false;
    // 0 stands for no pacing. The FR option refuses 0, so the two can't be confused and SendFrames
    // never divides by zero.
    uint32_t frameRate = 0;
    bool showRate = false;
    uint32_t yuvRange = 2;
    bool hibernate = false;
};

bool ParseEdge(const char* text, const char* what, bool allowDot, uint32_t* value,
               bool* fromImage) {
    // A dot leaves *value unset for now; the caller works the edge out from the picture. Where
    // dots aren't allowed it falls through to the number parser.
    if (allowDot && strcmp(text, ".") == 0) {
        *fromImage = true;
        return true;
    }
    if (ParseNumericArgument(text, 16, value) != 0 || *value > kMaxEdge)
        return LogMessage(kClassErr, "ERROR: '%s' isn't a valid %s argument.\n", text, what);
    return true;
}

bool AtMostYuvRange(uint32_t value) {
    return value <= kMaxYuvRange;
}

// Hook of the FR option: asking for a frame rate also turns on the report of the rate reached, as
// if FPS had been given.
bool RateShowsRate(const OptionRow&, void* context, const char*, const char*) {
    static_cast<WvpArgs*>(context)->showRate = true;
    return true;
}

// Expects argv to start at the word WVP, which is how CmdMddi passes it. The format and edges are
// hexadecimal, while the numeric options are decimal.
bool ParseWvp(int argc, char** argv, WvpArgs* a) {
    if (argc < kWvpArguments)
        return LogMessage(kClassErr, "ERROR: WVP requires at least 7 arguments.\n");
    // Only fills the parameter for the left and top edges, which don't accept a dot, so it is
    // never written.
    bool unused = false;
    if (ParseNumericArgument(argv[2], 16, &a->format) != 0 || a->format > kMaxEdge)
        return LogMessage(kClassErr,
                          "ERROR: '%s' isn't a valid Video Data Format Descriptor argument.\n",
                          argv[2]);
    if (!ParseEdge(argv[3], "X Left Edge", false, &a->left, &unused) ||
        !ParseEdge(argv[4], "Y Top Edge", false, &a->top, &unused) ||
        !ParseEdge(argv[5], "X Right Edge", true, &a->right, &a->rightFromImage) ||
        !ParseEdge(argv[6], "Y Bottom Edge", true, &a->bottom, &a->bottomFromImage))
        return false;
    // The rows point into *a, so ParseOption stores straight into the result and a field whose
    // option is missing keeps its default.
    const OptionRow rows[] = {
        {.name = "FRM",
         .kind = OptionKind::Decimal,
         .what = "Frame Count",
         .number = &a->frames,
         .check = NonZero},
        {.name = "FPS", .kind = OptionKind::Flag, .flag = &a->showRate},
        {.name = "FR",
         .kind = OptionKind::Decimal,
         .what = "Frame Rate",
         .number = &a->frameRate,
         .check = NonZero,
         .hook = RateShowsRate},
        {.name = "A", .kind = OptionKind::OnOff, .flag = &a->allFrames},
        {.name = "L",
         .kind = OptionKind::Decimal,
         .what = "Loop Count",
         .number = &a->loops,
         .given = &a->loop},
        {.name = "YD",
         .kind = OptionKind::Decimal,
         .what = "YUV data range",
         .number = &a->yuvRange,
         .check = AtMostYuvRange},
        {.name = "TE", .kind = OptionKind::Flag, .flag = &a->hibernate},
    };
    for (int i = kWvpArguments; i < argc; ++i)
        if (ParseOption(argv[i], rows, a) == OptionResult::Failed) return false;
    return true;
}

// One frame's bytes and the picture size each frame must share.
struct FrameShape {
    uint64_t bytes = 0;
    int32_t width = 0, height = 0;
};

// A picture is measured by its size after conversion to the target format, not by the length of
// its file. A raw file is sent as it is, so there the file length counts.
bool MeasureFrame(const WvpArgs& a, int formatIndex, const char* name, FrameShape* shape) {
    if (a.image) {
        if (!ReadImageSize(name, &shape->width, &shape->height))
            return LogMessage(kClassErr, "ERROR: Could not open file '%s' for reading\n", name);
        const int32_t bytes = PixelFormatImageSize(formatIndex, shape->width, shape->height);
        if (bytes <= 0)
            return LogMessage(kClassErr, "ERROR: '%s' does not fit a video packet frame.\n", name);
        shape->bytes = static_cast<uint64_t>(bytes);
        return true;
    }
    InputFile in;
    if (!in.Open(name))
        return LogMessage(kClassErr, "ERROR: Could not open file '%s' for reading\n", name);
    shape->bytes = in.length;
    return true;
}

// All frames share one buffer and are found by k * bytes, so a frame of another size can't be
// accepted. Width and height are compared too, because 320x240 and 240x320 can take the same
// number of bytes.
bool SameShape(const FrameShape& first, const FrameShape& other, const char* name) {
    if (first.bytes == other.bytes && first.width == other.width && first.height == other.height)
        return true;
    return LogMessage(kClassErr, "ERROR: Frame '%s' differs in size from the first frame.\n", name);
}

bool LoadFrame(const WvpArgs& a, int formatIndex, const char* name, uint8_t* frame,
               uint64_t bytes) {
    // For pictures the byte count came from an int32_t in MeasureFrame, so the cast loses nothing.
    // The raw branch may have larger files and uses the 64-bit count.
    const auto capacity = static_cast<int32_t>(bytes);
    const int range = static_cast<int>(a.yuvRange);
    bool loaded = false;
    if (ImageFileKindOf(name) == ImageFileKind::Bmp)
        loaded = LoadBmpImage(name, frame, capacity, formatIndex, range);
    else if (a.image)
        loaded = LoadPpmImage(name, frame, capacity, formatIndex, range);
    else
        loaded = ReadFileBytes(name, 0, frame, bytes) == static_cast<int64_t>(bytes);
    if (!loaded) return LogMessage(kClassErr, "ERROR: Could not read file '%s'.\n", name);
    return true;
}

// Waits for `mask` of `reg` to clear; on time-out reports and sets `fixBits`
// of `fixReg` (none when 0).
void CheckRegister(uint32_t reg, uint32_t mask, const char* message, uint32_t fixReg,
                   uint32_t fixBits) {
    // Waits up to a second. Nothing is returned, so a time-out is reported but doesn't stop the
    // stream.
    if (halWaitRegBitsClear(reg, mask, 0, kCheckTimeoutMs)) return;
    LogMessage(kClassErr, "%s", message);
    if (fixBits != 0) halSetBitsReg16(fixReg, fixBits);
}

void CheckAfterFrame() {
    // The HAL flags choose which checks run after each frame. With all three set there are four
    // waits of up to a second each, so a stuck controller can slow the stream to seconds a frame.
    const uint32_t flags = gHclData.halFlags;
    if (flags & hxfCHECK_REG002C)
        CheckRegister(kRegMemoryStatus, 0x18, "\n\nERROR: Memory access (REG[2C]) timeout.\n", 0,
                      0);
    if (flags & hxfCHECK_REG0500) {
        // Written out rather than passed to CheckRegister because the recovery takes two writes,
        // first to the control register and then to the status register, and CheckRegister makes
        // only one.
        if (!halWaitRegBitsClear(kRegMainPathStatus, 0x100, 0, kCheckTimeoutMs)) {
            LogMessage(kClassErr, "ERROR: Main path overflow!  Resetting...\n");
            halSetBitsReg16(kRegMainPathControl, 0x8000);
            halSetBitsReg16(kRegMainPathStatus, 0x100);
        }
    }
    if (flags & hxfCHECK_REG1048) {
        CheckRegister(kRegMddiFifoStatus, 0x1, "ERROR: MDDI fifo overflow!  Clearing...\n",
                      kRegMddiFifoStatus, 0x1);
        CheckRegister(kRegMddiFifoStatus, 0x2, "ERROR: MDDI fifo underflow!  Clearing...\n",
                      kRegMddiFifoStatus, 0x2);
    }
}

// Sends every frame pass after pass; false when the user stopped the output.
bool SendFrames(const WvpArgs& a, const HalRect& rect, const TransferBuffer& frames, uint32_t count,
                uint64_t frameBytes) {
    // A local copy, cleared after the first pass: the rate is measured once, and later passes
    // don't change it.
    bool showRate = a.showRate;
    bool rateKnown = false;
    uint32_t rate = 0, passes = 0, startTick = 0, spareMs = 0;
    bool spareMeasured = false, stopped = false;
    // True for L=0 only. Without L the do loop runs its body once; with L=3 it goes on until three
    // passes are done or the user stops it.
    const bool endless = a.loop && a.loops == 0;
    do {
        for (uint32_t k = 0; k < count && !stopped; ++k) {
            const uint32_t frameTick = halGetTickMs();
            if (showRate && k == 0) startTick = frameTick;
            // Frames lie end to end in the buffer. The offset is computed in 64 bits, since
            // several frames together may pass 4 GB even though one can't.
            const uint8_t* frame = frames.bytes() + k * frameBytes;
            // A packet that times out is reported and the loop goes on with the next frame.
            if (!halpMddiClientWriteLinearMemCore(&rect, frame, static_cast<uint32_t>(frameBytes)))
                LogMessage(kClassErr, "ERROR: MDDI Write video packet timeout!\n");
            // With TE the link goes down after each frame, and the client has up to a second to
            // ask for it again. A missed wake is reported but doesn't end the transfer.
            if (a.hibernate) {
                Hibernate();
                if (!PollClientWake(kTransferWakeTimeoutMs))
                    LogMessage(kClassErr, "ERROR: MDDI Wakeup timeout!\n");
            }
            CheckAfterFrame();
            if (a.frameRate != 0) {
                // The pause is worked out once, from the first frame, and reused for all. For
                // FR=25 the period is 1000 / 25 = 40 ms; if the first frame took 15 ms, each frame
                // is followed by 25 ms. The time taken includes the hibernation and the register
                // checks.
                if (!spareMeasured) {
                    const uint32_t took = halGetTickMs() - frameTick;
                    const uint32_t period = 1000 / a.frameRate;
                    // The comparison keeps the unsigned subtraction from wrapping to a huge pause
                    // when a frame takes longer than its period.
                    spareMs = took < period ? period - took : 0;
                    spareMeasured = true;
                }
                if (spareMs != 0) halDelayUs(spareMs * 1000);
            }
            // Input that has ended can bring no key: it ends an endless loop.
            stopped = KeyWaiting() || InterruptPending() || (endless && ConsoleNoMoreKeys());
        }
        ++passes;
        if (showRate) {
            // The rate stays unknown if the clock didn't advance during the pass, and then no line
            // is printed.
            rateKnown = WvpFrameRate(count, halGetTickMs() - startTick, &rate);
            showRate = false;
        }
    } while (!stopped && a.loop && (a.loops == 0 || passes < a.loops));
    if (rateKnown) return LogMessage(kClassOut, "\n\nFrame rate: %d fps\n", static_cast<int>(rate));
    return true;
}

bool WriteVideoPackets(int argc, char** argv) {
    WvpArgs a;
    // The name is evaluated before the argument count is checked, so it needs its own guard;
    // ParseWvp then reports a call that is too short.
    if (argc >= 2) EvaluateFileName(argv[1], 16, a.name, sizeof a.name);
    if (!ParseWvp(argc, argv, &a)) return false;
    {
        // Tests early that the file can be opened, so a wrong name is reported before any
        // complaint about format or window. The handle lives only in this block.
        InputFile in;
        if (!in.Open(a.name))
            return LogMessage(kClassErr, "ERROR: Could not open file '%s' for reading\n", a.name);
    }
    const ImageFileKind kind = ImageFileKindOf(a.name);
    a.image = kind == ImageFileKind::Bmp || kind == ImageFileKind::Ppm;
    const uint32_t bits = WvpFormatBits(a.format);
    if (bits == 0)
        return LogMessage(kClassErr, "ERROR: MDDI cannot send Video Data Format %04Xh.\n",
                          static_cast<unsigned>(a.format));
    // Stays -1 for raw files, whose bytes go out unconverted. Only pictures need a pixel format to
    // convert to, so only for them is a missing one an error.
    const int formatIndex = a.image ? WvpPixelFormat(a.format) : -1;
    if (a.image && formatIndex < 0)
        return LogMessage(kClassErr, "ERROR: Video Data Format %04Xh has no image conversion.\n",
                          static_cast<unsigned>(a.format));
    FrameShape shape;
    if (!MeasureFrame(a, formatIndex, a.name, &shape)) return false;
    // Edges are inclusive, hence the minus one: left 0x10 and a width of 320 give 16 + 320 - 1 =
    // 335, or 0x14F. A raw file has width 0, so a dot gives left - 1, or a wrapped value when left
    // is 0, and the check below refuses both. The bottom edge works the same way.
    if (a.rightFromImage) a.right = a.left + static_cast<uint32_t>(shape.width) - 1;
    if (a.bottomFromImage) a.bottom = a.top + static_cast<uint32_t>(shape.height) - 1;
    if (a.right < a.left || a.right > kMaxEdge)
        return LogMessage(kClassErr, "ERROR: '%s' isn't a valid X Right Edge argument.\n", argv[5]);
    if (a.bottom < a.top || a.bottom > kMaxEdge)
        return LogMessage(kClassErr, "ERROR: '%s' isn't a valid Y Bottom Edge argument.\n",
                          argv[6]);
    // Computed in 64 bits because a full window of 65536 by 65536 pixels already overflows 32. A
    // window of 320 by 240 at 16 bits needs 76800 * 16 / 8 = 153600 bytes. A frame may hold more
    // than that but not less, and must fit the 32-bit length that SendFrames passes on.
    const uint64_t windowBytes = uint64_t{a.right - a.left + 1} * (a.bottom - a.top + 1) * bits / 8;
    if (windowBytes > shape.bytes || shape.bytes > UINT32_MAX)
        return LogMessage(kClassErr,
                          "ERROR: The window needs %llu bytes, a frame of '%s' holds %llu.\n",
                          static_cast<unsigned long long>(windowBytes), a.name,
                          static_cast<unsigned long long>(shape.bytes));

    int first = 0;
    size_t digitsAt = 0;
    uint32_t count = 1;
    // The name is examined first because that call also fills `first`, the number from which the
    // frames are counted. Without A=ON or an FRM above 1, a numbered file is sent alone.
    const bool sequence =
        IsFrameSequenceName(a.name, &first, &digitsAt) && (a.allFrames || a.frames > 1);
    char name[kFileNameSize];
    if (sequence) {
        if (!LogMessage(kClassOut, "Buffering data...\n")) return false;
        count = 0;
        // Counts files up to the first gap: with numbers 0, 1, 2 and 4 present, count ends at 3.
        // FRM limits the count unless A=ON is given.
        while ((a.allFrames || count < a.frames) &&
               FrameSequenceName(a.name, first + static_cast<int>(count), name, sizeof name) &&
               InputFileExists(name))
            ++count;
        // If no numbered name could be found, the file named on the command line is still sent,
        // under its own name.
        count = count == 0 ? 1 : count;
    }
    TransferBuffer frames;
    // One block for all frames, taken before any is loaded. A long sequence therefore needs memory
    // for all of its frames at once.
    if (!frames.Allocate(shape.bytes * count)) return false;
    for (uint32_t k = 0; k < count; ++k) {
        if (count > 1)
            FrameSequenceName(a.name, first + static_cast<int>(k), name, sizeof name);
        else
            snprintf(name, sizeof name, "%s", a.name);
        // The first frame was measured above, so only the later ones are measured and compared.
        // This comes before loading, because each slot has room for exactly shape.bytes.
        FrameShape other;
        if (k > 0 &&
            (!MeasureFrame(a, formatIndex, name, &other) || !SameShape(shape, other, name)))
            return false;
        if (!LoadFrame(a, formatIndex, name, frames.bytes() + k * shape.bytes, shape.bytes))
            return false;
        if (count > 1 && !LogMessage(kClassOut, "loaded %s\n", name)) return false;
    }
    // The initialiser order is left, right, top, bottom, unlike the argument order of left, top,
    // right, bottom. The casts lose nothing, since each value has been checked against kMaxEdge.
    const HalRect rect = {static_cast<uint16_t>(a.left), static_cast<uint16_t>(a.right),
                          static_cast<uint16_t>(a.top), static_cast<uint16_t>(a.bottom),
                          static_cast<uint16_t>(a.format)};
    // PixCnt is derived from the whole frame, not the window: 153600 bytes at 16 bits give 153600
    // * 8 / 16 = 76800 pixels, printed as 00012C00.
    if (!LogMessage(kClassSet, "\nWrite Video Packet: Fmt  xLeft yTop xRight yBott [PixCnt]") ||
        !LogMessage(kClassSet, "\n                    %04X %04X  %04X %04X   %04X  %08X\n",
                    a.format, a.left, a.top, a.right, a.bottom,
                    static_cast<unsigned>(shape.bytes * 8 / bits)))
        return false;
    return SendFrames(a, rect, frames, count, shape.bytes);
}

} // namespace

// WriteVideoPackets takes a result of 0 to mean that the format can't be sent, and relies on that
// check before it divides by the value.
uint32_t WvpFormatBits(uint32_t format) {
    return mddiFormatBits(format);
}

int WvpPixelFormat(uint32_t format) {
    // Only the low 12 bits are compared here, so the top digit doesn't matter for 332. The other
    // formats must match in full.
    if ((format & 0xFFF) == 0x332) return FindPixelFormat("R332.RGB");
    switch (format) {
    case 0x4888:
        return FindPixelFormat("R888.B-G-R-X");
    case 0x5565:
        return FindPixelFormat("R565.RGB");
    case 0x5666:
        return FindPixelFormat("R666.RG-gB-bN");
    case 0x5888:
        return FindPixelFormat("R888.B-G-R");
    case 0x7888:
        return FindPixelFormat("Y422.Y-U-Y-V");
    default:
        // Means no conversion, so a picture can't be sent in this format, though a raw file still
        // can if WvpFormatBits knows it.
        return -1;
    }
}

// Rounds down: 30 frames in 1001 ms give 29. The product is taken in 64 bits because it would
// overflow 32 from about 4.3 million frames. With no time elapsed, *rate is left as it was.
bool WvpFrameRate(uint32_t frames, uint32_t elapsedMs, uint32_t* rate) {
    if (elapsedMs == 0) return false;
    *rate = static_cast<uint32_t>(uint64_t{frames} * 1000 / elapsedMs);
    return true;
}

bool CmdMddi(int argc, char** argv, ExprValue* /*result*/) {
    // Help is answered before the interface check, so it also works when another interface is in
    // use.
    if (argc == 2 && argv[1][0] == '?') return PrintMddiHelp();
    if (!RequireMddiInterface()) return false;
    if (argc == 1) return ShowSettings();
    // Each chained action moves i past its own words. For MDDI INIT HIB EN, i goes from 1 to 2
    // after INIT and to 4 after HIB EN, which ends the loop. The first action that fails ends the
    // command.
    for (int i = 1; i < argc;) {
        const char* option = argv[i];
        const char* next = Arg(argc, argv, i + 1);
        if (EqualNoCase(option, "INIT")) {
            if (!Init()) return false;
            ++i;
        } else if (EqualNoCase(option, "RDLY") || EqualNoCase(option, "WDLY")) {
            ++i;
        } else if (EqualNoCase(option, "CPB")) {
            if (!mddiShowClientCapability()) return false;
            ++i;
        } else if (EqualNoCase(option, "CLRQ")) {
            if (!mddiShowClientStatus()) return false;
            ++i;
        } else if (EqualNoCase(option, "HIB")) {
            if (EqualNoCase(next, "EN") || EqualNoCase(next, "ENABLE"))
                Hibernate();
            else if (EqualNoCase(next, "DIS") || EqualNoCase(next, "DISABLE"))
                WakeLink();
            else
                return ShowHibernation();
            // Skips the word EN or DIS as well. HIB without either has returned above with the
            // status, so words after it aren't looked at.
            i += 2;
        } else if (EqualNoCase(option, "RTD")) {
            return MeasureRoundTrip();
        } else if (EqualNoCase(option, "WAKE")) {
            return PollWake(next);
        } else if (EqualNoCase(option, "MBPS")) {
            return SetDataRate(next);
        } else if (EqualNoCase(option, "PACKET")) {
            return WalkPackets(next);
        } else if (EqualNoCase(option, "WVP")) {
            // Shifts the arguments so that WVP becomes argv[0], the position from which ParseWvp
            // counts. The transfer takes all the remaining words, so nothing can be chained after
            // it.
            return WriteVideoPackets(argc - i, argv + i);
        } else {
            return PrintMddiHelp();
        }
    }
    return true;
}
