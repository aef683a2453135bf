// The Huffman code of the lossless compressed pictures. Both sides build the same tree from the
// 256 symbol counts stored in the file: leaves 0-255 are the byte values, and each new node
// joins the two active nodes of smallest weight (ties go to the lower index; the first pick
// becomes child 0). The encoder turns the tree into one code per byte value; the decoder reads
// codes most significant bit first, through a table of the first bits and the tree beyond it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kve {

inline constexpr std::size_t kHuffmanSymbols = 256;
inline constexpr std::size_t kHuffmanMaxNodes = 511;
inline constexpr std::uint16_t kNoHuffmanNode = 0xFFFF;

struct HuffmanNode {
  bool active = false;
  std::uint32_t weight = 0;
  bool internal = false;
  std::uint16_t parent = kNoHuffmanNode;
  std::uint16_t child[2] = {kNoHuffmanNode, kNoHuffmanNode};
};

class PictureHuffmanTree {
 public:
  // Builds the tree of the counts (weights summed in 32 bits); false, with no tree, when the
  // counts are all 0 or no node reaches their total. A single used byte value gives a top
  // node with one child.
  bool Build(std::span<const std::uint32_t, kHuffmanSymbols> counts);

  std::uint16_t top() const { return top_; }
  const HuffmanNode& node(std::size_t index) const { return nodes_[index]; }

 private:
  // The active node of smallest weight below end, deactivated and given its parent; none
  // when no node is active.
  std::uint16_t Pick(std::size_t end, std::uint16_t parent);

  std::array<HuffmanNode, kHuffmanMaxNodes> nodes_{};
  std::uint16_t top_ = kNoHuffmanNode;
};

// One byte value's code in 32-bit chunks, top node first; each chunk is right-aligned and full
// but the last. A value without a leaf in the tree has length 0.
struct HuffmanCode {
  std::uint32_t length = 0;
  std::array<std::uint32_t, 8> chunks{};
};
void BuildHuffmanCodes(const PictureHuffmanTree& tree,
                       std::array<HuffmanCode, kHuffmanSymbols>& codes);

// Writes codes most significant bit first; the last byte is filled with 0 bits.
class HuffmanBitWriter {
 public:
  explicit HuffmanBitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
  void Write(const HuffmanCode& code);
  // Writes the bits still held; call once at the end.
  void Finish();

 private:
  void Put(std::uint32_t bits, std::uint32_t count);

  std::vector<std::uint8_t>& out_;
  std::uint64_t buffer_ = 0;
  std::uint32_t count_ = 0;
};

// Reads symbols of a tree from coded bytes. Reading past the end yields 0 bits, which Overran
// reports afterwards.
class HuffmanSymbolReader {
 public:
  HuffmanSymbolReader(const PictureHuffmanTree& tree, std::span<const std::uint8_t> coded);

  // The next symbol, or -1 when a bit leads to a missing child.
  std::int32_t Next() {
    if (count_ < kTableBits) Refill();
    const std::uint32_t entry = table_[buffer_ >> (64 - kTableBits)];
    const std::uint32_t length = entry >> kLengthShift;
    if (length != 0 && (entry & kContinueFlag) == 0) {
      Consume(length);
      return static_cast<std::int32_t>(entry & kValueMask);
    }
    return Walk(entry);
  }
  // Reads count symbols into out; false at a missing child.
  bool Read(std::uint8_t* out, std::size_t count);
  // Whether more bits were used than the coded bytes hold.
  bool Overran() const { return consumed_ > std::uint64_t{8} * coded_.size(); }

 private:
  static constexpr std::uint32_t kTableBits = 12;
  static constexpr std::uint32_t kValueMask = 0xFFFF;
  static constexpr std::uint32_t kContinueFlag = 0x10000;
  static constexpr std::uint32_t kLengthShift = 24;

  void BuildTable(std::uint16_t node, std::uint32_t depth, std::uint32_t prefix);
  void Refill();
  void Consume(std::uint32_t count) {
    buffer_ <<= count;
    count_ -= count;
    consumed_ += count;
  }
  // A code longer than the table, or a missing child within it (entry length 0).
  std::int32_t Walk(std::uint32_t entry);

  const PictureHuffmanTree& tree_;
  std::span<const std::uint8_t> coded_;
  // Per table index: value (leaf or node to go on from), the continue flag, the bits used.
  std::vector<std::uint32_t> table_;
  std::size_t position_ = 0;
  std::uint64_t buffer_ = 0;  // the next bits, left-aligned
  std::uint32_t count_ = 0;
  std::uint64_t consumed_ = 0;
};

}  // namespace kve
