/*
 * Sorts a record table by sorting small pairs of key and record index, then rebuilding the table
 * in that order from a copy. The arguments are checked before anything is written, so a refused
 * call leaves the records as they were.
 */
#include "interpreter/instructions/record_sort.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kve {

std::uint32_t SortRecords(std::span<std::uint8_t> records, std::uint32_t count,
                          std::uint32_t record_size, std::uint32_t key_offset, std::uint32_t mode) {
  if (count < 2) return kTooFewRecords;
  if (mode > 5) return kUnknownSortMode;
  // Mode 3 gives 1 << 1 = 2 bytes, and its odd value means descending.
  const std::uint32_t key_width = 1u << (mode / 2);
  if (std::uint64_t{key_offset} + key_width > record_size) return kKeyOutsideRecord;
  struct Entry {
    std::int32_t key;
    std::uint32_t index;
  };
  std::vector<Entry> entries(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* key = records.data() + std::size_t{i} * record_size + key_offset;
    std::int32_t value = 0;
    if (key_width == 1) {
      value = static_cast<std::int8_t>(*key);
    } else if (key_width == 2) {
      std::int16_t v;
      std::memcpy(&v, key, 2);
      value = v;
    } else {
      std::memcpy(&value, key, 4);
    }
    entries[i] = {value, i};
  }
  const bool descending = (mode & 1) != 0;
  // std::sort is not stable, so records with equal keys may change their relative order.
  std::sort(entries.begin(), entries.end(), [descending](const Entry& a, const Entry& b) {
    return descending ? a.key > b.key : a.key < b.key;
  });
  // Records are written from the front, which would destroy ones still to be moved, so they are
  // read from a copy.
  const std::vector<std::uint8_t> original(records.begin(),
                                           records.begin() + std::size_t{count} * record_size);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::memcpy(records.data() + std::size_t{i} * record_size,
                original.data() + std::size_t{entries[i].index} * record_size, record_size);
  }
  return kRecordsSorted;
}

}  // namespace kve
