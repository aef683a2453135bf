// Readings placed above their base characters, and the alignment of laid-out lines.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/text/message_test_support.h"
#include "text/layout/glyph_records.h"
#include "text/layout/line_alignment.h"
#include "text/layout/ruby_layout.h"
#include "text/layout/text_measure.h"
#include "text/messages/message_settings.h"
#include "text/messages/ruby_dictionary.h"
#include "text/messages/wait_mark.h"

namespace kve::layout {
namespace {

constexpr std::int32_t kSize = 20;

class RubyLayoutTest : public testing::MessageTest {
 protected:
  void SetUp() override {
    MessageTest::SetUp();
    font_id_ = Font(testing::kLayoutFace, kSize);
    ASSERT_NE(font_id_, 0u);
  }

  // A character record of the given image width; a base of a word when the word is given.
  GlyphRecord& Add(std::int32_t x, std::int32_t y, std::uint32_t width,
                   const std::string& word = "", std::uint32_t word_width = 0,
                   std::uint32_t type = kRecordCharacter) {
    GlyphRecord record;
    record.x = x;
    record.y = y;
    record.shadow_x = x;
    record.shadow_y = y;
    record.font_size = kSize;
    record.type = type;
    record.start_time = 1000;
    record.ruby_word = word;
    record.ruby_word_width = word_width;
    if (width > 0) {
      EXPECT_TRUE(record.image.Allocate(width, kSize, kPixel32));
    }
    records_.push_back(std::move(record));
    return records_.back();
  }
  std::vector<const GlyphRecord*> Readings() const {
    std::vector<const GlyphRecord*> readings;
    for (const GlyphRecord& record : records_) {
      if (record.type == kRecordReading) readings.push_back(&record);
    }
    return readings;
  }
  std::uint32_t ReadingWidth(const std::u16string& reading) {
    FontRecord ruby;
    std::uint32_t id = 0;
    graphics().FindOrCreateFont(&id, testing::kLayoutFace, messages::GetRubySize(kSize), 100, 0);
    graphics().GetFontInfo(&ruby, id);
    std::array<std::uint32_t, 3> measured{};
    MeasureTextWidth(&measured, reading, ruby, true);
    return measured[0];
  }

  std::uint32_t font_id_ = 0;
  GlyphRecordList records_;
  messages::RubyDictionary dictionary_;
};

TEST_F(RubyLayoutTest, WideReadingIsSpreadOverTheBaseSlots) {
  ASSERT_TRUE(dictionary_.AddWord("漢", "かんじ"));
  ASSERT_GT(ReadingWidth(u"かんじ"), 20u);
  Add(100, 50, 20, "漢", 20);
  Add(120, 50, 20);
  LayoutRuby(&records_, font_id_, 0xFFFFFF, messages::TextShadowStyle{}, &dictionary_);

  ASSERT_EQ(records_.size(), 5u);
  // The readings follow their base, before the next character.
  EXPECT_EQ(std::next(records_.begin(), 4)->x, 120);
  const auto readings = Readings();
  ASSERT_EQ(readings.size(), 3u);
  const double slot = 21.0 / 3;  // (B + 1) / n
  // One word of one character, three readings: interval 25 / 3 = 8, the first after 4.
  const std::uint32_t starts[] = {1004, 1012, 1020};
  for (std::size_t i = 0; i < 3; ++i) {
    const GlyphRecord& reading = *readings[i];
    const double centre = reading.x + reading.image.width() / 2.0;
    EXPECT_NEAR(centre, 100 + (i + 0.5) * slot, 1.0) << i;
    EXPECT_EQ(reading.y, 50 - messages::GetRubySize(kSize)) << i;
    EXPECT_EQ(reading.font_size, static_cast<std::uint32_t>(messages::GetRubySize(kSize)));
    EXPECT_EQ(reading.start_time, starts[i]) << i;
    EXPECT_EQ(reading.fade_length, 150u);
    EXPECT_FALSE(reading.image.empty());
  }
}

TEST_F(RubyLayoutTest, NarrowReadingIsCentredOverItsBase) {
  ASSERT_TRUE(dictionary_.AddWord("漢字", "かん"));
  const std::uint32_t width = ReadingWidth(u"かん");
  ASSERT_LT(width, 40u);
  messages::SetMessageTypesetting(30, 150, 0, 40, 0, 0);
  Add(100, 50, 20, "漢字", 40);
  Add(120, 50, 20);
  LayoutRuby(&records_, font_id_, 0xFFFFFF, messages::TextShadowStyle{}, &dictionary_);
  const auto readings = Readings();
  ASSERT_EQ(readings.size(), 2u);
  // The reading's ink spans about its measured width around the base's middle, 120.
  const double left = readings[0]->x;
  const double right = readings[1]->x + readings[1]->image.width();
  EXPECT_NEAR((left + right) / 2, 120, 2.0);
  EXPECT_LE(right - left, width);
  // Two base characters over two readings: interval 2 x 30 / 2 = 30.
  EXPECT_EQ(readings[0]->start_time, 1015u);
  EXPECT_EQ(readings[1]->start_time, 1045u);
}

TEST_F(RubyLayoutTest, ColoursOffsetsAndOneTimeWords) {
  ASSERT_TRUE(dictionary_.AddWord("字", "じ"));
  ASSERT_TRUE(dictionary_.AddOneTimeWord("漢", "か"));
  ASSERT_EQ(messages::SetRubyFont(nullptr, 0, 0, 3, -2, 0x00FF00, 0xFFFFFFFF), 0u);
  Add(100, 50, 20, "漢", 20);
  Add(120, 50, 20, "字", 20);
  LayoutRuby(&records_, font_id_, 0xFF0000, messages::TextShadowStyle{}, &dictionary_);
  const auto readings = Readings();
  ASSERT_EQ(readings.size(), 2u);
  EXPECT_EQ(readings[0]->y, 50 - messages::GetRubySize(kSize) - 2);
  // The settings' ruby colour wins over the message's.
  const ImageDescriptor& image = readings[0]->image.descriptor();
  std::uint32_t inked = 0;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const std::uint32_t pixel = testing::PixelAt(image, x, y);
      if (pixel >> 24 != 0) {
        EXPECT_EQ(pixel & 0xFFFFFF, 0x00FF00u);
        ++inked;
      }
    }
  }
  EXPECT_GT(inked, 0u);
  // The one-time word is gone; the permanent one stays.
  ASSERT_EQ(dictionary_.entries().size(), 1u);
  EXPECT_EQ(dictionary_.entries().front().word, "字");
}

TEST_F(RubyLayoutTest, RubyFontFallsBackToTheBaseFaceOrPlacesNothing) {
  ASSERT_TRUE(dictionary_.AddWord("漢", "か"));
  ASSERT_TRUE(dictionary_.AddOneTimeWord("字", "じ"));
  ASSERT_EQ(messages::SetRubyFont("No Such Face Anywhere", 0, 0, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF), 0u);
  Add(100, 50, 20, "漢", 20);
  LayoutRuby(&records_, font_id_, 0xFFFFFF, messages::TextShadowStyle{}, &dictionary_);
  EXPECT_EQ(Readings().size(), 1u);
  // A ruby face may be longer than any font face can be.
  records_.clear();
  ASSERT_EQ(
      messages::SetRubyFont(std::string(255, 'f').c_str(), 0, 0, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF), 0u);
  Add(100, 50, 20, "漢", 20);
  LayoutRuby(&records_, font_id_, 0xFFFFFF, messages::TextShadowStyle{}, &dictionary_);
  EXPECT_EQ(Readings().size(), 1u);

  // A fixed ruby size no font takes: no readings, and one-time words still leave.
  records_.clear();
  ASSERT_TRUE(dictionary_.AddOneTimeWord("字", "じ"));
  ASSERT_EQ(messages::SetRubyFont(nullptr, 900, 0, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF), 0u);
  Add(100, 50, 20, "漢", 20);
  LayoutRuby(&records_, font_id_, 0xFFFFFF, messages::TextShadowStyle{}, &dictionary_);
  EXPECT_TRUE(Readings().empty());
  EXPECT_EQ(dictionary_.entries().size(), 1u);
  // An unknown font id places nothing.
  LayoutRuby(&records_, 9999, 0xFFFFFF, messages::TextShadowStyle{}, &dictionary_);
  EXPECT_TRUE(Readings().empty());
}

TEST_F(RubyLayoutTest, OutlinedReadingsStandOneOutlineHigher) {
  ASSERT_TRUE(dictionary_.AddWord("漢", "か"));
  Add(100, 50, 20, "漢", 20);
  const messages::TextShadowStyle outline{2, 25, 25, 0, 256};
  LayoutRuby(&records_, font_id_, 0xFFFFFF, outline, &dictionary_);
  const auto readings = Readings();
  ASSERT_EQ(readings.size(), 1u);
  // The ruby size 8: an outline of max(1, 25% of 8) = 2 pixels on each side.
  EXPECT_EQ(readings[0]->y, 50 - 8 - 2);
  EXPECT_FALSE(readings[0]->plain_image.empty());
  EXPECT_EQ(readings[0]->image.height(), readings[0]->plain_image.height() + 4);
}

class LineAlignmentTest : public RubyLayoutTest {
 protected:
  // A line of three 20-pixel characters from x = 0 at y, its right end at 59.
  void Line(std::int32_t y) {
    for (std::int32_t x = 0; x < 60; x += 20) Add(x, y, 20);
  }
  std::vector<std::int32_t> Xs() const {
    std::vector<std::int32_t> xs;
    for (const GlyphRecord& record : records_) xs.push_back(record.x);
    return xs;
  }
  std::int32_t Align(std::uint32_t mode, bool line_rules,
                     const messages::TextShadowStyle& style = {}, std::int32_t cursor = 30) {
    AlignLines(&records_, &cursor, PixelRect{0, 0, 159, 200}, font_id_, line_rules, style, mode);
    return cursor;
  }
};

TEST_F(LineAlignmentTest, CentredLines) {
  // 100 pixels short of R: 50 to the right, less half the size under line rules.
  Line(0);
  EXPECT_EQ(Align(1, false), 80);
  EXPECT_EQ(Xs(), (std::vector<std::int32_t>{50, 70, 90}));
  records_.clear();
  Line(0);
  EXPECT_EQ(Align(1, true), 70);
  EXPECT_EQ(Xs(), (std::vector<std::int32_t>{40, 60, 80}));
  // A shadow's x offset (10% of 20) and the ruby margin (4) move the centre.
  records_.clear();
  Line(0);
  messages::SetMessageTypesetting(25, 150, 0, 40, 4, 0);
  Align(1, false, messages::TextShadowStyle{1, 10, 10, 0, 128});
  EXPECT_EQ(records_.front().x, (100 + 2 - 4) / 2);
  EXPECT_EQ(records_.front().shadow_x, records_.front().x);
}

TEST_F(LineAlignmentTest, EndAlignmentLeavesRoomForTheWaitMark) {
  MakeBitmap(1, 6, 4, [](std::int32_t, std::int32_t) { return 0xFFFFFFFFu; });
  std::uint32_t failing = 0;
  const std::array<std::uint32_t, 2> frames = {1, 1};
  ASSERT_EQ(messages::SetMessageWaitMarkFrames(2, frames, &failing), 1u);
  Line(0);
  EXPECT_EQ(Align(2, true), 30 + 96);
  EXPECT_EQ(records_.back().x, 40 + 96);
}

TEST_F(LineAlignmentTest, ReadingsFollowTheirBaseEventsStayAndEachLineHasItsOffset) {
  Line(0);
  Add(7, -8, 8, "", 0, kRecordReading);
  Add(0, 3, 0, "", 0, kRecordEvent);
  Add(0, 30, 20);  // a second line of one character, right end 19
  Add(5, 22, 8, "", 0, kRecordReading);
  Align(1, false);
  EXPECT_EQ(Xs(), (std::vector<std::int32_t>{50, 70, 90, 57, 0, 70, 75}));
  // Mode 0 and an unknown font leave everything.
  const auto before = Xs();
  EXPECT_EQ(Align(0, false), 30);
  std::int32_t cursor = 30;
  AlignLines(&records_, &cursor, PixelRect{0, 0, 159, 200}, 9999, false, {}, 1);
  EXPECT_EQ(Xs(), before);
  // A cursor at the left edge stays.
  EXPECT_EQ(Align(1, false, {}, 0), 0);
}

}  // namespace
}  // namespace kve::layout
