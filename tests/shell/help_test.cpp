/*
 * Drives the "?" command with scripted keys and checks the text it prints: the paged help menu,
 * the register pages, the phrase search and the exact matches. Each Run leaves its own text in
 * Output(), which the two fixture helpers split into lines to tell which pages and prompts
 * appeared. Pager settings sit in the shared gShell, so a test that depends on pauses sets
 * haltLines itself before it calls Run.
 */
#include "shell/help.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "chipdef/chipdef.h"
#include "shell/command_table.h"
#include "tests/chipdef/chipdef_test_util.h"
#include "tests/commands/command_test.h"

namespace {

using chipdef_test::SplitLines;

class HelpTest : public CommandTest {
  protected:
    // The pages the menu showed, in order, found by their titles.
    std::vector<int> PagesShown() const {
        // A page counts when a whole output line equals a blank plus its title, so a title inside
        // other text is not taken for a page. A page shown twice is listed twice.
        std::vector<int> pages;
        for (const std::string& line : SplitLines(Output()))
            for (int page = 0; page < kHelpSectionCount; ++page)
                if (line == std::string(" ") + kHelpSections[page].title) pages.push_back(page);
        return pages;
    }
    std::vector<std::string> Prompts() const {
        std::vector<std::string> prompts;
        // rfind with position 0 can match only at the start of the line, so this is a prefix test.
        for (const std::string& line : SplitLines(Output()))
            if (line.rfind("HELP ", 0) == 0) prompts.push_back(line);
        return prompts;
    }
};

TEST_F(HelpTest, MenuKeys) {
    using namespace std::string_literals;
    // Pages are counted from 0 while the keys count from 1. In "62\r" the menu opens on page 0, 6
    // goes to page 5, 2 to page 1, and Enter takes the default, page 2. A key that names no page,
    // such as x, 7 or 0, ends the menu, so the 3 after it has no effect.
    const struct {
        // A std::string, because the F1 case begins with a NUL that would end a C string.
        std::string keys;
        std::vector<int> pages;
    } cases[] = {
        {"\r\r\r\r\r", {0, 1, 2, 3, 4, 5}},    // the end of input ends the last page
        {"\r\r\r\r\r\rq", {0, 1, 2, 3, 4, 5}}, // Enter on the last page ends
        {"3", {0, 2}},
        {"62\r", {0, 5, 1, 2}},
        {"\x1b"
         "3",
         {0}},
        {"x3", {0}},
        {"73", {0}},
        {"03", {0}},
        {"\0;3"s, {0}}, // F1 ends the menu
        {"", {0}},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(Run("?", c.keys)) << c.keys;
        EXPECT_EQ(PagesShown(), c.pages) << c.keys;
        // One prompt for each page shown, the last page included.
        EXPECT_EQ(Prompts().size(), c.pages.size()) << c.keys;
    }
    // A prompt leaves out the number of its own page and puts what Enter does in brackets: the
    // next page, or ESC on the last one.
    Run("?", "6");
    EXPECT_EQ(Prompts(),
              (std::vector<std::string>{
                  "HELP 2=ADVANCED,3=SCRIPT,4=LANGUAGE1,5=LANGUAGE2,6=KEYS,ESC=EXIT [2]>",
                  "HELP 1=BASIC,2=ADVANCED,3=SCRIPT,4=LANGUAGE1,5=LANGUAGE2,ESC=EXIT [ESC]>",
              }));
    // Every command of a page, in table order, with its summary.
    Run("?", "3");
    // Each search starts where the previous summary was found, so a summary printed out of table
    // order is not found and the test fails.
    size_t last = 0;
    for (const CommandEntry& row : kCommandTable) {
        if (row.category != HelpPage::Script) continue;
        const size_t at = Output().find(std::string(" ") + row.help + "\n", last);
        ASSERT_NE(at, std::string::npos) << row.help;
        last = at;
    }
}

TEST_F(HelpTest, PagePausesStopTheSearchButNotTheMenu) {
    gShell.haltLines = 3;
    // ESC at a pause inside a search makes Run return false and cuts the output to four lines; the
    // same key in the menu below still returns true.
    EXPECT_FALSE(Run("? clock", "\x1b"));
    EXPECT_EQ(SplitLines(Output()).size(), 4u) << Output();
    // The navigation prompt starts a fresh count, so a page pause never
    // hides it; ESC at a pause ends the menu.
    EXPECT_TRUE(Run("?", "\x1b"));
    EXPECT_EQ(PagesShown(), std::vector<int>{0});
    // The pause came after the title but before the page was complete, so no navigation prompt was
    // printed.
    EXPECT_TRUE(Prompts().empty()) << Output();

    // A pause due on the line after the first prompt does not come.
    gShell.haltLines = 0;
    // This run without pauses measures the first page. If the text before its prompt holds 20
    // newlines, haltLines becomes 21, and a count that went on past the prompt would pause on the
    // line after it.
    Run("?", "\x1b");
    const std::string firstPage = Output().substr(0, Output().find("HELP "));
    gShell.haltLines = static_cast<int>(std::count(firstPage.begin(), firstPage.end(), '\n')) + 1;
    gShell.pagerLineCount = 0; // as the prompt leaves it
    EXPECT_TRUE(Run("?", "\r\x1b"));
    EXPECT_EQ(PagesShown(), (std::vector<int>{0, 1}));
    EXPECT_EQ(Output().find("-- more"), std::string::npos) << Output();
}

TEST_F(HelpTest, RegisterNumbers) {
    ASSERT_TRUE(Run("? 144"));
    const std::string page = Output();
    EXPECT_TRUE(OutputStartsWith("\n REG[0144h] LCD1 Horizontal Display Period Register\n "
                                 "Current="))
        << page;
    EXPECT_EQ(page.back(), '\n');
    // Numbers are hex unless marked otherwise: the t suffix means decimal, and 324 is 1 x 256 + 4
    // x 16 + 4, which is 144h.
    for (const char* same : {"? 144h", "? 324t", "? 0144"}) {
        ASSERT_TRUE(Run(same));
        EXPECT_EQ(Output(), page) << same;
    }
    ASSERT_TRUE(Run("? 12"));
    EXPECT_EQ(Output(), "\nREG[0012h] does not exist for this chip.\n");
    // A lone radix letter is no number.
    ASSERT_TRUE(Run("? h"));
    // The word is looked up as a phrase instead, which shows by the heading of the tables.
    EXPECT_NE(Output().find("============REGISTERS"), std::string::npos);
}

TEST_F(HelpTest, SearchTables) {
    ASSERT_TRUE(Run("? clock"));
    const std::string lower = Output();
    // The name column is 33 wide: a longer name keeps 30 characters and gets three dots.
    const char* const rows[] = {
        " Clock Source Select Register      NUMB 28               REG[0028h]            \n",
        // Names longer than the column are cut.
        " Output Clock and Video Input R... NUMB 480              REG[0480h]            \n",
        " PLL Clock Source                  LIST pllclksrc        REG[0028h-b4]+CODE    \n",
        " PLL Clock Frequency               FREQ pllclk           CODE                  \n",
    };
    for (const char* row : rows)
        EXPECT_NE(lower.find(row), std::string::npos) << row;
    EXPECT_LT(lower.find(" ============REGISTERS"), lower.find(" ============FEATURES"));
    // Any case matches; an exact key or command is the only addition.
    ASSERT_TRUE(Run("? CLOCK"));
    EXPECT_EQ(Output(), lower);

    // Several words are one phrase.
    ASSERT_TRUE(Run("? clock  source"));
    // The two blanks typed count as one. "System Clock Divider" holds just one of the words, so it
    // must be absent.
    EXPECT_NE(Output().find(" PLL Clock Source "), std::string::npos);
    EXPECT_EQ(Output().find(" System Clock Divider "), std::string::npos);

    ASSERT_TRUE(Run("? zzqq"));
    // Both headings appear even when nothing matches. Comparing the whole output also shows that
    // no exact-match banner was added.
    EXPECT_EQ(Output(), "\n"
                        " ============REGISTERS============ ==TOKEN=TYPE=&=NAME== "
                        "========SOURCE========\n"
                        " NO REGISTERS CONTAINED THE PHRASE 'zzqq'\n"
                        "\n"
                        " ============FEATURES============= ==TOKEN=TYPE=&=NAME== "
                        "========SOURCE========\n"
                        " NO FEATURES CONTAINED THE PHRASE 'zzqq'\n");
}

TEST_F(HelpTest, ExactFeaturesAndCommands) {
    const std::string featureBanner =
        "\n ====================ONE=FEATURE=FOUND=WITH=AN=EXACT=MATCH=====================\n";
    const std::string commandBanner =
        "\n ====================ONE=COMMAND=FOUND=WITH=AN=EXACT=MATCH=====================";
    ASSERT_TRUE(Run("? hdp"));
    const size_t at = Output().find(featureBanner);
    ASSERT_NE(at, std::string::npos) << Output();
    // The values between formula and range are the register's, whatever
    // earlier tests left in it.
    const std::string reference = Output().substr(at + featureBanner.size());
    // The compared text stops at the opening bracket because the register's current value comes
    // next.
    EXPECT_EQ(reference.rfind(" LCD1 Horizontal Display Period\n"
                              " Horizontal display period in pixels: (field + 1) x 2.\n"
                              "   hdp = (REG[0144h-b8:0] + 1) * 2\n"
                              "   hdp = (",
                              0),
              0u)
        << reference;
    EXPECT_EQ(SplitLines(reference).size(), 7u) << reference;
    // Starting the search at size() - 2 skips the final newline, so the result is the last line.
    // Its MAX follows from the formula: b8:0 holds up to 511, and (511 + 1) x 2 is 1024.
    EXPECT_EQ(reference.substr(reference.rfind('\n', reference.size() - 2)),
              "\n   hdp = MIN:16, MAX:1024, STEP:2\n");
    EXPECT_EQ(Output().find(commandBanner), std::string::npos);

    ASSERT_TRUE(Run("? r16"));
    EXPECT_NE(Output().find(commandBanner + "\n r   [Addr1 Addr2 Addr3 ...]\n"), std::string::npos)
        << Output();
    EXPECT_EQ(Output().find(featureBanner), std::string::npos);
    // Commands are matched with regard to case, unlike the phrases of a search: r16 finds r, R16
    // does not.
    ASSERT_TRUE(Run("? R16"));
    EXPECT_EQ(Output().find(commandBanner), std::string::npos);

    // "help" and "?" name this command: the menu follows the tables.
    for (const char* word : {"? help", "? ?"}) {
        ASSERT_TRUE(Run(word, "\x1b"));
        const size_t banner = Output().find(commandBanner);
        ASSERT_NE(banner, std::string::npos) << word;
        // The first title stands one newline after the banner, so nothing is printed between them.
        EXPECT_EQ(Output().find(std::string(" ") + kHelpSections[0].title),
                  banner + commandBanner.size() + 1)
            << word;
        EXPECT_EQ(PagesShown(), std::vector<int>{0}) << word;
    }
}

TEST_F(HelpTest, EveryRegisterPageFitsTheConsole) {
    ChipDef& chip = TheChipDef();
    uint32_t index = 0;
    int pages = 0;
    // The loop ends when no n-th register exists; pages counts along with n.
    for (int n = 0; chip.GetNthRegisterIndex(n, &index, false); ++n, ++pages) {
        char line[32];
        // The h suffix marks the number as hex. Index 0x28 gives "? 28h", and its page must open
        // with REG[0028h].
        snprintf(line, sizeof line, "? %Xh", index);
        ASSERT_TRUE(Run(line)) << line;
        char head[32];
        snprintf(head, sizeof head, "\n REG[%04Xh]", index);
        EXPECT_TRUE(OutputStartsWith(head)) << line << "\n" << Output();
        for (const std::string& text : SplitLines(Output()))
            EXPECT_LE(text.size(), static_cast<size_t>(gShell.consoleWidth))
                << line << ": " << text;
    }
    // Without this the test would pass even if the loop ended at once and checked nothing.
    EXPECT_GT(pages, 300);
}

} // namespace
