// Running other programs: one command line through the system's command
// interpreter, or the user's interactive shell, waiting for either to end.
#pragma once

// Runs `commandLine` with /bin/sh -c and waits for it. Returns its exit
// status; 128 plus the signal number when a signal ended it; -1 when no
// process could be started.
int RunShellCommand(const char* commandLine);
// Starts $SHELL (/bin/sh when unset or empty) and waits until the user
// leaves it; the status as RunShellCommand gives it.
int RunInteractiveShell();
