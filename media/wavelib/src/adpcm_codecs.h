// The two adaptive differential codings of 16-bit sound in the "kx  " container. ADPCM4 is the
// 4-bit Yamaha ADPCM: each code is a sign bit and a 3-bit magnitude. HFADPCM8 widens it to 8-bit
// codes (a sign bit and a 7-bit magnitude) whose step adapts by a linear extension of the Yamaha
// table, and stores the codes Huffman-coded most significant bit first with the code tree in the
// file. The predictor of both is kept within the 32-bit range; the sample is the predictor
// limited to 16 bits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "media/wavelib/src/kx_header.h"

namespace kve::wavelib {

inline constexpr std::int32_t kAdpcmMinStep = 127;
inline constexpr std::int32_t kAdpcmMaxStep = 24576;

// Decodes one 4-bit code (the low nibble of code) with the channel's state.
std::int16_t DecodeAdpcm4(std::uint8_t code, AdpcmChannelState& state);
// Decodes one 8-bit code with the channel's state and the code-width parameter (at most
// kKxMaxCodeWidth).
std::int16_t DecodeHfAdpcm8(std::uint8_t code, AdpcmChannelState& state, std::uint32_t code_width);

// A state read from a file keeps its predictor; its step is brought into the range the steps
// take, so that no step can overflow.
AdpcmChannelState LimitChannelState(const AdpcmChannelState& state);

// The code tree of HFADPCM8: the start node, then for each internal node 256..510 its children
// for the bits 0 and 1. A node below 256 is a leaf whose low 8 bits are the code.
inline constexpr std::uint32_t kHuffmanTreeBytes = 1024;
inline constexpr std::int32_t kHuffmanFirstInternal = 256;
inline constexpr std::int32_t kHuffmanLastInternal = 510;
inline constexpr std::size_t kHuffmanInternalNodes =
    kHuffmanLastInternal - kHuffmanFirstInternal + 1;

struct HuffmanTree {
  std::int32_t start = 0;
  std::array<std::array<std::int16_t, 2>, kHuffmanInternalNodes> children{};
};

// Reads a tree: false when a node above 510 can be reached or a walk from the start
// can meet an internal node twice (more than 255 internal nodes), which would never end.
bool ParseHuffmanTree(std::span<const std::uint8_t, kHuffmanTreeBytes> bytes, HuffmanTree* tree);

// Walks the tree over the bits from bit_position (the first bit is the most significant of a
// byte) and moves bit_position past the bits taken: the code, or -1, with bit_position kept, when
// the bits end before a leaf. A start node that is a leaf takes no bits.
std::int32_t DecodeHuffmanSymbol(std::span<const std::uint8_t> bits, std::uint32_t& bit_position,
                                 const HuffmanTree& tree);

}  // namespace kve::wavelib
