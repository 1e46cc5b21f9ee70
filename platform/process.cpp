#include "platform/process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/console.h"

namespace {

constexpr const char* kCommandInterpreter = "/bin/sh";
// What a shell reports for a command it could not run.
constexpr int kExecFailedStatus = 127;
constexpr int kSignalStatusBase = 128;

// The child owns the terminal while it runs: TESK's output so far comes
// first, the terminal is in its normal mode, and like system() TESK ignores
// the keyboard's interrupt and quit signals, which go to the child's whole
// process group (Ctrl-C at an interactive shell must not end TESK).
int RunAndWait(const char* path, char* const argv[]) {
    ConsoleFlush();
    ConsoleRestore();

    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction oldInt {
    }, oldQuit{};
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);

    const pid_t pid = fork();
    if (pid == 0) {
        sigaction(SIGINT, &oldInt, nullptr);
        sigaction(SIGQUIT, &oldQuit, nullptr);
        execv(path, argv);
        _exit(kExecFailedStatus);
    }
    int status = -1;
    if (pid > 0) {
        int waited = 0;
        while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
        if (waited < 0)
            status = -1;
        else if (WIFEXITED(status))
            status = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            status = kSignalStatusBase + WTERMSIG(status);
        else
            status = -1;
    }
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    return status;
}

} // namespace

int RunShellCommand(const char* commandLine) {
    char name[] = "sh";
    char option[] = "-c";
    char* const argv[] = {name, option, const_cast<char*>(commandLine), nullptr};
    return RunAndWait(kCommandInterpreter, argv);
}

int RunInteractiveShell() {
    const char* shell = getenv("SHELL");
    if (!shell || !*shell) shell = kCommandInterpreter;
    char* const argv[] = {const_cast<char*>(shell), nullptr};
    return RunAndWait(shell, argv);
}
