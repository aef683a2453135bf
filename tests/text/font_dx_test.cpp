// The glyph rasteriser on our generated sample font, whose ink lies on a grid of 1/16 em: at size
// 16 and the default level (4 x 4 supersampling) the face is drawn 64 pixels high, so each cell
// pixel is a block of 4 x 4 face pixels and every edge falls on a block boundary.
#include "text/fonts/font_dx.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/fonts/font.h"
#include "tests/text/font_test_support.h"
#include "text/fonts/face_settings.h"
#include "text/fonts/rendering_settings.h"

namespace kve::fonts {
namespace {

using testing::FontTest;
using testing::kSampleFace;
using testing::ScopedPrivateFont;
using tools::SampleFontSpec;
using tools::WriteTrueTypeFont;

class FontDxTest : public FontTest {
 protected:
  CFontDx font;
};

std::uint8_t CellAt(const CFontDx& font, const GlyphRecord& glyph, int x, int y) {
  return glyph.pixels[y * font.GetGlyphPitch() + x];
}

std::vector<std::uint8_t> CellCopy(const CFontDx& font, const GlyphRecord& glyph) {
  return {glyph.pixels, glyph.pixels + font.GetGlyphPitch() * font.GetCellHeight()};
}

TEST_F(FontDxTest, CreateRefusesWhatItCannotMake) {
  const std::string longest(95, 'f');
  const std::string too_long(96, 'f');
  struct Case {
    const char* name;
    const char* face;
    std::int32_t size;
    std::int32_t width_rate;
    std::int32_t capacity;
    std::optional<FaceOption> option;
    std::uint32_t result;
  } cases[] = {
      {"plain", kSampleFace, 16, 100, 2, std::nullopt, 0},
      {"width rate 24", kSampleFace, 16, 24, 2, std::nullopt, kFontBadWidthRate},
      {"width rate 201", kSampleFace, 16, 201, 2, std::nullopt, kFontBadWidthRate},
      {"size 3", kSampleFace, 3, 100, 2, std::nullopt, kFontBadSize},
      {"size 201", kSampleFace, 201, 100, 2, std::nullopt, kFontBadSize},
      {"size 4", kSampleFace, 4, 25, 2, std::nullopt, 0},
      {"capacity 1", kSampleFace, 16, 100, 1, std::nullopt, kFontBadCacheSize},
      {"empty face", "", 16, 100, 2, std::nullopt, kFontNotCreated},
      {"null face", nullptr, 16, 100, 2, std::nullopt, kFontNotCreated},
      {"95-byte face", longest.c_str(), 16, 100, 2, std::nullopt, 0},
      {"96-byte face", too_long.c_str(), 16, 100, 2, std::nullopt, kFontNotCreated},
      {"auto-fit", kSampleFace, 16, 100, 2, FaceOption{0, 0, 0, 0, 0x8000}, 0},
      {"scale 1.5 offset 0x5000", kSampleFace, 16, 100, 2,
       FaceOption{0x18000, 0x18000, 0x5000, 0, 0}, 0},
      {"scale 1.5 offset 0x6000", kSampleFace, 16, 100, 2,
       FaceOption{0x18000, 0x18000, 0x6000, 0, 0}, kFontBadOffset},
      {"scale 1 offset 0x6000", kSampleFace, 16, 100, 2, FaceOption{0x10000, 0x10000, 0x6000, 0, 0},
       kFontBadOffset},
      {"scale 1 offset y 1", kSampleFace, 16, 100, 2, FaceOption{0x10000, 0x10000, 0, 1, 0},
       kFontBadOffset},
      {"y scale only", kSampleFace, 16, 100, 2, FaceOption{0, 0x18000, 0x5000, 0, 0}, 0},
      {"scale 2.0", kSampleFace, 16, 100, 2, FaceOption{0x20000, 0x20000, 0, 0, 0}, 0},
      {"scale above 2.0", kSampleFace, 16, 100, 2, FaceOption{0x20001, 0x10000, 0, 0, 0},
       kFontBadScale},
      {"y scale below 1.0", kSampleFace, 16, 100, 2, FaceOption{0x10000, 0xFFFF, 0, 0, 0},
       kFontBadScale},
      {"adjustment above 1.0", kSampleFace, 16, 100, 2, FaceOption{0x10000, 0x10000, 0, 0, 0x10001},
       kFontBadAdjustment},
      {"adjustment below -1.0", kSampleFace, 16, 100, 2, FaceOption{0, 0, 0, 0, -0x10001},
       kFontBadAdjustment},
      {"adjustment -1.0", kSampleFace, 16, 100, 2, FaceOption{0, 0, 0, 0, -0x10000}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FaceOption* option = c.option ? &*c.option : nullptr;
    EXPECT_EQ(font.Create(c.face, c.size, c.width_rate, 0, 0, option, c.capacity, true), c.result);
    EXPECT_EQ(font.IsCreated(), c.result == 0);
  }
}

TEST_F(FontDxTest, CellsAndMetricsFollowTheFace) {
  ASSERT_EQ(font.Create(kSampleFace, 16, 100, 0, 0, nullptr, 16, true), 0u);
  EXPECT_EQ(font.GetCellWidth(), 32);
  EXPECT_EQ(font.GetCellHeight(), 24);
  EXPECT_EQ(font.GetGlyphPitch(), 32);
  EXPECT_EQ(font.GetSize(), 16);
  EXPECT_EQ(font.GetWidthRate(), 100);

  // 'a': face pixels x 8..23 (cell columns 2..5), y 24..55 above the baseline at 56 (rows 6..13).
  GlyphRecord a;
  font.GetGlyph(&a, 'a');
  EXPECT_EQ(a.code, static_cast<std::uint32_t>('a'));
  EXPECT_EQ(a.left, 2);
  EXPECT_EQ(a.right, 5);
  EXPECT_EQ(a.top, 0);
  EXPECT_EQ(a.bottom, 23);
  EXPECT_FLOAT_EQ(a.a, 2);
  EXPECT_FLOAT_EQ(a.b, 4);
  EXPECT_FLOAT_EQ(a.c, 2);
  EXPECT_EQ(a.full_width, 0u);
  EXPECT_EQ(a.wide, 0u);
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 32; ++x) {
      const bool inked = x >= 2 && x <= 5 && y >= 6 && y <= 13;
      ASSERT_EQ(CellAt(font, a, x, y), inked ? 255 : 0) << x << "," << y;
    }
  }

  struct Case {
    std::uint32_t code;
    std::int32_t left;
    std::int32_t right;
    float a;
    float b;
    float c;
    std::uint32_t wide;
  } cases[] = {
      {'b', 1, 6, 1, 6, 1, 0},
      {'c', 0, 7, 0, 8, 0, 0},
      {0x3042, 2, 13, 2, 12, 2, 1},  // full width, advance beyond half the size
      {0xFF01, 2, 13, 2, 12, 2, 1},  // a full-width form
      {0x2192, 1, 6, 1, 6, 1, 0},    // full width by code, half an em by advance
      {0x1F600, 2, 13, 2, 12, 2, 1},
      {0x3000, 0, 15, 0, 16, 0, 0},  // spaces: as wide as their advance, no ink
      {0x20, 0, 7, 0, 8, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    GlyphRecord glyph;
    font.GetGlyph(&glyph, c.code);
    EXPECT_EQ(glyph.left, c.left);
    EXPECT_EQ(glyph.right, c.right);
    EXPECT_FLOAT_EQ(glyph.a, c.a);
    EXPECT_FLOAT_EQ(glyph.b, c.b);
    EXPECT_FLOAT_EQ(glyph.c, c.c);
    EXPECT_EQ(glyph.wide, c.wide);
  }
  GlyphRecord space;
  font.GetGlyph(&space, 0x3000);
  EXPECT_EQ(space.full_width, 1u);
  const auto cell = CellCopy(font, space);
  EXPECT_TRUE(std::all_of(cell.begin(), cell.end(), [](std::uint8_t v) { return v == 0; }));
}

TEST_F(FontDxTest, LinearAndSineCoverage) {
  // 'd' is 2 face pixels wide from the left edge: half of each 4 x 4 block of column 0, rows 0 to
  // 13, so each of those cell pixels counts 8 of 16 samples.
  for (const auto& [curve, expected] : {std::pair{0u, 127}, std::pair{1u, 180}}) {
    SCOPED_TRACE(curve);
    ASSERT_EQ(SetGlyphAlphaCurve(curve), 1u);
    ASSERT_EQ(font.Create(kSampleFace, 16, 100, 0, 0, nullptr, 2, true), 0u);
    GlyphRecord d;
    font.GetGlyph(&d, 'd');
    for (int y = 0; y < 24; ++y) {
      EXPECT_EQ(CellAt(font, d, 0, y), y <= 13 ? expected : 0) << y;
      EXPECT_EQ(CellAt(font, d, 1, y), 0) << y;
    }
    EXPECT_EQ(d.left, 0);
    EXPECT_EQ(d.right, 0);
  }
  EXPECT_EQ(SetGlyphAlphaCurve(2), 0u);
  EXPECT_EQ(GetGlyphAlphaCurve(), AlphaCurve::kSine);
}

TEST_F(FontDxTest, AntiAliasLevelsAndOutlineMode) {
  EXPECT_EQ(SetAntiAliasLevel(4), 0u);
  EXPECT_EQ(GetAntiAliasLevel(), 1u);
  EXPECT_EQ(SupersamplingShift(), 2u);
  // Level 0 draws the face twice the size: 'd' is one pixel of a 2 x 2 block.
  ASSERT_EQ(SetAntiAliasLevel(0), 1u);
  ASSERT_EQ(font.Create(kSampleFace, 16, 100, 0, 0, nullptr, 2, true), 0u);
  GlyphRecord d;
  font.GetGlyph(&d, 'd');
  EXPECT_EQ(CellAt(font, d, 0, 10), 127);

  // Outline mode: grey levels of the face at its own size; the glyph's box starts at the glyph
  // offset's column and its top lies origin rows above the baseline at 14.
  ASSERT_EQ(SetAntiAliasLevel(1), 1u);
  DisableAntiAlias();
  EXPECT_TRUE(IsOutlineMode());
  EXPECT_EQ(SupersamplingShift(), 0u);
  ASSERT_EQ(font.Create(kSampleFace, 16, 100, 0, 0, nullptr, 2, true), 0u);
  GlyphRecord a;
  font.GetGlyph(&a, 'a');
  EXPECT_EQ(a.left, 0);
  EXPECT_EQ(a.right, 3);
  EXPECT_FLOAT_EQ(a.a, 2);
  EXPECT_FLOAT_EQ(a.b, 4);
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool inked = x <= 3 && y >= 6 && y <= 13;
      ASSERT_EQ(CellAt(font, a, x, y), inked ? 255 : 0) << x << "," << y;
    }
  }
}

TEST_F(FontDxTest, CodeMapping) {
  ASSERT_EQ(font.Create(kSampleFace, 16, 100, 0, 0, nullptr, 64, true), 0u);
  const auto cell_of = [&](std::uint32_t code) {
    GlyphRecord glyph;
    font.GetGlyph(&glyph, code);
    return CellCopy(font, glyph);
  };
  const std::pair<std::uint32_t, std::uint32_t> same[] = {
      {0x1E, 0x2661},   {0x1F, 0x2665},   {0xEF41, 0x266A}, {0xEF42, 0xFF5E},
      {0xEF43, 0x2606}, {0xEF44, 0x2015}, {0x05, 0x20},     {0xD800, 0x20},
      {0xE000, 0x20},   {0xF8FF, 0x20},   {0x110000, 0x20},
  };
  for (const auto& [code, drawn] : same) {
    SCOPED_TRACE(code);
    EXPECT_EQ(cell_of(code), cell_of(drawn));
  }
  EXPECT_NE(cell_of(0x2661), cell_of(0x2665));
  GlyphRecord empty;
  font.GetGlyph(&empty, 0x05);
  EXPECT_EQ(empty.code, 0x05u);
  EXPECT_EQ(empty.right, 7);  // a space's box
  EXPECT_FLOAT_EQ(empty.b, 8);
  // Two em dashes fill the whole cell width on the dash's row.
  GlyphRecord dashes;
  font.GetGlyph(&dashes, 0xEF40);
  EXPECT_EQ(dashes.left, 0);
  EXPECT_EQ(dashes.right, 31);
  EXPECT_EQ(CellAt(font, dashes, 31, 7), 255);
  EXPECT_EQ(CellAt(font, dashes, 31, 8), 0);
  EXPECT_FLOAT_EQ(dashes.a + dashes.b + dashes.c, 32);
}

TEST_F(FontDxTest, MostRecentlyUsedCache) {
  ASSERT_EQ(font.Create(kSampleFace, 16, 100, 0, 0, nullptr, 2, true), 0u);
  GlyphRecord glyph;
  font.GetGlyph(&glyph, 'a');
  const std::uint8_t* first = glyph.pixels;
  font.GetGlyph(&glyph, 'b');
  const std::uint8_t* second = glyph.pixels;
  EXPECT_NE(first, second);
  font.GetGlyph(&glyph, 'a');
  EXPECT_EQ(glyph.pixels, first);  // a hit
  font.GetGlyph(&glyph, 'c');      // replaces 'b', the least recently used
  EXPECT_EQ(glyph.pixels, second);
  font.GetGlyph(&glyph, 'a');
  EXPECT_EQ(glyph.pixels, first);
  EXPECT_EQ(glyph.left, 2);
  // 'b' is rasterised again, into the cell of 'c', now the least recently used.
  font.GetGlyph(&glyph, 'b');
  EXPECT_EQ(glyph.pixels, second);
  EXPECT_EQ(glyph.left, 1);
  EXPECT_EQ(glyph.right, 6);
  font.GetGlyph(&glyph, 'a');
  EXPECT_EQ(glyph.pixels, first);
}

TEST_F(FontDxTest, FaceOptionsPlaceTheGlyph) {
  // At scale 2.0 the face is drawn 128 pixels high: 'a' covers columns 4..11 and rows 12..27
  // (cut at the cell's 24 rows). An offset of 1/8 moves it by 32 / 8 = 4 cell pixels, up for y,
  // right for a negative x.
  const FaceOption moved{0x20000, 0x20000, -0x2000, 0x2000, 0};
  ASSERT_EQ(font.Create(kSampleFace, 16, 100, 0, 0, &moved, 2, true), 0u);
  GlyphRecord a;
  font.GetGlyph(&a, 'a');
  EXPECT_EQ(a.left, 8);
  EXPECT_EQ(a.right, 15);
  EXPECT_EQ(CellAt(font, a, 8, 7), 0);
  EXPECT_EQ(CellAt(font, a, 8, 8), 255);
  EXPECT_EQ(CellAt(font, a, 15, 23), 255);
  EXPECT_EQ(CellAt(font, a, 16, 23), 0);
  FaceOption option;
  font.GetOption(&option);
  EXPECT_EQ(option.offset_x, -0x2000);

  // The auto-fit option draws the face at its em height with the baseline at 7/8 of the size.
  const FaceOption auto_fit{0, 0, 0, 0, 0x8000};
  ASSERT_EQ(font.Create(kSampleFace, 16, 100, 0, 0, &auto_fit, 2, true), 0u);
  font.GetGlyph(&a, 'a');
  EXPECT_EQ(CellAt(font, a, 2, 6), 255);
  EXPECT_EQ(CellAt(font, a, 2, 13), 255);
  EXPECT_FLOAT_EQ(font.GetAdjustWidth(), 8);
  font.SetAdjustment(-0x4000);
  EXPECT_FLOAT_EQ(font.GetAdjustWidth(), -4);

  std::int32_t value = 0;
  font.SetExtraAdvance(3, -2);
  EXPECT_TRUE(font.GetExtraAdvance(&value, 0));
  EXPECT_EQ(value, 3);
  EXPECT_TRUE(font.GetExtraAdvance(&value, 1));
  EXPECT_EQ(value, -2);
  EXPECT_FALSE(font.GetExtraAdvance(&value, 2));
}

TEST_F(FontDxTest, AFontThatIsNotCreatedGivesSpaces) {
  GlyphRecord glyph;
  font.GetGlyph(&glyph, 'a');
  EXPECT_NE(glyph.pixels, nullptr);
  EXPECT_EQ(font.GetCellWidth(), 0);
  EXPECT_EQ(font.Create(kSampleFace, 16, 24, 0, 0, nullptr, 2, true), kFontBadWidthRate);
  font.GetGlyph(&glyph, 'a');
  EXPECT_NE(glyph.pixels, nullptr);
}

// Two faces told apart by the width of their 'a'.
class FaceCheckTest : public FontTest {
 protected:
  void SetUp() override {
    FontTest::SetUp();
    ASSERT_TRUE(fallback_.ok());
  }
  // The ink width of 'a' in a size-16 font of the face.
  std::int32_t InkWidth(const char* face) {
    CFontDx font;
    EXPECT_EQ(font.Create(face, 16, 100, 0, 0, nullptr, 2, true), 0u);
    GlyphRecord glyph;
    font.GetGlyph(&glyph, 'a');
    return glyph.right - glyph.left + 1;
  }
  // The family that fontconfig gives a face name.
  std::string MatchedFamily(const char16_t* face) {
    platform::FontRequest request;
    request.face = face;
    request.height = 16;
    request.charset = GetFaceCharset("sans-serif");
    const auto names = platform::Font::Create(request)->OutlineNames();
    return InTextCodePage(names->family_names.front().c_str());
  }

 private:
  static tools::TestFontSpec FallbackSpec() {
    auto spec = SampleFontSpec("KVE Fallback");
    spec.glyphs.push_back({{U'a'}, 1024, {{0, 0, 1024, 512}}});  // listed first wins: 'a' stays
    std::swap(spec.glyphs.front(), spec.glyphs.back());
    return spec;
  }
  static std::string InTextCodePage(const char16_t* text) { return testing::InTextCodePage(text); }

  ScopedPrivateFont fallback_{WriteTrueTypeFont(FallbackSpec())};
};

TEST_F(FaceCheckTest, AliasesAndFallbacks) {
  const std::int32_t sample = InkWidth(kSampleFace);
  const std::int32_t fallback = InkWidth("KVE Fallback");
  ASSERT_EQ(sample, 4);
  ASSERT_EQ(fallback, 16);

  // Without an alias, whatever was matched stays.
  SetFallbackFace("No Such Face", "KVE Fallback");
  EXPECT_NE(InkWidth("No Such Face"), fallback);
  // With an alias that the matched face does not bear, the fallback is made.
  SetFaceAlias("No Such Face", "Another Missing Face");
  EXPECT_EQ(InkWidth("No Such Face"), fallback);
  // The alias names the face that the name is matched to.
  const std::string matched = MatchedFamily(u"sans-serif");
  SetFaceAlias("sans-serif", matched.c_str());
  SetFallbackFace("sans-serif", "KVE Fallback");
  EXPECT_NE(InkWidth("sans-serif"), fallback);
  SetFaceAlias("sans-serif", "Another Missing Face");
  EXPECT_EQ(InkWidth("sans-serif"), fallback);
  // A face our configuration maps to the matched family counts as equal.
  SetFaceAlias("MS Gothic", "Another Missing Face");
  SetFallbackFace("MS Gothic", "KVE Fallback");
  EXPECT_NE(InkWidth("MS Gothic"), fallback);
  // The default fallback face when the face has none of its own.
  SetFaceAlias("Third Missing Face", "Another Missing Face");
  SetFallbackFace(nullptr, "KVE Fallback");
  EXPECT_EQ(InkWidth("Third Missing Face"), fallback);
  // The requested name itself, in any of its languages.
  SetFaceAlias(kSampleFace, "Another Missing Face");
  EXPECT_EQ(InkWidth(kSampleFace), sample);
}

TEST_F(FontDxTest, ProbeKeepsTextOutModeForARealFace) {
  EXPECT_EQ(ProbeGlyphRendering(), 1u);
  EXPECT_FALSE(IsOutlineMode());
}

}  // namespace
}  // namespace kve::fonts
