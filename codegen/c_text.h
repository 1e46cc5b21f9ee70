// Pieces of C source text the generated files share.
#pragma once

#include <cstdint>
#include <string>

// `text` made safe inside a /* */ comment: no comment openers or closers, no
// trigraphs, printable ASCII only, line breaks as blanks.
std::string CommentText(const char* text);
// 0x followed by `digits` upper-case hex digits and "u".
std::string HexLiteral(uint32_t value, int digits);
