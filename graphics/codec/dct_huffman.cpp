/*
 * Builds a binary tree from symbol counts and follows it both ways: MakeDctCodes climbs from a
 * symbol to the top to get its code, and DctSymbolDecoder descends from the top by the bits it
 * reads. Node indices below the symbol count are leaves. The decoder keeps a pointer to the tree,
 * which must outlive it unchanged.
 */
#include "graphics/codec/dct_huffman.h"

namespace kve {

DctHuffmanTree BuildDctHuffmanTree(std::span<const std::uint32_t> counts) {
  DctHuffmanTree tree;
  const auto n = static_cast<std::int32_t>(counts.size());
  tree.symbols = static_cast<std::uint32_t>(n);
  // n leaves need at most n - 1 made nodes. The counts must not be empty. Sizing once keeps the
  // references taken in the loop valid.
  tree.nodes.resize(2 * counts.size() - 1);
  std::uint64_t total = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    tree.nodes[i].weight = counts[i];
    tree.nodes[i].active = counts[i] != 0;
    total += counts[i];
  }
  // With counts 5, 0, 2, 1, node 4 takes symbol 3 as child 0 and symbol 2 as child 1 (weight 3);
  // node 5 then takes node 4 and symbol 0, reaches the total of 8 and is the top. The codes are 1
  // for symbol 0, 01 for symbol 2 and 00 for symbol 3.
  for (std::int32_t m = n; m < 2 * n - 1; ++m) {
    DctTreeNode& made = tree.nodes[m];
    for (std::int32_t k = 0; k < 2; ++k) {
      std::int32_t pick = -1;
      for (std::int32_t i = 0; i < m && pick < 0; ++i) {
        if (tree.nodes[i].active) pick = i;
      }
      if (pick < 0) break;
      for (std::int32_t i = k + 1; i < m; ++i) {
        if (tree.nodes[i].active && tree.nodes[i].weight < tree.nodes[pick].weight) pick = i;
      }
      DctTreeNode& picked = tree.nodes[pick];
      picked.active = false;
      picked.parent = m;
      picked.bit = static_cast<std::uint8_t>(k);
      made.child[k] = pick;
      made.weight += picked.weight;
    }
    made.active = true;
    // The total is reached once every counted symbol lies below this node. If all counts are 0,
    // the first made node matches at once, without children.
    if (made.weight == total) {
      tree.top = m;
      break;
    }
  }
  return tree;
}

// The climb meets a code's last bit first, so each further bit goes one place higher. A symbol
// with count 0 has no parent and gets length 0.
bool MakeDctCodes(const DctHuffmanTree& tree, std::span<DctCode> codes) {
  for (std::uint32_t s = 0; s < tree.symbols && s < codes.size(); ++s) {
    DctCode code;
    for (std::int32_t node = static_cast<std::int32_t>(s);
         tree.nodes[node].parent >= 0 && node != tree.top; node = tree.nodes[node].parent) {
      // A shift by 64 would be undefined. The codes before this symbol are already stored.
      if (code.length == 64) return false;
      code.bits |= std::uint64_t{tree.nodes[node].bit} << code.length;
      ++code.length;
    }
    codes[s] = code;
  }
  return true;
}

DctSymbolDecoder::DctSymbolDecoder(const DctHuffmanTree& tree) : tree_(&tree) {
  const auto symbols = static_cast<std::int32_t>(tree.symbols);
  for (std::uint32_t index = 0; index < 256; ++index) {
    std::int32_t node = tree.top;
    Entry entry;
    for (std::uint32_t depth = 1; depth <= 8 && node >= 0; ++depth) {
      // The first bit read is the index's highest, so the two-bit code 01 fills entries 64 to 127.
      node = tree.nodes[node].child[(index >> (8 - depth)) & 1];
      if (node >= 0 && node < symbols) {
        entry = {static_cast<std::int16_t>(node), static_cast<std::uint8_t>(depth)};
        break;
      }
      if (depth == 8 && node >= 0) entry.value = static_cast<std::int16_t>(node);
    }
    fast_[index] = entry;
  }
}

std::int32_t DctSymbolDecoder::Walk(DctBitReader& bits, std::int32_t node) const {
  const auto symbols = static_cast<std::int32_t>(tree_->symbols);
  while (node >= symbols) {
    node = tree_->nodes[node].child[bits.ReadBit()];
    if (node < 0) return -1;
  }
  return node;
}

std::int32_t DctSymbolDecoder::DecodeLong(DctBitReader& bits, const Entry& entry) const {
  if (entry.value < 0) return -1;
  // Decode only peeked at these eight bits; they are consumed before the walk reads the ninth.
  bits.Skip(8);
  return Walk(bits, entry.value);
}

std::int32_t DctSymbolDecoder::DecodeSlowly(DctBitReader& bits) const {
  // A tree of a single symbol has no made node, so its top stays -1.
  if (tree_->top < 0) return -1;
  return Walk(bits, tree_->top);
}

}  // namespace kve
