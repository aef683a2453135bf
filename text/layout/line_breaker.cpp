/*
 * Decides where lines break by comparing the cursor, plus the width of what must stay together,
 * with edges fixed at construction. Decide settles plain characters from their own metrics and
 * turns to UnitAt when a word, an opening bracket or a closing run is involved. The positions
 * UnitAt finds are stored only when the character is placed, so a refused character is judged anew
 * on the next line. The caller must therefore report each line feed through OnLineFeed before it
 * asks again.
 */
#include "text/layout/line_breaker.h"

#include <algorithm>
#include <utility>

#include "text/layout/line_rules.h"
#include "text/layout/message_tags.h"
#include "text/layout/utf16_text.h"

namespace kve::layout {
namespace {

constexpr std::size_t kNone = std::u16string_view::npos;

bool IsSpace(std::uint32_t code) { return code == 0x20 || code == 0x3000; }
bool IsQuote(std::uint32_t code) { return code == 0x22 || code == 0x27; }

}  // namespace

// The edges are exclusive: right 639, allowance 24 and font size 24 give a box edge of 640 and fit
// and space edges of 616. Members are initialised in declaration order, so box_edge_ must stay
// declared before the edges derived from it.
LineBreaker::LineBreaker(std::u16string_view text, const LineBreakSettings& settings,
                         MeasureCharacter measure)
    : text_(text),
      settings_(settings),
      measure_(std::move(measure)),
      box_edge_(std::int64_t{settings.right} + 1),
      fit_edge_(box_edge_ - settings.hang_allowance),
      hang_edge_(settings.hang_to_edge ? box_edge_ : fit_edge_),
      space_edge_(box_edge_ - settings.font_size) {}

// A "<" that opens no tag counts as a character, while codes below 14 other than the line feed are
// passed over. A position of kNone comes back as kNone.
std::size_t LineBreaker::SkipToCharacter(std::size_t position) const {
  std::size_t p = position;
  bool escaped = false;  // after the tag "</>" the next "<" is a character
  while (p < text_.size()) {
    const char16_t unit = text_[p];
    if (unit == u'<') {
      if (escaped) return p;
      if (const std::size_t tag = TagLengthAt(text_, p)) {
        escaped = tag == 3 && text_[p + 1] == u'/';
        p += tag;
        continue;
      }
    }
    if (unit == u'\n') return kNone;
    if (unit >= 14) return p;
    ++p;
  }
  return kNone;
}

std::int32_t LineBreaker::MeasureSpan(std::size_t first, std::size_t end) const {
  std::int64_t width = 0;
  for (std::size_t p = first; p != kNone && p < end; p = NextCharacter(p)) {
    width += measure_(p).advance;
  }
  // Only the last character's spacing is removed: three advances of 26 with spacing 2 measure 76.
  return static_cast<std::int32_t>(width - settings_.spacing);
}

LineBreaker::TrailingRun LineBreaker::RunFrom(std::size_t first) const {
  TrailingRun run;
  std::size_t count = 0;
  std::size_t last = kNone;
  std::size_t p = first;
  for (; p != kNone; p = NextCharacter(p)) {
    const std::uint32_t code = CodeAt(text_, p);
    const std::uint8_t rules = LineRulesOf(code);
    if ((rules & kTrailingRunRule) == 0) break;
    ++count;
    last = p;
    // The part up to the run's last character that may begin a line must fit.
    if ((rules & kExtendedLineStartRule) == 0) run.fit_end = p + (code > 0xFFFF ? 2 : 1);
  }
  // A lone quote closes a run only before a space or the end.
  if (count == 0 ||
      (count == 1 && IsQuote(CodeAt(text_, last)) && p != kNone && !IsSpace(CodeAt(text_, p)))) {
    return TrailingRun{};
  }
  // Counted from the last run character and not from p, which may already lie beyond tags or be
  // kNone.
  run.end = last + UnitsAt(text_, last);
  return run;
}

std::int32_t LineBreaker::MeasureWord(std::size_t first, std::size_t end) const {
  // The word's characters, then those of the run after it up to the part that must fit.
  std::int64_t width = 0;
  std::size_t p = first;
  for (; p != kNone && p < end; p = NextCharacter(p)) width += measure_(p).advance;
  // At the end of the text p is kNone; the run is then empty and the second loop adds nothing.
  const std::size_t fit_end = RunFrom(p).fit_end;
  for (; p != kNone && p < fit_end; p = NextCharacter(p)) width += measure_(p).advance;
  return static_cast<std::int32_t>(width - settings_.spacing);
}

bool LineBreaker::FollowedByBreak(std::size_t position) const {
  const std::size_t next = NextCharacter(position);
  return next == kNone || IsSpace(CodeAt(text_, next));
}

bool LineBreaker::MayBeginHang(std::size_t position, std::uint32_t code) const {
  // A straight quote looks the same opening and closing, so it may hang only when a space, a line
  // feed or the end of the text follows.
  return IsLineStartForbiddenEx(code) && (!IsQuote(code) || FollowedByBreak(position));
}

BreakAction LineBreaker::Place(std::uint32_t code) {
  last_code_ = code;
  after_break_ = false;
  return BreakAction::kPlace;
}

LineBreaker::Unit LineBreaker::UnitAt(std::size_t position, std::uint32_t code, std::int64_t width,
                                      bool at_start, std::size_t ruby_word_end) const {
  Unit unit{width, 0, 0, word_end_, checked_end_};
  // Characters before checked_end_ were measured together with their word and the run after it, so
  // they are not looked at again here. Each rule below can only raise need, which ends as the
  // widest demand.
  if (position >= checked_end_) {
    if (const std::size_t next = NextCharacter(position); next != kNone) {
      if (IsLineEndForbidden(code)) {
        unit.need =
            std::max<std::int64_t>(unit.need, MeasureSpan(position, next + UnitsAt(text_, next)));
      }
      const TrailingRun run = RunFrom(next);
      if (run.end != 0) {
        unit.run_end = run.end;
        if (run.fit_end != 0) {
          unit.need = std::max<std::int64_t>(unit.need, MeasureSpan(position, run.fit_end));
        }
        // A tail that may not begin a line can hang, so it is left out of need and tested against
        // the hang edge instead.
        if (run.fit_end != run.end) unit.hang_end = run.end;
      }
    }
  }
  if (settings_.wrap_latin_words && IsLatinWordChar(code) && position >= word_end_) {
    unit.word_end = position + CopyLatinWord(nullptr, text_.substr(position));
    // A word at the start of a line need not fit whole. Leaving checked_end alone keeps its
    // letters under the normal checks, so a word longer than the line can break inside.
    if (!at_start) {
      unit.need = std::max<std::int64_t>(unit.need, MeasureWord(position, unit.word_end));
      unit.checked_end = unit.word_end;
    }
  }
  if (ruby_word_end > position) {
    unit.need = std::max<std::int64_t>(unit.need, MeasureWord(position, ruby_word_end));
    unit.checked_end = std::max(unit.checked_end, ruby_word_end);
  }
  return unit;
}

BreakAction LineBreaker::Decide(std::size_t position, std::int32_t x, std::int32_t line_start,
                                std::size_t ruby_word_end) {
  const std::uint32_t code = CodeAt(text_, position);
  // The rest of a trailing run was judged with the character before it (run_end_ stays 0
  // without line rules).
  if (position < run_end_) return Place(code);
  const CharacterMetrics metrics = measure_(position);
  const std::int64_t cursor = x;
  // Nothing follows the last character of a line, so its spacing need not fit.
  const std::int64_t width = metrics.advance - settings_.spacing;
  const bool at_start = x <= line_start;

  if (!settings_.line_rules) {
    // The box is tested as well, because a negative adjust width can make the advance smaller than
    // the box.
    if (at_start || (cursor + width <= box_edge_ && cursor + metrics.box <= box_edge_)) {
      return Place(code);
    }
    return BreakAction::kBreakBefore;
  }
  if (IsSpace(code)) {
    // Dropping leaves after_break_ set, so several leading spaces in a row all disappear; the
    // first placed character ends this.
    if (at_start && after_break_ && settings_.drop_leading_space) {
      last_code_ = code;
      return BreakAction::kDrop;
    }
    // With a space edge of 616, a space of advance 12 ends the line at cursor 606 but not at 604.
    // A space right after the same space is judged like any other character.
    if (!at_start && last_code_ != code && cursor + metrics.advance > space_edge_) {
      last_code_ = code;
      return BreakAction::kBreakAndDrop;
    }
  }

  // Most characters are a unit of their own: no word, no opening bracket, no run after them.
  const std::uint8_t rules = LineRulesOf(code);
  bool alone = ruby_word_end <= position &&
               !(settings_.wrap_latin_words && (rules & kLatinWordRule) && position >= word_end_);
  if (alone && position >= checked_end_) {
    // The list holds no surrogates, so the next character's first unit tells.
    const std::size_t next = CharacterFrom(position + (code > 0xFFFF ? 2 : 1));
    alone = !(rules & kLineEndRule) && (next == kNone || !IsTrailingRunChar(text_[next]));
  }
  // This shortcut can leave the stored positions alone, since a character on its own would not
  // change them.
  if (alone && cursor + width <= fit_edge_ && cursor + metrics.box <= box_edge_) {
    return Place(code);
  }
  const Unit unit = alone ? Unit{width, 0, 0, word_end_, checked_end_}
                          : UnitAt(position, code, width, at_start, ruby_word_end);

  // The character and what hangs after it, as far as the cursor moves over them.
  const std::int64_t whole =
      (unit.hang_end != 0 ? MeasureSpan(position, unit.hang_end) : width) + settings_.spacing;
  // With a fit edge of 616, a hang edge of 640 and no spacing, a character 24 wide at cursor 590
  // reaches 614, and a hanging mark of 24 after it reaches 638, so both stay. At cursor 593 the
  // character alone reaches 617 and fails.
  bool fits = cursor + unit.need <= fit_edge_ && cursor + metrics.box <= box_edge_ &&
              (unit.hang_end == 0 || cursor + whole <= hang_edge_);
  if (!fits && MayBeginHang(position, code)) fits = cursor + whole <= hang_edge_;
  if (!fits && !at_start) return BreakAction::kBreakBefore;
  run_end_ = std::max(run_end_, unit.run_end);
  word_end_ = unit.word_end;
  checked_end_ = unit.checked_end;
  return Place(code);
}

void LineBreaker::OnLineFeed(bool automatic) {
  // Zero means that nothing has been judged yet, so the character that moved down is measured with
  // its whole unit again, and the rest of a broken Latin word counts as a new word.
  run_end_ = 0;
  word_end_ = 0;
  checked_end_ = 0;
  after_break_ = automatic;
}

}  // namespace kve::layout
