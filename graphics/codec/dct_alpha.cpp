/*
 * Packs and unpacks a frame's alpha bytes. The run form is written greedily, taking at each byte
 * the longest earlier match or else a literal, and is decoded front to back because runs copy
 * bytes already written. The block form is Huffman-decoded into a buffer and measured against its
 * own block map before the picture is touched. Both decoders return false on damaged data, but the
 * run decoder may have filled part of the plane by then.
 */
#include "graphics/codec/dct_alpha.h"

#include <algorithm>
#include <array>
#include <bit>

#include "foundation/containers/leb128.h"
#include "foundation/numeric/little_endian.h"
#include "graphics/codec/dct_frame_layout.h"
#include "graphics/codec/dct_huffman.h"

namespace kve {
namespace {

// A token takes two bytes, so a run pays only from three bytes on.
constexpr std::uint32_t kShortestRun = 3;
// One row fewer than a token can name; the decoder accepts all seven.
constexpr std::int32_t kRowsBack = 6;
constexpr std::int32_t kReach = 31;

// An offset back to the source and a length; length 0 means no run was found.
struct Run {
  std::int32_t dx = 0;
  std::int32_t dy = 0;
  std::uint32_t length = 0;
};

// How many bytes from the first match, up to limit; source may overlap here (it lies before).
std::uint32_t MatchLength(const std::uint8_t* source, const std::uint8_t* here,
                          std::uint64_t limit) {
  std::uint32_t length = 0;
  while (length + 8 <= limit) {
    // The lowest differing bit of two little-endian words lies in the first differing byte: bit 19
    // means 19 / 8 = 2 equal bytes.
    const std::uint64_t differ = ReadU64Le(source + length) ^ ReadU64Le(here + length);
    if (differ != 0) return length + static_cast<std::uint32_t>(std::countr_zero(differ) / 8);
    length += 8;
  }
  while (length < limit && source[length] == here[length]) ++length;
  return length;
}

// Needs p below total. Within the last two bytes of the plane the limit is under 3, so the result
// is always a literal.
Run LongestRun(const std::uint8_t* plane, std::uint32_t width, std::uint64_t total,
               std::uint64_t p) {
  const auto x = static_cast<std::int32_t>(p % width);
  const auto y = static_cast<std::int64_t>(p / width);
  const std::uint64_t limit = std::min<std::uint64_t>(kLongestAlphaRun, total - p);
  const std::uint8_t* here = plane + p;
  Run best;
  for (std::int32_t dy = static_cast<std::int32_t>(-std::min<std::int64_t>(kRowsBack, y)); dy <= 0;
       ++dy) {
    // Both ends keep x + dx inside the row, and on the current row the source must lie before p.
    // For x 5 in a plane 16 wide, dx runs from -5 to 10 on the rows above and from -5 to -1 on its
    // own.
    const std::int32_t left = -std::min(x, kReach);
    const std::int32_t right =
        dy == 0 ? -1 : std::min(static_cast<std::int32_t>(width) - 1 - x, kReach);
    for (std::int32_t dx = left; dx <= right; ++dx) {
      const std::uint8_t* source = plane + p + std::int64_t{dy} * width + dx;
      // A longer run than the best so far matches at the best's length as well.
      if (best.length != 0 && source[best.length] != here[best.length]) continue;
      const std::uint32_t length = MatchLength(source, here, limit);
      if (length >= kShortestRun && length > best.length) {
        best = {dx, dy, length};
        // Leaving here also keeps best.length below limit, so the quick test above never reads
        // past the plane.
        if (length == limit) return best;  // nothing can be longer
      }
    }
  }
  return best;
}

}  // namespace

std::vector<std::uint8_t> EncodeAlphaRuns(const std::uint8_t* plane, std::uint32_t width,
                                          std::uint32_t height) {
  const std::uint64_t total = std::uint64_t{width} * height;
  std::vector<std::uint8_t> out;
  std::size_t flag_at = 0;
  std::uint32_t items = 0;
  for (std::uint64_t p = 0; p < total;) {
    if (items % 8 == 0) {
      // The flag byte is reserved before its items and found again by index, since push_back may
      // move the storage.
      flag_at = out.size();
      out.push_back(0);
    }
    const Run run = LongestRun(plane, width, total, p);
    if (run.length == 0) {
      out.push_back(plane[p]);
      ++p;
    } else {
      out[flag_at] |= static_cast<std::uint8_t>(1u << (items % 8));
      const std::uint32_t dy_field = run.dy == 0 ? 0 : static_cast<std::uint32_t>(run.dy + 8);
      // With dx -1, dy 0 and length 10 the token is 63 | 7 << 9 = 0x0E3F, sent as 3F and then 0E.
      // A dy of -1 would be stored as 7.
      const std::uint32_t token = (static_cast<std::uint32_t>(run.dx) & 63) | dy_field << 6 |
                                  (run.length - kShortestRun) << 9;
      out.push_back(static_cast<std::uint8_t>(token));
      out.push_back(static_cast<std::uint8_t>(token >> 8));
      p += run.length;
    }
    ++items;
  }
  return out;
}

// Bytes left over once the plane is full are ignored.
bool DecodeAlphaRuns(std::span<const std::uint8_t> payload, std::uint8_t* plane,
                     std::uint32_t width, std::uint32_t height) {
  const std::uint64_t total = std::uint64_t{width} * height;
  std::size_t next = 0;
  std::uint64_t p = 0;
  while (p < total) {
    if (next >= payload.size()) return false;
    const std::uint8_t flags = payload[next++];
    // The last group may hold fewer than eight items, so a full plane ends it early.
    for (std::uint32_t i = 0; i < 8 && p < total; ++i) {
      if ((flags >> i & 1) == 0) {
        if (next >= payload.size()) return false;
        plane[p++] = payload[next++];
        continue;
      }
      if (payload.size() - next < 2) return false;
      const std::uint32_t token = ReadU16Le(payload.data() + next);
      next += 2;
      // Bit 5 is the sign: 63 becomes -1 and 32 becomes -32.
      const std::int32_t dx = static_cast<std::int32_t>(token & 63) - ((token & 32) != 0 ? 64 : 0);
      const std::uint32_t dy_field = token >> 6 & 7;
      const std::int64_t dy = dy_field == 0 ? 0 : std::int64_t{dy_field} - 8;
      const std::uint32_t length = (token >> 9) + kShortestRun;
      const std::int64_t source = static_cast<std::int64_t>(p) + dy * width + dx;
      // Only the start of the source must lie before p; the run itself may reach past p into bytes
      // it is writing.
      if (source < 0 || static_cast<std::uint64_t>(source) >= p || length > total - p) {
        return false;
      }
      // The copy has to go forward one byte at a time: with the source at p - 1 it repeats a
      // single byte over the whole run, which a block copy would not do.
      for (std::uint32_t k = 0; k < length; ++k) plane[p + k] = plane[source + k];
      p += length;
    }
  }
  return true;
}

bool DecodeAlphaBlocks(std::span<const std::uint8_t> payload, const AlphaBlockTarget& target,
                       std::uint64_t max_unpacked) {
  if (payload.size() < 4) return false;
  const std::uint32_t n = ReadU32Le(payload.data());
  // The length comes from the payload, so it is bounded before it sizes the buffer.
  if (n > max_unpacked) return false;
  payload = payload.subspan(4);
  std::array<std::uint32_t, 256> counts;
  for (std::uint32_t& count : counts) {
    const std::size_t used = ReadLeb128(payload, count);
    if (used == 0) return false;
    payload = payload.subspan(used);
  }
  const DctHuffmanTree tree = BuildDctHuffmanTree(counts);
  const DctSymbolDecoder decoder(tree);
  std::vector<std::uint8_t> unpacked(n);
  DctBitReader bits(payload.data(), payload.size());
  for (std::uint8_t& byte : unpacked) {
    const std::int32_t symbol = decoder.Decode(bits);
    if (symbol < 0) return false;
    byte = static_cast<std::uint8_t>(symbol);
  }
  // Bits past the end read as 0 and can still decode to symbols, so a payload that ran out shows
  // only here.
  if (bits.Overrun()) return false;

  // Partial blocks count as whole ones: 20 x 10 pixels make 3 x 2 blocks, and their map takes one
  // byte.
  const std::uint32_t across = (target.width + 7) / 8;
  const std::uint32_t down = (target.height + 7) / 8;
  const std::uint64_t map_bytes = (std::uint64_t{across} * down + 7) / 8;
  if (map_bytes > n) return false;
  // Every marked block's bytes must be there before any is written.
  std::uint64_t needed = map_bytes;
  for (std::uint64_t b = 0; b < std::uint64_t{across} * down; ++b) {
    if (IsBlockCoded(unpacked.data(), b)) {
      // Edge blocks carry only visible pixels: in a 20 x 10 picture block 5 holds 4 x 2 = 8 bytes.
      needed += std::uint64_t{VisibleSpan(target.width, static_cast<std::uint32_t>(b % across))} *
                VisibleSpan(target.height, static_cast<std::uint32_t>(b / across));
    }
  }
  if (needed > n) return false;
  const std::uint8_t* data = unpacked.data() + map_bytes;
  for (std::uint64_t b = 0; b < std::uint64_t{across} * down; ++b) {
    if (!IsBlockCoded(unpacked.data(), b)) continue;
    const auto bx = static_cast<std::uint32_t>(b % across);
    const auto by = static_cast<std::uint32_t>(b / across);
    const std::uint32_t w = VisibleSpan(target.width, bx);
    const std::uint32_t h = VisibleSpan(target.height, by);
    for (std::uint32_t y = 0; y < h; ++y) {
      // The offset is signed, so a negative pitch steps upwards through memory.
      std::uint8_t* row =
          target.pixels + (std::int64_t{by} * 8 + y) * target.pitch + std::int64_t{bx} * 8 * 4;
      // Only the fourth byte of each pixel changes. Unmarked blocks use up no data and keep their
      // alpha.
      for (std::uint32_t x = 0; x < w; ++x) row[4 * x + 3] = *data++;
    }
  }
  return true;
}

}  // namespace kve
