/*
 * Turns a byte buffer into a self-checking container and back. Writing compresses straight into
 * the space behind the header, scrambles that payload in place, records its sum and xor, and
 * decodes the result again before reporting success. Reading goes the other way: bounds, checks
 * over the stored bytes, unscrambling into a copy, then decompression. The functions keep no state
 * of their own between calls; the scramble generator is shared by the process, and each use here
 * holds its lock for a single statement.
 */
#include "foundation/containers/sdc_container.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "foundation/containers/back_reference_copy.h"
#include "foundation/containers/scramble_generator.h"
#include "foundation/engine/system_time_millis.h"
#include "foundation/numeric/little_endian.h"

namespace kve {
namespace {

constexpr std::size_t kSeedOffset = 16;
constexpr std::size_t kPayloadSizeOffset = 20;
constexpr std::size_t kUncompressedSizeOffset = 24;
constexpr std::size_t kSumOffset = 28;
constexpr std::size_t kXorOffset = 30;

// These limits follow from the token layout: a control byte below 0x80 counts 1 to 128 literals,
// and a reference has 4 bits for its length (2 to 17) and 11 bits for its distance (2 to 2049).
// Raising a maximum would overflow its bit field.
constexpr std::size_t kMaxLiteralRun = 128;
constexpr std::size_t kMinMatch = 2;
constexpr std::size_t kMaxMatch = 17;
constexpr std::size_t kMinDistance = 2;
constexpr std::size_t kWindow = 2049;

// The payload's place in a container, when the header is whole and the payload lies inside.
std::optional<std::span<const std::uint8_t>> PayloadOf(std::span<const std::uint8_t> container) {
  if (!IsSdcContainer(container) || container.size() < kSdcHeaderSize) return std::nullopt;
  const std::uint32_t payload_size = ReadU32Le(container.data() + kPayloadSizeOffset);
  if (payload_size > container.size() - kSdcHeaderSize) return std::nullopt;
  return container.subspan(kSdcHeaderSize, payload_size);
}

// The 16-bit sum and the xor of the stored payload bytes.
struct Checks {
  std::uint16_t sum;
  std::uint16_t xor_value;
};

Checks ChecksOf(std::span<const std::uint8_t> stored) {
  // The 32-bit sum may wrap without changing its low 16 bits. The xor is only 8 bits wide, so the
  // upper byte of its stored field is always 0.
  std::uint32_t sum = 0;
  std::uint8_t xor_value = 0;
  for (std::uint8_t byte : stored) {
    sum += byte;
    xor_value ^= byte;
  }
  return {static_cast<std::uint16_t>(sum), xor_value};
}

// Emits tokens into the destination, refusing any that would not fit.
class TokenWriter {
 public:
  explicit TokenWriter(std::span<std::uint8_t> out) : out_(out) {}

  bool Literals(const std::uint8_t* bytes, std::size_t count) {
    if (count == 0) return true;
    if (out_.size() - size_ < count + 1) return false;
    // Runs of 1 to 128 bytes give control values 0 to 127; a longer run would read back as a
    // reference.
    out_[size_++] = static_cast<std::uint8_t>(count - 1);
    std::memcpy(out_.data() + size_, bytes, count);
    size_ += count;
    return true;
  }

  bool BackReference(std::size_t distance, std::size_t length) {
    if (out_.size() - size_ < 2) return false;
    // Distance 300 and length 5 give d = 298 (0x12A), so the control byte is 0x80 + 3 * 8 + 1 =
    // 0x99 and the second byte 0x2A. The extreme case, 17 bytes from 2049 back, gives 0xFF 0xFF.
    const std::size_t d = distance - kMinDistance;
    out_[size_++] = static_cast<std::uint8_t>(0x80 + (length - kMinMatch) * 8 + (d >> 8));
    out_[size_++] = static_cast<std::uint8_t>(d & 0xFF);
    return true;
  }

  std::size_t size() const { return size_; }

 private:
  std::span<std::uint8_t> out_;
  std::size_t size_ = 0;
};

}  // namespace

bool IsSdcContainer(std::span<const std::uint8_t> data) {
  return data.size() >= sizeof(kSdcMagic) &&
         std::memcmp(data.data(), kSdcMagic, sizeof(kSdcMagic)) == 0;
}

// Each literal run adds its control byte; a reference never takes more bytes than it covers.
// The most runs come from single literals between two-byte references, one run in every three
// bytes (the first two bytes are always literals).
std::size_t SdcCompressBound(std::size_t size) { return size + (size + 2) / 3; }

std::size_t SdcContainerBound(std::size_t size) { return kSdcHeaderSize + SdcCompressBound(size); }

std::uint32_t SdcUncompressedSize(std::span<const std::uint8_t> container) {
  if (container.size() < kSdcHeaderSize) return 0;
  return ReadU32Le(container.data() + kUncompressedSizeOffset);
}

// Takes the longest match at each position without weighing a literal first. Six equal bytes show
// the shape: the first two go out as literals, since distance 1 has no encoding, then one
// reference of length 4 at distance 2 overlaps its own output. That makes 5 bytes: 01, the two
// literals, 90, 00. An empty source gives 0 bytes.
std::optional<std::size_t> SdcCompress(std::span<std::uint8_t> destination,
                                       std::span<const std::uint8_t> source) {
  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  // For every byte value the newest window position holding it; each position links to the
  // next older one with the same value. Links of positions that left the window are never
  // followed, because the walk stops at the first candidate beyond it.
  std::array<std::size_t, 256> newest;
  newest.fill(kNone);
  // Left uninitialised: a slot is read only through a position that enter has already filled.
  std::array<std::size_t, kWindow> older;
  auto enter = [&](std::size_t position) {
    older[position % kWindow] = newest[source[position]];
    newest[source[position]] = position;
  };

  TokenWriter writer(destination);
  const std::size_t size = source.size();
  std::size_t pending = 0;  // literals waiting to be emitted as one run
  std::size_t position = 0;
  while (position < size) {
    const std::size_t limit = std::min(size - position, kMaxMatch);
    std::size_t best_length = 0;
    std::size_t best_distance = 0;
    for (std::size_t candidate = newest[source[position]]; candidate != kNone;
         candidate = older[candidate % kWindow]) {
      const std::size_t distance = position - candidate;
      // A candidate exactly kWindow back shares its slot with position, so position may be entered
      // only after its search is over.
      if (distance > kWindow) break;
      if (distance < kMinDistance) continue;
      std::size_t length = 1;
      while (length < limit && source[candidate + length] == source[position + length]) ++length;
      // Strictly longer, so among equal lengths the nearest candidate stays. A length of 1 is
      // recorded here but rejected by the kMinMatch test below.
      if (length > best_length) {
        best_length = length;
        best_distance = distance;
        if (length == limit) break;
      }
    }

    if (best_length >= kMinMatch) {
      // The waiting literals precede position, so they must go out ahead of the reference.
      if (!writer.Literals(source.data() + position - pending, pending)) return std::nullopt;
      pending = 0;
      // Positions inside the match enter the window too, so a later match can start at any of
      // them.
      for (std::size_t i = 0; i < best_length; ++i) enter(position + i);
      if (!writer.BackReference(best_distance, best_length)) return std::nullopt;
      position += best_length;
      continue;
    }
    enter(position);
    ++position;
    if (++pending == kMaxLiteralRun) {
      if (!writer.Literals(source.data() + position - pending, pending)) return std::nullopt;
      pending = 0;
    }
  }
  if (!writer.Literals(source.data() + position - pending, pending)) return std::nullopt;
  return writer.size();
}

std::optional<std::size_t> SdcDecompress(std::span<std::uint8_t> destination,
                                         std::span<const std::uint8_t> source) {
  const std::uint8_t* in = source.data();
  const std::uint8_t* const in_end = in + source.size();
  std::uint8_t* const begin = destination.data();
  std::uint8_t* const end = begin + destination.size();
  std::uint8_t* o = begin;
  // Each pass consumes one whole token, so the loop can end only on a token boundary; a token cut
  // short returns nothing from inside.
  while (in != in_end) {
    const std::uint8_t control = *in++;
    const auto room = static_cast<std::size_t>(end - o);
    if (control < 0x80) {
      const std::size_t count = control + 1u;
      const auto available = static_cast<std::size_t>(in_end - in);
      // Short runs copy a fixed 16 bytes when both sides have them; later output overwrites
      // the surplus.
      if (count <= 16 && available >= 16 && room >= 16) {
        std::memcpy(o, in, 16);
      } else {
        if (count > available || count > room) return std::nullopt;
        std::memcpy(o, in, count);
      }
      in += count;
      o += count;
      continue;
    }
    if (in == in_end) return std::nullopt;
    const std::size_t distance =
        (static_cast<std::size_t>(control & 7) << 8 | *in++) + kMinDistance;
    const std::size_t length = ((control >> 3) & 15) + kMinMatch;
    if (distance > static_cast<std::size_t>(o - begin) || length > room) return std::nullopt;
    // Each 8-byte step needs a distance of at least 8 so that its source does not overlap its
    // target, and 24 bytes of room because all three steps run even for a length of 2.
    if (distance >= 8 && room >= 24) {
      // Three steps of 8 cover the longest reference; each reads only bytes already written.
      const std::uint8_t* from = o - distance;
      std::memcpy(o, from, 8);
      std::memcpy(o + 8, from + 8, 8);
      std::memcpy(o + 16, from + 16, 8);
      o += length;
    } else {
      o = CopyBackReference(o, distance, length, room);
    }
  }
  return static_cast<std::size_t>(o - begin);
}

bool SdcScramble(std::span<std::uint8_t> container, std::uint32_t seed) {
  if (container.size() < kSdcHeaderSize) return false;
  const std::uint32_t payload_size = ReadU32Le(container.data() + kPayloadSizeOffset);
  if (payload_size > container.size() - kSdcHeaderSize) return false;
  const auto payload = container.subspan(kSdcHeaderSize, payload_size);
  ScrambleGeneratorRun(seed).Add(payload);
  // Taken after scrambling, so that SdcUnscramble can reject damage before it undoes anything.
  const Checks checks = ChecksOf(payload);
  WriteU32Le(container.data() + kSeedOffset, seed);
  WriteU16Le(container.data() + kSumOffset, checks.sum);
  WriteU16Le(container.data() + kXorOffset, checks.xor_value);
  return true;
}

std::optional<std::vector<std::uint8_t>> SdcUnscramble(std::span<const std::uint8_t> container) {
  const auto payload = PayloadOf(container);
  if (!payload) return std::nullopt;
  const Checks checks = ChecksOf(*payload);
  if (checks.sum != ReadU16Le(container.data() + kSumOffset) ||
      checks.xor_value != ReadU16Le(container.data() + kXorOffset)) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> plain(payload->begin(), payload->end());
  ScrambleGeneratorRun(ReadU32Le(container.data() + kSeedOffset)).Subtract(plain);
  return plain;
}

std::size_t WriteSdcContainer(std::span<std::uint8_t> container,
                              std::span<const std::uint8_t> source) {
  return WriteSdcContainer(container, source, SystemTimeMillisecondField());
}

std::size_t WriteSdcContainer(std::span<std::uint8_t> container,
                              std::span<const std::uint8_t> source, std::uint32_t seed) {
  if (container.size() < kSdcHeaderSize || source.size() > 0xFFFFFFFFu) return 0;
  // The source may be memory that scripts go on changing while this runs on a worker: compress
  // and verify against one snapshot of it.
  const std::vector<std::uint8_t> snapshot(source.begin(), source.end());
  const auto payload_size = SdcCompress(container.subspan(kSdcHeaderSize), snapshot);
  if (!payload_size) return 0;
  std::memcpy(container.data(), kSdcMagic, sizeof(kSdcMagic));
  // SdcScramble reads this field to find the payload, so it must be stored first.
  WriteU32Le(container.data() + kPayloadSizeOffset, static_cast<std::uint32_t>(*payload_size));
  WriteU32Le(container.data() + kUncompressedSizeOffset, static_cast<std::uint32_t>(source.size()));
  // An empty source has no payload but still gives 32, so 0 is left to mean failure.
  const std::size_t total = kSdcHeaderSize + *payload_size;
  if (!SdcScramble(container.first(total), seed)) return 0;

  // The check uses the same path as a reader. When it fails, 0 is returned although the
  // container's bytes have already been overwritten.
  const auto plain = SdcUnscramble(container.first(total));
  if (!plain) return 0;
  std::vector<std::uint8_t> check(snapshot.size());
  const auto checked = SdcDecompress(check, *plain);
  if (!checked || *checked != snapshot.size() || check != snapshot) return 0;
  return total;
}

std::size_t ReadSdcContainer(std::span<std::uint8_t> destination,
                             std::span<const std::uint8_t> container) {
  if (!PayloadOf(container)) return 0;
  const std::uint32_t size = SdcUncompressedSize(container);
  if (size > destination.size()) return 0;
  const auto plain = SdcUnscramble(container);
  if (!plain) return 0;
  // Limited to the declared size, so a payload that decodes to more fails even when destination
  // has room for it.
  const auto written = SdcDecompress(destination.first(size), *plain);
  if (!written || *written != size) return 0;
  return size;
}

}  // namespace kve
