// The alpha section of a block-transform frame of 4-byte pixels, in its two payloads.
//
// Mode 1 copies runs over a plane of alpha bytes (the frame's padded width wide): groups of a
// flag byte and up to eight items; flag bit i (least significant first) makes item i a 16-bit
// token instead of one literal byte. A token's bits 0-5 are dx (-32..31), bits 6-8 dy (0 the
// same row, 1..7 the rows -7..-1), bits 9-15 the length - 3 (3..130): the run copies, pixel by
// pixel and forward, the bytes from dy rows and dx pixels away, which lie before it.
//
// Mode 2 is a u32 length n, 256 symbol counts and the Huffman-coded bytes, which unpack to a
// bit map of the blocks (row-major, least significant bit first) and then, for every marked
// block, the alpha bytes of its visible pixels, row by row.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kve {

inline constexpr std::uint32_t kAlphaRuns = 1;
inline constexpr std::uint32_t kAlphaBlocks = 2;
inline constexpr std::uint32_t kLongestAlphaRun = 130;

// The mode-1 payload of a plane of width x height alpha bytes: at each pixel the longest run of
// at least 3 bytes from the rows 6 above to the current one (never above the first row) and up
// to 31 pixels to either side (on the current row only to the left), searched from the farthest
// row up and the leftmost offset on, the first found among equals, a run of 130 ending the
// search; else a literal.
std::vector<std::uint8_t> EncodeAlphaRuns(const std::uint8_t* plane, std::uint32_t width,
                                          std::uint32_t height);

// Decodes a mode-1 payload into the plane. False when it is damaged: it ends before the plane
// is full, or a token reaches before the first pixel, to its own position or later, or past the
// end.
bool DecodeAlphaRuns(std::span<const std::uint8_t> payload, std::uint8_t* plane,
                     std::uint32_t width, std::uint32_t height);

// A picture of 4-byte pixels whose alpha bytes receive mode-2 blocks: blocks of 8 x 8 pixels,
// blocks_across of them in each row, cut to the visible width and height.
struct AlphaBlockTarget {
  std::uint8_t* pixels;
  std::int64_t pitch;
  std::uint32_t width;
  std::uint32_t height;
};

// Decodes a mode-2 payload and writes the alpha bytes of the marked blocks. The unpacked data
// may be at most max_unpacked bytes. False, writing nothing, when the payload is damaged: the
// counts or the coded bytes end early, the bits lead to a missing child, or the unpacked data
// is shorter than its block map says.
bool DecodeAlphaBlocks(std::span<const std::uint8_t> payload, const AlphaBlockTarget& target,
                       std::uint64_t max_unpacked);

// The visible width and height of block (bx, by) of a picture.
inline std::uint32_t VisibleSpan(std::uint32_t size, std::uint32_t block) {
  const std::uint32_t start = block * 8;
  return size - start < 8 ? size - start : 8;
}

}  // namespace kve
