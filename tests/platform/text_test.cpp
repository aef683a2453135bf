// Code page conversions: the Windows 932 table where glibc's differs, strictness, substitutes.
#include "platform/system/text.h"

#include <gtest/gtest.h>

#include <string>

namespace kve::platform {
namespace {

struct CharCase {
  std::string bytes;
  std::u16string text;
};

// Both directions agree with the Windows code page 932 table for these characters, including
// those that glibc's table lacks or that other tables map elsewhere.
TEST(PlatformText, ShiftJisMatchesWindowsTableBothWays) {
  const CharCase cases[] = {
      {"A\\~", u"A\\~"},
      {"\x82\xA0", u"\u3042"},
      {"\x81\x42", u"\u3002"},
      {"\x81\x5F", u"\uFF3C"},  // full-width reverse solidus, not U+005C
      {"\x81\x60", u"\uFF5E"},  // full-width tilde, not the wave dash U+301C
      {"\x81\x7C", u"\uFF0D"},  // full-width hyphen-minus, not U+2212
      {"\xF0\x40", u"\uE000"},  // user-defined area -> private use
      {"\xF9\xFC", u"\uE757"},
      {"\x87\x40", u"\u2460"},
      {"\xFA\x40", u"\u2170"},
      {"\xA5", u"\uFF65"},
      {"\x80", u"\u0080"},
      {"\xA0", u"\uF8F0"},
      {"\xFD", u"\uF8F1"},
      {"\xFE", u"\uF8F2"},
      {"\xFF", u"\uF8F3"},
      {"\x81\x80", u"\u00F7"},  // 0x80 as a trail byte stays part of its character
      {"a\x80"
       "b\xA0\x82\xA0\xFE",
       u"a\u0080b\uF8F0\u3042\uF8F2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToUtf16Strict(CodePage::kShiftJis, c.bytes), c.text) << c.bytes;
    EXPECT_EQ(FromUtf16Strict(CodePage::kShiftJis, c.text), c.bytes) << c.bytes;
  }
}

// The whole user-defined area, row by row, maps to the private-use area in order, as on Windows.
TEST(PlatformText, ShiftJisUserDefinedAreaMapsToPrivateUse) {
  char16_t expected = 0xE000;
  for (int lead = 0xF0; lead <= 0xF9; ++lead) {
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      const std::string bytes = {static_cast<char>(lead), static_cast<char>(trail)};
      ASSERT_EQ(ToUtf16Strict(CodePage::kShiftJis, bytes), std::u16string(1, expected))
          << std::hex << lead << trail;
      ASSERT_EQ(FromUtf16Strict(CodePage::kShiftJis, std::u16string(1, expected)), bytes);
      ++expected;
    }
  }
  EXPECT_EQ(expected, 0xE758);
}

// Characters with two codes in the table encode to the one Windows prefers.
TEST(PlatformText, ShiftJisDuplicatesEncodeToPreferredCode) {
  EXPECT_EQ(ToUtf16Strict(CodePage::kShiftJis, "\xEE\xF9"), u"\uFFE2");
  EXPECT_EQ(FromUtf16Strict(CodePage::kShiftJis, u"\uFFE2"), "\x81\xCA");
  EXPECT_EQ(ToUtf16Strict(CodePage::kShiftJis, "\xED\x40"), u"\u7E8A");
  EXPECT_EQ(FromUtf16Strict(CodePage::kShiftJis, u"\u7E8A"), "\xFA\x5C");
}

TEST(PlatformText, StrictConversionsFailOnAnyInvalidPart) {
  const std::string bad_bytes[] = {"ok\x85\x40", "\x82", "\x82\x0A", "\xEF\x40"};
  for (const auto& b : bad_bytes) {
    EXPECT_EQ(ToUtf16Strict(CodePage::kShiftJis, b), std::nullopt) << b;
    EXPECT_EQ(MeasureUtf16(CodePage::kShiftJis, b), std::nullopt) << b;
  }
  const std::u16string bad_text[] = {u"ok\u00E9", u"\U0001F600", std::u16string(1, 0xD800)};
  for (const auto& t : bad_text) {
    EXPECT_EQ(FromUtf16Strict(CodePage::kShiftJis, t), std::nullopt);
    EXPECT_EQ(MeasureMultiByte(CodePage::kShiftJis, t), std::nullopt);
  }
}

TEST(PlatformText, LossyShiftJisSubstitutesOnlyTheBadStretch) {
  const CharCase cases[] = {
      {"A\x85\x40"
       "B",
       u"A\uFFFDB"},          // unassigned pair: one substitute for both bytes
      {"A\x82", u"A\uFFFD"},  // cut character at the end
      {"\x82\x0A"
       "x",
       u"\uFFFD\nx"},  // a stray lead byte does not swallow the line feed
  };
  for (const auto& c : cases) EXPECT_EQ(ToUtf16Lossy(CodePage::kShiftJis, c.bytes), c.text);

  const std::u16string mixed = {u'a', 0x00E9, 0xD83D, 0xDE00, 0xD800, u'b', 0x3042};
  EXPECT_EQ(FromUtf16Lossy(CodePage::kShiftJis, mixed), "a???b\x82\xA0");
}

TEST(PlatformText, Utf8Decoding) {
  const CharCase valid[] = {
      {"abc", u"abc"},
      {"\xC3\xA9", u"\u00E9"},
      {"\xE3\x81\x82", u"\u3042"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\xED\xA0\xBD\xED\xB8\x80", u"\U0001F600"},  // pair written as two sequences
      {"\xEF\xBF\xBF", u"\uFFFF"},
  };
  for (const auto& c : valid) {
    EXPECT_EQ(ToUtf16Strict(CodePage::kUtf8, c.bytes), c.text) << c.bytes;
    EXPECT_EQ(MeasureUtf16(CodePage::kUtf8, c.bytes), c.text.size()) << c.bytes;
  }

  const CharCase invalid[] = {
      {"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong
      {"\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},  // overlong
      {"\xE3\x81"
       "A",
       u"\uFFFDA"},  // cut sequence: one substitute
      {"\xED\xA0\xBD"
       "A",
       u"\uFFFDA"},                                                 // lone high surrogate
      {"\xED\xB8\x80", u"\uFFFD"},                                  // lone low surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},            // above U+10FFFF
      {"\xF8\x88\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},  // five-byte form
  };
  for (const auto& c : invalid) {
    EXPECT_EQ(ToUtf16Strict(CodePage::kUtf8, c.bytes), std::nullopt) << c.bytes;
    EXPECT_EQ(ToUtf16Lossy(CodePage::kUtf8, c.bytes), c.text) << c.bytes;
  }
}

TEST(PlatformText, Utf8Encoding) {
  EXPECT_EQ(FromUtf16Strict(CodePage::kUtf8, u"a\u00E9\u3042\U0001F600"),
            "a\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80");
  const std::u16string lone = {u'a', 0xDC00, u'b'};
  EXPECT_EQ(FromUtf16Strict(CodePage::kUtf8, lone), std::nullopt);
  EXPECT_EQ(FromUtf16Lossy(CodePage::kUtf8, lone),
            "a\xEF\xBF\xBD"
            "b");
}

// Long input crosses the converter's internal chunks; sizes stay exact.
TEST(PlatformText, LongTextAndMeasuring) {
  std::string bytes;
  std::u16string text;
  for (int i = 0; i < 3000; ++i) {
    bytes += "\x82\xA0x\xA0";
    text += u"\u3042x\uF8F0";
  }
  EXPECT_EQ(ToUtf16Strict(CodePage::kShiftJis, bytes), text);
  EXPECT_EQ(FromUtf16Strict(CodePage::kShiftJis, text), bytes);
  EXPECT_EQ(MeasureUtf16(CodePage::kShiftJis, bytes), text.size());
  EXPECT_EQ(MeasureMultiByte(CodePage::kShiftJis, text), bytes.size());
  EXPECT_EQ(MeasureMultiByte(CodePage::kUtf8, text), 3000u * 7);
  EXPECT_EQ(ToUtf16Strict(CodePage::kShiftJis, ""), u"");
}

}  // namespace
}  // namespace kve::platform
