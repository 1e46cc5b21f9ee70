// Loops for the pairs FLOAD and FDUMP convert most: a 24-bit picture to and
// from "R565.RGB" and the packed 4:2:2 rows. They do what the table-driven
// loop does for these rows, with the same double arithmetic, sixteen (RGB)
// or eight (YUV) pixels at a time; the pixels left over at the end of a line
// go through the same scalar colour functions as the table-driven readers.
#include "pixel/fast_paths.h"

namespace pixel {

namespace {
bool gFastPaths = true;
} // namespace

void EnableFastPaths(bool on) {
    gFastPaths = on;
}

} // namespace pixel

#if !defined(__x86_64__)

// Elsewhere every conversion takes the table-driven loop.
bool pixel::RunFastPath(PixelConverter*) {
    return false;
}

#else

#include <immintrin.h>

#include <cstring>

#include "pixel/pixel_rows.h"

namespace pixel {

namespace {

constexpr int kR565Row = 5;
constexpr int kR888Row = 29;
constexpr int kXrgbRow = 24; // "R888.xRGB": SHOW's rendering picture

// The plain-memory lines of a prepared conversion: destination line i and
// the source line it reads, starting at the source pixel it reads first.
struct Lines {
    const uint8_t* source;
    int64_t sourcePitch;
    uint8_t* destination;
    int64_t destinationPitch;
    int width, height;

    const uint8_t* From(int i) const { return source + i * sourcePitch; }
    uint8_t* To(int i) const { return destination + i * destinationPitch; }
};

Lines LinesOf(const PixelConverter* c, int sourceBytesPerPixel) {
    const ImageDesc& s = c->source;
    const ImageDesc& d = c->destination;
    return {s.data + int64_t{d.y} * s.pitch + int64_t{d.x} * sourceBytesPerPixel,
            s.pitch,
            d.data,
            d.pitch,
            d.width,
            d.height};
}

// The 4:2:2 rows with four bytes per pixel pair (orders 0..3).
struct PairBytes {
    int y0, y1, u, v;
};

bool PackedY422(int row, PairBytes* bytes) {
    const PixelFormat& f = PixelFormatTable[row];
    if (strcmp(f.family, "YUV 4:2:2") != 0 || f.yuvOrder > 3) return false;
    static constexpr PairBytes kBytes[4] = {{0, 2, 1, 3}, {0, 2, 3, 1}, {1, 3, 0, 2}, {1, 3, 2, 0}};
    *bytes = kBytes[f.yuvOrder];
    return true;
}

// ---- shuffle masks ------------------------------------------------------------

struct Mask {
    alignas(16) uint8_t b[16];
};

// From 16 pixels of 3 bytes held in three registers: component c of every
// pixel, taken from register k (the other lanes zero).
constexpr Mask GatherComponent(int c, int k) {
    Mask m{};
    for (int i = 0; i < 16; ++i) {
        const int g = 3 * i + c;
        m.b[i] = g / 16 == k ? static_cast<uint8_t>(g % 16) : 0x80;
    }
    return m;
}

constexpr Mask kGather[3][3] = {
    {GatherComponent(0, 0), GatherComponent(0, 1), GatherComponent(0, 2)},
    {GatherComponent(1, 0), GatherComponent(1, 1), GatherComponent(1, 2)},
    {GatherComponent(2, 0), GatherComponent(2, 1), GatherComponent(2, 2)},
};
// Four pixel pairs of a 24-byte picture read as bytes 0..15 and 8..23:
// component c of pixel e of each pair into the 32-bit lanes.
constexpr Mask PairComponent(int e, int c, bool high) {
    Mask m{};
    for (int k = 0; k < 4; ++k)
        for (int b = 0; b < 4; ++b) {
            const int at = 6 * k + 3 * e + c - (high ? 8 : 0);
            const bool mine = high ? k >= 2 : k < 2;
            m.b[4 * k + b] = b == 0 && mine ? static_cast<uint8_t>(at) : 0x80;
        }
    return m;
}

// Byte `at` of each of four 4-byte groups into the 32-bit lanes: at the
// bottom (zero-extended) or at the top (for an arithmetic shift).
Mask LaneByte(int at, bool top) {
    Mask m{};
    for (int k = 0; k < 4; ++k)
        for (int b = 0; b < 4; ++b)
            m.b[4 * k + b] = b == (top ? 3 : 0) ? static_cast<uint8_t>(4 * k + at) : 0x80;
    return m;
}

// Six components of four pairs packed as [R0 G0 B0 R1] and [G1 B1 - -] back
// into 24 bytes of pixels: block 0 holds bytes 0..15, block 1 bytes 16..23.
constexpr Mask PairPixels(int block, bool second) {
    Mask m{};
    for (int j = 0; j < 16; ++j) {
        const int o = 16 * block + j;
        m.b[j] = 0x80;
        if (o >= 24) continue;
        const int k = o / 6, e = o % 6 / 3, c = o % 3;
        const int index = 3 * e + c; // 0..5: R0 G0 B0 R1 G1 B1
        if (!second && index < 4) m.b[j] = static_cast<uint8_t>(4 * index + k);
        if (second && index >= 4) m.b[j] = static_cast<uint8_t>(4 * (index - 4) + k);
    }
    return m;
}

constexpr Mask kPairPixels[2][2] = {{PairPixels(0, false), PairPixels(0, true)},
                                    {PairPixels(1, false), PairPixels(1, true)}};

__attribute__((target("avx2"))) inline __m128i Load(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}
__attribute__((target("avx2"))) inline void Store(void* p, __m128i v) {
    _mm_storeu_si128(static_cast<__m128i*>(p), v);
}
__attribute__((target("avx2"))) inline __m128i Shuffle(__m128i v, const Mask& m) {
    return _mm_shuffle_epi8(v, _mm_load_si128(reinterpret_cast<const __m128i*>(m.b)));
}

// The same 16-byte mask in both halves of a register.
__attribute__((target("avx2"))) inline __m256i Wide(const Mask& m) {
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(m.b)));
}

// ---- RGB ------------------------------------------------------------------------

uint16_t PackR565(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] & 0xF8) << 8 | (p[1] & 0xFC) << 3 | p[2] >> 3);
}

void UnpackR565(uint16_t w, uint8_t* p) {
    const unsigned r = w >> 11, g = w >> 5 & 63, b = w & 31;
    p[0] = static_cast<uint8_t>(r << 3 | r >> 2);
    p[1] = static_cast<uint8_t>(g << 2 | g >> 4);
    p[2] = static_cast<uint8_t>(b << 3 | b >> 2);
}

__attribute__((target("avx2"))) void R888ToR565(const Lines& l) {
    const __m128i hiMask = _mm_set1_epi8(static_cast<char>(0xF8));
    const __m128i g3Mask = _mm_set1_epi8(7);
    const __m128i gLowMask = _mm_set1_epi8(static_cast<char>(0xE0));
    const __m128i b5Mask = _mm_set1_epi8(0x1F);
    for (int i = 0; i < l.height; ++i) {
        const uint8_t* s = l.From(i);
        uint8_t* d = l.To(i);
        int j = 0;
        for (; j + 16 <= l.width; j += 16, s += 48, d += 32) {
            const __m128i v[3] = {Load(s), Load(s + 16), Load(s + 32)};
            __m128i c[3];
            for (int k = 0; k < 3; ++k)
                c[k] = _mm_or_si128(
                    _mm_or_si128(Shuffle(v[0], kGather[k][0]), Shuffle(v[1], kGather[k][1])),
                    Shuffle(v[2], kGather[k][2]));
            const __m128i high = _mm_or_si128(_mm_and_si128(c[0], hiMask),
                                              _mm_and_si128(_mm_srli_epi16(c[1], 5), g3Mask));
            const __m128i low = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(c[1], 3), gLowMask),
                                             _mm_and_si128(_mm_srli_epi16(c[2], 3), b5Mask));
            Store(d, _mm_unpacklo_epi8(low, high));
            Store(d + 16, _mm_unpackhi_epi8(low, high));
        }
        for (; j < l.width; ++j, s += 3, d += 2) {
            const uint16_t w = PackR565(s);
            d[0] = static_cast<uint8_t>(w);
            d[1] = static_cast<uint8_t>(w >> 8);
        }
    }
}

// 32-bit words 0xxxRRGGBB, eight at a time.
__attribute__((target("avx2"))) void XrgbToR565(const Lines& l) {
    const __m256i rMask = _mm256_set1_epi32(0xF800), gMask = _mm256_set1_epi32(0x07E0);
    const __m256i bMask = _mm256_set1_epi32(0x001F);
    for (int i = 0; i < l.height; ++i) {
        const uint8_t* s = l.From(i);
        uint8_t* d = l.To(i);
        int j = 0;
        for (; j + 16 <= l.width; j += 16, s += 64, d += 32) {
            __m256i w[2];
            for (int k = 0; k < 2; ++k) {
                const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 32 * k));
                w[k] = _mm256_or_si256(
                    _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(v, 8), rMask),
                                    _mm256_and_si256(_mm256_srli_epi32(v, 5), gMask)),
                    _mm256_and_si256(_mm256_srli_epi32(v, 3), bMask));
            }
            // packus works per 128-bit lane: put the quarters back in order.
            const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(w[0], w[1]), 0xD8);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), packed);
        }
        for (; j < l.width; ++j, s += 4, d += 2) {
            const uint8_t rgb[3] = {s[2], s[1], s[0]};
            const uint16_t w = PackR565(rgb);
            d[0] = static_cast<uint8_t>(w);
            d[1] = static_cast<uint8_t>(w >> 8);
        }
    }
}

// Output bytes 0..15 (block 0) or 16..23 (block 1) of eight pixels from
// their (R, G) bytes (`fromRg`) or their (B, 0) bytes.
constexpr Mask RgbFromPairs(int block, bool fromRg) {
    Mask m{};
    for (int j = 0; j < 16; ++j) {
        const int o = 16 * block + j, p = o / 3, c = o % 3;
        m.b[j] = 0x80;
        if (o < 24 && fromRg == (c < 2)) m.b[j] = static_cast<uint8_t>(2 * p + (c < 2 ? c : 0));
    }
    return m;
}

constexpr Mask kRgbFromPairs[2][2] = {{RgbFromPairs(0, true), RgbFromPairs(0, false)},
                                      {RgbFromPairs(1, true), RgbFromPairs(1, false)}};

__attribute__((target("avx2"))) void R565ToR888(const Lines& l) {
    const __m256i f8 = _mm256_set1_epi16(0xF8), fc = _mm256_set1_epi16(0xFC);
    const __m256i three = _mm256_set1_epi16(3), seven = _mm256_set1_epi16(7);
    const __m256i head[2] = {Wide(kRgbFromPairs[0][0]), Wide(kRgbFromPairs[0][1])};
    const __m256i tail[2] = {Wide(kRgbFromPairs[1][0]), Wide(kRgbFromPairs[1][1])};
    for (int i = 0; i < l.height; ++i) {
        const uint8_t* s = l.From(i);
        uint8_t* d = l.To(i);
        int j = 0;
        for (; j + 16 <= l.width; j += 16, s += 32, d += 48) {
            // Bit replication: r5 << 3 | r5 >> 2, g6 << 2 | g6 >> 4, b5 << 3 | b5 >> 2.
            const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
            const __m256i r = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(w, 8), f8),
                                              _mm256_srli_epi16(w, 13));
            const __m256i g = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(w, 3), fc),
                                              _mm256_and_si256(_mm256_srli_epi16(w, 9), three));
            const __m256i b = _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(w, 3), f8),
                                              _mm256_and_si256(_mm256_srli_epi16(w, 2), seven));
            const __m256i rg = _mm256_or_si256(r, _mm256_slli_epi16(g, 8));
            const __m256i front =
                _mm256_or_si256(_mm256_shuffle_epi8(rg, head[0]), _mm256_shuffle_epi8(b, head[1]));
            const __m256i back =
                _mm256_or_si256(_mm256_shuffle_epi8(rg, tail[0]), _mm256_shuffle_epi8(b, tail[1]));
            // The halves hold pixels 0..7 and 8..15: 24 bytes each.
            Store(d, _mm256_castsi256_si128(front));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 16), _mm256_castsi256_si128(back));
            Store(d + 24, _mm256_extracti128_si256(front, 1));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 40), _mm256_extracti128_si256(back, 1));
        }
        for (; j < l.width; ++j, s += 2, d += 3)
            UnpackR565(static_cast<uint16_t>(s[0] | s[1] << 8), d);
    }
}

// ---- YUV 4:2:2 ------------------------------------------------------------------
//
// Every coefficient of the colour tables has at most four decimals, so a
// component is an integer N over 10000 up to rounding errors of the double
// arithmetic far below 1/10000. When N is no multiple of 10000 the double
// result truncates exactly like N / 10000, which the integer loops compute
// (through single precision, whose error stays below 1/20000 for these
// magnitudes). When N is a multiple, the double result may lie a hair below
// or above the whole number; such groups of pixels go through the double
// loops, which repeat the scalar arithmetic operation for operation. None of
// the RGB -> YUV results of the five standards needs clamping: they lie
// inside their ranges by construction.

constexpr int kScale = 10000;

int16_t Scaled(double coefficient) {
    return static_cast<int16_t>(coefficient * kScale + (coefficient < 0 ? -0.5 : 0.5));
}

// Two int16 coefficients as one 32-bit lane, for _mm256_madd_epi16.
int32_t Pair16(int16_t low, int16_t high) {
    return static_cast<int32_t>(static_cast<uint16_t>(low) | uint32_t{static_cast<uint16_t>(high)}
                                                                 << 16);
}

// Bytes of 4-byte groups into the two int16 halves of each 32-bit lane:
// `low` and `high` are offsets within the group (negative: zero), placed at
// byte `lowAt` / `highAt` of the lane.
Mask LaneBytes(int low, int lowAt, int high, int highAt) {
    Mask m{};
    for (int k = 0; k < 4; ++k)
        for (int b = 0; b < 4; ++b) {
            int from = -1;
            if (b == lowAt) from = low;
            if (b == highAt) from = high;
            m.b[4 * k + b] = from < 0 ? 0x80 : static_cast<uint8_t>(4 * k + from);
        }
    return m;
}

// Component c of pixel e of each of four pairs of a 24-byte window read as
// bytes 0..15 (`high` false) and 8..23, into byte `at` of the 32-bit lanes.
Mask PairByte(int e, int c, bool high, int at) {
    Mask m{};
    for (int k = 0; k < 4; ++k)
        for (int b = 0; b < 4; ++b) {
            const bool mine = high ? k >= 2 : k < 2;
            m.b[4 * k + b] =
                b == at && mine ? static_cast<uint8_t>(6 * k + 3 * e + c - (high ? 8 : 0)) : 0x80;
        }
    return m;
}

// Two 16-byte blocks 24 bytes apart, as the two halves of one register.
__attribute__((target("avx2"))) inline __m256i LoadHalves(const uint8_t* p) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(Load(p)), Load(p + 24), 1);
}

// Truncated quotients by 10000; lanes whose quotient is exact and that are
// `inexact` in double join `exceptional`.
// Truncated quotients by 10000 (see above for when they are exact).
__attribute__((target("avx2"))) inline __m256i Quotient(__m256i n) {
    return _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(n), _mm256_set1_ps(1.0f / kScale)));
}

__attribute__((target("avx2"))) inline __m256i Quotient(__m256i n, __m256i inexact,
                                                        __m256i* exceptional) {
    const __m256i q = Quotient(n);
    const __m256i exact = _mm256_cmpeq_epi32(_mm256_mullo_epi32(q, _mm256_set1_epi32(kScale)), n);
    *exceptional = _mm256_or_si256(*exceptional, _mm256_and_si256(exact, inexact));
    return q;
}

__attribute__((target("avx2"))) inline __m256i NonZero(__m256i v) {
    return _mm256_xor_si256(_mm256_cmpeq_epi32(v, _mm256_setzero_si256()), _mm256_set1_epi32(-1));
}

// Clamped to [low, high] and truncated toward zero, four at a time.
__attribute__((target("avx2"))) inline __m128i ClampTruncate4(__m256d v, __m256d low,
                                                              __m256d high) {
    return _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(v, low), high));
}

// Everything one RGB -> 4:2:2 conversion keeps in registers.
struct ToY422 {
    PairBytes at;
    // the double loop
    __m256d yr, yg, yb, ub, ur, ug, vr, vg, vb, yOffset, cOffset;
    __m128i cAdd, sy0, sy1, su, sv;
    Mask lo[2][3], hi[2][3];
    // the integer loop: (R, G) and (B, 0) int16 pairs per pixel
    __m256i rgLo[2], rgHi[2], bLo[2], bHi[2];
    __m256i rgY, bY, rgU, bU, rgV, bV, yBias, cBias, wideAdd;
};

__attribute__((target("avx2"))) void PrepareToY422(const PixelConverter* c, const PairBytes& at,
                                                   ToY422* k) {
    const ImageDesc& dst = c->destination;
    const bool studio = dst.studioRange;
    const ForwardMatrix& m = *ForwardMatrixOf(c->standard, studio);
    k->at = at;
    k->yr = _mm256_set1_pd(m.yr);
    k->yg = _mm256_set1_pd(m.yg);
    k->yb = _mm256_set1_pd(m.yb);
    k->ub = _mm256_set1_pd(m.ub);
    k->ur = _mm256_set1_pd(m.ur);
    k->ug = _mm256_set1_pd(m.ug);
    k->vr = _mm256_set1_pd(m.vr);
    k->vg = _mm256_set1_pd(m.vg);
    k->vb = _mm256_set1_pd(m.vb);
    k->yOffset = _mm256_set1_pd(studio ? 16 : 0);
    k->cOffset = _mm256_set1_pd(studio ? 128 : 0);
    // Studio tables give offset chroma, full-range tables signed chroma.
    const int add = studio != static_cast<bool>(dst.chromaUnsigned) ? 128 : 0;
    k->cAdd = _mm_set1_epi32(add);
    k->wideAdd = _mm256_set1_epi32(add);
    k->sy0 = _mm_cvtsi32_si128(8 * at.y0);
    k->sy1 = _mm_cvtsi32_si128(8 * at.y1);
    k->su = _mm_cvtsi32_si128(8 * at.u);
    k->sv = _mm_cvtsi32_si128(8 * at.v);
    for (int e = 0; e < 2; ++e) {
        for (int n = 0; n < 3; ++n) {
            k->lo[e][n] = PairComponent(e, n, false);
            k->hi[e][n] = PairComponent(e, n, true);
        }
        const Mask rLo = PairByte(e, 0, false, 0), gLo = PairByte(e, 1, false, 2);
        const Mask rHi = PairByte(e, 0, true, 0), gHi = PairByte(e, 1, true, 2);
        Mask rgLo{}, rgHi{};
        for (int b = 0; b < 16; ++b) {
            rgLo.b[b] = rLo.b[b] != 0x80 ? rLo.b[b] : gLo.b[b];
            rgHi.b[b] = rHi.b[b] != 0x80 ? rHi.b[b] : gHi.b[b];
        }
        k->rgLo[e] = Wide(rgLo);
        k->rgHi[e] = Wide(rgHi);
        k->bLo[e] = Wide(PairByte(e, 2, false, 0));
        k->bHi[e] = Wide(PairByte(e, 2, true, 0));
    }
    k->rgY = _mm256_set1_epi32(Pair16(Scaled(m.yr), Scaled(m.yg)));
    k->bY = _mm256_set1_epi32(Pair16(Scaled(m.yb), 0));
    k->rgU = _mm256_set1_epi32(Pair16(Scaled(-m.ur), Scaled(-m.ug)));
    k->bU = _mm256_set1_epi32(Pair16(Scaled(m.ub), 0));
    k->rgV = _mm256_set1_epi32(Pair16(Scaled(m.vr), Scaled(-m.vg)));
    k->bV = _mm256_set1_epi32(Pair16(Scaled(-m.vb), 0));
    k->yBias = _mm256_set1_epi32(studio ? 16 * kScale : 0);
    k->cBias = _mm256_set1_epi32(studio ? 128 * kScale : 0);
}

// Four pixel pairs (24 bytes) in double, operation for operation as the
// scalar colour function.
__attribute__((target("avx2"))) void R888ToY422Double(const ToY422& k, const uint8_t* s,
                                                      uint8_t* d) {
    const __m128i low = Load(s), high = Load(s + 8);
    __m256d p[2][3];
#pragma GCC unroll 4
    for (int e = 0; e < 2; ++e)
#pragma GCC unroll 4
        for (int n = 0; n < 3; ++n)
            p[e][n] = _mm256_cvtepi32_pd(
                _mm_or_si128(Shuffle(low, k.lo[e][n]), Shuffle(high, k.hi[e][n])));
    __m128i y[2];
#pragma GCC unroll 4
    for (int e = 0; e < 2; ++e) {
        const __m256d f =
            _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(k.yr, p[e][0]), _mm256_mul_pd(k.yg, p[e][1])),
                          _mm256_mul_pd(k.yb, p[e][2]));
        y[e] = _mm256_cvttpd_epi32(_mm256_add_pd(f, k.yOffset));
    }
    const __m256d fu =
        _mm256_sub_pd(_mm256_mul_pd(k.ub, p[0][2]),
                      _mm256_add_pd(_mm256_mul_pd(k.ur, p[0][0]), _mm256_mul_pd(k.ug, p[0][1])));
    const __m256d fv =
        _mm256_sub_pd(_mm256_sub_pd(_mm256_mul_pd(k.vr, p[0][0]), _mm256_mul_pd(k.vg, p[0][1])),
                      _mm256_mul_pd(k.vb, p[0][2]));
    const __m128i byteMask = _mm_set1_epi32(0xFF);
    const __m128i u = _mm_and_si128(
        _mm_add_epi32(_mm256_cvttpd_epi32(_mm256_add_pd(fu, k.cOffset)), k.cAdd), byteMask);
    const __m128i v = _mm_and_si128(
        _mm_add_epi32(_mm256_cvttpd_epi32(_mm256_add_pd(fv, k.cOffset)), k.cAdd), byteMask);
    Store(d, _mm_or_si128(_mm_or_si128(_mm_sll_epi32(y[0], k.sy0), _mm_sll_epi32(y[1], k.sy1)),
                          _mm_or_si128(_mm_sll_epi32(u, k.su), _mm_sll_epi32(v, k.sv))));
}

// Eight pixel pairs (48 bytes) in integers; false, with nothing stored,
// when a lane needs the double loop.
__attribute__((target("avx2"))) bool R888ToY422Integer(const ToY422& k, const uint8_t* s,
                                                       uint8_t* d) {
    const __m256i low = LoadHalves(s), high = LoadHalves(s + 8);
    __m256i rg[2], b[2], y[2], lit[2];
    __m256i exceptional = _mm256_setzero_si256();
#pragma GCC unroll 4
    for (int e = 0; e < 2; ++e) {
        rg[e] = _mm256_or_si256(_mm256_shuffle_epi8(low, k.rgLo[e]),
                                _mm256_shuffle_epi8(high, k.rgHi[e]));
        b[e] = _mm256_or_si256(_mm256_shuffle_epi8(low, k.bLo[e]),
                               _mm256_shuffle_epi8(high, k.bHi[e]));
        // A black pixel's products are all exactly zero.
        lit[e] = NonZero(_mm256_or_si256(rg[e], b[e]));
    }
#pragma GCC unroll 4
    for (int e = 0; e < 2; ++e) {
        const __m256i n = _mm256_add_epi32(
            _mm256_add_epi32(_mm256_madd_epi16(rg[e], k.rgY), _mm256_madd_epi16(b[e], k.bY)),
            k.yBias);
        y[e] = Quotient(n, lit[e], &exceptional);
    }
    // A zero full-range chroma truncates to 0 from either side.
    const __m256i nu = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_madd_epi16(rg[0], k.rgU), _mm256_madd_epi16(b[0], k.bU)), k.cBias);
    const __m256i nv = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_madd_epi16(rg[0], k.rgV), _mm256_madd_epi16(b[0], k.bV)), k.cBias);
    const __m256i u = Quotient(nu, _mm256_and_si256(lit[0], NonZero(nu)), &exceptional);
    const __m256i v = Quotient(nv, _mm256_and_si256(lit[0], NonZero(nv)), &exceptional);
    if (!_mm256_testz_si256(exceptional, exceptional)) return false;
    const __m256i byteMask = _mm256_set1_epi32(0xFF);
    const __m256i uByte = _mm256_and_si256(_mm256_add_epi32(u, k.wideAdd), byteMask);
    const __m256i vByte = _mm256_and_si256(_mm256_add_epi32(v, k.wideAdd), byteMask);
    const __m256i words = _mm256_or_si256(
        _mm256_or_si256(_mm256_sll_epi32(y[0], k.sy0), _mm256_sll_epi32(y[1], k.sy1)),
        _mm256_or_si256(_mm256_sll_epi32(uByte, k.su), _mm256_sll_epi32(vByte, k.sv)));
    // The halves hold pairs 0..3 and 4..7.
    Store(d, _mm256_castsi256_si128(words));
    Store(d + 16, _mm256_extracti128_si256(words, 1));
    return true;
}

// Runs a 4:2:2 conversion line by line: sixteen pixels at a time in integers
// where they can be (else in double), then eight in double, and hands the
// rest of the line (pixel j on, at s and d) to `rest`. In and Out are the
// bytes of eight pixels.
template <typename Constants, bool (*Sixteen)(const Constants&, const uint8_t*, uint8_t*),
          void (*Eight)(const Constants&, const uint8_t*, uint8_t*), int In, int Out, typename Rest>
__attribute__((target("avx2"))) void ConvertLines(const Lines& l, const Constants& k, Rest rest) {
    for (int i = 0; i < l.height; ++i) {
        const uint8_t* s = l.From(i);
        uint8_t* d = l.To(i);
        int j = 0;
        for (; j + 16 <= l.width; j += 16, s += 2 * In, d += 2 * Out) {
            if (Sixteen(k, s, d)) continue;
            Eight(k, s, d);
            Eight(k, s + In, d + Out);
        }
        for (; j + 8 <= l.width; j += 8, s += In, d += Out)
            Eight(k, s, d);
        rest(i, j, s, d);
    }
}

// Scalar rest of a line: the pair's bytes as the table-driven loop makes them.
void StorePair(const PixelConverter* c, const PairBytes& at, const uint8_t* first,
               const uint8_t* second, uint8_t* d) {
    PixelSample s0{0, first[0], first[1], first[2], 0, 0, 0};
    PixelSample s1{0, second[0], second[1], second[2], 0, 0, 0};
    const ImageDesc& dst = c->destination;
    RgbToYuv(c->standard, dst.studioRange, dst.chromaUnsigned, &s0);
    RgbToYuv(c->standard, dst.studioRange, dst.chromaUnsigned, &s1);
    d[at.y0] = s0.Y;
    d[at.y1] = s1.Y;
    d[at.u] = s0.U;
    d[at.v] = s0.V;
}

__attribute__((target("avx2"))) void R888ToY422(const PixelConverter* c, const Lines& l,
                                                const PairBytes& at) {
    ToY422 k;
    PrepareToY422(c, at, &k);
    ConvertLines<ToY422, R888ToY422Integer, R888ToY422Double, 24, 16>(
        l, k, [&](int, int j, const uint8_t* s, uint8_t* d) {
            for (; j < l.width; j += 2, s += 6, d += 4)
                StorePair(c, at, s, j + 1 < l.width ? s + 3 : s, d);
        });
}

// Four chroma bytes as signed values: offset bytes minus 128, or signed
// bytes (placed at the top of their lanes) shifted down.
__attribute__((target("avx2"))) inline __m256d Chroma4(__m128i v, const Mask& mask, bool offset) {
    const __m128i lane = Shuffle(v, mask);
    return _mm256_cvtepi32_pd(offset ? _mm_sub_epi32(lane, _mm_set1_epi32(128))
                                     : _mm_srai_epi32(lane, 24));
}

// Everything one 4:2:2 -> RGB conversion keeps in registers.
struct FromY422 {
    PairBytes at;
    bool studio, offsetChroma;
    // the double loop
    Mask y0Mask, y1Mask, uMask, vMask;
    __m128i lumaBias;
    __m256d k[9];
    // the integer loop: (Y, U) and (V, 0) int16 pairs per pair of pixels
    __m256i yuMask[2], vMaskWide, yuBias, vBias, pixels[2][2];
    __m256i yu[3], v[3];
    const bool* checked; // per R, G, B: whether a quotient can be exact
};

// Per R, G, B of a YUV -> RGB table: whether an exact quotient can come
// from inexact double arithmetic. A full-range component with luma
// coefficient 1 is Y plus chroma terms; unless the chroma terms can sum to
// a whole number while not both zero, its quotient is never exact. Worked
// out once per table.
const bool* ExactnessChecks(int32_t standard, bool studio) {
    static bool known[5][2];
    static bool checks[5][2][3];
    bool* c = checks[standard][studio];
    if (known[standard][studio]) return c;
    known[standard][studio] = true;
    const InverseMatrix& m = *InverseMatrixOf(standard, studio);
    const double c9[9] = {m.ry, m.ru, m.rv, m.gy, m.gu, m.gv, m.by, m.bu, m.bv};
    for (int n = 0; n < 3; ++n) {
        c[n] = studio || Scaled(c9[3 * n]) != kScale;
        const int cu = Scaled(c9[3 * n + 1]), cv = Scaled(c9[3 * n + 2]);
        for (int u = -128; u < 128 && !c[n]; ++u)
            for (int v = -128; v < 128 && !c[n]; ++v)
                c[n] = (cu * u != 0 || cv * v != 0) && (cu * u + cv * v) % kScale == 0;
    }
    return c;
}

__attribute__((target("avx2"))) void PrepareFromY422(const PixelConverter* c, const PairBytes& at,
                                                     FromY422* f) {
    const ImageDesc& src = c->source;
    const InverseMatrix& m = *InverseMatrixOf(c->standard, src.studioRange);
    f->at = at;
    f->studio = src.studioRange;
    f->offsetChroma = src.chromaUnsigned;
    f->y0Mask = LaneByte(at.y0, false);
    f->y1Mask = LaneByte(at.y1, false);
    f->uMask = LaneByte(at.u, !f->offsetChroma);
    f->vMask = LaneByte(at.v, !f->offsetChroma);
    f->lumaBias = _mm_set1_epi32(f->studio ? 16 : 0);
    const double c9[9] = {m.ry, m.ru, m.rv, m.gy, m.gu, m.gv, m.by, m.bu, m.bv};
    for (int n = 0; n < 9; ++n)
        f->k[n] = _mm256_set1_pd(c9[n]);
    // Signed chroma goes to the top byte of its int16 and is shifted down.
    const int chromaAt = f->offsetChroma ? 2 : 3;
    f->yuMask[0] = Wide(LaneBytes(at.y0, 0, at.u, chromaAt));
    f->yuMask[1] = Wide(LaneBytes(at.y1, 0, at.u, chromaAt));
    f->vMaskWide = Wide(LaneBytes(at.v, f->offsetChroma ? 0 : 1, -1, -1));
    const int16_t chromaBias = f->offsetChroma ? 128 : 0;
    f->yuBias = _mm256_set1_epi32(Pair16(f->studio ? 16 : 0, chromaBias));
    f->vBias = _mm256_set1_epi32(Pair16(chromaBias, 0));
    for (int block = 0; block < 2; ++block)
        for (int second = 0; second < 2; ++second)
            f->pixels[block][second] = Wide(kPairPixels[block][second]);
    f->checked = ExactnessChecks(c->standard, f->studio);
    const double lumaScale = f->studio ? 1.1644 : 1.0;
    for (int n = 0; n < 3; ++n) {
        f->yu[n] = _mm256_set1_epi32(Pair16(Scaled(lumaScale * c9[3 * n]), Scaled(c9[3 * n + 1])));
        f->v[n] = _mm256_set1_epi32(Pair16(Scaled(c9[3 * n + 2]), 0));
    }
}

// Four pixel pairs (16 bytes) in double, operation for operation as the
// scalar colour function.
__attribute__((target("avx2"))) void Y422ToR888Double(const FromY422& f, const uint8_t* s,
                                                      uint8_t* d) {
    const __m256d zero = _mm256_setzero_pd(), top = _mm256_set1_pd(255);
    const __m128i v = Load(s);
    __m256d y[2] = {_mm256_cvtepi32_pd(_mm_sub_epi32(Shuffle(v, f.y0Mask), f.lumaBias)),
                    _mm256_cvtepi32_pd(_mm_sub_epi32(Shuffle(v, f.y1Mask), f.lumaBias))};
    if (f.studio) {
        const __m256d lumaScale = _mm256_set1_pd(1.1644);
        y[0] = _mm256_mul_pd(lumaScale, y[0]);
        y[1] = _mm256_mul_pd(lumaScale, y[1]);
    }
    const __m256d u = Chroma4(v, f.uMask, f.offsetChroma);
    const __m256d w = Chroma4(v, f.vMask, f.offsetChroma);
    __m256d uTerm[3], vTerm[3];
#pragma GCC unroll 4
    for (int n = 0; n < 3; ++n) {
        uTerm[n] = _mm256_mul_pd(f.k[3 * n + 1], u);
        vTerm[n] = _mm256_mul_pd(f.k[3 * n + 2], w);
    }
    __m128i out[6]; // R0 G0 B0 R1 G1 B1
#pragma GCC unroll 4
    for (int e = 0; e < 2; ++e)
#pragma GCC unroll 4
        for (int n = 0; n < 3; ++n)
            out[3 * e + n] = ClampTruncate4(
                _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(f.k[3 * n], y[e]), uTerm[n]), vTerm[n]),
                zero, top);
    const __m128i first =
        _mm_packus_epi16(_mm_packus_epi32(out[0], out[1]), _mm_packus_epi32(out[2], out[3]));
    const __m128i second = _mm_packus_epi16(_mm_packus_epi32(out[4], out[5]), _mm_setzero_si128());
    Store(d, _mm_or_si128(Shuffle(first, kPairPixels[0][0]), Shuffle(second, kPairPixels[0][1])));
    _mm_storel_epi64(
        reinterpret_cast<__m128i*>(d + 16),
        _mm_or_si128(Shuffle(first, kPairPixels[1][0]), Shuffle(second, kPairPixels[1][1])));
}

// Eight pixel pairs (32 bytes) in integers; false, with nothing stored,
// when a lane needs the double loop.
__attribute__((target("avx2"))) bool Y422ToR888Integer(const FromY422& f, const uint8_t* s,
                                                       uint8_t* d) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
    __m256i yu[2];
#pragma GCC unroll 4
    for (int e = 0; e < 2; ++e) {
        yu[e] = _mm256_shuffle_epi8(v, f.yuMask[e]);
        if (!f.offsetChroma) yu[e] = _mm256_blend_epi16(yu[e], _mm256_srai_epi16(yu[e], 8), 0xAA);
        yu[e] = _mm256_sub_epi16(yu[e], f.yuBias);
    }
    __m256i vv = _mm256_shuffle_epi8(v, f.vMaskWide);
    vv = f.offsetChroma ? _mm256_sub_epi16(vv, f.vBias) : _mm256_srai_epi16(vv, 8);
    // With neutral chroma every product is exact (Y times 1, or zero terms).
    const __m256i coloured = NonZero(_mm256_or_si256(
        _mm256_and_si256(yu[0], _mm256_set1_epi32(static_cast<int>(0xFFFF0000))), vv));
    __m256i exceptional = _mm256_setzero_si256();
    __m256i q[6]; // R0 G0 B0 R1 G1 B1
#pragma GCC unroll 4
    for (int n = 0; n < 3; ++n) {
        const __m256i vTerm = _mm256_madd_epi16(vv, f.v[n]);
#pragma GCC unroll 2
        for (int e = 0; e < 2; ++e) {
            const __m256i n32 = _mm256_add_epi32(_mm256_madd_epi16(yu[e], f.yu[n]), vTerm);
            q[3 * e + n] = f.checked[n] ? Quotient(n32, coloured, &exceptional) : Quotient(n32);
        }
    }
    if (!_mm256_testz_si256(exceptional, exceptional)) return false;
    // The packs clamp to 0..255.
    const __m256i first =
        _mm256_packus_epi16(_mm256_packus_epi32(q[0], q[1]), _mm256_packus_epi32(q[2], q[3]));
    const __m256i second =
        _mm256_packus_epi16(_mm256_packus_epi32(q[4], q[5]), _mm256_setzero_si256());
    const __m256i head = _mm256_or_si256(_mm256_shuffle_epi8(first, f.pixels[0][0]),
                                         _mm256_shuffle_epi8(second, f.pixels[0][1]));
    const __m256i tail = _mm256_or_si256(_mm256_shuffle_epi8(first, f.pixels[1][0]),
                                         _mm256_shuffle_epi8(second, f.pixels[1][1]));
    // The halves hold pairs 0..3 and 4..7: 24 bytes each.
    Store(d, _mm256_castsi256_si128(head));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 16), _mm256_castsi256_si128(tail));
    Store(d + 24, _mm256_extracti128_si256(head, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 40), _mm256_extracti128_si256(tail, 1));
    return true;
}

// Scalar rest of a line: one pixel as the table-driven reader gives it.
void StorePixelOfPair(const PixelConverter* c, const PairBytes& at, const uint8_t* pair, int second,
                      uint8_t* d) {
    const ImageDesc& src = c->source;
    PixelSample s{0, 0, 0, 0, pair[second ? at.y1 : at.y0], pair[at.u], pair[at.v]};
    YuvToRgb(c->standard, src.studioRange, src.chromaUnsigned, &s);
    d[0] = s.R;
    d[1] = s.G;
    d[2] = s.B;
}

__attribute__((target("avx2"))) void Y422ToR888(const PixelConverter* c, const Lines& l,
                                                const PairBytes& at) {
    FromY422 f;
    PrepareFromY422(c, at, &f);
    ConvertLines<FromY422, Y422ToR888Integer, Y422ToR888Double, 16, 24>(
        l, f, [&](int i, int j, const uint8_t*, uint8_t* d) {
            for (; j < l.width; ++j, d += 3)
                StorePixelOfPair(c, at, l.From(i) + 4 * (j / 2), j & 1, d);
        });
}

} // namespace

bool RunFastPath(PixelConverter* converter) {
    const ImageDesc& s = converter->source;
    const ImageDesc& d = converter->destination;
    // Plain memory, a source read from its origin, a destination rectangle
    // inside it (ConvertImage has clipped it) and a known standard.
    if (!gFastPaths || s.accessor || d.accessor || s.x != 0 || s.y != 0 || d.x < 0 || d.y < 0 ||
        !ForwardMatrixOf(converter->standard, false) || !__builtin_cpu_supports("avx2"))
        return false;
    PairBytes pair;
    if (s.formatIndex == kR888Row && d.formatIndex == kR565Row) {
        R888ToR565(LinesOf(converter, 3));
    } else if (s.formatIndex == kXrgbRow && d.formatIndex == kR565Row) {
        XrgbToR565(LinesOf(converter, 4));
    } else if (s.formatIndex == kR565Row && d.formatIndex == kR888Row) {
        R565ToR888(LinesOf(converter, 2));
    } else if (s.formatIndex == kR888Row && PackedY422(d.formatIndex, &pair)) {
        R888ToY422(converter, LinesOf(converter, 3), pair);
    } else if (d.formatIndex == kR888Row && PackedY422(s.formatIndex, &pair) && d.x % 2 == 0) {
        Y422ToR888(converter, LinesOf(converter, 2), pair);
    } else {
        return false;
    }
    return true;
}

} // namespace pixel

#endif
