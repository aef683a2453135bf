// Searches of tables of fixed-size records for records whose field compares in a given way with
// a key. A field is an unsigned or signed integer of 1, 2, 4 or 8 bytes, or a byte string; the
// comparison word holds the operation and a flag that skips records whose integer field is 0.
// The searches take the extent of the memory they search and never read past it.
#pragma once

#include <cstdint>
#include <span>

#include "foundation/engine/result_code.h"

namespace kve {

inline constexpr ResultCode kInvalidFieldSpec = 0x80000008;
inline constexpr std::uint32_t kSkipZeroFields = 0x10000;

enum RecordComparison : std::uint32_t {
  kFieldEqual = 0,
  kFieldDifferent = 1,
  kFieldNoCommonBit = 2,
  kFieldSomeCommonBit = 3,
  kFieldLess = 4,
  kFieldLessOrEqual = 5,
  kFieldGreater = 6,
  kFieldGreaterOrEqual = 7,
};

// Integer spec: low 16 bits = type code t (width 1 << (t & 3); codes 0-3 unsigned, 4-7 signed).
// Low 16 bits 0xFFFF: a byte string of spec >> 16 bytes. A width of 0 gives kInvalidFieldSpec.
ResultCode ParseFieldSpec(std::uint32_t& width, std::uint32_t* type_code, std::uint32_t spec);

// Compares the field with the key, each width bytes long. flags: kSkipZeroFields.
bool MatchRecordField(const std::uint8_t* field, const std::uint8_t* key, std::uint32_t spec,
                      std::uint32_t operation, std::uint32_t flags);

// memory starts at the field of the first record; record i's field lies at i x stride. Only the
// records whose field lies wholly inside memory are searched. -1 when none matches, the field
// description is invalid, the width exceeds the stride, count is 0 or the key is shorter than
// the width.
std::int32_t FindRecord(std::span<const std::uint8_t> memory, std::uint32_t count,
                        std::uint32_t stride, std::span<const std::uint8_t> key, std::uint32_t spec,
                        std::uint32_t comparison);
// Writes the indices of the matching records in ascending order (as many as indices holds) and
// returns their number; 0 on the same invalid inputs.
std::uint32_t FilterRecords(std::span<std::uint32_t> indices, std::span<const std::uint8_t> memory,
                            std::uint32_t count, std::uint32_t stride,
                            std::span<const std::uint8_t> key, std::uint32_t spec,
                            std::uint32_t comparison);

}  // namespace kve
