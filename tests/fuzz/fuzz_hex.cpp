// Feeds arbitrary bytes to the HEX reader: once counting only, once storing
// into an exactly sized buffer whose size the first byte chooses. Both
// passes must count alike, and the store must stay inside the buffer.
#include <cstdint>
#include <vector>

#include "files/image_files.h"
#include "tests/fuzz/fuzz_image_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzConsole();
    if (size == 0) return 0;
    const size_t capacity = data[0];
    const FuzzBytes text(data + 1, size - 1);
    size_t counted = 0, stored = 0;
    const bool countOk = ParseHexText(text.data(), size - 1, "fuzz.hex", nullptr, 0, &counted);
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[capacity ? capacity : 1]);
    const bool storeOk =
        ParseHexText(text.data(), size - 1, "fuzz.hex", buffer.get(), capacity, &stored);
    FuzzCheck(countOk == storeOk && counted == stored);
    FuzzCheck(counted <= size); // a value needs at least one character
    return 0;
}
