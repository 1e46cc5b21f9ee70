// Runs build/tesk on typed input and compares everything it prints.
//
// A case file (*.tx) holds cases; each starts with "=== name" and has lines:
//   $ args        process arguments (blank-separated; "..." keeps blanks;
//                 a backslash takes the next character as it is, \" a quote)
//   < text        typed text followed by Enter; "<-text" without the Enter
//   @ name        a file created in the case's folder before the run, whose
//   : text        lines follow as ": " lines
//   | text        one expected output line; "|-text" without its line feed
//   ? n           expected exit code (0 when absent); "? INT": ended by SIGINT
//   ! text        SIGINT is sent once the output so far holds the text; each
//                 "!" line in turn, at least kSignalGapMs apart
//   & NAME=value  an environment variable of the run (VQCEMULATE and
//                 VQCTRACE are unset unless a case sets them)
//   ^ n           the reader of the output closes it after n bytes (the
//                 expected output is those bytes); "^ full": the output goes
//                 to /dev/full and nothing is read
//   > name        a file the run must leave in the case's folder, whose
//   ~ text        expected lines follow as "~ " lines ("~-text": no line feed)
//   |= name       the expected lines of the snippet "=== %name" of the
//                 same file (a snippet is never run)
// Typed, expected and file text take the escapes \n \r \t \e (ESC) \\ and \xHH.
// Lines starting with "#" and blank lines between cases are ignored.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Kept as an absolute path where possible, because the child changes to the case's folder before
// it starts the program.
std::string gTesk;

// Two signals sent closer together could arrive as one.
constexpr int kSignalGapMs = 200;

struct Case {
    std::string file;
    std::string name;
    std::vector<std::string> args;
    std::string input;
    std::vector<std::pair<std::string, std::string>> files;
    std::string expected;
    std::vector<std::pair<std::string, std::string>> resultFiles;
    int exitCode = 0;
    std::vector<std::pair<std::string, std::string>> environment; // "& NAME=value"
    long readLimit = -1;     // "^ n": close the output after n bytes
    bool outputFull = false; // "^ full"
    int signal = 0;          // the signal that must end the run, or 0
    std::vector<std::string> interruptAfter;
};

std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        char c = s[++i];
        switch (c) {
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'e':
            out += '\x1b';
            break;
        case '0':
            out += '\0';
            break;
        case 'x':
            // Needs two hex digits after the x. With fewer, a plain x is written and the following
            // characters are read as ordinary text.
            if (i + 2 < s.size() && isxdigit(static_cast<unsigned char>(s[i + 1])) &&
                isxdigit(static_cast<unsigned char>(s[i + 2]))) {
                // For \x41 the two digits give 65, the letter A; the index then skips them.
                out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                out += 'x';
            }
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::vector<std::string> SplitArgs(const std::string& s) {
    std::vector<std::string> args;
    std::string cur;
    bool quoted = false, any = false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\\' && i + 1 < s.size()) {
            cur += s[++i];
            any = true;
        } else if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any) args.push_back(cur);
            cur.clear();
            any = false;
        } else {
            cur += c;
            any = true;
        }
    }
    if (any) args.push_back(cur);
    return args;
}

std::string Snippet(const std::vector<Case>& cases, const std::string& name,
                    const std::string& path) {
    // Called while the file is still being parsed, so a snippet must stand above the case that
    // uses it. With two of the same name, the first wins.
    for (const Case& snippet : cases)
        if (snippet.name == "%" + name) return snippet.expected;
    ADD_FAILURE() << path << ": no snippet %" << name;
    return "";
}

std::vector<Case> ParseFile(const std::string& path) {
    std::vector<Case> cases;
    std::ifstream in(path);
    std::string line;
    std::string base = path.substr(path.rfind('/') + 1);
    while (std::getline(in, line)) {
        if (line.rfind("=== ", 0) == 0) {
            cases.push_back(Case{});
            cases.back().file = base;
            cases.back().name = line.substr(4);
            continue;
        }
        if (cases.empty() || line.empty() || line[0] == '#') continue;
        Case& c = cases.back();
        const std::string rest = line.size() > 2 ? line.substr(2) : "";
        switch (line[0]) {
        case '$':
            c.args = SplitArgs(rest);
            break;
        case '<':
            if (line.rfind("<-", 0) == 0)
                c.input += Unescape(line.substr(2));
            else
                c.input += Unescape(rest) + "\n";
            break;
        case '@':
            c.files.emplace_back(rest, "");
            break;
        case ':':
            if (!c.files.empty()) c.files.back().second += Unescape(rest) + "\n";
            break;
        case '|':
            if (line.rfind("|= ", 0) == 0)
                c.expected += Snippet(cases, line.substr(3), path);
            else if (line.rfind("|-", 0) == 0)
                c.expected += Unescape(line.substr(2));
            else
                c.expected += Unescape(rest) + "\n";
            break;
        case '>':
            c.resultFiles.emplace_back(rest, "");
            break;
        case '~':
            if (c.resultFiles.empty()) break;
            if (line.rfind("~-", 0) == 0)
                c.resultFiles.back().second += Unescape(line.substr(2));
            else
                c.resultFiles.back().second += Unescape(rest) + "\n";
            break;
        case '?':
            if (rest == "INT")
                c.signal = SIGINT;
            else
                c.exitCode = std::stoi(rest);
            break;
        case '!':
            c.interruptAfter.push_back(Unescape(rest));
            break;
        case '&': {
            const size_t eq = rest.find('=');
            if (eq == std::string::npos) {
                ADD_FAILURE() << path << ": '&' needs NAME=value: " << line;
                break;
            }
            c.environment.emplace_back(rest.substr(0, eq), rest.substr(eq + 1));
            break;
        }
        case '^':
            if (rest == "full")
                c.outputFull = true;
            else
                c.readLimit = std::stol(rest);
            break;
        default:
            ADD_FAILURE() << path << ": unknown line: " << line;
        }
    }
    return cases;
}

// Turns raw output into the notation of the case files, so that a mismatch shows control
// characters and missing line feeds. The text a, line feed, b becomes the lines "| a" and "|-b"; a
// TAB appears as \x09.
std::string Visible(const std::string& s) {
    std::string out;
    size_t start = 0;
    // Runs one step past the end to handle the piece after the last line feed, which is left out
    // when it is empty.
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == '\n') {
            std::string piece = s.substr(start, i - start);
            std::string shown;
            // The unsigned type keeps bytes from 128 up positive, so they are printed as two hex
            // digits.
            for (unsigned char ch : piece) {
                if (ch == '\\') {
                    shown += "\\\\";
                } else if (ch < 32 || ch >= 127) {
                    char buf[8];
                    snprintf(buf, sizeof buf, "\\x%02X", ch);
                    shown += buf;
                } else {
                    shown += static_cast<char>(ch);
                }
            }
            if (i == s.size()) {
                if (!piece.empty()) out += "|-" + shown + "\n";
            } else {
                out += (shown.empty() ? "|" : "| " + shown) + "\n";
            }
            start = i + 1;
        }
    }
    return out;
}

// Named shared memory outlives the processes that used it, so it would pile up with each case. The
// results are ignored, since a run need not have created either object.
void RemoveBoardObjects(const std::string& board) {
    shm_unlink(("/orven corp." + board).c_str());
    shm_unlink(("/24806QXEMutex" + board).c_str());
}

void RunCase(const Case& c, const std::string& board) {
    char dirTemplate[] = "/tmp/tesk-tx-XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    const std::string dir = dirTemplate;
    for (const auto& [name, content] : c.files) {
        std::ofstream(dir + "/" + name, std::ios::binary) << content;
    }
    int inPipe[2], outPipe[2];
    ASSERT_EQ(pipe(inPipe), 0);
    ASSERT_EQ(pipe(outPipe), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        dup2(outPipe[1], 2);
        if (c.outputFull) {
            const int full = open("/dev/full", O_WRONLY);
            if (full < 0) _exit(125);
            dup2(full, 1);
        }
        close(inPipe[1]);
        close(outPipe[0]);
        if (chdir(dir.c_str()) != 0) _exit(126);
        setenv("VQCBOARD", board.c_str(), 1);
        unsetenv("VQCEMULATE");
        unsetenv("VQCTRACE");
        for (const auto& [name, value] : c.environment)
            setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(gTesk.c_str()));
        for (const auto& a : c.args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(gTesk.c_str(), argv.data());
        _exit(127);
    }
    close(inPipe[0]);
    close(outPipe[1]);
    fcntl(inPipe[1], F_SETFL, O_NONBLOCK);
    std::string output;
    size_t written = 0;
    bool inputOpen = true;
    if (c.input.empty()) {
        close(inPipe[1]);
        inputOpen = false;
    }
    const int kTimeoutMs = 20000;
    int waited = 0;
    size_t interrupts = 0;
    auto nextInterrupt = std::chrono::steady_clock::now();
    for (;;) {
        if (interrupts < c.interruptAfter.size() &&
            output.find(c.interruptAfter[interrupts]) != std::string::npos &&
            std::chrono::steady_clock::now() >= nextInterrupt) {
            kill(pid, SIGINT);
            ++interrupts;
            nextInterrupt =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(kSignalGapMs);
        }
        pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {inputOpen ? inPipe[1] : -1, POLLOUT, 0}};
        int n = poll(fds, 2, 100);
        if (n == 0) {
            waited += 100;
            if (waited >= kTimeoutMs) {
                kill(pid, SIGKILL);
                ADD_FAILURE() << "timed out";
                break;
            }
            continue;
        }
        if (fds[1].revents & (POLLOUT | POLLERR)) {
            ssize_t w = write(inPipe[1], c.input.data() + written, c.input.size() - written);
            if (w > 0) written += static_cast<size_t>(w);
            if (w < 0 || written == c.input.size()) {
                close(inPipe[1]);
                inputOpen = false;
            }
        }
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            char buf[65536];
            ssize_t r = read(outPipe[0], buf, sizeof buf);
            if (r <= 0) break;
            output.append(buf, static_cast<size_t>(r));
            if (c.readLimit >= 0 && output.size() >= static_cast<size_t>(c.readLimit)) {
                output.resize(static_cast<size_t>(c.readLimit));
                break; // the reader goes away, as `head` does
            }
        }
    }
    if (inputOpen) close(inPipe[1]);
    close(outPipe[0]);
    int status = 0;
    // After the reader has gone the program must still end by itself.
    for (int w = 0; waitpid(pid, &status, WNOHANG) == 0; w += 10) {
        if (w >= kTimeoutMs) {
            kill(pid, SIGKILL);
            ADD_FAILURE() << "did not end after its output was closed";
            waitpid(pid, &status, 0);
            break;
        }
        usleep(10000);
    }
    RemoveBoardObjects(board);
    for (const auto& [name, content] : c.resultFiles) {
        std::ifstream file(dir + "/" + name, std::ios::binary);
        EXPECT_TRUE(file.good()) << "case '" << c.name << "' left no file " << name;
        std::stringstream got;
        got << file.rdbuf();
        EXPECT_EQ(Visible(got.str()), Visible(content))
            << "file " << name << " of case '" << c.name << "'";
    }
    std::string rm = "rm -rf '" + dir + "'";
    if (system(rm.c_str()) != 0) ADD_FAILURE() << "could not remove " << dir;

    EXPECT_EQ(Visible(output), Visible(c.expected)) << "case '" << c.name << "' in " << c.file;
    EXPECT_EQ(interrupts, c.interruptAfter.size()) << "case '" << c.name << "': signals sent";
    if (c.signal) {
        ASSERT_TRUE(WIFSIGNALED(status)) << "case '" << c.name << "' was not ended by a signal";
        EXPECT_EQ(WTERMSIG(status), c.signal);
        return;
    }
    ASSERT_TRUE(WIFEXITED(status)) << "tesk died with signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
}

// Owns copies of its case and board name, because the list it was parsed into is gone when the
// tests run.
class TranscriptTest : public testing::Test {
  public:
    TranscriptTest(Case c, std::string board) : case_(std::move(c)), board_(std::move(board)) {}
    void TestBody() override { RunCase(case_, board_); }

  private:
    Case case_;
    std::string board_;
};

// Replaces everything but letters and digits by an underscore, so a name like a-b c becomes a_b_c.
std::string TestName(const std::string& name) {
    std::string out;
    for (char ch : name)
        out += isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return out;
}

} // namespace

int main(int argc, char** argv) {
    // Comes before the argument count, because it removes the options meant for the test library
    // from argv.
    testing::InitGoogleTest(&argc, argv);
    if (argc < 3) {
        fprintf(stderr, "usage: %s path/to/tesk transcripts-folder\n", argv[0]);
        return 2;
    }
    char* absolute = realpath(argv[1], nullptr);
    // If the path can't be resolved, the argument is used as given; free accepts the null pointer.
    gTesk = absolute ? absolute : argv[1];
    free(absolute);
    std::vector<std::string> files;
    if (DIR* d = opendir(argv[2])) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n.size() > 3 && n.substr(n.size() - 3) == ".tx") files.push_back(n);
        }
        closedir(d);
    }
    // readdir promises no order, so sorting keeps the order of the tests the same between runs.
    std::sort(files.begin(), files.end());
    int serial = 0;
    for (const auto& f : files) {
        for (auto& c : ParseFile(std::string(argv[2]) + "/" + f)) {
            if (c.name.rfind('%', 0) == 0) continue;
            // The process id separates runners working at the same time, and the serial number the
            // cases of one runner, for example tx4711_3.
            const std::string board =
                "tx" + std::to_string(getpid()) + "_" + std::to_string(++serial);
            const std::string suite = TestName(f.substr(0, f.size() - 3));
            const std::string name = TestName(c.name);
            // The test object is created later, inside RUN_ALL_TESTS, so the lambda captures by
            // value what it needs.
            testing::RegisterTest(
                suite.c_str(), name.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                [c, board]() -> testing::Test* { return new TranscriptTest(c, board); });
        }
    }
    return RUN_ALL_TESTS();
}
