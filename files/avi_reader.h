// TESK's own AVI reader: a RIFF 'AVI ' file whose first stream is
// uncompressed 24-bit video. The headers come from LIST 'hdrl' (avih, the
// first strl's strh and strf), the frames from walking LIST 'movi' for the
// stream's '00db'/'00dc' chunks; each frame is handed out as a packed
// bottom-up bitmap. OpenAvi, GetAviFrame and CloseAvi (files/image_files.h)
// work on the one reader below.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

constexpr int32_t kAviMaxSide = 1024;

// Where opening stopped, in the order of the steps.
enum class AviState {
    Closed,
    Open,
    FileFailed,         // cannot be opened, or no RIFF 'AVI ' form
    StreamFailed,       // no stream header for stream 0
    DecompressorFailed, // stream 0 is no video stream with a bitmap format
    InfoFailed,         // no main header, or frame numbers out of range
    FirstFrameFailed,   // no first frame, or it is not 24-bit uncompressed
    TooLarge,           // wider or higher than kAviMaxSide
};

struct AviFrameChunk {
    uint64_t offset; // of the chunk's data in the file
    uint32_t size;
};

struct AviReader {
    FILE* file = nullptr;
    std::string name;
    int32_t width = 0;
    int32_t height = 0;
    bool topDown = false; // the stream's rows are stored top row first
    int32_t firstFrame = 0;
    int32_t endFrame = 0;
    AviState state = AviState::Closed;
    std::vector<AviFrameChunk> frames; // one per stream position from firstFrame
    std::vector<uint8_t> chunk;        // the stored frame as read
    std::vector<uint8_t> bitmap;       // the packed bitmap handed out
};

extern AviReader gAviReader;

// OpenAvi on a file already open (a path's or one in memory); the reader
// owns `file` from here on, also when opening fails.
bool OpenAviFile(FILE* file, const char* name, int32_t* width, int32_t* height, int32_t* firstFrame,
                 int32_t* endFrame);
