// The character lists of the line rules, code by code, and the runs and words cut from a text.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "foundation/text/engine_code_page.h"
#include "text/layout/line_rules.h"

namespace kve::layout {
namespace {

// The lists as the line rules are specified, written as their characters.
const std::u16string kPlain = u",.､｡:;?!ﾞﾟ･、。，．：；？！゛゜‐]})）〕］｝〉》」』】”";
// Not a superset of kPlain: the colons, semicolons, half-width ､ ｡ ･ and ‐ are absent here, while
// quotes, ≫, repeat marks, dashes, small kana and the ideographic space are added.
const std::u16string kExtended =
    u"\"',.?!ﾞﾟ，．、。？！”゛゜]})"
    u"）〕］｝〉≫》」』】ヽヾゝゞ々・‥…━―─ー～♪ぁぃぅぇぉっゃゅょァィゥェォッャュョ　";
// kExtended's 63 characters plus : ; ･ ： ； ‐ を ヲ, which makes the 71 that the size check expects.
// A change to the shared part has to be made in both lists.
const std::u16string kTrailing =
    u"\"',.:;?!ﾞﾟ･，．、。：；？！”゛゜‐]})"
    u"）〕］｝〉≫》」』】ヽヾゝゞ々・‥…━―─ー～♪ぁぃぅぇぉっゃゅょァィゥェォッャュョをヲ　";
const std::u16string kLineEnd = u"[{(（〔［｛〈≪《「『【“";
const std::u16string kIndent = u"「　（『‘“(\"";

// The range test comes before the cast because the cast keeps only 16 bits: 0x13001 would become
// 0x3001 and match 、 by mistake.
bool Holds(const std::u16string& list, std::uint32_t code) {
  return code <= 0xFFFF && list.find(static_cast<char16_t>(code)) != std::u16string::npos;
}

TEST(LineRulesTest, ListsHoldExactlyTheirCharacters) {
  // The sizes pin the lists themselves, since the loop below would accept a character dropped from
  // both list and table.
  EXPECT_EQ(kPlain.size(), 35u);
  EXPECT_EQ(kExtended.size(), 63u);
  EXPECT_EQ(kTrailing.size(), 71u);
  EXPECT_EQ(kLineEnd.size(), 14u);
  EXPECT_EQ(kIndent.size(), 8u);
  for (std::uint32_t code = 0; code <= 0x10000; ++code) {
    // ASSERT stops at the first code that differs, so a broken table gives one message instead of
    // thousands.
    ASSERT_EQ(IsLineStartForbidden(code), Holds(kPlain, code)) << std::hex << code;
    ASSERT_EQ(IsLineStartForbiddenEx(code), Holds(kExtended, code)) << std::hex << code;
    ASSERT_EQ(IsTrailingRunChar(code), Holds(kTrailing, code)) << std::hex << code;
    ASSERT_EQ(IsLineEndForbidden(code), Holds(kLineEnd, code)) << std::hex << code;
    ASSERT_EQ(IsIndentMark(code), Holds(kIndent, code)) << std::hex << code;
  }
}

// The lists are looked up through one table: every code point, and every Shift-JIS code through
// its UTF-16 form, against the lists and the Latin word ranges as written.
TEST(LineRulesTest, TheTableAgreesWithTheListsForEveryCode) {
  for (std::uint32_t code = 0; code <= 0x10FFFF; ++code) {
    // The gaps are deliberate: the space, '<' which opens a tag, 0x7F to 0xA0, and the soft hyphen
    // 0xAD.
    const bool latin = (code >= 0x21 && code <= 0x7E && code != '<') ||
                       (code >= 0xA1 && code <= 0xAC) || (code >= 0xAE && code <= 0xFFF);
    ASSERT_EQ(IsLatinWordChar(code), latin) << std::hex << code;
    if (code <= 0x10000) continue;  // ListsHoldExactlyTheirCharacters checks these
    ASSERT_FALSE(IsLineStartForbidden(code) || IsLineStartForbiddenEx(code) ||
                 IsTrailingRunChar(code) || IsLineEndForbidden(code) || IsIndentMark(code))
        << std::hex << code;
  }
  for (std::uint32_t code = 0; code <= 0xFCFC; ++code) {
    const std::uint32_t lead = code >> 8;
    const std::uint32_t trail = code & 0xFF;
    // Single bytes all pass. Two-byte codes need a lead of 0x81 to 0x9F or 0xE0 and up, and a
    // trail from 0x40, so 0x8142 is tested and 0xA142 is not.
    if (code > 0xFF && (lead < 0x81 || (lead > 0x9F && lead < 0xE0) || trail < 0x40)) continue;
    std::string bytes;
    if (code > 0xFF) bytes += static_cast<char>(lead);
    bytes += static_cast<char>(trail);
    const std::optional<std::u16string> wide =
        DecodeText(platform::CodePage::kShiftJis, bytes, Conversion::kStrict);
    // A code that does not decode, or decodes to more than one UTF-16 unit, is expected to be
    // allowed at a line start.
    const bool plain = wide && wide->size() == 1 && Holds(kPlain, (*wide)[0]);
    ASSERT_EQ(IsLineStartForbiddenSjis(code), plain) << std::hex << code;
  }
}

// These expectations are written out by hand, so unlike the loop above they do not depend on
// DecodeText.
TEST(LineRulesTest, ShiftJisCodes) {
  EXPECT_TRUE(IsLineStartForbiddenSjis(0x8142));  // 。
  EXPECT_TRUE(IsLineStartForbiddenSjis(0x8176));  // 」
  EXPECT_TRUE(IsLineStartForbiddenSjis(','));
  EXPECT_TRUE(IsLineStartForbiddenSjis(0xA1));     // half-width ｡
  EXPECT_TRUE(IsLineStartForbiddenSjis(0xDE));     // half-width ﾞ
  EXPECT_FALSE(IsLineStartForbiddenSjis(0x82A0));  // あ
  EXPECT_FALSE(IsLineStartForbiddenSjis('a'));
  EXPECT_FALSE(IsLineStartForbiddenSjis(0x81AD));  // no character in code page 932
  EXPECT_FALSE(IsLineStartForbiddenSjis(0x81));    // a lead byte alone
}

TEST(LineRulesTest, LatinWordCharacters) {
  EXPECT_TRUE(IsLatinWordChar('!'));
  EXPECT_TRUE(IsLatinWordChar('~'));
  EXPECT_FALSE(IsLatinWordChar('<'));
  EXPECT_FALSE(IsLatinWordChar(' '));
  EXPECT_TRUE(IsLatinWordChar(0xAC));
  EXPECT_FALSE(IsLatinWordChar(0xAD));  // the soft hyphen
  EXPECT_TRUE(IsLatinWordChar(0x3B1));  // Greek
  EXPECT_TRUE(IsLatinWordChar(0xFFF));
  EXPECT_FALSE(IsLatinWordChar(0x1000));
  EXPECT_FALSE(IsLatinWordChar(0x3042));
}

// The soft hyphen ends a word but is still copied with it, whereas '<' and the space stay outside.
TEST(LineRulesTest, RunsAndWordsCutFromTheText) {
  const struct {
    std::u16string text;
    std::u16string run;
    std::u16string word;
  } cases[] = {
      {u"」。を、あ", u"」。を、", u""},
      {u"abc」", u"", u"abc"},
      {u"hyphen\u00ADation", u"", u"hyphen\u00AD"},
      {u"it's, ok", u"", u"it's,"},
      {u"<b>x", u"", u""},
      {u"", u"", u""},
  };
  for (const auto& c : cases) {
    // The old content must be replaced even when nothing matches, as with "<b>x", where both
    // results are empty.
    std::u16string out = u"old";
    EXPECT_EQ(CopyTrailingRun(&out, c.text), c.run.size());
    EXPECT_EQ(out, c.run);
    EXPECT_EQ(CopyLatinWord(&out, c.text), c.word.size());
    EXPECT_EQ(out, c.word);
  }
  // With no output string the run is only counted.
  EXPECT_EQ(CopyTrailingRun(nullptr, u"、、x"), 2u);
}

}  // namespace
}  // namespace kve::layout
