/*
 * Builds a Huffman tree from 256 symbol counts and uses it both ways: codes and a bit writer for
 * packing, a table-driven bit reader for unpacking. The tree has to come out the same on both
 * sides, as it is rebuilt from the counts alone. BuildHuffmanCodes climbs from the leaves to the
 * top, while the reader looks up the next bits in a table and walks the tree for longer codes.
 * Bits go highest first.
 */
#include "graphics/pictures/picture_huffman.h"

#include <algorithm>

namespace kve {

std::uint16_t PictureHuffmanTree::Pick(std::size_t end, std::uint16_t parent) {
  std::uint16_t best = kNoHuffmanNode;
  for (std::size_t i = 0; i < end; ++i) {
    // The strict comparison lets the lowest index win a tie. Changing that could give other codes
    // and make stored files unreadable.
    if (nodes_[i].active && (best == kNoHuffmanNode || nodes_[i].weight < nodes_[best].weight)) {
      best = static_cast<std::uint16_t>(i);
    }
  }
  if (best != kNoHuffmanNode) {
    nodes_[best].active = false;
    nodes_[best].parent = parent;
  }
  return best;
}

bool PictureHuffmanTree::Build(std::span<const std::uint32_t, kHuffmanSymbols> counts) {
  nodes_.fill(HuffmanNode{});
  top_ = kNoHuffmanNode;
  std::uint32_t total = 0;
  for (std::size_t i = 0; i < kHuffmanSymbols; ++i) {
    nodes_[i].active = counts[i] != 0;
    nodes_[i].weight = counts[i];
    total += counts[i];
  }
  if (total == 0) return false;
  // With counts 5, 2 and 1, node 256 joins 1 and 2 to 3, then node 257 joins 3 and 5 to 8, the
  // total. A single symbol still gets a parent, with child 1 missing, and so a code of one bit.
  for (std::size_t m = kHuffmanSymbols; m < kHuffmanMaxNodes; ++m) {
    const auto index = static_cast<std::uint16_t>(m);
    const std::uint16_t first = Pick(m, index);
    const std::uint16_t second = Pick(m, index);
    HuffmanNode& node = nodes_[m];
    node.active = true;
    node.internal = true;
    node.weight = nodes_[first].weight + (second == kNoHuffmanNode ? 0 : nodes_[second].weight);
    node.child[0] = first;
    node.child[1] = second;
    if (node.weight == total) {
      top_ = index;
      return true;
    }
  }
  // Only counts whose 32-bit sums wrap can get here.
  return false;
}

void BuildHuffmanCodes(const PictureHuffmanTree& tree,
                       std::array<HuffmanCode, kHuffmanSymbols>& codes) {
  for (std::size_t leaf = 0; leaf < kHuffmanSymbols; ++leaf) {
    HuffmanCode& code = codes[leaf];
    code = HuffmanCode{};
    if (tree.node(leaf).parent == kNoHuffmanNode) continue;
    // The bits from the leaf up to the top node, then turned around.
    std::uint8_t path[kHuffmanMaxNodes];
    std::uint32_t length = 0;
    for (std::size_t node = leaf; node != tree.top();) {
      const std::uint16_t parent = tree.node(node).parent;
      path[length++] = tree.node(parent).child[1] == node ? 1 : 0;
      node = parent;
    }
    code.length = length;
    // The chunks fill in code order: a 40-bit code has its first 32 bits in chunk 0 and the last 8
    // in the low bits of chunk 1, as Write takes them.
    for (std::uint32_t i = 0; i < length; ++i) {
      std::uint32_t& chunk = code.chunks[i / 32];
      chunk = chunk << 1 | path[length - 1 - i];
    }
  }
}

void HuffmanBitWriter::Put(std::uint32_t bits, std::uint32_t count) {
  buffer_ = buffer_ << count | bits;
  count_ += count;
  while (count_ >= 8) {
    count_ -= 8;
    out_.push_back(static_cast<std::uint8_t>(buffer_ >> count_));
  }
}

void HuffmanBitWriter::Write(const HuffmanCode& code) {
  std::uint32_t left = code.length;
  for (std::size_t i = 0; left > 0; ++i) {
    const std::uint32_t count = std::min<std::uint32_t>(left, 32);
    Put(code.chunks[i], count);
    left -= count;
  }
}

void HuffmanBitWriter::Finish() {
  // Pads the last byte with zero bits; with 3 bits waiting, 5 are added.
  if (count_ > 0) Put(0, 8 - count_);
}

HuffmanSymbolReader::HuffmanSymbolReader(const PictureHuffmanTree& tree,
                                         std::span<const std::uint8_t> coded)
    : tree_(tree), coded_(coded), table_(std::size_t{1} << kTableBits, 0) {
  BuildTable(tree.top(), 0, 0);
}

void HuffmanSymbolReader::BuildTable(std::uint16_t node, std::uint32_t depth,
                                     std::uint32_t prefix) {
  if (node < kHuffmanSymbols || depth == kTableBits) {
    const std::uint32_t entry =
        node | (node < kHuffmanSymbols ? 0 : kContinueFlag) | depth << kLengthShift;
    const std::uint32_t spread = kTableBits - depth;
    // Every table index that starts with this prefix gets the entry, so a leaf at depth 3 fills 2
    // to the power of (kTableBits - 3) places.
    std::fill_n(table_.begin() + (prefix << spread), std::size_t{1} << spread, entry);
    return;
  }
  for (std::uint32_t bit = 0; bit < 2; ++bit) {
    // A missing child keeps its entries at 0: length 0 sends Next to Walk, which fails.
    const std::uint16_t child = tree_.node(node).child[bit];
    if (child != kNoHuffmanNode) BuildTable(child, depth + 1, prefix << 1 | bit);
  }
}

void HuffmanSymbolReader::Refill() {
  if (position_ + 8 <= coded_.size()) {
    std::uint64_t next = 0;
    for (int i = 0; i < 8; ++i) next = next << 8 | coded_[position_ + i];
    // Whole bytes are counted as taken; the part of the next byte that also lands in the buffer
    // holds the same bits that the next refill puts there.
    buffer_ |= next >> count_;
    // With 13 bits held, (63 - 13) >> 3 takes 6 bytes and the count becomes 13 | 56 = 61.
    position_ += (63 - count_) >> 3;
    count_ |= 56;
    return;
  }
  while (count_ <= 56) {
    const std::uint64_t byte = position_ < coded_.size() ? coded_[position_] : 0;
    // The position also moves past the end, where zero bytes are supplied, so that running over
    // leaves a trace.
    ++position_;
    buffer_ |= byte << (56 - count_);
    count_ += 8;
  }
}

std::int32_t HuffmanSymbolReader::Walk(std::uint32_t entry) {
  if (entry >> kLengthShift == 0) return -1;
  // The lookup used up kTableBits bits without reaching a leaf; the rest are taken singly.
  Consume(kTableBits);
  std::uint16_t node = static_cast<std::uint16_t>(entry & kValueMask);
  while (node >= kHuffmanSymbols) {
    if (count_ == 0) Refill();
    const auto bit = static_cast<std::uint32_t>(buffer_ >> 63);
    Consume(1);
    node = tree_.node(node).child[bit];
    if (node == kNoHuffmanNode) return -1;
  }
  return node;
}

bool HuffmanSymbolReader::Read(std::uint8_t* out, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::int32_t symbol = Next();
    if (symbol < 0) return false;
    out[i] = static_cast<std::uint8_t>(symbol);
  }
  return true;
}

}  // namespace kve
