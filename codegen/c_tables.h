// C tables of the configuration working copy: the register initialisation
// table and the two panel sequences, with the configuration description.
#pragma once

#include <string>

#include "codegen/names.h"

std::string MakeCTables(ChipDef& chip, const GenNames& names);
