#include "script/control.h"

#include <gtest/gtest.h>

#include <string>

#include "script/script_commands.h"
#include "shell/command_table.h"
#include "shell/output.h"
#include "shell/shell_state.h"
#include "tests/shell/line_fixture.h"

namespace {

struct DescribeCase {
    std::string line; // the first line without its "'"
    bool listed;
    std::string description;
};

std::string Pad(const std::string& name) {
    return name + std::string(kListingNameWidth - name.size(), ' ');
}

TEST(DescribeScriptTest, NamePartDescriptionAndCut) {
    const std::string n50(50, 'N');
    const DescribeCase cases[] = {
        {"Title - does things", true, Pad("Title ") + " - does things"},
        {"no dash here", false, ""},
        {"", false, ""},
        {"-lead", true, Pad("") + " - lead"},
        {"Name-   spaced  words", true, Pad("Name") + " - spaced  words"},
        // No "-" in the first 42 characters: 42 are kept, the rest up to the dash dropped.
        {n50 + "- tail", true, std::string(42, 'N') + " - tail"},
        // Exactly 79 characters fit; one more cuts to 76 and "...".
        {"A-" + std::string(34, 'x'), true, Pad("A") + " - " + std::string(34, 'x')},
        {"A-" + std::string(35, 'x'), true, Pad("A") + " - " + std::string(31, 'x') + "..."},
        {"A-" + std::string(300, 'x'), true, Pad("A") + " - " + std::string(31, 'x') + "..."},
    };
    for (const auto& c : cases) {
        std::string description;
        EXPECT_EQ(DescribeScript(c.line.c_str(), 79, &description), c.listed) << c.line;
        if (c.listed) {
            EXPECT_EQ(description, c.description) << c.line;
        }
    }
}

// Runs lines through the statement path and returns what they printed.
class ControlTest : public LineFixture {
  protected:
    void SetUp() override {
        LineFixture::SetUp();
        SetNumber(&lastIfValue, 0);
        gShell.haltLines = 0;
        InstallCommandTable();
    }
    void TearDown() override {
        gShell.consoleMask = kClassAll;
        LineFixture::TearDown();
    }
};

TEST_F(ControlTest, ElseFollowsTheLastIfWhereverItRan) {
    const struct {
        const char* before; // nullptr: ELSE before any IF
        bool elseRuns;
    } cases[] = {
        {nullptr, true},
        {"IF 0 THEN PRINT \"a\"", true},
        {"IF 1 THEN PRINT \"a\"", false},
        {"IF \"\" THEN PRINT \"a\"", true},
        {"IF \"0\" THEN PRINT \"a\"", false},
        {"IF 1 THEN IF 0 THEN PRINT \"a\"", true}, // the inner IF ran last
    };
    for (const auto& c : cases) {
        SetNumber(&lastIfValue, 0);
        if (c.before) {
            ASSERT_TRUE(Run(c.before)) << c.before;
        }
        output_.clear();
        ASSERT_TRUE(Run("ELSE PRINT \"e\"; PRINT \"f\""));
        EXPECT_EQ(output_, c.elseRuns ? "ef" : "") << (c.before ? c.before : "(no IF)");
    }
}

TEST_F(ControlTest, OverlongBodiesAreRefusedNotCut) {
    // Two words of 200 characters join to more than 255.
    const std::string word(200, 'x');
    const std::string body =
        "PRINT \"" + word.substr(0, 190) + "\" \"" + word.substr(0, 100) + "\"";
    for (const char* head : {"IF 1 THEN ", "ELSE ", "WHILE 1 DO "}) {
        SetNumber(&lastIfValue, 0);
        output_.clear();
        EXPECT_FALSE(Run(head + body)) << head;
        EXPECT_EQ(output_.find("xxx"), std::string::npos) << head; // nothing of it ran
        EXPECT_NE(output_.find("exceed 255 characters"), std::string::npos) << output_;
    }
    // 255 characters exactly still run.
    output_.clear();
    const std::string fits = "PRINT \"" + std::string(255 - 9, 'y') + "\"";
    ASSERT_EQ(fits.size(), 254u);
    EXPECT_TRUE(Run("IF 1 THEN " + fits + " "));
    EXPECT_EQ(output_, std::string(246, 'y'));
}

TEST_F(ControlTest, WhileKeepsItsConditionAndBodyAcrossRounds) {
    // The body splits into the shared ArgVector, which held the WHILE's own
    // words: each round must still see the same condition and body.
    gShell.consoleMask = kClassAll & ~kClassSet;
    ASSERT_TRUE(Run("SET $n 0"));
    output_.clear();
    ASSERT_TRUE(Run("WHILE ($n < 4) DO SET $n $n+1; PRINT \"r\""));
    EXPECT_EQ(output_, "rrrr");
    output_.clear();
    EXPECT_TRUE(Run("WHILE ($n < 4) DO PRINT \"never\""));
    EXPECT_EQ(output_, "");
}

// The body is split once and its words reloaded each round: every round
// must do exactly what the same line run on its own does, whatever the
// statements do to variables, to the ArgVector or to the loop.
TEST_F(ControlTest, AWhileRoundRunsItsBodyAsTheLineWould) {
    const char* const bodies[] = {
        "PRINT $n.st; IF ($n == 2) THEN PRINT \"!\"",                       // differs per round
        "IF ($n == 2) THEN PRINT \"two\"; PRINT \"x\"",                     // IF takes the rest
        "$m = SET $n; PRINT $m.st \" \"",                                   // assignment form
        "SET $j 0; WHILE ($j < 2) DO SET $j $j+1; PRINT $n.st $j.st \" \"", // nested
        "PRINT \"a;b\" \"q\\\"'\"; ; ;PRINT \"c\" ' PRINT \"d\"",           // cut points
        "PRINT \"a\"; nosuchcmd 1; PRINT \"b\"",                            // fails
        "PRINT \"a\"; xyz = PRINT \"b\"; PRINT \"c\"",                      // caret column
        "RUN nosuch; PRINT \"b\"", // a handler rewriting its words
        "PRINT \"a\";   ",
        "PRINT $n.st; SET $n 3", // the body ends the loop
    };
    gShell.consoleMask = kClassAll & ~kClassSet;
    for (const std::string body : bodies) {
        const std::string round = "SET $n $n+1; " + body;
        ASSERT_TRUE(Run("SET $n 0"));
        std::string expected;
        bool expectedOk = true;
        for (int i = 0; i < 3 && expectedOk; ++i) {
            SCOPED_TRACE(round);
            ASSERT_TRUE(Run("IF ($n < 3) THEN PRINT \"\""));
            if (!IsTrue(lastIfValue)) break;
            expectedOk = Run(round);
            expected += output_;
        }
        ASSERT_TRUE(Run("SET $n 0"));
        EXPECT_EQ(Run("WHILE ($n < 3) DO " + round), expectedOk) << body;
        EXPECT_EQ(output_, expected) << body;
    }
}

// A SET of a variable in a kept body runs without the statement path; with
// its echo shown or masked it must print, fail and point its caret exactly
// as the same line run on its own.
TEST_F(ControlTest, AKeptSetRoundDoesWhatTheSetLineDoes) {
    const char* const bodies[] = {
        "SET $k $n*2",
        "set $k 1+$n; SeT $K $k*$k",         // any case of the word and the name
        "SET $k 6/(3-$n)",                   // divides by zero in the third round
        "SET $k $s+1",                       // a text operand: an error with its column
        "SET $k $n+$nope",                   // a missing variable
        "SET $k \"r\"+$n.st",                // a text value
        "SET $$g $n<<4; PRINT $$g.st \" \"", // a global
        "SET $k $n; SET $k",                 // SET's view of the variable
        "SET $k $n $n",                      // too many arguments
        "$m = SET $k $n; PRINT $m.st",       // the assignment form
        // a variable read by the kept expression turns text in round 2
        "SET $j $n*2; IF ($n == 2) THEN SET $j \"x\"; SET $k $j+1",
        // a variable created between the rounds
        "IF ($n == 2) THEN SET $late $n; SET $k $n+$n",
    };
    for (const unsigned mask : {kClassAll, kClassAll & ~kClassSet}) {
        gShell.consoleMask = mask;
        for (const std::string body : bodies) {
            const std::string round = "SET $n $n+1; " + body;
            ASSERT_TRUE(Run("SET $s \"text\""));
            ASSERT_TRUE(Run("SET $n 0"));
            std::string expected;
            bool expectedOk = true;
            for (int i = 0; i < 3 && expectedOk; ++i) {
                output_.clear();
                expectedOk = Run(round);
                expected += output_;
            }
            ASSERT_TRUE(Run("SET $n 0"));
            output_.clear();
            EXPECT_EQ(Run("WHILE ($n < 3) DO " + round), expectedOk) << body;
            EXPECT_EQ(output_, expected) << body << " with mask " << mask;
        }
    }
}

} // namespace
