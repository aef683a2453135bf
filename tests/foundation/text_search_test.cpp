// Character-aware search, ASCII case folding and the longest common subsequence.
#include "foundation/text/text_search.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "foundation/text/text_conversion.h"
#include "foundation/text/text_edit.h"
#include "tests/foundation/text_test_support.h"

namespace kve {
namespace {

using testing::Hex;

TEST(TextSearch, FindSubstringStepsWholeCharacters) {
  struct Case {
    std::string text;
    std::string pattern;
    EncodingCode encoding;
    int index;
  };
  const Case cases[] = {
      {"aab", "ab", kEncodingUnspecified, 1},
      {"aab", "ab", kEncodingShiftJis, 1},  // restarts one character after the failed start
      {"aab", "ab", kEncodingUtf8, 1},
      {"abc", "", kEncodingUnspecified, 0},
      {"abc", "", kEncodingShiftJis, 0},
      {"", "a", kEncodingUnspecified, -1},
      {"", "", kEncodingShiftJis, -1},
      {"abc", "x", kEncodingUnspecified, -1},
      {"abc", "b", 2, -1},  // not an encoding code
      // The trail byte of 0x8341 followed by B looks like "AB" to a byte search.
      {"\x83\x41"
       "B",
       "AB", kEncodingUnspecified, -1},
      {"\x83\x41"
       "B",
       "AB", kEncodingSingleByte, 1},
      {"\x82\xA0\x82\xA2\x82\xA4", "\x82\xA2\x82\xA4", kEncodingUnspecified, 2},
      {"x\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86", "\xE3\x81\x84\xE3\x81\x86", kEncodingUnspecified,
       4},
      {"\x82\xA0\x82", "\x82\xA0\x82\xA0", kEncodingUnspecified, -1},  // cut at the end
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindSubstringIndex(c.text.c_str(), c.pattern.c_str(), c.encoding), c.index)
        << Hex(c.text) << " / " << Hex(c.pattern) << " / " << c.encoding;
    const char* found = FindSubstring(c.text.c_str(), c.pattern.c_str(), c.encoding);
    EXPECT_EQ(found == nullptr ? -1 : static_cast<int>(found - c.text.c_str()), c.index);
  }
  EXPECT_EQ(FindSubstring(static_cast<const char*>(nullptr), "a"), nullptr);
}

TEST(TextSearch, FindCharCode) {
  const std::string text =
      "a\x82\xA0"
      "b";
  EXPECT_EQ(FindCharCode(text.c_str(), 0x82A0), text.c_str() + 1);
  EXPECT_EQ(FindCharCode(text.c_str(), 0xA0), nullptr);  // a trail byte is no character
  EXPECT_EQ(FindCharCode(text.c_str(), 0), text.c_str() + 4);
  EXPECT_EQ(FindCharCode(text.c_str(), 0xA0, kEncodingSingleByte), text.c_str() + 2);
  const char* utf8 = "x\xE3\x81\x82";
  EXPECT_EQ(FindCharCode(utf8, 0x3042), utf8 + 1);
  EXPECT_EQ(FindCharCode(text.c_str(), 'b', 7), nullptr);
  EXPECT_EQ(*FindCharCode("", 0), 0);
}

TEST(TextSearch, FindLastCharCodeNeverTakesATrailByteForABackslash) {
  struct Case {
    std::string text;
    int index;
  };
  const Case cases[] = {
      {"C:\\dir\\\x95\x5C", 6},  // 0x955C ends in 0x5C
      {"\x95\x5C", -1},
      {"\x95\x5C\\\x95\x5C", 2},
      {"a\\b\\c", 3},
      {"C:\\\xE8\xA1\xA8\\x", 6},
      {"", -1},
  };
  for (const auto& c : cases) {
    const char* found = FindLastCharCode(c.text.c_str(), '\\');
    EXPECT_EQ(found == nullptr ? -1 : static_cast<int>(found - c.text.c_str()), c.index)
        << Hex(c.text);
  }
  std::string path = "a\\b";
  *FindLastCharCode(path.data(), '\\') = 0;
  EXPECT_STREQ(path.c_str(), "a");
}

TEST(TextSearch, LowerCaseAsciiLeavesTrailBytesAlone) {
  std::string sjis = "ABC\x83\x41Z";
  EXPECT_EQ(LowerCaseAscii(sjis.data()), sjis.data());
  EXPECT_EQ(sjis, "abc\x83\x41z");
  std::string utf8 =
      "\xC3\x80"
      "BC";
  LowerCaseAscii(utf8.data());
  EXPECT_EQ(utf8,
            "\xC3\x80"
            "bc");
  EXPECT_EQ(LowerCaseAscii(nullptr), nullptr);
}

TEST(TextSearch, CommonSubsequenceLength) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    int length;
  };
  const Case cases[] = {
      {u"ABCBDAB", u"BDCABA", 4},
      {u"BDCABA", u"ABCBDAB", 4},
      {u"", u"abc", 0},
      {u"abc", u"", 0},
      {u"abc", u"abc", 3},
      {u"abc", u"xyz", 0},
      {u"\u3042\u3044\u3046", u"\u3044\u3046", 2},
      {nullptr, u"a", -1},
      {u"a", nullptr, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(CommonSubsequenceLength(c.a, c.b), c.length);
}

// Every routine that steps by character stops at the terminator, also when it comes inside a
// character (a lead byte or a cut sequence right before it). The texts sit in buffers of their
// exact size, so the sanitizer build sees any read past them.
TEST(TextSearch, SteppingStopsAtTheTerminatorInsideACharacter) {
  const std::string texts[] = {
      "a\x82",                 // Shift-JIS lead byte
      "\x82\xA0\x82",          // a whole character, then a lead byte
      "\xE3\x81\x82\xE3\x81",  // UTF-8, then a three-byte sequence cut after two
      "\xE3\x81\x82\xF0",      // a four-byte lead alone
      "\xED\xA0\xBD",          // a high surrogate whose low half is missing
  };
  const std::string patterns[] = {"\x82", "\xF0\x06", "\xE3\x81", "a"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(Hex(text));
    const std::vector<char> exact(text.c_str(), text.c_str() + text.size() + 1);
    for (const EncodingCode encoding :
         {kEncodingShiftJis, kEncodingUtf8, kEncodingSingleByte, kEncodingUnspecified}) {
      std::size_t stepped = 0;
      for (const char* p = exact.data(); *p != 0; p += NextCharCode(nullptr, nullptr, p, encoding))
        stepped = static_cast<std::size_t>(p - exact.data());
      EXPECT_LT(stepped, text.size());
      for (const std::string& pattern : patterns) {
        const std::vector<char> exact_pattern(pattern.c_str(),
                                              pattern.c_str() + pattern.size() + 1);
        if (const std::optional<TextMatch> match =
                FindSubstringMatch(exact.data(), exact_pattern.data(), encoding)) {
          EXPECT_LE(match->offset + match->length, text.size()) << Hex(pattern);
        }
        // Every match is one byte or more and becomes the one byte "+".
        EXPECT_LE(ReplaceSubstrings(exact.data(), exact_pattern.data(), "+", nullptr).size(),
                  text.size());
      }
      EXPECT_EQ(FindCharCode(exact.data(), 0, encoding), exact.data() + text.size());
    }
    EXPECT_EQ(FindLastCharCode(exact.data(), 0), exact.data() + text.size());
    std::vector<char> lowered = exact;
    LowerCaseAscii(lowered.data());
    EXPECT_EQ(std::string(lowered.data()), text);
    // The conversions step characters too; what they make of a cut character is their own.
    (void)ToWideString(exact.data());
    (void)MixedToWideString(exact.data());
    (void)ToCharCodeArray(exact.data());
    (void)CollapseSpaces(exact.data());
  }
}

}  // namespace
}  // namespace kve
