#include "shell/shell_state.h"

ShellState gShell;
ArgVector gArgs;

const char* CurrentScope() {
    return gShell.scriptScope;
}
