/*
 * Reads uncompressed 24-bit video from a RIFF file and hands out single frames as packed bottom-up
 * bitmaps. Opening walks the chunks with NextChunk, takes the headers through ReadStreamHeaders,
 * lets CollectFrames index where the frames' bytes lie, and then fetches the first frame as a
 * test. Pixel data is read from the file only on request, through that index. Everything works on
 * one global reader, so opening a file closes the one before, and a frame's pointer lasts only
 * until the next fetch or close.
 */
#include "files/avi_reader.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "files/bitmap_header.h"
#include "files/image_files.h"
#include "platform/files.h"

AviReader gAviReader;

namespace {

// The first letter lands in the lowest byte, so the result compares directly with what LoadLe32
// reads from the file: "RIFF" gives 0x46464952.
constexpr uint32_t FourCc(const char (&text)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24;
}

constexpr uint32_t kRiff = FourCc("RIFF");
constexpr uint32_t kList = FourCc("LIST");
constexpr size_t kMainHeaderSize = 40;   // through dwWidth and dwHeight
constexpr size_t kStreamHeaderSize = 36; // through dwStart and dwLength
constexpr int kMaxListDepth = 4;         // movi, rec, ...

struct RiffChunk {
    uint32_t id = 0;
    uint32_t listType = 0; // RIFF and LIST only
    uint64_t data = 0;     // after the list type for RIFF and LIST
    uint64_t end = 0;      // clamped to the enclosing chunk
    bool whole = false;    // the size given fits in the enclosing chunk
};

bool ReadAt(FILE* file, uint64_t at, void* out, size_t size) {
    // fseek takes a long, so an offset it cannot express is refused instead of being cut.
    if (at > static_cast<uint64_t>(LONG_MAX)) return false;
    return fseek(file, static_cast<long>(at), SEEK_SET) == 0 && fread(out, 1, size, file) == size;
}

// The chunk whose header starts at *at, inside an enclosing chunk that ends
// at `end`; *at moves past it and its pad byte. A size past the end (a
// truncated file, or a hostile size) is cut to what the file holds.
bool NextChunk(FILE* file, uint64_t* at, uint64_t end, RiffChunk* chunk) {
    uint8_t header[12];
    if (*at + 8 > end || !ReadAt(file, *at, header, 8)) return false;
    // Held in 64 bits so that adding a size near 2^32 to an offset cannot wrap. A chunk at 100
    // with size 5 has its data at 108 and the next chunk at 114, after one pad byte.
    const uint64_t size = LoadLe32(header + 4);
    chunk->id = LoadLe32(header);
    chunk->data = *at + 8;
    chunk->end = std::min(chunk->data + size, end);
    chunk->whole = chunk->data + size <= end;
    chunk->listType = 0;
    *at = chunk->data + size + (size & 1);
    if (chunk->id == kRiff || chunk->id == kList) {
        if (chunk->end - chunk->data < 4 || !ReadAt(file, chunk->data, header + 8, 4)) return false;
        chunk->listType = LoadLe32(header + 8);
        chunk->data += 4;
    }
    return true;
}

// The first `needed` bytes of a chunk, when it holds that many.
bool ReadChunkData(FILE* file, const RiffChunk& chunk, size_t needed, uint8_t* out) {
    // A chunk that NextChunk accepted never has its end below its data, so the difference cannot
    // wrap.
    return chunk.end - chunk.data >= needed && ReadAt(file, chunk.data, out, needed);
}

bool IsList(const RiffChunk& chunk, const char (&type)[5]) {
    return chunk.id == kList && chunk.listType == FourCc(type);
}

struct StreamHeaders {
    bool mainHeader = false;
    bool streamHeader = false;
    bool bitmapFormat = false;
    uint8_t strh[kStreamHeaderSize] = {};
    uint8_t strf[kBitmapInfoHeaderSize] = {};
};

// avih and the first strl's strh and strf.
void ReadStreamHeaders(FILE* file, const RiffChunk& hdrl, StreamHeaders* headers) {
    uint64_t at = hdrl.data;
    RiffChunk chunk;
    while (NextChunk(file, &at, hdrl.end, &chunk)) {
        if (chunk.id == FourCc("avih")) {
            uint8_t avih[kMainHeaderSize];
            // The bytes themselves are dropped; what counts is that a complete avih is present.
            headers->mainHeader = ReadChunkData(file, chunk, sizeof avih, avih);
        } else if (IsList(chunk, "strl")) {
            uint64_t inner = chunk.data;
            RiffChunk item;
            while (NextChunk(file, &inner, chunk.end, &item)) {
                if (item.id == FourCc("strh"))
                    headers->streamHeader =
                        ReadChunkData(file, item, sizeof headers->strh, headers->strh);
                else if (item.id == FourCc("strf"))
                    headers->bitmapFormat =
                        ReadChunkData(file, item, sizeof headers->strf, headers->strf);
            }
            return; // stream 0 only
        }
    }
}

// Stream 0's first `limit` video chunks, in file order, descending into
// 'rec ' lists. An empty chunk repeats the frame before it.
void CollectFrames(FILE* file, uint64_t at, uint64_t end, int depth, size_t limit,
                   std::vector<AviFrameChunk>* frames) {
    RiffChunk chunk;
    while (frames->size() < limit && NextChunk(file, &at, end, &chunk)) {
        // The depth limit bounds the recursion on nested lists, and the shared vector makes
        // `limit` count frames across all levels.
        if (IsList(chunk, "rec ") && depth < kMaxListDepth) {
            CollectFrames(file, chunk.data, chunk.end, depth + 1, limit, frames);
        } else if (chunk.id == FourCc("00db") || chunk.id == FourCc("00dc")) {
            if (!chunk.whole) return; // a truncated file ends with the last whole frame
            const uint64_t size = chunk.end - chunk.data;
            // An empty chunk with no frame before it is stored with size 0, and GetAviFrame then
            // returns null for it.
            if (size == 0 && !frames->empty())
                frames->push_back(frames->back());
            else
                frames->push_back({chunk.data, static_cast<uint32_t>(size)});
        }
    }
}

bool OpenFailed(AviState state) {
    // CloseAvi resets the state to Closed, so the reason has to be stored after it.
    CloseAvi();
    gAviReader.state = state;
    return false;
}

} // namespace

void StoreBitmapInfoHeader(uint8_t* p, int32_t width, int32_t height) {
    memset(p, 0, kBitmapInfoHeaderSize);
    StoreLe32(p, kBitmapInfoHeaderSize);
    StoreLe32(p + 4, static_cast<uint32_t>(width));
    StoreLe32(p + 8, static_cast<uint32_t>(height));
    StoreLe16(p + 12, 1);
    StoreLe16(p + 14, 24);
    StoreLe32(p + 16, kBitmapUncompressed);
    // DibRowBytes pads each row to a multiple of 4: width 5 gives 15 bytes of pixels and a row of
    // 16.
    StoreLe32(p + 20, static_cast<uint32_t>(DibRowBytes(width) * static_cast<uint64_t>(height)));
}

bool OpenAviFile(FILE* file, const char* name, int32_t* width, int32_t* height, int32_t* firstFrame,
                 int32_t* endFrame) {
    CloseAvi();
    AviReader& r = gAviReader;
    // Stored before the first check, so that the failure paths close the file through OpenFailed.
    r.file = file;
    r.name = name;
    if (!file) return OpenFailed(AviState::FileFailed);
    if (fseek(file, 0, SEEK_END) != 0) return OpenFailed(AviState::FileFailed);
    const long fileSize = ftell(file);
    if (fileSize < 0) return OpenFailed(AviState::FileFailed);

    uint64_t at = 0;
    RiffChunk riff;
    if (!NextChunk(file, &at, static_cast<uint64_t>(fileSize), &riff) || riff.id != kRiff ||
        riff.listType != FourCc("AVI "))
        return OpenFailed(AviState::FileFailed);
    StreamHeaders headers;
    RiffChunk movi;
    bool haveHeaders = false, haveMovi = false;
    at = riff.data;
    RiffChunk chunk;
    while (!(haveHeaders && haveMovi) && NextChunk(file, &at, riff.end, &chunk)) {
        if (IsList(chunk, "hdrl") && !haveHeaders) {
            ReadStreamHeaders(file, chunk, &headers);
            haveHeaders = true;
        } else if (IsList(chunk, "movi") && !haveMovi) {
            movi = chunk;
            haveMovi = true;
        }
    }

    // The order of these checks decides which state is reported for a file with several defects.
    if (!headers.streamHeader) return OpenFailed(AviState::StreamFailed);
    if (LoadLe32(headers.strh) != FourCc("vids") || !headers.bitmapFormat)
        return OpenFailed(AviState::DecompressorFailed);
    if (!headers.mainHeader) return OpenFailed(AviState::InfoFailed);
    const uint64_t start = LoadLe32(headers.strh + 28);
    if (haveMovi)
        CollectFrames(file, movi.data, movi.end, 0, LoadLe32(headers.strh + 32), &r.frames);
    // Counts the frames found, which may be fewer than the header's length field promised.
    const uint64_t length = r.frames.size();
    if (start + length > INT32_MAX) return OpenFailed(AviState::InfoFailed);
    r.firstFrame = static_cast<int32_t>(start);
    r.endFrame = static_cast<int32_t>(start + length);

    const BitmapInfoHeader format = ParseBitmapInfoHeader(headers.strf);
    // INT32_MIN is refused because negating it below would overflow.
    if (format.bitCount != 24 || format.compression != kBitmapUncompressed || format.width <= 0 ||
        format.height == 0 || format.height == INT32_MIN)
        return OpenFailed(AviState::FirstFrameFailed);
    r.width = format.width;
    r.height = format.height < 0 ? -format.height : format.height;
    r.topDown = format.height < 0;
    // Checked before the first frame is fetched, so that no frame buffer is
    // sized by a hostile header.
    if (r.width > kAviMaxSide || r.height > kAviMaxSide) return OpenFailed(AviState::TooLarge);
    // GetAviFrame returns null in any other state, so this must come before the test fetch. A
    // stream without frames fails there too, since firstFrame then equals endFrame.
    r.state = AviState::Open;
    size_t frameSize = 0;
    if (!GetAviFrame(r.firstFrame, &frameSize)) return OpenFailed(AviState::FirstFrameFailed);
    *width = r.width;
    *height = r.height;
    *firstFrame = r.firstFrame;
    *endFrame = r.endFrame;
    return true;
}

bool OpenAvi(const char* path, int32_t* width, int32_t* height, int32_t* firstFrame,
             int32_t* endFrame) {
    // A null file is not checked here; OpenAviFile reports it as FileFailed.
    return OpenAviFile(OpenFileNoCase(path), path, width, height, firstFrame, endFrame);
}

// Frame numbers run from firstFrame, not from 0. On failure the result is null, *size is untouched
// and the reader's state does not change.
const uint8_t* GetAviFrame(int32_t frame, size_t* size) {
    AviReader& r = gAviReader;
    if (r.state != AviState::Open || frame < r.firstFrame || frame >= r.endFrame) return nullptr;
    const AviFrameChunk& stored = r.frames[static_cast<size_t>(frame - r.firstFrame)];
    const uint64_t rows = static_cast<uint64_t>(r.height);
    const uint64_t tight = static_cast<uint64_t>(r.width) * 3;
    // For width 5 and 4 rows, 64 bytes or more mean padded rows of 16, 60 to 63 mean tight rows of
    // 15, and fewer than 60 hold no complete frame.
    const uint64_t padded = DibRowBytes(r.width);
    // Writers differ on row padding; the chunk's size tells which they used.
    const uint64_t stride = stored.size >= padded * rows  ? padded
                            : stored.size >= tight * rows ? tight
                                                          : 0;
    if (stride == 0) return nullptr;
    try {
        r.chunk.resize(stride * rows);
        // Zero filling also sets the pad bytes of each row, which the copy below does not touch.
        r.bitmap.assign(kBitmapInfoHeaderSize + padded * rows, 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (!ReadAt(r.file, stored.offset, r.chunk.data(), r.chunk.size())) return nullptr;
    StoreBitmapInfoHeader(r.bitmap.data(), r.width, r.height);
    uint8_t* out = r.bitmap.data() + kBitmapInfoHeaderSize;
    for (uint64_t row = 0; row < rows; ++row) {
        // The output is bottom-up, so for a top-down stream output row 0 comes from the last
        // stored row.
        const uint64_t from = r.topDown ? rows - 1 - row : row;
        memcpy(out + row * padded, r.chunk.data() + from * stride, tight);
    }
    *size = r.bitmap.size();
    return r.bitmap.data();
}

void CloseAvi() {
    AviReader& r = gAviReader;
    if (r.file) fclose(r.file);
    r.file = nullptr;
    r.name.clear();
    r.width = r.height = 0;
    r.topDown = false;
    r.firstFrame = r.endFrame = 0;
    r.state = AviState::Closed;
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<AviFrameChunk>().swap(r.frames);
    std::vector<uint8_t>().swap(r.chunk);
    std::vector<uint8_t>().swap(r.bitmap);
}
