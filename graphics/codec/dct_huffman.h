// The Huffman codes of the block-transform codec. Every tree (16 DC categories, 176 AC symbols,
// 256 byte values) is built from stored symbol counts by one fixed rule, which encoder and
// decoder must share exactly: for each new node, two picks are made; each starts from the first
// active node and takes any later active node of strictly smaller weight, the first pick
// scanning from node 1 and the second from node 2 (so node 1 never displaces node 0 in the
// second pick). A code is the path from the top node, bit 0 to child 0.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "graphics/codec/dct_bits.h"

namespace kve {

struct DctTreeNode {
  std::uint64_t weight = 0;
  std::int32_t parent = -1;
  std::int32_t child[2] = {-1, -1};
  std::uint8_t bit = 0;  // which child of its parent the node is
  bool active = false;
};

// The tree of n symbols: nodes 0 .. n - 1 are the symbols, the rest are made by the rule.
struct DctHuffmanTree {
  std::vector<DctTreeNode> nodes;
  std::uint32_t symbols = 0;
  // The top node. With all counts 0 it has no children (no symbol can be coded); with one
  // non-zero count it has only child 0 (that symbol's code is the one bit 0).
  std::int32_t top = -1;
};

DctHuffmanTree BuildDctHuffmanTree(std::span<const std::uint32_t> counts);

// A symbol's code: the low `length` bits of bits, the first bit to write the highest.
struct DctCode {
  std::uint64_t bits = 0;
  std::uint32_t length = 0;
};

// The codes of the symbols with non-zero counts (length 0 for the others). False when a code
// would be longer than 64 bits.
bool MakeDctCodes(const DctHuffmanTree& tree, std::span<DctCode> codes);

// Decodes symbols of a tree: an 8-bit table for codes of up to 8 bits and for the node reached
// after 8 bits of a longer one, from which decoding goes on bit by bit.
class DctSymbolDecoder {
 public:
  explicit DctSymbolDecoder(const DctHuffmanTree& tree);

  // The next symbol, or -1 when the bits lead to a missing child (damage).
  std::int32_t Decode(DctBitReader& bits) const {
    bits.Fill();
    const Entry& entry = fast_[bits.Peek(8)];
    if (entry.length != 0) {
      bits.Skip(entry.length);
      return entry.value;
    }
    return DecodeLong(bits, entry);
  }

  // Bit by bit from the top, without the table (the reference for the table).
  std::int32_t DecodeSlowly(DctBitReader& bits) const;

 private:
  struct Entry {
    std::int16_t value = -1;  // the symbol (length 1-8), the node after 8 bits (length 0), or -1
    std::uint8_t length = 0;
  };

  std::int32_t DecodeLong(DctBitReader& bits, const Entry& entry) const;
  std::int32_t Walk(DctBitReader& bits, std::int32_t node) const;

  const DctHuffmanTree* tree_;
  std::array<Entry, 256> fast_;
};

}  // namespace kve
