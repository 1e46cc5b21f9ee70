// Feeds arbitrary bytes to the BMP reader as a whole file: the loaders'
// decoder with a conversion into an exactly sized buffer, the size query's
// check and FSIZE's check. A decoded picture must be 3 bytes a pixel, with
// positive sides, and no larger than the file could hold.
#include <cstdint>

#include "files/image_files.h"
#include "tests/fuzz/fuzz_image_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzConsole();
    const FuzzBytes file(data, size);
    FuzzPictureFile(DecodeBmpImage, ImageFileKind::Bmp, file, size);
    int32_t width = 0, height = 0;
    CheckBmpFile(file.data(), size, &width, &height);
    return 0;
}
