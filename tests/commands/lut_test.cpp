/*
 * Runs the L command against a small model of a colour table behind an index and a data register,
 * and checks the table, the printed text and the register traffic. The fixture puts the model's
 * two 16-bit handlers into a copy of the recording transport, so register accesses reach gLutWords
 * as well as the call log. Tests preload the table with SetEntry or FillDistinct, issue a command
 * line through Run and compare through Entry. The table is a global that outlives each test, so
 * SetUp clears it.
 */
#include "commands/lut.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "hal/hal.h"
#include "tests/commands/command_test.h"

namespace {

constexpr uint32_t kDisplayMode0 = 0x600;
constexpr uint32_t kLutBypass = 0x20;
constexpr uint32_t kLutIndex = 0x64C;
constexpr uint32_t kLutData = 0x650;

// The controller's side of the table on the recording transport: the data
// register reaches the word the index register selects, only while the
// bypass bit is clear.
std::array<uint16_t, 512> gLutWords;

bool LutReachable() {
    return (fake_transport::Register(kDisplayMode0, 0xFFFF) & kLutBypass) == 0;
}
// While the bypass bit is set a data read gives 0 instead of the entry, so a command that reads
// without opening the table first prints or saves wrong colours.
uint32_t LutRead16(uint32_t reg) {
    const uint32_t value = fake_transport::ReadReg<uint16_t>(reg);
    if (reg != kLutData) return value;
    return LutReachable() ? gLutWords[fake_transport::Register(kLutIndex, 0x1FF)] : 0;
}
// The register is written before the table is touched, so an index write is in force for the data
// access after it. A data write does not advance the index, so each word needs an index write of
// its own. With the bypass set, the word is dropped.
void LutWrite16(uint32_t reg, uint32_t value) {
    fake_transport::WriteReg<uint16_t>(reg, value);
    if (reg == kLutData && LutReachable())
        gLutWords[fake_transport::Register(kLutIndex, 0x1FF)] = static_cast<uint16_t>(value);
}
HalTransport LutTransport() {
    HalTransport t = kRecordingTransport;
    t.readReg16 = LutRead16;
    t.writeReg16 = LutWrite16;
    return t;
}
const HalTransport kLutTransport = LutTransport();

// An entry takes two words: green in the high byte and red in the low byte of the first, blue in
// the low byte of the second. Words 3412h and 0056h give 123456h.
uint32_t Entry(int e) {
    return (gLutWords[2 * e] & 0xFF) << 16 | (gLutWords[2 * e] >> 8) << 8 |
           (gLutWords[2 * e + 1] & 0xFF);
}
// The inverse of Entry. The red shift is not masked, so rgb must fit in 24 bits or the excess
// would run into the green byte. It fills the array directly, so the bypass bit has no effect here
// and no HAL call is made.
void SetEntry(int e, uint32_t rgb) {
    gLutWords[2 * e] = static_cast<uint16_t>((rgb >> 8 & 0xFF) << 8 | rgb >> 16);
    gLutWords[2 * e + 1] = static_cast<uint16_t>(rgb & 0xFF);
}
// A table whose every entry differs in every component.
void FillDistinct() {
    // Red counts up, green counts down and blue is the index XOR 5Ah: entry 0 is 00FF5A, entry 1
    // is 01FE5B and entry FFh is FF00A5. An entry that moves by even one place therefore shows up
    // in each component.
    for (int e = 0; e < kLutEntries; ++e)
        SetEntry(e, static_cast<uint32_t>(e) << 16 | static_cast<uint32_t>(255 - e) << 8 |
                        static_cast<uint32_t>(e ^ 0x5A));
}

class LutCommandTest : public CommandTest {
  protected:
    void SetUp() override {
        CommandTest::SetUp();
        // This must follow the base SetUp, which installs the plain recording transport and would
        // otherwise replace the table model.
        halInstallTransport(kLutTransport, 1);
        gLutWords.fill(0);
    }
    void Bypass(bool on) { gFakeBoard.registers[kDisplayMode0] = on ? kLutBypass : 0; }
    // Reports the bit as it stands now, so callers compare it with the state they set: a command
    // that started with the bypass clear must leave it clear.
    bool BypassRestored() const {
        return (fake_transport::Register(kDisplayMode0, 0xFFFF) & kLutBypass) != 0;
    }
};

TEST_F(LutCommandTest, ReadAndWriteOneEntry) {
    struct Case {
        const char* line;
        uint32_t before, after;
        const char* output;
    };
    // A dot keeps the old component: A1B2C3 with ". 34 ." becomes A134C3. Numbers are hexadecimal
    // unless marked, so 10t is stored as 0A.
    const Case cases[] = {
        {"l 0c ff ff ff", 0x123456, 0xFFFFFF, "       L[0C] < FF  FF  FF\n"},
        {"l 0c . 34 .", 0xA1B2C3, 0xA134C3, "       L[0C] < A1  34  C3\n"},
        {"l 0c 1 . .", 0xA1B2C3, 0x01B2C3, "       L[0C] < 01  B2  C3\n"},
        {"l 0c . . 7", 0xA1B2C3, 0xA1B207, "       L[0C] < A1  B2  07\n"},
        {"l 0c", 0xA1B2C3, 0xA1B2C3, "       L[0C] > A1  B2  C3\n"},
        {"L1A c 10t 0 0", 0, 0x0A0000, "       L[0C] < 0A  00  00\n"},
    };
    for (const Case& c : cases) {
        // Each line runs with the table open and with it bypassed. The entry must come out the
        // same both ways, and only the bypassed run prints the warning.
        for (bool bypass : {false, true}) {
            gLutWords.fill(0);
            SetEntry(0x0C, c.before);
            Bypass(bypass);
            EXPECT_TRUE(Run(c.line)) << c.line;
            const std::string warning =
                bypass ? "Warning: Display glitch will occur when the LUT is disabled for reg "
                         "access.\n\n"
                       : "";
            EXPECT_EQ(Output(), warning + c.output) << c.line;
            EXPECT_EQ(Entry(0x0C), c.after) << c.line << " bypass " << bypass;
            EXPECT_EQ(BypassRestored(), bypass) << c.line;
            for (int e = 0; e < kLutEntries; ++e)
                if (e != 0x0C) {
                    EXPECT_EQ(Entry(e), 0u) << c.line << " entry " << e;
                }
        }
    }
}

// The words of one entry, as the table's two registers take them.
TEST_F(LutCommandTest, WriteSequenceOpensAndClosesAccess) {
    Bypass(true);
    ASSERT_TRUE(Run("l 3 12 34 56"));
    std::vector<HalCall> lut;
    for (const HalCall& call : Calls())
        if (call.op == "writeReg16" && (call.a == kLutIndex || call.a == kLutData))
            lut.push_back(call);
    // Entry 3 lies in words 6 and 7. Red 12 and green 34 share the first word as 3412h, and blue
    // 56 has the second to itself.
    const std::vector<HalCall> expected = {{"writeReg16", kLutIndex, 6},
                                           {"writeReg16", kLutData, 0x3412},
                                           {"writeReg16", kLutIndex, 7},
                                           {"writeReg16", kLutData, 0x56}};
    EXPECT_EQ(lut, expected);
    // The bypass is cleared before the first table access and set after the last.
    size_t cleared = 0, firstLut = 0, lastLut = 0, restored = 0;
    // Positions are stored as index plus one, so 0 means the access was not seen.
    for (size_t i = 0; i < Calls().size(); ++i) {
        const HalCall& call = Calls()[i];
        if (call.op == "writeReg16" && call.a == kDisplayMode0)
            (call.b & kLutBypass ? restored : cleared) = i + 1;
        if (call.a == kLutData) {
            if (!firstLut) firstLut = i + 1;
            lastLut = i + 1;
        }
    }
    EXPECT_TRUE(cleared && cleared < firstLut && lastLut < restored);
}

TEST_F(LutCommandTest, ArgumentErrorsWriteNothing) {
    struct Case {
        const char* line;
        const char* output;
    };
    const Case cases[] = {
        {"l 100", "ERROR: LUT index is greater than FF.\n"},
        {"l 100 1 2 3", "ERROR: LUT index is greater than FF.\n"},
        {"l zz", "ERROR: Invalid parameter for L command.\n"},
        {"l 0 1", "ERROR: Require all three arguments (red green blue) for L command."},
        {"l 0 1 2", "ERROR: Require all three arguments (red green blue) for L command."},
        {"l 0 q 1 1", "ERROR: Invalid color parameters for L command."},
        {"l 0 1 2 q", "ERROR: Invalid color parameters for L command."},
        {"l 0 1ff 0 0", "ERROR: LUT color component '1ff' is greater than FF.\n"},
        {"l 0 0 0 100", "ERROR: LUT color component '100' is greater than FF.\n"},
    };
    FillDistinct();
    // The whole table is compared, while the search through the calls also catches a data write
    // that happens to store the value already there.
    const auto before = gLutWords;
    for (const Case& c : cases) {
        EXPECT_FALSE(Run(c.line)) << c.line;
        EXPECT_EQ(Output(), c.output) << c.line;
        EXPECT_EQ(gLutWords, before) << c.line;
        for (const HalCall& call : Calls())
            EXPECT_FALSE(call.op == "writeReg16" && call.a == kLutData) << c.line;
    }
}

TEST_F(LutCommandTest, InitAndZeroForms) {
    struct Case {
        const char* word;
        uint32_t (*expected)(uint32_t e, uint32_t old);
    };
    // Each function gives the expected colour from the index and the old colour. For entry 1,
    // 01FE5B, INITGREEN gives 01015B and ZEROGREEN gives 01005B.
    const Case cases[] = {
        {"init", [](uint32_t e, uint32_t) { return e << 16 | e << 8 | e; }},
        {"INITRED", [](uint32_t e, uint32_t old) { return (old & 0x00FFFF) | e << 16; }},
        {"InitGreen", [](uint32_t e, uint32_t old) { return (old & 0xFF00FF) | e << 8; }},
        {"initblue", [](uint32_t e, uint32_t old) { return (old & 0xFFFF00) | e; }},
        {"zero", [](uint32_t, uint32_t) { return 0u; }},
        {"zerored", [](uint32_t, uint32_t old) { return old & 0x00FFFF; }},
        {"zerogreen", [](uint32_t, uint32_t old) { return old & 0xFF00FF; }},
        {"zeroblue", [](uint32_t, uint32_t old) { return old & 0xFFFF00; }},
    };
    for (const Case& c : cases) {
        FillDistinct();
        std::array<uint32_t, kLutEntries> old;
        for (int e = 0; e < kLutEntries; ++e)
            old[e] = Entry(e);
        EXPECT_TRUE(Run(std::string("l ") + c.word)) << c.word;
        EXPECT_EQ(Output(), "") << c.word;
        for (int e = 0; e < kLutEntries; ++e)
            ASSERT_EQ(Entry(e), c.expected(static_cast<uint32_t>(e), old[e]))
                << c.word << " entry " << e;
    }
    // After ZERO, INITGREEN leaves red and blue 0 and green the index.
    ASSERT_TRUE(Run("l zero"));
    ASSERT_TRUE(Run("l initgreen"));
    EXPECT_EQ(Entry(0x80), 0x008000u);
}

TEST_F(LutCommandTest, DumpShowsEightEntriesALine) {
    FillDistinct();
    ASSERT_TRUE(Run("l"));
    std::istringstream lines(Output());
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, "");
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, "L[00]  00FF5A  01FE5B  02FD58  03FC59  04FB5E  05FA5F  06F95C  07F85D");
    std::string last = line;
    // Starts at 1 because the first row has been read already. 256 entries at eight a row make 32
    // rows, the last one starting at F8h.
    int rows = 1;
    while (std::getline(lines, line)) {
        last = line;
        ++rows;
    }
    EXPECT_EQ(rows, 32) << Output();
    EXPECT_EQ(last, "L[F8]  F807A2  F906A3  FA05A0  FB04A1  FC03A6  FD02A7  FE01A4  FF00A5");
}

TEST_F(LutCommandTest, SaveWritesEveryEntryAndReportsSuccess) {
    char folder[] = "/tmp/tesk-lut-XXXXXX";
    // mkdtemp writes the generated name over the X characters, so folder has to be a writable
    // array.
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/lut.txt";
    FillDistinct();
    EXPECT_TRUE(Run("l " + path));
    EXPECT_EQ(Output(), path + "  File write.\n");
    std::ifstream file(path);
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(file, line))
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 256u);
    // A saved line has the form of an L command: the index, then red, green and blue.
    EXPECT_EQ(lines[0], "L 00 00 FF 5A");
    EXPECT_EQ(lines[255], "L FF FF 00 A5");

    const std::string missing = std::string(folder) + "/no/such/lut.txt";
    EXPECT_FALSE(Run("l " + missing));
    EXPECT_EQ(Output(), "ERROR: Could not open file '" + missing + "' for binary writing.\n");
    // The file goes first, since rmdir removes only an empty directory.
    unlink(path.c_str());
    rmdir(folder);
}

// Keys: RIGHT ESC[C, LEFT ESC[D, RETURN \r.
TEST_F(LutCommandTest, CycleRotatesWithTheKeys) {
    const std::string kBanner = "Programming LUT...\nPress right arrow to step forward, left arrow "
                                "to step backward,\nReturn to continue and other keys to exit\n";
    struct Case {
        const char* line;
        const char* keys;
        int shift;      // entry e ends with the value entry e - shift had
        uint32_t moved; // the components that move
        bool workaround = false;
    };
    // With workaroundX set, one right arrow turns the full table by 8 entries, but a single
    // component still by 1. A lone RETURN steps forward, as no arrow has set a direction yet.
    const Case cases[] = {
        {"l cycle", "\x1b[Cx", 1, 0xFFFFFF},
        {"l cycle", "\x1b[C\x1b[Cx", 2, 0xFFFFFF},
        {"l cycle", "\x1b[Dx", -1, 0xFFFFFF},
        {"l cycle", "\x1b[C\x1b[Dx", 0, 0xFFFFFF},
        {"l cyclered", "\x1b[Cx", 1, 0xFF0000},
        {"l cyclegreen", "\x1b[Dx", -1, 0x00FF00},
        {"l cycleblue", "\x1b[C\x1b[C\x1b[Cq", 3, 0x0000FF},
        // RETURN goes on in the last direction; here the next key stops it.
        {"l cycle", "\x1b[D\rx", -2, 0xFFFFFF},
        // Piped input that ends stops RETURN's turning and then the command.
        {"l cycle", "\r", 1, 0xFFFFFF},
        {"l cycle", "x", 0, 0xFFFFFF},
        {"l cycle", "\x1b[Cx", 8, 0xFFFFFF, true},
        {"l cyclered", "\x1b[Cx", 1, 0xFF0000, true},
    };
    for (const Case& c : cases) {
        FillDistinct();
        std::array<uint32_t, kLutEntries> old;
        for (int e = 0; e < kLutEntries; ++e)
            old[e] = Entry(e);
        gShell.workaroundX = c.workaround;
        EXPECT_TRUE(Run(c.line, c.keys)) << c.line << " " << c.keys;
        EXPECT_EQ(Output(), kBanner);
        for (int e = 0; e < kLutEntries; ++e) {
            // Adding kLutEntries keeps the dividend from going negative. With shift 1, entry 0
            // takes the old entry 255; with shift -1, entry 255 takes the old entry 0.
            const uint32_t from = old[(e - c.shift + kLutEntries) % kLutEntries];
            // Components outside the mask must stay in place: after CYCLERED with one right arrow,
            // entry 1 has red 00 from entry 0 but keeps its own FE and 5B.
            ASSERT_EQ(Entry(e), (old[e] & ~c.moved) | (from & c.moved))
                << c.line << " keys " << c.keys << " entry " << e;
        }
    }
}

TEST_F(LutCommandTest, HelpTouchesNothing) {
    // With the bypass set, opening the table would take a register write, and the empty call list
    // shows that help makes no HAL call at all.
    Bypass(true);
    EXPECT_TRUE(Run("l ?"));
    EXPECT_TRUE(
        OutputStartsWith("\n L Index [Red Green Blue] [INIT|ZERO|CYCLE[RED|GREEN|BLUE]]\n"));
    EXPECT_TRUE(Calls().empty());
}

} // namespace
