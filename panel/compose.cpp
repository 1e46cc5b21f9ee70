// The composition rules are listed in the README's "See the panel" section;
// each is noted where it is applied.
#include "panel/compose.h"

#include <algorithm>

#include "chipdef/chipdef.h"
#include "panel/board_view.h"
#include "pixel/convert.h"
#include "pixel/pixel_format.h"

namespace {

constexpr uint32_t kMaxPanelSide = 4096;
constexpr uint32_t kLcd2Port = 2;
constexpr uint32_t kLayerMainOnTop = 1;
constexpr uint32_t kRatioUnit = 16;
constexpr int kUnsignedChroma = 2;       // YUV range: full-range Y, chroma offset by 128
constexpr uint32_t kMaxPseudoFormat = 3; // 8 bits an index

// The windows' format codes as display memory holds them.
constexpr const char* kWindowFormats[] = {"R565.RGB", "R888.B-G-R", "Y422.YU-YV",
                                          "Y420.YU-YV+Y1Y0-Y3Y2"};
constexpr const char* kRgbOut = "R888.R-G-B";

uint32_t Feature(const char* key) {
    return TheChipDef().GetFeatureValue(key);
}

int WindowFormatIndex(uint32_t code) {
    // The code is the row of kWindowFormats. Codes past the list give -1, which ConvertLayer
    // refuses for an enabled window unless the pseudo-colour mode ignores formats.
    return code < std::size(kWindowFormats) ? FindPixelFormat(kWindowFormats[code]) : -1;
}

// Fills a layer with what the three windows have in common. ReadPanelSettings then replaces the
// steps of PIP2, and its address when the back buffer is shown.
void ReadLayer(const char* name, const char* enable, PanelLayer* layer) {
    ReadWindowParams(name, &layer->window);
    const WindowParams& w = layer->window;
    layer->enabled = Feature(enable) != 0;
    layer->formatIndex = WindowFormatIndex(w.format);
    layer->address = w.startAddress;
    // Pixel doubling shows each memory pixel twice: half a source step.
    layer->stepX = w.screenWidth > w.imageWidth ? kScaleUnity / 2 : kScaleUnity;
    layer->stepY = w.screenHeight > w.imageHeight ? kScaleUnity / 2 : kScaleUnity;
}

// A window's memory area converted to RGB 8:8:8, image size only.
struct LayerImage {
    // Stays null until ConvertLayer runs, and Covers treats null as not covering.
    const PanelLayer* layer = nullptr;
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> rgb;
    bool Covers(uint32_t x, uint32_t y) const {
        // The end coordinates are inclusive: a window from 10 to 19 covers ten pixels.
        return layer && layer->enabled && x >= layer->window.screenX &&
               x <= layer->window.screenXEnd && y >= layer->window.screenY &&
               y <= layer->window.screenYEnd;
    }
    // The pixel at panel (x, y), or false where the window shows no image.
    bool Sample(uint32_t x, uint32_t y, uint32_t* colour) const {
        if (!Covers(x, y)) return false;
        // The step is in 1/1024 of a source pixel: at 512, offsets 0 and 1 read column 0 and
        // offset 2 reads column 1, while 2048 takes every second column. Covers has run first, so
        // the subtraction cannot go below 0.
        const uint64_t sx = uint64_t{x - layer->window.screenX} * layer->stepX / kScaleUnity;
        const uint64_t sy = uint64_t{y - layer->window.screenY} * layer->stepY / kScaleUnity;
        // A window may be larger than its image; the layers below show through the rest. This also
        // keeps an empty image, whose rgb is empty, from being indexed.
        if (sx >= width || sy >= height) return false;
        *colour = rgb[sy * width + sx];
        return true;
    }
};

bool Fail(std::string* error, const std::string& text) {
    *error = text;
    return false;
}

// Look-up table indices pack from the most significant bits of a byte: the
// first pixel of a 1 bpp byte is its bit 7.
void ReadIndexedImage(const PanelLayer& layer, const PanelSettings& s, const uint8_t* area,
                      LayerImage* image) {
    const WindowParams& w = layer.window;
    const uint32_t mask = (1u << s.pseudoBits) - 1;
    for (uint32_t y = 0; y < w.imageHeight; ++y)
        for (uint32_t x = 0; x < w.imageWidth; ++x) {
            const uint64_t bit = uint64_t{x + w.imageX} * s.pseudoBits;
            const uint8_t byte = area[size_t{y + w.imageY} * w.stride + bit / 8];
            // At 2 bits, pixel 5 starts at bit 10: byte 1, shifted right by 8 - 2 - 2 = 4, which
            // leaves its bits 5 and 4. Index sizes of 1, 2, 4 and 8 divide a byte, so no index
            // crosses into the next one.
            const uint32_t index = byte >> (8 - s.pseudoBits - bit % 8) & mask;
            image->rgb[size_t{y} * w.imageWidth + x] = s.lut[index];
        }
}

// Checks the window's format, size, stride and extent before any pixel is read, then fills
// `image`. A disabled window passes unchecked, so leftover values in its registers do not stop the
// frame.
bool ConvertLayer(const char* name, const PanelLayer& layer, const PanelSettings& settings,
                  const uint8_t* memory, size_t memorySize, LayerImage* image, std::string* error) {
    image->layer = &layer;
    if (!layer.enabled) return true;
    const WindowParams& w = layer.window;
    const bool indexed = settings.pseudoColour;
    if (!indexed && layer.formatIndex < 0)
        return Fail(error, std::string(name) + " has format " + std::to_string(w.format) +
                               ", which is reserved");
    // The image keeps width and height 0, so Sample finds no pixel in it and the window counts as
    // absent.
    if (w.imageWidth == 0 || w.imageHeight == 0) return true; // nothing to show
    // Both sides run from the start address to the far edge of the image, so they include the
    // imageX and imageY offset. The area is checked and converted whole, and the offset is cut
    // away when the pixels are copied out.
    const int32_t width = static_cast<int32_t>(w.imageX + w.imageWidth);
    const int32_t height = static_cast<int32_t>(w.imageY + w.imageHeight);
    if (width > static_cast<int32_t>(kMaxPanelSide) || height > static_cast<int32_t>(kMaxPanelSide))
        return Fail(error, std::string(name) + " image is larger than " +
                               std::to_string(kMaxPanelSide) + " pixels a side");
    // In the pseudo-colour mode the window holds indices, whatever its format.
    const int32_t line = indexed ? (width * static_cast<int32_t>(settings.pseudoBits) + 7) / 8
                                 : PixelFormatLinePitch(layer.formatIndex, width);
    const int32_t size =
        indexed ? line * height : PixelFormatImageSize(layer.formatIndex, width, height);
    // A shorter stride would make lines overlap, and the size worked out next assumes at least one
    // full line per stride.
    if (w.stride < static_cast<uint32_t>(line))
        return Fail(error, std::string(name) + " stride of " + std::to_string(w.stride) +
                               " bytes is shorter than its image line of " + std::to_string(line) +
                               " bytes");
    // Formats whose lines come in groups (YUV 4:2:0) take the stride as the
    // pitch of their line group.
    const uint64_t needed =
        size == int64_t{line} * height
            ? uint64_t{w.stride} * (height - 1) + line
            : (uint64_t{static_cast<uint32_t>(size)} * w.stride + line - 1) / line;
    // The last line counts without its padding: a stride of 1024, a line of 640 bytes and 480
    // lines need 1024 * 479 + 640 = 491136 bytes. Testing the address first keeps the subtraction
    // from wrapping below 0.
    if (layer.address > memorySize || needed > memorySize - layer.address)
        return Fail(error, std::string(name) + " image ends beyond display memory");
    image->width = w.imageWidth;
    image->height = w.imageHeight;
    image->rgb.resize(size_t{w.imageWidth} * w.imageHeight);
    if (indexed) {
        ReadIndexedImage(layer, settings, memory + layer.address, image);
        return true;
    }

    PixelConverter converter;
    InitPixelConverter(&converter);
    // The cast only satisfies the descriptor's pointer type. An attached board's memory is mapped
    // read-only, so nothing may write through `source`.
    ImageDesc source =
        MakeImageDesc(const_cast<uint8_t*>(memory + layer.address), static_cast<int32_t>(needed),
                      layer.formatIndex, width, height, kUnsignedChroma);
    // MakeImageDesc is not told the stride, so the window's own pitch has to be set after it.
    source.pitch = static_cast<int32_t>(w.stride);
    // Holds the whole area including the offset, three bytes a pixel with no padding between
    // lines; the index arithmetic of the copy below depends on that.
    std::vector<uint8_t> bytes(size_t{3} * width * height);
    ImageDesc destination = MakeImageDesc(bytes.data(), static_cast<int32_t>(bytes.size()),
                                          FindPixelFormat(kRgbOut), width, height, 0);
    if (ConvertImage(&converter, &source, &destination) == 0)
        return Fail(error, std::string(name) + " cannot be converted from its format");
    for (uint32_t y = 0; y < w.imageHeight; ++y)
        for (uint32_t x = 0; x < w.imageWidth; ++x) {
            const uint8_t* p = &bytes[(size_t{y + w.imageY} * width + x + w.imageX) * 3];
            image->rgb[size_t{y} * w.imageWidth + x] = uint32_t{p[0]} << 16 | p[1] << 8 | p[2];
        }
    return true;
}

// Key colours compare at the precision the window's format holds.
bool SameColour(uint32_t pixel, uint32_t key, int formatIndex) {
    // R565 keeps 5, 6 and 5 bits, so the low 3, 2 and 3 bits are ignored: a key of 0xFF0007
    // matches a pixel of 0xFF0000. Other formats, and the -1 passed for table colours, compare all
    // 24 bits.
    if (formatIndex == FindPixelFormat("R565.RGB")) {
        constexpr uint32_t k565Bits = 0xF8FCF8;
        return (pixel & k565Bits) == (key & k565Bits);
    }
    return (pixel & 0xFFFFFF) == (key & 0xFFFFFF);
}

// Mixes each 8-bit channel on its own: 200 over 100 at ratio 4 gives (200 * 4 + 100 * 12) / 16 =
// 125. The ratio must not exceed 16, or the unsigned subtraction wraps; ReadPanelSettings limits
// it.
uint32_t Blend(uint32_t top, uint32_t below, uint32_t ratio) {
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t a = top >> shift & 0xFF, b = below >> shift & 0xFF;
        out |= ((a * ratio + b * (kRatioUnit - ratio)) / kRatioUnit) << shift;
    }
    return out;
}

} // namespace

// Register values come from the last snapshot, so PanelTakeSnapshot has to run before this for
// current ones. The look-up table is read live from the block.
void ReadPanelSettings(PanelSettings* s) {
    *s = PanelSettings{};
    const bool lcd2 = Feature("dispport") == kLcd2Port;
    s->width = Feature(lcd2 ? "lcd2hdp" : "hdp");
    s->height = Feature(lcd2 ? "lcd2vdp" : "vdp");
    WindowParams global;
    ReadWindowParams("GLOBAL", &global);
    s->background = global.background;
    s->layerMode = Feature(kAlphaBlendFeature);
    s->pipTransparency = global.pipTransparency != 0;
    s->transparencyColour = global.transparencyColour;
    const uint32_t keyColours[kAlphaKeyCount] = {global.alphaKey1, global.alphaKey2,
                                                 global.alphaKey3, global.alphaKey4};
    static constexpr const char* kKeyFeatures[kAlphaKeyCount][2] = {{"alpha1", "alpha1ratio"},
                                                                    {"alpha2", "alpha2ratio"},
                                                                    {"alpha3", "alpha3ratio"},
                                                                    {"alpha4", "alpha4ratio"}};
    // The order of the keys matters: blending stops at the first match, so a lower-numbered key
    // wins when two hold the same colour.
    for (int k = 0; k < kAlphaKeyCount; ++k) {
        s->keys[k].enabled = Feature(kKeyFeatures[k][0]) != 0;
        s->keys[k].colour = keyColours[k];
        s->keys[k].ratio = std::min(Feature(kKeyFeatures[k][1]), kRatioUnit);
    }
    s->pseudoColour = Feature("pseudomode") != 0;
    // Code 2 gives 1 << 2 = 4 bits. The limit of 3 keeps an index within 8 bits and so inside the
    // 256-entry table.
    s->pseudoBits = 1u << std::min(Feature("pseudoformat"), kMaxPseudoFormat);
    s->lutServesDisplay = Feature("lut") != 0; // LUTBypass set
    for (uint32_t e = 0; e < kLutSize; ++e)
        s->lut[e] = PanelLutEntry(e);
    ReadLayer("MAIN1", "main1", &s->main1);
    ReadLayer("MAIN2", "main2", &s->main2);
    ReadLayer("PIP2", "pip2", &s->pip);
    // PIP2 scales by its own source steps; a double-buffered PIP2 shows the
    // buffer its status bit names.
    const uint32_t hscale = Feature("pip2hscale"), vscale = Feature("pip2vscale");
    // A scale of 0 counts as unscaled; as a step it would repeat the first source pixel across the
    // window. These replace the doubling steps ReadLayer worked out.
    s->pip.stepX = hscale ? hscale : kScaleUnity;
    s->pip.stepY = vscale ? vscale : kScaleUnity;
    if ((s->pip.window.flags & kWinDoubleBuffer) && Feature("pip2doublestatus") != 0)
        s->pip.address = s->pip.window.backAddress;
}

bool ComposePanel(const PanelSettings& s, const uint8_t* memory, size_t memorySize,
                  PanelFrame* frame, std::string* error) {
    // Bounding both sides first limits the frame allocated below to 4096 x 4096 pixels.
    if (s.width == 0 || s.height == 0 || s.width > kMaxPanelSide || s.height > kMaxPanelSide)
        return Fail(error, "the panel size " + std::to_string(s.width) + " x " +
                               std::to_string(s.height) + " cannot be shown");
    if (s.pseudoColour && !s.lutServesDisplay)
        return Fail(error, "pseudo-colour mode needs the look-up table, which serves the display "
                           "only while LUTBypass (600h bit 5) is set");
    LayerImage main1, main2, pip;
    // All three layers are converted before `frame` is touched, so a failure leaves the caller's
    // frame as it was.
    if (!ConvertLayer("MAIN1", s.main1, s, memory, memorySize, &main1, error) ||
        !ConvertLayer("MAIN2", s.main2, s, memory, memorySize, &main2, error) ||
        !ConvertLayer("PIP2", s.pip, s, memory, memorySize, &pip, error))
        return false;
    // Table colours compare as RGB 8:8:8, whatever the window's format.
    const auto keyFormat = [&s](const PanelLayer& layer) {
        return s.pseudoColour ? -1 : layer.formatIndex;
    };

    frame->width = s.width;
    frame->height = s.height;
    frame->pixels.assign(size_t{s.width} * s.height, s.background);
    for (uint32_t y = 0; y < s.height; ++y)
        for (uint32_t x = 0; x < s.width; ++x) {
            uint32_t& out = frame->pixels[size_t{y} * s.width + x];
            // MAIN1 lies over MAIN2 where both cover a pixel.
            uint32_t mainColour = 0;
            int mainFormat = -1;
            // MAIN2 is sampled only where MAIN1 shows no pixel. The comma expressions record the
            // format of the window that supplied the colour, because the alpha keys compare at
            // that window's precision.
            const bool hasMain =
                main1.Sample(x, y, &mainColour)
                    ? (mainFormat = keyFormat(s.main1), true)
                    : main2.Sample(x, y, &mainColour) && (mainFormat = keyFormat(s.main2), true);
            uint32_t pipColour = 0;
            // A pixel in the transparency colour is treated from here on as if PIP2 were not
            // there, in every layer mode.
            bool hasPip = pip.Sample(x, y, &pipColour);
            if (hasPip && s.pipTransparency &&
                SameColour(pipColour, s.transparencyColour, keyFormat(s.pip)))
                hasPip = false;
            if (s.layerMode == kLayerBlended) {
                // In this mode MAIN lies on top and is opaque except where a key matches. What
                // lies below is PIP2 or the background; a MAIN2 pixel hidden by MAIN1 takes no
                // part.
                const uint32_t below = hasPip ? pipColour : s.background;
                out = below;
                if (!hasMain) continue;
                out = mainColour;
                for (const AlphaKey& key : s.keys)
                    if (key.enabled && SameColour(mainColour, key.colour, mainFormat)) {
                        // Ratio 16 leaves the MAIN pixel as it is and ratio 0 shows only what is
                        // below.
                        out = Blend(mainColour, below, key.ratio);
                        break;
                    }
            } else if (s.layerMode == kLayerMainOnTop) {
                out = hasMain ? mainColour : hasPip ? pipColour : s.background;
            } else {
                // Any mode other than MAIN on top and blended ends here, with PIP2 on top.
                out = hasPip ? pipColour : hasMain ? mainColour : s.background;
            }
        }
    return true;
}
