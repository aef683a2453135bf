// The script data stores of the display instructions' service layer: the message history, the
// data queues and the string lists behind the interface through which the interpreter's
// instructions reach them. The engine installs them at start-up.
#pragma once

#include "instructions/data_stores/data_queues.h"
#include "instructions/data_stores/message_history.h"
#include "instructions/data_stores/string_lists.h"
#include "interpreter/services/script_data_stores.h"

namespace kve {

// Passes each call to one of three members and returns the answer unchanged; the checks and limits
// are in the members. These share nothing, so emptying one store leaves the other two as they are,
// and the same id can name both a queue and a string list.
class ScriptDataServices : public ScriptDataStores {
 public:
  // Drops the stored records as well as setting the capacity, even when the capacity stays the
  // same.
  void ResetHistory(std::uint32_t capacity) override { history_.Reset(capacity); }
  std::uint32_t GetHistoryCount() override { return history_.Count(); }
  ResultCode AddHistoryRecord(const HistoryRecord& record) override { return history_.Add(record); }
  // Index 0 is the newest record, so a record's index grows with each one added after it.
  std::uint32_t GetHistoryRecord(std::span<std::uint8_t> out, std::uint32_t index,
                                 bool with_reading_list) override {
    return history_.Get(out, index, with_reading_list);
  }

  // The id is set only on success; a capacity or record size of 0 is refused.
  std::uint32_t CreateDataQueue(std::uint32_t& id, std::uint32_t capacity,
                                std::uint32_t record_size) override {
    return queues_.Create(id, capacity, record_size);
  }
  std::uint32_t DeleteDataQueue(std::uint32_t id) override { return queues_.Delete(id); }
  std::uint32_t GetDataQueueLength(std::uint32_t& count, std::uint32_t id) override {
    return queues_.Length(count, id);
  }
  std::uint32_t GetDataQueueRecordSize(std::uint32_t& size, std::uint32_t id) override {
    return queues_.RecordSize(size, id);
  }
  // A full queue takes the record and loses its oldest one, with the same result as any other
  // push.
  std::uint32_t PushDataQueueRecord(std::uint32_t id,
                                    std::span<const std::uint8_t> record) override {
    return queues_.Push(id, record);
  }
  std::uint32_t ReadDataQueueRecord(std::span<std::uint8_t> out, std::uint32_t id,
                                    std::uint32_t index) override {
    return queues_.Read(out, id, index);
  }
  // Later records move down to close the gap, so indexes past the removed range change.
  std::uint32_t RemoveDataQueueRecords(std::uint32_t id, std::uint32_t first,
                                       std::uint32_t count) override {
    return queues_.Remove(id, first, count);
  }
  // Takes 0 or 1 and affects only records pushed afterwards.
  std::uint32_t SetDataQueuePacking(std::uint32_t id, std::uint32_t flag) override {
    return queues_.SetPacking(id, flag);
  }
  void DeleteAllDataQueues() override { queues_.DeleteAll(); }

  ResultCode CreateStringList(std::uint32_t& id, std::uint32_t capacity) override {
    return lists_.Create(id, capacity);
  }
  ResultCode DeleteStringList(std::uint32_t id) override { return lists_.Delete(id); }
  // On success the old contents of entries are replaced, not added to; for an unknown id they
  // stay.
  ResultCode GetStringListEntries(std::vector<IndexedDataTable::UsedSlot>& entries,
                                  std::uint32_t id) override {
    return lists_.Entries(entries, id);
  }
  ResultCode GetStringListEntry(std::span<std::uint8_t> out, std::uint32_t& size, std::uint32_t id,
                                std::uint32_t index) override {
    return lists_.Get(out, size, id, index);
  }
  ResultCode RemoveStringListEntry(std::uint32_t id, std::uint32_t index) override {
    return lists_.Remove(id, index);
  }
  // A null out_index stores at the given index; otherwise the table's Add is used and the index it
  // leaves is reported through out_index.
  ResultCode PutStringListEntry(std::uint32_t* out_index, std::uint32_t id, std::uint32_t index,
                                std::span<const std::uint8_t> data) override {
    return lists_.Put(out_index, id, index, data);
  }
  // Numbering starts again at 1 here, while DeleteAllDataQueues lets it run on.
  void DeleteAllStringLists() override { lists_.DeleteAll(); }

 private:
  // The stores are held by value, so they live exactly as long as this object.
  MessageHistory history_;
  DataQueues queues_;
  StringLists lists_;
};

// Installs the engine's one set of stores (empty, the history with capacity 0).
void InstallScriptDataServices();

}  // namespace kve
