// Conversions between engine text and UTF-16.
#include "foundation/text/text_conversion.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/system/text.h"
#include "tests/foundation/text_test_support.h"

namespace kve {
namespace {

using testing::Hex;
using testing::TextModeScope;

// Checks how engine text in Shift-JIS or UTF-8 turns into UTF-16, into the other code page and
// into character codes. The source encoding is found from the bytes; the target comes from an
// encoding code or, when that is unspecified, from the engine text mode. Tables go through the
// forms that return a value, then the same functions write to a span, which a refused call must
// leave untouched. MixedToWideString stands apart: it chooses an encoding for each stretch and
// replaces a bad code where the strict conversions give up.
TEST(TextConversion, ToWideStringReadsTheDetectedEncoding) {
  struct Case {
    std::string text;
    std::u16string wide;
  };
  // Literals are split where a hex digit follows a \x escape, because the escape takes in every
  // hex digit after it: \x80 directly followed by b would be read as the single value 0x80B.
  const Case cases[] = {
      {"abc", u"abc"},
      {"\xE3\x81\x82", u"\u3042"},
      {"\x82\xA0", u"\u3042"},
      {"C:\\\x95\x5C", u"C:\\\u8868"},
      // The engine's own characters in code page 932 are text, not errors.
      {"\x82\xA0\xFF\x41\xFF\xFF", u"\u3042\uF041\uF0FF"},
      {"a\x80"
       "b\xA0"
       "c\xFD\xFE",
       u"a\u0080b\uF8F0c\uF8F1\uF8F2"},
      {"\x81\x5F\x81\x60\x81\x7C\xF0\x40", u"\uFF3C\uFF5E\uFF0D\uE000"},
      {"\x82\xA0\xFF", u"\u3042\uF8F3"},  // 0xFF right before the terminator: one byte
  };
  for (const auto& c : cases) EXPECT_EQ(ToWideString(c.text.c_str()), c.wide) << Hex(c.text);
}

// An empty source gives nullopt just as a failed one does, so a caller that accepts empty text has
// to test for it first. Good characters before a bad one do not help: "ok" followed by 0x85 0x40
// yields nothing.
TEST(TextConversion, ConversionsThatYieldNothingAreNull) {
  EXPECT_EQ(ToWideString(""), std::nullopt);
  EXPECT_EQ(ToWideString(nullptr), std::nullopt);
  EXPECT_EQ(ToWideString("ok\x85\x40"), std::nullopt);  // unassigned code
  EXPECT_EQ(ToWideString("ok\x82"), std::nullopt);      // cut character
  EXPECT_EQ(ToMultiByteString(u"", 0), std::nullopt);
  EXPECT_EQ(ToMultiByteString(u"\u00E9", 0), std::nullopt);  // not in code page 932
  EXPECT_EQ(ShiftJisToUtf8("\x85\x40"), std::nullopt);
  EXPECT_EQ(ConvertToCodePage("\xC3\xA9", 0), std::nullopt);

  // With a destination: false, and the destination keeps what it held.
  std::array<char16_t, 8> wide;
  // The filler exposes a partial write: if "ok" were stored before the bad code was met, the first
  // two units would no longer be '#'.
  wide.fill(u'#');
  EXPECT_FALSE(ToWideString(wide, "ok\x85\x40"));
  EXPECT_EQ(std::u16string(wide.begin(), wide.end()), u"########");
}

TEST(TextConversion, ToMultiByteStringChoosesTheCodePage) {
  EXPECT_EQ(ToMultiByteString(u"\u3042\uF041", 0), "\x82\xA0\xFF\x41");
  EXPECT_EQ(ToMultiByteString(u"\u3042", 1), "\xE3\x81\x82");
  EXPECT_EQ(ToMultiByteString(u"\u3042", kEncodingUnspecified), "\x82\xA0");
  EXPECT_EQ(ToMultiByteString(u"\u3042", kEncodingSingleByte), "\x82\xA0");
  // From here on an unspecified encoding means UTF-8, while the explicit code 0 still gives
  // Shift-JIS.
  TextModeScope utf8(1);
  EXPECT_EQ(ToMultiByteString(u"\u3042", kEncodingUnspecified), "\xE3\x81\x82");
  EXPECT_EQ(ToMultiByteString(u"\u3042", 0), "\x82\xA0");
}

TEST(TextConversion, ConvertToCodePage) {
  struct Case {
    std::string text;
    EncodingCode encoding;
    std::string result;
  };
  const Case cases[] = {
      {"\x82\xA0", 1, "\xE3\x81\x82"},
      {"\xE3\x81\x82", 0, "\x82\xA0"},
      {"\xE3\x81\x82", kEncodingUnspecified, "\x82\xA0"},  // Shift-JIS text mode
      {"\x82\xA0", 0, "\x82\xA0"},                         // already there: a copy
      {"\x82\xA0\x85\x40", 0, "\x82\xA0\x85\x40"},         // copied, never decoded
      {"abc", 1, "abc"},
      {"", 1, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ConvertToCodePage(c.text.c_str(), c.encoding), c.result) << Hex(c.text);
  }
}

TEST(TextConversion, ShiftJisToUtf8) {
  // The pair 0xFF 0x41 becomes U+F041 on the way, which UTF-8 writes in three bytes: 0xEF 0x81
  // 0x81.
  EXPECT_EQ(ShiftJisToUtf8("a\x82\xA0\xFF\x41"), "a\xE3\x81\x82\xEF\x81\x81");
  std::array<char, 8> dest{};
  EXPECT_TRUE(ShiftJisToUtf8(dest, "\x82\xA0"));
  EXPECT_EQ(std::string(dest.data()), "\xE3\x81\x82");
}

TEST(TextConversion, MixedToWideStringDecidesStretchByStretch) {
  const std::u16string a = u"\u3042";
  struct Case {
    const char* name;
    std::string text;
    std::u16string wide;
  };
  const Case cases[] = {
      {"Shift-JIS only", "\x82\xA0\x82\xA2", u"\u3042\u3044"},
      {"UTF-8 only", "\xE3\x81\x82\xE3\x81\x84", u"\u3042\u3044"},
      {"ASCII only", "abc", u"abc"},
      {"Shift-JIS then UTF-8", "\x83\x65\x83\x58\x83\x67: \xE3\x81\x82\xE3\x81\x84",
       u"\u30C6\u30B9\u30C8: \u3042\u3044"},
      {"UTF-8 then Shift-JIS", "\xE3\x81\x82 \x82\xA0", u"\u3042 \u3042"},
      {"two-byte sequence settles UTF-8 at once", "\x82\xA0\xC3\xA9", u"\u3042\u00E9"},
      // A lone three-byte sequence followed by ASCII digits and then Shift-JIS is a UTF-8
      // stretch between two Shift-JIS stretches.
      {"tentative sequence kept",
       "\x82\xA0\xE3\x81\x82"
       "1\x82\xA0",
       u"\u3042\u3042"
       "1\u3042"},
      {"user-defined character", "\x82\xA0\xFF\x41", u"\u3042\uF041"},
      {"bad code does not lose the message",
       "\x85\x40"
       "abc",
       u"\uFFFD"
       "abc"},
  };
  for (const auto& c : cases) EXPECT_EQ(MixedToWideString(c.text.c_str()), c.wide) << c.name;

  // Shift-JIS bytes that happen to form one three-byte sequence (a kanji and an ideographic
  // space) followed only by 0x40-0x7F bytes and another Shift-JIS character stay Shift-JIS.
  const std::string lookalike =
      "\x82\xA0\xE3\x81\x81\x40"
      "A\x82\xA0";
  // The bytes 0xE3 0x81 0x81 could be one UTF-8 character, but 0xE3 0x81 and 0x81 0x40 are also
  // two whole Shift-JIS characters, so Shift-JIS wins. In the "tentative sequence kept" case that
  // reading fails, because 0x82 would need the digit 0x31 as its trail byte and trail bytes start
  // at 0x40.
  EXPECT_EQ(MixedToWideString(lookalike.c_str()),
            platform::ToUtf16Strict(platform::CodePage::kShiftJis, lookalike));
  // Null gives empty text here, unlike ToWideString, which gives nullopt.
  EXPECT_EQ(MixedToWideString(nullptr), u"");
}

TEST(TextConversion, ToCharCodeArray) {
  std::array<std::uint16_t, 4> codes{};
  EXPECT_EQ(ToCharCodeArray(codes, "a\x82\xA0"), 2);
  EXPECT_EQ(codes, (std::array<std::uint16_t, 4>{0x61, 0x82A0, 0, 0}));
  EXPECT_EQ(ToCharCodeArray(codes, "a\xF0\x9F\x98\x80"), 2);
  EXPECT_EQ(codes, (std::array<std::uint16_t, 4>{0x61, 0xF600, 0, 0}));  // truncated to 16 bits
  // Without a destination the codes are only counted. The cut lead byte at the end counts as a
  // character of its own, hence 3.
  EXPECT_EQ(ToCharCodeArray("\x82\xA0\x82\xA2\x82"), 3);
  EXPECT_EQ(ToCharCodeArray(""), 0);
  EXPECT_EQ(ToCharCodeArray(nullptr), -1);

  std::array<std::uint16_t, 2> small = {7, 7};
  // Two codes are refused by an array of two, so an array sized by the count alone is too small.
  EXPECT_EQ(ToCharCodeArray(small, "ab"), -1);
  EXPECT_EQ(small, (std::array<std::uint16_t, 2>{7, 7}));
}

// Each destination form writes the whole result and terminator, or nothing.
TEST(TextConversion, DestinationsRefuseWhatDoesNotFit) {
  {
    // Three units and the terminator fill the four elements exactly.
    std::vector<char16_t> exact(4, u'#');
    EXPECT_TRUE(ToWideString(exact, "abc"));
    EXPECT_EQ(std::u16string(exact.data()), u"abc");
    std::vector<char16_t> short_by_one(3, u'#');
    EXPECT_FALSE(ToWideString(short_by_one, "abc"));
    EXPECT_EQ(std::u16string(short_by_one.begin(), short_by_one.end()), u"###");
  }
  struct Case {
    const char* name;
    // Size of the result with its terminator. Two kana take 4 bytes in Shift-JIS and 6 in UTF-8,
    // which gives 5 and 7.
    std::size_t needed;
    bool (*write)(std::span<char>);
  };
  const Case cases[] = {
      {"ToMultiByteString", 5,
       [](std::span<char> d) { return ToMultiByteString(d, u"\u3042\u3044", 0); }},
      {"ConvertToCodePage", 7,
       [](std::span<char> d) { return ConvertToCodePage(d, "\x82\xA0\x82\xA2", 1); }},
      {"ConvertToCodePage copy", 4,
       [](std::span<char> d) { return ConvertToCodePage(d, "abc", 1); }},
      {"ShiftJisToUtf8", 4, [](std::span<char> d) { return ShiftJisToUtf8(d, "\x82\xA0"); }},
  };
  for (const auto& c : cases) {
    std::vector<char> fits(c.needed, '#');
    EXPECT_TRUE(c.write(fits)) << c.name;
    // The buffer was filled with '#', so a zero in the last byte shows that the terminator landed
    // there and that needed is not set too high.
    EXPECT_EQ(fits.back(), 0) << c.name;
    std::vector<char> short_by_one(c.needed - 1, '#');
    EXPECT_FALSE(c.write(short_by_one)) << c.name;
    EXPECT_EQ(std::string(short_by_one.begin(), short_by_one.end()), std::string(c.needed - 1, '#'))
        << c.name;
  }
}

}  // namespace
}  // namespace kve
