// Sorting a table of fixed-size records in place by a signed 1-, 2- or 4-byte key at a fixed
// offset in each record, ascending or descending. Each sort carries its own key description, so
// sorts may run at the same time.
#pragma once

#include <cstdint>
#include <span>

namespace kve {

enum SortRecordsResult : std::uint32_t {
  kRecordsSorted = 0,
  kTooFewRecords = 1,
  kKeyOutsideRecord = 2,
  kUnknownSortMode = 3,
};

// Mode: 0/1 8-bit, 2/3 16-bit, 4/5 32-bit keys; even ascending, odd descending. records holds
// count x record_size bytes.
std::uint32_t SortRecords(std::span<std::uint8_t> records, std::uint32_t count,
                          std::uint32_t record_size, std::uint32_t key_offset, std::uint32_t mode);

}  // namespace kve
