// What the message display gives the windows and the bitmap instructions: the reading margin,
// the dictionary words of a text (one-time words used once), the layouts with every value carried
// across, and the text measuring behind MeasureTextExtent.
#include "text/messages/display_text_services.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "display/objects/window/window_text_services.h"
#include "graphics/bodies/text_bodies.h"
#include "interpreter/services/service_hooks.h"
#include "tests/text/message_test_support.h"
#include "text/layout/message_text_layout.h"
#include "text/layout/text_measure.h"

namespace kve::messages {
namespace {

class DisplayTextServicesTest : public testing::MessageTest {
 protected:
  // The layouts and the face name source outlive a test. The layouts set below capture a test's
  // local variables by reference, so they must be gone before those variables are used again.
  void TearDown() override {
    layout::SetMessageTextLayouts(nullptr, nullptr);
    SetFontFaceNameSource(nullptr);
    MessageTest::TearDown();
  }
};

TEST_F(DisplayTextServicesTest, TheMarginAndTheWordsOfAText) {
  EXPECT_EQ(GetWindowRubyMargin(), 0);
  ASSERT_EQ(SetMessageTypesetting(25, 150, 0, 40, 7, 0), 0u);
  EXPECT_EQ(GetWindowRubyMargin(), 7);

  ASSERT_TRUE(AddRubyWord("語", "ご"));
  ASSERT_TRUE(GetRubyDictionary().AddOneTimeWord("言", "げん"));
  // A dictionary word is listed for each place it occurs, so 語 appears twice, while the one-time
  // word 言 appears once although the text holds it twice.
  EXPECT_EQ(FindWindowRubyWords("言語と言語"), "言\\げん\n語\\ご\n語\\ご\n");
  // The one-time word was used by the listing, once.
  EXPECT_EQ(FindWindowRubyWords("言語"), "語\\ご\n");
  EXPECT_EQ(FindWindowRubyWords("なし"), "");
}

TEST_F(DisplayTextServicesTest, LayoutsReceiveTheWindowsValuesAndAnswerThroughThem) {
  ImageDescriptor target;
  target.width = 300;
  std::array<PixelRect, 8> drawn;
  layout::MessageTextJob seen;
  bool vertical = false;
  auto layout_with = [&](bool is_vertical) {
    return [&, is_vertical](layout::MessageTextJob* job) {
      // Copied before the changes, so seen keeps the values as they were passed in.
      seen = *job;
      vertical = is_vertical;
      job->rectangles[1] = {1, 2, 3, 4};
      job->record_count = 2;
      job->line_count = 3;
      job->largest_size = 28;
      // Adding instead of assigning shows that the starting cursor arrived: 12 + 100 = 112 and 13
      // + 50 = 63 are expected back.
      job->cursor_x += 100;
      job->cursor_y += 50;
      return 1u;
    };
  };

  WindowPrintJob job;
  job.target = target;
  job.text_rect = {5, 6, 250, 90};
  job.text = "text";
  job.show_ruby = true;
  job.dictionary_text = "a\\b\n";
  job.font_id = 4;
  job.glyph_fit = true;
  job.line_rules = true;
  job.alignment = 2;
  job.line_gap_percent = 40;
  job.text_colour = 0xFF112233;
  job.ruby_colour = 0xFF445566;
  job.shadow = {2, 10, 20, 0x00778899, 200};
  job.cursor_x = 12;
  job.cursor_y = 13;
  job.rectangles = drawn;
  // Without a layout the call answers 0 and leaves the cursor as it was.
  EXPECT_EQ(LayoutWindowText(&job, false), 0u);  // no layouts yet
  EXPECT_EQ(job.cursor_x, 12);

  // The horizontal layout comes first, the vertical one second; the flag of LayoutWindowText picks
  // between them.
  layout::SetMessageTextLayouts(layout_with(false), layout_with(true));
  ASSERT_EQ(LayoutWindowText(&job, false), 1u);
  EXPECT_FALSE(vertical);
  EXPECT_EQ(seen.target.width, 300u);
  EXPECT_EQ(seen.text_rect.right, 250);
  EXPECT_STREQ(seen.text, "text");
  EXPECT_TRUE(seen.show_ruby);
  EXPECT_STREQ(seen.dictionary_text, "a\\b\n");
  EXPECT_EQ(seen.font_id, 4u);
  EXPECT_TRUE(seen.glyph_fit);
  EXPECT_TRUE(seen.line_rules);
  EXPECT_EQ(seen.alignment, 2u);
  EXPECT_EQ(seen.line_gap_percent, 40u);
  EXPECT_EQ(seen.text_colour, 0xFF112233u);
  EXPECT_EQ(seen.ruby_colour, 0xFF445566u);
  EXPECT_EQ(seen.shadow.mode, 2u);
  EXPECT_EQ(seen.shadow.x, 10u);
  EXPECT_EQ(seen.shadow.y, 20u);
  EXPECT_EQ(seen.shadow.colour, 0x00778899u);
  EXPECT_EQ(seen.shadow.density, 200u);
  EXPECT_EQ(seen.cursor_x, 12);
  EXPECT_EQ(seen.rectangles.size(), 8u);
  EXPECT_EQ(job.cursor_x, 112);
  EXPECT_EQ(job.cursor_y, 63);
  EXPECT_EQ(job.record_count, 2u);
  EXPECT_EQ(job.line_count, 3u);
  EXPECT_EQ(job.largest_size, 28u);
  // The layout wrote {1, 2, 3, 4} through the job's rectangles, and finding its bottom here shows
  // that they refer to the caller's array.
  EXPECT_EQ(drawn[1].bottom, 4);
  ASSERT_EQ(LayoutWindowText(&job, true), 1u);
  EXPECT_TRUE(vertical);
}

TEST_F(DisplayTextServicesTest, MeasureTextExtentMeasuresAsTheMessageLayout) {
  // Gives the same face for every number, so the 0 passed to MeasureTextExtent below means the
  // face that the expected width is measured with.
  SetFontFaceNameSource([](std::int32_t) { return std::string(testing::kLayoutFace); });
  const FontRecord font = FontInfo(Font(testing::kLayoutFace, 20));
  ASSERT_NE(font.font, nullptr);
  for (const std::uint32_t glyph_fit : {0u, 1u}) {
    std::array<std::uint32_t, 3> expected{};
    layout::MeasureTextWidth(&expected, u"ab", font, glyph_fit != 0);
    // Keeps the comparison from passing on two widths of zero.
    ASSERT_GT(expected[2], 0u);
    std::uint32_t width = 0;
    ASSERT_EQ(MeasureTextExtent(&width, "ab", 0, 20, 100, 0, glyph_fit), kResultOk);
    // The extent is the third measured value, the width that leaves out what follows the last ink,
    // in cell mode and with glyph fit alike.
    EXPECT_EQ(width, expected[2]) << glyph_fit;
  }
}

}  // namespace
}  // namespace kve::messages
