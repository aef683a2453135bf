// The stores in which scripts keep records outside their own memory: the message history (the last
// messages a game has shown, with their fields, newest first) and the data queues (lists of
// fixed-size records under numeric ids, newest first, dropping the oldest beyond their capacity).
// They belong to the service layer of the display instructions, which installs them at start-up;
// until then the history holds nothing and no data queue exists. Main thread only.
#pragma once

#include <cstdint>
#include <span>

#include "foundation/engine/result_code.h"
#include "interpreter/services/history_record.h"

namespace kve {

// Results of the data-queue operations.
inline constexpr std::uint32_t kDataQueueOk = 0;
inline constexpr std::uint32_t kNoSuchDataQueue = 1;
// No record at the index; a capacity or record size of 0; a packing flag above 1.
inline constexpr std::uint32_t kDataQueueRefused = 2;

class ScriptDataStores {
 public:
  virtual ~ScriptDataStores() = default;

  // Message history. Index 0 is the newest record.
  // Frees every record; the history then holds at most capacity records.
  virtual void ResetHistory(std::uint32_t capacity) { (void)capacity; }
  virtual std::uint32_t GetHistoryCount() { return 0; }
  // Adds the record as the newest, dropping the oldest when the history is full. 0, or the code
  // of CheckHistoryRecord (nothing added).
  virtual ResultCode AddHistoryRecord(const HistoryRecord& record) {
    return CheckHistoryRecord(record);
  }
  // The same for a record in the history-record form.
  virtual ResultCode AddHistoryRecordFromBlock(
      std::span<const std::uint8_t, kHistoryBlockSize> block) {
    return AddHistoryRecord(ReadHistoryBlock(block));
  }
  // Writes record index in the history-record form (WriteHistoryBlock): 1, or 0 with out
  // untouched when there is no such record.
  virtual std::uint32_t GetHistoryRecord(std::span<std::uint8_t> out, std::uint32_t index,
                                         bool with_reading_list) {
    (void)out, (void)index, (void)with_reading_list;
    return 0;
  }

  // Data queues. A new queue's id goes to id.
  virtual std::uint32_t CreateDataQueue(std::uint32_t& id, std::uint32_t capacity,
                                        std::uint32_t record_size) {
    (void)id, (void)capacity, (void)record_size;
    return kDataQueueRefused;
  }
  virtual std::uint32_t DeleteDataQueue(std::uint32_t id) {
    (void)id;
    return kNoSuchDataQueue;
  }
  virtual std::uint32_t GetDataQueueLength(std::uint32_t& count, std::uint32_t id) {
    (void)count, (void)id;
    return kNoSuchDataQueue;
  }
  // The bytes of one record of the queue (what a push copies and a read writes).
  virtual std::uint32_t GetDataQueueRecordSize(std::uint32_t& size, std::uint32_t id) {
    (void)size, (void)id;
    return kNoSuchDataQueue;
  }
  // record holds the queue's record size.
  virtual std::uint32_t PushDataQueueRecord(std::uint32_t id,
                                            std::span<const std::uint8_t> record) {
    (void)id, (void)record;
    return kNoSuchDataQueue;
  }
  // out holds the queue's record size.
  virtual std::uint32_t ReadDataQueueRecord(std::span<std::uint8_t> out, std::uint32_t id,
                                            std::uint32_t index) {
    (void)out, (void)id, (void)index;
    return kNoSuchDataQueue;
  }
  // Removes up to count records from index first towards the oldest.
  virtual std::uint32_t RemoveDataQueueRecords(std::uint32_t id, std::uint32_t first,
                                               std::uint32_t count) {
    (void)id, (void)first, (void)count;
    return kNoSuchDataQueue;
  }
  // 1 packs the records pushed from now on, 0 stores them as they are.
  virtual std::uint32_t SetDataQueuePacking(std::uint32_t id, std::uint32_t flag) {
    (void)id, (void)flag;
    return kNoSuchDataQueue;
  }
};

// The installed stores; the empty ones above until some are installed (null restores them).
ScriptDataStores& DataStores();
void SetScriptDataStores(ScriptDataStores* stores);

}  // namespace kve
