// Test helpers for the simulated board: a VQCBOARD value of the test's own,
// cleanup of the objects named after it, and forked child processes.
#pragma once

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "hal/timing.h"
#include "hal/transport_sim.h"

inline std::string BoardValue(const char* suffix) {
    return "ut" + std::to_string(getpid()) + suffix;
}

inline std::string ShmPath(const std::string& name) {
    return "/dev/shm" + name;
}

// Sets VQCBOARD to a value of the test's own and reopens the board lock
// under it; afterwards removes the lock and block objects of that value.
class BoardEnv {
  public:
    explicit BoardEnv(const char* suffix) : value_(BoardValue(suffix)) {
        if (const char* old = getenv("VQCBOARD")) {
            saved_ = old;
            hadOld_ = true;
        }
        setenv("VQCBOARD", value_.c_str(), 1);
        halCloseBoardLock();
    }
    ~BoardEnv() {
        halCloseBoardLock();
        shm_unlink(halBoardLockName(value_.c_str()).c_str());
        shm_unlink(halSimulatedBlockName(value_.c_str()).c_str());
        if (hadOld_)
            setenv("VQCBOARD", saved_.c_str(), 1);
        else
            unsetenv("VQCBOARD");
    }
    BoardEnv(const BoardEnv&) = delete;
    BoardEnv& operator=(const BoardEnv&) = delete;
    const std::string& value() const { return value_; }

  private:
    std::string value_;
    std::string saved_;
    bool hadOld_ = false;
};

// Starts `body` in a forked process that exits with its result.
inline pid_t StartChild(const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    return pid;
}

// The child's exit code, or -1 when it did not exit normally.
inline int WaitChild(pid_t pid) {
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline int RunChild(const std::function<int()>& body) {
    return WaitChild(StartChild(body));
}
