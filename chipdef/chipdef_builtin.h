// The program's own chip definition: the document loaded at build time by
// the loader and written out as constant tables (chipdef/embed_model.cpp).
#pragma once

#include "chipdef/chipdef_base.h"

extern const ChipDefModel kChipDefModel;
