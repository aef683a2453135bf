// The message history: the last messages a game has shown, each with nine values and its texts,
// newest first, holding at most its capacity (the oldest record goes when a new one comes). It
// starts, and is emptied at every restart, with capacity 0, in which it keeps nothing. Main
// thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <span>

#include "interpreter/services/history_record.h"

namespace kve {

class MessageHistory {
 public:
  void Reset(std::uint32_t capacity);
  std::uint32_t Count() const { return static_cast<std::uint32_t>(records_.size()); }
  // 0, or the code of the first text too long for its field (nothing added).
  ResultCode Add(const HistoryRecord& record);
  // 1 with record index in the history-record form, or 0 (out untouched) without that record.
  std::uint32_t Get(std::span<std::uint8_t> out, std::uint32_t index, bool with_reading_list) const;

 private:
  std::uint32_t capacity_ = 0;
  std::deque<HistoryRecord> records_;  // newest first
};

}  // namespace kve
