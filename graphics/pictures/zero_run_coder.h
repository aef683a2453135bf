// The zero-run stream of the lossless compressed pictures: runs that alternate between literal
// bytes and zeros, starting with a literal run. Each run begins with its length as a base-128
// number (7 bits a byte, lowest group first, the top bit set on all but the last byte); a
// literal run is followed by its bytes, a zero run stands for that many zero bytes. A literal
// run ends where two zero bytes in a row begin, so single zeros stay literal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "foundation/containers/leb128.h"

namespace kve {

// The stream of the bytes; at most 2 x size + 16 bytes long.
std::vector<std::uint8_t> EncodeZeroRuns(std::span<const std::uint8_t> bytes);

// Expands a stream of exactly `symbols` bytes taken from the source into out, which it must fill
// exactly. Source: Next() gives the next byte (or -1 when the source fails), Read(p, n) reads n
// bytes (false when it fails). False for a failing source, a length that does not fit 32 bits,
// a stream that ends inside a run, or one whose runs do not add up to out's size.
template <typename Source>
bool ExpandZeroRuns(Source& source, std::uint64_t symbols, std::span<std::uint8_t> out) {
  std::size_t position = 0;
  bool literal = true;
  while (symbols > 0) {
    std::uint8_t number[kMaxLeb128Size];
    std::size_t used = 0;
    do {
      if (symbols == 0 || used == kMaxLeb128Size) return false;
      const std::int32_t symbol = source.Next();
      if (symbol < 0) return false;
      --symbols;
      number[used++] = static_cast<std::uint8_t>(symbol);
    } while ((number[used - 1] & 0x80) != 0);
    std::uint32_t length = number[0];
    if (used > 1 && ReadLeb128({number, used}, length) == 0) return false;
    if (length > out.size() - position) return false;
    if (literal) {
      if (length > symbols || !source.Read(out.data() + position, length)) return false;
      symbols -= length;
    } else {
      std::memset(out.data() + position, 0, length);
    }
    position += length;
    literal = !literal;
  }
  return position == out.size();
}

}  // namespace kve
