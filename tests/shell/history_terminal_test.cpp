// Whole sessions of TESK in a pseudo-terminal and in a pipe: only the
// terminal keeps its lines in $HOME/.tesk_history.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "platform/console.h"
#include "shell/startup.h"

namespace {

class HistoryTerminalTest : public testing::Test {
  protected:
    void SetUp() override {
        char folder[] = "/tmp/tesk_home_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        home_ = folder;
    }
    void TearDown() override { std::filesystem::remove_all(home_); }

    // Runs TESK /nocard with `in` as its keyboard and `out` as its screen,
    // in the home folder, which is also its current folder.
    pid_t StartTesk(int in, int out) {
        const pid_t child = fork();
        if (child != 0) return child;
        dup2(in, 0);
        dup2(out, 1);
        setenv("HOME", home_.c_str(), 1);
        setenv("VQCBOARD", ("hist" + std::to_string(getpid())).c_str(), 1);
        if (chdir(home_.c_str()) != 0) _exit(3);
        ConsoleUseFds(0, 1);
        char name[] = "tesk";
        char nocard[] = "/nocard";
        char* argv[] = {name, nocard, nullptr};
        _exit(TeskMain(2, argv));
    }

    // One session typed at a terminal once it waits for the first key; what
    // it printed.
    std::string TerminalSession(const std::string& keys) {
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master, 0);
        grantpt(master);
        unlockpt(master);
        const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        EXPECT_GE(slave, 0);
        const pid_t child = StartTesk(slave, slave);
        std::string output;
        bool typed = false;
        int status = -1;
        for (int i = 0; i < 1000 && waitpid(child, &status, WNOHANG) == 0; ++i) {
            termios mode;
            if (!typed && tcgetattr(slave, &mode) == 0 && !(mode.c_lflag & ICANON)) {
                // All at once, while raw: the terminal passes them on untouched.
                EXPECT_EQ(write(master, keys.data(), keys.size()),
                          static_cast<ssize_t>(keys.size()));
                typed = true;
            }
            pollfd ready{master, POLLIN, 0};
            char chunk[1024];
            if (poll(&ready, 1, 10) > 0) {
                const ssize_t n = read(master, chunk, sizeof chunk);
                if (n > 0) output.append(chunk, static_cast<size_t>(n));
            }
        }
        EXPECT_TRUE(WIFEXITED(status));
        close(slave);
        close(master);
        return output;
    }

    std::string HistoryText() {
        std::ifstream in(home_ + "/.tesk_history", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string home_;
};

TEST_F(HistoryTerminalTest, LinesAreKeptAcrossTerminalSessions) {
    TerminalSession("calc 1\rcalc 2\rq\r");
    EXPECT_EQ(HistoryText(), "calc 1\ncalc 2\nq\n");
    struct stat st;
    ASSERT_EQ(stat((home_ + "/.tesk_history").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The next session recalls them: up twice is "calc 2".
    const std::string output = TerminalSession("\x1b[A\x1b[A\r\x04");
    EXPECT_NE(output.find("2h (2t)"), std::string::npos) << output;
    EXPECT_EQ(HistoryText(), "calc 1\ncalc 2\nq\ncalc 2\n"); // Ctrl-D quit stores nothing
}

TEST_F(HistoryTerminalTest, PipedInputLeavesTheFileAlone) {
    std::ofstream(home_ + "/.tesk_history") << "calc 5\n";
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const int null = open("/dev/null", O_WRONLY);
    const pid_t child = StartTesk(fds[0], null);
    close(fds[0]);
    const std::string keys = "\x1b[A\rcalc 6\rq\r";
    EXPECT_EQ(write(fds[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    close(fds[1]);
    int status = -1;
    waitpid(child, &status, 0);
    close(null);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(HistoryText(), "calc 5\n");
}

} // namespace
