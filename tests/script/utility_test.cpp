/*
 * Runs the handlers of the utility statements directly, without the line dispatcher, and compares
 * their printed text, return value and result. Each call of Run swaps in a memory console holding
 * the typed keys, resets the input state and clears the result, so the cases of a table don't
 * depend on each other. The expected error texts include the blanks before the caret, which ties
 * them to the lengths of the arguments in front of the faulty one.
 */
#include "script/utility.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "shell/input.h"

namespace {

// Runs one utility statement on typed `keys`; `output_` gets what it printed.
class UtilityTest : public testing::Test {
  protected:
    // The memory console writes into output_, which dies with the fixture, so the console has to
    // leave it before that.
    void TearDown() override { ConsoleUseFds(0, 1); }
    bool Run(bool (*handler)(int, char**, ExprValue*), const std::vector<std::string>& args,
             const std::string& keys = "") {
        output_.clear();
        ConsoleUseMemory(keys, &output_);
        // Key state left over from the previous case would otherwise mix with the new keys.
        ResetInputState();
        // Handlers take writable char pointers, so they get a private copy that lives until the
        // call returns; the table's strings stay unchanged.
        std::vector<std::string> storage = args;
        std::vector<char*> argv;
        for (auto& arg : storage)
            argv.push_back(arg.data());
        // The terminating null pointer is not counted: the handler receives args.size() as its
        // count.
        argv.push_back(nullptr);
        result_ = ExprValue{};
        const bool ok = handler(static_cast<int>(args.size()), argv.data(), &result_);
        // Console output may still be buffered, and output_ is complete only after this flush.
        ConsoleFlush();
        return ok;
    }
    std::string output_;
    ExprValue result_;
};

// One statement with its words, the expected return value and the exact console text. The argument
// error tests further down use it too.
struct PrintCase {
    std::vector<std::string> args;
    bool ok;
    std::string output;
};

TEST_F(UtilityTest, PrintTextsEscapesAndErrors) {
    const PrintCase cases[] = {
        {{"print"}, true, ""},
        {{"print", "\"a\"", "\"b\\n\""}, true, "ab\n"},
        {{"print", "\"50%\""}, true, "50%"},
        {{"print", "\"%d %s %n %%\\n\""}, true, "%d %s %n %%\n"},
        {{"print", "\"t\\tx\\\\y\\q\\a\\r\""}, true, "t\tx\\yq\a\r"},
        {{"print", "\"x={3c}\""}, true, "x=3C"},
        {{"print", "3c.sh04", "\"h\""}, true, "003Ch"},
        {{"print", "\"cut\\0off\""}, true, "cut"},
        // The caret stands under the argument: each argument before it
        // counts with its length and one blank.
        {{"print", "5"},
         false,
         "\n       ^\n\nERROR: Expected a text expression here (not numerical).\n"},
        {{"print", "\"abc\"", "5"},
         false,
         "abc\n             ^\n\nERROR: Expected a text expression here (not numerical).\n"},
        // An evaluation error moves the caret by its own column, minus 1.
        {{"print", "\"a\"", "1/0"}, false, "a\n            ^\n\nERROR: Cannot divide by zero.\n"},
        {{"print", "\"open"}, false, "\n       ^\n\nERROR: Invalid string value.\n"},
    };
    for (const PrintCase& c : cases) {
        EXPECT_EQ(Run(CmdPrint, c.args), c.ok) << c.args.back();
        EXPECT_EQ(output_, c.output) << c.args.back();
    }
}

// Column 1 is 6, from the five letters of print and a blank. The quoted abc also takes five
// characters and a blank, which puts argument 2 at 12.
TEST_F(UtilityTest, ArgumentColumnCountsEachArgumentAndABlank) {
    std::string a = "print", b = "\"abc\"", c = "5";
    char* argv[] = {a.data(), b.data(), c.data(), nullptr};
    EXPECT_EQ(ArgumentColumn(argv, 0), 0);
    EXPECT_EQ(ArgumentColumn(argv, 1), 6);
    EXPECT_EQ(ArgumentColumn(argv, 2), 12);
}

// The text is what the statement leaves in result_, while the echo is what the console shows. They
// differ: a line is echoed as typed, but a single key is named without being shown.
struct InputCase {
    const char* mode;
    std::string keys;
    const char* text;
    std::string echo;
};

// The mode word is accepted in upper, lower or mixed case. PEEK with no key waiting succeeds with
// an empty text instead of waiting.
TEST_F(UtilityTest, InputKeyPeekAndLine) {
    const InputCase cases[] = {
        {"KEY", "\x1b[A", "UP", ""},
        {"key", "a", "a", ""},
        {"Key", " ", "SPACE", ""},
        {"key", "\x1bOP", "", ""}, // a function key has no name
        {"PEEK", "", "", ""},
        {"peek", "z", "z", ""},
        {"peek", "\x1b[B", "DOWN", ""},
        {"LINE", "hello world\n", "hello world", "hello world\n"},
        {"line", "\n", "", "\n"},
        {"line", "ab\x1b[Dc\n", "abc", "abc\n"}, // arrows do nothing without history
    };
    for (const InputCase& c : cases) {
        ASSERT_TRUE(Run(CmdInput, {"input", c.mode}, c.keys)) << c.mode << " " << c.keys;
        EXPECT_TRUE(result_.isText) << c.mode;
        EXPECT_STREQ(result_.text, c.text) << c.mode << " " << c.keys;
        EXPECT_EQ(output_, c.echo) << c.mode;
    }
}

TEST_F(UtilityTest, InputArgumentErrors) {
    const PrintCase cases[] = {
        {{"input"}, false, "ERROR: Not enough arguments.\n"},
        {{"input", "key", "line"}, false, "ERROR: Too many arguments.\n"},
        {{"input", "word"}, false, "       ^\nERROR: Invalid argument.\n"},
        {{"input", "keys"}, false, "       ^\nERROR: Invalid argument.\n"},
    };
    for (const PrintCase& c : cases) {
        EXPECT_FALSE(Run(CmdInput, c.args, "k\n"));
        EXPECT_EQ(output_, c.output) << c.args.back();
        // Run handed over a fresh result, so this shows that a refused statement stores no text in
        // it.
        EXPECT_FALSE(result_.isText);
    }
}

TEST_F(UtilityTest, ShellJoinsTextsAndReturnsTheExitStatus) {
    // The texts are joined with a blank, so the shell sees exit 3.
    ASSERT_TRUE(Run(CmdShell, {"shell", "\"exit\"", "\"3\""}));
    EXPECT_FALSE(result_.isText);
    EXPECT_EQ(result_.number, 3u);
    // The braces are evaluated before the shell gets the text: it runs test 2 = 2, which succeeds
    // with 0.
    ASSERT_TRUE(Run(CmdShell, {"shell", "\"test {1+1} = 2\""}));
    EXPECT_EQ(result_.number, 0u);
    ASSERT_TRUE(Run(CmdShell, {"shell", "\"exit 300\""}));
    // An exit status keeps its low eight bits, so 300 comes back as 44.
    EXPECT_EQ(result_.number, 300u & 0xFF);
}

TEST_F(UtilityTest, ShellRefusesACommandTextOverTheLimit) {
    // ": " and 251 x, a blank, 253 x: 507 characters before the last text.
    const std::string first = "\": " + std::string(251, 'x') + "\"";
    const std::string second = "\"" + std::string(253, 'x') + "\"";
    // The limit holds for the joined text: 507 characters, a blank and abc make 511. The colon is
    // the shell's no-op command, hence status 0 and no output.
    ASSERT_TRUE(Run(CmdShell, {"shell", first, second, "\"abc\""})); // 511 characters
    EXPECT_EQ(result_.number, 0u);
    EXPECT_EQ(output_, "");

    // One more letter makes 512, and the command is refused as a whole, not cut.
    EXPECT_FALSE(Run(CmdShell, {"shell", first, second, "\"abcd\""})); // 512
    EXPECT_EQ(output_, "ERROR: The SHELL command line is longer than 511 characters.\n");
    EXPECT_FALSE(result_.isText);
    EXPECT_EQ(result_.number, 0u);
}

TEST_F(UtilityTest, ShellArgumentErrors) {
    const PrintCase cases[] = {
        // A number is reported one column before its argument.
        {{"shell", "5"},
         false,
         "      ^\nERROR: All SHELL arguments must be text (not numbers).\n"},
        {{"shell", "\"ls\"", "1+1"},
         false,
         "           ^\nERROR: All SHELL arguments must be text (not numbers).\n"},
        {{"shell", "\"ls\"", "1/0"}, false, "             ^\nERROR: Cannot divide by zero.\n"},
    };
    for (const PrintCase& c : cases) {
        EXPECT_EQ(Run(CmdShell, c.args), c.ok) << c.args.back();
        EXPECT_EQ(output_, c.output) << c.args.back();
    }
}

TEST_F(UtilityTest, DelayAndSleepArguments) {
    // Both handlers share the table because they have the same signature and the same argument
    // rules; their texts differ only in the word delay or sleep.
    const struct {
        bool (*handler)(int, char**, ExprValue*);
        std::vector<std::string> args;
        bool ok;
        const char* output;
    } cases[] = {
        {CmdDelay, {"delay", "0"}, true, ""},
        {CmdDelay, {"delay", "10h"}, true, ""},
        {CmdSleep, {"sleep", "0"}, true, ""},
        {CmdSleep, {"sleep", "1t"}, true, ""},
        {CmdDelay, {"delay"}, false, "ERROR: Invalid/missing argument.\n"},
        {CmdDelay, {"delay", "1", "2"}, false, "ERROR: Invalid/missing argument.\n"},
        {CmdSleep, {"sleep"}, false, "ERROR: Invalid/missing argument.\n"},
        {CmdDelay, {"delay", "\"x\""}, false, "ERROR: '\"x\"' isn't a valid delay time.\n"},
        {CmdSleep, {"sleep", "\"x\""}, false, "ERROR: '\"x\"' isn't a valid sleep time.\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.handler, c.args), c.ok) << c.args[0] << " " << c.args.size();
        EXPECT_EQ(output_, c.output) << c.args[0];
    }
}

} // namespace
