// The image files the transfer commands exchange with display memory: BMP
// (read), PPM P3/P6 (read, P6 written), HEX text, raw and YUV data, numbered
// frame sequences, and uncompressed 24-bit AVI through TESK's own RIFF reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum class ImageFileKind { Raw, Bmp, Ppm, Hex, Yuv, Avi };
// By the extension, case ignored; anything else is Raw.
ImageFileKind ImageFileKindOf(const char* path);

// Numbered sequences: the four characters before the extension's point are
// digits. *number gets their value, *digitsAt their offset in the name.
bool IsFrameSequenceName(const char* path, int* number, size_t* digitsAt);
// `path` with its four digits replaced by "%04d" of `number`; false when the
// name is no sequence or the result does not fit.
bool FrameSequenceName(const char* path, int number, char* out, size_t outSize);

// All return true on success; loaders fail quietly when the file cannot be
// opened (the callers report it). `yuvRange` is the YD value 0..3.
bool ReadImageSize(const char* path, int32_t* width, int32_t* height);
bool LoadBmpImage(const char* path, uint8_t* destination, int32_t capacity, int formatIndex,
                  int yuvRange);
bool LoadPpmImage(const char* path, uint8_t* destination, int32_t capacity, int formatIndex,
                  int yuvRange);
// With destination null only counts; never stores more than `capacity` bytes
// (*count still counts every value of the file).
bool LoadHexFile(const char* path, uint8_t* destination, size_t capacity, size_t* count);
// One AVI frame: a 40-byte bitmap header then bottom-up BGR rows padded to 4.
bool ConvertDibFrame(int32_t width, int32_t height, const uint8_t* packedBitmap, size_t bitmapSize,
                     uint8_t* destination, int32_t capacity, int formatIndex, int yuvRange);
bool SavePpmImage(const char* path, const uint8_t* source, size_t sourceSize, int formatIndex,
                  int yuvRange, int32_t width, int32_t height);
bool SaveHexFile(const char* path, const uint8_t* data, size_t dataSize, int formatIndex,
                 int32_t width, int32_t height);
// FSIZE's check of a whole BMP file in memory; prints its own message.
bool CheckBmpFile(const uint8_t* file, size_t size, int32_t* width, int32_t* height);
// CheckBmpFile reads no byte beyond the file and info headers.
constexpr size_t kBmpHeaderBytes = 54;

// The whole file (found as platform/files finds names); false when it cannot
// be opened or read, quietly, or cannot be held ("cannot allocate" message).
bool ReadWholeFile(const char* path, std::vector<uint8_t>* bytes);

// The readers behind the loaders, over a whole file in memory; `name` is for
// the messages. A picture comes back top-down "R888.R-G-B", 3 bytes a pixel.
struct RgbPicture {
    std::vector<uint8_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
};
bool DecodeBmpImage(const uint8_t* file, size_t size, const char* name, RgbPicture* picture);
bool DecodePpmImage(const uint8_t* file, size_t size, const char* name, RgbPicture* picture);
// Size only, checked against what the file can hold (ReadImageSize's part).
bool DecodeImageSize(ImageFileKind kind, const uint8_t* file, size_t size, const char* name,
                     int32_t* width, int32_t* height);
// Converts the picture into `formatIndex` at `destination` (the last step of
// every picture load); the engine's refusal prints the convert message.
bool ConvertRgbPicture(RgbPicture* picture, uint8_t* destination, int32_t capacity, int formatIndex,
                       int yuvRange);
bool ParseHexText(const uint8_t* text, size_t size, const char* name, uint8_t* destination,
                  size_t capacity, size_t* count);

// One AVI reader for the program.
bool OpenAvi(const char* path, int32_t* width, int32_t* height, int32_t* firstFrame,
             int32_t* endFrame);
// The packed bitmap of `frame` (valid until the next call), or null.
const uint8_t* GetAviFrame(int32_t frame, size_t* size);
void CloseAvi();
