/*
 * Exercises the script variable table: writing, reading, listing, deleting by scope, and the
 * cached lookups through hints and slots. An entry is found by its name and its scope string, both
 * compared without regard to case, and a null scope stands for the prompt, where the globals live.
 * The table is one global shared by all callers, so the fixture empties it before and after each
 * test. The later tests delete entries between lookups, because that moves the remaining ones and
 * makes a remembered position stale.
 */
#include "expr/variables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

class VariablesTest : public testing::Test {
  protected:
    void SetUp() override { ClearAllVariables(); }
    void TearDown() override { ClearAllVariables(); }

    // Static, like the other helpers, so that lambdas without captures can call it where a plain
    // function pointer is needed.
    static bool Write(const char* name, uint32_t number, const char* scope) {
        ExprValue value;
        SetNumber(&value, number);
        return WriteVariable(name, static_cast<int>(strlen(name)), value, scope);
    }
    static bool WriteText(const char* name, const char* text, const char* scope) {
        ExprValue value;
        SetText(&value, text);
        return WriteVariable(name, static_cast<int>(strlen(name)), value, scope);
    }
    // The number read, or -1 when the variable does not exist.
    static long Read(const char* name, const char* scope) {
        ExprValue value;
        if (!ReadVariable(name, static_cast<int>(strlen(name)), &value, scope)) return -1;
        // A text variable also returns its number field here; -1 is kept for a variable that was
        // not found.
        return value.number;
    }
    static std::vector<std::string> Names(const char* scope) {
        std::vector<std::string> names;
        // Counts up until the table returns null, which gives the names of this one scope in table
        // order.
        for (int n = 0; const char* name = NthVariableName(n, scope); ++n)
            names.push_back(name);
        return names;
    }
};

// Inside a script one "$" means the script's own variable and "$$" the global, so the two writes
// make two entries with separate values.
TEST_F(VariablesTest, LocalAndGlobalInAScript) {
    const char* scope = "test.txt1";
    ASSERT_TRUE(Write("$a", 1, scope));
    ASSERT_TRUE(Write("$$a", 2, scope));
    EXPECT_EQ(Read("$a", scope), 1);
    EXPECT_EQ(Read("$$a", scope), 2);
    EXPECT_EQ(Read("$a", nullptr), 2); // the global, seen from the prompt
    EXPECT_EQ(Names(scope), std::vector<std::string>{"$a"});
    EXPECT_EQ(Names(nullptr), std::vector<std::string>{"$a"}); // stored with one "$"
}

// With no script scope both spellings reach the same global entry, so the second write replaces
// the first and one name is listed.
TEST_F(VariablesTest, AtThePromptDollarAndDoubleDollarAreOne) {
    ASSERT_TRUE(Write("$a", 1, nullptr));
    ASSERT_TRUE(Write("$$a", 2, nullptr));
    EXPECT_EQ(Read("$a", nullptr), 2);
    EXPECT_EQ(Read("$$A", nullptr), 2);
    EXPECT_EQ(Names(nullptr).size(), 1u);
}

TEST_F(VariablesTest, NamesIgnoreCaseAndKeepTheFirstSpelling) {
    ASSERT_TRUE(Write("$Count", 1, nullptr));
    ASSERT_TRUE(Write("$COUNT", 2, nullptr));
    ASSERT_TRUE(Write("$other", 3, nullptr));
    EXPECT_EQ(Read("$count", nullptr), 2);
    EXPECT_EQ(Names(nullptr), (std::vector<std::string>{"$Count", "$other"}));
    EXPECT_EQ(Read("$coun", nullptr), -1); // length must match
    EXPECT_EQ(Read("$counts", nullptr), -1);
}

// A scope is matched by its text. An empty scope is neither the prompt nor a match for everything.
TEST_F(VariablesTest, ScopesCompareIgnoringCase) {
    ASSERT_TRUE(Write("$x", 5, "Demo.TXT1"));
    EXPECT_EQ(Read("$x", "demo.txt1"), 5);
    EXPECT_EQ(Read("$x", "demo.txt2"), -1); // each nesting depth has its own locals
    EXPECT_EQ(Read("$x", nullptr), -1);
    EXPECT_EQ(Read("$x", ""), -1);
}

TEST_F(VariablesTest, DeleteScopeKeepsOthersInOrder) {
    Write("$g1", 1, nullptr);
    Write("$a", 2, "run.txt1");
    Write("$b", 3, "run.txt2");
    // Written from run.txt2 but global because of "$$", so deleting that scope must leave it in
    // place.
    Write("$$g2", 4, "run.txt2");
    Write("$c", 5, "run.txt2");
    Write("$d", 6, "run.txt1");
    DeleteScopeVariables("run.txt2");
    EXPECT_EQ(Names("run.txt2"), std::vector<std::string>{});
    EXPECT_EQ(Names("run.txt1"), (std::vector<std::string>{"$a", "$d"}));
    EXPECT_EQ(Names(nullptr), (std::vector<std::string>{"$g1", "$g2"}));
    EXPECT_EQ(Read("$$g2", "run.txt1"), 4);
    ClearAllVariables();
    EXPECT_EQ(Names(nullptr).size(), 0u);
    EXPECT_EQ(Names("run.txt1").size(), 0u);
}

// Deleting a scope moves the entries after it: each variable left is still
// found with its own value, one name in several scopes stays apart, and a
// deleted one comes back new.
TEST_F(VariablesTest, FoundAfterDeletesMoveTheRest) {
    // Index i picks scope i % 4, so each scope gets 50 of the 200 names plus its own $same.
    const char* scopes[] = {nullptr, "a.txt1", "A.TXT2", "b.txt1"};
    // From the second round on, the names of a.txt1 are created anew while the others are
    // replaced. Adding the round to the value shows up an entry left over from the round before.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 200; ++i) {
            const std::string name = "$n" + std::to_string(i);
            const char* scope = scopes[i % 4];
            ASSERT_TRUE(Write(name.c_str(), static_cast<uint32_t>(i + round), scope));
            ASSERT_TRUE(Write("$same", static_cast<uint32_t>(i % 4), scope));
        }
        DeleteScopeVariables("a.txt1");
        for (int i = 0; i < 200; ++i) {
            const std::string name = "$n" + std::to_string(i);
            // In round 2, for example, $n5 belongs to the deleted scope and gives -1, while $n6
            // gives 8.
            EXPECT_EQ(Read(name.c_str(), scopes[i % 4]), i % 4 == 1 ? -1 : i + round) << name;
        }
        EXPECT_EQ(Read("$same", nullptr), 0);
        EXPECT_EQ(Read("$same", "a.txt1"), -1);
        // Written under "A.TXT2" and "$same"; both spellings differ here and must still match.
        EXPECT_EQ(Read("$SAME", "a.txt2"), 2);
        EXPECT_EQ(Read("$same", "b.txt1"), 3);
        EXPECT_EQ(Names("a.txt2").size(), 51u);
    }
}

// A hint found for one scope address: another address is compared by its
// text, and after a deletion the same address may hold another scope.
TEST_F(VariablesTest, AHintFollowsTheScopeItIsGiven) {
    // An array rather than a literal, so that the text can change later while the address stays
    // the same.
    char scope[8] = "s1";
    ASSERT_TRUE(Write("$x", 1, scope));
    ASSERT_TRUE(Write("$x", 2, "t1"));
    // One hint serves all the reads below, so each read meets what the previous name and scope
    // left in it.
    VariableHint hint;
    const auto read = [&](const char* name, const char* in) -> long {
        ExprValue value;
        if (!ReadVariable(name, static_cast<int>(strlen(name)), &value, in, &hint)) return -1;
        return value.number;
    };
    EXPECT_EQ(read("$x", scope), 1);
    EXPECT_EQ(read("$X", scope), 1);
    EXPECT_EQ(read("$y", scope), -1);
    // Another address with the same text apart from case, which must find the same variable.
    EXPECT_EQ(read("$x", "S1"), 1);
    EXPECT_EQ(read("$x", scope), 1);
    EXPECT_EQ(read("$x", "t1"), 2);
    EXPECT_EQ(read("$x", scope), 1);

    DeleteScopeVariables(scope); // t1's $x moves to where s1's was
    strcpy(scope, "u1");
    // The address is the one the hint has seen, but it now names a scope without variables.
    // Trusting the address alone would return the value of t1's $x.
    EXPECT_EQ(read("$x", scope), -1);
    strcpy(scope, "t1");
    // Now the text at that address names t1, whose entry has moved and must be found with its
    // value 2.
    EXPECT_EQ(read("$x", scope), 2);
    ClearAllVariables();
    EXPECT_EQ(read("$x", scope), -1);
}

// A slot (a hint given one name alone) read and written round after round
// while the table changes between the rounds: it reaches exactly what a
// lookup by the name reaches.
TEST_F(VariablesTest, ASlotFollowsTheTableBetweenRounds) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas cannot capture and spell out the scope "s1"
        // themselves.
        void (*between)();
    };
    const Case cases[] = {
        {"nothing", [] {}},
        {"a variable is created", [] { Write("$later", 7, "s1"); }},
        {"an earlier scope goes, moving $x down", [] { DeleteScopeVariables("early1"); }},
        {"$x's scope goes, another takes its place",
         [] {
             DeleteScopeVariables("s1");
             Write("$y", 50, "s1");
             Write("$x", 60, "s1");
         }},
        {"$x turns text", [] { WriteText("$x", "abc", "s1"); }},
        {"a global $x", [] { Write("$x", 99, nullptr); }},
        {"everything goes", [] { ClearAllVariables(); }},
    };
    const char* scope = "s1";
    for (const Case& c : cases) {
        ClearAllVariables();
        // These two entries stand before $x, so deleting early1 moves $x down by two places.
        Write("$e", 1, "early1");
        Write("$f", 2, "early1");
        Write("$x", 10, scope);
        Write("$z", 20, scope);
        // The slots are new for each case but live through its four rounds, which lets them go
        // stale.
        VariableHint readSlot, writeSlot;
        for (int round = 0; round < 4; ++round) {
            // Rounds 0 and 1 fill the slots and use them again; the change comes before round 2,
            // and round 3 checks that they have recovered.
            if (round == 2) c.between();
            ExprValue value;
            // The lookup by name is the yardstick. The slot read must succeed exactly when that
            // finds a number, and so fails for a missing variable or a text.
            const bool exists = ReadVariable("$x", 2, &value, scope);
            uint32_t number = 0;
            EXPECT_EQ(ReadNumberSlot("$x", 2, scope, &readSlot, &number), exists && !value.isText)
                << c.name << ", round " << round;
            if (exists && !value.isText) {
                EXPECT_EQ(number, value.number) << c.name << ", round " << round;
            }
            // Written through the slot: the name reads the value back, and
            // the neighbours keep theirs.
            const long z = Read("$z", scope);
            SetNumber(&value, 1000u + static_cast<uint32_t>(round));
            // The write must succeed even where the change removed $x, in which case it creates
            // the variable again.
            ASSERT_TRUE(WriteSlot("$x", 2, value, scope, &writeSlot));
            EXPECT_EQ(Read("$x", scope), 1000 + round) << c.name << ", round " << round;
            EXPECT_EQ(Read("$z", scope), z) << c.name << ", round " << round;
        }
    }
}

TEST_F(VariablesTest, ValuesReplaceCleanly) {
    ASSERT_TRUE(WriteText("$v", "some text", nullptr));
    ExprValue value;
    ASSERT_TRUE(ReadVariable("$v", 2, &value, nullptr));
    EXPECT_EQ(value.isText, 1);
    EXPECT_STREQ(value.text, "some text");

    ASSERT_TRUE(Write("$v", 7, nullptr));
    // Leftover text in the result, to show that reading a number empties the text field too.
    strcpy(value.text, "stale");
    ASSERT_TRUE(ReadVariable("$v", 2, &value, nullptr));
    EXPECT_EQ(value.isText, 0);
    EXPECT_EQ(value.number, 7u);
    EXPECT_STREQ(value.text, "");

    const std::string longText(300, 'L');
    ASSERT_TRUE(WriteText("$v", longText.c_str(), nullptr));
    ASSERT_TRUE(ReadVariable("$v", 2, &value, nullptr));
    // Text of 300 characters is accepted but cut to 255.
    EXPECT_EQ(strlen(value.text), 255u);
}

TEST_F(VariablesTest, AtMost1000Entries) {
    for (int i = 0; i < kMaxVariables; ++i) {
        const std::string name = "$v" + std::to_string(i);
        // Odd numbers go to a script scope and even ones to the globals: the limit counts all
        // scopes together.
        ASSERT_TRUE(Write(name.c_str(), static_cast<uint32_t>(i), i % 2 ? "s.txt1" : nullptr));
    }
    EXPECT_FALSE(Write("$extra", 1, nullptr));
    EXPECT_FALSE(Write("$extra", 1, "s.txt1"));
    EXPECT_EQ(Read("$extra", nullptr), -1);
    EXPECT_TRUE(Write("$v0", 42, nullptr)); // replacing still works
    EXPECT_EQ(Read("$v0", nullptr), 42);
    // Deleting the scope frees its half of the entries, so a new name fits again.
    DeleteScopeVariables("s.txt1");
    EXPECT_TRUE(Write("$extra", 1, "s.txt1"));
}

} // namespace
