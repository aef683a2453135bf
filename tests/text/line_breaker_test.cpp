// The break decision, driven by a small walk over plain text as the message layout drives it:
// one table of cases, run with exact cell boxes (glyph fit off) and again with the boxes that
// glyph fit gives the generated layout face. Each case sets the width of the rectangle by the
// text that must just fit before the hang allowance.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/text/text_conversion.h"
#include "tests/text/message_test_support.h"
#include "text/layout/character_box.h"
#include "text/layout/line_breaker.h"
#include "text/layout/utf16_text.h"
#include "text/messages/image_characters.h"

namespace kve::layout {
namespace {

constexpr std::int32_t kSize = 20;

// Two flags switch off what is on by default and the third switches an option on. The values are
// separate bits, so a case can combine them.
enum CaseFlags : std::uint32_t {
  kNoLineRules = 1,
  kNoHangToEdge = 2,
  kDropLeadingSpace = 4,
};

struct BreakCase {
  const char* name;
  std::u16string text;
  std::u16string fits;  // the text that just fits before R - H + 1
  std::vector<std::u16string> lines;
  std::uint32_t flags;
  std::int32_t hang_chars;
  std::u16string ruby_word;  // a dictionary word whose reading is shown
};

// A case that names no flags runs with line rules and hanging on, one character of hang allowance
// and no ruby word.
BreakCase Case(const char* name, std::u16string text, std::u16string fits,
               std::vector<std::u16string> lines, std::uint32_t flags = 0,
               std::int32_t hang_chars = 1, std::u16string ruby_word = u"") {
  return BreakCase{name,  std::move(text), std::move(fits),     std::move(lines),
                   flags, hang_chars,      std::move(ruby_word)};
}

class LineBreakerTest : public testing::MessageTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    MessageTest::SetUp();
    font_ = FontInfo(Font(testing::kLayoutFace, kSize));
    ASSERT_NE(font_.font, nullptr);
  }

  bool glyph_fit() const { return GetParam(); }

  // Width and the breaker's callback both measure through here, so the right edge and the x that a
  // line reaches are built from the same advances.
  CharacterMetrics Measure(std::uint32_t code) {
    kve::GlyphRecord glyph;
    const bool image = messages::GetGlyphOrImageBox(&glyph, code, font_.font);
    const CharacterBox box = MeasureCharacterBox(
        glyph, image, MakeBoxFont(*font_.font, false, glyph_fit()), glyph_fit());
    return CharacterMetrics{box.width, box.advance};
  }

  std::int32_t Width(const std::u16string& text) {
    std::int32_t width = 0;
    for (std::size_t p = 0; p < text.size(); p += UnitsAt(text, p)) {
      width += Measure(CodeAt(text, p)).advance;
    }
    return width;
  }

  // Lays the text out from x = 0 and returns its lines.
  std::vector<std::u16string> Walk(const BreakCase& c) {
    const bool line_rules = (c.flags & kNoLineRules) == 0;
    // The allowance is in pixels, one font size per hanging character. It is 0 without line rules,
    // so that the edge alone decides.
    const std::int32_t hang = line_rules ? c.hang_chars * kSize : 0;
    LineBreakSettings settings;
    // The right edge is the last usable column and includes the hang. With 20-pixel advances, four
    // fitting characters and one hanging give 80 + 20 - 1 = 99, and the line proper ends at 99 -
    // 20 + 1 = 80.
    settings.right = Width(c.fits) + hang - 1;
    settings.hang_allowance = hang;
    settings.spacing = GetCharSpacing(*font_.font, false, glyph_fit());
    settings.font_size = kSize;
    settings.line_rules = line_rules;
    settings.hang_to_edge = (c.flags & kNoHangToEdge) == 0;
    settings.drop_leading_space = (c.flags & kDropLeadingSpace) != 0;
    const std::u16string& text = c.text;
    LineBreaker breaker(text, settings, [&](std::size_t p) { return Measure(CodeAt(text, p)); });
    std::vector<std::u16string> lines(1);
    std::int32_t x = 0;
    const auto feed = [&](bool automatic) {
      lines.emplace_back();
      x = 0;
      breaker.OnLineFeed(automatic);
    };
    for (std::size_t p = 0; p < text.size(); p += UnitsAt(text, p)) {
      // The breaker is not asked about a line feed but told of it, with automatic false to keep it
      // apart from a break of its own.
      if (text[p] == u'\n') {
        feed(false);
        continue;
      }
      std::size_t ruby_end = 0;
      // The end of the word is passed just at the position where the word begins; elsewhere 0
      // stands for no word.
      if (!c.ruby_word.empty() && text.compare(p, c.ruby_word.size(), c.ruby_word) == 0) {
        ruby_end = p + c.ruby_word.size();
      }
      BreakAction action = breaker.Decide(p, x, 0, ruby_end);
      if (action == BreakAction::kBreakBefore) {
        feed(true);
        // The character has not been placed yet, so it is judged again at the start of the new
        // line, where it may be placed or dropped.
        action = breaker.Decide(p, x, 0, ruby_end);
        EXPECT_NE(action, BreakAction::kBreakBefore) << "a line start never breaks";
      }
      if (action == BreakAction::kBreakAndDrop) feed(true);
      if (action != BreakAction::kPlace) continue;
      // Placed text is never taken back. To move え down together with a following 。, the breaker
      // has to look ahead and break when asked about え, before the walk reaches the stop.
      lines.back() += text.substr(p, UnitsAt(text, p));
      x += Measure(CodeAt(text, p)).advance;
    }
    return lines;
  }

  FontRecord font_;
};

// Brackets around each line keep empty lines and trailing spaces visible in a failure message, as
// in [あ][いう][].
std::string Utf8(const std::vector<std::u16string>& lines) {
  std::string out;
  for (const std::u16string& line : lines) {
    out += "[" + ToMultiByteString(line.c_str(), kEncodingUtf8).value_or("?") + "]";
  }
  return out;
}

// In the first pair, four characters fill the line and 。 falls into the hang allowance; with
// hanging to the edge switched off, え moves down with it, so the stop does not begin a line. A
// Latin word moves whole if it fits on a line of its own: cdefg does, while abcdefghij is longer
// than the five letters that fit and is cut at the edge.
const std::vector<BreakCase> kCases = {
    Case("StopHangsAtTheLineEnd", u"あいうえ。", u"あいうえ", {u"あいうえ。"}),
    Case("StopWithoutHangingTakesTheCharacterBefore", u"あいうえ。", u"あいうえ",
         {u"あいう", u"え。"}, kNoHangToEdge),
    Case("OpeningBracketMovesWithTheNextCharacter", u"あいう「え」", u"あいうえ",
         {u"あいう", u"「え」"}),
    Case("ClosingBracketsHang", u"abc」」", u"abc", {u"abc」」"}, 0, 2),
    Case("ClosingBracketsBeginTheLineWithTheCharacterBeforeWithoutHanging", u"abc」」", u"abc",
         {u"ab", u"c」」"}, kNoHangToEdge, 2),
    Case("CharacterMovesWithItsTrailingRun", u"abcを", u"abc", {u"ab", u"cを"}),
    Case("LatinWordMovesWhole", u"ab cdefg", u"ab cd", {u"ab ", u"cdefg"}),
    Case("LatinWordTakesItsTrailingRunAlong", u"ab cdを", u"ab cd", {u"ab ", u"cdを"}),
    Case("LongLatinWordBreaksAtTheEdge", u"abcdefghij", u"abcde", {u"abcde", u"fghij"}),
    Case("SpacePastTheEdgeIsDropped", u"abcdefgh ij", u"abcdefgh", {u"abcdefgh", u"ij"}),
    Case("FullWidthSpacePastTheEdgeIsDropped", u"あいうab\u3000か", u"あいうab",
         {u"あいうab", u"か"}),
    Case("SpaceAfterABreakStays", u"abcdefg  h", u"abcdefg ", {u"abcdefg ", u" h"}),
    Case("SpaceAfterABreakIsDropped", u"abcdefg  h", u"abcdefg ", {u"abcdefg ", u"h"},
         kDropLeadingSpace),
    Case("LineFeedsOfTheText", u"あ\nいう\n", u"あいう", {u"あ", u"いう", u""}),
    Case("WithoutLineRulesOnlyTheEdgeCounts", u"あいうえ。", u"あいうえ", {u"あいうえ", u"。"},
         kNoLineRules),
    Case("WithoutLineRulesLatinWordsBreakAnywhere", u"ab cdefg", u"ab cd", {u"ab cd", u"efg"},
         kNoLineRules),
    Case("RubyWordIsNeverBroken", u"あいう漢字", u"あいうえ", {u"あいう", u"漢字"}, 0, 1, u"漢字"),
    Case("WithoutItsReadingTheWordBreaks", u"あいう漢字", u"あいうえ", {u"あいう漢", u"字"}),
};

TEST_P(LineBreakerTest, Cases) {
  for (const BreakCase& c : kCases) {
    EXPECT_EQ(Utf8(Walk(c)), Utf8(c.lines)) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Boxes, LineBreakerTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "GlyphFit" : "Cells"; });

TEST(LineBreakerLookAheadTest, TagsAndControlCodesAreSkipped) {
  // Positions: a is 0, the first tag 1 to 3, b 4, the closing tag 5 to 7, the plain "<" 8, c 9,
  // the control codes 10 and 11, the last tag 12 to 14, d 15 and the line feed 16.
  const std::u16string text = u"a<b>b</><c\x01\x02<i>d\ne";
  LineBreaker breaker(text, LineBreakSettings{}, [](std::size_t) { return CharacterMetrics{}; });
  EXPECT_EQ(breaker.NextCharacter(0), 4u);                     // past <b>
  EXPECT_EQ(breaker.NextCharacter(4), 8u);                     // after </> the "<" is a character
  EXPECT_EQ(breaker.NextCharacter(8), 9u);                     // c
  EXPECT_EQ(breaker.NextCharacter(9), 15u);                    // past the codes and <i>
  EXPECT_EQ(breaker.NextCharacter(15), std::u16string::npos);  // a line feed ends the look
  const std::u16string pair = u"\U0001F600x";
  LineBreaker pairs(pair, LineBreakSettings{}, [](std::size_t) { return CharacterMetrics{}; });
  // The first character is a surrogate pair in units 0 and 1, so the look ahead has to step over
  // both.
  EXPECT_EQ(pairs.NextCharacter(0), 2u);
}

TEST(LineBreakerLookAheadTest, SpansSumAdvancesLessTheTrailingSpacing) {
  const std::u16string text = u"ab<b>c";
  LineBreakSettings settings;
  settings.spacing = 2;
  LineBreaker breaker(text, settings, [](std::size_t) { return CharacterMetrics{10, 12}; });
  // Three characters of advance 12 make 36. The tag adds nothing, and the spacing of 2 after the
  // last character comes off.
  EXPECT_EQ(breaker.MeasureSpan(0, text.size()), 34);
  EXPECT_EQ(breaker.MeasureSpan(0, 1), 10);
}

}  // namespace
}  // namespace kve::layout
