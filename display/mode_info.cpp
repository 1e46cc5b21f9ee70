// M: the current display mode, one page.
#include "display/mode_info.h"

#include "chipdef/chipdef.h"
#include "shell/output.h"

bool CmdModeInfo(int, char**, ExprValue*) {
    // M has no help: "M ?" shows the page too.
    LogMessage(kClassOut, "\n");
    return LogMessage(kClassOut, "%s", TheChipDef().ShowModeInfo(" "));
}
