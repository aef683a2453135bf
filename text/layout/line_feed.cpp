/*
 * Keeps the start and largest font size of the line being laid out, and settles its records when
 * it closes. FeedLine and Finish share EndLine, so the last line, which no feed closes, gets its
 * height and shifts from Finish. Records must be appended at the end of the list, and the
 * remembered one must stay in it.
 */
#include "text/layout/line_feed.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "text/layout/layout_results.h"

namespace kve::layout {
namespace {

GlyphRecordList::iterator LastRecord(GlyphRecordList* records) {
  return records->empty() ? records->end() : std::prev(records->end());
}

}  // namespace

LineTracker::LineTracker(GlyphRecordList* records, const LineFeedSettings& settings)
    : records_(records),
      settings_(settings),
      before_line_(LastRecord(records)),
      largest_size_(settings.current_size) {}

void LineTracker::GrowLargestSize(std::int32_t size) {
  largest_size_ = std::max(largest_size_, size);
}

std::int32_t LineTracker::EndLine() {
  // With pitch 30, base size 24 and largest size 32, the line is 38 high and its size 24
  // characters move down 8.
  const std::int32_t extra = settings_.size_aware && largest_size_ > settings_.base_size
                                 ? largest_size_ - settings_.base_size
                                 : 0;
  const std::int32_t height = settings_.line_pitch + extra;
  if (settings_.size_aware) {
    heights_.push_back(static_cast<std::uint32_t>(height));
    // end() means no record came before the line, so it starts at the list's first one.
    auto it = before_line_ == records_->end() ? records_->begin() : std::next(before_line_);
    for (; it != records_->end(); ++it) {
      const auto size = static_cast<std::int32_t>(it->font_size);
      if (it->type != kRecordCharacter || size >= largest_size_) continue;
      it->y += largest_size_ - size;
      it->shadow_y += largest_size_ - size;
    }
  }
  before_line_ = LastRecord(records_);
  return height;
}

std::int32_t LineTracker::FeedLine(std::int32_t* cursor_x, std::int32_t* cursor_y,
                                   std::int32_t line_start_x, std::int32_t current_size) {
  const std::int32_t height = EndLine();
  *cursor_x = line_start_x;
  *cursor_y += height;
  ++line_count_;
  // Reset only after EndLine, which still needs the finished line's size.
  largest_size_ = current_size;
  return height;
}

std::uint32_t LineTracker::Finish() {
  EndLine();
  if (!settings_.size_aware) return line_count_;
  LayoutResults* results = GetLayoutResults();
  return results != nullptr ? results->Store(std::move(heights_)) : 0;
}

}  // namespace kve::layout
