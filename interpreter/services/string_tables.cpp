/*
 * Keeps numbered lists of texts in one process-wide registry, searched by id from the newest table
 * on. Adding a text looks for an equal one first and appends only when there is none; nothing here
 * removes a single entry, so an index holds until its table is deleted or replaced. Packed input
 * is split and checked as a whole before any of its texts is stored. A pointer to a table stays
 * good while that table exists, because a list does not move its nodes.
 */
#include "interpreter/services/string_tables.h"

#include <cstring>
#include <list>

namespace kve {
namespace {

// Newest first.
std::list<StringTable>& Registry() {
  static std::list<StringTable> tables;
  return tables;
}

// The caller makes sure that the id is free. Nothing is checked here, and a second table with the
// same id would hide the older one from FindStringTable, since new tables go to the front.
StringTable& MakeTable(std::uint32_t id, std::uint32_t capacity) {
  Registry().push_front(StringTable{id, capacity, {}});
  return Registry().front();
}

void Append(StringTable& table, std::string_view text) {
  // The capacity is a number kept beside the vector, which grows by itself. With 32 entries in a
  // table of 32, the next text makes it 64. It must start above 0, as doubling 0 would leave it at
  // 0.
  if (table.entries.size() == table.capacity) table.capacity *= 2;
  table.entries.push_back(
      {StringTableHash(text), static_cast<std::uint32_t>(text.size() + 1), std::string(text)});
}

// The index of the entry equal to the text, -1 when there is none.
std::int32_t FindEntry(const StringTable& table, std::string_view text) {
  const std::uint32_t hash = StringTableHash(text);
  for (std::size_t i = 0; i < table.entries.size(); ++i) {
    const StringTableEntry& entry = table.entries[i];
    // Different texts can share a hash, so the hash only rules entries out quickly and the text
    // comparison decides.
    if (entry.hash == hash && entry.text == text) return static_cast<std::int32_t>(i);
  }
  return -1;
}

std::int32_t Insert(StringTable& table, std::string_view text) {
  const std::int32_t index = FindEntry(table, text);
  if (index >= 0) return index;
  Append(table, text);
  return static_cast<std::int32_t>(table.entries.size() - 1);
}

// The count texts at the start of packed; false when they do not all end inside it.
bool SplitPackedTexts(std::span<const char> packed, std::uint32_t count,
                      std::vector<std::string_view>& texts) {
  // For the bytes "ab", NUL, "c", NUL and a count of 2, at goes 0, 3, 5 and the texts are "ab" and
  // "c"; a count of 3 fails because at has reached the end. The views point into packed, which
  // must outlive them. After a failure texts may already hold some views, so callers drop it.
  std::size_t at = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    // Stops before searching an empty rest, which also covers an empty span with a count above 0.
    if (at == packed.size()) return false;
    const void* end = std::memchr(packed.data() + at, 0, packed.size() - at);
    if (end == nullptr) return false;
    const std::size_t length = static_cast<const char*>(end) - (packed.data() + at);
    texts.emplace_back(packed.data() + at, length);
    at += length + 1;
  }
  return true;
}

}  // namespace

std::uint32_t StringTableHash(std::string_view text) {
  std::uint32_t h = 0;
  for (char c : text) {
    // The cast through int8_t gives the same hash whether char is signed or not: byte 0xFF adds
    // -1, not 255. "ab" gives 97 * 233 + 98 = 22699.
    h = h * 233 +
        static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(c)));
  }
  return h;
}

std::int32_t StringTableInsert(StringTable* table, const char* text) {
  if (table == nullptr || text == nullptr) return -1;
  return Insert(*table, text);
}

StringTable* FindStringTable(std::uint32_t id) {
  for (StringTable& table : Registry()) {
    if (table.id == id) return &table;
  }
  return nullptr;
}

std::int32_t AddToStringTable(std::uint32_t id, const char* text) {
  StringTable* table = FindStringTable(id);
  if (table == nullptr) table = &MakeTable(id, kStringTableFirstCapacity);
  return StringTableInsert(table, text);
}

ResultCode GetStringTableEntry(std::string* text, std::uint32_t* length, std::uint32_t id,
                               std::int32_t index) {
  const StringTable* table = FindStringTable(id);
  if (table == nullptr) return kNoSuchStringTable;
  if (index < 0 || static_cast<std::size_t>(index) >= table->entries.size()) {
    return kStringTableIndexOutOfRange;
  }
  const StringTableEntry& entry = table->entries[static_cast<std::size_t>(index)];
  if (text != nullptr) *text = entry.text;
  // The stored size counts the NUL, so it is at least 1 and the subtraction cannot wrap.
  if (length != nullptr) *length = entry.size - 1;
  return kResultOk;
}

std::uint32_t GetStringTableCount(std::uint32_t id) {
  const StringTable* table = FindStringTable(id);
  return table != nullptr ? static_cast<std::uint32_t>(table->entries.size()) : 0;
}

std::uint32_t PackStringTable(std::string* out, std::uint32_t id) {
  const StringTable* table = FindStringTable(id);
  if (out != nullptr) out->clear();
  if (table == nullptr) return 0;
  std::uint32_t size = 0;
  for (const StringTableEntry& entry : table->entries) {
    size += entry.size;
    // The size is one more than the text's length, so the append also takes the NUL that c_str()
    // ends with.
    if (out != nullptr) out->append(entry.text.c_str(), entry.size);
  }
  return size;
}

std::optional<std::size_t> MeasurePackedTexts(std::span<const char> packed, std::uint32_t count) {
  std::vector<std::string_view> texts;
  if (!SplitPackedTexts(packed, count, texts)) return std::nullopt;
  // A count of 0 gets here with no texts and gives 0, not nullopt.
  std::size_t size = 0;
  for (std::string_view text : texts) size += text.size() + 1;
  return size;
}

std::uint32_t ReplaceStringTable(std::uint32_t id, std::int32_t count,
                                 std::span<const char> packed) {
  // Deleting first keeps the id unique for MakeTable below. The old table is gone, and pointers to
  // it are dead, even if the new texts are then refused.
  DeleteStringTable(id);
  if (count == 0) return 1;
  std::vector<std::string_view> texts;
  if (count < 0 || packed.data() == nullptr ||
      !SplitPackedTexts(packed, static_cast<std::uint32_t>(count), texts)) {
    return 0;
  }
  // A count of 33 gives 64 and 100 gives 128. The loop ends for the largest count too, since
  // doubling 32 reaches 0x80000000 without wrapping.
  std::uint32_t capacity = kStringTableFirstCapacity;
  while (capacity < static_cast<std::uint32_t>(count)) capacity *= 2;
  StringTable& table = MakeTable(id, capacity);
  // Append, not Insert: skipping duplicates would shift the indexes, while here entry i is the
  // i-th packed text.
  for (std::string_view text : texts) Append(table, text);
  return 1;
}

std::uint32_t LoadSystemStringList(std::int32_t count, std::span<const char> packed) {
  std::vector<std::string_view> texts;
  // The sign test must come before the cast, which would turn -1 into 4294967295 texts.
  if (count < 1 || packed.data() == nullptr ||
      !SplitPackedTexts(packed, static_cast<std::uint32_t>(count), texts)) {
    return 0;
  }
  StringTable* table = FindStringTable(kSystemStringListId);
  if (table == nullptr) table = &MakeTable(kSystemStringListId, kStringTableFirstCapacity);
  // Insert skips texts that the list already holds, so loading the same texts twice adds nothing
  // and existing indexes stay.
  for (std::string_view text : texts) Insert(*table, text);
  return 1;
}

ResultCode FindInSystemStringList(const char* text) {
  const StringTable* table = FindStringTable(kSystemStringListId);
  if (table == nullptr) return kNoSuchStringTable;
  // A null text counts as not found and gives 1; the test also keeps null from being turned into a
  // string_view.
  return text != nullptr && FindEntry(*table, text) >= 0 ? kResultOk : 1;
}

std::vector<std::string> GetSystemStringList() {
  std::vector<std::string> texts;
  if (const StringTable* table = FindStringTable(kSystemStringListId)) {
    for (const StringTableEntry& entry : table->entries) texts.push_back(entry.text);
  }
  return texts;
}

std::uint32_t DeleteStringTable(std::uint32_t id) {
  // Since C++20 remove_if returns how many elements it removed.
  return Registry().remove_if([id](const StringTable& table) { return table.id == id; }) != 0 ? 1
                                                                                              : 0;
}

void DeleteAllStringTables(bool keep_system) {
  Registry().remove_if([keep_system](const StringTable& table) {
    return !keep_system || table.id != kSystemStringListId;
  });
}

}  // namespace kve
