// The box of a laid-out character (cells, glyph fit with the margin factor, glyph fit by the
// A, B and C widths) and the width of a text measured with those boxes.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "graphics/image_library.h"
#include "tests/text/message_test_support.h"
#include "text/fonts/font_dx.h"
#include "text/layout/character_box.h"
#include "text/layout/text_measure.h"
#include "text/messages/image_characters.h"
#include "text/messages/message_settings.h"

namespace kve::layout {
namespace {

kve::GlyphRecord Glyph(std::int32_t left, std::int32_t right, std::uint32_t wide, float a = 0,
                       float b = 0, float c = 0) {
  kve::GlyphRecord glyph;
  glyph.left = left;
  glyph.right = right;
  glyph.bottom = 19;
  glyph.wide = wide;
  glyph.a = a;
  glyph.b = b;
  glyph.c = c;
  return glyph;
}

TEST(CharacterBoxTest, BoxesByTheirRule) {
  const BoxFont font{20, 100, 2, 3};  // size, width rate, adjust width, spacing
  const BoxFont narrow{20, 50, 0, 0};
  const struct {
    const char* name;
    kve::GlyphRecord glyph;
    bool image;
    BoxFont font;
    bool glyph_fit;
    std::uint32_t factor_divisor;  // SetReciprocalScale
    std::int32_t width, shift, ink_left, ink_right, advance;
  } cases[] = {
      {"full-width cell", Glyph(2, 17, 1), false, font, false, 6, 20, 0, 2, 18, 25},
      {"half-width cell", Glyph(1, 8, 0), false, font, false, 6, 10, 0, 1, 9, 15},
      {"cell at width rate 50", Glyph(1, 8, 1), false, narrow, false, 6, 10, 0, 1, 9, 10},
      {"image character", Glyph(0, 15, 1), true, font, false, 6, 16, 0, 0, 16, 21},
      {"image character with glyph fit", Glyph(0, 15, 1), true, font, true, 6, 16, 0, 0, 16, 21},
      // Ink of 10 columns and a margin of (20 x 10923) >> 16 = 3, 1 of it before the ink.
      {"margin factor", Glyph(3, 12, 1), false, font, true, 6, 13, 1, 1, 11, 18},
      // A margin of (20 x 21846) >> 16 = 6.
      {"larger margin factor", Glyph(3, 12, 1), false, font, true, 3, 16, 3, 3, 13, 21},
      // A = 2, B = 10, C = 4: the ink 2 in, the box A + B, then C and the adjust width.
      {"ABC widths", Glyph(3, 12, 1, 2.4f, 10.f, 3.6f), false, font, true, 0, 12, 2, 2, 12, 21},
      // A negative A pulls the box in; the ink starts at the cursor.
      {"negative A", Glyph(3, 12, 1, -1.f, 10.f, 1.f), false, font, true, 0, 9, 0, 0, 10, 15},
  };
  for (const auto& c : cases) {
    SetReciprocalScale(c.factor_divisor);
    const CharacterBox box = MeasureCharacterBox(c.glyph, c.image, c.font, c.glyph_fit);
    EXPECT_EQ(box.width, c.width) << c.name;
    EXPECT_EQ(box.shift, c.shift) << c.name;
    EXPECT_EQ(box.ink_left, c.ink_left) << c.name;
    EXPECT_EQ(box.ink_right, c.ink_right) << c.name;
    EXPECT_EQ(box.advance, c.advance) << c.name;
    EXPECT_EQ(box.cropped, c.glyph_fit && !c.image) << c.name;
  }
  SetReciprocalScale(6);
}

class TextMeasureTest : public testing::MessageTest {
 protected:
  void SetUp() override {
    MessageTest::SetUp();
    font_ = FontInfo(Font(testing::kLayoutFace, 20));
    ASSERT_NE(font_.font, nullptr);
    dx_ = dynamic_cast<fonts::CFontDx*>(font_.font);
    ASSERT_NE(dx_, nullptr);
  }
  void TearDown() override {
    SetReciprocalScale(6);
    MessageTest::TearDown();
  }
  std::array<std::uint32_t, 3> Measure(std::u16string_view text, bool glyph_fit) {
    std::array<std::uint32_t, 3> out{9, 9, 9};
    MeasureTextWidth(&out, text, font_, glyph_fit);
    return out;
  }
  kve::GlyphRecord GlyphOf(char16_t code) {
    kve::GlyphRecord glyph;
    font_.font->GetGlyph(&glyph, code);
    return glyph;
  }

  FontRecord font_;
  fonts::CFontDx* dx_ = nullptr;
};

TEST_F(TextMeasureTest, CellsAddTheLetterSpacingTheExtraAdvanceAndTheAdjustWidths) {
  ASSERT_EQ(messages::SetMessageTypesetting(25, 150, 3, 40, 0, 0), 0u);
  dx_->SetExtraAdvance(2, 7);
  dx_->SetAdjustment(0x4000);
  const std::int32_t adjust = MakeBoxFont(*font_.font, false, false).adjust_width;
  ASSERT_GT(adjust, 0);
  EXPECT_EQ(GetCharSpacing(*font_.font, false, false), 5);
  EXPECT_EQ(GetCharSpacing(*font_.font, true, false), 10);
  EXPECT_EQ(GetCharSpacing(*font_.font, false, true), 0);

  // Two half-width cells of 10: 20, one character spacing between them, two adjust widths.
  const kve::GlyphRecord a = GlyphOf(u'a');
  const auto ab = Measure(u"ab", false);
  EXPECT_EQ(ab[0], static_cast<std::uint32_t>(20 + 5 + 2 * adjust));
  // [2] leaves out what follows the last ink; [1] also what precedes the first.
  EXPECT_EQ(ab[2], ab[0] - static_cast<std::uint32_t>(10 + adjust - (a.right + 1)));
  EXPECT_EQ(ab[1], ab[2] - static_cast<std::uint32_t>(a.left));
  EXPECT_EQ(Measure(u"", false), (std::array<std::uint32_t, 3>{0, 0, 0}));
  // Italic text takes the italic extra advance.
  FontRecord italic = font_;
  italic.italic = 1;
  std::array<std::uint32_t, 3> out{};
  MeasureTextWidth(&out, u"ab", italic, false);
  EXPECT_EQ(out[0], static_cast<std::uint32_t>(20 + 10 + 2 * adjust));
}

TEST_F(TextMeasureTest, GlyphFitWithTheMarginFactorAndByTheABCWidths) {
  const kve::GlyphRecord a = GlyphOf(u'a');
  const std::int32_t ink = a.right - a.left + 1;
  ASSERT_GT(ink, 0);
  // The default factor gives a margin of (20 x 10922) >> 16 = 3, 1 of it before the ink.
  ASSERT_EQ(ApplyReciprocalScale(20), 3);
  const auto fitted = Measure(u"ab", true);
  EXPECT_EQ(fitted[0], static_cast<std::uint32_t>(2 * (ink + 3)));
  EXPECT_EQ(fitted[2], fitted[0] - 2);
  EXPECT_EQ(fitted[1], fitted[2] - 1);

  // Without the factor the box follows the A, B and C widths; this face's A is positive.
  SetReciprocalScale(0);
  ASSERT_GT(a.a, 0.5f);
  const auto abc = Measure(u"ab", true);
  const CharacterBox box =
      MeasureCharacterBox(a, false, MakeBoxFont(*font_.font, false, true), true);
  EXPECT_GT(box.shift, 0);
  EXPECT_EQ(abc[0], static_cast<std::uint32_t>(2 * box.advance));
  EXPECT_EQ(abc[2], static_cast<std::uint32_t>(box.advance + box.shift + ink));
  EXPECT_EQ(abc[1], abc[2] - static_cast<std::uint32_t>(box.shift));
}

TEST_F(TextMeasureTest, ImageCharactersCountTheirWidth) {
  MakeBitmap(1, 12, 6, [](std::int32_t, std::int32_t) { return 0xFFFFFFFFu; });
  ASSERT_EQ(messages::SetMessageImageChar(0xF001, 1, 0, 0, 12, 6), 0u);
  const auto measured = Measure(u"\uF001a", false);
  EXPECT_EQ(measured[0], 22u);  // 12 + a half-width cell
}

}  // namespace
}  // namespace kve::layout
