/*
 * Packs bytes into a total length followed by zero-run lengths and literal runs in turn, and
 * unpacks that form again. Every number is a LEB128 value. Both directions must agree on when a
 * literal part is left out, since nothing in the packed bytes marks it.
 */
#include "instructions/data_stores/zero_run_packing.h"

#include <algorithm>
#include <cstring>

#include "foundation/containers/leb128.h"

namespace kve {
namespace {

void AppendNumber(std::vector<std::uint8_t>& out, std::size_t value) {
  std::uint8_t bytes[kMaxLeb128Size];
  const std::size_t size =
      WriteLeb128(bytes, static_cast<std::uint32_t>(std::min<std::size_t>(value, 0xFFFFFFFF)));
  out.insert(out.end(), bytes, bytes + size);
}

// Takes the number at the front of packed and moves past it; false when it breaks off.
bool TakeNumber(std::span<const std::uint8_t>& packed, std::uint32_t& value) {
  const std::size_t size = ReadLeb128(packed, value);
  if (size == 0) return false;
  packed = packed.subspan(size);
  return true;
}

}  // namespace

// Five zeros followed by 5, 0, 7 pack to 8, 5, 3, 5, 0, 7: the total, the zero run, the literal
// length and its three bytes.
std::vector<std::uint8_t> PackZeroRuns(std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> out;
  AppendNumber(out, data.size());
  std::size_t i = 0;
  // Runs once even for empty data, which packs to two numbers, both 0.
  do {
    const std::size_t zeros_end =
        std::find_if(data.begin() + i, data.end(), [](std::uint8_t b) { return b != 0; }) -
        data.begin();
    AppendNumber(out, zeros_end - i);
    i = zeros_end;
    // Data that ends in zeros has no literal length after them; the unpacker stops at the same
    // point.
    if (i == data.size()) break;
    std::size_t literal_end = i;
    // Only two zeros in a row end a literal. A single one stays inside, since leaving the literal
    // for it would cost two more lengths.
    while (literal_end < data.size() && !(data[literal_end] == 0 && literal_end + 1 < data.size() &&
                                          data[literal_end + 1] == 0)) {
      ++literal_end;
    }
    AppendNumber(out, literal_end - i);
    out.insert(out.end(), data.begin() + i, data.begin() + literal_end);
    i = literal_end;
  } while (i < data.size());
  return out;
}

std::size_t UnpackZeroRuns(std::span<std::uint8_t> out, std::span<const std::uint8_t> packed) {
  std::uint32_t total = 0;
  // The output must have exactly the packed length; a packed empty record also gives 0.
  if (!TakeNumber(packed, total) || total == 0 || total != out.size()) return 0;
  std::size_t written = 0;
  while (written < total) {
    std::uint32_t zeros = 0;
    // written never exceeds total, so the subtraction can't wrap and the run is kept inside out.
    if (!TakeNumber(packed, zeros) || zeros > total - written) return 0;
    std::memset(out.data() + written, 0, zeros);
    written += zeros;
    if (written == total) break;
    std::uint32_t literal = 0;
    // The literal must fit both the space left and the bytes present. A failure here can leave the
    // earlier part of out already written.
    if (!TakeNumber(packed, literal) || literal > total - written || literal > packed.size()) {
      return 0;
    }
    std::memcpy(out.data() + written, packed.data(), literal);
    packed = packed.subspan(literal);
    written += literal;
  }
  return total;
}

}  // namespace kve
