// The break decision of the horizontal message layout: for one character at a time, whether it
// stays on the current line, starts the next one or is dropped. The layout walks its text and
// asks before it places each character; the breaker looks ahead in the same text (skipping
// tags) and measures what it needs through the layout's own measuring callback, so the rules
// hold whatever font or boxes the layout uses.
//
// With line rules, the width that must fit before the right edge R less the hang allowance H
// grows with what has to stay together: an opening bracket and the character after it, a
// character and the run of closing characters after it (the part of the run after its last
// character that may begin a line can hang past R - H), a Latin word (whole, unless it starts
// the line), a dictionary word whose reading is shown. A character that may not begin a line
// can itself hang into the allowance. A space that would end past R - font size + 1 ends the
// line and is dropped. Without line rules a character only has to fit before R + 1.
//
// A character at the start of a line always stays, so a unit longer than a line breaks where
// it must. After a line feed the layout asks again for the character that moved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "text/layout/utf16_text.h"

namespace kve::layout {

// A character's box on the line and its advance (box, adjust width and character spacing).
struct CharacterMetrics {
  std::int32_t box = 0;
  std::int32_t advance = 0;
};
// The metrics of the character at a position of the text, in the layout's current font.
using MeasureCharacter = std::function<CharacterMetrics(std::size_t position)>;

struct LineBreakSettings {
  std::int32_t right = 0;           // R: the text rectangle's right edge (inclusive)
  std::int32_t hang_allowance = 0;  // H: kept free for hanging characters (line rules only)
  std::int32_t spacing = 0;         // the character spacing inside every advance
  std::int32_t font_size = 0;
  bool line_rules = true;
  bool hang_to_edge = true;         // hanging characters may reach R (else R - H)
  bool drop_leading_space = false;  // drop a space that begins a line after a break
  bool wrap_latin_words = true;
};

enum class BreakAction {
  kPlace,         // the character stays on the line
  kBreakBefore,   // feed a line, then ask again for the same character
  kDrop,          // the character is not laid out
  kBreakAndDrop,  // feed a line; the character is not laid out
};

class LineBreaker {
 public:
  // The text is the layout's UTF-16 text with its tags; it must outlive the breaker.
  LineBreaker(std::u16string_view text, const LineBreakSettings& settings,
              MeasureCharacter measure);

  // Decides the character at the position with the cursor at x on a line that starts at
  // line_start. ruby_word_end is the end (exclusive) of a dictionary word that begins at the
  // position and whose reading is shown, else 0.
  BreakAction Decide(std::size_t position, std::int32_t x, std::int32_t line_start,
                     std::size_t ruby_word_end = 0);
  // Tells the breaker that a line was fed: automatic for a break it asked for, else for a line
  // feed of the text. The characters after it are judged afresh.
  void OnLineFeed(bool automatic);

  // The width of the laid-out characters from first to before end (tags skipped): their
  // advances less the trailing character spacing.
  std::int32_t MeasureSpan(std::size_t first, std::size_t end) const;
  // The position of the next laid-out character after the one at the position, skipping tags
  // and control codes; npos at the end of the text or at a line feed.
  std::size_t NextCharacter(std::size_t position) const {
    return CharacterFrom(position + UnitsAt(text_, position));
  }

 private:
  // The run of closing characters that starts at the position (npos: the end of the text): its
  // end and the end of the part that must fit (0 when the whole run may hang); both 0 without a
  // run.
  struct TrailingRun {
    std::size_t end = 0;
    std::size_t fit_end = 0;
  };
  TrailingRun RunFrom(std::size_t first) const;
  // What must fit before the hang allowance with the character (need), the run after it and the
  // part of it that hangs, and where the Latin word and the words measured whole end.
  struct Unit {
    std::int64_t need = 0;
    std::size_t run_end = 0;
    std::size_t hang_end = 0;
    std::size_t word_end = 0;
    std::size_t checked_end = 0;
  };
  Unit UnitAt(std::size_t position, std::uint32_t code, std::int64_t width, bool at_start,
              std::size_t ruby_word_end) const;
  // The first laid-out character from the position on (itself if it is one), as NextCharacter.
  std::size_t CharacterFrom(std::size_t position) const {
    // Most characters follow the one before them directly.
    if (position < text_.size() && text_[position] >= 14 && text_[position] != u'<') {
      return position;
    }
    return SkipToCharacter(position);
  }
  std::size_t SkipToCharacter(std::size_t position) const;
  // The width of a word and of the part of the run after it that must stay with it.
  std::int32_t MeasureWord(std::size_t first, std::size_t end) const;
  bool FollowedByBreak(std::size_t position) const;
  bool MayBeginHang(std::size_t position, std::uint32_t code) const;
  BreakAction Place(std::uint32_t code);

  std::u16string_view text_;
  LineBreakSettings settings_;
  MeasureCharacter measure_;
  // The edges the cursor is measured against: R + 1, R - H + 1, the reach of hanging characters
  // and the line end past which a space ends the line.
  std::int64_t box_edge_;
  std::int64_t fit_edge_;
  std::int64_t hang_edge_;
  std::int64_t space_edge_;
  // The characters before these positions were judged with the unit they belong to.
  std::size_t run_end_ = 0;      // a trailing run: not checked again
  std::size_t word_end_ = 0;     // a Latin word: no new word starts inside it
  std::size_t checked_end_ = 0;  // a word measured whole: only the character's own fit
  std::uint32_t last_code_ = 0;
  bool after_break_ = false;
};

}  // namespace kve::layout
