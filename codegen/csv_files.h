// Comma-separated files of the registers and of the features, one row each,
// quoted as RFC 4180 says, with CRLF line ends.
#pragma once

#include <string>

#include "codegen/names.h"

std::string MakeRegisterCsv(ChipDef& chip, const GenNames& names);
std::string MakeFeatureCsv(ChipDef& chip, const GenNames& names);
// One field: quoted when it holds a comma, a quote or a line break (or
// starts or ends with a blank), inner quotes doubled.
std::string CsvField(const std::string& text);
