/*
 * Prepares a composed frame for display by cutting, resampling or drawing it as terminal escape
 * text, and supports change detection by listing the memory ranges of enabled layers and hashing
 * bytes. Pixels are stored row by row, so (x, y) sits at y * width + x. No state is kept between
 * calls.
 */
#include "panel/view.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// `out` must not be `frame` itself, because its size is overwritten before the pixels are copied.
bool CropFrame(const PanelFrame& frame, const PanelRegion& region, PanelFrame* out,
               std::string* error) {
    if (region.width == 0) {
        *out = frame;
        return true;
    }
    // The sums are 64-bit so they cannot wrap: x = 4294967295 with width 2 would give 1 in 32 bits
    // and pass.
    if (uint64_t{region.x} + region.width > frame.width ||
        uint64_t{region.y} + region.height > frame.height || region.height == 0) {
        *error = "the region " + std::to_string(region.x) + "," + std::to_string(region.y) + "," +
                 std::to_string(region.width) + "," + std::to_string(region.height) +
                 " does not lie inside the " + std::to_string(frame.width) + " x " +
                 std::to_string(frame.height) + " panel";
        return false;
    }
    out->width = region.width;
    out->height = region.height;
    out->pixels.resize(size_t{region.width} * region.height);
    for (uint32_t y = 0; y < region.height; ++y)
        std::copy_n(&frame.pixels[size_t{region.y + y} * frame.width + region.x], region.width,
                    &out->pixels[size_t{y} * region.width]);
    return true;
}

void ScaleFrame(const PanelFrame& frame, uint32_t width, uint32_t height, PanelFrame* out) {
    out->width = width;
    out->height = height;
    out->pixels.resize(size_t{width} * height);
    for (uint32_t y = 0; y < height; ++y) {
        // Rounding down keeps sy below frame.height. Two rows scaled to four read rows 0, 0, 1, 1;
        // four scaled to two read rows 0 and 2.
        const uint32_t sy = static_cast<uint32_t>(uint64_t{y} * frame.height / height);
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t sx = static_cast<uint32_t>(uint64_t{x} * frame.width / width);
            out->pixels[size_t{y} * width + x] = frame.pixels[size_t{sy} * frame.width + sx];
        }
    }
}

namespace {

// `lead` is "38" for foreground or "48" for background. The longest sequence is 19 characters,
// which fits `text`.
void AppendColour(std::string* out, const char* lead, uint32_t rgb) {
    char text[32];
    snprintf(text, sizeof text, "\x1b[%s;2;%u;%u;%um", lead, rgb >> 16 & 0xFF, rgb >> 8 & 0xFF,
             rgb & 0xFF);
    *out += text;
}

} // namespace

std::string RenderCells(const PanelFrame& frame) {
    std::string out;
    out.reserve(size_t{frame.width} * frame.height * 12);
    for (uint32_t y = 0; y < frame.height; y += 2) {
        // Terminal rows count from 1, so pixel row 4 starts at cell row 3.
        out += "\x1b[" + std::to_string(y / 2 + 1) + ";1H";
        // Colours are sent only where they change along the line.
        uint32_t fg = ~0u, bg = ~0u;
        for (uint32_t x = 0; x < frame.width; ++x) {
            const uint32_t upper = frame.pixels[size_t{y} * frame.width + x];
            // With an odd height the last cells have no lower pixel and get black.
            const uint32_t lower =
                y + 1 < frame.height ? frame.pixels[size_t{y + 1} * frame.width + x] : 0;
            if (upper != fg) AppendColour(&out, "38", fg = upper);
            if (lower != bg) AppendColour(&out, "48", bg = lower);
            out += "\xE2\x96\x80"; // upper half block
        }
        out += "\x1b[0m";
    }
    return out;
}

std::vector<std::pair<size_t, size_t>> UsedMemory(const PanelSettings& settings,
                                                  size_t memorySize) {
    std::vector<std::pair<size_t, size_t>> areas;
    for (const PanelLayer* layer : {&settings.main1, &settings.main2, &settings.pip}) {
        // Skipping addresses at or past the end also keeps the subtraction below from wrapping.
        if (!layer->enabled || layer->address >= memorySize) continue;
        const WindowParams& w = layer->window;
        // Generous for the formats whose lines come in groups.
        const uint64_t bytes = uint64_t{w.stride} * (w.imageY + w.imageHeight) * 2;
        // The range is cut at the end of memory: address 900 of 1000 leaves at most 100 bytes.
        areas.emplace_back(layer->address, static_cast<size_t>(std::min<uint64_t>(
                                               bytes, memorySize - layer->address)));
    }
    return areas;
}

// Passing one result as the next seed chains several ranges, so their order matters. Size 0
// returns the seed.
uint64_t HashBytes(uint64_t seed, const uint8_t* data, size_t size) {
    constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    uint64_t h = seed;
    size_t i = 0;
    // Whole 8-byte words go first, then single bytes: 19 bytes make two words and three bytes.
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        memcpy(&word, data + i, 8);
        h = (h ^ word) * kMultiplier;
        // Multiplication carries differences only upward; this shift brings high bits back down.
        h ^= h >> 29;
    }
    for (; i < size; ++i)
        h = (h ^ data[i]) * kMultiplier;
    return h;
}
