// "DSC FORMAT 1.00": the compressed container in which game data files and some of the engine's
// own resources arrive. A canonical prefix code over 512 symbols (256 literal bytes and 256
// back-reference lengths) drives an LZ scheme with 12-bit distances; the table of code lengths
// is stored scrambled with the scramble generator. The engine only reads this format.
//
// Layout (little-endian): 16-byte signature with its NUL, u32 generator seed, u32 decoded size,
// u32 number of codes, 4 unused bytes, 512 scrambled code lengths, then the bit stream (most
// significant bit first). Symbols 0-255 write their byte; symbol 256 + k copies k + 2 bytes from
// d + 2 bytes back, where d is the 12 bits that follow the code.
//
// Every read of the container and every write of the output is bounded: a damaged or hostile
// container makes decoding fail, never run past a buffer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace kve {

inline constexpr char kDscSignature[16] = "DSC FORMAT 1.00";
inline constexpr std::size_t kDscHeaderSize = 544;
inline constexpr std::size_t kDscSymbolCount = 512;
inline constexpr std::size_t kDscMaxTreeNodes = 1024;

// The code tree of one container. Node 0 is the top node; the nodes of each depth lie left to
// right in index order. A node that the code lengths leave over is unplaced: no valid code ends
// there or passes through it.
struct DscTree {
  enum class Kind : std::uint8_t { kUnplaced, kLeaf, kInternal };
  struct Node {
    Kind kind = Kind::kUnplaced;
    std::uint16_t symbol = 0;
    std::array<std::uint16_t, 2> child = {0, 0};
  };
  std::array<Node, kDscMaxTreeNodes> nodes;
  std::size_t node_count = 0;
};

// The data starts with the signature and its NUL.
bool IsDscFormat(std::span<const std::uint8_t> data);

// The decoded size from the header of a container (0 when it is too short to hold one).
std::uint32_t DscDecodedSize(std::span<const std::uint8_t> container);

// Descrambles the code lengths under the generator lock and builds the tree. Fails on a table
// that places more codes at a depth than the depth has nodes or needs more than 1024 nodes.
bool DscBuildTree(std::span<const std::uint8_t> container, DscTree& tree);

// Decodes the container's codes into out, which bounds the output. Returns the bytes written,
// or nothing when the stream runs past its data, meets an unplaced node, refers back before the
// start of the output or would write past out.
std::optional<std::size_t> DscDecodeTokens(std::span<std::uint8_t> out,
                                           std::span<const std::uint8_t> container,
                                           const DscTree& tree);

// Decodes a whole container into out. Succeeds only when the output is exactly the header's
// decoded size and fits out; returns that size.
std::optional<std::size_t> DscDecompress(std::span<std::uint8_t> out,
                                         std::span<const std::uint8_t> container);

}  // namespace kve
