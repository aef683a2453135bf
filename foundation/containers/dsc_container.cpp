/*
 * Unpacks a container of prefix-coded LZ tokens. DscDecompress checks the signature and sizes, has
 * DscBuildTree turn the descrambled code lengths into a tree, and passes that to DscDecodeTokens.
 * There FillLookup flattens the top of the tree into a table, BitReader supplies the bits, and
 * each code becomes a literal byte or a copy of earlier output. The tree has to be built first, as
 * the decoder follows its node indexes unchecked. A failed call returns no size, though out may
 * already be partly written.
 */
#include "foundation/containers/dsc_container.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "foundation/containers/back_reference_copy.h"
#include "foundation/containers/scramble_generator.h"
#include "foundation/numeric/little_endian.h"

namespace kve {
namespace {

constexpr std::size_t kSeedOffset = 16;
constexpr std::size_t kDecodedSizeOffset = 20;
constexpr std::size_t kCodeCountOffset = 24;
constexpr std::size_t kLengthTableOffset = 32;
constexpr unsigned kDistanceBits = 12;

// Reads the stream most significant bit first. The next bits sit at the top of a 64-bit word.
// Past the end of the data it feeds zero bytes and keeps counting, so that Overrun tells whether
// any bit taken so far lay beyond the data.
class BitReader {
 public:
  explicit BitReader(std::span<const std::uint8_t> data) : data_(data) {}

  // Afterwards at least 56 bits are available.
  void Refill() {
    // position_ may have passed the end, and min keeps the subtraction from wrapping then.
    if (data_.size() - std::min(position_, data_.size()) >= 8) {
      std::uint64_t next;
      std::memcpy(&next, data_.data() + position_, sizeof(next));
      if constexpr (std::endian::native == std::endian::little) next = __builtin_bswap64(next);
      // Eight bytes are merged in below the bits still held, but only whole bytes that fit are
      // counted. With 13 bits available, position_ moves by 50 >> 3 = 6 and 13 | 56 gives 61. The
      // 3 uncounted bits below are merged again, unchanged, by the next refill.
      bits_ |= next >> available_;
      position_ += (63 - available_) >> 3;
      available_ |= 56;
      return;
    }
    while (available_ <= 56) {
      const std::uint64_t byte = position_ < data_.size() ? data_[position_] : 0;
      ++position_;
      bits_ |= byte << (56 - available_);
      available_ += 8;
    }
  }

  unsigned available() const { return available_; }
  // Requires 1 <= count <= available().
  std::uint32_t Peek(unsigned count) const {
    // A count of 0 would shift the 64-bit word by 64, which is undefined.
    return static_cast<std::uint32_t>(bits_ >> (64 - count));
  }
  void Skip(unsigned count) {
    bits_ <<= count;
    available_ -= count;
  }
  std::uint32_t Take(unsigned count) {
    const std::uint32_t value = Peek(count);
    Skip(count);
    return value;
  }

  bool Overrun() const {
    // Zero bytes lie behind all real data, so they are untouched while they are all still
    // available. After 2 of them, 16 available bits are fine, but 15 mean that one has been taken.
    return position_ > data_.size() && (position_ - data_.size()) * 8 > available_;
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t position_ = 0;
  std::uint64_t bits_ = 0;
  unsigned available_ = 0;
};

// The first bits of a code look up its symbol at once; only codes longer than that walk the
// tree. An entry holds the symbol (or the node to walk on from), the bits it uses, and whether
// the walk goes on. Entry 0 stands for the bits of no code.
constexpr unsigned kLookupBits = 11;
constexpr std::uint32_t kWalkOn = 0x80000000;

// The value takes bits 0-15 and the bit count starts at bit 16: symbol 65 with a 5-bit code gives
// 0x50041. Codes have at least one bit, so even symbol 0 gets an entry other than 0.
std::uint32_t LookupEntry(std::uint32_t value, unsigned bits, bool walk_on) {
  return value | bits << 16 | (walk_on ? kWalkOn : 0);
}

void FillLookup(const DscTree& tree, std::size_t node, unsigned depth, std::uint32_t prefix,
                std::vector<std::uint32_t>& table) {
  const DscTree::Node& n = tree.nodes[node];
  if (n.kind == DscTree::Kind::kInternal && depth < kLookupBits) {
    FillLookup(tree, n.child[0], depth + 1, prefix << 1, table);
    FillLookup(tree, n.child[1], depth + 1, prefix << 1 | 1, table);
    return;
  }
  std::uint32_t entry = 0;
  if (n.kind == DscTree::Kind::kLeaf) entry = LookupEntry(n.symbol, depth, false);
  if (n.kind == DscTree::Kind::kInternal) entry = LookupEntry(node, depth, true);
  // A code shorter than the index owns all indexes that begin with it: 101 at depth 3 leaves 8
  // spare bits and fills 256 entries from 1280.
  const unsigned spare = kLookupBits - depth;
  std::fill_n(table.begin() + (static_cast<std::size_t>(prefix) << spare), std::size_t{1} << spare,
              entry);
}

}  // namespace

bool IsDscFormat(std::span<const std::uint8_t> data) {
  return data.size() >= sizeof(kDscSignature) &&
         std::memcmp(data.data(), kDscSignature, sizeof(kDscSignature)) == 0;
}

std::uint32_t DscDecodedSize(std::span<const std::uint8_t> container) {
  if (container.size() < kDscHeaderSize) return 0;
  return ReadU32Le(container.data() + kDecodedSizeOffset);
}

bool DscBuildTree(std::span<const std::uint8_t> container, DscTree& tree) {
  if (container.size() < kDscHeaderSize) return false;

  struct Pair {
    std::uint8_t length;
    std::uint16_t symbol;
  };
  std::array<std::uint8_t, kDscSymbolCount> lengths;
  std::memcpy(lengths.data(), container.data() + kLengthTableOffset, lengths.size());
  ScrambleGeneratorRun(ReadU32Le(container.data() + kSeedOffset)).Subtract(lengths);
  std::vector<Pair> pairs;
  for (std::size_t symbol = 0; symbol < kDscSymbolCount; ++symbol) {
    if (lengths[symbol] == 0) continue;
    pairs.push_back({lengths[symbol], static_cast<std::uint16_t>(symbol)});
  }
  // Canonical codes depend on symbols of equal length staying in ascending order, hence the stable
  // sort. Lengths 2, 1, 2 for symbols 65, 66, 67 give the codes 10, 0, 11.
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const Pair& a, const Pair& b) { return a.length < b.length; });

  tree.nodes.fill(DscTree::Node{});
  tree.node_count = 1;
  // The nodes of the current depth are [level_begin, level_end).
  std::size_t level_begin = 0;
  std::size_t level_end = 1;
  std::size_t next_pair = 0;
  // Without any code lengths the loop is skipped and the top node stays unplaced, so the tree is
  // accepted but decoding fails at the first code.
  for (unsigned depth = 0; next_pair < pairs.size(); ++depth) {
    std::size_t node = level_begin;
    for (; next_pair < pairs.size() && pairs[next_pair].length == depth; ++next_pair, ++node) {
      if (node == level_end) return false;
      tree.nodes[node].kind = DscTree::Kind::kLeaf;
      tree.nodes[node].symbol = pairs[next_pair].symbol;
    }
    // Leaving here, before the remaining nodes are given children, is what keeps them unplaced.
    if (next_pair == pairs.size()) break;
    // Codes remain, so some node must be free to lead down to them. A lone code of length 10 is
    // refused: depths 0 to 9 take 1023 nodes and the next depth would need 1024 more.
    const std::size_t internal = level_end - node;
    if (internal == 0 || tree.node_count + 2 * internal > kDscMaxTreeNodes) return false;
    level_begin = tree.node_count;
    for (; node < level_end; ++node) {
      tree.nodes[node].kind = DscTree::Kind::kInternal;
      tree.nodes[node].child = {static_cast<std::uint16_t>(tree.node_count),
                                static_cast<std::uint16_t>(tree.node_count + 1)};
      tree.node_count += 2;
    }
    level_end = tree.node_count;
  }
  return true;
}

std::optional<std::size_t> DscDecodeTokens(std::span<std::uint8_t> out,
                                           std::span<const std::uint8_t> container,
                                           const DscTree& tree) {
  if (container.size() < kDscHeaderSize) return std::nullopt;
  const std::uint32_t code_count = ReadU32Le(container.data() + kCodeCountOffset);

  std::vector<std::uint32_t> lookup(std::size_t{1} << kLookupBits);
  FillLookup(tree, 0, 0, 0, lookup);

  BitReader reader(container.subspan(kDscHeaderSize));
  std::uint8_t* const begin = out.data();
  std::uint8_t* const end = begin + out.size();
  std::uint8_t* o = begin;
  for (std::uint32_t code = 0; code < code_count; ++code) {
    reader.Refill();
    const std::uint32_t entry = lookup[reader.Peek(kLookupBits)];
    if (entry == 0) return std::nullopt;
    reader.Skip((entry >> 16) & 0xFF);
    std::uint32_t symbol = entry & 0xFFFF;
    if (entry & kWalkOn) {
      const DscTree::Node* node = &tree.nodes[symbol];
      while (node->kind == DscTree::Kind::kInternal) {
        // A code length can reach 255, so a long walk may use up the bits of one refill.
        if (reader.available() == 0) reader.Refill();
        node = &tree.nodes[node->child[reader.Take(1)]];
      }
      if (node->kind != DscTree::Kind::kLeaf) return std::nullopt;
      symbol = node->symbol;
    }
    if (symbol < 256) {
      if (o == end) return std::nullopt;
      *o++ = static_cast<std::uint8_t>(symbol);
    } else {
      if (reader.available() < kDistanceBits) reader.Refill();
      // Distances run from 2 to 4097 and lengths from 2 to 257. Symbol 259 with 12 zero bits after
      // "ab" copies 5 bytes from 2 back, giving "abababa".
      const std::size_t distance = reader.Take(kDistanceBits) + 2;
      const std::size_t length = symbol - 256 + 2;
      const auto written = static_cast<std::size_t>(o - begin);
      const auto room = static_cast<std::size_t>(end - o);
      // CopyBackReference relies on both of these checks and makes neither itself.
      if (distance > written || length > room) return std::nullopt;
      o = CopyBackReference(o, distance, length, room);
    }
    // The test follows the write, so a token made of padding bits may reach out before the call
    // fails.
    if (reader.Overrun()) return std::nullopt;
  }
  return static_cast<std::size_t>(o - begin);
}

std::optional<std::size_t> DscDecompress(std::span<std::uint8_t> out,
                                         std::span<const std::uint8_t> container) {
  // The length test matters before DscDecodedSize, whose 0 for a short container would look like
  // an empty output.
  if (!IsDscFormat(container) || container.size() < kDscHeaderSize) return std::nullopt;
  const std::uint32_t decoded_size = DscDecodedSize(container);
  if (decoded_size > out.size()) return std::nullopt;
  DscTree tree;
  if (!DscBuildTree(container, tree)) return std::nullopt;
  // Cutting out to the decoded size makes a longer stream fail at that point and keeps the copy's
  // spare-byte writes within it.
  const auto written = DscDecodeTokens(out.first(decoded_size), container, tree);
  if (!written || *written != decoded_size) return std::nullopt;
  return written;
}

}  // namespace kve
