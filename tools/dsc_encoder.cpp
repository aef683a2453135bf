/*
 * Turns a byte buffer into a container in three stages: DscFindTokens parses it into literals and
 * back-references, DscBuildCodeLengths turns the symbol counts into prefix-code lengths, and
 * DscWriteContainer writes header, scrambled lengths and bit stream. DscEncode chains them,
 * because the counts must be complete before a code can be built. MatchFinder serves the first
 * stage and BitWriter the last; what passes between the stages is the token list and the 512
 * lengths. Empty input yields no tokens, so the result is the header alone.
 */
#include "tools/dsc_encoder.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <queue>
#include <stdexcept>

#include "foundation/containers/dsc_container.h"
#include "foundation/containers/scramble_generator.h"
#include "foundation/numeric/little_endian.h"

namespace kve::tools {
namespace {

constexpr std::size_t kMinDistance = 2;
// A distance is stored as distance - 2 in 12 bits, so 2 is written as 0 and 4097 as 4095.
constexpr std::size_t kMaxDistance = 4097;
constexpr std::size_t kMinMatch = 3;  // shorter matches rarely beat two literals
// Length 257 maps to symbol 256 + 257 - 2 = 511, the last of the 512 symbols.
constexpr std::size_t kMaxMatch = 257;
constexpr unsigned kHashBits = 15;
constexpr unsigned kMaxChain = 128;
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
constexpr unsigned kMaxWrittenCodeLength = 32;

struct Match {
  std::size_t length = 0;
  std::size_t distance = 0;
};

// Hash chains over three-byte prefixes: head_ holds the newest position for each hash and
// previous_ links a position to the next older one, with kNone ending the chain. Positions must be
// inserted in ascending order, because Find stops at the first candidate that is too far back.
class MatchFinder {
 public:
  explicit MatchFinder(std::span<const std::uint8_t> data)
      : data_(data), head_(std::size_t{1} << kHashBits, kNone), previous_(data.size(), kNone) {}

  // Positions too close to the end to hash are never entered and never searched.
  void Insert(std::size_t position) {
    if (position + 2 >= data_.size()) return;
    const std::uint32_t hash = Hash(position);
    previous_[position] = head_[hash];
    head_[hash] = static_cast<std::uint32_t>(position);
  }

  // Expects no position beyond the searched one to be entered, or the unsigned distance would
  // wrap.
  Match Find(std::size_t position) const {
    Match best;
    if (position + 2 >= data_.size()) return best;
    const std::size_t limit = std::min(kMaxMatch, data_.size() - position);
    unsigned chain = 0;
    for (std::uint32_t candidate = head_[Hash(position)];
         candidate != kNone && position - candidate <= kMaxDistance && chain < kMaxChain;
         candidate = previous_[candidate], ++chain) {
      const std::size_t distance = position - candidate;
      // In a run of equal bytes the nearest candidate is one byte back, which the format cannot
      // express; the walk goes on to the one two back.
      if (distance < kMinDistance) continue;
      // The compared ranges may overlap: in "abababab" position 2 matches position 0 for 6 bytes
      // at distance 2, which a byte-by-byte copy rebuilds.
      std::size_t length = 0;
      while (length < limit && data_[candidate + length] == data_[position + length]) ++length;
      if (length > best.length) {
        best = {length, distance};
        if (length == limit) break;
      }
    }
    // Also drops hash collisions, whose first three bytes differ.
    if (best.length < kMinMatch) best = {};
    return best;
  }

 private:
  std::uint32_t Hash(std::size_t position) const {
    const std::uint32_t bytes = data_[position] | data_[position + 1] << 8 |
                                static_cast<std::uint32_t>(data_[position + 2]) << 16;
    return (bytes * 2654435761u) >> (32 - kHashBits);
  }

  std::span<const std::uint8_t> data_;
  std::vector<std::uint32_t> head_;
  std::vector<std::uint32_t> previous_;
};

// Writes bits most significant first.
class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  // value must fit in count bits, or it would disturb bits still pending. At most 7 bits wait
  // between calls, so a 32-bit code needs 39 bits of the 64-bit buffer; bits already written out
  // just shift off the top.
  void Put(std::uint32_t value, unsigned count) {
    buffer_ = buffer_ << count | value;
    pending_ += count;
    while (pending_ >= 8) {
      pending_ -= 8;
      out_.push_back(static_cast<std::uint8_t>(buffer_ >> pending_));
    }
  }

  void Finish() {
    // Pads with zero bits: a pending 101 becomes 10100000.
    if (pending_ > 0) out_.push_back(static_cast<std::uint8_t>(buffer_ << (8 - pending_)));
    pending_ = 0;
  }

 private:
  std::vector<std::uint8_t>& out_;
  std::uint64_t buffer_ = 0;
  unsigned pending_ = 0;
};

// Huffman code lengths without a limit.
DscCodeLengths PlainCodeLengths(const std::array<std::uint64_t, 512>& counts) {
  struct Node {
    std::uint64_t weight;
    int parent;
  };
  std::vector<Node> nodes;
  std::vector<int> leaf_of_symbol(counts.size(), -1);
  using Entry = std::pair<std::uint64_t, int>;  // weight, node; ties go to the older node
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
  for (std::size_t symbol = 0; symbol < counts.size(); ++symbol) {
    if (counts[symbol] == 0) continue;
    leaf_of_symbol[symbol] = static_cast<int>(nodes.size());
    queue.push({counts[symbol], static_cast<int>(nodes.size())});
    nodes.push_back({counts[symbol], -1});
  }
  DscCodeLengths lengths{};
  // A lone leaf is its own root at depth 0, which would read as absent, so it gets one bit.
  if (nodes.size() == 1) {
    for (std::size_t symbol = 0; symbol < counts.size(); ++symbol) {
      if (leaf_of_symbol[symbol] >= 0) lengths[symbol] = 1;
    }
    return lengths;
  }
  // Joins the two lightest nodes until one root is left: counts 1, 1, 2, 4 give depths 3, 3, 2, 1.
  while (queue.size() > 1) {
    const Entry a = queue.top();
    queue.pop();
    const Entry b = queue.top();
    queue.pop();
    const int parent = static_cast<int>(nodes.size());
    nodes.push_back({a.first + b.first, -1});
    nodes[a.second].parent = parent;
    nodes[b.second].parent = parent;
    queue.push({a.first + b.first, parent});
  }
  for (std::size_t symbol = 0; symbol < counts.size(); ++symbol) {
    unsigned depth = 0;
    for (int node = leaf_of_symbol[symbol]; node >= 0 && nodes[node].parent >= 0;
         node = nodes[node].parent) {
      ++depth;
    }
    // With 512 symbols the depth can reach 511; the cap keeps it from wrapping in eight bits,
    // where 256 would become 0.
    lengths[symbol] = static_cast<std::uint8_t>(std::min(depth, 255u));
  }
  return lengths;
}

}  // namespace

std::vector<DscToken> DscFindTokens(std::span<const std::uint8_t> data) {
  std::vector<DscToken> tokens;
  MatchFinder finder(data);
  auto literal = [&](std::size_t position) { tokens.push_back({data[position], 0}); };
  std::size_t position = 0;
  while (position < data.size()) {
    Match match = finder.Find(position);
    finder.Insert(position);
    if (match.length == 0) {
      literal(position++);
      continue;
    }
    // A longer match one byte on is worth a literal.
    while (position + 1 < data.size()) {
      const Match next = finder.Find(position + 1);
      if (next.length <= match.length) break;
      literal(position++);
      finder.Insert(position);
      match = next;
    }
    tokens.push_back({static_cast<std::uint16_t>(256 + match.length - 2),
                      static_cast<std::uint16_t>(match.distance)});
    // The copied bytes are entered too, so later matches can start inside this one; the first was
    // entered before.
    for (std::size_t i = 1; i < match.length; ++i) finder.Insert(position + i);
    position += match.length;
  }
  return tokens;
}

DscCodeLengths DscBuildCodeLengths(const std::array<std::uint64_t, 512>& counts,
                                   unsigned max_length) {
  if (max_length < 9) throw std::invalid_argument("a code over 512 symbols needs 9 bits");
  std::array<std::uint64_t, 512> scaled = counts;
  for (;;) {
    // Halving 1, 1, 2, 4 gives 1, 1, 1, 2, and the longest code drops from 3 bits to 2. Zero
    // counts stay zero, so no absent symbol gains a code.
    const DscCodeLengths lengths = PlainCodeLengths(scaled);
    if (*std::max_element(lengths.begin(), lengths.end()) <= max_length) return lengths;
    // Flattening the counts shortens the longest codes; counts of 1 stay 1, so this ends.
    for (std::uint64_t& count : scaled) count = (count + 1) / 2;
  }
}

std::vector<std::uint8_t> DscWriteContainer(const DscCodeLengths& lengths,
                                            std::span<const DscToken> tokens,
                                            std::uint32_t decoded_size, std::uint32_t seed) {
  // Canonical placement: by length, then by symbol, each code one above the one before it.
  std::array<std::uint32_t, 512> codes{};
  std::vector<std::uint16_t> order;
  for (std::uint16_t symbol = 0; symbol < lengths.size(); ++symbol) {
    if (lengths[symbol] > kMaxWrittenCodeLength) {
      throw std::invalid_argument("code lengths above 32 cannot be written");
    }
    if (lengths[symbol] != 0) order.push_back(symbol);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint16_t a, std::uint16_t b) { return lengths[a] < lengths[b]; });
  std::uint64_t code = 0;
  unsigned previous_length = order.empty() ? 0 : lengths[order.front()];
  for (std::uint16_t symbol : order) {
    // Lengths 1, 2, 3, 3 receive 0, 10, 110 and 111; a further 3-bit code would be 8, which no
    // longer fits and throws.
    code <<= lengths[symbol] - previous_length;
    previous_length = lengths[symbol];
    if (code >> previous_length != 0) throw std::invalid_argument("code lengths over-full");
    codes[symbol] = static_cast<std::uint32_t>(code++);
  }

  std::vector<std::uint8_t> out(kDscHeaderSize, 0);
  std::memcpy(out.data(), kDscSignature, sizeof(kDscSignature));
  WriteU32Le(out.data() + 16, seed);
  WriteU32Le(out.data() + 20, decoded_size);
  WriteU32Le(out.data() + 24, static_cast<std::uint32_t>(tokens.size()));
  {
    ScrambleGeneratorRun generator(seed);
    for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
      // Every symbol takes one generator value, absent ones included, so the sequence stays in
      // step with the table; the sum wraps modulo 256.
      out[32 + symbol] = static_cast<std::uint8_t>(lengths[symbol] + generator.Next());
    }
  }
  BitWriter writer(out);
  for (const DscToken& token : tokens) {
    if (lengths[token.symbol] == 0) throw std::invalid_argument("token without a code");
    writer.Put(codes[token.symbol], lengths[token.symbol]);
    if (token.symbol >= 256) writer.Put(static_cast<std::uint32_t>(token.distance - 2), 12);
  }
  writer.Finish();
  return out;
}

std::vector<std::uint8_t> DscEncode(std::span<const std::uint8_t> data, std::uint32_t seed) {
  if (data.size() > 0xFFFFFFFFu) throw std::length_error("DSC containers hold at most 4 GiB");
  const std::vector<DscToken> tokens = DscFindTokens(data);
  std::array<std::uint64_t, 512> counts{};
  for (const DscToken& token : tokens) ++counts[token.symbol];
  return DscWriteContainer(DscBuildCodeLengths(counts, kDscEncoderMaxCodeLength), tokens,
                           static_cast<std::uint32_t>(data.size()), seed);
}

}  // namespace kve::tools
