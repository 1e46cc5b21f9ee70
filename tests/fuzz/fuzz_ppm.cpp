// Feeds arbitrary bytes to the PPM reader (P3 and P6) as a whole file: the
// loaders' decoder with a conversion into an exactly sized buffer, and the
// size query's check. A decoded picture must be 3 bytes a pixel, with
// positive sides, and no larger than the file could hold.
#include <cstdint>

#include "files/image_files.h"
#include "tests/fuzz/fuzz_image_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzConsole();
    const FuzzBytes file(data, size);
    FuzzPictureFile(DecodePpmImage, ImageFileKind::Ppm, file, size);
    return 0;
}
