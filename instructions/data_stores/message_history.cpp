/*
 * Checks each record before putting it at the front of a deque, and writes stored records out by
 * index.
 */
#include "instructions/data_stores/message_history.h"

namespace kve {

void MessageHistory::Reset(std::uint32_t capacity) {
  records_.clear();
  capacity_ = capacity;
}

ResultCode MessageHistory::Add(const HistoryRecord& record) {
  const ResultCode code = CheckHistoryRecord(record);
  if (code != kResultOk) return code;
  records_.push_front(record);
  // Dropping after the insert also covers capacity 0: the new record goes at once, and Add still
  // succeeds.
  if (records_.size() > capacity_) records_.pop_back();
  return kResultOk;
}

std::uint32_t MessageHistory::Get(std::span<std::uint8_t> out, std::uint32_t index,
                                  bool with_reading_list) const {
  if (index >= records_.size()) return 0;
  WriteHistoryBlock(out, records_[index], with_reading_list);
  return 1;
}

}  // namespace kve
