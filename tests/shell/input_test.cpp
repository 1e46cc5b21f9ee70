/*
 * Tests the shell's keyboard input: line editing and its exact echo, the history ring and its
 * file, key names, single-key waits, number and yes/no prompts, and TAB completion. Keys come from
 * a string given to ConsoleUseMemory and the echo is collected in another, so no terminal is
 * needed. History, completion words and input state outlive a single ReadLine, so the fixtures
 * reset them around each test, and table tests reset them again between cases where one case could
 * affect the next. The history file tests work in a temporary folder of their own.
 */
#include "shell/input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/console.h"
#include "shell/shell_state.h"

namespace {

// What a terminal sends for these keys. They are std::string so that they can be joined to
// literals with +.
const std::string kUp = "\x1b[A";
const std::string kDown = "\x1b[B";
const std::string kLeft = "\x1b[D";
const std::string kRight = "\x1b[C";
const std::string kDel = "\x1b[3~";
const std::string kHome = "\x1b[H";
const std::string kEnd = "\x1b[F";

class InputTest : public testing::Test {
  protected:
    void SetUp() override {
        ResetLineHistory();
        CompletionClear();
        ResetInputState();
        SetInputEndedHandler(nullptr);
    }
    void TearDown() override {
        // The console still writes to echo_, a member that goes away with the fixture, so it is
        // turned back to the standard descriptors first.
        ConsoleUseFds(0, 1);
        CompletionClear();
        ResetLineHistory();
        // A handler that throws must not stay set for the next test.
        SetInputEndedHandler(nullptr);
    }
    // Types `keys` into one ReadLine; `echo_` gets what it wrote.
    const char* Line(const std::string& keys, bool withHistory = true) {
        // ConsoleUseMemory adds to the string it is given, so the echo of the line before has to
        // be cleared here.
        echo_.clear();
        ConsoleUseMemory(keys, &echo_);
        const char* result = ReadLine(buffer_, kLineSize, withHistory);
        // The echo is buffered, and echo_ is complete only after a flush.
        ConsoleFlush();
        return result;
    }
    // Makes a std::string of the result, with "(none)" for the nullptr of an empty line, so that
    // tests compare text and not pointers.
    std::string LineText(const std::string& keys, bool withHistory = true) {
        const char* result = Line(keys, withHistory);
        return result ? result : "(none)";
    }
    // One place is for the closing NUL, so a line holds at most kLineSize - 1 characters.
    char buffer_[kLineSize] = {};
    std::string echo_;
};

struct EditCase {
    const char* name;
    std::string keys;
    // False is the mode of a command's own prompt: arrows, DEL, Home, End and CTRL-R do nothing
    // there, while typing and Ctrl-U still work.
    bool withHistory;
    const char* text; // nullptr: an empty line
    // The exact bytes written. \b moves the cursor without erasing, so a deletion redraws the rest
    // of the line. For "abc", left, backspace: "abc\b" is the typing and the arrow, \b steps onto
    // the b, "c " writes the tail and blanks the old last character, and \b\b returns the cursor
    // to just after the a.
    std::string echo;
};

TEST_F(InputTest, EditingAndItsEcho) {
    // Some literals are split after a hex escape because the escape would take in any hex digits
    // that follow: "\x7fa" is one escape, not DEL and an a. ESC first writes blanks up to the end
    // of the line, then a blank and a step back, then "\b \b" for each character.
    const EditCase cases[] = {
        {"typing", "abc\r", true, "abc", "abc\n"},
        {"line feed ends too", "abc\n", false, "abc", "abc\n"},
        {"empty line", "\r", true, nullptr, "\n"},
        {"insert in the middle", "ac" + kLeft + "b\r", true, "abc", "ac\bbc\b\n"},
        {"backspace at the end", "abc\x7f\r", true, "ab", "abc\b \b\n"},
        {"backspace in the middle", "abc" + kLeft + "\x7f\r", true, "ac", "abc\b\bc \b\b\n"},
        {"backspace at 0",
         "\x7f"
         "a\r",
         true, "a", "a\n"},
        {"ESC clears", "ab\x1bx\r", true, "x", "ab \b\b \b\b \bx\n"},
        {"ESC in the middle", "abc" + kLeft + kLeft + "\x1b\r", true, nullptr,
         "abc\b\b"
         "  "
         " \b\b \b\b \b\b"
         " \b"
         "\n"},
        {"CTRL-BACKSPACE word and blank", "abc def\x17\r", true, "abc",
         "abc def\b\b\b\b    \b\b\b\b\n"},
        {"CTRL-BACKSPACE after a blank", "abc \x17\r", true, "abc", "abc \b \b\n"},
        {"CTRL-BACKSPACE mid-word", "abc def" + kLeft + kLeft + "\x08\r", true, "abcef",
         "abc def\b\b\b\bef  \b\b\b\b\n"},
        {"CTRL-BACKSPACE at 0",
         "\x17"
         "a\r",
         true, "a", "a\n"},
        {"DEL", "abc" + kLeft + kLeft + kDel + "\r", true, "ac", "abc\b\bc \b\b\n"},
        {"DEL at the end", "ab" + kDel + "\r", true, "ab", "ab\n"},
        {"right arrow", "ab" + kLeft + kLeft + kRight + "x\r", true, "axb",
         "ab\b\ba"
         "xb\b\n"},
        {"left at 0", kLeft + "a\r", true, "a", "a\n"},
        {"other keys ring", "a\x02\r", true, "a", "a\a\n"},
        {"F-key rings once and inserts nothing", "a\x1bOPb\r", true, "ab", "a\ab\n"},
        {"arrows ignored without history", "ab" + kLeft + "c" + kDel + "\r", false, "abc", "abc\n"},
        {"CTRL-R ignored without history",
         "\x12"
         "a\r",
         false, "a", "a\n"},
        {"Home", "abc" + kHome + "x\r", true, "xabc", "abc\b\b\bxabc\b\b\b\n"},
        {"Ctrl-A as Home", "abc\x01x\r", true, "xabc", "abc\b\b\bxabc\b\b\b\n"},
        {"End", "abc" + kLeft + kLeft + kEnd + "x\r", true, "abcx", "abc\b\bbcx\n"},
        {"Ctrl-E as End", "abc" + kLeft + kLeft + "\x05x\r", true, "abcx", "abc\b\bbcx\n"},
        {"Home at 0 and End at the end", kHome + "ab" + kEnd + "\r", true, "ab", "ab\n"},
        {"Home and End ignored without history", "ab" + kHome + "c" + kEnd + "\r", false, "abc",
         "abc\n"},
        {"Ctrl-A and Ctrl-E silent without history",
         "ab\x01\x05"
         "c\r",
         false, "abc", "abc\n"},
        {"Ctrl-K deletes to the end", "abcd" + kLeft + kLeft + "\x0bx\r", true, "abx",
         "abcd\b\b  \b\bx\n"},
        {"Ctrl-K at the end", "ab\x0b\r", true, "ab", "ab\n"},
        {"Ctrl-U deletes to the start", "abcd" + kLeft + kLeft + "\x15\r", true, "cd",
         "abcd\b\b\b\bcd  \b\b\b\b\n"},
        {"Ctrl-U at 0", "ab" + kHome + "\x15\r", true, "ab", "ab\b\b\n"},
        {"Ctrl-U without history", "ab\x15x\r", false, "x", "ab\b\b  \b\bx\n"},
        {"Ctrl-D rings on a typed line",
         "a\x04"
         "b\r",
         true, "ab", "a\ab\n"},
        {"Ctrl-D rings in a command's prompt",
         "\x04"
         "a\r",
         false, "a", "\aa\n"},
        {"end of input returns the typed text", "abc", true, "abc", "abc\n"},
        {"end of input on an empty line", "", true, nullptr, "\n"},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Lines typed with history are stored, so each case starts from an empty ring.
        ResetLineHistory();
        const char* result = Line(c.keys, c.withHistory);
        if (c.text) {
            ASSERT_NE(result, nullptr);
            EXPECT_STREQ(result, c.text);
        } else {
            // An empty line is reported as nullptr, not as an empty string.
            EXPECT_EQ(result, nullptr);
        }
        EXPECT_EQ(echo_, c.echo);
    }
}

TEST_F(InputTest, LineHoldsAtMost255Characters) {
    const std::string full(255, 'a');
    // On the full line b, c and Ctrl-B are dropped, though Ctrl-B would ring on a shorter one. The
    // backspace then frees one place, which z takes.
    const char* result = Line(full + "bc\x02"
                                     "\x7f"
                                     "z\r");
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(std::string(result), std::string(254, 'a') + "z");
    EXPECT_EQ(echo_.find('\a'), std::string::npos); // a full line ignores keys silently
    EXPECT_EQ(echo_.substr(0, 255), full);
    // After the 255 typed characters the echo holds just the erased one, the z and the line end;
    // the dropped keys left no trace.
    EXPECT_EQ(echo_.substr(255), "\b \bz\n");
}

TEST_F(InputTest, CtrlDOnAnEmptyPromptLineQuits) {
    // The line may be empty from the start or emptied by Ctrl-U (\x15); Ctrl-D (\x04) quits in
    // both cases, while on a typed line it rings.
    for (const std::string& keys : {std::string("\x04q\r"), std::string("ab\x15\x04q\r")}) {
        SCOPED_TRACE(testing::PrintToString(keys));
        // The flag is in the shared gShell, so it is cleared before each case and once more after
        // the loop, where it would otherwise remain set for later tests.
        gShell.quitRequested = false;
        EXPECT_EQ(Line(keys), nullptr);
        EXPECT_TRUE(gShell.quitRequested);
        EXPECT_EQ(echo_.back(), '\n');
        EXPECT_FALSE(ConsoleInputEnded()); // the keys after it stay unread
    }
    gShell.quitRequested = false;
    EXPECT_EQ(LineText(kUp + "\r"), "(none)"); // nothing was stored
}

TEST_F(InputTest, EndOfInputIsMarked) {
    // There is no Enter here: the end of input finishes the line and returns what was typed.
    EXPECT_EQ(LineText("ab"), "ab");
    EXPECT_TRUE(ConsoleInputEnded());
    // A prompt after the end gets an empty line at once.
    EXPECT_EQ(ReadLine(buffer_, kLineSize, false), nullptr);
}

struct BrowseCase {
    std::string keys;
    const char* text;
};

TEST_F(InputTest, HistoryStoresOnceAndBrowses) {
    const BrowseCase cases[] = {
        {kUp + "\r", "two"},
        {kUp + kUp + "\r", "one"}, // "two" was stored once
        {kUp + kUp + kDown + "\r", "two"},
        {kUp + kDown + "\r", "two"},         // down past the newest entry stays on it
        {kUp + kUp + kUp + "\r", "one"},     // up past the oldest stays too
        {"x\x12\r", "two"},                  // CTRL-R: the most recent line
        {kUp + "c\r", "twoc"},               // the cursor stands at the end
        {kUp + kUp + kLeft + "x\r", "onxe"}, // a recalled line is edited like a typed one
    };
    for (const BrowseCase& c : cases) {
        // The line a case ends with is itself stored, so each case has to rebuild the history from
        // nothing.
        ResetLineHistory();
        EXPECT_EQ(LineText("one\r"), "one");
        EXPECT_EQ(LineText("two\r"), "two");
        // Equal to the newest entry, so it is not stored again. A line that differs from the
        // newest is stored even if it is in the ring further back.
        EXPECT_EQ(LineText("two\r"), "two");
        EXPECT_EQ(LineText("\r"), "(none)"); // empty lines are not stored
        EXPECT_EQ(LineText(c.keys), c.text) << testing::PrintToString(c.keys);
    }
    // The recalled line replaces the typed one: cleared as ESC does, then the entry.
    EXPECT_EQ(LineText("ab" + kUp + "\r"), "onxe");
    // "onxe" is the newest entry because the last case of the loop stored it.
    EXPECT_EQ(echo_, "ab \b\b \b\b \bonxe\n");
}

TEST_F(InputTest, EmptyHistory) {
    EXPECT_EQ(LineText("ab" + kUp + "\r"), "(none)");
    // Up clears the typed text even though there is no entry to put in its place.
    EXPECT_EQ(echo_, "ab \b\b \b\b \b\n");
    // Down and CTRL-R on an empty ring neither insert nor stop anything; the c after them is typed
    // as usual.
    EXPECT_EQ(LineText(kDown + "\x12"
                               "c\r"),
              "c");
    EXPECT_EQ(LineText(kUp + "\r"), "c");
}

TEST_F(InputTest, HistoryRingWraps) {
    // Types l0 to l200, one line more than the ring's 200 places, so the last takes the slot of
    // l0. It is run again before each check because a recalled line can be stored too and would
    // move the ring.
    auto fill = [this] {
        ResetLineHistory();
        for (int i = 0; i <= kHistoryEntries; ++i)
            Line("l" + std::to_string(i) + "\r");
    };
    fill();
    EXPECT_EQ(LineText(kUp + "\r"), "l200");
    fill();
    EXPECT_EQ(LineText(kUp + kUp + "\r"), "l199"); // across slot 0
    fill();
    std::string keys;
    // The first Up shows l200, so 200 of them end on l1, the oldest line left.
    for (int i = 0; i < kHistoryEntries; ++i)
        keys += kUp;
    EXPECT_EQ(LineText(keys + "\r"), "l1"); // l0 was overwritten; the ring goes round
}

struct KeyNameCase {
    std::string keys;
    std::vector<std::string> names;
};

TEST_F(InputTest, KeyNames) {
    using namespace std::string_literals;
    // The s suffix keeps the NULs inside the strings. F1 may arrive as NUL and a semicolon, which
    // are read together as one key.
    const KeyNameCase cases[] = {
        {"\x7f\t\r \x1b", {"BS", "TAB", "RETURN", "SPACE", "ESC"}},
        {"\x1b[H\x1b[A\x1b[5~\x1b[D\x1b[C\x1b[F\x1b[B\x1b[6~\x1b[2~\x1b[3~",
         {"HOME", "UP", "PGUP", "LEFT", "RIGHT", "END", "DOWN", "PGDN", "INS", "DEL"}},
        {"\x1b[Z"
         "a",
         {"UNKNOWN", "a"}},
        {"\x1bOPx\x1b[24~", {"", "x", ""}}, // a function key is one key with an empty name
        {"\x08\x03"
         "Q",
         {"\x7f", "\x03", "Q"}},
        // A NUL is a key of its own (empty name) unless F1's second code follows.
        {"\0yz"s, {"", "y", "z"}},
        {"\0;x"s, {"", "x"}},
    };
    for (const KeyNameCase& c : cases) {
        ConsoleUseMemory(c.keys, nullptr);
        // Input state left by the case before must not affect how these keys are read.
        ResetInputState();
        std::vector<std::string> names;
        // Reads just as many keys as there are names. One read too many would meet the end of
        // input and return ESC.
        for (size_t i = 0; i < c.names.size(); ++i) {
            char name[16];
            ReadKeyName(name);
            names.push_back(name);
        }
        EXPECT_EQ(names, c.names);
    }
}

struct InputEnded {};
// Throwing leaves WaitKey without ending the test process, and the test can then see that the
// handler was called.
void ThrowInputEnded() {
    throw InputEnded{};
}

TEST_F(InputTest, SecondWaitAfterEndOfInputEndsTesk) {
    SetInputEndedHandler(ThrowInputEnded);
    EXPECT_EQ(LineText("q"), "q"); // ReadLine meets the end: no single-key wait
    EXPECT_FALSE(KeyWaiting());
    char name[16];
    // The first single-key wait after the end of input gives ESC, so that a menu or pause can
    // close. The next wait calls the handler, which keeps a loop that waits for some other key
    // from running forever.
    ReadKeyName(name);
    EXPECT_STREQ(name, "ESC");
    EXPECT_THROW(WaitKey(), InputEnded);
}

TEST_F(InputTest, WaitKeyFlushesAndReadsKeys) {
    std::string out;
    ConsoleUseMemory("k", &out);
    ConsoleWriteText("Press a key");
    EXPECT_TRUE(KeyWaiting());
    EXPECT_EQ(WaitKey(), 'k');
    // The text was still in the buffer when WaitKey was called; it is flushed before the wait so
    // that the user sees the question.
    EXPECT_EQ(out, "Press a key");
    EXPECT_FALSE(KeyWaiting());
    // 27 is ESC, the answer of the first wait after the input has ended.
    EXPECT_EQ(WaitKey(), 27);
}

TEST_F(InputTest, WithoutHandlerTheSecondWaitExits) {
    // The block runs in a child process, so its exit does not end the tests. SetUp left no handler
    // set: the first wait returns ESC and the second exits with code 1.
    EXPECT_EXIT(
        {
            ConsoleUseMemory("", nullptr);
            WaitKey();
            WaitKey();
        },
        testing::ExitedWithCode(1), "");
}

TEST_F(InputTest, PromptNumberAsksUntilValid) {
    echo_.clear();
    // "?q" is no number, so the same prompt is printed again, and 1F is then read in base 16.
    ConsoleUseMemory("?q\r1F\r", &echo_);
    uint32_t value = 0;
    EXPECT_TRUE(PromptNumber("Width", 16, &value));
    EXPECT_EQ(value, 0x1Fu);
    ConsoleFlush();
    EXPECT_EQ(echo_, "Width (hex)> ?q\nWidth (hex)> 1F\n");

    echo_.clear();
    ConsoleUseMemory("12\r", &echo_);
    EXPECT_TRUE(PromptNumber("Count", 10, &value));
    EXPECT_EQ(value, 12u);
    ConsoleUseMemory("\r", &echo_);
    // An empty line gives up: the result is false and value keeps the 12 of the prompt before.
    EXPECT_FALSE(PromptNumber("Mask", 2, &value));
    ConsoleFlush();
    // Base 10 is announced as (dec) and base 16 as (hex), while base 2 gets no such note. Both
    // prompts are in echo_ because it was not cleared between them.
    EXPECT_EQ(echo_, "Count (dec)> 12\nMask > \n");
    EXPECT_EQ(value, 12u);
}

TEST_F(InputTest, PromptYesNoSetsOnlyItsBit) {
    echo_.clear();
    ConsoleUseMemory("yes\rY\r", &echo_);
    // Bit 0x10 stands for a neighbour that must survive. "yes" is refused since one letter is
    // wanted; Y then sets 0x2, which gives 0x12.
    uint32_t bits = 0x10;
    EXPECT_TRUE(PromptYesNo("Sure", &bits, 0x2));
    EXPECT_EQ(bits, 0x12u);
    ConsoleFlush();
    EXPECT_EQ(echo_, "Sure [y/n]> yes\nSure [y/n]> Y\n");
    ConsoleUseMemory("n\r", &echo_);
    // No clears the bit of the mask and leaves the rest: 0x12 without 0x10 is 0x2.
    EXPECT_TRUE(PromptYesNo("Sure", &bits, 0x10));
    EXPECT_EQ(bits, 0x2u);
    ConsoleUseMemory("N\r", &echo_);
    // Without a place for the bit the result just tells that a valid answer came, so N gives true
    // as well.
    EXPECT_TRUE(PromptYesNo("Sure"));
    ConsoleUseMemory("\r", &echo_);
    // An empty answer returns false and changes no bit.
    EXPECT_FALSE(PromptYesNo("Sure", &bits, 0x2));
    EXPECT_EQ(bits, 0x2u);
    ConsoleUseMemory("x\r", &echo_); // invalid, then the input ends: an empty line
    EXPECT_FALSE(PromptYesNo("Sure", &bits, 0x2));
}

class CompletionTest : public InputTest {
  protected:
    // Added words take part in completion only once CompletionActivate has been called.
    void Fill(const std::vector<std::string>& words) {
        for (const std::string& word : words)
            CompletionAdd(word.c_str());
        CompletionActivate();
    }
};

struct CompletionCase {
    const char* name;
    std::vector<std::string> words;
    std::string keys;
    std::string text;
    std::string echo;
};

TEST_F(CompletionTest, Tab) {
    // Out of order and partly in capitals on purpose. hdp is both a word and the start of two
    // others, which the cases about a common prefix need.
    const std::vector<std::string> features = {"pclk",     "hdps", "palette", "hdp",
                                               "hdpstart", "vdp",  "PSTOP"};
    // For "set h" three words fit and share hdp: the h is stepped over with \b, hdp is written,
    // the words are listed, and the line is drawn again after a new "=" prompt. With one word
    // left, as for "pa", the whole word and a blank replace what was typed.
    const CompletionCase cases[] = {
        {"one candidate adds a blank", features, "set pa\t\r", "set palette ",
         "set pa\b\bpalette \n"},
        {"exact word adds a blank", features, "set vdp\t\r", "set vdp ", "set vdp\b\b\bvdp \n"},
        {"common prefix filled in and listed", features, "set h\t\r", "set hdp",
         "set h\bhdp\nhdp\nhdps\nhdpstart\n\n\n=set hdp\n"},
        {"first TAB on the common prefix only arms", features, "x hdps\t\r", "x hdps", "x hdps\n"},
        {"prefix without a word of its own",
         {"pal1", "pal2"},
         "x p\t\r",
         "x pal",
         "x p\bpal\npal1\npal2\n\n\n=x pal\n"},
        {"no candidate rings", features, "set q\t\r", "set q", "set q\a\n"},
        // Names match without regard to case; the list's spelling replaces the typed one.
        {"case-blind one candidate", features, "set VD\t\r", "set vdp ", "set VD\b\bvdp \n"},
        {"case-blind word already the prefix", features, "x HDPs\t\r", "x HDPs", "x HDPs\n"},
        {"case-blind common prefix", features, "set hDp\t\t\r", "set hDp",
         "set hDp\nhdp\nhdps\nhdpstart\n\n\n=set hDp\n"},
        {"words fold to lower case", features, "set Ps\t\r", "set pstop ", "set Ps\b\bpstop \n"},
        {"first word never completes", features, "pa\t\r", "pa", "pa\n"},
        {"empty word", features, "set \t\r", "set ", "set \n"},
        {"only the last word", features, "set pa vd\t\r", "set pa vdp ", "set pa vd\b\bvdp \n"},
        {"cursor goes to the end first", features, "set pa" + kLeft + "\t\r", "set palette ",
         "set pa\ba\b\bpalette \n"},
        {"listed in byte order",
         {"ab", "ac", "aa", "a", "aab"},
         "x a\t\t\r",
         "x a",
         "x a\na\naa\naab\nab\nac\n\n\n=x a\n"},
        {"duplicates once", {"dup", "dup"}, "x d\t\r", "x dup ", "x d\bdup \n"},
    };
    for (const CompletionCase& c : cases) {
        SCOPED_TRACE(c.name);
        CompletionClear();
        // Whether TAB is armed to list outlives the line. Left over from the case before, it would
        // make a first TAB list where it should just arm.
        ResetInputState();
        Fill(c.words);
        EXPECT_EQ(LineText(c.keys), c.text);
        EXPECT_EQ(echo_, c.echo);
    }
}

TEST_F(CompletionTest, NothingBeforeActivation) {
    CompletionAdd("palette");
    EXPECT_EQ(LineText("set pa\t\r"), "set pa");
    // Not even a bell: without an active list TAB is ignored, whereas an active list with no match
    // rings.
    EXPECT_EQ(echo_, "set pa\n");
}

TEST_F(CompletionTest, ArmFlag) {
    Fill({"hdp", "hdps", "hdpstart"});
    const std::string list = "\nhdp\nhdps\nhdpstart\n\n\n=set hdp";
    // The first TAB on a word that is already the common prefix only arms.
    EXPECT_EQ(LineText("set hdp\t\r"), "set hdp");
    EXPECT_EQ(echo_, "set hdp\n");
    // The flag survives the line: the next TAB lists, and stays armed.
    EXPECT_EQ(LineText("set hdp\t\t\r"), "set hdp");
    // Two lists for two TABs: the line before had armed the flag, so here the first TAB lists as
    // well.
    EXPECT_EQ(echo_, "set hdp" + list + list + "\n");
    // A TAB with no candidate disarms.
    LineText("set x\t\r");
    EXPECT_EQ(LineText("set hdp\t\r"), "set hdp");
    // No list: the failed TAB on "x" had cleared the flag, so this one could only arm it again.
    EXPECT_EQ(echo_, "set hdp\n");
    // Filling in a longer prefix arms, a single candidate disarms.
    LineText("set h\t\r");
    EXPECT_EQ(LineText("set hdp\t\r"), "set hdp");
    EXPECT_EQ(echo_, "set hdp" + list + "\n");
    // Only hdpstart fits, so it is completed and the flag is cleared.
    LineText("set hdpsta\t\r");
    EXPECT_EQ(LineText("set hdp\t\r"), "set hdp");
    EXPECT_EQ(echo_, "set hdp\n");
}

TEST_F(CompletionTest, ManyCandidatesAsk) {
    std::vector<std::string> words;
    // The leading zero makes all numbers two digits, so the byte order of the listing is the order
    // of this loop: item00 to item10, eleven words.
    for (int i = 0; i <= 10; ++i)
        words.push_back("item" + std::string(i < 10 ? "0" : "") + std::to_string(i));
    Fill(words);
    const std::string question = "set i\bitem\n\n11 results found, display? [y/N]\n";
    // The n answers the question and does not become part of the line.
    EXPECT_EQ(LineText("set i\tn\r"), "set item");
    EXPECT_EQ(echo_, question + "\n=set item\n");
    // The arrow is three bytes. If just the first were taken as the answer, the other two would be
    // typed into the line.
    EXPECT_EQ(LineText("set i\t" + kUp + "\r"), "set item"); // an arrow is one answer
    EXPECT_EQ(echo_, question + "\n=set item\n");
    std::string list = "\n";
    for (const std::string& word : words)
        list += word + "\n";
    list += "\n";
    EXPECT_EQ(LineText("set i\ty\r"), "set item");
    EXPECT_EQ(echo_, question + list + "\n=set item\n");
    // A capital Y agrees too, and the 0 after it goes into the line again.
    EXPECT_EQ(LineText("set i\tY0\r"), "set item0");
    EXPECT_EQ(echo_, question + list + "\n=set item0\n");
    // Ten candidates are listed without asking.
    EXPECT_EQ(LineText("set item0\t\r"), "set item0");
    // item0 fits item00 to item09. The one TAB lists at once because the lines before left the
    // flag armed.
    EXPECT_EQ(echo_.find("results found"), std::string::npos);
    EXPECT_NE(echo_.find("\nitem09\n\n\n=set item0"), std::string::npos);
}

} // namespace

// The history kept across runs in a file of a private folder.
class HistoryFileTest : public InputTest {
  protected:
    void SetUp() override {
        InputTest::SetUp();
        // mkdtemp writes the final name over the X characters, so this has to be an array that can
        // be changed and not a pointer to a literal.
        char folder[] = "/tmp/tesk_history_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
        path_ = folder_ + "/.tesk_history";
    }
    void TearDown() override {
        // The base class resets the history, which also lets go of the file, before the folder is
        // removed.
        InputTest::TearDown();
        std::filesystem::remove_all(folder_);
    }
    void WriteFile(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
    std::string FileText() {
        std::ifstream in(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // A fresh session's history.
    void StartSession() {
        // The reset has to come first: it forgets the file as well as the lines, so after
        // KeepHistoryIn it would undo that call.
        ResetLineHistory();
        KeepHistoryIn(path_.c_str());
    }
    std::string folder_;
    std::string path_;
};

TEST_F(HistoryFileTest, LinesSurviveTheSession) {
    StartSession(); // no file yet
    Line("one\r");
    Line("two\r");
    Line("two\r"); // stored once, written once
    Line("\r");
    EXPECT_EQ(FileText(), "one\ntwo\n");
    struct stat st;
    ASSERT_EQ(stat(path_.c_str(), &st), 0);
    // The file may hold anything that was typed, so only its owner can read and write it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    StartSession();
    EXPECT_EQ(LineText(kUp + kUp + "\r"), "one");
    // The recalled "one" differs from the newest entry, "two", and is therefore stored and written
    // like a typed line.
    EXPECT_EQ(FileText(), "one\ntwo\none\n");
    // Another session's line written meanwhile stays in the file.
    std::ofstream(path_, std::ios::app) << "other\n";
    Line("mine\r");
    EXPECT_EQ(FileText(), "one\ntwo\none\nother\nmine\n");
    ResetLineHistory(); // forgets the file too
    Line("later\r");
    EXPECT_EQ(FileText(), "one\ntwo\none\nother\nmine\n");
}

TEST_F(HistoryFileTest, FileHoldsAtMostTheRing) {
    std::string text;
    // 250 lines, l0 to l249, of which the ring can take the last 200, l50 to l249.
    for (int i = 0; i < kHistoryEntries + 50; ++i)
        text += "l" + std::to_string(i) + "\n";
    WriteFile(text);
    StartSession();
    // l249 is already the newest entry, so entering it again stores nothing and the ring does not
    // move.
    EXPECT_EQ(LineText(kUp + "\r"), "l249");
    std::string keys;
    for (int i = 0; i < kHistoryEntries; ++i)
        keys += kUp;
    // Pushes out l50, which leaves l51 as the oldest line, 200 steps up.
    Line("new\r");
    EXPECT_EQ(LineText(keys + "\r"), "l51"); // round the ring to its oldest line
    const std::string file = FileText();
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), kHistoryEntries);
    // Entering l51 again stored it as the newest line and dropped its old place, so the file now
    // starts at l52 and ends with l249, new, l51.
    EXPECT_EQ(file.substr(0, 4), "l52\n");
    EXPECT_EQ(file.substr(file.size() - 14), "\nl249\nnew\nl51\n");
}

TEST_F(HistoryFileTest, ForeignLinesAreDropped) {
    using namespace std::string_literals;
    // One character more than a line can hold, so it is dropped whole and not cut; the row of y
    // below is the longest that fits.
    const std::string overlong(kLineSize, 'x');
    // A huge file: only its end is read; the line cut by the start of what
    // is read is dropped too.
    WriteFile(std::string(10 << 20, 'a') + "\nfirst\n" + overlong + "\n" +
              std::string(kLineSize - 1, 'y') + "\n\x1b]0;title\x07\nnul\0byte\ncr\r\n\n"s +
              "last"s);
    // Three lines are taken in: "first", the row of y and "last", which needs no newline at its
    // end. Empty lines and those with an escape, a NUL or a carriage return are left out.
    StartSession();
    EXPECT_EQ(LineText(kUp + kUp + "\r"), std::string(kLineSize - 1, 'y'));
    // Up past the oldest line stays on it: nothing else was taken in.
    EXPECT_EQ(LineText(kUp + kUp + kUp + kUp + "\r"), "first");
    // The file is written back with what was taken in.
    EXPECT_EQ(FileText(), "first\n" + std::string(kLineSize - 1, 'y') + "\nlast\n" +
                              std::string(kLineSize - 1, 'y') + "\nfirst\n");
}

TEST_F(HistoryFileTest, OnlyARegularFileReachedDirectlyIsUsed) {
    const std::string target = folder_ + "/target";
    std::ofstream(target) << "secret\n";
    ASSERT_EQ(symlink(target.c_str(), path_.c_str()), 0);
    StartSession();
    // Nothing to recall: the target's line was not read through the link.
    EXPECT_EQ(LineText(kUp + "\r"), "(none)");
    Line("typed\r");
    EXPECT_EQ(FileText(), "secret\n"); // read through the link: the target
    char link[256] = {};
    // Writing a new file over the path would have replaced the link, so its survival is checked as
    // well as the target's text.
    EXPECT_GT(readlink(path_.c_str(), link, sizeof link), 0); // still a link

    // Removes the link itself, not the file it points to.
    std::filesystem::remove(path_);
    ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0); // would block an open for reading
    StartSession();
    // Getting here at all shows that neither loading nor storing waited for another process to
    // open the pipe.
    EXPECT_EQ(LineText("typed\r"), "typed");
    std::filesystem::remove(path_);
    std::filesystem::create_directory(path_);
    StartSession();
    EXPECT_EQ(LineText("typed\r"), "typed");
    EXPECT_TRUE(std::filesystem::is_directory(path_));
}

TEST_F(HistoryFileTest, AWriteThatFailsCostsNothing) {
    path_ = folder_ + "/missing/.tesk_history"; // no folder to write in
    StartSession();
    EXPECT_EQ(LineText("one\r"), "one");
    // The ring in memory works on even though its file cannot be written.
    EXPECT_EQ(LineText(kUp + "\r"), "one");

    // A full disk: the old file stays whole.
    path_ = folder_ + "/.tesk_history";
    // 101 bytes, more than the limit of 64 set below, so the history cannot be written out in
    // full.
    WriteFile(std::string(100, 'o') + "\n");
    // Called inside EXPECT_EXIT, so the signal setting and the size limit apply to the child
    // process and not to the tests after it.
    auto typeOnAFullDisk = [this] {
        // By default this signal ends the process when a file grows past the limit; ignored, it
        // lets the write fail with an error instead.
        signal(SIGXFSZ, SIG_IGN);
        rlimit small{};
        small.rlim_cur = small.rlim_max = 64;
        setrlimit(RLIMIT_FSIZE, &small);
        StartSession();
        // The limit does not affect reading, so the old line must still be recalled. Exit code 7
        // means that it was, and that the failed write did not end the session.
        const bool recalled = LineText(kUp + "x\r") == std::string(100, 'o') + "x";
        _exit(recalled ? 7 : 1);
    };
    EXPECT_EXIT(typeOnAFullDisk(), testing::ExitedWithCode(7), "");
    EXPECT_EQ(FileText(), std::string(100, 'o') + "\n");
    int leftovers = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
        leftovers += entry.path().filename() != ".tesk_history";
    // A temporary file left behind by the failed write would be counted here, since any name other
    // than the history file's adds one.
    EXPECT_EQ(leftovers, 0); // the temporary file is gone
}
