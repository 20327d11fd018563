// The glyph atlas of the 3D view's texts: UTF-8 decoding with its refusals,
// the baked sizes for two display scales, and that non-ASCII names get their
// own inked glyphs and advances rather than gaps.
#include <gtest/gtest.h>

#include <string>

#include "views/GlyphAtlas.h"

namespace {

TEST(GlyphAtlas, Utf8IsDecodedAndBadBytesBecomeReplacementCharacters) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<char32_t> expected;
    } cases[] = {
        {"ASCII", "Ab1", {'A', 'b', '1'}},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", {0xE9, 0x20AC, 0x1F600}},
        {"a lone continuation byte", "a\x80" "b", {'a', 0xFFFD, 'b'}},
        {"a cut sequence at the end", "x\xE2\x82", {'x', 0xFFFD, 0xFFFD}},
        {"an overlong slash", "\xC0\xAF", {0xFFFD, 0xFFFD}},
        {"a surrogate", "\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeUtf8(c.text), c.expected) << c.what;
}

// The ink (sum of alpha) inside a glyph's box in the atlas.
long Ink(const GlyphAtlas& atlas, const Glyph& g) {
    const int n = atlas.Size();
    long sum = 0;
    for (int y = static_cast<int>(g.t0 * n); y < static_cast<int>(g.t1 * n); ++y)
        for (int x = static_cast<int>(g.s0 * n); x < static_cast<int>(g.s1 * n); ++x)
            sum += atlas.Bitmap()[static_cast<std::size_t>(y) * n + x];
    return sum;
}

TEST(GlyphAtlas, NamesInOtherScriptsDrawWithTheirOwnGlyphs) {
    GlyphAtlas atlas;
    EXPECT_EQ(atlas.Find('A'), nullptr);  // nothing before baking
    ASSERT_TRUE(atlas.Bake(1.5));
    EXPECT_FLOAT_EQ(atlas.FontScale(), 1.0f);
    EXPECT_GE(atlas.Size(), 512);
    EXPECT_LE(atlas.Size(), 4096);

    // Monospaced: every baked character advances alike. The line height is
    // the font's ascent plus descent (1901 + 483 of 2048 em units) and the
    // advance 1233 units: 22 x 1233 / 2384.
    const float advance = atlas.Find('M')->advance;
    EXPECT_NEAR(advance, GlyphAtlas::kLineUnits * 1233.0f / 2384.0f, 0.01f);
    for (char32_t c : {U'i', U'é', U'Ö', U'σ', U'Ω', U'×', U'ł'}) {
        const Glyph* g = atlas.Find(c);
        ASSERT_NE(g, nullptr);
        EXPECT_FLOAT_EQ(g->advance, advance) << static_cast<unsigned>(c);
        EXPECT_GT(g->width, 0.0f) << static_cast<unsigned>(c);
        EXPECT_GT(Ink(atlas, *g), 255 * 3) << static_cast<unsigned>(c);
    }
    // Distinct letters are distinct glyphs (not one fallback).
    EXPECT_NE(atlas.Find(U'σ'), atlas.Find(U'Ω'));
    EXPECT_NE(atlas.Find(U'é'), atlas.Find('?'));
    // A character the atlas lacks, and a broken byte, draw as "?".
    EXPECT_EQ(atlas.Find(U'\u4E2D'), atlas.Find('?'));
    EXPECT_EQ(atlas.Find(0xFFFD), atlas.Find('?'));

    // "σ von Mises": 11 characters from 12 bytes, 11 advances wide.
    const std::string name = "\xCF\x83 von Mises";
    EXPECT_FLOAT_EQ(atlas.TextWidth(name), 11 * advance);
    int quads = 0;
    float right = 0;
    atlas.EmitQuads(name, 10.0f, 50.0f, true, [&](float x0, float y0, float x1, float y1, float, float, float, float) {
        ++quads;
        EXPECT_LT(x0, x1);
        EXPECT_LT(y0, y1);
        right = x1;
    });
    EXPECT_EQ(quads, 9);  // the two spaces have no box
    EXPECT_NEAR(right, 10.0f + 11 * advance, advance);
}

TEST(GlyphAtlas, TheAtlasIsBakedForTheDisplayScale) {
    GlyphAtlas at100, at300;
    ASSERT_TRUE(at100.Bake(1.0));
    ASSERT_TRUE(at300.Bake(3.0));
    EXPECT_FLOAT_EQ(at100.FontScale(), 1.0f / 1.5f);
    // In overlay units the text is as wide on both; in pixels three times.
    EXPECT_NEAR(at100.TextWidth("Task"), at300.TextWidth("Task"), 1.0f);
    const Glyph* big = at300.Find('W');
    EXPECT_NEAR(big->width * at300.FontScale(), 3.0f * at100.Find('W')->width * at100.FontScale(), 3.0f);
    EXPECT_GE(at300.Size(), at100.Size());
}

}  // namespace
