// Keyed lists ($80D0-$80D4), string tables ($80D8-$80DE), string lists ($81D0-$81D5) and record
// searches ($81B8, $81B9). The services' codes reach the script unchanged; outputs are written
// only when the service succeeded.
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "interpreter/instructions/record_search.h"
#include "interpreter/instructions/system/system_instructions.h"
#include "interpreter/instructions/system/system_operands.h"
#include "interpreter/memory/script_memory.h"
#include "interpreter/services/keyed_lists.h"
#include "interpreter/services/script_data_stores.h"
#include "interpreter/services/string_tables.h"
#include "interpreter/vm/vm_thread.h"

namespace kve {
namespace {

// Keyed lists.

std::uint32_t CreateList(CThread& t) {
  // Operands come off the stack in reverse: the size was pushed last, the output pointer before
  // it.
  const std::uint32_t size = t.Pop();
  const std::uint32_t pout = t.Pop();
  std::uint32_t id = 0;
  const std::uint32_t result = CreateKeyedList(id, size);
  PushResultWithWord(t, result, pout, id);
  return kHandlerNext;
}

std::uint32_t DeleteList(CThread& t) {
  t.Push(DeleteKeyedList(t.Pop()));
  return kHandlerNext;
}

// The record of the list at the pointer: the list's record size of script memory, or nothing
// when there is no such list.
std::optional<std::span<std::uint8_t>> ListRecord(CThread& t, std::uint32_t id,
                                                  std::uint32_t pointer) {
  // The size is asked for before the pointer is resolved, so an unknown list id ends in a result
  // code and not in a pointer error.
  std::uint32_t size = 0;
  if (GetKeyedListRecordSize(size, id) != kResultOk) return std::nullopt;
  return std::span<std::uint8_t>(AccessScriptMemory(pointer, size, t), size);
}

std::uint32_t SetEntry(CThread& t) {
  const std::uint32_t precord = t.Pop();
  const std::string key = PopString(t);
  const std::uint32_t id = t.Pop();
  // The record can be resolved only now, because its length depends on the list id, which is
  // popped last.
  const std::optional<std::span<std::uint8_t>> record = ListRecord(t, id, precord);
  t.Push(record ? SetKeyedListEntry(id, key, *record) : kNoSuchKeyedList);
  return kHandlerNext;
}

std::uint32_t RemoveEntry(CThread& t) {
  // The key is popped in its own statement since C++ does not fix the order in which call
  // arguments are evaluated; popping both inside the call could swap key and id.
  const std::string key = PopString(t);
  t.Push(RemoveKeyedListEntry(t.Pop(), key));
  return kHandlerNext;
}

std::uint32_t GetEntry(CThread& t) {
  const std::uint32_t index = t.Pop();
  // A null key stays distinct from an empty one here and reaches the service as nullptr, whereas
  // SetEntry and RemoveEntry turn null into an empty key.
  const std::optional<std::string> key = PopOptionalString(t);
  const std::uint32_t id = t.Pop();
  // The output pointer is the last operand. Its memory is checked before the entry is looked up,
  // so a bad pointer is fatal even when the list has no such entry.
  const std::optional<std::span<std::uint8_t>> out = ListRecord(t, id, t.Pop());
  t.Push(out ? GetKeyedListEntry(*out, id, key ? key->c_str() : nullptr, index) : kNoSuchKeyedList);
  return kHandlerNext;
}

// String tables.

std::uint32_t DeleteTables(CThread&) {
  // Takes no operand and pushes no result, so the script's stack is left as it was.
  DeleteAllStringTables(true);
  return kHandlerNext;
}

std::uint32_t TableCount(CThread& t) {
  t.Push(GetStringTableCount(t.Pop()));
  return kHandlerNext;
}

// The packed texts must lie in the memory behind their pointer.
std::uint32_t ReplaceTable(CThread& t) {
  const std::uint32_t ptexts = t.Pop();
  // The count is signed: zero and negative values skip the measuring below and go to the service
  // as they are.
  const auto count = static_cast<std::int32_t>(t.Pop());
  const std::uint32_t id = t.Pop();
  const std::span<std::uint8_t> memory = TranslatePointer(ptexts, t);
  // The span runs to the end of the memory behind the pointer, since the packed size is not an
  // operand. Measuring count texts within it proves that the last one ends inside that memory
  // before the service reads them.
  const std::span<const char> packed(reinterpret_cast<const char*>(memory.data()), memory.size());
  if (count > 0 && ptexts != 0 && !MeasurePackedTexts(packed, static_cast<std::uint32_t>(count))) {
    ReportInvalidPointer(ptexts, t);
  }
  t.Push(ReplaceStringTable(id, count, packed));
  return kHandlerNext;
}

std::uint32_t PackTable(CThread& t) {
  const std::uint32_t id = t.Pop();
  const std::uint32_t pbuf = t.Pop();
  std::string packed;
  const std::uint32_t size = PackStringTable(&packed, id);
  // The size is pushed with or without a buffer, so a script can call with a null pbuf to learn
  // the size, provide that many bytes and call again.
  if (pbuf != 0) std::memcpy(AccessScriptMemory(pbuf, size, t), packed.data(), size);
  t.Push(size);
  return kHandlerNext;
}

std::uint32_t AddToTable(CThread& t) {
  const std::optional<std::string> text = PopOptionalString(t);
  const std::uint32_t id = t.Pop();
  // A null text is handed on as nullptr, not as an empty text. The cast keeps the bits of the
  // service's result for the 32-bit stack.
  t.Push(static_cast<std::uint32_t>(AddToStringTable(id, text ? text->c_str() : nullptr)));
  return kHandlerNext;
}

std::uint32_t TableEntry(CThread& t) {
  const auto index = static_cast<std::int32_t>(t.Pop());
  const std::uint32_t id = t.Pop();
  const std::uint32_t pout = t.Pop();
  std::string text;
  const ResultCode code = GetStringTableEntry(&text, nullptr, id, index);
  // No buffer size is passed by the script, so the whole text and its NUL must fit behind pout: a
  // text of 3 bytes needs 4. Unlike WriteTextWithinExtent, this does not shorten it.
  if (code == kResultOk)
    WriteTextToScript(t, pout, text, static_cast<std::uint32_t>(text.size() + 1));
  t.Push(code);
  return kHandlerNext;
}

std::uint32_t TableEntryLength(CThread& t) {
  const auto index = static_cast<std::int32_t>(t.Pop());
  const std::uint32_t id = t.Pop();
  const std::uint32_t plen = t.Pop();
  std::uint32_t length = 0;
  // The same lookup as in TableEntry, with a null text output so that just the length is asked
  // for.
  const std::uint32_t result = GetStringTableEntry(nullptr, &length, id, index);
  PushResultWithWord(t, result, plen, length);
  return kHandlerNext;
}

// String lists.

std::uint32_t MakeStringList(CThread& t) {
  const std::uint32_t capacity = t.Pop();
  const std::uint32_t pout = t.Pop();
  std::uint32_t id = 0;
  const std::uint32_t result = DataStores().CreateStringList(id, capacity);
  PushResultWithWord(t, result, pout, id);
  return kHandlerNext;
}

std::uint32_t DropStringList(CThread& t) {
  t.Push(DataStores().DeleteStringList(t.Pop()));
  return kHandlerNext;
}

// With pout, the entry goes to the first free index, which pout receives.
std::uint32_t StoreStringListEntry(CThread& t) {
  const std::uint32_t size = t.Pop();
  const std::uint32_t pdata = t.Pop();
  const std::uint32_t index = t.Pop();
  const std::uint32_t id = t.Pop();
  const std::uint32_t pout = t.Pop();
  const std::span<const std::uint8_t> data(AccessScriptMemory(pdata, size, t), size);
  // The result is unused; the call checks pout before the entry is stored, so that a bad pointer
  // stops the script while the list is still unchanged.
  if (pout != 0) AccessScriptMemory(pout, 4, t);
  std::uint32_t chosen = 0;
  const ResultCode code =
      DataStores().PutStringListEntry(pout != 0 ? &chosen : nullptr, id, index, data);
  if (code == kResultOk && pout != 0) WriteWordToScript(t, pout, chosen);
  t.Push(code);
  return kHandlerNext;
}

std::uint32_t FreeStringListEntry(CThread& t) {
  const std::uint32_t index = t.Pop();
  t.Push(DataStores().RemoveStringListEntry(t.Pop(), index));
  return kHandlerNext;
}

std::uint32_t CopyStringListEntry(CThread& t) {
  const std::uint32_t index = t.Pop();
  const std::uint32_t id = t.Pop();
  const std::uint32_t psize = t.Pop();
  const std::uint32_t pout = t.Pop();
  std::uint32_t size = 0;
  // An empty buffer asks for the size alone. The second call then gets script memory of exactly
  // that size.
  ResultCode code = DataStores().GetStringListEntry({}, size, id, index);
  if (code == kResultOk) {
    if (pout != 0) {
      code = DataStores().GetStringListEntry({AccessScriptMemory(pout, size, t), size}, size, id,
                                             index);
    }
    // Reached with a null pout too, which makes that form a size query. It also runs when the
    // copying call failed; the script then sees that call's code.
    WriteWordToScript(t, psize, size);
  }
  t.Push(code);
  return kHandlerNext;
}

std::uint32_t ListStringListEntries(CThread& t) {
  const std::uint32_t id = t.Pop();
  const std::uint32_t pcount = t.Pop();
  const std::uint32_t plist = t.Pop();
  std::vector<IndexedDataTable::UsedSlot> entries;
  const ResultCode code = DataStores().GetStringListEntries(entries, id);
  if (code == kResultOk) {
    const auto count = static_cast<std::uint32_t>(entries.size());
    if (plist != 0 && count != 0) {
      // Each entry takes 8 bytes, the index and then the size: 3 entries need 24 bytes, with the
      // last size at offset 20. The buffer's size is not an operand, so a script can first pass a
      // null plist to get the count.
      std::uint8_t* out = AccessScriptMemory(plist, std::uint64_t{count} * 8, t);
      for (const IndexedDataTable::UsedSlot& entry : entries) {
        std::memcpy(out, &entry.index, 4);
        std::memcpy(out + 4, &entry.size, 4);
        out += 8;
      }
    }
    WriteWordToScript(t, pcount, count);
  }
  t.Push(code);
  return kHandlerNext;
}

// Record searches. The fields of all count records must lie in the memory behind pbase; a key
// is the value itself unless the field is a byte string, whose key lies at a script pointer.

struct RecordSearch {
  std::span<const std::uint8_t> table;
  std::uint32_t count = 0;
  std::uint32_t stride = 0;
  // Holds a popped 32-bit key in its first 4 bytes; the other 4 stay 0.
  std::uint8_t value_key[8] = {};
  // Points into value_key of this same object or into script memory. A copied RecordSearch would
  // still point into the original, which is why PopRecordSearch fills the caller's object in
  // place.
  std::span<const std::uint8_t> key;
  std::uint32_t spec = 0;
  std::uint32_t comparison = 0;
};

// Compared with the low 16 bits of the spec alone; the upper bits do not affect whether the key is
// a pointer.
constexpr std::uint32_t kStringFieldSpec = 0xFFFF;

void PopRecordSearch(CThread& t, RecordSearch& search) {
  search.comparison = t.Pop();
  search.spec = t.Pop();
  const std::uint32_t key = t.Pop();
  search.stride = t.Pop();
  search.count = t.Pop();
  const std::uint32_t pbase = t.Pop();
  std::uint32_t width = 0;
  const bool valid = ParseFieldSpec(width, nullptr, search.spec) == kResultOk;
  if ((search.spec & 0xFFFF) == kStringFieldSpec) {
    // An unparsable spec gives no usable width, so the key pointer is not touched and the key
    // stays empty.
    search.key = {valid ? AccessScriptMemory(key, width, t) : nullptr, valid ? width : 0};
  } else {
    std::memcpy(search.value_key, &key, 4);
    search.key = search.value_key;
  }
  // The table stays empty in these cases. A count of 0 would wrap in count - 1, and a field wider
  // than the stride would overlap the next record.
  if (!valid || search.count == 0 || width > search.stride) return;
  // The last record needs to reach only to the end of its field: 10 records with stride 16 and
  // width 4 take 9 * 16 + 4 = 148 bytes, not 160.
  const std::uint64_t extent = std::uint64_t{search.count - 1} * search.stride + width;
  search.table = {AccessScriptMemory(pbase, extent, t), static_cast<std::size_t>(extent)};
}

std::uint32_t FindFirstRecord(CThread& t) {
  RecordSearch s;
  PopRecordSearch(t, s);
  // The search is called even with an empty table, so for a bad spec or a count of 0 the service
  // decides the result.
  t.Push(static_cast<std::uint32_t>(
      FindRecord(s.table, s.count, s.stride, s.key, s.spec, s.comparison)));
  return kHandlerNext;
}

std::uint32_t FilterAllRecords(CThread& t) {
  RecordSearch s;
  PopRecordSearch(t, s);
  // Popped after the six shared operands, so the script pushes it before them.
  const std::uint32_t pout = t.Pop();
  // One slot per record covers the case that all match. With an empty table nothing is allocated,
  // however large the count operand is.
  std::vector<std::uint32_t> indices(s.table.empty() ? 0 : s.count);
  const std::uint32_t n =
      FilterRecords(indices, s.table, s.count, s.stride, s.key, s.spec, s.comparison);
  // When nothing matches, pout is not resolved and may be any value. Otherwise it needs room for
  // the n matches, not for count indices.
  if (n != 0) std::memcpy(AccessScriptMemory(pout, std::uint64_t{n} * 4, t), indices.data(), n * 4);
  t.Push(n);
  return kHandlerNext;
}

}  // namespace

// The index is the low byte of the instruction number and the table its high byte: $80D4 is
// system80[0xD4], $81B8 is system81[0xB8].
void RegisterTableInstructions(InstructionTable& system80, InstructionTable& system81) {
  system80[0xD0] = CreateList;
  system80[0xD1] = DeleteList;
  system80[0xD2] = SetEntry;
  system80[0xD3] = RemoveEntry;
  system80[0xD4] = GetEntry;
  system80[0xD8] = DeleteTables;
  system80[0xD9] = TableCount;
  system80[0xDA] = ReplaceTable;
  system80[0xDB] = PackTable;
  system80[0xDC] = AddToTable;
  system80[0xDD] = TableEntry;
  system80[0xDE] = TableEntryLength;
  system81[0xB8] = FindFirstRecord;
  system81[0xB9] = FilterAllRecords;
  system81[0xD0] = MakeStringList;
  system81[0xD1] = DropStringList;
  system81[0xD2] = StoreStringListEntry;
  system81[0xD3] = FreeStringListEntry;
  system81[0xD4] = CopyStringListEntry;
  system81[0xD5] = ListStringListEntries;
}

}  // namespace kve
