#include "text/messages/glyph_reveal.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace kve::messages {
namespace {

std::uint32_t FadeLevel(std::uint64_t progress, std::uint32_t length) {
  if (length == 0) return 0;
  return static_cast<std::uint32_t>(256 - std::min<std::uint64_t>(progress * 256 / length, 256));
}

// What a record shows in a step: drawn partly, or done (an event posts, a character is drawn
// fully), and the pass at which that happens.
struct Action {
  std::uint64_t pass = 0;
  layout::GlyphRecord* record = nullptr;
  bool partly = false;
  std::uint32_t level = 0;
};

void Run(const Action& action, RevealSink* sink) {
  layout::GlyphRecord& record = *action.record;
  if (action.partly) {
    sink->DrawPartly(record, action.level);
  } else if (record.type == layout::kRecordEvent) {
    sink->PostEvent(static_cast<std::uint32_t>(record.x), static_cast<std::uint32_t>(record.y));
  } else {
    sink->DrawFully(record);
  }
}

// k passes over one record (k > 0, not instant); what it shows, if anything.
std::optional<Action> StepRecord(layout::GlyphRecord* record, std::uint64_t k,
                                 std::uint32_t fade_time) {
  std::uint64_t left = k;
  if (record->start_time > 0) {
    const std::uint64_t waited = std::min<std::uint64_t>(record->start_time, left);
    record->start_time -= static_cast<std::uint32_t>(waited);
    left -= waited;
    if (record->start_time > 0) return std::nullopt;
    record->fade_step = 0;
    record->fade_length = fade_time;
  }
  if (left == 0) return std::nullopt;
  // An event does not fade: it is due at once.
  const std::uint64_t fade_left =
      record->type == layout::kRecordEvent
          ? 0
          : record->fade_length - std::min(record->fade_step, record->fade_length);
  if (left <= fade_left) {
    // The last pass still fades: it draws at the step before its own increment.
    record->fade_step += static_cast<std::uint32_t>(left - 1);
    const Action action{k, record, true, FadeLevel(record->fade_step, record->fade_length)};
    ++record->fade_step;
    return action;
  }
  record->fade_step += static_cast<std::uint32_t>(fade_left);
  record->done = 1;
  return Action{k - left + fade_left + 1, record, false, 0};
}

}  // namespace

bool AllRevealed(const layout::GlyphRecordList& records) {
  return std::all_of(records.begin(), records.end(),
                     [](const layout::GlyphRecord& record) { return record.done != 0; });
}

bool RevealStepped(layout::GlyphRecordList* records, std::uint64_t passes, bool instant,
                   std::uint32_t fade_time, RevealSink* sink) {
  std::vector<Action> actions;
  for (layout::GlyphRecord& record : *records) {
    if (record.done != 0) continue;
    if (instant) {
      record.done = 1;
      actions.push_back(Action{1, &record, false, 0});
    } else if (passes > 0) {
      if (const std::optional<Action> action = StepRecord(&record, passes, fade_time)) {
        actions.push_back(*action);
      }
    }
  }
  // As the passes would show them: pass by pass, in list order within a pass.
  std::stable_sort(actions.begin(), actions.end(),
                   [](const Action& a, const Action& b) { return a.pass < b.pass; });
  for (const Action& action : actions) Run(action, sink);
  return AllRevealed(*records);
}

bool RevealElapsed(layout::GlyphRecordList* records, std::uint64_t t, bool instant, bool keep_layer,
                   RevealSink* sink) {
  for (layout::GlyphRecord& record : *records) {
    if (!instant && record.start_time > t) continue;
    if (record.done != 0) {
      if (keep_layer && record.type != layout::kRecordEvent) sink->DrawFully(record);
      continue;
    }
    const std::uint64_t elapsed = t - std::min<std::uint64_t>(record.start_time, t);
    if (!instant && record.type != layout::kRecordEvent && elapsed < record.fade_length) {
      sink->DrawPartly(record, FadeLevel(elapsed, record.fade_length));
    } else {
      record.done = 1;
      Run(Action{0, &record, false, 0}, sink);
    }
  }
  return AllRevealed(*records);
}

}  // namespace kve::messages
