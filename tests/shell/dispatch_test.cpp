/*
 * Checks the path of a command line from text to handler: splitting into words, finding the table
 * row for the first word, running the handler and passing its result to an assigner. The dispatch
 * tests install a small table whose handlers record their calls in gCalls, while the assigner
 * records in gAssigned, so a test can compare what arrived where. The installed table and gShell
 * are global, so they are set before each dispatch test and put back afterwards. Prepared lines
 * are run repeatedly while tables and board state change beneath them.
 */
#include "shell/dispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expr/set.h"
#include "expr/variables.h"
#include "shell/command_table.h"
#include "shell/output.h"
#include "shell/shell_state.h"
#include "tests/shell/line_fixture.h"

namespace {

class SplitTest : public testing::Test {
  protected:
    // The splitter writes through the pointers in args_.arg, so each needs a buffer of its own
    // before the first split.
    void SetUp() override {
        for (int i = 0; i < kMaxArgs; ++i)
            args_.arg[i] = storage_[i];
    }
    // Returns copies of the words, so a later split that reuses the buffers doesn't change an
    // earlier result.
    std::vector<std::string> Split(const std::string& text) {
        int n = SplitArguments(text.data(), static_cast<int>(text.size()), &args_);
        return std::vector<std::string>(args_.arg, args_.arg + n);
    }
    char storage_[kMaxArgs][kArgSize] = {};
    ArgVector args_;
};

struct SplitCase {
    const char* text;
    std::vector<std::string> expected;
};

// Quotes and brackets stay part of the word. Only the kind of bracket that opened a group can
// close it: in "([x y)" the ")" ends the group although the "[" is still open. A bracket inside a
// string opens nothing, an escaped quote doesn't end the string, and an unclosed string or group
// runs to the end of the text.
TEST_F(SplitTest, SeparatorsStringsAndGroups) {
    const SplitCase cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"r 0", {"r", "0"}},
        {"  w\t0  1 \r\n", {"w", "0", "1"}},
        {"print \"a b;c\" x", {"print", "\"a b;c\"", "x"}},
        {"print \"say \\\"hi there\\\"\" y", {"print", "\"say \\\"hi there\\\"\"", "y"}},
        {"calc (1 + (2 * 3)) z", {"calc", "(1 + (2 * 3))", "z"}},
        {"set reg[0012h - 1].sh4 5", {"set", "reg[0012h - 1].sh4", "5"}},
        {"a ([x y) b", {"a", "([x y)", "b"}},
        {"a [(x y] b", {"a", "[(x y]", "b"}},
        {"a \"(x y\" b", {"a", "\"(x y\"", "b"}},
        {"a \"open string", {"a", "\"open string"}},
        {"a (open group", {"a", "(open group"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Split(c.text), c.expected) << c.text;
}

TEST_F(SplitTest, LongArgumentsAreCut) {
    auto plain = Split("x " + std::string(300, 'a'));
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_EQ(plain[1], std::string(255, 'a'));

    // A quoted word is cut one character shorter than a plain one. The rest up to the closing
    // quote is dropped rather than split off, which is why "y" is still the third word.
    auto quoted = Split("x \"" + std::string(300, 'b') + "\" y");
    ASSERT_EQ(quoted.size(), 3u);
    EXPECT_EQ(quoted[1].size(), 254u);
    EXPECT_EQ(quoted[2], "y");
}

// storage_ has exactly kMaxArgs buffers, so with 200 words the splitter has to stop there or it
// would write past them.
TEST_F(SplitTest, ArgumentCountStopsAt128) {
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "a ";
    EXPECT_EQ(SplitArguments(text.data(), static_cast<int>(text.size()), &args_), kMaxArgs);
}

// The second split yields one word, yet the buffers behind it must read as empty strings, so code
// looking past the count finds no words of an earlier line. The test therefore reads args_
// directly instead of the returned vector.
TEST_F(SplitTest, EveryBufferIsEmptiedFirst) {
    Split("one two three");
    Split("four");
    EXPECT_STREQ(args_.arg[1], "");
    EXPECT_STREQ(args_.arg[2], "");
}

// The word must equal one alias between the semicolons: "vers" is the start of "version" but finds
// nothing. Case counts here, so "R16" fails; the dispatcher lower-cases the word before the
// lookup.
TEST(FindCommandTest, MatchesWholeAliasesOnly) {
    InstallCommandTable();
    const struct {
        const char* word;
        const char* rowAliases; // nullptr: no row
    } cases[] = {
        {"r16", "r;r8;r16;r32"},
        {"r", "r;r8;r16;r32"},
        {"r64", nullptr},
        {"ver", "ver;version"},
        {"version", "ver;version"},
        {"vers", nullptr},
        {"help", "?;help"},
        {"?", "?;help"},
        {"R16", nullptr},
        {"xfb8", "xfb;xfb8;xfb16;xfb32"},
        {"", nullptr},
        {"iasr", "i;i16;ii;id;ir;ir16;irs;iap;iapr;ias;iasr;it;ig;is"},
    };
    for (const auto& c : cases) {
        int row = FindCommand(c.word);
        if (!c.rowAliases) {
            EXPECT_EQ(row, -1) << c.word;
        } else {
            // Stops the test at -1, which would otherwise index the table out of range on the next
            // line.
            ASSERT_GE(row, 0) << c.word;
            EXPECT_STREQ(kCommandTable[row].aliases, c.rowAliases);
        }
    }
}

// A table with more aliases than the index holds is still searched whole,
// first row first.
TEST(FindCommandTest, FindsEveryAliasOfAnOversizedTable) {
    // Two aliases per row make 1400 in all. Each row also lists "dup", so its lookup must answer
    // row 0, while "c699" must still be found in the last row.
    constexpr int kRows = 700;
    std::vector<std::string> aliases;
    for (int i = 0; i < kRows; ++i)
        aliases.push_back("c" + std::to_string(i) + ";dup");
    // Built only after aliases is complete: the rows hold c_str() pointers, and a growing vector
    // would move its strings and leave those pointers dangling.
    std::vector<CommandEntry> rows;
    for (const std::string& a : aliases)
        rows.push_back({.category = HelpPage::Basic,
                        .aliases = a.c_str(),
                        .handler = nullptr,
                        .allowedWithoutBoard = true,
                        .help = ""});
    InstallCommands({.rows = rows.data(), .count = kRows, .assignToken = nullptr});
    EXPECT_EQ(FindCommand("c0"), 0);
    EXPECT_EQ(FindCommand("c699"), 699);
    EXPECT_EQ(FindCommand("dup"), 0);
    EXPECT_EQ(FindCommand("c700"), -1);
    // Puts the real table back while the local rows and strings still exist. The checks above are
    // EXPECTs, so this is reached even when one of them fails.
    InstallCommandTable();
}

// The first " - " of each help text must start at index 41, so that the summaries form one column
// when listed. The category is checked against the number of help sections.
TEST(CommandTableTest, SummariesLineUp) {
    for (const auto& row : kCommandTable) {
        std::string help = row.help;
        EXPECT_EQ(help.find(" - "), 41u) << row.aliases;
        EXPECT_LT(static_cast<int>(row.category), kHelpSectionCount) << row.aliases;
    }
}

// The dispatcher runs a table of the test's own: each handler notes the
// statement it was given, so the tests see what reached which row.
std::vector<std::string> gCalls;

// Records the row's label followed by the words, argv[0] included, as in "first one a B". A first
// argument of "fail" makes the handler report failure, which lets a test line choose the statement
// that fails.
bool Note(const char* row, int argc, char** argv) {
    std::string call = row;
    for (int i = 0; i < argc; ++i)
        call += std::string(" ") + argv[i];
    gCalls.push_back(call);
    return !(argc > 1 && std::string(argv[1]) == "fail");
}
// The 7 is what an assignment from this handler must deliver to the assigner. Second leaves its
// result alone.
bool First(int argc, char** argv, ExprValue* result) {
    SetNumber(result, 7);
    return Note("first", argc, argv);
}
bool Second(int argc, char** argv, ExprValue*) {
    return Note("second", argc, argv);
}

struct Assignment {
    std::string target;
    uint32_t value;
};
std::vector<Assignment> gAssigned;
int gAssignColumn = 0; // what the assigner answers

// The target is copied by its length, since the text of the line goes on behind it. A return of 0
// accepts the assignment; another value is the error column, and only then does the message get
// printed.
int RecordAssignment(const char* target, int length, const ExprValue& value, const char** message) {
    gAssigned.push_back({std::string(target, static_cast<size_t>(length)), value.number});
    *message = "Not a token.";
    return gAssignColumn;
}

// "both" is listed twice to show that the earlier row wins, "later" has no handler, and only the
// first row needs the board.
const CommandEntry kTestTable[] = {
    {.category = HelpPage::Basic,
     .aliases = "one;both",
     .handler = First,
     .allowedWithoutBoard = false,
     .help = ""},
    {.category = HelpPage::Script,
     .aliases = "both;two",
     .handler = Second,
     .allowedWithoutBoard = true,
     .help = ""},
    {.category = HelpPage::Advanced,
     .aliases = "later",
     .handler = nullptr,
     .allowedWithoutBoard = true,
     .help = ""},
};

class DispatchTest : public LineFixture {
  protected:
    void SetUp() override {
        LineFixture::SetUp();
        // Drops shell state left from before, such as a cleared cardPresent.
        gShell = ShellState{};
        gCalls.clear();
        gAssigned.clear();
        gAssignColumn = 0;
        InstallCommands({.rows = kTestTable,
                         .count = static_cast<int>(std::size(kTestTable)),
                         .assignToken = RecordAssignment});
    }
    // The tables are global, so without this the tests that follow would look up their commands in
    // kTestTable.
    void TearDown() override {
        InstallCommandTable();
        gShell = ShellState{};
        LineFixture::TearDown();
    }
};

// Only the command word is lower-cased; "a B" arrives as typed. A failing statement ends the line,
// so "two" isn't called after "one fail", and nothing behind the "'" reaches a handler.
TEST_F(DispatchTest, RunsTheFirstRowListingTheLowerCasedWord) {
    const struct {
        const char* line;
        bool ok;
        std::vector<std::string> calls;
        const char* output;
    } cases[] = {
        {"ONE a B", true, {"first one a B"}, ""},
        {"both", true, {"first both"}, ""},
        {"Two x", true, {"second two x"}, ""},
        {"one fail; two", false, {"first one fail"}, ""},
        {"one; two ' three", true, {"first one", "second two"}, ""},
        {"later", false, {}, "ERROR: This command is not implemented yet.\n"},
    };
    for (const auto& c : cases) {
        gCalls.clear();
        EXPECT_EQ(Run(c.line), c.ok) << c.line;
        EXPECT_EQ(gCalls, c.calls) << c.line;
        EXPECT_EQ(output_, c.output) << c.line;
    }
}

// Help counts only when "?" is the sole argument: "one ?" runs, "one ? more" is refused. A refused
// statement must not reach its handler, which the final list of calls confirms.
TEST_F(DispatchTest, WithoutTheBoardOnlyAllowedRowsAndHelpRun) {
    gShell.cardPresent = false;
    const char* const refused =
        "!!!!! ERROR: This command cannot be invoked with the /nocard switch.\n";
    EXPECT_FALSE(Run("one 1"));
    EXPECT_EQ(output_, refused);
    EXPECT_FALSE(Run("one ? more"));
    EXPECT_EQ(output_, refused);
    EXPECT_TRUE(Run("one ?"));
    EXPECT_TRUE(Run("two 2"));
    EXPECT_EQ(gCalls, (std::vector<std::string>{"first one ?", "second two 2"}));
}

// A prepared line keeps each statement's row; installing another table
// makes it look the word up again, in the new table.
TEST_F(DispatchTest, PreparedStatementsFollowTheInstalledTable) {
    // Both the order of the words and their handlers differ from kTestTable, so a row kept from
    // the old table would show up as a wrong call.
    static const CommandEntry kSwapped[] = {
        {.category = HelpPage::Basic,
         .aliases = "two",
         .handler = First,
         .allowedWithoutBoard = true,
         .help = ""},
        {.category = HelpPage::Basic,
         .aliases = "one",
         .handler = Second,
         .allowedWithoutBoard = true,
         .help = ""},
    };
    const std::string line = "ONE a; Two";
    PreparedLine prepared;
    ASSERT_TRUE(PrepareLine(line.data(), static_cast<int>(line.size()), &prepared));
    // Runs the same prepared line each time, without splitting the text again. The flush brings
    // buffered output into output_ before it is compared.
    const auto run = [&] {
        gCalls.clear();
        output_.clear();
        const bool ok = RunPreparedLine(prepared);
        ConsoleFlush();
        return ok;
    };
    EXPECT_TRUE(run());
    EXPECT_EQ(gCalls, (std::vector<std::string>{"first one a", "second two"}));
    // The second run goes through the rows kept by the first and must make the same calls.
    EXPECT_TRUE(run());
    EXPECT_EQ(gCalls, (std::vector<std::string>{"first one a", "second two"}));

    InstallCommands({.rows = kSwapped, .count = 2, .assignToken = RecordAssignment});
    EXPECT_TRUE(run());
    EXPECT_EQ(gCalls, (std::vector<std::string>{"second one a", "first two"}));

    // Installs only the "one" row. The first statement still runs; "two" has no row any more, so
    // it is tried as the script file two.txt and the line fails there.
    InstallCommands({.rows = kSwapped + 1, .count = 1, .assignToken = RecordAssignment});
    EXPECT_FALSE(run());
    EXPECT_EQ(gCalls, (std::vector<std::string>{"second one a"}));
    EXPECT_EQ(output_,
              "ERROR: 'two.txt' is not a valid command or script file which can be opened.\n");

    InstallCommands({.rows = kTestTable,
                     .count = static_cast<int>(std::size(kTestTable)),
                     .assignToken = RecordAssignment});
    EXPECT_TRUE(run());
    EXPECT_EQ(gCalls, (std::vector<std::string>{"first one a", "second two"}));
}

// A prepared "set $v expr" found to be SET's row is run as SET directly;
// that holds only while the table stays: another table's "set" is its own
// command, and the board rule is asked every round.
TEST_F(DispatchTest, APreparedSetFollowsTheInstalledTable) {
    // Needs the board, unlike the "set" in kOther, so the round without a card can be refused.
    // Being static, the rows outlive the test body, as TearDown changes the table only after it
    // ends.
    static const CommandEntry kSet[] = {{.category = HelpPage::Basic,
                                         .aliases = "set",
                                         .handler = CmdSet,
                                         .allowedWithoutBoard = false,
                                         .help = ""}};
    static const CommandEntry kOther[] = {{.category = HelpPage::Basic,
                                           .aliases = "set",
                                           .handler = First,
                                           .allowedWithoutBoard = true,
                                           .help = ""}};
    const std::string line = "set $v $v+2";
    PreparedLine prepared;
    ASSERT_TRUE(PrepareLine(line.data(), static_cast<int>(line.size()), &prepared));
    // Answers 0xdead when $v can't be read, so a missing variable isn't mistaken for a count.
    const auto value = [] {
        ExprValue v;
        return ReadVariable("$v", 2, &v, CurrentScope()) ? v.number : 0xdeadu;
    };
    ExprValue zero;
    SetNumber(&zero, 0);
    ASSERT_TRUE(WriteVariable("$v", 2, zero, CurrentScope()));
    // A round run by CmdSet adds 2 and records no call; a round run by kOther records one call and
    // leaves $v alone. The refused round must leave 6 in place, so the last one reaches 8.
    const struct {
        const CommandEntry* rows;
        bool cardPresent;
        bool ok;
        uint32_t v; // after the round
        size_t calls;
    } rounds[] = {
        {kSet, true, true, 2, 0},   {kSet, true, true, 4, 0}, {kOther, true, true, 4, 1},
        {kOther, true, true, 4, 1}, {kSet, true, true, 6, 0}, {kSet, false, false, 6, 0},
        {kSet, true, true, 8, 0},
    };
    const CommandEntry* installed = nullptr;
    for (const auto& round : rounds) {
        // Installs only on a change of table, so neighbouring rounds such as the first two run on
        // the row already found. Installing every time would never exercise that.
        if (round.rows != installed)
            InstallCommands({.rows = round.rows, .count = 1, .assignToken = RecordAssignment});
        installed = round.rows;
        gShell.cardPresent = round.cardPresent;
        gCalls.clear();
        output_.clear();
        EXPECT_EQ(RunPreparedLine(prepared), round.ok);
        ConsoleFlush();
        EXPECT_EQ(value(), round.v);
        EXPECT_EQ(gCalls.size(), round.calls);
        if (!round.ok) {
            EXPECT_EQ(output_,
                      "!!!!! ERROR: This command cannot be invoked with the /nocard switch.\n");
        }
    }
}

// The command runs first and its result goes to the assigner: "one 5" yields 7, which is recorded
// for "reg[10]". When the assigner refuses, the line fails and ran becomes false, although the
// handler has already run.
TEST_F(DispatchTest, TokenTargetsGoToTheInstalledAssigner) {
    bool ran = false;
    EXPECT_TRUE(Run("reg[10] = one 5", &ran));
    EXPECT_TRUE(ran);
    ASSERT_EQ(gAssigned.size(), 1u);
    EXPECT_EQ(gAssigned[0].target, "reg[10]");
    EXPECT_EQ(gAssigned[0].value, 7u);

    // Its error column counts from the target's start, which the caret
    // report shifts by the prompt's width.
    gAssignColumn = 3;
    EXPECT_FALSE(Run("  hdp = one", &ran));
    EXPECT_FALSE(ran);
    EXPECT_EQ(output_, "     ^\nERROR: Not a token.\n");
}

} // namespace
