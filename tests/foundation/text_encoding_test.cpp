// Probing, character stepping, character codes and the engine text mode.
#include "foundation/text/text_encoding.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "foundation/text/text_mode.h"
#include "tests/foundation/text_test_support.h"

namespace kve {
namespace {

using testing::Hex;
using testing::TextModeScope;

// Covers the layer that tells encodings apart and steps through text one character at a time.
// Probing classes a whole text as single-byte, UTF-8 or Shift-JIS; the stepping functions then
// take an encoding code and report a character's code, width and length in bytes, stopping at the
// terminator even inside a character. When no encoding is given, stepping follows the text mode
// instead of probing. The last tests classify the resulting codes, map Shift-JIS codes to UTF-16
// and check the mode switch itself.
TEST(TextEncoding, DetectUtf8) {
  struct Case {
    std::string text;
    EncodingCode expected;
  };
  const Case cases[] = {
      {"", kEncodingSingleByte},
      {"abc", kEncodingSingleByte},
      {"\xC3\xA9", kEncodingUtf8},
      {"a\xE3\x81\x82z", kEncodingUtf8},
      {"\xC1", kEncodingShiftJis},
      {"\xC1\x81", kEncodingShiftJis},
      {"\x82\xA0", kEncodingShiftJis},
      {"\xE3\x81", kEncodingShiftJis},  // cut before the terminator
      {"\xC3\xA9\x82\xA0", kEncodingShiftJis},
      // Six valid sequences decide, whatever follows.
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\x82\xA0", kEncodingUtf8},
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\x82\xA0", kEncodingShiftJis},
      // Six-byte forms and encoded surrogates count as sequences.
      {"\xFC\x84\x80\x80\x80\x80", kEncodingUtf8},
      {"\xED\xA0\xBD\xED\xB8\x80", kEncodingUtf8},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DetectUtf8(c.text.c_str()), c.expected) << Hex(c.text);
    EXPECT_EQ(ProbeUtf8(c.text.c_str(), false), c.expected) << Hex(c.text);
  }
  // Null is classed like empty text.
  EXPECT_EQ(DetectUtf8(nullptr), kEncodingSingleByte);
}

TEST(TextEncoding, ControlCodeModeSkipsTheParameterOfCode3) {
  // The parameter 0x81 would end the probe with Shift-JIS outside control-code mode.
  EXPECT_EQ(ProbeUtf8("\x03\x81"
                      "abc",
                      true),
            kEncodingSingleByte);
  // Only the one parameter byte is skipped: probing resumes at 0xC3 0xA9 and still finds UTF-8.
  EXPECT_EQ(ProbeUtf8("\x03\x81"
                      "\xC3\xA9",
                      true),
            kEncodingUtf8);
  EXPECT_EQ(ProbeUtf8("\x03\x81"
                      "abc",
                      false),
            kEncodingShiftJis);
  // Other control codes take no parameter; a 3 right before the terminator ends normally.
  EXPECT_EQ(ProbeUtf8("\x02\x81", true), kEncodingShiftJis);
  EXPECT_EQ(ProbeUtf8("a\x03", true), kEncodingSingleByte);
}

// A failed check reports length 1 whatever the lead byte promised, so a caller can step on by one
// byte and try again. The form led by 0xFE counts as valid with six following bytes, 7 in all.
TEST(TextEncoding, CheckUtf8Sequence) {
  struct Case {
    std::string bytes;
    EncodingCode expected;
    std::size_t length;
  };
  const Case cases[] = {
      {"A", kEncodingSingleByte, 1},
      {"\x80", kEncodingShiftJis, 1},
      {"\xC1\x81", kEncodingShiftJis, 1},
      {"\xC3\xA9", kEncodingUtf8, 2},
      {"\xE3\x81\x82", kEncodingUtf8, 3},
      {"\xE3\x81"
       "A",
       kEncodingShiftJis, 1},
      {"\xE3\x81", kEncodingShiftJis, 1},  // the terminator is not a following byte
      {"\xFE\x80\x80\x80\x80\x80\x80", kEncodingUtf8, 7},
  };
  for (const auto& c : cases) {
    // A start value that no case expects shows whether length was written.
    std::size_t length = 99;
    EXPECT_EQ(CheckUtf8Sequence(length, c.bytes.c_str()), c.expected) << Hex(c.bytes);
    EXPECT_EQ(length, c.length) << Hex(c.bytes);
  }
}

// The lead byte sets the length and the terminator cuts it short. For 0xE3 0x81 the two parts are
// 3 and 1, and 3 << 6 | 1 gives 0xC1. Since following bytes are not checked, a caller that needs
// valid text must call CheckUtf8Sequence first.
TEST(TextEncoding, DecodeUtf8CharStopsAtTheTerminator) {
  struct Case {
    std::string bytes;
    std::uint32_t code;
    std::size_t length;
  };
  const Case cases[] = {
      {"A", 'A', 1},
      {"\xC3\xA9", 0xE9, 2},
      {"\xE3\x81\x82", 0x3042, 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xFC\x84\x80\x80\x80\x80", 0x4000000, 6},
      {"\xE3\x81", 0xC1, 2},  // cut: the bytes that are there
      {"\xBF", 0xBF, 1},      // stray following byte
      {"\xE3"
       "AB",
       (3u << 12) | (1u << 6) | 2u, 3},  // following bytes are not checked
  };
  for (const auto& c : cases) {
    std::uint32_t code = 0;
    EXPECT_EQ(DecodeUtf8Char(code, c.bytes.c_str()), c.length) << Hex(c.bytes);
    EXPECT_EQ(code, c.code) << Hex(c.bytes);
  }
}

// Codes up to 31 bits can be written: 0x200000 is the first to need five bytes and 0x4000000 the
// first to need six. From 0x80000000 on the length is 0, the same answer as for too little room.
TEST(TextEncoding, EncodeUtf8CharUsesTheSixByteForm) {
  struct Case {
    std::uint32_t code;
    std::string bytes;
  };
  const Case cases[] = {
      {0x41, "A"},
      {0x7FF, "\xDF\xBF"},
      {0x3042, "\xE3\x81\x82"},
      {0x1F600, "\xF0\x9F\x98\x80"},
      {0x200000, "\xF8\x88\x80\x80\x80"},
      {0x4000000, "\xFC\x84\x80\x80\x80\x80"},
      {0x7FFFFFFF, "\xFD\xBF\xBF\xBF\xBF\xBF"},
      {0x80000000, ""},
      {0xFFFFFFFF, ""},
  };
  for (const auto& c : cases) {
    // Six bytes hold the longest form. The text is compared by the returned length, since a form
    // of six bytes leaves no room for a terminator.
    std::array<char, 6> dest{};
    const std::size_t length = EncodeUtf8Char(dest, c.code);
    EXPECT_EQ(std::string(dest.data(), length), c.bytes) << std::hex << c.code;
  }
  // Too little room: nothing written.
  std::array<char, 2> small = {'x', 'x'};
  EXPECT_EQ(EncodeUtf8Char(small, 0x3042), 0u);
  EXPECT_EQ(std::string(small.data(), 2), "xx");
}

TEST(TextEncoding, IsShiftJisLeadByte) {
  // Zero is left out because it is the terminator.
  for (int b = 1; b < 256; ++b) {
    const char byte[2] = {static_cast<char>(b), 0};
    // Besides the two usual ranges, 0xFF leads the engine's own two-byte characters. The bytes
    // 0xA0 to 0xDF between the ranges stand alone.
    const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC) || b == 0xFF;
    EXPECT_EQ(IsShiftJisLeadByte(byte), lead) << b;
  }
}

// Two encoded surrogates are joined into one character: 0xD83D and 0xDE00 give 0x10000 + (0x3D <<
// 10) + 0x200 = 0x1F600, with a length of 6. If the low half is missing or cut, the high half is
// returned alone with length 3. An unknown encoding code gives length 0, so a loop that adds the
// length would not advance.
TEST(TextEncoding, NextCharCode) {
  struct Case {
    std::string bytes;
    EncodingCode encoding;
    std::uint32_t code;
    bool full_width;
    std::size_t length;
  };
  const Case cases[] = {
      {"A", kEncodingShiftJis, 'A', false, 1},
      {"\x82\xA0", kEncodingShiftJis, 0x82A0, true, 2},
      {"\xFF\x41", kEncodingShiftJis, 0xFF41, true, 2},
      {"\xB1", kEncodingShiftJis, 0xB1, false, 1},
      {"\x82", kEncodingShiftJis, 0x82, false, 1},  // lead byte before the terminator
      {"", kEncodingShiftJis, 0, false, 1},
      {"\xE3\x81\x82", kEncodingUtf8, 0x3042, true, 3},
      {"\xEF\xBD\xB1", kEncodingUtf8, 0xFF71, false, 3},  // half-width katakana
      {"\xED\xA0\xBD\xED\xB8\x80", kEncodingUtf8, 0x1F600, true, 6},
      {"\xED\xA0\xBD"
       "A",
       kEncodingUtf8, 0xD83D, true, 3},                          // lone high surrogate
      {"\xED\xA0\xBD\xED\xB8", kEncodingUtf8, 0xD83D, true, 3},  // cut low surrogate
      {"\xE3\x81", kEncodingUtf8, 0xC1, true, 2},
      {"\x82\xA0", kEncodingSingleByte, 0x82, false, 1},
      {"A", 2, 0, false, 0},
  };
  for (const auto& c : cases) {
    std::uint32_t code = 12345;
    // Starting from the opposite of the expected value makes an unwritten flag fail in every case.
    bool full_width = !c.full_width;
    EXPECT_EQ(NextCharCode(&code, &full_width, c.bytes.c_str(), c.encoding), c.length)
        << Hex(c.bytes);
    EXPECT_EQ(code, c.code) << Hex(c.bytes);
    EXPECT_EQ(full_width, c.full_width) << Hex(c.bytes);
  }
  // Both outputs may be null when only the step is wanted.
  EXPECT_EQ(NextCharCode(nullptr, nullptr, "\x82\xA0", kEncodingShiftJis), 2u);
}

TEST(TextEncoding, NextCharCodeWithoutEncodingFollowsTheTextMode) {
  const char* text = "\xE3\x81\x82";
  std::uint32_t code = 0;
  // The bytes are valid UTF-8, yet in Shift-JIS mode the first two are read as 0xE381, because the
  // text is not probed here.
  EXPECT_EQ(NextCharCode(&code, nullptr, text, kEncodingUnspecified), 2u);
  EXPECT_EQ(code, 0xE381u);
  TextModeScope utf8(1);
  EXPECT_EQ(NextCharCode(&code, nullptr, text, kEncodingUnspecified), 3u);
  EXPECT_EQ(code, 0x3042u);
}

TEST(TextEncoding, NextWideCharCode) {
  std::uint32_t code = 0;
  bool full_width = false;
  EXPECT_EQ(NextWideCharCode(&code, &full_width, u"\U0001F600"), 2u);
  EXPECT_EQ(code, 0x1F600u);
  EXPECT_TRUE(full_width);
  EXPECT_EQ(NextWideCharCode(&code, &full_width, u"\uFF71"), 1u);
  EXPECT_FALSE(full_width);
  const char16_t lone[] = {0xD83D, u'A', 0};
  EXPECT_EQ(NextWideCharCode(&code, nullptr, lone), 1u);
  EXPECT_EQ(code, 0xD83Du);
}

// Codes from 0x80 up count as full width except 0xFF61 to 0xFF9F, the half-width katakana. A code
// with the top bit set is above that range, so 0x80000041 is full width although its low byte is
// 'A'. User-defined codes come in two forms, 0xFF01 to 0xFFFF and, with the top bit set,
// 0x8000F001 to 0x8000F7FF.
TEST(TextEncoding, CharacterClasses) {
  EXPECT_FALSE(IsFullWidthCharCode(0x41));
  EXPECT_TRUE(IsFullWidthCharCode(0x80));
  EXPECT_FALSE(IsFullWidthCharCode(0xFF61));
  EXPECT_FALSE(IsFullWidthCharCode(0xFF9F));
  EXPECT_TRUE(IsFullWidthCharCode(0xFFA0));
  EXPECT_TRUE(IsFullWidthCharCode(0x80000041));

  EXPECT_FALSE(IsUserDefinedCharCode(0xFF00));
  EXPECT_TRUE(IsUserDefinedCharCode(0xFF01));
  EXPECT_TRUE(IsUserDefinedCharCode(0xFFFF));
  EXPECT_FALSE(IsUserDefinedCharCode(0xF041));
  EXPECT_TRUE(IsUserDefinedCharCode(0x8000F001));
  EXPECT_TRUE(IsUserDefinedCharCode(0x8000F7FF));
  EXPECT_FALSE(IsUserDefinedCharCode(0x8000F800));
  EXPECT_FALSE(IsUserDefinedCharCode(0x8000F000));
}

// Zero means that the code has no single UTF-16 unit. For a flagged code only the low byte
// survives: 0x8000F541 keeps 0x41 and becomes 0xF041, the same unit as 0xFF41.
TEST(TextEncoding, CharCodeToUtf16) {
  struct Case {
    std::uint32_t code;
    char16_t unit;
  };
  const Case cases[] = {
      {0xFF41, 0xF041},                        // user-defined
      {0xFF01, 0xF001}, {0x8000F541, 0xF041},  // flagged user-defined: U+F000 | low byte
      {0xEF40, 0xEF40},                        // already private use
      {0xEFFF, 0xEFFF}, {0x8142, 0x3002},     {0x82A0, 0x3042},
      {0x815F, 0xFF3C}, {0xF040, 0xE000},     {0x0041, 0},  // one-byte codes have no two-byte form
      {0x00A0, 0},      {0x4142, 0},                        // two characters
      {0xB1B2, 0},      {0x8540, 0},                        // unassigned
      {0x18142, 0},                                         // not a Shift-JIS code
  };
  for (const auto& c : cases) EXPECT_EQ(CharCodeToUtf16(c.code), c.unit) << std::hex << c.code;
}

// The test expects to start in Shift-JIS mode, so earlier tests must have put the mode back. It
// calls SetTextMode without a scope, and its own last call with 0 restores the mode for the tests
// that follow.
TEST(TextMode, SetTextModeAcceptsOnlyZeroAndOne) {
  EXPECT_EQ(GetTextCodePage(), 932u);
  EXPECT_FALSE(IsUtf8Mode());
  EXPECT_TRUE(SetTextMode(1));
  EXPECT_TRUE(IsUtf8Mode());
  EXPECT_EQ(GetTextCodePage(), 65001u);
  // A refused value leaves the mode as it was, here still UTF-8.
  EXPECT_FALSE(SetTextMode(2));
  EXPECT_TRUE(IsUtf8Mode());
  EXPECT_TRUE(SetTextMode(0));
  EXPECT_EQ(GetTextCodePage(), 932u);
}

}  // namespace
}  // namespace kve
