// The glyph atlas of the 3D view's texts: the built-in monospaced TrueType
// font (DejaVu Sans Mono, carried in the program) baked once per display
// scale into one alpha texture, and the measuring and quad layout of UTF-8
// text in overlay units. Window-free: the window layer uploads `bitmap` as a
// texture and draws the quads EmitQuads hands it.
//
// Baked are printable ASCII, Latin-1, Latin Extended-A and Greek, so names
// such as "Spannung Öffnung", "σ von Mises" or "×2.5" draw with their own
// letters. Any other character, and every byte that is not valid UTF-8,
// draws as "?" with the font's advance: never as an empty gap.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

struct Glyph {
    float s0 = 0, t0 = 0, s1 = 0, t1 = 0;  // texture coordinates of its box
    float xOffset = 0, yOffset = 0;        // box from the pen, overlay units (y down)
    float width = 0, height = 0;           // box size, overlay units
    float advance = 0;                     // pen advance, overlay units
};

// Decodes UTF-8; each byte that does not start or continue a valid sequence
// (overlong forms, surrogates and values above U+10FFFF included) gives
// U+FFFD and decoding resumes at the next byte.
std::vector<char32_t> DecodeUtf8(std::string_view text);

class GlyphAtlas {
public:
    // The overlay line height the atlas is baked for (22 units).
    static constexpr float kLineUnits = 22.0f;

    // Bakes the font for a display scale factor (pixels = units x scale x
    // 1.5 / 1.5: `fontScale` = dpiScale / 1.5, pixel height 22 x fontScale),
    // doubling the atlas from 512 up to 4096 until every glyph fits (the
    // largest is used as it is when they still do not). False when the font
    // data cannot be read.
    bool Bake(double dpiScale);

    bool Ready() const { return ready_; }
    int Size() const { return size_; }
    float FontScale() const { return fontScale_; }
    // One alpha byte per texel, Size() x Size(), first row at t = 0.
    const std::vector<std::uint8_t>& Bitmap() const { return bitmap_; }

    // The glyph of a character, "?" for one the atlas lacks; null before
    // baking.
    const Glyph* Find(char32_t c) const;
    // Width of a text in overlay units (sum of advances).
    float TextWidth(std::string_view utf8) const;

    // The glyph quads of a text with its pen starting at (x, y) on the
    // baseline, y up: quad(x0, y0, x1, y1, s0, t0, s1, t1) with (x0, y0) the
    // lower left corner and t0 the texture row of the top. With snap the
    // boxes' corners fall on whole pixels.
    template <class Quad>
    void EmitQuads(std::string_view utf8, float x, float y, bool snap, Quad&& quad) const {
        float pen = x;
        for (char32_t c : DecodeUtf8(utf8)) {
            const Glyph* g = Find(c);
            if (!g) continue;
            float left = pen + g->xOffset, top = y - g->yOffset;
            if (snap) {
                left = Snap(left);
                top = Snap(top);
            }
            if (g->width > 0 && g->height > 0) quad(left, top - g->height, left + g->width, top, g->s0, g->t0, g->s1, g->t1);
            pen += g->advance;
        }
    }

private:
    float Snap(float v) const;

    bool ready_ = false;
    int size_ = 0;
    float fontScale_ = 1.0f;
    std::vector<std::uint8_t> bitmap_;
    std::vector<Glyph> glyphs_;
    struct Range {
        char32_t first, last;
        std::size_t index;  // of `first` in glyphs_
    };
    std::vector<Range> ranges_;
    std::size_t replacement_ = 0;  // the glyph of "?"
};
