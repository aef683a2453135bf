// Readings on every line of a wrapped text, in a real Japanese face found through fontconfig:
// the laid-out message procedure, the window's printed text and the vertical layout put each
// reading over its own base (above it within the base's line, or right of it in the base's
// column). The line pitch is the font size and the line gap alone: the readings of a later line
// stand in the gap, so they clear the line before only when the gap holds the ruby size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/text/message_procedure_test_support.h"
#include "text/layout/glyph_records.h"
#include "text/messages/message_settings.h"
#include "text/messages/ruby_dictionary.h"
#include "text/procedures/message_procedure_ex.h"
#include "text/procedures/message_procedure_vertical.h"

namespace kve {
namespace {

constexpr const char* kFace = "IPAGothic";
constexpr std::int32_t kFontSize = 20;
constexpr std::uint32_t kLineGapPercent = 50;
// Wraps after about nine characters: 彼女 on the first two lines, 笑 on the second.
constexpr const char* kText = "彼女は窓辺に立って、彼女は静かに笑った。";
constexpr const char* kDictionary = "彼女\\かのじょ\n笑\\わら\n";

// A base and the readings laid out after it.
struct Word {
  layout::GlyphRecord base;
  std::vector<const layout::GlyphRecord*> readings;
};

std::vector<Word> Words(const layout::GlyphRecordList& records) {
  std::vector<Word> words;
  for (const layout::GlyphRecord& record : records) {
    if (record.type == layout::kRecordReading) {
      if (!words.empty()) words.back().readings.push_back(&record);
    } else if (!record.ruby_word.empty()) {
      words.push_back(Word{});
      words.back().base.x = record.x;
      words.back().base.y = record.y;
      words.back().base.font_size = record.font_size;
      words.back().base.ruby_word = record.ruby_word;
      words.back().base.ruby_word_width = record.ruby_word_width;
    }
  }
  return words;
}

// The number of distinct lines (rows or columns) the bases stand on.
std::size_t BaseLines(const std::vector<Word>& words, bool vertical) {
  std::set<std::int32_t> lines;
  for (const Word& word : words) lines.insert(vertical ? word.base.x : word.base.y);
  return lines.size();
}

// Each reading lies above its base, within the ruby reserve of the base's line, and spans no
// more than the base (centred when narrower).
void CheckHorizontal(const std::vector<Word>& words, std::int32_t ruby_size) {
  for (const Word& word : words) {
    SCOPED_TRACE(word.base.ruby_word + " at y " + std::to_string(word.base.y));
    ASSERT_FALSE(word.readings.empty());
    const std::int32_t left = word.base.x;
    const std::int32_t right = left + static_cast<std::int32_t>(word.base.ruby_word_width);
    std::int32_t first = right;
    std::int32_t last = left;
    for (const layout::GlyphRecord* reading : word.readings) {
      EXPECT_GE(reading->y, word.base.y - ruby_size);
      EXPECT_LE(reading->y + ruby_size, word.base.y);
      first = std::min(first, reading->x);
      last = std::max(last, reading->x + static_cast<std::int32_t>(reading->image.width()));
    }
    EXPECT_GE(first, left - 1);
    EXPECT_LE(last, right + 1);
    if (last - first < right - left) {
      EXPECT_NEAR(first - left, right - last, 3);
    }
  }
}

class RubyLinesTest : public testing::MessageProcedureTest {
 protected:
  void SetUp() override {
    MessageProcedureTest::SetUp();
    ASSERT_EQ(Window().SetFont(kFace, kFontSize, 100, 0), 0u);
    ASSERT_EQ(Window().SetLineGapPercent(kLineGapPercent), 1u);
    ruby_size_ = messages::GetRubySize(kFontSize);
  }

  // The words of the text laid out by a message procedure that shows readings; the procedure
  // keeps the records until the next call.
  template <typename Procedure>
  std::vector<Word> LayOut() {
    messages::GetRubyDictionary().AddWordsFromText(kDictionary);
    message_ = std::make_unique<Procedure>(thread_.get(), &Window());
    EXPECT_EQ(message_->SetText(kText, true, true, true), 1u);
    std::vector<Word> words = Words(message_->GetRecords());
    EXPECT_EQ(words.size(), 3u);
    return words;
  }

  std::int32_t ruby_size_ = 0;
  std::unique_ptr<CProcDspMsgEx> message_;
};

TEST_F(RubyLinesTest, TheMessageProcedurePutsEachReadingOverItsBaseOnEveryLine) {
  // The ruby reserve moves the whole text down once; the readings of a later line stand in the
  // line gap above it, so they clear the line before only when the gap holds the ruby size.
  for (const std::uint32_t gap : {0u, 40u, kLineGapPercent}) {
    SCOPED_TRACE(gap);
    ASSERT_EQ(Window().SetLineGapPercent(gap), 1u);
    Window().HomeCursor();
    const std::vector<Word> words = LayOut<CProcDspMsgEx>();
    EXPECT_EQ(BaseLines(words, false), 2u);
    CheckHorizontal(words, ruby_size_);
    const std::int32_t first_line = words.front().base.y;
    const bool room = kFontSize * static_cast<std::int32_t>(gap) / 100 >= ruby_size_;
    for (const Word& word : words) {
      if (word.base.y == first_line) continue;
      for (const layout::GlyphRecord* reading : word.readings) {
        EXPECT_EQ(reading->y >= first_line + kFontSize, room);
      }
    }
  }
}

TEST_F(RubyLinesTest, PrintedTextPutsEachReadingInTheBandAboveItsLine) {
  // Readings drawn red, bases white: with a line gap that holds the readings, every red pixel
  // lies in the ruby band above one of the two lines and no white pixel does.
  messages::GetRubyDictionary().AddWordsFromText(kDictionary);
  ASSERT_EQ(Window().PrintText(kText, true, true, 0xFFFFFF, 0xFF0000, TextShadowStyle{}), 1u);
  EXPECT_EQ(Window().GetCursor().y, Window().GetTextRect().top + Window().GetLinePitch());
  const ImageDescriptor& layer = Window().GetTextLayer();
  const std::int32_t top = Window().GetTextRect().top;
  const auto band = [&](std::int32_t y) {
    for (std::int32_t line = 0; line < 2; ++line) {
      const std::int32_t band_top = top + line * Window().GetLinePitch();
      if (y >= band_top && y < band_top + ruby_size_) return line;
    }
    return -1;
  };
  std::uint32_t red[2] = {};
  for (std::uint32_t y = 0; y < layer.height; ++y) {
    for (std::uint32_t x = 0; x < layer.width; ++x) {
      const std::uint32_t pixel = testing::PixelAt(layer, x, y);
      if (pixel >> 24 == 0) continue;
      const bool reading = (pixel & 0xFF) == 0;
      const std::int32_t line = band(static_cast<std::int32_t>(y));
      if (!reading) {
        EXPECT_EQ(line, -1) << x << "," << y;
        continue;
      }
      ASSERT_NE(line, -1) << x << "," << y;
      ++red[line];
    }
  }
  EXPECT_GT(red[0], 0u);
  EXPECT_GT(red[1], 0u);
}

TEST_F(RubyLinesTest, VerticalReadingsStandRightOfTheirBaseInItsColumn) {
  ASSERT_EQ(Window().SetDrawingStyle(1), 1u);
  const std::vector<Word> words = LayOut<CProcDspMsgExVE>();
  EXPECT_GE(BaseLines(words, true), 2u);
  for (const Word& word : words) {
    SCOPED_TRACE(word.base.ruby_word + " at x " + std::to_string(word.base.x));
    ASSERT_FALSE(word.readings.empty());
    const std::int32_t top = word.base.y;
    const std::int32_t bottom = top + static_cast<std::int32_t>(word.base.ruby_word_width);
    for (const layout::GlyphRecord* reading : word.readings) {
      EXPECT_GE(reading->x, word.base.x + kFontSize);
      EXPECT_LE(reading->x, word.base.x + kFontSize + ruby_size_);
      EXPECT_GE(reading->y, top);
      EXPECT_LE(reading->y + ruby_size_, bottom + 1);
    }
  }
}

}  // namespace
}  // namespace kve
