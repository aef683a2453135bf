// The horizontal message layout of tagged text: records as golden lists (x, y, start time,
// type) with the generated "KVE Layout" face, whose boxes are known (20 pixels full width and
// 10 half width at size 20), the tags, links, events, escapes and the unusual-space warning.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "interpreter/services/service_hooks.h"
#include "tests/text/layout_test_support.h"
#include "text/fonts/rendering_settings.h"
#include "text/layout/glyph_records.h"
#include "text/layout/layout_results.h"
#include "text/layout/message_text_decode.h"
#include "text/layout/tagged_text_layout.h"
#include "text/messages/message_settings.h"

namespace kve::layout {
namespace {

constexpr std::int32_t kSize = testing::kLayoutSize;
constexpr std::uint32_t kTextColour = 0x123456;

using Row = testing::RecordRow;

// Lays out one text per call into records_. The request and the message settings carry over from
// one Layout call to the next within a test, so the order of the calls matters.
class TaggedTextLayoutTest : public testing::LayoutTest {
 protected:
  void SetUp() override {
    LayoutTest::SetUp();
    request_.rect = PixelRect{0, 0, 399, 199};
    request_.line_pitch = 24;
    request_.text_colour = kTextColour;
  }

  // Clearing the records and putting the cursor back at the rectangle's top left makes positions
  // comparable between calls. References from At() do not outlive the next call.
  std::uint32_t Layout(const char* text) {
    records_.clear();
    request_.text = text;
    cursor_x_ = request_.rect.left;
    cursor_y_ = request_.rect.top;
    return LayoutTaggedText(&records_, request_, &cursor_x_, &cursor_y_, &outcome_);
  }
  // The sum of the image's alpha and the colour of its most opaque pixel.
  static std::pair<std::uint64_t, std::uint32_t> Ink(const GlyphRecord& record) {
    // The alpha sum stands for the weight of the strokes, so bold text gives more. The strict
    // comparison keeps the first of equally opaque pixels, and an image without ink gives {0, 0}.
    const ImageDescriptor& image = record.image.descriptor();
    std::uint64_t sum = 0;
    std::uint32_t best = 0;
    for (std::uint32_t y = 0; y < image.height; ++y) {
      for (std::uint32_t x = 0; x < image.width; ++x) {
        const std::uint32_t pixel = testing::PixelAt(image, x, y);
        sum += pixel >> 24;
        if ((pixel >> 24) > (best >> 24)) best = pixel;
      }
    }
    return {sum, best & 0xFFFFFF};
  }
};

TEST_F(TaggedTextLayoutTest, UnknownFontLaysOutNothing) {
  request_.font_id = 9999;
  EXPECT_EQ(Layout("abc"), 0u);
  EXPECT_TRUE(records_.empty());
}

// The x steps stay at 10 and the times at 25, so bold neither widens a character nor takes time,
// and the tags leave no records of their own. The third character's ink equals the first's, which
// shows that the closing tag restores the font.
TEST_F(TaggedTextLayoutTest, BoldTagsChangeOnlyTheirCharacters) {
  for (const char* text : {"a<b>b</b>c", "a<B>b</B>c"}) {
    ASSERT_EQ(Layout(text), 1u) << text;
    EXPECT_EQ(Rows(), (std::vector<Row>{{0, 0, 0, 0}, {10, 0, 25, 0}, {20, 0, 50, 0}})) << text;
    EXPECT_GT(Ink(At(1)).first, Ink(At(0)).first) << text;
    EXPECT_EQ(Ink(At(2)).first, Ink(At(0)).first) << text;
    EXPECT_EQ(cursor_x_, 30);
    EXPECT_EQ(outcome_.line_count, 1u);
    EXPECT_EQ(outcome_.largest_size, static_cast<std::uint32_t>(kSize));
  }
}

TEST_F(TaggedTextLayoutTest, WhatIsNotATagIsShown) {
  const struct {
    std::string text;
    std::size_t records;
  } cases[] = {
      {"</><b>", 3},                             // the escape shows the next "<"
      {"1<2", 3},                                // no closing ">"
      {"a<>b", 4},                               // an empty body
      {"a<zz>b", 2},                             // an unknown tag is dropped
      {"<" + std::string(256, 'x') + ">", 258},  // a body too long to be a tag
      {"<" + std::string(255, 'x') + ">", 0},
  };
  // The record count tells shown text from dropped tags: 256 x's with both brackets give 258
  // characters, while 255 x's still form a tag, an unknown one, and give none.
  for (const auto& c : cases) {
    Layout(c.text.c_str());
    EXPECT_EQ(records_.size(), c.records) << c.text.substr(0, 12);
  }
}

TEST_F(TaggedTextLayoutTest, ColourTagsPushAndPop) {
  Layout("<c ff0000>x</c>y");
  ASSERT_EQ(records_.size(), 2u);
  EXPECT_EQ(Ink(At(0)).second, 0xFF0000u);
  EXPECT_EQ(Ink(At(1)).second, kTextColour);
  std::array<std::uint32_t, 2> param{};
  // Parameter 257 reads back the colour in effect when the layout ended, here the message's own
  // because </c> restored it.
  messages::GetMessageParam(&param, 257);
  EXPECT_EQ(param[0], kTextColour);

  Layout("<c ff00>x");  // fewer than six digits: ignored
  EXPECT_EQ(Ink(At(0)).second, kTextColour);
  Layout("<c 00ff00>x");  // left open: the colour in effect at the end
  messages::GetMessageParam(&param, 257);
  EXPECT_EQ(param[0], 0x00FF00u);
}

TEST_F(TaggedTextLayoutTest, TimeAndEventTags) {
  // An event record holds its index in x and its number in y, or -1 without a number. It takes the
  // time of the character that follows and uses none itself: y still starts at 275, one step after
  // x. The time tag moves x from 50 to 250.
  Layout("ab<t 10>x<ev 5>y<ev>");
  EXPECT_EQ(Rows(), (std::vector<Row>{{0, 0, 0, 0},
                                      {10, 0, 25, 0},
                                      {20, 0, 250, 0},
                                      {0, 5, 275, kRecordEvent},
                                      {30, 0, 275, 0},
                                      {1, -1, 300, kRecordEvent}}));
  Layout("<ev 5>");
  EXPECT_EQ(Rows(), (std::vector<Row>{{0, 5, 0, kRecordEvent}}));
}

TEST_F(TaggedTextLayoutTest, SizeTagsAndSizeAwareLines) {
  // A size of 300 is refused, and the character keeps the size of the message font.
  Layout("<fs 300>a");
  EXPECT_EQ(At(0).font_size, static_cast<std::uint32_t>(kSize));

  messages::SetMessageFunction(messages::kSwitchSizeAwareLines, 1);
  Layout("<fs 32>a</fs>b\nc");
  ASSERT_EQ(records_.size(), 3u);
  EXPECT_EQ(At(0).font_size, 32u);
  EXPECT_EQ(At(1).font_size, static_cast<std::uint32_t>(kSize));
  EXPECT_EQ(At(0).x, 0);
  EXPECT_EQ(At(1).x, 16);          // after a's half-width box at 32
  EXPECT_EQ(At(1).y, 32 - kSize);  // b shares the bottom of the 32-pixel line
  // The second line starts at 24 + 32 - 20 = 36: the first line's pitch grows by the 12 pixels its
  // largest character exceeds the message size. The heights below hold the same 36, then the plain
  // pitch of 24.
  EXPECT_EQ(At(2).y, 24 + 32 - kSize);
  std::vector<std::uint32_t> heights;
  EXPECT_EQ(TakeLayoutResult(&heights, outcome_.line_count), 2u);
  EXPECT_EQ(heights, (std::vector<std::uint32_t>{24 + 32 - kSize, 24}));

  messages::SetMessageFunction(messages::kSwitchSizeAwareLines, 0);
  Layout("<mxfs 40>a");
  EXPECT_EQ(outcome_.largest_size, 40u);
}

TEST_F(TaggedTextLayoutTest, LeadingCodesIndentUnderlineAndStay) {
  request_.line_rules = true;
  messages::SetMessageTypesetting(25, 150, 0, 40, 0, 1);
  // The literals are split because a hex escape takes every hex digit after it: "\x04ab" would be
  // a single escape, not code 4 followed by two letters.
  Layout(
      "\x04"
      "ab");  // indented by the full-width bracket it does not show
  ASSERT_EQ(records_.size(), 2u);
  EXPECT_EQ(At(0).x, kSize);
  Layout(
      "\x03\x04"
      "ab");  // code 3: no indentation
  EXPECT_EQ(At(0).x, 0);
  Layout(
      "\x01"
      "ab");  // another code ends them and is skipped in the text
  EXPECT_EQ(At(0).x, 0);

  Layout(
      "\x02"
      "a");
  const ImageDescriptor& image = At(0).image.descriptor();
  // The underline fills the bottom row, 19, from column 0 to 9, the whole half-width box, so
  // underlined neighbours join without a gap.
  EXPECT_EQ(testing::PixelAt(image, 0, kSize - 1), 0xFF000000u | kTextColour);
  EXPECT_EQ(testing::PixelAt(image, 9, kSize - 1), 0xFF000000u | kTextColour);
}

TEST_F(TaggedTextLayoutTest, LinksAreRecordedUpToSixteen) {
  std::string text;
  for (int i = 0; i < 17; ++i) text += "<l>L" + std::to_string(i) + "</l>";
  Layout(text.c_str());
  std::array<LinkRecord, 20> links;
  // The array has room for 20, so the limit of 16 comes from the layout and not from the space
  // given.
  EXPECT_EQ(TakeLinkRecords(links), 16u);
  EXPECT_STREQ(links[0].text.data(), "L0");
  // "L0" is two half-width characters of 10 pixels, so the second link starts at 20.
  EXPECT_EQ(links[1].x, 20);
  EXPECT_EQ(TakeLinkRecords(links), 0u);  // taken once

  messages::SetLinkTextColor(0x0000FF);
  Layout("a<l>b</l><l></l>c");
  EXPECT_EQ(Ink(At(1)).second, 0x0000FFu);
  EXPECT_EQ(Ink(At(2)).second, kTextColour);
  EXPECT_EQ(testing::PixelAt(At(1).image.descriptor(), 0, kSize - 1), 0xFF0000FFu);  // underlined
  EXPECT_EQ(TakeLinkRecords(links), 1u);  // the empty link is not recorded
}

TEST_F(TaggedTextLayoutTest, ExtractLinkTextsCountsAndCopiesWithinTheSlots) {
  const std::string long_link = "<l>" + std::string(93, 'x') + "\xE3\x81\x82" + "</l>";
  const std::string text = "<L>one</L><l></l>" + long_link + "<l>three</l>";
  // An empty span only counts: the empty link is left out, which leaves three of the four.
  EXPECT_EQ(ExtractLinkTexts({}, text.c_str()), 3u);
  // Two slots for three links: the count stays 3 and the third text is not copied. The '#' fill
  // would show up in the strings if a copy lacked its NUL.
  std::vector<char> slots(2 * kLinkSlotBytes, '#');
  EXPECT_EQ(ExtractLinkTexts(slots, text.c_str()), 3u);
  EXPECT_STREQ(slots.data(), "one");
  // The long link is 96 bytes, the last three of them one character. It does not fit whole, so the
  // copy ends after the 93 x's instead of cutting the character.
  EXPECT_EQ(std::string(slots.data() + kLinkSlotBytes), std::string(93, 'x'));  // whole chars
}

TEST_F(TaggedTextLayoutTest, ShiftJisEscapesAreReadBeforeConversion) {
  const struct {
    const char* text;
    std::u16string expected;
  } cases[] = {
      {"\x82\xA0\xF8\x80\x30\x44", u"\u3042\u3044"},
      {"\x82\xA0\xF8\xE3\x81\x84", u"\u3042\u3044"},
      {"\x82\xA0\xEF\x41", u"\u3042\uEF41"},
      {"\x82\xA0\xFF\x01", u"\u3042\uF001"},
      {"\xE3\x81\x82\xEF\xBC\x81", u"\u3042\uFF01"},  // UTF-8 converts as it is
      {"ab\n", u"ab\n"},
  };
  // After 0xF8 0x80 come the two bytes of the code, high byte first (0x30 0x44 is U+3044); after
  // 0xF8 alone comes a UTF-8 character. 0xEF 0x41 becomes U+EF41, but in the UTF-8 case the same
  // lead byte begins an ordinary character.
  for (const auto& c : cases) EXPECT_EQ(DecodeMessageText(c.text), c.expected) << c.text;
}

TEST_F(TaggedTextLayoutTest, UnusualSpacesAreWarnedAbout) {
  std::vector<std::tuple<std::string, std::string, std::uint32_t>> boxes;
  SetMessageBoxHandler(
      [&boxes](std::string_view text, std::string_view caption, std::uint32_t flags) {
        boxes.emplace_back(std::string(text), std::string(caption), flags);
        return kBoxAnswerOk;
      });
  Layout(
      "a\xC2\xA0"
      "b\xE3\x80\x80");
  EXPECT_TRUE(boxes.empty());  // only with the switch
  messages::SetMessageFunction(messages::kSwitchWarnSpaces, 1);
  Layout(
      "a\xC2\xA0"
      "b\xE3\x80\x80");
  // The handler refers to the local list, so it must go before the test returns, and a failing
  // ASSERT below returns early.
  SetMessageBoxHandler(nullptr);
  // One box for two spaces: the ideographic space U+3000 counts as usual, the no-break space does
  // not.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(std::get<0>(boxes[0]), "一般的ではない空白文字 [ U+00A0 ] を検出しました");
  EXPECT_EQ(std::get<1>(boxes[0]), "警告");
  EXPECT_EQ(std::get<2>(boxes[0]), 0x1040u);
  EXPECT_EQ(records_.size(), 4u);  // the layout goes on
}

TEST_F(TaggedTextLayoutTest, RubyTagsAddOneTimeWordsAndReserveRoom) {
  request_.show_ruby = true;
  // Only the first character of a matched word carries it, so nine characters give two filled
  // entries. The word width is that of "ab", two half-width boxes, and the first line moves down
  // by the ruby size.
  Layout("<ruby ab,XY>ab ab<r Q>cd</r>cd");
  // One-time words serve their next occurrence only.
  std::vector<std::string> words;
  for (const GlyphRecord& r : records_) words.push_back(r.ruby_word);
  EXPECT_EQ(words, (std::vector<std::string>{"ab", "", "", "", "", "cd", "", "", ""}));
  EXPECT_EQ(At(0).ruby_word_width, 20u);
  EXPECT_EQ(At(0).y, messages::GetRubySize(kSize));
  // Readings keep their case.
  EXPECT_EQ(dictionary_.entries().front().reading_utf8, "XY");

  // The words of the layout above have already served once, so they do not match here either.
  Layout("<ruby ab,>ab<r >cd");  // empty parts add nothing
  for (const GlyphRecord& r : records_) EXPECT_TRUE(r.ruby_word.empty());
}

TEST_F(TaggedTextLayoutTest, LinesBreakAtTheRectangle) {
  request_.rect = PixelRect{0, 0, 49, 99};
  // The right edge is inclusive: e covers 40 to 49 and still fits, and f wraps. The start times
  // run on across the break.
  Layout("abcdefgh");
  EXPECT_EQ(Rows(), (std::vector<Row>{{0, 0, 0, 0},
                                      {10, 0, 25, 0},
                                      {20, 0, 50, 0},
                                      {30, 0, 75, 0},
                                      {40, 0, 100, 0},
                                      {0, 24, 125, 0},
                                      {10, 24, 150, 0},
                                      {20, 24, 175, 0}}));
  EXPECT_EQ(outcome_.line_count, 2u);
  EXPECT_EQ(cursor_x_, 30);
  EXPECT_EQ(cursor_y_, 24);
}

TEST_F(TaggedTextLayoutTest, DoubleWidthTagsDoubleTheRateWhileTheyCan) {
  Layout("<2x>a</2x>b");
  EXPECT_EQ(Rows(), (std::vector<Row>{{0, 0, 0, 0}, {20, 0, 25, 0}}));
  EXPECT_EQ(cursor_x_, 30);

  request_.font_id = Font(testing::kLayoutFace, kSize, 150);
  // At a rate of 150 a half-width box is 15 pixels, so b at 15 shows that a was not doubled.
  Layout("<2x>a</2x>b");  // 300 % cannot be made: the rate stays and </2x> finds nothing
  EXPECT_EQ(Rows(), (std::vector<Row>{{0, 0, 0, 0}, {15, 0, 25, 0}}));
}

// Size 27 differs from the message font, so the tag needs a font of its own, which is kept between
// layouts. A kept font used after the alpha curve changed would draw with the old curve.
TEST_F(TaggedTextLayoutTest, KeptTagFontsFollowTheRenderingSettings) {
  // The pixels are copied out because the next layout clears the record that owns the image.
  const auto pixels = [this] {
    Layout("<fs 27>\xE3\x81\x82");
    const ImageDescriptor& image = At(0).image.descriptor();
    std::vector<std::uint32_t> all;
    for (std::uint32_t y = 0; y < image.height; ++y) {
      for (std::uint32_t x = 0; x < image.width; ++x) all.push_back(testing::PixelAt(image, x, y));
    }
    return all;
  };
  const std::vector<std::uint32_t> linear = pixels();
  EXPECT_EQ(pixels(), linear);  // the kept font draws the same
  fonts::SetGlyphAlphaCurve(1);
  EXPECT_NE(pixels(), linear);  // a font made under the sine curve
  fonts::SetGlyphAlphaCurve(0);
  EXPECT_EQ(pixels(), linear);
}

}  // namespace
}  // namespace kve::layout
