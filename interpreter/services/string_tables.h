// The string-table registry: numbered tables of texts that scripts add to and read back by index.
// Adding a text that a table holds already gives the index it has. The table 0x80000000 is the
// system string list, which the system save file keeps across runs. Main thread only; no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/engine/result_code.h"

namespace kve {

inline constexpr std::uint32_t kSystemStringListId = 0x80000000;
inline constexpr std::uint32_t kStringTableFirstCapacity = 32;

inline constexpr ResultCode kNoSuchStringTable = 0x80000001;
inline constexpr ResultCode kStringTableIndexOutOfRange = 0x80000002;

struct StringTableEntry {
  std::uint32_t hash = 0;
  std::uint32_t size = 0;  // with the NUL
  std::string text;
};

struct StringTable {
  std::uint32_t id = 0;
  std::uint32_t capacity = 0;  // doubles whenever the entries fill it
  std::vector<StringTableEntry> entries;
};

// h := h * 233 + c over the bytes taken as signed 8-bit values, from 0, wrapping at 32 bits.
std::uint32_t StringTableHash(std::string_view text);

// The index of the entry equal to the text (same hash and bytes); else the text is appended and
// its new index returned. -1 for a null table or text.
std::int32_t StringTableInsert(StringTable* table, const char* text);
// Null when no table has the id.
StringTable* FindStringTable(std::uint32_t id);
// Makes the table when it is absent (room for 32 entries), then StringTableInsert. A null text
// only makes the table and gives -1.
std::int32_t AddToStringTable(std::uint32_t id, const char* text);
// The entry's text and/or its length without the NUL (either output may be null). 0,
// kNoSuchStringTable, or kStringTableIndexOutOfRange for an index below 0 or not below the count.
ResultCode GetStringTableEntry(std::string* text, std::uint32_t* length, std::uint32_t id,
                               std::int32_t index);
// 0 when the table is absent.
std::uint32_t GetStringTableCount(std::uint32_t id);
// The texts with their NULs back to back in entry order into out (when given); the size in
// bytes either way, 0 for an absent or empty table.
std::uint32_t PackStringTable(std::string* out, std::uint32_t id);

// The bytes that count NUL-ended texts packed back to back take at the start of packed; nullopt
// when they do not all end inside it.
std::optional<std::size_t> MeasurePackedTexts(std::span<const char> packed, std::uint32_t count);
// Deletes the table, then: count 0 gives 1 (deleted only); a negative count, no texts (a null
// span) or texts that run past the span give 0; else a new table with capacity 32 doubled until
// it holds count, holding copies of the count texts in order, duplicates kept, and 1.
std::uint32_t ReplaceStringTable(std::uint32_t id, std::int32_t count,
                                 std::span<const char> packed);
// Adds each of the count texts to the system string list (made when absent) through
// StringTableInsert. 0 when count is below 1, there are no texts or they run past the span;
// else 1.
std::uint32_t LoadSystemStringList(std::int32_t count, std::span<const char> packed);
// 0 when the system string list holds the text, 1 when not, kNoSuchStringTable without the list.
ResultCode FindInSystemStringList(const char* text);
// The texts of the system string list in entry order (none without the list).
std::vector<std::string> GetSystemStringList();

// 1 when the table was deleted, 0 when it was absent.
std::uint32_t DeleteStringTable(std::uint32_t id);
// Every table, the system string list excepted when keep_system is set.
void DeleteAllStringTables(bool keep_system);

}  // namespace kve
