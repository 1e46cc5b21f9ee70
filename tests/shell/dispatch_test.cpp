/*
 * Tests how a statement is split into words, how the first word finds its row in the command
 * table, and how that table's help texts are laid out. The splitter writes into buffers owned by
 * the caller, so the fixture supplies them and copies the words out after each call.
 */
#include "shell/dispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/command_table.h"

namespace {

class SplitTest : public testing::Test {
  protected:
    void SetUp() override {
        // The vector holds just pointers; the splitter needs each one to lead to a buffer of
        // kArgSize characters before it is called.
        for (int i = 0; i < kMaxArgs; ++i)
            args_.arg[i] = storage_[i];
    }
    std::vector<std::string> Split(const std::string& text) {
        int n = SplitArguments(text.data(), static_cast<int>(text.size()), &args_);
        // Copying into strings keeps this result intact when the next call reuses the buffers.
        return std::vector<std::string>(args_.arg, args_.arg + n);
    }
    char storage_[kMaxArgs][kArgSize] = {};
    ArgVector args_;
};

struct SplitCase {
    const char* text;
    std::vector<std::string> expected;
};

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

// A plain word of 300 letters keeps 255. A quoted one is cut to 254, yet is still read up to its
// closing quote, so y follows as the third word and not as a leftover of the string.
TEST_F(SplitTest, LongArgumentsAreCut) {
    auto plain = Split("x " + std::string(300, 'a'));
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_EQ(plain[1], std::string(255, 'a'));

    auto quoted = Split("x \"" + std::string(300, 'b') + "\" y");
    ASSERT_EQ(quoted.size(), 3u);
    EXPECT_EQ(quoted[1].size(), 254u);
    EXPECT_EQ(quoted[2], "y");
}

// The text holds 200 words, and those beyond the last buffer are dropped without an error.
TEST_F(SplitTest, ArgumentCountStopsAt128) {
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "a ";
    EXPECT_EQ(SplitArguments(text.data(), static_cast<int>(text.size()), &args_), kMaxArgs);
}

// The second call fills buffer 0 alone. Without the emptying, buffers 1 and 2 would still show two
// and three.
TEST_F(SplitTest, EveryBufferIsEmptiedFirst) {
    Split("one two three");
    Split("four");
    EXPECT_STREQ(args_.arg[1], "");
    EXPECT_STREQ(args_.arg[2], "");
}

// Aliases stand in one string separated by semicolons. A bare substring search would wrongly
// accept vers inside version; case matters as well, so R16 has no row.
TEST(FindCommandTest, MatchesWholeAliasesOnly) {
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
            // Stops the test before a row of -1 is used as an index.
            ASSERT_GE(row, 0) << c.word;
            EXPECT_STREQ(kCommandTable[row].aliases, c.rowAliases);
        }
    }
}

TEST(CommandTableTest, SummariesLineUp) {
    for (const auto& row : kCommandTable) {
        std::string help = row.help;
        // A fixed column for the dash lets the summaries stand in line when the help texts are
        // listed below each other.
        EXPECT_EQ(help.find(" - "), 41u) << row.aliases;
        EXPECT_GE(row.category, 0);
        EXPECT_LE(row.category, 2);
    }
}

} // namespace
