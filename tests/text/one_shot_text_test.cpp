// One-shot message text: the window's text layouts and the bitmap text renderer that the message
// display installs, composing a laid-out text at once, and the last text position.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "display/objects/window/window_text_services.h"
#include "graphics/bodies/message_text_renderer.h"
#include "tests/text/message_test_support.h"
#include "text/layout/glyph_records.h"
#include "text/layout/message_text_layout.h"
#include "text/layout/tagged_text_layout.h"
#include "text/messages/message_settings.h"
#include "text/messages/one_shot_text.h"

namespace kve::messages {
namespace {

// Draws short texts into a 200 by 100 bitmap by way of the layout functions, the bitmap text
// renderer and the window print path, then checks records, cursor and ink. The base fixture
// installs the message services these routes depend on, so its set-up has to come first. The
// expected numbers rest on the layout face, whose ASCII letters advance half an em, 10 pixels at
// this size. A job carries state both ways: the layout starts from its cursor and leaves the end
// position there, so a test sets the cursor again before reusing a job.
constexpr std::int32_t kSize = 20;

class OneShotTextTest : public testing::MessageTest {
 protected:
  void SetUp() override {
    MessageTest::SetUp();
    font_id_ = Font(testing::kLayoutFace, kSize);
    ASSERT_NE(font_id_, 0u);
    ASSERT_TRUE(target_.Allocate(200, 100, kPixel32));
  }
  // Counts pixels with any alpha, so even faintly covered edges of a glyph count as ink.
  std::uint32_t InkedPixels() const {
    const ImageDescriptor& image = target_.descriptor();
    std::uint32_t count = 0;
    for (std::uint32_t y = 0; y < image.height; ++y) {
      for (std::uint32_t x = 0; x < image.width; ++x)
        count += testing::PixelAt(image, x, y) >> 24 != 0;
    }
    return count;
  }
  // The position lives in the shared message settings rather than in the bitmap, so this reports
  // the latest drawing that recorded one.
  std::array<std::uint32_t, 2> LastPosition() {
    std::array<std::uint32_t, 2> position{};
    EXPECT_EQ(GetMessageParam(&position, 256), 0u);
    return position;
  }

  std::uint32_t font_id_ = 0;
  // Jobs draw into these pixels through the descriptor. Nothing clears them within a test, so a
  // check for no ink has to come before the first visible drawing.
  layout::OwnedImage target_;
};

TEST_F(OneShotTextTest, WindowLayoutsDrawEveryRecordAtOnce) {
  // Room for two rectangles although the text has three letters, to show that the record count
  // stops at the caller's space while layout goes on to the end.
  std::array<PixelRect, 2> rectangles;
  layout::MessageTextJob job;
  job.target = target_.descriptor();
  job.text_rect = PixelRect{10, 0, 199, 99};
  job.text = "ab\nc";
  job.font_id = font_id_;
  job.line_gap_percent = 50;
  job.text_colour = 0xFFFFFF;
  job.cursor_x = 10;
  job.rectangles = rectangles;
  ASSERT_EQ(layout::LayoutMessageText(&job), 1u);
  EXPECT_EQ(job.record_count, 2u);  // as many as the caller has room for
  // The second letter starts one advance after the first: 10 + 10.
  EXPECT_EQ(rectangles[1].left, 20);
  EXPECT_EQ(job.line_count, 2u);
  // The line break returns the cursor to the left edge of the text rectangle, 10, and c then moves
  // it on by 10.
  EXPECT_EQ(job.cursor_x, 20);
  EXPECT_EQ(job.cursor_y, 30);  // the pitch is the size and half of it
  EXPECT_GT(InkedPixels(), 0u);

  job.font_id = 9999;
  EXPECT_EQ(layout::LayoutMessageText(&job), 0u);

  job.font_id = font_id_;
  job.text_rect = PixelRect{0, 0, 199, 99};
  // Vertical text starts at the right, and the cursor names the last pixel column of the first
  // text column. A cell 20 wide ending at 199 therefore begins at 180.
  job.cursor_x = 199;
  job.cursor_y = 0;
  ASSERT_EQ(layout::LayoutMessageTextVertical(&job), 1u);
  EXPECT_EQ(job.line_count, 2u);
  EXPECT_EQ(rectangles[0].left, 199 + 1 - kSize);
}

TEST_F(OneShotTextTest, BitmapTextKeepsItsLastPosition) {
  std::uint32_t lines = 7;
  // An empty text still succeeds and records its starting point as the last position.
  EXPECT_EQ(DrawTextIntoBitmap(target_.descriptor(), &lines, 12, 34, "", false, nullptr, font_id_,
                               false, false, 0, 0xFFFFFF, 0, {}),
            1u);
  EXPECT_EQ(LastPosition(), (std::array<std::uint32_t, 2>{12, 34}));
  EXPECT_EQ(InkedPixels(), 0u);

  // Through the renderer the bitmap instructions use, with readings from the text's dictionary.
  MessageTextRenderer* renderer = GetMessageTextRenderer();
  ASSERT_NE(renderer, nullptr);
  StyledTextLayout style;
  style.x = 5;
  style.y = 6;
  style.show_ruby = 1;
  style.dictionary = "ab\\XY";
  style.text_colour = 0xFFFFFF;
  style.shadow = kve::TextShadowStyle{1, 10, 10, 0, 256};
  std::int32_t line_count = 0;
  renderer->DrawTextIntoBitmap(target_.descriptor(), &line_count, "abc", font_id_, style);
  EXPECT_EQ(line_count, 1);
  // The three letters move x by 30 from 5. The reading drawn for the text adds nothing to the
  // advance, and y stays at the starting 6.
  EXPECT_EQ(LastPosition(), (std::array<std::uint32_t, 2>{5 + 30, 6}));
  EXPECT_GT(InkedPixels(), 0u);

  std::uint32_t widths[3] = {};
  renderer->MeasureTextWidth(widths, u"ab", FontInfo(font_id_), 0);
  EXPECT_EQ(widths[0], 20u);
}

TEST_F(OneShotTextTest, WindowsPrintThroughTheMessageLayouts) {
  std::array<PixelRect, 8> rectangles;
  WindowPrintJob job;
  job.target = target_.descriptor();
  job.text_rect = PixelRect{0, 0, 199, 99};
  // The colour tag yields no record and no advance: two records and a cursor of 20 come from the
  // two letters alone.
  job.text = "a<c ff0000>b</c>";
  job.font_id = font_id_;
  job.text_colour = 0xFFFFFF;
  job.rectangles = rectangles;
  ASSERT_EQ(LayoutWindowText(&job, false), 1u);
  EXPECT_EQ(job.record_count, 2u);
  EXPECT_EQ(job.cursor_x, 20);
  EXPECT_EQ(job.largest_size, static_cast<std::uint32_t>(kSize));
  // b is red where it is inked.
  bool red = false;
  // Rectangle edges are inclusive, hence the <= in both loops.
  for (std::int32_t y = rectangles[1].top; y <= rectangles[1].bottom; ++y) {
    for (std::int32_t x = rectangles[1].left; x <= rectangles[1].right; ++x) {
      const std::uint32_t pixel = testing::PixelAt(
          target_.descriptor(), static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
      // Partly covered pixels are skipped and an exact match is asked for. The job's own text
      // colour is white, so pure red can come only from the tag.
      if (pixel >> 24 == 0xFF) red = red || (pixel & 0xFFFFFF) == 0xFF0000;
    }
  }
  EXPECT_TRUE(red);

  job.cursor_x = 199;
  job.cursor_y = 0;
  ASSERT_EQ(LayoutWindowText(&job, true), 1u);
  EXPECT_EQ(rectangles[0].left, 199 + 1 - kSize);
}

}  // namespace
}  // namespace kve::messages
