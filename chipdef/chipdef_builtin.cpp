// The program's chip definition, over the tables written at build time: no
// document is parsed at run time.
#include "chipdef/chipdef_builtin.h"

#include "chipdef/chipdef.h"
#include "hal/config_block.h"

namespace {
bool gHardwareModeWhenBuilt = false;
bool gChipDefBuilt = false;
} // namespace

ChipDef::ChipDef() : ChipDef(kChipDefModel, gHclData) {}

ChipDef& TheChipDef() {
    static ChipDef chipDef;
    if (!gChipDefBuilt) {
        gChipDefBuilt = true;
        chipDef.SetHardwareMode(gHardwareModeWhenBuilt);
    }
    return chipDef;
}

void SetChipDefHardwareMode(bool on) {
    if (gChipDefBuilt)
        TheChipDef().SetHardwareMode(on);
    else
        gHardwareModeWhenBuilt = on;
}
