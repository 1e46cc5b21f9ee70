// A composed frame written as a PNG file (8-bit RGB) through libpng.
#pragma once

#include <string>

#include "panel/compose.h"

bool WritePanelPng(const char* path, const PanelFrame& frame, std::string* error);
