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

LineBreaker::TrailingRun LineBreaker::RunAfter(std::size_t position) const {
  TrailingRun run;
  std::size_t count = 0;
  std::size_t last = kNone;
  std::size_t p = NextCharacter(position);
  for (; p != kNone && IsTrailingRunChar(CodeAt(text_, p)); p = NextCharacter(p)) {
    ++count;
    last = p;
    // The part up to the run's last character that may begin a line must fit.
    if (!IsLineStartForbiddenEx(CodeAt(text_, p))) run.fit_end = p + UnitsAt(text_, p);
  }
  // A lone quote closes a run only before a space or the end.
  if (count == 0 ||
      (count == 1 && IsQuote(CodeAt(text_, last)) && p != kNone && !IsSpace(CodeAt(text_, p)))) {
    return TrailingRun{};
  }
  run.end = last + UnitsAt(text_, last);
  return run;
}

std::int32_t LineBreaker::MeasureWord(std::size_t first, std::size_t end) const {
  std::size_t last = first;
  for (std::size_t p = first; p != kNone && p < end; p = NextCharacter(p)) last = p;
  return MeasureSpan(first, std::max(end, RunAfter(last).fit_end));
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
  std::size_t checked_end = checked_end_;
  if (position >= checked_end_) {
    if (IsLineEndForbidden(code)) {
      if (const std::size_t next = NextCharacter(position); next != kNone) {
        need = std::max<std::int64_t>(need, MeasureSpan(position, next + UnitsAt(text_, next)));
      }
    }
    const TrailingRun run = RunAfter(position);
    if (run.end != 0) {
      run_end = run.end;
      if (run.fit_end != 0) need = std::max<std::int64_t>(need, MeasureSpan(position, run.fit_end));
      if (run.fit_end != run.end) hang_end = run.end;
    }
  }
  if (settings_.wrap_latin_words && IsLatinWordChar(code) && position >= word_end_) {
    word_end = position + CopyLatinWord(nullptr, text_.substr(position));
    if (!at_start) {
      need = std::max<std::int64_t>(need, MeasureWord(position, word_end));
      checked_end = word_end;
    }
  }
  if (ruby_word_end > position) {
    need = std::max<std::int64_t>(need, MeasureWord(position, ruby_word_end));
    checked_end = std::max(checked_end, ruby_word_end);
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
  checked_end_ = checked_end;
  return Place(code);
}

void LineBreaker::OnLineFeed(bool automatic) {
  run_end_ = 0;
  word_end_ = 0;
  checked_end_ = 0;
  after_break_ = automatic;
}

}  // namespace kve::layout
