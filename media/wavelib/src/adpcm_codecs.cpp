/*
 * Turns ADPCM codes into 16-bit samples and reads the Huffman codes that DecodeHfAdpcm8 takes.
 * Both decoders carry predictor and step from code to code in the caller's state, so codes must
 * come in stream order with a separate state per channel. A tree should pass ParseHuffmanTree
 * before DecodeHuffmanSymbol walks it, which takes bits from the caller's position and moves it
 * on.
 */
#include "media/wavelib/src/adpcm_codecs.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/numeric/little_endian.h"
#include "media/wavelib/src/sample_scaling.h"

namespace kve::wavelib {
namespace {

// The Yamaha ADPCM step multipliers, in 64ths, by magnitude.
constexpr std::array<std::uint32_t, 8> kStepMultipliers = {57, 57, 57, 57, 77, 102, 128, 153};

std::int32_t SaturatingAdd(std::int32_t predictor, std::int64_t difference) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(predictor + difference, std::numeric_limits<std::int32_t>::min(),
                               std::numeric_limits<std::int32_t>::max()));
}

// Limits the returned sample, not the stored predictor, which may stay beyond 16 bits.
std::int16_t ToSample(std::int32_t predictor) {
  return static_cast<std::int16_t>(std::clamp(predictor, kSample16Min, kSample16Max));
}

}  // namespace

std::int16_t DecodeAdpcm4(std::uint8_t code, AdpcmChannelState& state) {
  const std::uint32_t magnitude = code & 7u;
  // Shifted before the sign is applied, so both signs round alike: at step 127, code 7 adds 15 *
  // 127 >> 3 = 238 and code 15 subtracts 238.
  const std::int32_t difference = static_cast<std::int32_t>((2 * magnitude + 1) * state.step) >> 3;
  state.predictor = SaturatingAdd(state.predictor, (code & 8u) ? -difference : difference);
  // The new step serves the next code: magnitude 7 takes step 127 to 153 * 127 >> 6 = 303.
  const std::uint32_t step =
      (kStepMultipliers[magnitude] * static_cast<std::uint32_t>(state.step)) >> 6;
  state.step = std::clamp(static_cast<std::int32_t>(step), kAdpcmMinStep, kAdpcmMaxStep);
  return ToSample(state.predictor);
}

std::int16_t DecodeHfAdpcm8(std::uint8_t code, AdpcmChannelState& state, std::uint32_t code_width) {
  // Width 8 gives shift 4 and threshold 16; magnitudes below the threshold shrink the step, the
  // others enlarge it.
  const std::uint32_t shift = (code_width + 1) / 2;
  const std::uint32_t threshold = 1u << shift;
  const std::uint32_t magnitude = code & 127u;
  const std::uint32_t difference =
      (2 * magnitude + 1) * static_cast<std::uint32_t>(state.step) / (2 * threshold);
  state.predictor =
      SaturatingAdd(state.predictor, (code & 128u) ? -static_cast<std::int64_t>(difference)
                                                   : static_cast<std::int64_t>(difference));
  std::int32_t multiplier = 57;
  if (magnitude >= threshold) {
    const double excess = static_cast<double>(static_cast<std::int32_t>(magnitude - threshold));
    // For width 4 the threshold is 4, and magnitudes 4 to 7 give 77, 102, 128 and 153, the same as
    // the 4-bit table.
    multiplier = 77 - static_cast<std::int32_t>(std::trunc(excess * -25.6));
  }
  const std::int32_t step = multiplier * state.step / 64;
  state.step = std::clamp(step, kAdpcmMinStep, kAdpcmMaxStep);
  return ToSample(state.predictor);
}

AdpcmChannelState LimitChannelState(const AdpcmChannelState& state) {
  return {state.predictor, std::clamp(state.step, kAdpcmMinStep, kAdpcmMaxStep)};
}

bool ParseHuffmanTree(std::span<const std::uint8_t, kHuffmanTreeBytes> bytes, HuffmanTree* tree) {
  tree->start = static_cast<std::int32_t>(ReadU32Le(bytes.data()));
  for (std::size_t i = 0; i < tree->children.size(); ++i) {
    for (std::size_t bit = 0; bit < 2; ++bit) {
      tree->children[i][bit] =
          static_cast<std::int16_t>(ReadU16Le(bytes.data() + 4 + 4 * i + 2 * bit));
    }
  }
  // A depth-first walk over the internal nodes that the start reaches: each must name nodes up
  // to 510 only, and none may lead back to a node on the walk's current path.
  enum : std::uint8_t { kUnseen, kOnPath, kDone };
  std::array<std::uint8_t, kHuffmanInternalNodes> marks{};
  struct Visit {
    std::int32_t node;
    std::uint8_t next_bit;
  };
  // An explicit stack instead of recursion. A node is entered at most once, so 255 places are
  // enough.
  std::array<Visit, kHuffmanInternalNodes> path{};
  std::size_t depth = 0;
  auto enter = [&](std::int32_t node) {
    // Leaves, negative values included, need no visit.
    if (node < kHuffmanFirstInternal) return true;
    if (node > kHuffmanLastInternal) return false;
    std::uint8_t& mark = marks[node - kHuffmanFirstInternal];
    if (mark == kOnPath) return false;
    // A finished node may be reached again from another parent; it is shared, not a cycle.
    if (mark == kDone) return true;
    mark = kOnPath;
    path[depth++] = {node, 0};
    return true;
  };
  if (!enter(tree->start)) return false;
  while (depth > 0) {
    Visit& visit = path[depth - 1];
    if (visit.next_bit == 2) {
      marks[visit.node - kHuffmanFirstInternal] = kDone;
      --depth;
      continue;
    }
    // The bit is advanced before the child is entered, so the walk resumes with the other child.
    if (!enter(tree->children[visit.node - kHuffmanFirstInternal][visit.next_bit++])) return false;
  }
  return true;
}

std::int32_t DecodeHuffmanSymbol(std::span<const std::uint8_t> bits, std::uint32_t& bit_position,
                                 const HuffmanTree& tree) {
  const std::uint64_t available = static_cast<std::uint64_t>(bits.size()) * 8;
  std::uint32_t position = bit_position;
  std::int32_t node = tree.start;
  while (node >= kHuffmanFirstInternal) {
    if (node > kHuffmanLastInternal || position >= available) return -1;
    // Position 10 reads byte 1, shifted right by 5.
    const std::uint32_t bit = (bits[position >> 3] >> (7 - (position & 7))) & 1u;
    ++position;
    node = tree.children[node - kHuffmanFirstInternal][bit];
  }
  // Written back only at a leaf, so a failed walk leaves the caller's position alone.
  bit_position = position;
  return node & 0xFF;
}

}  // namespace kve::wavelib
