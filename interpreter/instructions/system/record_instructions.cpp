// The message history and the data queues ($8090-$809F): the stores belong to the display
// instructions' services; these handlers check what scripts pass and end the script over a text
// too long for its field or a history index out of range.
#include <array>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "interpreter/instructions/system/system_instructions.h"
#include "interpreter/instructions/system/system_operands.h"
#include "interpreter/memory/script_memory.h"
#include "interpreter/services/script_data_stores.h"
#include "interpreter/vm/fatal_error.h"
#include "interpreter/vm/vm_thread.h"

namespace kve {
namespace {

// The messages for a text too long for its field, in the order of the codes of
// CheckHistoryRecord: archive name, file name, name, message, reading list.
using LengthMessages = std::array<const char*, 5>;

// The texts given one by one (never a reading list), and the texts of a record in the
// history-record form.
constexpr LengthMessages kGivenTextMessages = {
    "指定されたアーカイブ名は%d文字を超えています", "指定されたファイル名は%d文字を超えています",
    "指定された名前は%d文字を超えています", "指定されたメッセージは%d文字を超えています", nullptr};
constexpr LengthMessages kFormTextMessages = {
    "アーカイブ名が%d文字を超えています", "ファイル名が%d文字を超えています",
    "名前が%d文字を超えています", "メッセージが%d文字を超えています",
    "読み仮名リストが%d文字を超えています"};
constexpr std::array<HistoryBlockField, 5> kTextFields = {kHistoryArchiveField, kHistoryFileField,
                                                          kHistoryNameField, kHistoryMessageField,
                                                          kHistoryReadingField};

// Ends the script when a text of the record does not fit its field.
void CheckTextLengths(CThread& t, const HistoryRecord& record, const LengthMessages& messages) {
  const ResultCode code = CheckHistoryRecord(record);
  if (code == kResultOk) return;
  const std::size_t which = code - kHistoryArchiveNameTooLong;
  ReportFatalScriptErrorF(t, messages[which], static_cast<int>(kTextFields[which].size - 1));
}

std::uint32_t ResetHistory(CThread& t) {
  DataStores().ResetHistory(t.Pop());
  return kHandlerNext;
}

std::uint32_t HistoryCount(CThread& t) {
  t.Push(DataStores().GetHistoryCount());
  return kHandlerNext;
}

std::uint32_t AddHistory(CThread& t) {
  HistoryRecord record;
  record.message = PopString(t);
  record.name = PopOptionalString(t);
  record.file_name = PopOptionalString(t);
  record.archive_name = PopOptionalString(t);
  for (std::size_t i = record.values.size(); i > 0; --i) record.values[i - 1] = t.Pop();
  CheckTextLengths(t, record, kGivenTextMessages);
  DataStores().AddHistoryRecord(record);
  return kHandlerNext;
}

std::uint32_t AddHistoryFromForm(CThread& t) {
  const std::span<const std::uint8_t, kHistoryBlockSize> block(
      AccessScriptMemory(t.Pop(), kHistoryBlockSize, t), kHistoryBlockSize);
  CheckTextLengths(t, ReadHistoryBlock(block), kFormTextMessages);
  DataStores().AddHistoryRecordFromBlock(block);
  return kHandlerNext;
}

std::uint32_t ReadHistory(CThread& t, bool with_reading_list) {
  const std::uint32_t index = t.Pop();
  const std::uint32_t pout = t.Pop();
  if (index >= DataStores().GetHistoryCount()) {
    ReportFatalScriptErrorF(t, "無効なヒストリインデックス [ %d ] が指定されました",
                            static_cast<std::int32_t>(index));
  }
  const std::size_t size = with_reading_list ? kHistoryBlockSize : kHistoryBlockHeadSize;
  DataStores().GetHistoryRecord({AccessScriptMemory(pout, size, t), size}, index,
                                with_reading_list);
  t.Push(1);
  return kHandlerNext;
}

std::uint32_t ReadHistoryHead(CThread& t) { return ReadHistory(t, false); }
std::uint32_t ReadHistoryWhole(CThread& t) { return ReadHistory(t, true); }

std::uint32_t CreateQueue(CThread& t) {
  const std::uint32_t size = t.Pop();
  const std::uint32_t capacity = t.Pop();
  std::uint8_t* out = AccessScriptMemory(t.Pop(), 4, t);
  std::uint32_t id = 0;
  const std::uint32_t result = DataStores().CreateDataQueue(id, capacity, size);
  if (result == kDataQueueOk) std::memcpy(out, &id, 4);
  t.Push(result);
  return kHandlerNext;
}

std::uint32_t DeleteQueue(CThread& t) {
  t.Push(DataStores().DeleteDataQueue(t.Pop()));
  return kHandlerNext;
}

std::uint32_t QueueLength(CThread& t) {
  const std::uint32_t id = t.Pop();
  std::uint8_t* out = AccessScriptMemory(t.Pop(), 4, t);
  std::uint32_t count = 0;
  const std::uint32_t result = DataStores().GetDataQueueLength(count, id);
  if (result == kDataQueueOk) std::memcpy(out, &count, 4);
  t.Push(result);
  return kHandlerNext;
}

// The record size of the queue, or nothing when there is no such queue.
std::optional<std::uint32_t> RecordSize(std::uint32_t id) {
  std::uint32_t size = 0;
  if (DataStores().GetDataQueueRecordSize(size, id) != kDataQueueOk) return std::nullopt;
  return size;
}

std::uint32_t PushRecord(CThread& t) {
  const std::uint32_t psrc = t.Pop();
  const std::uint32_t id = t.Pop();
  const std::optional<std::uint32_t> size = RecordSize(id);
  if (!size) {
    t.Push(kNoSuchDataQueue);
    return kHandlerNext;
  }
  t.Push(DataStores().PushDataQueueRecord(id, {AccessScriptMemory(psrc, *size, t), *size}));
  return kHandlerNext;
}

std::uint32_t ReadRecord(CThread& t) {
  const std::uint32_t index = t.Pop();
  const std::uint32_t id = t.Pop();
  const std::uint32_t pdst = t.Pop();
  const std::optional<std::uint32_t> size = RecordSize(id);
  if (!size) {
    t.Push(kNoSuchDataQueue);
    return kHandlerNext;
  }
  t.Push(DataStores().ReadDataQueueRecord({AccessScriptMemory(pdst, *size, t), *size}, id, index));
  return kHandlerNext;
}

std::uint32_t RemoveRecords(CThread& t) {
  const std::uint32_t count = t.Pop();
  const std::uint32_t start = t.Pop();
  t.Push(DataStores().RemoveDataQueueRecords(t.Pop(), start, count));
  return kHandlerNext;
}

std::uint32_t QueuePacking(CThread& t) {
  const std::uint32_t mode = t.Pop();
  t.Push(DataStores().SetDataQueuePacking(t.Pop(), mode));
  return kHandlerNext;
}

}  // namespace

void RegisterRecordInstructions(InstructionTable& group) {
  group[0x90] = ResetHistory;
  group[0x91] = HistoryCount;
  group[0x94] = AddHistory;
  group[0x95] = ReadHistoryHead;
  group[0x96] = AddHistoryFromForm;
  group[0x97] = ReadHistoryWhole;
  group[0x98] = CreateQueue;
  group[0x99] = DeleteQueue;
  group[0x9A] = QueueLength;
  group[0x9C] = PushRecord;
  group[0x9D] = ReadRecord;
  group[0x9E] = RemoveRecords;
  group[0x9F] = QueuePacking;
}

}  // namespace kve
