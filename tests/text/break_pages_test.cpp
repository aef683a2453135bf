// Random pages of message text for the break decision, and a fingerprint of every decision the
// breaker makes over them as the message layout asks: the pages mix what the rules tell apart
// (ideographs, kana, the small kana and marks that may not begin a line, closing and opening
// brackets, quotes, Latin words with a soft hyphen, ASCII and ideographic spaces, a surrogate
// pair, tags, control codes and line feeds), with random rectangles, spacing and switches and
// random dictionary words whose readings are shown.
//
// The fingerprints were recorded from the plain form of the rules (one look-up in each character
// list, every character measured as a unit with what follows it), before the lists became one
// table and before lone characters were judged without looking further. Any change in any
// decision, on any of the pages, changes them.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

#include "text/layout/line_breaker.h"
#include "text/layout/message_tags.h"
#include "text/layout/utf16_text.h"

namespace kve::layout {
namespace {

std::u16string RandomBreakPage(std::mt19937& random, std::size_t pieces) {
  static const char16_t* const kPieces[] = {
      u"漢",  u"字",  u"港",     u"あ",       u"い",         u"っ",   u"ゃ", u"ァ",   u"ー",
      u"を",  u"ヲ",  u"々",     u"ゝ",       u"。",         u"、",   u"，", u"．",   u"」",
      u"』",  u"）",  u"】",     u"≫",        u"「",         u"『",   u"（", u"【",   u"≪",
      u"“",   u"”",   u"‘",      u"…",        u"‥",          u"・",   u"♪",  u"～",   u"―",
      u"!",   u"?",   u",",      u".",        u":",          u";",    u")",  u"]",    u"}",
      u"(",   u"[",   u"{",      u"\"",       u"'",          u" ",    u"　", u"word", u"ab",
      u"Ω",   u"é",   u"\u0FFF", u"\u1000",   u"ab\u00ADcd", u"ｱ",    u"｡",  u"ﾞ",    u"𠀋",
      u"<b>", u"</>", u"<",      u"<i>x</i>", u"\n",         u"\x01", u"\t", u"a<b>c"};
  std::u16string page;
  for (std::size_t i = 0; i < pieces; ++i) {
    page += kPieces[random() % (sizeof(kPieces) / sizeof(kPieces[0]))];
  }
  return page;
}

// Lays the page out with random settings and returns the fingerprint of the decisions.
std::uint64_t BreakFingerprint(std::mt19937& random, const std::u16string& page) {
  LineBreakSettings settings;
  settings.font_size = 20;
  settings.right = 100 + static_cast<std::int32_t>(random() % 400);
  settings.hang_allowance = static_cast<std::int32_t>(random() % 3) * 20;
  settings.spacing = static_cast<std::int32_t>(random() % 3);
  settings.line_rules = random() % 8 != 0;
  settings.hang_to_edge = random() % 2 != 0;
  settings.drop_leading_space = random() % 2 != 0;
  settings.wrap_latin_words = random() % 4 != 0;
  const std::int32_t line_start = random() % 2 != 0 ? 0 : 10;
  const std::int32_t spacing = settings.spacing;
  const auto metrics = [&page, spacing](std::size_t p) {
    const std::uint32_t code = CodeAt(page, p);
    const std::int32_t box = code < 0x80 ? 9 + static_cast<std::int32_t>(code % 3) : 20;
    return CharacterMetrics{box, box + spacing};
  };
  LineBreaker breaker(page, settings, metrics);

  std::uint64_t fingerprint = 0xCBF29CE484222325u;
  const auto fold = [&fingerprint](std::uint64_t value) {
    fingerprint = (fingerprint ^ value) * 0x100000001B3u;
  };
  std::int32_t x = line_start;
  std::size_t ruby_end = 0;
  for (std::size_t p = 0; p < page.size(); p += UnitsAt(page, p)) {
    if (const std::size_t tag = TagLengthAt(std::u16string_view(page), p)) {
      p += tag - 1;
      continue;
    }
    if (page[p] < 14) {
      if (page[p] == u'\n') {
        x = line_start;
        breaker.OnLineFeed(false);
      }
      continue;
    }
    // Now and then a dictionary word of two to four characters begins here.
    std::size_t word_end = 0;
    if (p >= ruby_end && random() % 8 == 0) {
      std::size_t end = p;
      for (std::uint32_t n = 2 + random() % 3; n > 0 && end != std::u16string::npos; --n) {
        word_end = end + UnitsAt(page, end);
        end = breaker.NextCharacter(end);
      }
      ruby_end = word_end;
    }
    BreakAction action = breaker.Decide(p, x, line_start, word_end);
    fold(p << 8 | static_cast<std::uint64_t>(action));
    if (action == BreakAction::kBreakBefore) {
      x = line_start;
      breaker.OnLineFeed(true);
      action = breaker.Decide(p, x, line_start, word_end);
      fold(p << 8 | static_cast<std::uint64_t>(action));
      if (action == BreakAction::kBreakBefore) action = BreakAction::kPlace;
    }
    if (action == BreakAction::kBreakAndDrop) {
      x = line_start;
      breaker.OnLineFeed(true);
    }
    if (action == BreakAction::kPlace) x += metrics(p).advance;
  }
  return fingerprint;
}

TEST(BreakPagesTest, EveryDecisionIsTheOneThePlainRulesMade) {
  std::mt19937 random(20261218);
  std::uint64_t pages = 0;
  for (int i = 0; i < 400; ++i) {
    const std::u16string page = RandomBreakPage(random, 40 + random() % 300);
    pages = pages * 31 + BreakFingerprint(random, page);
  }
  EXPECT_EQ(pages, 0x73D19E2916E2F942u);
}

}  // namespace
}  // namespace kve::layout
