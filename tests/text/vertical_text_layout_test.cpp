// The vertical message layout: the rotated and shifted characters, columns and their breaks,
// tags shown as text, the ruby reserve left of each column with readings right of the base, and
// column alignment.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <tuple>
#include <vector>

#include "tests/text/layout_test_support.h"
#include "text/layout/tagged_text_layout.h"
#include "text/messages/message_settings.h"
#include "text/messages/ruby_dictionary.h"
#include "text/vertical/column_alignment.h"
#include "text/vertical/vertical_characters.h"
#include "text/vertical/vertical_readings.h"
#include "text/vertical/vertical_text_layout.h"

namespace kve::vertical {
namespace {

// The expected positions below hold for a size of 20: characters step down by 20, and a 67 percent
// shift comes to 13 (13.4 cut down).
constexpr std::int32_t kSize = testing::kLayoutSize;
using layout::GlyphRecord;
using Row = testing::RecordRow;

class VerticalTextLayoutTest : public testing::LayoutTest {
 protected:
  void SetUp() override {
    LayoutTest::SetUp();
    request_.rect = PixelRect{0, 0, 99, 199};
    request_.line_pitch = 30;
    request_.text_colour = 0xFFFFFF;
  }
  // Starts each run from an empty record list with the cursor at the rectangle's top right corner,
  // because columns run from right to left. The request keeps its other settings between calls, so
  // a test that lays out twice carries its rectangle and rules over.
  std::uint32_t Layout(const char* text) {
    records_.clear();
    request_.text = text;
    cursor_x_ = request_.rect.right;
    cursor_y_ = request_.rect.top;
    return LayoutVerticalText(&records_, request_, &cursor_x_, &cursor_y_, &outcome_);
  }
};

TEST_F(VerticalTextLayoutTest, TreatmentTable) {
  const struct {
    char32_t code;
    bool rotate;
    std::int32_t shift;
  } cases[] = {{U'「', true, 0},   {U'ー', true, 0},   {U'：', true, 0},
               {U'。', false, 67}, {U'、', false, 67}, {U'ぁ', false, 20},
               {U'ッ', false, 20}, {U'あ', false, 0},  {U'A', false, 0}};
  for (const auto& c : cases) {
    const VerticalTreatment treatment = GetVerticalTreatment(c.code);
    EXPECT_EQ(treatment.rotate, c.rotate) << static_cast<std::uint32_t>(c.code);
    EXPECT_EQ(treatment.shift_percent, c.shift) << static_cast<std::uint32_t>(c.code);
  }
}

TEST_F(VerticalTextLayoutTest, CharactersGoDownTheColumnRotatedAndShifted) {
  ASSERT_EQ(Layout("「あ。<b>"), 1u);
  // The right edge is inclusive, hence the + 1: 99 + 1 - 20 puts the first column at x 80.
  const std::int32_t x = 99 + 1 - kSize;
  // The shifted 。 moves 13 right and 13 up, to (93, 27), yet the next character still stands at
  // 60, so a shift doesn't change the advance. The third value grows by 25 with each character.
  EXPECT_EQ(Rows(), (std::vector<Row>{{x, 0, 0, 0},
                                      {x, 20, 25, 0},
                                      {x + 13, 40 - 13, 50, layout::kRecordShifted},
                                      {x, 60, 75, 0},  // tags are text here
                                      {x, 80, 100, 0},
                                      {x, 100, 125, 0}}));
  EXPECT_EQ(cursor_y_, 120);
  EXPECT_EQ(outcome_.line_count, 1u);

  // The bracket turned a quarter clockwise: compare with its upright picture.
  layout::GlyphRecordList upright;
  std::int32_t hx = 0;
  std::int32_t hy = 0;
  request_.text = "「";
  ASSERT_EQ(layout::LayoutTaggedText(&upright, request_, &hx, &hy, &outcome_), 1u);
  const ImageDescriptor& turned = At(0).image.descriptor();
  const ImageDescriptor& plain = upright.front().image.descriptor();
  ASSERT_EQ(turned.width, static_cast<std::uint32_t>(kSize));
  ASSERT_EQ(turned.height, static_cast<std::uint32_t>(kSize));
  std::uint32_t inked = 0;
  for (std::uint32_t y = 0; y < turned.height; ++y) {
    for (std::uint32_t x2 = 0; x2 < turned.width; ++x2) {
      const std::uint32_t pixel = testing::PixelAt(turned, x2, y);
      // In a clockwise quarter turn, column x2 of row y comes from column y of row 19 - x2 in the
      // upright picture. The turned top right pixel (19, 0) is thus the upright top left one (0,
      // 0).
      ASSERT_EQ(pixel, testing::PixelAt(plain, y, kSize - 1 - x2)) << x2 << "," << y;
      inked += (pixel >> 24) != 0;
    }
  }
  // Two blank pictures would pass the comparison too, so at least one pixel must have alpha.
  EXPECT_GT(inked, 0u);
}

TEST_F(VerticalTextLayoutTest, ColumnsBreakAtTheBottomAndOnLineFeeds) {
  // A bottom edge of 59 gives 60 rows, room for exactly three characters of 20.
  request_.rect = PixelRect{0, 0, 99, 59};
  Layout("あいうえ\nお");
  const std::int32_t x = 99 + 1 - kSize;
  // え no longer fits and opens a column one line pitch (30) to the left; the line feed opens
  // another for お. The line feed uses no step of the third value, which goes straight from 75 to
  // 100.
  EXPECT_EQ(
      Rows(),
      (std::vector<Row>{
          {x, 0, 0, 0}, {x, 20, 25, 0}, {x, 40, 50, 0}, {x - 30, 0, 75, 0}, {x - 60, 0, 100, 0}}));
  EXPECT_EQ(outcome_.line_count, 3u);

  // With line rules a closing run stays with the character before it and may hang.
  request_.line_rules = true;
  Layout("あい。");
  EXPECT_EQ(std::get<0>(Rows()[1]), x);  // い and 。 hang into the allowance together
}

TEST_F(VerticalTextLayoutTest, ReadingsGoRightOfTheBaseWithRoomLeft) {
  ASSERT_TRUE(dictionary_.AddWord("漢字", "かんじ"));
  request_.show_ruby = true;
  Layout("漢字");
  const std::int32_t ruby = messages::GetRubySize(kSize);
  ASSERT_EQ(records_.size(), 2u);
  // The room for the readings is taken from the right edge, so the base column moves left by the
  // ruby size.
  EXPECT_EQ(At(0).x, 99 + 1 - ruby - kSize);
  EXPECT_EQ(At(0).ruby_word, "漢字");
  LayoutVerticalReadings(&records_, font_id_, 0xFF0000, request_.shadow, &dictionary_);
  // The three readings are inserted right after the record that carries the word, at indices 1 to
  // 3, which pushes 字 to index 4.
  ASSERT_EQ(records_.size(), 5u);
  // Starting at -1 lets the first reading stand at y 0.
  std::int32_t last_y = -1;
  for (std::size_t i = 1; i <= 3; ++i) {
    const GlyphRecord& reading = At(i);
    EXPECT_EQ(reading.type, layout::kRecordReading);
    EXPECT_EQ(reading.x, At(0).x + kSize);
    EXPECT_GT(reading.y, last_y);
    EXPECT_LT(reading.y, 2 * kSize);  // within the word's height
    last_y = reading.y;
  }
}

TEST_F(VerticalTextLayoutTest, ColumnsAlignToTheBottomOrCentre) {
  request_.rect = PixelRect{0, 0, 99, 99};
  Layout("あい\nう");
  std::int32_t y = cursor_y_;
  // The last argument picks the alignment: 2 moves columns to the bottom, 1 to the centre. A copy
  // of the cursor goes in, so the original is left to compare with.
  AlignColumns(&records_, &y, request_.rect, font_id_, false, 2);
  // The end is the column's first y + its characters x the size, against the bottom edge 99.
  EXPECT_EQ(At(0).y, 99 - 40);
  EXPECT_EQ(At(1).y, 99 - 40 + 20);
  EXPECT_EQ(At(2).y, 99 - 20);
  // The cursor follows the last column, which moved from 0 to 79, and not the first, which moved
  // by 59.
  EXPECT_EQ(y, cursor_y_ + 79);

  // Aligning rewrote the y values, so the centre case needs a fresh layout.
  Layout("あい");
  y = cursor_y_;
  AlignColumns(&records_, &y, request_.rect, font_id_, false, 1);
  EXPECT_EQ(At(0).y, (99 - 40) / 2);
}

}  // namespace
}  // namespace kve::vertical
