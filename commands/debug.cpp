#include "commands/debug.h"

#include "shell/output.h"

bool CmdDebug(int, char**, ExprValue*) {
    return LogMessage(kClassOut, "WARNING: DEBUG is not supported on a Release build of TESK.\n");
}
