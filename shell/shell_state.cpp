/*
 * Holds the shell's two shared records and looks up the running script's scope.
 */
#include "shell/shell_state.h"

#include "script/script_context.h"

ShellState gShell;
ArgVector gArgs;

const char* CurrentScope() {
    return gShell.currentScript ? gShell.currentScript->scope : nullptr;
}
