/*
 * Checks the exit status reported for shell commands and for interactive shells, and the order in
 * which console text and a child's output arrive. The order test points the console at a pipe and
 * must give it back descriptors 0 and 1 before reading the pipe.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/console.h"

namespace {

TEST(ProcessTest, ExitStatusOfTheCommandLine) {
    const struct {
        const char* command;
        int status;
    } cases[] = {
        {"exit 0", 0},
        {"exit 3", 3},
        {"false", 1},
        {"test \"a b\" = 'a b'", 0},
        {"kill -9 $$", 128 + 9},
        {"/nonexistent/program", 127},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunShellCommand(c.command), c.status) << c.command;
}

TEST(ProcessTest, ConsoleOutputComesBeforeTheChildsOutput) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ConsoleUseFds(0, fds[1]);
    ConsoleWriteText("before ");
    const std::string command = "printf child >&" + std::to_string(fds[1]);
    EXPECT_EQ(RunShellCommand(command.c_str()), 0);
    ConsoleWriteText(" after");
    ConsoleFlush();
    ConsoleUseFds(0, 1);
    // read() sees end of file once no write end is left open, so without this close the loop below
    // would wait forever.
    close(fds[1]);
    std::string got;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        got.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    EXPECT_EQ(got, "before child after");
}

TEST(ProcessTest, InteractiveShellIsTheUsersShell) {
    const char* saved = getenv("SHELL");
    // Copied, because setenv may overwrite or free the string that getenv returned.
    const std::string old = saved ? saved : "";
    setenv("SHELL", "/bin/false", 1);
    EXPECT_EQ(RunInteractiveShell(), 1);
    setenv("SHELL", "/nonexistent/shell", 1);
    EXPECT_EQ(RunInteractiveShell(), 127);
    if (saved)
        setenv("SHELL", old.c_str(), 1);
    else
        unsetenv("SHELL");
}

} // namespace
