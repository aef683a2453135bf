// The layout of a block-transform frame around its row streams: the symbol counts, the offset
// table, each row's block map and coefficient count, and the alpha section. The encoders plan a
// frame with it, learn its exact length, write everything but the streams and then fill each
// row's streams in at the place the layout gives.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "graphics/codec/dct_entropy.h"

namespace kve {

// Whether bit b of a block map (least significant bit first) is set.
inline bool IsBlockCoded(const std::uint8_t* block_map, std::uint64_t b) {
  return (block_map[b / 8] >> (b % 8) & 1) != 0;
}

// The number of set bits among the first blocks of a block map.
std::uint32_t CountCodedBlocks(const std::uint8_t* block_map, std::uint32_t blocks);

struct DctRowLayout {
  std::vector<std::uint8_t> block_map;
  std::uint32_t coefficient_count = 0;
  DctStreamSizes streams;
};

struct DctFrameLayout {
  DctSymbolCounts counts;
  std::vector<DctRowLayout> rows;
  bool has_alpha = false;
  bool alpha_mode_word = true;  // false for containers of version 0x10000 (mode 1 only)
  std::uint32_t alpha_mode = 1;
  std::span<const std::uint8_t> alpha_payload;
};

// The frame's length in bytes.
std::uint64_t DctFrameSize(const DctFrameLayout& layout);

// Writes the frame except the row streams into out (DctFrameSize bytes, below 4 GiB) and
// returns where each row's streams go.
std::vector<std::uint64_t> WriteDctFrameLayout(const DctFrameLayout& layout, std::uint8_t* out);

}  // namespace kve
