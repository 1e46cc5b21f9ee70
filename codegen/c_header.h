// The C header of the chip's registers and features.
#pragma once

#include <string>

#include "codegen/names.h"

std::string MakeCHeader(ChipDef& chip, const GenNames& names);
