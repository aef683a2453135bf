// The data queues: lists of fixed-size records under numeric ids, newest record first, keeping at
// most a maximum number of records (older ones are dropped). Each record is stored packed (zero
// runs) or as it is, as its queue was set when it was pushed, and is read back by its own form.
// Ids keep counting for the whole run, across restarts. Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <list>
#include <span>
#include <vector>

namespace kve {

class DataQueues {
 public:
  // Results as the data-queue operations of the script data stores give them.
  std::uint32_t Create(std::uint32_t& id, std::uint32_t capacity, std::uint32_t record_size);
  std::uint32_t Delete(std::uint32_t id);
  std::uint32_t Length(std::uint32_t& count, std::uint32_t id) const;
  std::uint32_t RecordSize(std::uint32_t& size, std::uint32_t id) const;
  std::uint32_t Push(std::uint32_t id, std::span<const std::uint8_t> record);
  std::uint32_t Read(std::span<std::uint8_t> out, std::uint32_t id, std::uint32_t index) const;
  std::uint32_t Remove(std::uint32_t id, std::uint32_t first, std::uint32_t count);
  std::uint32_t SetPacking(std::uint32_t id, std::uint32_t flag);
  void DeleteAll();

 private:
  struct Record {
    bool packed;
    std::vector<std::uint8_t> bytes;
  };
  struct Queue {
    std::uint32_t id;
    std::uint32_t capacity;
    std::uint32_t record_size;
    bool packing = true;
    std::deque<Record> records;  // newest first
  };
  Queue* Find(std::uint32_t id);
  const Queue* Find(std::uint32_t id) const;

  std::uint32_t last_id_ = 0;
  std::list<Queue> queues_;  // newest first
};

}  // namespace kve
