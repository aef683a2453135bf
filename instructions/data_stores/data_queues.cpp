/*
 * Holds the queues in a linked list and answers each operation with a result code. Except for
 * Create and DeleteAll, an operation first looks its queue up by id and gives kNoSuchDataQueue
 * when there is none. Push cuts a record to the queue's record size, packs it if the queue says so
 * and puts it in front; Read goes by the flag stored with that record. Index 0 is therefore the
 * newest record, and each push moves the others up by one.
 */
#include "instructions/data_stores/data_queues.h"

#include <algorithm>
#include <cstring>

#include "instructions/data_stores/zero_run_packing.h"
#include "interpreter/services/script_data_stores.h"

namespace kve {

// The pointer stays valid while other queues come and go, since list nodes don't move; it ends
// with its own queue.
DataQueues::Queue* DataQueues::Find(std::uint32_t id) {
  const auto it = std::find_if(queues_.begin(), queues_.end(),
                               [id](const Queue& queue) { return queue.id == id; });
  return it != queues_.end() ? &*it : nullptr;
}

const DataQueues::Queue* DataQueues::Find(std::uint32_t id) const {
  // Shares the one search; the cast does no harm because Find changes nothing.
  return const_cast<DataQueues*>(this)->Find(id);
}

std::uint32_t DataQueues::Create(std::uint32_t& id, std::uint32_t capacity,
                                 std::uint32_t record_size) {
  // With both at least 1, a queue has room for a record and a record for a byte.
  if (capacity == 0 || record_size == 0) return kDataQueueRefused;
  // The counter goes up first, so the first id is 1. New queues start with packing on.
  queues_.push_front({++last_id_, capacity, record_size, true, {}});
  id = last_id_;
  return kDataQueueOk;
}

std::uint32_t DataQueues::Delete(std::uint32_t id) {
  const auto it = std::find_if(queues_.begin(), queues_.end(),
                               [id](const Queue& queue) { return queue.id == id; });
  if (it == queues_.end()) return kNoSuchDataQueue;
  queues_.erase(it);
  return kDataQueueOk;
}

std::uint32_t DataQueues::Length(std::uint32_t& count, std::uint32_t id) const {
  const Queue* queue = Find(id);
  if (queue == nullptr) return kNoSuchDataQueue;
  count = static_cast<std::uint32_t>(queue->records.size());
  return kDataQueueOk;
}

std::uint32_t DataQueues::RecordSize(std::uint32_t& size, std::uint32_t id) const {
  const Queue* queue = Find(id);
  if (queue == nullptr) return kNoSuchDataQueue;
  size = queue->record_size;
  return kDataQueueOk;
}

std::uint32_t DataQueues::Push(std::uint32_t id, std::span<const std::uint8_t> record) {
  Queue* queue = Find(id);
  if (queue == nullptr) return kNoSuchDataQueue;
  // A longer record is cut to the record size; a shorter one keeps its own length.
  record = record.first(std::min<std::size_t>(record.size(), queue->record_size));
  // The flag is stored with the bytes, so a later SetPacking leaves older records readable.
  Record stored{queue->packing, queue->packing
                                    ? PackZeroRuns(record)
                                    : std::vector<std::uint8_t>(record.begin(), record.end())};
  queue->records.push_front(std::move(stored));
  // Shrinking drops from the back, where the oldest are: with capacity 3, the fourth push removes
  // the first record.
  if (queue->records.size() > queue->capacity) queue->records.resize(queue->capacity);
  return kDataQueueOk;
}

std::uint32_t DataQueues::Read(std::span<std::uint8_t> out, std::uint32_t id,
                               std::uint32_t index) const {
  const Queue* queue = Find(id);
  if (queue == nullptr) return kNoSuchDataQueue;
  if (index >= queue->records.size()) return kDataQueueRefused;
  const Record& record = queue->records[index];
  out = out.first(std::min<std::size_t>(out.size(), queue->record_size));
  if (record.packed) {
    UnpackZeroRuns(out, record.bytes);
  } else {
    // Copies no more than either side holds: a 10-byte record read into 16 bytes leaves the last 6
    // as they were.
    std::memcpy(out.data(), record.bytes.data(), std::min(out.size(), record.bytes.size()));
  }
  return kDataQueueOk;
}

std::uint32_t DataQueues::Remove(std::uint32_t id, std::uint32_t first, std::uint32_t count) {
  Queue* queue = Find(id);
  if (queue == nullptr) return kNoSuchDataQueue;
  if (first >= queue->records.size()) return kDataQueueRefused;
  // A count past the end is cut: with 5 records, first 3 and count 10 remove records 3 and 4, the
  // two oldest. Count 0 removes nothing and still succeeds.
  const std::size_t end = std::min<std::size_t>(queue->records.size(), std::size_t{first} + count);
  queue->records.erase(queue->records.begin() + first, queue->records.begin() + end);
  return kDataQueueOk;
}

std::uint32_t DataQueues::SetPacking(std::uint32_t id, std::uint32_t flag) {
  Queue* queue = Find(id);
  if (queue == nullptr) return kNoSuchDataQueue;
  if (flag > 1) return kDataQueueRefused;
  queue->packing = flag == 1;
  return kDataQueueOk;
}

// Leaves last_id_ alone, so new queues go on from the last number instead of taking over ids a
// script may still hold.
void DataQueues::DeleteAll() { queues_.clear(); }

}  // namespace kve
