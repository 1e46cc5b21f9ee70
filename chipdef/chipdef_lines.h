// The built-in chip definition document, one text per line without line
// ends; generated at build time from chipdef/vqc24680.xml.
#pragma once

extern const char* const kChipDefLines[];
extern const int kChipDefLineCount;
