// MessageWanted lets a caller skip formatting: it must agree with LogMessage
// on whether a message reaches the console or the log file.
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

#include "platform/console.h"
#include "shell/output.h"
#include "shell/shell_state.h"

namespace {

struct MaskCase {
    const char* name;
    unsigned consoleMask;
    unsigned scriptMask;
    int scriptDepth;
    bool singleStep;
    bool logFile;
    unsigned fileMask;
    bool reachesSomewhere;
};

const MaskCase kCases[] = {
    {"console shows SET", 15, 15, 0, false, false, 15, true},
    {"console masks SET", 11, 15, 0, false, false, 15, false},
    {"script masks SET", 15, 11, 1, false, false, 15, false},
    {"script mask unused at top level", 15, 11, 0, false, false, 15, true},
    {"single step shows all in a script", 11, 11, 1, true, false, 0, true},
    {"single step outside a script", 11, 15, 0, true, false, 15, false},
    {"log file takes SET", 11, 15, 0, false, true, 15, true},
    {"log file masks SET", 11, 15, 0, false, true, 11, false},
    {"log file during a masked script", 15, 11, 1, false, true, 4, true},
};

TEST(MessageWantedTest, AgreesWithWhatLogMessageWrites) {
    const ShellState saved = gShell;
    for (const MaskCase& c : kCases) {
        SCOPED_TRACE(c.name);
        FILE* console = tmpfile();
        FILE* log = tmpfile();
        ASSERT_TRUE(console && log);
        ConsoleUseFds(0, fileno(console));
        gShell.consoleMask = c.consoleMask;
        gShell.scriptMask = c.scriptMask;
        gShell.scriptDepth = c.scriptDepth;
        gShell.singleStep = c.singleStep;
        gShell.fileMask = c.fileMask;
        gShell.logFile = c.logFile ? log : nullptr;
        gShell.haltLines = 0;
        const bool wanted = MessageWanted(kClassSet);
        LogMessage(kClassSet, "$i = %Xh\n", 5u);
        gShell = saved;
        ConsoleUseFds(0, 1);
        fflush(log);
        const bool written = ftell(log) > 0 || lseek(fileno(console), 0, SEEK_CUR) > 0;
        EXPECT_EQ(wanted, c.reachesSomewhere);
        EXPECT_EQ(written, c.reachesSomewhere);
        fclose(console);
        fclose(log);
    }
}

} // namespace
