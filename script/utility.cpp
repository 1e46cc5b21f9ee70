#include "script/utility.h"

#include "hal/hal.h"
#include "shell/output.h"
#include "shell/shell_state.h"

void GetTeskVersionText(char* buffer, size_t size) {
    halGetVersionText("TESK", "test utility", " $Revision: 180 $", buffer, size);
}

bool CmdVer(int argc, char** argv, ExprValue*) {
    if (WantsHelp(argc, argv)) {
        return PrintHelp({"\n", " VER\n", "\n", " Shows build version information.\n"});
    }
    char text[256];
    GetTeskVersionText(text, sizeof text);
    return LogMessage(kClassOut, "%s", text);
}

bool CmdQuit(int argc, char** argv, ExprValue*) {
    if (WantsHelp(argc, argv)) {
        return PrintHelp({"Quit program.\n"});
    }
    gShell.quitRequested = true;
    return true;
}
