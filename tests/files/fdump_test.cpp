// FDUMP, MFDUMP, BDUMP and FSIZE through the recording transport and the
// recording MDDI client: what is read from the controller and every byte of
// the files written.
#include "files/fdump.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "expr/variables.h"
#include "tests/fakes/mddi_recording.h"
#include "tests/files/file_command_test.h"

namespace {

using CallList = std::vector<HalCall>;

// Each value gives its low 16 bits, low byte first, so 0x4140 becomes the bytes 40h 41h. Higher
// bits are dropped, so a 32-bit unit is passed as two halves with the low one first: 0x1234 is
// written {0x1234, 0}.
std::string Le16(std::initializer_list<uint32_t> values) {
    std::string bytes;
    for (uint32_t v : values) {
        bytes += static_cast<char>(v & 0xFF);
        bytes += static_cast<char>(v >> 8 & 0xFF);
    }
    return bytes;
}

// Puts a known pattern into display memory before each test. The expected file contents and
// addresses below are worked out from it.
class FdumpTest : public FileCommandTest {
  protected:
    void SetUp() override {
        FileCommandTest::SetUp();
        std::string pattern;
        // The byte at 0x100 + i is 0x40 + i, so a value can be read off its address: the 16-bit
        // unit at 0x110 is 0x5150. The pattern ends at 0x13F, and the recording transport reads
        // bytes that were never stored as 0.
        for (int i = 0; i < 64; ++i)
            pattern += static_cast<char>(0x40 + i);
        SetMemory(0x100, pattern);
    }
    // FSIZE's outcome, with its result value in *value.
    bool RunFsize(const std::string& line, ExprValue* value) {
        // The lambda captures nothing, so the result leaves through the static gFsizeValue. It is
        // copied whether the command succeeds or not. If the handler is not reached, *value
        // receives the result of an earlier call, so look at the returned bool first.
        const bool ok = Run(line, "", [](int argc, char** argv, ExprValue* result) {
            const bool done = CmdFsize(argc, argv, result);
            gFsizeValue = *result;
            return done;
        });
        *value = gFsizeValue;
        return ok;
    }
    static inline ExprValue gFsizeValue;
};

TEST_F(FdumpTest, ArgumentErrorsReadNothingAndWriteNoFile) {
    // %s takes the place of the file name. The rows cover a missing argument, an unreadable one, a
    // readable one that is out of range (nTimes 0), and options that are valid alone but not
    // together, such as SW without SO.
    const Refusal cases[] = {
        {"fdump %s MEM", "ERROR: FDUMP requires a minimum of four arguments.\n"},
        {"fdump %s MEM zz L4", "ERROR: 'zz' isn't a valid start address.\n"},
        {"fdump %s MEM 10 4", "ERROR: '4' isn't a valid end address or length.\n"},
        {"fdump %s MEM 10 *", "ERROR: '*' isn't a valid end address or length.\n"},
        {"fdump %s MEM 10 .", "ERROR: '.' isn't a valid end address or length.\n"},
        {"fdump %s MEM 0 L4 0", "ERROR: nTimes must be greater than 0.\n"},
        {"fdump %s MEM 0 L4 N=zz", "ERROR: 'N=zz' isn't valid for nTimes.\n"},
        {"fdump %s MEM 0 L4 N=*", "ERROR: 'N=*' isn't valid for nTimes.\n"}, // no file end
        {"fdump %s MEM 0 L4 SW=0", "ERROR: 'SW=0' isn't valid for SW.\n"},
        {"fdump %s MEM 0 L4 SO=zz", "ERROR: 'SO=zz' isn't valid for SO.\n"},
        {"fdump %s MEM 0 L4 FN=zz", "ERROR: 'FN=zz' isn't valid for Format Number.\n"},
        {"fdump %s MEM 0 L4 WF=24", "ERROR: 'WF=24' isn't valid for File Datawidth.\n"},
        {"fdump %s MEM 0 L4 A=yes", "ERROR: 'A=yes' isn't valid.\n"},
        {"fdump %s MEM 0 L4 B:x", "ERROR: 'B:x' isn't valid.\n"},
        {"fdump %s MEM 0 L4 D=zz", "ERROR: 'D=zz' isn't valid for Delay.\n"},
        {"fdump %s MEM 0 L4 F=zz", "ERROR: 'F=zz' isn't valid for data input format.\n"},
        {"fdump %s MEM 0 L4 F=3", "ERROR: invalid data input format.\n"},
        {"fdump %s MEM 0 L4 F=4 FN=3", "ERROR: invalid data input format.\n"},
        {"fdump %s MEM 0 L4 H=zz", "ERROR: 'H=zz' isn't valid for Height.\n"},
        {"fdump %s MEM 0 L4 W=zz", "ERROR: 'W=zz' isn't valid for Width.\n"},
        {"fdump %s ROM 0 L4", "ERROR: FDUMP requires MEM, REG or SYS specifier.\n"},
        {"fdump %s MEM 0 L4 SW=4", "ERROR: Rectangle mode requires SW and SO to be specified.\n"},
        {"fdump %s MEM 0 L4 SO=4", "ERROR: Rectangle mode requires SW and SO to be specified.\n"},
    };
    ExpectRefusals(cases, "out.bin");
    // The unit width is part of the command word, so a suffix other than 8, 16 or 32 is refused as
    // an unknown command and not as a bad argument.
    EXPECT_FALSE(Run("fdump12 " + Q("out.bin") + " MEM 0 L4", "", CmdFdump));
    EXPECT_EQ(Out(), "ERROR: 'fdump12' isn't a valid command.\n");
}

TEST_F(FdumpTest, PictureFilesNeedTheirSizeFormatAndBurst) {
    const Refusal ppm[] = {
        {"fdump16 %s MEM 0 L4 W=2 H=1",
         "ERROR: Width, height and format must be specified for PPM file.\n"},
        {"fdump16 %s MEM 0 L4 W=2 H=0",
         "ERROR: Width, height and format must be specified for PPM file.\n"},
    };
    // The extension alone makes the dump a picture. W and H without F are refused, and so is a
    // height of 0.
    ExpectRefusals(ppm, "pic.ppm");
    const Refusal hex[] = {
        {"fdump16 %s MEM 0 L4 H=2", "ERROR: Width, height and format must be specified for HEX "
                                    "file.\n"},
    };
    // The upper-case extension gets the HEX message too, so the file type is matched without
    // regard to case.
    ExpectRefusals(hex, "pic.HEX");
    // F= sets the format register before the file name is looked at.
    const Refusal burst[] = {
        {"fdump16 %s MEM 0 L4 W=2 H=1 F=0 B=OFF", "ERROR: Burst mode must be enabled for PPM "
                                                  "file.\n"},
    };
    // The 2 allows for the two register modifications that F= makes before the refusal, one for
    // each field of register 400h.
    ExpectRefusals(burst, "pic.ppm", 2);
}

TEST_F(FdumpTest, NulReadsAndWritesNothing) {
    // NUL drops the output but not the input: the block is still read from the board, which the
    // call list below checks. L100 is hexadecimal, so 256 bytes are read.
    Ok("fdump NUL MEM 0 L100");
    EXPECT_EQ(Out(), "Memory->NUL  Delay=0us Start=00000h Len=00100h Data=8 bits\n"
                     "nTimes=1\n"
                     "Mode=LINEAR\n");
    EXPECT_EQ(Calls(), (CallList{{"readMemBlock8", 0, 0x100}}));
}

TEST_F(FdumpTest, MemoryToRawFiles) {
    // Each row holds the command, the transport calls it must make and the resulting file. L
    // counts units, so L3 with fdump16 is six bytes. A plain second number is an inclusive end
    // address: 104 to 107 is four bytes, which is one 32-bit unit.
    ExpectDumps(
        {
            {"fdump16 %s MEM 100 L3",
             {{"readMemBlock16", 0x100, 3}},
             Le16({0x4140, 0x4342, 0x4544})},
            // nTimes block reads, each replacing the last: one copy is written.
            {"fdump16 %s M 100 L2 N=3 D=1",
             {{"readMemBlock16", 0x100, 2},
              {"readMemBlock16", 0x100, 2},
              {"readMemBlock16", 0x100, 2}},
             Le16({0x4140, 0x4342})},
            {"fdump32 %s MEM 104 107", {{"readMemBlock32", 0x104, 1}}, "DEFG"},
            // Single reads: every pass is written.
            {"fdump16 %s MEM 100 L2 2 B=OFF",
             {{"readMem16", 0x100},
              {"readMem16", 0x102},
              {"readMem16", 0x100},
              {"readMem16", 0x102}},
             Le16({0x4140, 0x4342, 0x4140, 0x4342})},
            // WF=16 from 32-bit units keeps the low halves.
            {"fdump32 %s MEM 100 L2 WF=16", {{"readMemBlock32", 0x100, 2}}, Le16({0x4140, 0x4544})},
            // WF=32 from 16-bit units doubles the data: each value zero-extended.
            {"fdump16 %s MEM 100 L2 WF=32",
             {{"readMemBlock16", 0x100, 2}},
             Le16({0x4140, 0, 0x4342, 0})},
            {"fdump8 %s MEM 100 L2 WF=32", {{"readMemBlock8", 0x100, 2}}, Le16({0x40, 0, 0x41, 0})},
        },
        "out.bin");
    // A=ON adds to what the last row of the table left in out.bin, the eight bytes of the fdump8
    // dump with WF=32. A change to that row changes this expectation too.
    Ok("fdump16 " + Q("out.bin") + " MEM 100 L1 A=ON");
    EXPECT_EQ(Get("out.bin"), Le16({0x40, 0, 0x41, 0, 0x4140}));
    // Without A=ON the file is replaced, so the ten bytes from before shrink to two.
    Ok("fdump16 " + Q("out.bin") + " MEM 100 L1");
    EXPECT_EQ(Get("out.bin"), Le16({0x4140}));
}

TEST_F(FdumpTest, RectangleReadsLinesApart) {
    Ok("fdump16 " + Q("out.bin") + " MEM 100 L5 SW=2 SO=8");
    EXPECT_EQ(Out(), "Memory->out.bin  Delay=0us Start=00100h Len=00005h Data=16 bits\n"
                     "nTimes=1\n"
                     "Mode=RECT RectWidth=2 RectOffset=8\n");
    EXPECT_EQ(Calls(), (CallList{{"readMemBlock16", 0x100, 2},
                                 {"readMemBlock16", 0x110, 2},
                                 {"readMemBlock16", 0x120, 1}}));
    EXPECT_EQ(Get("out.bin"), Le16({0x4140, 0x4342, 0x5150, 0x5352, 0x6160}));
    // Single reads must walk the same rectangle: the third unit is the first of the second line,
    // at 0x110 and not at 0x104.
    Ok("fdump16 " + Q("out.bin") + " MEM 100 L3 SW=2 SO=8 B=OFF");
    EXPECT_EQ(Calls(),
              (CallList{{"readMem16", 0x100}, {"readMem16", 0x102}, {"readMem16", 0x110}}));
    EXPECT_EQ(Get("out.bin"), Le16({0x4140, 0x4342, 0x5150}));
}

TEST_F(FdumpTest, RegistersToRawFiles) {
    gFakeBoard.registers = {{0x100, 0x1234}, {0x102, 0x5678}, {0x104, 0x9ABC}};
    // Burst reads answer 0x100, 0x101 and so on, cut to the unit, so the 8-bit burst gives 0, 1,
    // 2, 3. A delay or B=OFF rules the burst out, and the register is then read singly, once for
    // each pass. Over a longer range the index moves by the unit size, from 100h to 102h. Strings
    // with zero bytes are built with a length, as they would otherwise end at the first zero.
    ExpectDumps(
        {
            // One unit and no delay: the data port, nTimes values in one burst.
            {"fdump16 %s REG 418 L1 N=3",
             {{"readRegBurst16", 0x418, 3}},
             Le16({0x100, 0x101, 0x102})},
            {"fdump %s R 418 L1 4", {{"readRegBurst8", 0x418, 4}}, std::string("\0\1\2\3", 4)},
            {"fdump16 %s REG 100 L3",
             {{"readReg16", 0x100}, {"readReg16", 0x102}, {"readReg16", 0x104}},
             Le16({0x1234, 0x5678, 0x9ABC})},
            {"fdump16 %s REG 100 L1 D=5 N=2",
             {{"readReg16", 0x100}, {"readReg16", 0x100}},
             Le16({0x1234, 0x1234})},
            {"fdump32 %s REG 100 L1 B=OFF", {{"readReg32", 0x100}}, Le16({0x1234, 0})},
            // WF=8: the low bytes of the 16-bit values.
            {"fdump16 %s REG 418 L1 N=2 WF=8",
             {{"readRegBurst16", 0x418, 2}},
             std::string("\0\1", 2)},
        },
        "out.bin");
    // The report of this register dump has no Delay field and no Mode line, unlike the reports of
    // memory dumps.
    EXPECT_TRUE(Run("fdump16 " + Q("out.bin") + " REG 100 L1 B=OFF"));
    EXPECT_EQ(Out(), "Register->out.bin  Start=00100h Len=00001h Data=16 bits\nnTimes=1\n");
}

// The data port's burst fills a buffer of nTimes units, however short the
// length; more values than the length are read and all of them written.
TEST_F(FdumpTest, DataPortBufferHoldsEveryValue) {
    // N is read as decimal here, while start and length are hexadecimal: 3000 values of two bytes
    // make the 6000 bytes checked below.
    Ok("fdump16 " + Q("out.bin") + " REG 418 L1 N=3000");
    const std::string file = Get("out.bin");
    ASSERT_EQ(file.size(), 6000u);
    // The values run from 0x100 to 0xCB7, so the high byte changes along the way and a buffer that
    // was too short or reused would show. The casts to uint8_t keep bytes of 80h and above from
    // being sign-extended.
    for (uint32_t i = 0; i < 3000; ++i)
        ASSERT_EQ(static_cast<uint8_t>(file[2 * i]) | static_cast<uint8_t>(file[2 * i + 1]) << 8,
                  static_cast<int>((0x100 + i) & 0xFFFF));
}

TEST_F(FdumpTest, ThirtyTwoBitDataPortIsRefused) {
    // One unit without a delay selects the burst, which 32-bit units do not have. WF=16 narrows
    // the file's data only and does not change the width of the read, so it does not help. The
    // report is already printed when the refusal comes, but the board has not been touched.
    EXPECT_FALSE(Run("fdump32 " + Q("out.bin") + " REG 418 L1 N=256t WF=16"));
    EXPECT_EQ(Out(), "Register->out.bin  Start=00418h Len=00001h Data=32 bits\nnTimes=256\n"
                     "\nError: 32 bit register burst reads not supported\n");
    EXPECT_EQ(Calls(), CallList{});
}

TEST_F(FdumpTest, FormatOptionsSetTheHostFormatRegister) {
    // FN lands in bits 4 to 6 as its value less one, so FN=4 gives 0x30, and a missing FN gives 0.
    // F goes into bits 0 to 2 unchanged.
    struct Case {
        const char* options;
        uint32_t numberBits, family;
    } cases[] = {{"F=0", 0, 0}, {"F=1 FN=4", 0x30, 1}, {"F=2 FN=3", 0x20, 2},
                 {"F=4", 0, 4}, {"F=4 FN=2", 0x10, 4}, {"F=6 FN=2", 0x10, 6}};
    for (const Case& c : cases) {
        const std::string line = "fdump NUL REG 100 L1 B=OFF " + std::string(c.options);
        Ok(line);
        // Two modifications and one register read. The assertion stops the test before Calls() is
        // indexed beyond its end.
        ASSERT_EQ(Calls().size(), 3u) << line;
        EXPECT_EQ(Calls()[0], (HalCall{"modifyReg16", 0x400, 0x70, c.numberBits})) << line;
        EXPECT_EQ(Calls()[1], (HalCall{"modifyReg16", 0x400, 0x07, c.family})) << line;
    }
    // F=1 FN=5 is the 32-bit host format: 32-bit units, and for REG one unit.
    Ok("fdump NUL REG 100 L8 F=1 FN=5 B=OFF");
    // The plain command word means 8-bit units, so a 32-bit read here shows that the format
    // overrides the word. Despite L8 there is one read after the two modifications.
    EXPECT_EQ(Calls().back(), (HalCall{"readReg32", 0x100}));
    EXPECT_EQ(Calls().size(), 3u);
}

TEST_F(FdumpTest, PpmAndHexPictures) {
    // 160 x 120 of R565.RGB: black, white, red and green pixels in turn.
    std::string memory;
    // The top five bits are red, the middle six green and the low five blue, so 0xF800 is full red
    // and 0x07E0 full green.
    const uint32_t colours[] = {0x0000, 0xFFFF, 0xF800, 0x07E0};
    for (int i = 0; i < 160 * 120; ++i)
        memory += Le16({colours[i % 4]});
    SetMemory(0, memory);
    // L4B00 is 19200 units, exactly 160 x 120 pixels of 16 bits. W and H are read as decimal.
    Ok("fdump16 " + Q("pic.ppm") + " MEM 0 L4B00 W=160 H=120 F=0");
    EXPECT_EQ(Calls(), (CallList{{"modifyReg16", 0x400, 0x70, 0},
                                 {"modifyReg16", 0x400, 7, 0},
                                 {"readMemBlock16", 0, 0x4B00}}));
    const std::string ppm = Get("pic.ppm");
    const std::string header = "P6\n160 120\n255\n";
    ASSERT_EQ(ppm.size(), header.size() + 160 * 120 * 3);
    EXPECT_EQ(ppm.substr(0, header.size()), header);
    auto px = [&](int i, int c) { return static_cast<uint8_t>(ppm[header.size() + 3 * i + c]); };
    // Each start is a multiple of four and so falls on a black pixel. 19196 begins the last group
    // of four, which checks that the picture is converted to its end.
    for (int i : {0, 4, 19196}) {
        EXPECT_EQ(px(i, 0) | px(i, 1) | px(i, 2), 0) << i;
        // The bounds accept either way of widening a colour to 8 bits: a full five-bit value
        // becomes F8h when shifted and FFh when its bits are repeated. Green has six bits, hence
        // FCh below.
        EXPECT_GE(px(i + 1, 0) & px(i + 1, 1) & px(i + 1, 2), 0xF8) << i;
        EXPECT_TRUE(px(i + 2, 0) >= 0xF8 && px(i + 2, 1) == 0 && px(i + 2, 2) == 0) << i;
        EXPECT_TRUE(px(i + 3, 0) == 0 && px(i + 3, 1) >= 0xFC && px(i + 3, 2) == 0) << i;
    }
    // HEX: the bytes as they are, 16 a line.
    SetMemory(0x10000, "@ABCDEFGHIJKLMNOPQ");
    // Nine 16-bit units make 18 bytes: a full line of 16 that ends in CR LF, then two bytes with
    // no line end after them. A space follows each byte, the last of a line included.
    Ok("fdump16 " + Q("pic.hex") + " MEM 10000 L9 W=3 H=3 F=0");
    EXPECT_EQ(Get("pic.hex"), "40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F \r\n"
                              "50 51 ");
    // Single register reads gathered into the picture.
    gFakeBoard.registers = {{0x10, 0xF800}, {0x12, 0x001F}};
    Ok("fdump16 " + Q("two.ppm") + " REG 10 L2 W=2 H=1 F=0");
    const std::string two = Get("two.ppm");
    // The header "P6\n2 1\n255\n" takes 11 bytes and the two pixels take 6. Byte 11 is therefore
    // the red of the first pixel, and byte 16 the blue of the second.
    ASSERT_EQ(two.size(), 11u + 6u);
    EXPECT_GE(static_cast<uint8_t>(two[11]), 0xF8);
    EXPECT_GE(static_cast<uint8_t>(two[16]), 0xF8);
}

TEST_F(FdumpTest, AFailedPictureDumpCreatesNoFileAndKeepsAnOldOne) {
    const char* refusal = "ERROR: A 2 x 5 image needs 30 bytes of data, 20 given.\n";
    for (const char* name : {"pic.hex", "pic.ppm"}) {
        // L14 is 20 bytes, while 2 x 5 pixels in format 2 take three bytes each, 30 in all. The
        // data must be checked before the file is opened for writing, since opening it would
        // already empty the old file.
        const std::string line = "fdump " + Q(name) + " MEM 0 L14 W=2 H=5 F=2";
        EXPECT_FALSE(Run(line)) << line;
        EXPECT_NE(Out().find(refusal), std::string::npos) << Out();
        EXPECT_FALSE(Exists(name)) << name;
        Put(name, "kept");
        EXPECT_FALSE(Run(line)) << line;
        EXPECT_EQ(Get(name), "kept") << name;
    }
}

TEST_F(FdumpTest, SystemAreaOutsideTheMappedMemoryIsRefused) {
    EXPECT_FALSE(Run("fdump " + Q("out.bin") + " SYS 2000 L10"));
    // The report comes before the address check, so it is printed even though the dump is refused.
    EXPECT_EQ(Out(), "System->out.bin  Delay=0us Start=02000h Len=00010h Data=8 bits\n"
                     "nTimes=1\n"
                     "ERROR: Address 00002000h is outside the memory TESK has mapped.\n");
    EXPECT_EQ(Get("out.bin"), "");
}

TEST_F(FdumpTest, WriteFailuresAreReported) {
    // /dev/full can be opened but fails each write for lack of space. The 64 bytes are few enough
    // to wait in a stream buffer, so an error that appears only on flush or close has to be
    // reported as well. Both the block path and the single-read path are tried.
    for (const char* options : {"", " B=OFF"}) {
        const std::string line = std::string("fdump \"/dev/full\" MEM 100 L40") + options;
        EXPECT_FALSE(Run(line)) << line;
        EXPECT_NE(Out().find("ERROR: '/dev/full' file write operation failed.\n"),
                  std::string::npos)
            << Out();
    }
    EXPECT_FALSE(Run("fdump \"/no/such/folder/x.bin\" MEM 100 L4"));
    EXPECT_EQ(Out(), "ERROR: Could not open file '/no/such/folder/x.bin' for binary writing.\n");
    // The file is opened before the board is read, so a path that cannot be opened costs no
    // transport calls.
    EXPECT_EQ(Calls(), CallList{});
    // The four units match the 2 x 2 picture, so the folder is the one thing left to refuse. The
    // calls are not checked here, because F=0 has already set the format register.
    EXPECT_FALSE(Run("fdump16 \"/no/such/folder/x.ppm\" MEM 100 L4 W=2 H=2 F=0"));
    EXPECT_EQ(Out(), "ERROR: Could not open file '/no/such/folder/x.ppm' for binary writing.\n");

    // A pipe whose reader has gone.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // With the read end closed, a write to the pipe fails with EPIPE. fds[1] stays open until the
    // command has run, because the path below names that descriptor.
    close(fds[0]);
    struct sigaction ignore {
    }, previous{};
    // By default SIGPIPE would end the whole test program at the first write. When it is ignored,
    // the write returns an error that the command can report.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);
    const std::string pipePath = "/proc/self/fd/" + std::to_string(fds[1]);
    EXPECT_FALSE(Run("fdump \"" + pipePath + "\" MEM 100 L40"));
    EXPECT_NE(Out().find("file write operation failed"), std::string::npos) << Out();
    // Puts the earlier handling back for the tests that follow. The checks above are EXPECT and
    // not ASSERT, so this line is reached even when they fail.
    sigaction(SIGPIPE, &previous, nullptr);
    close(fds[1]);
}

TEST_F(FdumpTest, HelpTexts) {
    Ok("fdump16 ?");
    EXPECT_TRUE(OutputStartsWith(" fdump[8|16|32] Filename Area Start [End|Len] [Options..]\n"
                                 " Writes register or memory contents to file.\n"));
    Ok("mfdump32 ?");
    EXPECT_TRUE(OutputStartsWith(
        " mfdump[16] Filename Area Start [End|Len] [Options..]\n"
        " mfdump32 memory.bin MEM 0 L10000             ' Dumps display memory\n"
        " mfdump fifodump.bin REG 123 L1 N:16t D:10    ' Dumps FIFO from REG[123]\n"
        " Writes MDDI register or memory contents to file.\n"));
    Ok("bd ?");
    EXPECT_EQ(Out(), "\n BDUMP FileName\n");
    Ok("fsize16 ?");
    EXPECT_EQ(Out(),
              " fsize[8|16|32] filename\n\n $var = fsize file.txt\n $var = fsize file.bin\n");
}

// ---- MFDUMP -------------------------------------------------------------------

TEST_F(FdumpTest, MfdumpRefusals) {
    EXPECT_FALSE(Run("mfdump " + Q("out.bin") + " MEM 0 L4"));
    EXPECT_EQ(Out(), "ERROR: TESK is not configured for MDDI.\n");
    // Declared only after the first check, so that the refusal without an MDDI client is tested as
    // well.
    MddiBoard board;
    const Refusal cases[] = {
        {"mfdump %s MEM", "ERROR: MFDUMP requires a minimum of three arguments.\n"},
        {"mfdump %s SYS 0", "ERROR: MFDUMP requires MEM, or REG specifier.\n"},
        {"mfdump %s MEM 0 L4 D=0", "ERROR: Delay must be greater than 0.\n"},
        {"mfdump %s MEM 0 L4 N=0", "ERROR: nTimes must be greater than 0.\n"},
        {"mfdump %s MEM 0 *", "ERROR: '*' isn't a valid end address or length.\n"},
    };
    ExpectRefusals(cases, "out.bin");
}

TEST_F(FdumpTest, MfdumpThroughTheClientOperations) {
    MddiBoard board;
    // MFDUMP remembers unit, start and length for each area between calls. Without the reset, an
    // earlier test could supply the defaults used here.
    ResetMfdumpState();
    // The order of the rows matters. "MEM ." repeats the mfdump32 row, one 4-byte unit at 104h,
    // and "REG 20" takes its two units from the REG row before it. Block reads carry address,
    // count and bytes per unit. Unlike FDUMP's block reads, every pass of N=2 is written to the
    // file.
    ExpectDumps(
        {
            {"mfdump %s MEM 100 L2 N=2",
             {{"mddiReadMemBlock", 0x100, 2, 2}, {"mddiReadMemBlock", 0x100, 2, 2}},
             Le16({0x4140, 0x4342, 0x4140, 0x4342})},
            {"mfdump32 %s M 104 L1 B=OFF D=3", {{"mddiReadMem", 0x104, 0, 4}}, "DEFG"},
            {"mfdump %s REG 10 L2",
             {{"mddiReadReg", 0x10, 0, 2}, {"mddiReadReg", 0x12, 0, 2}},
             Le16({0x1240, 0x1242})},
            // Defaults of the last MFDUMP of the area: unit, start and length.
            {"mfdump %s MEM .", {{"mddiReadMemBlock", 0x104, 1, 4}}, "DEFG"},
            {"mfdump %s REG 20 N=2",
             {{"mddiReadReg", 0x20, 0, 2},
              {"mddiReadReg", 0x22, 0, 2},
              {"mddiReadReg", 0x20, 0, 2},
              {"mddiReadReg", 0x22, 0, 2}},
             Le16({0x1250, 0x1252, 0x1250, 0x1252})},
        },
        "out.bin");
    // Reports go in class SET.
    Ok("mfdump16 " + Q("out.bin") + " MEM 100 L2 A=ON");
    // Len counts bytes here: two 16-bit units are reported as 4, where FDUMP reports the number of
    // units.
    EXPECT_EQ(Out(), "Memory->out.bin  Delay=0us Start=00100h Len=00004h Data=16 bits\n"
                     "nTimes=1 Append=Yes\n");
    EXPECT_EQ(Get("out.bin"), Le16({0x1250, 0x1252, 0x1250, 0x1252, 0x4140, 0x4342}));
    // The failure point is set to the number of calls made so far, so the next client call fails
    // and the command has to pass the failure on.
    gMddiRecording.failAt = gMddiRecording.calls;
    EXPECT_FALSE(Run("mfdump " + Q("out.bin") + " MEM 100 L2"));
}

// ---- BDUMP --------------------------------------------------------------------

// Places pixel bytes the way display memory holds a picture: lines in
// groups of four, each group's lines 64 bytes apart inside 256-byte rows,
// a line's 64 pixels as 192 bytes spread over three pieces 256 bytes apart.
void StoreTiledPicture(uint32_t base, uint32_t pitch, int width, int height,
                       uint8_t (*byteOf)(int x, int y, int c)) {
    for (int i = 0; i < height; ++i)
        for (int j = 0; j < width; ++j)
            for (int c = 0; c < 3; ++c) {
                // A pixel can straddle two pieces: the bytes of pixel 21 are 63, 64 and 65, so its
                // first byte ends one piece and the other two begin the next, 256 bytes further
                // on.
                const uint32_t k = static_cast<uint32_t>(3 * (j % 64) + c); // byte of the 192
                const uint32_t address = base + static_cast<uint32_t>(i / 4) * (pitch / 64) * 256 +
                                         static_cast<uint32_t>(i % 4) * 64 +
                                         static_cast<uint32_t>(j / 64) * 768 + (k / 64) * 256 +
                                         k % 64;
                // Stored directly and not through the transport, so the picture adds nothing to
                // the recorded calls.
                gFakeBoard.memory[address] = byteOf(j, i, c);
            }
}

uint8_t PictureByte(int x, int y, int c) {
    // Steps of 3, 101 and 57 make neighbouring pixels, lines and bytes differ, so a read from a
    // nearby wrong place shows up. The sum wraps at 256.
    return static_cast<uint8_t>(x * 3 + y * 101 + c * 57 + 1);
}

void SetPictureRegisters(uint32_t base, uint32_t pitch, int width, int height, int column,
                         int line) {
    // The base is held in units of 256 bytes and the pitch in units of 32, so 0x2000 becomes 0x20
    // and 512 becomes 16. Both must be exact multiples, as the divisions drop a remainder. Width
    // and height are held less one.
    gFakeBoard.registers[0x508] = base / 256;
    gFakeBoard.registers[0x518] = pitch / 32;
    gFakeBoard.registers[0x520] = static_cast<uint32_t>(width - 1);
    gFakeBoard.registers[0x524] = static_cast<uint32_t>(height - 1);
    gFakeBoard.registers[0x528] = static_cast<uint32_t>(column);
    gFakeBoard.registers[0x52C] = static_cast<uint32_t>(line);
}

// Reads four bytes, low byte first, without checking the length: the caller makes sure that s
// reaches at + 3. The casts stop a byte of 80h or above from being sign-extended over the others.
uint32_t Le32At(const std::string& s, size_t at) {
    return static_cast<uint32_t>(
        static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8 |
        static_cast<uint8_t>(s[at + 2]) << 16 | static_cast<uint8_t>(s[at + 3]) << 24);
}

TEST_F(FdumpTest, BdumpOfTwoPixels) {
    gFakeBoard = FakeBoard{};
    // Reads of register 410h now follow the address in 408h and 40Ch. Without this they would
    // return the stored value of 410h itself, whatever the address.
    gFakeBoard.indirectMemory = true;
    SetMemory(0x2000, "\x11\x22\x33\x44\x55\x66");
    SetPictureRegisters(0x2000, 512, 2, 1, 0, 0);
    Ok("bdump " + Q("pic.bmp"));
    EXPECT_EQ(Out(), ".");
    const std::string bmp = Get("pic.bmp");
    // 54 bytes of headers, six of pixels and two of padding, as each row of a BMP file fills a
    // multiple of four bytes.
    ASSERT_EQ(bmp.size(), 62u);
    const uint8_t header[54] = {'B',  'M',  62, 0, 0, 0, 0, 0, 0, 0, 54,   0,    0, 0,
                                40,   0,    0,  0, 2, 0, 0, 0, 1, 0, 0,    0,    1, 0,
                                24,   0,    0,  0, 0, 0, 8, 0, 0, 0, 0xC4, 0x0E, 0, 0,
                                0xC4, 0x0E, 0,  0, 0, 0, 0, 0, 0, 0, 0,    0};
    EXPECT_EQ(bmp.substr(0, 54), std::string(reinterpret_cast<const char*>(header), 54));
    EXPECT_EQ(bmp.substr(54), std::string("\x11\x22\x33\x44\x55\x66\x00\x00", 8));
    // The word that ends pixel 0 starts pixel 1: three word reads in all.
    const HalCall read{"readReg16", 0x410};
    // Pixel 0 needs the words at 2000h and 2002h, pixel 1 those at 2002h and 2004h. Reading the
    // shared word again would make four reads.
    EXPECT_EQ(std::count(Calls().begin(), Calls().end(), read), 3);
    // The address goes out in two halves, the low one with bit 0 set, and the port must report
    // ready before the data is read. The recording transport ignores bit 0 when it forms the
    // address.
    const CallList firstWord = {{"writeReg16", 0x408, 0},
                                {"writeReg16", 0x40C, 0x2001},
                                {"waitRegBitsClear", 0x414, 0x10, 5000},
                                read};
    // The first six calls, as many as there are picture registers, come before the first memory
    // access.
    EXPECT_TRUE(std::equal(firstWord.begin(), firstWord.end(), Calls().begin() + 6));
}

TEST_F(FdumpTest, BdumpUndoesTheTiledLayout) {
    gFakeBoard = FakeBoard{};
    gFakeBoard.indirectMemory = true;
    const uint32_t base = 0x10000, pitch = 384; // two 64-pixel groups a line
    const int width = 70, height = 6, column = 1, line = 1;
    StoreTiledPicture(base, pitch, column + width, line + height, PictureByte);
    SetPictureRegisters(base, pitch, width, height, column, line);
    Ok("bdump " + Q("pic.bmp"));
    EXPECT_EQ(Out(), "......");
    const std::string bmp = Get("pic.bmp");
    // Adding width % 4 rounds three bytes a pixel up to a multiple of four: 210 + 2 = 212 for 70
    // pixels.
    const size_t row = 3 * width + width % 4;
    ASSERT_EQ(bmp.size(), 54 + row * height);
    EXPECT_EQ(Le32At(bmp, 18), static_cast<uint32_t>(width));
    EXPECT_EQ(Le32At(bmp, 22), static_cast<uint32_t>(height));
    // The file holds the bottom line first, so line y of the picture is row height - 1 - y of the
    // file.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(static_cast<uint8_t>(bmp[54 + (height - 1 - y) * row + 3 * x + c]),
                          PictureByte(column + x, line + y, c))
                    << "pixel " << x << ", " << y << " byte " << c;
}

TEST_F(FdumpTest, BdumpRefusals) {
    EXPECT_FALSE(Run("bdump"));
    EXPECT_EQ(Out(), "ERROR: BDUMP requires a minimum of one arguments.\n");
    EXPECT_FALSE(Run("bdump \"/no/such/folder/p.bmp\""));
    EXPECT_EQ(Out(), "ERROR: Could not open file '/no/such/folder/p.bmp' for binary writing.\n");
    // With the size registers at 0 the picture is 1 x 1, hence the single dot before the write
    // error.
    EXPECT_FALSE(Run("bdump \"/dev/full\""));
    EXPECT_EQ(Out(), ".ERROR: '/dev/full' file write operation failed.\n");
    // A memory port that never becomes ready gives no picture.
    HalTransport stuck = kRecordingTransport;
    // A copy of the recording table with one slot replaced: each wait reports a time-out and is
    // not recorded, while the other slots still record.
    stuck.waitRegBitsClear = [](uint32_t, uint32_t, uint32_t, uint32_t) { return 0u; };
    halInstallTransport(stuck, 1);
    SetPictureRegisters(0x2000, 512, 2, 1, 0, 0);
    EXPECT_FALSE(Run("bdump " + Q("pic.bmp")));
    EXPECT_EQ(Out(), ".ERROR: Timeout reading display memory at 00002000h.\n");
    // After the time-out the data register must not be read, since its content would not belong to
    // the address.
    EXPECT_EQ(std::count(Calls().begin(), Calls().end(), HalCall{"readReg16", 0x410}), 0);
}

// ---- FSIZE --------------------------------------------------------------------

TEST_F(FdumpTest, FsizeCountsUnits) {
    Put("seven.bin", std::string("1234567"));
    struct Case {
        const char* word;
        uint32_t units;
    } cases[] = {{"fsize", 7}, {"fsize8", 7}, {"fsize16", 3}, {"fsize32", 1}};
    // Units are counted whole and a remainder is dropped: seven bytes hold three 16-bit units and
    // one 32-bit unit.
    for (const Case& c : cases) {
        ExprValue value;
        EXPECT_TRUE(RunFsize(std::string(c.word) + " " + Q("seven.bin"), &value)) << c.word;
        EXPECT_EQ(value.number, c.units) << c.word;
    }
    ExprValue value;
    EXPECT_FALSE(RunFsize("fsize", &value));
    EXPECT_FALSE(RunFsize("fsize \"none.bin\"", &value));
}

TEST_F(FdumpTest, FsizeDimensions) {
    CopyFixture("ff.bmp", "pic.bmp");
    CopyFixture("ff.bmp", "seq0007.bmp");
    CopyFixture("ff.bmp", "seq0008.bmp");
    CopyFixture("ff.avi", "clip.avi");
    Put("seven.bin", std::string("1234567"));
    // The extension says BMP but the file does not start with "BM", so asking for its dimensions
    // must fail. seven.bin, with no picture extension, succeeds as 1 x 1 with 0 frames.
    Put("bad.bmp", std::string("XX123456789012345678901234567890"));
    struct Case {
        const char* name;
        uint32_t width, height, frames;
    } cases[] = {{"pic.bmp", 5, 3, 1},
                 {"seq0007.bmp", 5, 3, 2},
                 {"seq0008.bmp", 5, 3, 1},
                 {"clip.avi", 5, 3, 2},
                 {"seven.bin", 1, 1, 0}};
    // A numbered name counts the files from its own number upwards: seq0007 finds seq0008 as well
    // and gives 2 frames, while seq0008 gives 1.
    for (const Case& c : cases) {
        ExprValue value;
        // Cleared for each case, so that a variable the command failed to set cannot pass with the
        // value of the case before.
        ClearAllVariables();
        EXPECT_TRUE(RunFsize("fsize " + Q(c.name) + " $w $h $f", &value)) << c.name;
        ExprValue w, h, f;
        EXPECT_TRUE(ReadVariable("$w", 2, &w, nullptr) && ReadVariable("$h", 2, &h, nullptr) &&
                    ReadVariable("$f", 2, &f, nullptr))
            << c.name;
        EXPECT_EQ(w.number, c.width) << c.name;
        EXPECT_EQ(h.number, c.height) << c.name;
        EXPECT_EQ(f.number, c.frames) << c.name;
    }
    ExprValue value;
    EXPECT_FALSE(RunFsize("fsize " + Q("bad.bmp") + " $w", &value));
    ClearAllVariables();
}

// A size whose unit count does not fit 32 bits is refused, not wrapped; a
// picture's dimensions come from its headers alone, however large the file.
TEST_F(FdumpTest, FsizeOfHugeFiles) {
    // This is 8589934594 bytes. Halved it is 4294967297, still one more than 32 bits can count,
    // but in 32-bit units it is 80000000h, which fits.
    const uint64_t huge = (uint64_t{1} << 33) + 2;
    auto sparse = [&](const char* name, uint64_t bytes, const std::string& head) {
        FILE* f = fopen(Path(name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(head.data(), 1, head.size(), f);
        // Extends the file without writing the data in between. The head may still be in the
        // stream buffer at this point; fclose then writes it at the start and the length stays as
        // set.
        ASSERT_EQ(ftruncate(fileno(f), static_cast<off_t>(bytes)), 0);
        fclose(f);
    };
    sparse("huge.bin", huge, "");
    ExprValue value;
    for (const char* word : {"fsize", "fsize16"}) {
        EXPECT_FALSE(RunFsize(std::string(word) + " " + Q("huge.bin"), &value)) << word;
        EXPECT_EQ(Out(), "ERROR: 'huge.bin' holds 8589934594 bytes, more than the command's "
                         "32-bit counts can take.\n")
            << word;
    }
    EXPECT_TRUE(RunFsize("fsize32 " + Q("huge.bin"), &value));
    EXPECT_EQ(value.number, 0x80000000u);

    CopyFixture("ff.bmp", "small.bmp");
    const std::string header = Get("small.bmp").substr(0, 54);
    // 6 GiB is too much for a 32-bit count of bytes, but not for the 32-bit units of fsize32 used
    // below. Apart from the copied 54 bytes of headers the file reads as zeros.
    sparse("huge.bmp", uint64_t{6} << 30, header);
    ClearAllVariables();
    EXPECT_TRUE(RunFsize("fsize32 " + Q("huge.bmp") + " $w $h", &value)) << Out();
    ExprValue w, h;
    ASSERT_TRUE(ReadVariable("$w", 2, &w, nullptr) && ReadVariable("$h", 2, &h, nullptr));
    EXPECT_EQ(w.number, 5u);
    EXPECT_EQ(h.number, 3u);
    ClearAllVariables();
}

} // namespace
