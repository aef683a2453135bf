// The flag store: named arrays of bits that scripts read and set and that the system save file
// keeps across runs (for example which scenes a player has seen). Arrays are kept most recently
// used first; bit i of an array is in byte i / 8 under the mask 0x80 >> (i % 8).
//
// Serialised form (little-endian): u32 number of arrays, then per array in list order its name
// with a NUL terminator, u32 bit count and (bit count + 7) / 8 bytes of bits.
#pragma once

#include <cstdint>
#include <list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/engine/result_code.h"

namespace kve {

class DCFlag {
 public:
  static constexpr ResultCode kNoBits = 0x80000001;
  static constexpr ResultCode kNoSuchName = 0x80000002;
  static constexpr ResultCode kIndexOutOfRange = 0x80000003;
  static constexpr ResultCode kBadRun = 0x80000004;
  // A serialised block that is cut short or whose records run past its end; nothing is changed.
  static constexpr ResultCode kDamagedData = 0x80000005;

  struct FlagArray {
    std::uint32_t hash = 0;
    std::string name;
    std::uint32_t bit_count = 0;
    std::vector<std::uint8_t> bits;
  };

  DCFlag() = default;
  DCFlag(const DCFlag&) = delete;
  DCFlag& operator=(const DCFlag&) = delete;
  virtual ~DCFlag() = default;

  // Names are byte strings compared exactly; a name ends at its first NUL, if it has one.
  static std::uint32_t HashName(std::string_view name);

  // The array of that name, moved to the front of the list; null when there is none.
  FlagArray* Find(std::string_view name);

  // Gives the array bit_count bits: an existing one keeps its leading whole bytes (bits above a
  // smaller count stay in the last byte, uncounted) and gets zero bytes added; a new one starts
  // all zero at the front.
  ResultCode Resize(std::string_view name, std::uint32_t bit_count);
  // Resize, then copy the array's (bit_count + 7) / 8 bytes from bytes, as far as it holds them.
  ResultCode Store(std::string_view name, std::uint32_t bit_count,
                   std::span<const std::uint8_t> bytes);

  ResultCode GetBit(std::uint32_t& bit, std::string_view name, std::uint32_t index);
  ResultCode SetBit(std::string_view name, std::uint32_t index, std::uint32_t value);
  // Sets (value nonzero) or clears count bits from first; 1 <= count <= 65536.
  ResultCode SetBits(std::string_view name, std::uint32_t first, std::uint32_t value,
                     std::uint32_t count);

  std::vector<std::uint8_t> Serialise() const;
  // Both read a serialised block of the given length and apply its records from the last to the
  // first, so the first record ends at the front. Merge ORs a record into an array of the same
  // name (grown to the larger size); replace stores every record as it stands.
  ResultCode RestoreMerge(std::span<const std::uint8_t> data);
  ResultCode RestoreReplace(std::span<const std::uint8_t> data);

  // Deletes every array.
  void Clear() { arrays_.clear(); }

  const std::list<FlagArray>& arrays() const { return arrays_; }

 private:
  struct Record {
    std::string_view name;
    std::uint32_t bit_count;
    std::span<const std::uint8_t> bytes;
  };
  // The records of a serialised block, or false when any runs past the data.
  static bool ParseRecords(std::span<const std::uint8_t> data, std::vector<Record>& records);

  std::list<FlagArray> arrays_;
};

}  // namespace kve
