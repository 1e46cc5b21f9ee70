// A ChipDef over a document loaded at run time (the tests, the build tool
// that writes the program's own tables), kept apart so that the program
// itself carries no parser.
#include "chipdef/chipdef.h"

ChipDef::ChipDef(const char* const* lines, int lineCount, const hxHclData& block) {
    TakeConfig(block);
    LoadDocument(lines, lineCount);
    BindToConfig();
}
