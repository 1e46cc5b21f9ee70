// The "?" command: without arguments the paged reference of the commands,
// the script language and the editing keys; with arguments a search of the
// chip definition (a register number shows that register's reference page).
#pragma once

#include "expr/values.h"

bool CmdHelp(int argc, char** argv, ExprValue* result);
