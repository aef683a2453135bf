/*
 * Searches a table of fixed-size records by comparing one field of each with a key. FindRecord and
 * FilterRecords both ask SearchableCount for the number of records they may touch, then walk them
 * upward through MatchRecordField, the first stopping at a match and the second collecting
 * indices. ParseFieldSpec turns the field description into a width for the bounds check and again
 * for each comparison, so the two agree. No state is kept between calls.
 */
#include "interpreter/instructions/record_search.h"

#include <cstring>

namespace kve {
namespace {

// Moves the field's top bit to bit 63 and shifts back arithmetically: 0xF0 with width 1 is shifted
// by 56 and comes back as -16. The width must be 1 to 8, as 0 would shift by 64.
std::int64_t SignExtend(std::uint64_t value, std::uint32_t width) {
  const std::uint32_t shift = 64 - 8 * width;
  return static_cast<std::int64_t>(value << shift) >> shift;
}

// The number of records whose field lies inside the memory, or 0 for invalid inputs.
std::uint32_t SearchableCount(std::uint32_t& width, std::span<const std::uint8_t> memory,
                              std::uint32_t count, std::uint32_t stride,
                              std::span<const std::uint8_t> key, std::uint32_t spec) {
  // The spec is parsed first because the later tests use the width. A valid width is at least 1,
  // so refusing widths above the stride also refuses stride 0 and keeps the division below
  // defined.
  if (ParseFieldSpec(width, nullptr, spec) != 0 || width > stride || count == 0 ||
      key.size() < width || memory.size() < width) {
    return 0;
  }
  // The last record needs only its field inside the memory, not a full stride. With 10 bytes,
  // width 2 and stride 4 this gives 8 / 4 + 1 = 3 records, at 0, 4 and 8.
  const std::uint64_t fitting = (memory.size() - width) / stride + 1;
  return static_cast<std::uint32_t>(fitting < count ? fitting : count);
}

}  // namespace

ResultCode ParseFieldSpec(std::uint32_t& width, std::uint32_t* type_code, std::uint32_t spec) {
  const std::uint32_t code = spec & 0xFFFF;
  // A spec of 6 gives a signed field of 1 << 2 = 4 bytes; 0x000CFFFF gives a string of 12 bytes.
  // Only the string form can yield width 0.
  width = code == 0xFFFF ? spec >> 16 : 1u << (code & 3);
  if (type_code != nullptr) *type_code = code;
  return width == 0 ? kInvalidFieldSpec : 0;
}

bool MatchRecordField(const std::uint8_t* field, const std::uint8_t* key, std::uint32_t spec,
                      std::uint32_t operation, std::uint32_t flags) {
  std::uint32_t width = 0, code = 0;
  if (ParseFieldSpec(width, &code, spec) != 0) return false;
  const bool is_integer = code != 0xFFFF;
  std::uint64_t f = 0, k = 0;
  if (is_integer) {
    // Both words start at 0, so on a little-endian machine a narrower field fills the low bytes
    // and leaves the rest clear.
    std::memcpy(&f, field, width);
    std::memcpy(&k, key, width);
    // The skip comes before the operation is looked at, so a zero field fails even an equality
    // test against a zero key. Byte strings ignore the flag.
    if ((flags & kSkipZeroFields) != 0 && f == 0) return false;
  }
  switch (operation) {
    case kFieldEqual:
      return std::memcmp(field, key, width) == 0;
    case kFieldDifferent:
      return std::memcmp(field, key, width) != 0;
    case kFieldNoCommonBit:
    case kFieldSomeCommonBit: {
      bool common = (f & k) != 0;
      // For byte strings f and k are still 0, so the answer comes from this loop, which stops at
      // the first shared bit.
      if (!is_integer) {
        for (std::uint32_t i = 0; i < width && !common; ++i) common = (field[i] & key[i]) != 0;
      }
      return operation == kFieldSomeCommonBit ? common : !common;
    }
    case kFieldLess:
    case kFieldLessOrEqual:
    case kFieldGreater:
    case kFieldGreaterOrEqual: {
      // Strings and 64-bit fields have no order here.
      if (!is_integer || (code & 3) == 3) return false;
      int order;
      // Bit 2 of the type code marks a signed field: the byte 0xFF is below 1 with code 4 but
      // above it with code 0.
      if ((code & 4) != 0) {
        const std::int64_t a = SignExtend(f, width), b = SignExtend(k, width);
        order = a < b ? -1 : (a > b ? 1 : 0);
      } else {
        order = f < k ? -1 : (f > k ? 1 : 0);
      }
      switch (operation) {
        case kFieldLess:
          return order < 0;
        case kFieldLessOrEqual:
          return order <= 0;
        case kFieldGreater:
          return order > 0;
        default:
          return order >= 0;
      }
    }
    default:
      return false;
  }
}

std::int32_t FindRecord(std::span<const std::uint8_t> memory, std::uint32_t count,
                        std::uint32_t stride, std::span<const std::uint8_t> key, std::uint32_t spec,
                        std::uint32_t comparison) {
  std::uint32_t width = 0;
  const std::uint32_t searchable = SearchableCount(width, memory, count, stride, key, spec);
  for (std::uint32_t i = 0; i < searchable; ++i) {
    // The low 16 bits select the operation and the whole word is passed as flags: 0x10004 is a
    // less-than test that skips zero fields.
    if (MatchRecordField(memory.data() + std::size_t{i} * stride, key.data(), spec,
                         comparison & 0xFFFF, comparison)) {
      return static_cast<std::int32_t>(i);
    }
  }
  return -1;
}

std::uint32_t FilterRecords(std::span<std::uint32_t> indices, std::span<const std::uint8_t> memory,
                            std::uint32_t count, std::uint32_t stride,
                            std::span<const std::uint8_t> key, std::uint32_t spec,
                            std::uint32_t comparison) {
  std::uint32_t width = 0;
  const std::uint32_t searchable = SearchableCount(width, memory, count, stride, key, spec);
  std::uint32_t found = 0;
  for (std::uint32_t i = 0; i < searchable; ++i) {
    if (MatchRecordField(memory.data() + std::size_t{i} * stride, key.data(), spec,
                         comparison & 0xFFFF, comparison)) {
      // Counting goes on after the span is full, and the return value is cut to its size: 5
      // matches with room for 2 store the first two indices and return 2.
      if (found < indices.size()) indices[found] = i;
      ++found;
    }
  }
  return found < indices.size() ? found : static_cast<std::uint32_t>(indices.size());
}

}  // namespace kve
