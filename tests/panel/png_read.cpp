/*
 * Decodes a PNG with libpng's simplified API into a byte buffer, then packs every three bytes into
 * one word; the caller's picture is written only after the whole decode has succeeded.
 */
#include "tests/panel/png_read.h"

#include <png.h>

bool ReadPng(const std::string& path, PngPicture* picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // Set before the buffer is sized, because PNG_IMAGE_SIZE depends on the format.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    picture->width = image.width;
    picture->height = image.height;
    picture->pixels.resize(size_t{image.width} * image.height);
    for (size_t i = 0; i < picture->pixels.size(); ++i)
        picture->pixels[i] =
            uint32_t{bytes[3 * i]} << 16 | bytes[3 * i + 1] << 8 | bytes[3 * i + 2];
    return true;
}
