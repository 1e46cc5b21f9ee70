// Reads an 8-bit RGB PNG back through libpng, for checking tesk-panel's files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PngPicture {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels; // 0xRRGGBB, row by row
};

bool ReadPng(const std::string& path, PngPicture* picture);
