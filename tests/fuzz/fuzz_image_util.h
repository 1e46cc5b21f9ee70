// Shared by the image file fuzzers: output kept in memory, an exact-size
// copy of the input (so that any read past it is caught), the checks.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "files/image_files.h"
#include "pixel/pixel_format.h"
#include "platform/console.h"

inline void FuzzCheck(bool condition) {
    if (!condition) __builtin_trap();
}

inline void FuzzConsole() {
    static std::string output;
    output.clear();
    ConsoleUseMemory(std::string_view(), &output);
}

class FuzzBytes {
  public:
    FuzzBytes(const uint8_t* data, size_t size) : bytes_(new uint8_t[size ? size : 1]) {
        if (size) memcpy(bytes_.get(), data, size);
    }
    uint8_t* data() const { return bytes_.get(); }

  private:
    std::unique_ptr<uint8_t[]> bytes_;
};

inline void CheckPicture(const RgbPicture& picture, size_t fileSize) {
    FuzzCheck(picture.width > 0 && picture.height > 0);
    const uint64_t bytes = static_cast<uint64_t>(picture.width) * picture.height * 3;
    FuzzCheck(picture.pixels.size() == bytes && bytes <= fileSize);
}

// Into "R565.RGB" with exactly its image size: the load's conversion step.
inline void ConvertForFuzz(RgbPicture* picture) {
    static const int format = FindPixelFormat("R565.RGB");
    const int32_t size = PixelFormatImageSize(format, picture->width, picture->height);
    std::unique_ptr<uint8_t[]> out(new uint8_t[static_cast<size_t>(size)]);
    FuzzCheck(ConvertRgbPicture(picture, out.get(), size, format, 0));
}

// A picture decoder over the whole input, then the size query's check: a
// decoded picture goes on through the load's conversion step.
inline void FuzzPictureFile(bool (*decode)(const uint8_t*, size_t, const char*, RgbPicture*),
                            ImageFileKind kind, const FuzzBytes& file, size_t size) {
    RgbPicture picture;
    if (decode(file.data(), size, "fuzz", &picture)) {
        CheckPicture(picture, size);
        ConvertForFuzz(&picture);
    }
    int32_t width = 0, height = 0;
    if (DecodeImageSize(kind, file.data(), size, "fuzz", &width, &height))
        FuzzCheck(static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 3 <= size);
}
