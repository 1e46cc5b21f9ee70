/*
 * Feeds the console bytes from memory, a pipe or a pseudo-terminal and compares the key codes and
 * output that result. The console's state belongs to the whole process, so the fixtures point it
 * back at descriptors 0 and 1 after each test, before they close their own. Tests of exit and
 * fatal signals run in forked children, which report through a pipe or their wait status. Terminal
 * tests type on the master side and inspect the mode on the slave side.
 */
#include "platform/console.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Every key code up to the end of input.
std::vector<int> KeysOf(const std::string& bytes) {
    ConsoleUseMemory(bytes, nullptr);
    std::vector<int> keys;
    // Stops only once the end has been read, so ConsoleInputEnded() is true on return;
    // BytesBecomeKeyCodes checks that after each case.
    for (int key; (key = ConsoleReadKey()) != kKeyEndOfInput;)
        keys.push_back(key);
    return keys;
}

// Runs `body` in a child process, given the write end of a pipe: what it
// wrote there, and its wait status in *status.
std::string OutputOfChild(const std::function<void(int)>& body, int* status) {
    int fds[2];
    // The text matches no expected output, so the calling test fails; *status is left as it was.
    if (pipe(fds) != 0) return "(no pipe)";
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        body(fds[1]);
        // Skips exit handlers and buffers inherited from the test process. A body that wants the
        // handlers calls exit() itself, as OutputIsFlushedAtExit does.
        _exit(0);
    }
    // While the parent held a write end, the read loop below would not see the end of the pipe.
    close(fds[1]);
    std::string received;
    char chunk[256];
    // Drained before waitpid(): a child that filled the pipe would otherwise block while the
    // parent waited for it.
    for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) > 0;)
        received.append(chunk, static_cast<size_t>(n));
    close(fds[0]);
    // After a failed fork, child is -1, which waitpid() would take to mean any child.
    if (child > 0) waitpid(child, status, 0);
    return received;
}

class ConsoleTest : public testing::Test {
  protected:
    // Also runs after a failed assertion, so the next test does not inherit this one's input or
    // output.
    void TearDown() override { ConsoleUseFds(0, 1); }
};

struct KeyCase {
    const char* name;
    std::string bytes;
    std::vector<int> keys;
};

// An extended key takes two reads, a lead code of 224 or 0 and then the key's own code: ESC [ A
// gives 224, 72. An unknown or cut sequence is swallowed and gives 224, 0, so its bytes do not
// appear as typed characters. A control byte that cuts a sequence short survives as a key: ESC [ 1
// CR gives 224, 0, 13.
TEST_F(ConsoleTest, BytesBecomeKeyCodes) {
    using namespace std::string_literals;
    // Inputs containing NUL carry the s suffix, because a string built from a plain literal would
    // end at the first NUL.
    const KeyCase cases[] = {
        {"plain", "a~ ", {'a', '~', ' '}},
        {"CR", "\r", {13}},
        {"LF", "\n", {13}},
        {"CR LF is one Enter", "\r\n", {13}},
        {"CR CR", "\r\r", {13, 13}},
        {"LF CR", "\n\r", {13, 13}},
        {"CR LF LF", "\r\n\n", {13, 13}},
        {"DEL byte is backspace", "\x7f", {8}},
        {"BS byte is CTRL-BACKSPACE", "\x08", {127}},
        {"Ctrl-W is CTRL-BACKSPACE", "\x17", {127}},
        {"Ctrl-C is a key", "\x03", {3}},
        // A NUL followed by a function key's second code is that key (the
        // way piped input spells F1..F12); any other NUL is a key of its own.
        {"NUL at end", "\0"s, {0, 0}},
        {"NUL before a character", "calc 1\0+2"s, {'c', 'a', 'l', 'c', ' ', '1', 0, 0, '+', '2'}},
        {"NUL F1 F10 F11 F12", "\0;\0D\0\x85\0\x86"s, {0, 59, 0, 68, 0, 133, 0, 134}},
        {"NUL before codes next to the function keys",
         "\0:\0E\0\x84\0\x87"s,
         {0, 0, ':', 0, 0, 'E', 0, 0, 0x84, 0, 0, 0x87}},
        {"NUL NUL F1", "\0\0;"s, {0, 0, 0, 59}},
        {"NUL before ESC sequence", "\0\x1b[A"s, {0, 0, 224, 72}},
        {"binary", "\xe0\xff\x80", {224, 255, 128}},
        {"ESC at end", "\x1b", {27}},
        {"ESC before a byte that starts nothing", "\x1bx", {27, 'x'}},
        {"ESC ESC sequence", "\x1b\x1b[A", {27, 224, 72}},
        {"up", "\x1b[A", {224, 72}},
        {"down", "\x1b[B", {224, 80}},
        {"right", "\x1b[C", {224, 77}},
        {"left", "\x1b[D", {224, 75}},
        {"SS3 arrows", "\x1bOA\x1bOB\x1bOC\x1bOD", {224, 72, 224, 80, 224, 77, 224, 75}},
        {"home", "\x1b[H\x1bOH\x1b[1~\x1b[7~", {224, 71, 224, 71, 224, 71, 224, 71}},
        {"end", "\x1b[F\x1bOF\x1b[4~\x1b[8~", {224, 79, 224, 79, 224, 79, 224, 79}},
        {"ins del", "\x1b[2~\x1b[3~", {224, 82, 224, 83}},
        {"pages", "\x1b[5~\x1b[6~", {224, 73, 224, 81}},
        {"F1-F4 SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {0, 59, 0, 60, 0, 61, 0, 62}},
        {"F1-F5 CSI",
         "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~",
         {0, 59, 0, 60, 0, 61, 0, 62, 0, 63}},
        {"F6-F10", "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", {0, 64, 0, 65, 0, 66, 0, 67, 0, 68}},
        {"F11 F12", "\x1b[23~\x1b[24~", {0, 133, 0, 134}},
        {"unknown final", "\x1b[Z", {224, 0}},
        {"modified arrow", "\x1b[1;5A", {224, 0}},
        {"unknown number", "\x1b[99~\x1b[16~", {224, 0, 224, 0}},
        {"unknown SS3", "\x1bOx", {224, 0}},
        {"Linux console F-key",
         "\x1b[[A"
         "b",
         {224, 0, 'b'}},
        {"cut at end", "\x1b[", {224, 0}},
        {"cut at end with parameters", "\x1b[12", {224, 0}},
        {"cut by a control byte", "\x1b[1\r", {224, 0, 13}},
        {"overlong parameters", "\x1b[1111111111111111~x", {224, 0, 'x'}},
    };
    for (const KeyCase& c : cases) {
        EXPECT_EQ(KeysOf(c.bytes), c.keys) << c.name;
        EXPECT_TRUE(ConsoleInputEnded()) << c.name;
    }
}

// The terminal's erase character is Backspace; ^H is CTRL-BACKSPACE only
// while something else erases.
TEST(ConsoleKeyOfByteTest, EraseCharacterIsBackspace) {
    // The codes run opposite to the usual bytes: with erase 0x7F, byte 0x7F gives 8 (Backspace)
    // and byte 0x08 gives 127 (CTRL-BACKSPACE). With erase 0x08, both bytes give 8.
    const struct {
        unsigned char erase;
        unsigned char byte;
        int key;
    } cases[] = {
        {0x7F, 0x7F, 8},
        {0x7F, 0x08, 127},
        {0x7F, 0x17, 127},
        {0x7F, 'a', 'a'},
        {0x7F, 0x0A, 13},
        {0x7F, 0x03, 3},
        {0x08, 0x08, 8},
        {0x08, 0x7F, 8},
        {0x08, 0x17, 127},
        {0x17, 0x17, 8},
        {0x17, 0x08, 127},
        {0x15, 0x15, 8},
        {0x15, 0x08, 127},
        // Not usable as an erase character: switched off (NUL), Enter, ESC,
        // printable. The table's mapping holds.
        {0x00, 0x08, 127},
        {0x00, 0x7F, 8},
        {0x0D, 0x08, 127},
        {0x1B, 0x1B, 27},
        {0x1B, 0x08, 127},
        {'#', '#', '#'},
        {'#', 0x08, 127},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConsoleKeyOfByte(c.byte, c.erase), c.key)
            << "erase " << int{c.erase} << " byte " << int{c.byte};
}

TEST_F(ConsoleTest, EndOfInputIsMarkedOnlyWhenReadAndStays) {
    ConsoleUseMemory("a\x1b[A", nullptr);
    EXPECT_TRUE(ConsoleKeyWaiting());
    EXPECT_EQ(ConsoleReadKey(), 'a');
    EXPECT_EQ(ConsoleReadKey(), 224);
    EXPECT_TRUE(ConsoleKeyWaiting()); // the second code is queued
    EXPECT_EQ(ConsoleReadKey(), 72);
    // Nothing is left to read, but the end is not yet marked; only the read below that meets it
    // does so.
    EXPECT_FALSE(ConsoleKeyWaiting());
    EXPECT_FALSE(ConsoleInputEnded());
    EXPECT_EQ(ConsoleReadKey(), kKeyEndOfInput);
    EXPECT_TRUE(ConsoleInputEnded());
    EXPECT_EQ(ConsoleReadKey(), kKeyEndOfInput);
    EXPECT_FALSE(ConsoleKeyWaiting());

    ConsoleUseMemory("b", nullptr); // a new session starts afresh
    EXPECT_FALSE(ConsoleInputEnded());
    EXPECT_EQ(ConsoleReadKey(), 'b');
}

TEST_F(ConsoleTest, OutputIsBufferedUntilFlushed) {
    std::string out;
    ConsoleUseMemory("", &out);
    ConsoleWriteText("abc");
    // The explicit length carries the NUL through; a strlen() would stop after "de".
    ConsoleWrite("de\0f", 4);
    EXPECT_EQ(out, "");
    ConsoleFlush();
    EXPECT_EQ(out, std::string("abcde\0f", 7));
    // A key wait flushes first.
    ConsoleWriteText("x");
    // The input is empty, so this returns at once instead of blocking.
    ConsoleReadKey();
    EXPECT_EQ(out.back(), 'x');
}

// Gives the console a pipe whose write end the test holds, so input can arrive late or stop while
// the reader is running.
class ConsolePipeTest : public ConsoleTest {
  protected:
    void SetUp() override {
        ASSERT_EQ(pipe(fds_), 0);
        ConsoleUseFds(fds_[0], 1);
    }
    void TearDown() override {
        // The console lets go of the pipe first; only then are its descriptors closed.
        ConsoleTest::TearDown();
        CloseWriter();
        close(fds_[0]);
    }
    void Feed(const std::string& bytes) {
        ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void CloseWriter() {
        // Tests may close the writer themselves. The -1 keeps TearDown from closing the same
        // number again, which might by then belong to another file.
        if (fds_[1] >= 0) close(fds_[1]);
        fds_[1] = -1;
    }
    int fds_[2] = {-1, -1};
};

TEST_F(ConsolePipeTest, EscAloneWhenNothingFollowsInTime) {
    Feed("\x1b");
    EXPECT_EQ(ConsoleReadKey(), 27); // the writer is still open: decided by the wait
    // Too late to join the ESC already returned, so both bytes come out as ordinary keys.
    Feed("[A");
    EXPECT_EQ(ConsoleReadKey(), '[');
    EXPECT_EQ(ConsoleReadKey(), 'A');
    Feed("\r");
    EXPECT_EQ(ConsoleReadKey(), 13);
    Feed("\n");
    EXPECT_EQ(ConsoleReadKey(), 13); // a late LF is an Enter of its own
    // The pipe is open but empty: this must answer without blocking.
    EXPECT_FALSE(ConsoleKeyWaiting());
    Feed("z");
    EXPECT_TRUE(ConsoleKeyWaiting());
    EXPECT_EQ(ConsoleReadKey(), 'z');
    CloseWriter();
    // A closed pipe counts as readable to poll(), yet no key is waiting, and the end is not marked
    // until a read meets it.
    EXPECT_FALSE(ConsoleKeyWaiting());
    EXPECT_FALSE(ConsoleInputEnded());
    EXPECT_EQ(ConsoleReadKey(), kKeyEndOfInput);
    EXPECT_TRUE(ConsoleInputEnded());
}

TEST_F(ConsolePipeTest, PairsAcrossReadChunks) {
    // Long input is read in chunks; a CR LF pair and a sequence may straddle them.
    for (size_t fill : {4095u, 4094u, 4093u}) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        ConsoleUseFds(fds[0], 1);
        // With 4096-byte chunks, 4095 fill bytes put CR last in the first chunk and LF in the
        // next, 4094 split between LF and ESC, and 4093 split just after ESC.
        const std::string bytes = std::string(fill, 'a') + "\r\n\x1b[3~b";
        ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        // The closed writer is what ends the key loop below.
        close(fds[1]);
        std::vector<int> keys;
        for (int key; (key = ConsoleReadKey()) != kKeyEndOfInput;)
            keys.push_back(key);
        std::vector<int> expected(fill, 'a');
        expected.insert(expected.end(), {13, 224, 83, 'b'});
        EXPECT_EQ(keys, expected) << fill;
        // Done before the close and in each round, since TearDown comes only after the last one.
        ConsoleUseFds(0, 1);
        close(fds[0]);
    }
}

TEST_F(ConsoleTest, LargeOutputArrivesWhole) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string received;
    // More than a megabyte does not fit in a pipe, so without a reader running alongside, the
    // console's writes would block for good.
    std::thread reader([&] {
        char chunk[65536];
        for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) > 0;)
            received.append(chunk, static_cast<size_t>(n));
    });
    ConsoleUseFds(0, fds[1]);
    std::string expected;
    for (int i = 0; expected.size() < (1u << 20); ++i) {
        std::string line = "line " + std::to_string(i) + "\n";
        ConsoleWrite(line.data(), line.size());
        expected += line;
    }
    // One large call after many small ones: the order must hold between buffered text and a block
    // of this size.
    const std::string big(200000, 'x');
    ConsoleWrite(big.data(), big.size());
    expected += big;
    ConsoleFlush();
    ConsoleUseFds(0, 1);
    // The order matters: flush and detach the console, close the last write end so that the reader
    // sees the end, then join before `received` is looked at.
    close(fds[1]);
    reader.join();
    close(fds[0]);
    EXPECT_EQ(received.size(), expected.size());
    // Not EXPECT_EQ, which would print both megabyte strings on failure.
    EXPECT_TRUE(received == expected);
}

TEST_F(ConsoleTest, ClosedPipeDropsOutput) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // With no reader left, a write fails with EPIPE and raises SIGPIPE, whose default action kills
    // the process.
    close(fds[0]);
    ConsoleUseFds(0, fds[1]);
    const std::string big(300000, 'x');
    ConsoleWrite(big.data(), big.size());
    ConsoleWriteText("more\n");
    ConsoleFlush(); // survives: no SIGPIPE death
    ConsoleUseFds(0, 1);
    close(fds[1]);
    // Getting here is the result; a SIGPIPE would have ended the whole test program.
    SUCCEED();
}

TEST_F(ConsoleTest, OutputIsFlushedAtExit) {
    int status = 0;
    const std::string received = OutputOfChild(
        [](int fd) {
            ConsoleUseFds(0, fd);
            ConsoleWriteText("left in the buffer");
            // Runs the exit handlers, unlike the helper's _exit(). There is no flush before it, so
            // the text can arrive only through one of them.
            exit(0);
        },
        &status);
    EXPECT_EQ(received, "left in the buffer");
}

// A pseudo-terminal stands in for the user's terminal.
class ConsoleTerminalTest : public ConsoleTest {
  protected:
    void SetUp() override {
        // O_NOCTTY keeps the pseudo-terminal from becoming the test program's controlling
        // terminal, so typing or closing it sends no signals there.
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(grantpt(master_), 0);
        ASSERT_EQ(unlockpt(master_), 0);
        // The slave can be opened only after grantpt() and unlockpt().
        slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
        ASSERT_GE(slave_, 0);
        ASSERT_EQ(tcgetattr(slave_, &normal_), 0);
        // InRawMode() judges by ICANON being off, so the flag has to be on to begin with.
        ASSERT_TRUE(normal_.c_lflag & ICANON);
    }
    void TearDown() override {
        ConsoleTest::TearDown();
        close(slave_);
        close(master_);
    }
    void Type(const std::string& bytes) {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    bool InRawMode() {
        termios now;
        return tcgetattr(slave_, &now) == 0 && !(now.c_lflag & ICANON);
    }
    // Types `bytes` as soon as the console waits for a key in raw mode.
    std::thread TypeWhileWaiting(const std::string& bytes) {
        return std::thread([this, bytes] {
            // Polls for up to 5 seconds (500 x 10 ms), then types anyway. Typing too early would
            // let the terminal's normal mode translate or consume control bytes.
            for (int i = 0; i < 500 && !InRawMode(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            Type(bytes);
        });
    }
    // Compares the local and input flags with those saved in SetUp; the other settings are not
    // looked at.
    bool InNormalMode() {
        termios now;
        return tcgetattr(slave_, &now) == 0 && now.c_lflag == normal_.c_lflag &&
               now.c_iflag == normal_.c_iflag;
    }
    int master_ = -1;
    int slave_ = -1;
    termios normal_{};
};

TEST_F(ConsoleTerminalTest, RawOnlyWhileWaiting) {
    ConsoleUseFds(slave_, 1);
    Type("a"); // no line end: only a raw terminal delivers it
    EXPECT_EQ(ConsoleReadKey(), 'a');
    EXPECT_TRUE(InNormalMode());
    // Needs raw mode: in normal mode the terminal would turn CR into LF and take the Ctrl-C byte
    // as its interrupt character.
    std::thread typist = TypeWhileWaiting("\r\x1b[A\x03");
    EXPECT_EQ(ConsoleReadKey(), 13);
    typist.join();
    EXPECT_EQ(ConsoleReadKey(), 224);
    EXPECT_EQ(ConsoleReadKey(), 72);
    EXPECT_EQ(ConsoleReadKey(), 3); // Ctrl-C is a key while waiting
    EXPECT_TRUE(InNormalMode());
    Type("q"); // typed while a command runs
    // Without a line end, a terminal in normal mode does not hand over the q. The check must find
    // it all the same and leave normal mode in place.
    EXPECT_TRUE(ConsoleKeyWaiting());
    EXPECT_TRUE(InNormalMode());
    EXPECT_EQ(ConsoleReadKey(), 'q');
}

TEST_F(ConsoleTerminalTest, BackspaceIsTheTerminalsEraseCharacter) {
    for (const cc_t erase : {cc_t{0x08}, cc_t{0x7F}}) {
        termios mode = normal_;
        mode.c_cc[VERASE] = erase;
        ASSERT_EQ(tcsetattr(slave_, TCSANOW, &mode), 0);
        ConsoleUseFds(slave_, 1);
        // Typed only in raw mode, because in normal mode the terminal itself would act on its
        // erase character. With erase 0x08 the keys are 8, 8, 127; with 0x7F they are 127, 8, 127.
        std::thread typist = TypeWhileWaiting("\x08\x7f\x17");
        std::vector<int> keys;
        for (int i = 0; i < 3; ++i)
            keys.push_back(ConsoleReadKey());
        typist.join();
        EXPECT_EQ(keys, (std::vector<int>{erase == 0x08 ? 8 : 127, 8, 127})) << int{erase};
    }
    ASSERT_EQ(tcsetattr(slave_, TCSANOW, &normal_), 0);
}

// The child reports each step as a byte.
TEST_F(ConsoleTest, SecondInterruptWhilePendingEndsTheProcess) {
    int status = 0;
    const std::string steps = OutputOfChild(
        [](int fd) {
            ConsoleCatchInterrupts();
            // A failed step sends "!" in place of its letter, so the received string shows where
            // it went wrong: a failure at c gives "ab!d".
            auto report = [fd](char step, bool ok) {
                if (write(fd, ok ? &step : "!", 1) != 1) _exit(3);
            };
            report('a', !ConsoleInterruptPending());
            // raise() returns only after the handler has run, so the flag can be checked on the
            // next line.
            raise(SIGINT);
            report('b', ConsoleInterruptPending());
            ConsoleClearInterrupt(); // taken at the prompt: the next is a first one
            report('c', !ConsoleInterruptPending());
            raise(SIGINT);
            report('d', ConsoleInterruptPending());
            // The interrupt from step d is still pending, so this one must kill the child. If it
            // did not, the child would exit normally and the WIFSIGNALED check would fail.
            raise(SIGINT);
        },
        &status);
    EXPECT_EQ(steps, "abcd");
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGINT);
}

TEST_F(ConsoleTerminalTest, InterruptDuringAKeyWaitIsNoInterrupt) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ConsoleCatchInterrupts();
        ConsoleUseFds(slave_, 1);
        const int key = ConsoleReadKey();
        // Both conditions travel in the exit code, since a failed expectation in the child would
        // not reach the parent's test result.
        _exit(key == 'x' && !ConsoleInterruptPending() ? 0 : 1);
    }
    bool raw = false;
    for (int i = 0; i < 500 && !(raw = InRawMode()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(raw);
    // Two of them: were either counted, the second would end the child.
    for (int i = 0; i < 2; ++i) {
        kill(child, SIGINT);
        // The pause lets each signal be handled by itself; two SIGINTs pending together would
        // merge into one.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Type("x");
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The mode belongs to the terminal, not to the process, so the parent can see whether the
    // child put it back.
    EXPECT_TRUE(InNormalMode());
}

// Whatever signal ends TESK while the terminal is raw, the terminal is put
// back first.
TEST_F(ConsoleTerminalTest, FatalSignalRestoresTheTerminal) {
    for (int signal : {SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGALRM, SIGUSR1, SIGUSR2,
                       SIGBUS, SIGFPE, SIGILL, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS, SIGTRAP}) {
        SCOPED_TRACE(strsignal(signal));
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const rlimit noCore{0, 0};
            // Several of these signals dump core by default, and the limit of 0 prevents those
            // files.
            setrlimit(RLIMIT_CORE, &noCore);
            ConsoleUseFds(slave_, 1);
            ConsoleReadKey(); // waits in raw mode until killed
            _exit(0);
        }
        bool raw = false;
        for (int i = 0; i < 500 && !(raw = InRawMode()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(raw);
        kill(child, signal);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status));
        // Restoring the terminal must not hide the cause of death: the parent still has to see the
        // signal that was sent, not an exit code.
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_TRUE(InNormalMode());
        tcsetattr(slave_, TCSANOW, &normal_); // the next case starts from normal mode
    }
}

} // namespace
