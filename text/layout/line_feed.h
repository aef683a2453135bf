// The lines of one horizontal layout: each line feed (a line feed of the text or a break) moves
// the cursor to the start of the next line, one line pitch down. With size-aware line heights a
// line whose largest font size passes the base size is that much taller, its smaller characters
// move down to share its bottom, and the height of every line is kept; the layout then reports
// the id of the stored heights (text/layout/layout_results.h) instead of its line count.
#pragma once

#include <cstdint>
#include <vector>

#include "text/layout/glyph_records.h"

namespace kve::layout {

struct LineFeedSettings {
  std::int32_t line_pitch = 0;
  std::int32_t base_size = 0;     // the window font's size
  std::int32_t current_size = 0;  // the size in effect when the layout begins
  bool size_aware = false;
};

class LineTracker {
 public:
  // The records of the layout so far are not part of its first line.
  LineTracker(GlyphRecordList* records, const LineFeedSettings& settings);

  // A size tag: the line's largest size grows to the size.
  void GrowLargestSize(std::int32_t size);
  // The largest-size tag: the line's largest size becomes the size.
  void SetLargestSize(std::int32_t size) { largest_size_ = size; }
  std::int32_t largest_size() const { return largest_size_; }

  // Ends the current line: the cursor goes to (line_start_x, y + the line's height), and the
  // next line's largest size starts at the current size. Returns the height.
  std::int32_t FeedLine(std::int32_t* cursor_x, std::int32_t* cursor_y, std::int32_t line_start_x,
                        std::int32_t current_size);
  // Ends the last line: the line count, or with size-aware heights the id of the stored heights
  // (0 when they cannot be stored).
  std::uint32_t Finish();
  std::uint32_t line_count() const { return line_count_; }

 private:
  std::int32_t EndLine();

  GlyphRecordList* records_;
  LineFeedSettings settings_;
  GlyphRecordList::iterator before_line_;  // the last record before the line; end() for none
  std::int32_t largest_size_;
  std::uint32_t line_count_ = 1;
  std::vector<std::uint32_t> heights_;
};

}  // namespace kve::layout
