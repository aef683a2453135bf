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

LineBreaker::LineBreaker(std::u16string_view text, const LineBreakSettings& settings,
                         MeasureCharacter measure)
    : text_(text), settings_(settings), measure_(std::move(measure)) {}

std::size_t LineBreaker::NextCharacter(std::size_t position) const {
  std::size_t p = position + UnitsAt(text_, position);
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
  return static_cast<std::int32_t>(width - settings_.spacing);
}

bool LineBreaker::FollowedByBreak(std::size_t position) const {
  const std::size_t next = NextCharacter(position);
  return next == kNone || IsSpace(CodeAt(text_, next));
}

bool LineBreaker::MayBeginHang(std::size_t position, std::uint32_t code) const {
  return IsLineStartForbiddenEx(code) && (!IsQuote(code) || FollowedByBreak(position));
}

BreakAction LineBreaker::Place(std::uint32_t code) {
  last_code_ = code;
  after_break_ = false;
  return BreakAction::kPlace;
}

BreakAction LineBreaker::Decide(std::size_t position, std::int32_t x, std::int32_t line_start,
                                std::size_t ruby_word_end) {
  const std::uint32_t code = CodeAt(text_, position);
  const CharacterMetrics metrics = measure_(position);
  const std::int64_t cursor = x;
  const std::int64_t right = settings_.right;
  const std::int64_t width = metrics.advance - settings_.spacing;
  const bool at_start = x <= line_start;

  if (!settings_.line_rules) {
    if (at_start || (cursor + width <= right + 1 && cursor + metrics.box <= right + 1)) {
      return Place(code);
    }
    return BreakAction::kBreakBefore;
  }
  if (position < run_end_) return Place(code);
  if (IsSpace(code)) {
    if (at_start && after_break_ && settings_.drop_leading_space) {
      last_code_ = code;
      return BreakAction::kDrop;
    }
    if (!at_start && last_code_ != code &&
        cursor + metrics.advance > right - settings_.font_size + 1) {
      last_code_ = code;
      return BreakAction::kBreakAndDrop;
    }
  }

  // What must fit before the hang allowance, and the hanging part of a trailing run.
  std::int64_t need = width;
  std::size_t run_end = 0;
  std::size_t hang_end = 0;
  std::size_t word_end = word_end_;
  if (position >= word_end_) {
    if (IsLineEndForbidden(code)) {
      if (const std::size_t next = NextCharacter(position); next != kNone) {
        need = std::max<std::int64_t>(need, MeasureSpan(position, next + UnitsAt(text_, next)));
      }
    }
    std::size_t count = 0;
    std::size_t last = kNone;
    std::size_t last_fixed = kNone;  // the run's last character that may begin a line
    std::size_t p = NextCharacter(position);
    for (; p != kNone && IsTrailingRunChar(CodeAt(text_, p)); p = NextCharacter(p)) {
      ++count;
      last = p;
      if (!IsLineStartForbiddenEx(CodeAt(text_, p))) last_fixed = p;
    }
    // A lone quote closes a run only before a space or the end.
    if (count == 1 && IsQuote(CodeAt(text_, last)) && p != kNone && !IsSpace(CodeAt(text_, p))) {
      count = 0;
    }
    if (count > 0) {
      run_end = last + UnitsAt(text_, last);
      if (last_fixed != kNone) {
        need = std::max<std::int64_t>(
            need, MeasureSpan(position, last_fixed + UnitsAt(text_, last_fixed)));
      }
      if (last_fixed != last) hang_end = run_end;
    }
    if (settings_.wrap_latin_words && IsLatinWordChar(code)) {
      word_end = position + CopyLatinWord(nullptr, text_.substr(position));
      if (!at_start) need = std::max<std::int64_t>(need, MeasureSpan(position, word_end));
    }
  }
  if (ruby_word_end > position) {
    need = std::max<std::int64_t>(need, MeasureSpan(position, ruby_word_end));
    word_end = std::max(word_end, ruby_word_end);
  }

  // The character and what hangs after it, as far as the cursor moves over them.
  const std::int64_t whole =
      (hang_end != 0 ? MeasureSpan(position, hang_end) : width) + settings_.spacing;
  const std::int64_t hang_edge =
      right - (settings_.hang_to_edge ? 0 : settings_.hang_allowance) + 1;
  bool fits = cursor + need <= right - settings_.hang_allowance + 1 &&
              cursor + metrics.box <= right + 1 && (hang_end == 0 || cursor + whole <= hang_edge);
  if (!fits && MayBeginHang(position, code)) fits = cursor + whole <= hang_edge;
  if (!fits && !at_start) return BreakAction::kBreakBefore;
  run_end_ = std::max(run_end_, run_end);
  word_end_ = word_end;
  return Place(code);
}

void LineBreaker::OnLineFeed(bool automatic) {
  run_end_ = 0;
  word_end_ = 0;
  after_break_ = automatic;
}

}  // namespace kve::layout
