// Copying, comparing, joining, replacing and wrapping engine text.
#include "foundation/text/text_edit.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/text/dc_string.h"
#include "tests/foundation/text_test_support.h"

namespace kve {
namespace {

using testing::Hex;
using testing::TextModeScope;

// Exercises the editing functions for engine text: collapsing, replacing, comparing, copying,
// joining and wrapping. Where two texts meet, the first one's encoding rules and the other is
// converted to it; a first text of plain ASCII leaves the choice to the encoding argument or the
// text mode. Most functions are checked in a form that returns a string and in one that writes to
// a span and reports -1, with the span unchanged, when the result and terminator do not fit. Tests
// that need UTF-8 as the default switch the mode through TextModeScope.
TEST(TextEdit, CollapseSpaces) {
  struct Case {
    std::string src;
    std::string result;
  };
  const Case cases[] = {
      {"  a   b\t\tc  ", "a b\tc"},
      {"a ", "a"},
      {"   ", ""},
      {"", ""},
      {"a b", "a b"},
      {"\x82\xA0  \x82\xA0", "\x82\xA0 \x82\xA0"},
  };
  for (const auto& c : cases) EXPECT_EQ(CollapseSpaces(c.src.c_str()), c.result) << c.src;
}

// Matches are taken from left to right and do not overlap: in "aaa" the pattern "aa" matches at 0,
// the search goes on at 2, and the result is "ba" with a count of 1. An empty pattern matches
// nothing and leaves the text as it is.
TEST(TextEdit, ReplaceSubstrings) {
  struct Case {
    std::string src;
    std::string pattern;
    std::string replacement;
    std::string result;
    int count;
  };
  const Case cases[] = {
      {"a-b-c", "-", "+", "a+b+c", 2},
      {"a--b", "--", "", "ab", 1},
      {"abc", "x", "y", "abc", 0},
      {"abc", "", "y", "abc", 0},
      {"aaa", "aa", "b", "ba", 1},
      // The replacement takes the source's encoding.
      {"\x82\xA0-\x82\xA0", "-", "\xE3\x81\x84", "\x82\xA0\x82\xA2\x82\xA0", 1},
      {"\xE3\x81\x82-", "-", "\x82\xA2", "\xE3\x81\x82\xE3\x81\x84", 1},
      // A trail byte never matches.
      {"\x83\x41", "A", "x", "\x83\x41", 0},
  };
  for (const auto& c : cases) {
    // The start value is no possible count, so a case that expects 0 fails if the function leaves
    // count unwritten.
    int count = -5;
    EXPECT_EQ(ReplaceSubstrings(c.src.c_str(), c.pattern.c_str(), c.replacement.c_str(), &count),
              c.result)
        << Hex(c.src);
    EXPECT_EQ(count, c.count) << Hex(c.src);
    std::vector<char> dest(c.result.size() + 1);
    // This form returns the number of replacements, not the length of the result.
    EXPECT_EQ(ReplaceSubstrings(dest, c.src.c_str(), c.pattern.c_str(), c.replacement.c_str()),
              c.count);
    EXPECT_EQ(std::string(dest.data()), c.result);
  }
}

// A character of the pattern may be written in more bytes than the same character of the text
// (here a cut four-byte sequence that decodes to 0x06): the search goes on behind the text that
// matched, never behind as many bytes as the pattern has.
TEST(TextEdit, ReplaceSubstringsGoesOnBehindTheTextThatMatched) {
  int count = 0;
  // The cut lead 0xF0 gives 0 and 0x06 gives 6, so the two pattern bytes decode to the code of the
  // single text byte 0x06. Stepping on by two bytes from there would pass the terminator.
  EXPECT_EQ(ReplaceSubstrings("\xD0\x84\x06", "\xF0\x06", "x", &count), "\xD0\x84x");
  EXPECT_EQ(count, 1);
  // With two 0x06 bytes in a row, a step of the pattern's two bytes would jump over the second one
  // and report a count of 1.
  EXPECT_EQ(ReplaceSubstrings("\xD0\x84\x06\x06-", "\xF0\x06", "", &count), "\xD0\x84-");
  EXPECT_EQ(count, 2);

  // The fuzzer's input that read past the text: its first byte sets the text mode, the halves of
  // the rest (each up to its first NUL) are the text and the pattern source.
  const unsigned char input[] = {
      0xC0, 0x2D, 0x36, 0x01, 0xD0, 0x84, 0xD0, 0x84, 0x08, 0x01, 0x06, 0x06, 0x06, 0x06,
      0x06, 0x25, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06,
      0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06,
      0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06,
      0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x00, 0x00, 0xFD, 0xE9, 0xF0,
      0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06,
      0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06,
      0x06, 0xD1, 0xBE, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x2D, 0x36, 0x01, 0xD0, 0x84,
      0xD0, 0x84, 0x08, 0x01, 0xD1, 0xBE, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x89, 0x08,
      0xC5, 0x89, 0x89, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x08, 0xC5, 0x89};
  const std::string rest(reinterpret_cast<const char*>(input) + 1, sizeof input - 1);
  // Going through c_str() cuts the half at its first NUL, which leaves 64 bytes of text.
  const std::string text = rest.substr(0, rest.size() / 2).c_str();
  const std::string right = rest.substr(rest.size() / 2).c_str();
  // The low bit of 0xC0 is 0, so this input runs in Shift-JIS mode.
  TextModeScope mode(input[0] & 1);
  // Exact-size copies, so that the sanitizer sees a read past either.
  const std::vector<char> source(text.c_str(), text.c_str() + text.size() + 1);
  // The right half starts with 0xF0 0x06, the same cut sequence as above, and as a whole it also
  // serves as the replacement.
  const std::string pattern_text = right.substr(0, 2);
  const std::vector<char> pattern(pattern_text.c_str(),
                                  pattern_text.c_str() + pattern_text.size() + 1);
  const std::string result =
      ReplaceSubstrings(source.data(), pattern.data(), right.c_str(), &count);
  EXPECT_EQ(count, 54);  // every 0x06 of the text
  // The first match comes after these eight bytes, so they must come through unchanged.
  EXPECT_EQ(result.substr(0, 8), text.substr(0, 8));
}

// Results are exactly -1, 0 or 1, and null compares equal to empty text. Bytes compare as
// unsigned, so 0x80 sorts after 'a' even where char is signed.
TEST(TextEdit, StrCompareAndCopy) {
  EXPECT_EQ(StrCompare("a", "b"), -1);
  EXPECT_EQ(StrCompare("b", "a"), 1);
  EXPECT_EQ(StrCompare("ab", "ab"), 0);
  EXPECT_EQ(StrCompare("ab", "a"), 1);
  EXPECT_EQ(StrCompare("\x80", "a"), 1);  // unsigned bytes
  EXPECT_EQ(StrCompare(nullptr, ""), 0);

  std::vector<char> dest(4, '#');
  EXPECT_EQ(StrCopy(dest, "abc"), dest.data());
  EXPECT_STREQ(dest.data(), "abc");
  // Four characters need five bytes. The refusal is a null return, and the earlier "abc" stays in
  // place.
  EXPECT_EQ(StrCopy(dest, "abcd"), nullptr);
  EXPECT_STREQ(dest.data(), "abc");
}

TEST(TextEdit, ConcatStringsMayJoinOntoItself) {
  std::vector<char> buffer(8);
  ConcatStrings(buffer, "ab", "");
  // The destination is also the first source, so its text must survive until it has been joined.
  // The result is the length without the terminator.
  EXPECT_EQ(ConcatStrings(buffer, buffer.data(), "cd"), 4);
  EXPECT_STREQ(buffer.data(), "abcd");
}

TEST(TextEdit, ConcatInCodePage) {
  EXPECT_EQ(ConcatInCodePage("\x82\xA0", "\xE3\x81\x84", kEncodingUnspecified), "\x82\xA0\x82\xA2");
  EXPECT_EQ(ConcatInCodePage("\xE3\x81\x82", "\x82\xA2", kEncodingUnspecified),
            "\xE3\x81\x82\xE3\x81\x84");
  EXPECT_EQ(ConcatInCodePage("abc", "\x82\xA0", 1), "abc\xE3\x81\x82");
  EXPECT_EQ(ConcatInCodePage("abc", "\xE3\x81\x82", kEncodingUnspecified), "abc\x82\xA0");
  // A character with no form in the target code page becomes '?' here and the join goes on,
  // whereas ConvertToCodePage gives up on the same bytes.
  EXPECT_EQ(ConcatInCodePage("x", "\xC3\xA9", 0), "x?");  // no form in code page 932
  TextModeScope utf8(1);
  EXPECT_EQ(ConcatInCodePage("abc", "\x82\xA0", kEncodingUnspecified), "abc\xE3\x81\x82");
}

// The encoding follows the narrow text, or the text mode when that text is plain ASCII; there is
// no argument to override it.
TEST(TextEdit, ConcatWideTail) {
  EXPECT_EQ(ConcatWideTail("\x82\xA0", u"\u3044"), "\x82\xA0\x82\xA2");
  EXPECT_EQ(ConcatWideTail("\xE3\x81\x82", u"\u3044"), "\xE3\x81\x82\xE3\x81\x84");
  EXPECT_EQ(ConcatWideTail("abc", u"\u3044\u00E9"), "abc\x82\xA2?");
  TextModeScope utf8(1);
  EXPECT_EQ(ConcatWideTail("abc", u"\u3044"), "abc\xE3\x81\x84");
}

// A path with a replaced character would name another file, so a bad code fails the whole join
// instead of turning into '?'. The byte 0x5C in 0x95 0x5C is the trail of U+8868 and must not come
// out as a separator.
TEST(TextEdit, JoinWidePathsAreStrict) {
  EXPECT_EQ(JoinWidePath(u"C:\\dir\\", "\x95\x5C.txt"), u"C:\\dir\\\u8868.txt");
  EXPECT_EQ(JoinWidePath(u"C:\\dir\\", ""), u"C:\\dir\\");
  EXPECT_EQ(JoinWidePath(u"C:\\", "\x85\x40"), std::nullopt);
  EXPECT_EQ(JoinWidePathWithSeparator("C:\\\xE3\x81\x82", "a.txt"), u"C:\\\u3042\\a.txt");
  EXPECT_EQ(JoinWidePathWithSeparator("C:", "\x85\x40"), std::nullopt);

  std::vector<char16_t> dest(16, u'#');
  EXPECT_EQ(JoinWidePathWithSeparator(dest, "d", "\x82\xA0"), 3);
  EXPECT_EQ(std::u16string(dest.data()), u"d\\\u3042");
  // Even the valid left part "x" is not stored when the right part fails, so the previous result
  // is still there.
  EXPECT_EQ(JoinWidePath(dest, u"x", "\x85\x40"), -1);
  EXPECT_EQ(std::u16string(dest.data()), u"d\\\u3042");
}

TEST(TextEdit, WrapWithCharCode) {
  // In Shift-JIS mode 0x8175 is cut to 0x75, the letter u, on both sides.
  EXPECT_EQ(WrapWithCharCode("text", 0x8175), "\x75text\x75");  // low byte only
  EXPECT_EQ(WrapWithCharCode("t", '"'), "\"t\"");
  TextModeScope utf8(1);
  EXPECT_EQ(WrapWithCharCode("text", 0x300C), "\xE3\x80\x8Ctext\xE3\x80\x8C");
  // 0x80000000 is beyond what the UTF-8 encoder can write, so nothing is put around the text and
  // the call still succeeds.
  EXPECT_EQ(WrapWithCharCode("t", 0x80000000), "t");
}

// Each destination form writes the whole result and terminator, or nothing.
TEST(TextEdit, DestinationsRefuseWhatDoesNotFit) {
  struct Case {
    const char* name;
    // Size in bytes with the terminator: " a  b c " collapses to the five bytes "a b c" and so
    // needs 6.
    std::size_t needed;
    std::function<int(std::span<char>)> write;
  };
  const Case cases[] = {
      {"CollapseSpaces", 6, [](std::span<char> d) { return CollapseSpaces(d, " a  b c "); }},
      {"ReplaceSubstrings", 6,
       [](std::span<char> d) { return ReplaceSubstrings(d, "a-b", "-", "123"); }},
      {"ConcatStrings", 5, [](std::span<char> d) { return ConcatStrings(d, "ab", "cd"); }},
      {"ConcatInCodePage", 5,
       [](std::span<char> d) { return ConcatInCodePage(d, "\x82\xA0", "\xE3\x81\x84", 0); }},
      {"ConcatWideTail", 4, [](std::span<char> d) { return ConcatWideTail(d, "a", u"\u3042"); }},
      {"WrapWithCharCode", 5, [](std::span<char> d) { return WrapWithCharCode(d, "ab", 0x8175); }},
  };
  for (const auto& c : cases) {
    std::vector<char> fits(c.needed, '#');
    // The return values differ in meaning, a count of replacements for one function and a length
    // for another, so the shared check only asks for no failure.
    EXPECT_GE(c.write(fits), 0) << c.name;
    EXPECT_EQ(fits.back(), 0) << c.name;
    std::vector<char> short_by_one(c.needed - 1, '#');
    EXPECT_EQ(c.write(short_by_one), -1) << c.name;
    EXPECT_EQ(std::string(short_by_one.begin(), short_by_one.end()), std::string(c.needed - 1, '#'))
        << c.name;
  }
  std::vector<char16_t> wide(3, u'#');
  // Three units and a terminator need four elements. The separator brings the next join, "a" and
  // "b", to the same size.
  EXPECT_EQ(JoinWidePath(wide, u"ab", "c"), -1);
  EXPECT_EQ(std::u16string(wide.begin(), wide.end()), u"###");
  EXPECT_EQ(JoinWidePathWithSeparator(wide, "a", "b"), -1);
  EXPECT_EQ(std::u16string(wide.begin(), wide.end()), u"###");
}

TEST(DCStringTest, ProgramIdentifier) {
  EXPECT_STREQ(ProgramIdentifier().c_str(), "Brindlecove");
  // Both calls must refer to one object, so a reference to it can be kept.
  EXPECT_EQ(&ProgramIdentifier(), &ProgramIdentifier());
}

}  // namespace
}  // namespace kve
