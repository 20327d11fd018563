/*
 * Bakes the built-in font into a square alpha bitmap with stb_truetype and answers glyph and width
 * queries from it. Bake fills the bitmap, the glyph table and the ranges that index it; Find maps
 * a character to its table entry through these ranges, and TextWidth and EmitQuads build on Find.
 * Bake must have succeeded first, since until then Find returns null and texts measure 0. Glyph
 * metrics are stored in overlay units, so callers need not know the display scale.
 */
#include "views/GlyphAtlas.h"

#include <cmath>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>
#pragma GCC diagnostic pop

#include "views/FontData.h"

namespace {

// The characters baked, as inclusive ranges.
constexpr struct {
    char32_t first, last;
} kBakedRanges[] = {
    {0x20, 0x7E},    // ASCII
    {0xA0, 0xFF},    // Latin-1 (with × and °)
    {0x100, 0x17F},  // Latin Extended-A
    {0x391, 0x3A9},  // Greek capitals
    {0x3B1, 0x3C9},  // Greek small letters
};

}  // namespace

std::vector<char32_t> DecodeUtf8(std::string_view text) {
    std::vector<char32_t> out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        int length = 0;
        // `least` is the smallest value that needs this sequence length and serves to reject
        // overlong forms. C3 97 gives (3 << 6) | 0x17 = U+00D7, while C0 80 gives 0, below 0x80,
        // and becomes two replacement characters.
        char32_t c = 0, least = 0;
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            length = 2, c = b & 0x1F, least = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            length = 3, c = b & 0x0F, least = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            length = 4, c = b & 0x07, least = 0x10000;
        }
        // Checking the length first keeps the loop from reading past the end when the text stops
        // in the middle of a sequence.
        bool valid = length > 0 && i + static_cast<std::size_t>(length) <= n;
        for (int k = 1; valid && k < length; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) valid = false;
            else c = (c << 6) | (s[i + k] & 0x3F);
        }
        if (valid && (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) valid = false;
        if (valid) {
            out.push_back(c);
            i += static_cast<std::size_t>(length);
        } else {
            out.push_back(0xFFFD);
            ++i;
        }
    }
    return out;
}

bool GlyphAtlas::Bake(double dpiScale) {
    ready_ = false;
    glyphs_.clear();
    ranges_.clear();
    const float scale = static_cast<float>(dpiScale > 0.0 ? dpiScale / 1.5 : 1.0 / 1.5);
    const float pixels = kLineUnits * scale;
    if (stbtt_GetNumberOfFonts(kMonospacedFontTtf) < 1) return false;

    std::vector<stbtt_pack_range> ranges;
    std::vector<std::vector<stbtt_packedchar>> packed;
    // All tables get their final size here, because the ranges below keep pointers into them.
    for (const auto& r : kBakedRanges) packed.emplace_back(r.last - r.first + 1);
    for (std::size_t k = 0; k < packed.size(); ++k) {
        stbtt_pack_range range{};
        range.font_size = pixels;
        range.first_unicode_codepoint_in_range = static_cast<int>(kBakedRanges[k].first);
        range.num_chars = static_cast<int>(packed[k].size());
        range.chardata_for_range = packed[k].data();
        ranges.push_back(range);
    }
    int n = 512;
    for (;;) {
        // Each attempt starts from a cleared bitmap, so nothing of a smaller, failed packing
        // remains.
        bitmap_.assign(static_cast<std::size_t>(n) * n, 0);
        stbtt_pack_context context;
        if (!stbtt_PackBegin(&context, bitmap_.data(), n, n, 0, 1, nullptr)) return false;
        const int fitted = stbtt_PackFontRanges(&context, kMonospacedFontTtf, 0, ranges.data(),
                                                static_cast<int>(ranges.size()));
        stbtt_PackEnd(&context);
        if (fitted || n > 4095) break;
        n *= 2;
    }
    size_ = n;
    fontScale_ = scale;
    for (std::size_t k = 0; k < packed.size(); ++k) {
        // The index is taken before the range's glyphs are appended: ASCII starts at 0 and, having
        // 95 characters, puts Latin-1 at 95.
        ranges_.push_back({kBakedRanges[k].first, kBakedRanges[k].last, glyphs_.size()});
        for (const stbtt_packedchar& p : packed[k]) {
            Glyph g;
            g.s0 = p.x0 / static_cast<float>(n);
            g.t0 = p.y0 / static_cast<float>(n);
            g.s1 = p.x1 / static_cast<float>(n);
            g.t1 = p.y1 / static_cast<float>(n);
            // Packed metrics are in pixels; dividing by the scale turns them into overlay units.
            g.xOffset = p.xoff / scale;
            g.yOffset = p.yoff / scale;
            g.width = (p.x1 - p.x0) / scale;
            g.height = (p.y1 - p.y0) / scale;
            g.advance = p.xadvance / scale;
            glyphs_.push_back(g);
        }
    }
    // Gives 31. It works as a direct index only because the range starting at 0x20 is baked first.
    replacement_ = '?' - 0x20;
    ready_ = true;
    return true;
}

const Glyph* GlyphAtlas::Find(char32_t c) const {
    if (!ready_) return nullptr;
    for (const Range& r : ranges_)
        if (c >= r.first && c <= r.last) return &glyphs_[r.index + (c - r.first)];
    return &glyphs_[replacement_];
}

float GlyphAtlas::TextWidth(std::string_view utf8) const {
    float width = 0.0f;
    for (char32_t c : DecodeUtf8(utf8))
        if (const Glyph* g = Find(c)) width += g->advance;
    return width;
}

// Rounds in pixels and converts back: with a font scale of 2, 3.3 becomes 6.6, then 7, then 3.5.
float GlyphAtlas::Snap(float v) const { return std::round(v * fontScale_) / fontScale_; }
