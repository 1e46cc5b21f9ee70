/*
 * Encodes a composed frame as an 8-bit RGB PNG. WritePanelPng owns the file and a one-row buffer
 * and lends both to WriteRows, which drives libpng. On a libpng error, PngError stores the message
 * in the caller's string and jumps back into WriteRows, which frees the libpng structs and returns
 * false.
 */
#include "panel/png_file.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace {

// libpng reports errors by longjmp to the setjmp in WritePanelPng: nothing
// there may own memory that needs a destructor.
void PngError(png_structp png, png_const_charp message) {
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    *error = message;
    png_longjmp(png, 1);
}
void PngWarning(png_structp, png_const_charp) {}

bool WriteRows(FILE* file, const PanelFrame& frame, png_bytep row, std::string* error) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, error, PngError, PngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // setjmp returns 0 at first and 1 after PngError jumps. `info` is set before it, so its value
    // still holds during cleanup.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, file);
    // A fast setting: frames are written often and read back once.
    png_set_compression_level(png, 1);
    png_set_filter(png, 0, PNG_FILTER_SUB);
    png_set_IHDR(png, info, frame.width, frame.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < frame.height; ++y) {
        const uint32_t* in = &frame.pixels[size_t{y} * frame.width];
        for (uint32_t x = 0; x < frame.width; ++x) {
            // The casts keep the low byte, so 0x00FF8001 becomes FF, 80, 01.
            row[3 * x] = static_cast<png_byte>(in[x] >> 16);
            row[3 * x + 1] = static_cast<png_byte>(in[x] >> 8);
            row[3 * x + 2] = static_cast<png_byte>(in[x]);
        }
        png_write_row(png, row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool WritePanelPng(const char* path, const PanelFrame& frame, std::string* error) {
    FILE* file = fopen(path, "wb");
    if (!file) {
        *error = std::string("cannot open '") + path + "' for writing: " + strerror(errno);
        return false;
    }
    // The row buffer lives here, outside the function the jump returns to, so its destructor still
    // runs.
    std::vector<png_byte> row(size_t{3} * frame.width);
    const bool written = WriteRows(file, frame, row.data(), error);
    // Closing flushes buffered bytes, so a full disk may show only here. An earlier libpng message
    // is kept.
    if (fclose(file) != 0 && written) {
        *error = std::string("cannot write '") + path + "': " + strerror(errno);
        return false;
    }
    if (!written && error->empty()) *error = std::string("cannot write '") + path + "'";
    return written;
}
