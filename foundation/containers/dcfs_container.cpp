/*
 * Stores equal-sized frames as one full frame followed by run-length differences, and rebuilds
 * them. The encoder lets RunLength measure unchanged and changed runs in turn, sends lengths and
 * changed bytes through ContainerWriter, and then puts its own result through DcfsDecode before it
 * reports success. The decoder copies unchanged bytes from the frame it has just rebuilt in the
 * output, so frames have to be decoded in order. After a failure the output buffer may be partly
 * written, but container_size is untouched.
 */
#include "foundation/containers/dcfs_container.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/containers/leb128.h"
#include "foundation/numeric/little_endian.h"

namespace kve {
namespace {

constexpr std::size_t kFrameSizeOffset = 16;
constexpr std::size_t kFrameCountOffset = 20;

// Appends to the container, refusing anything that would not fit.
class ContainerWriter {
 public:
  explicit ContainerWriter(std::span<std::uint8_t> out) : out_(out) {}

  bool Bytes(const std::uint8_t* bytes, std::size_t count) {
    // size_ never passes out_.size(), so this subtraction cannot wrap, whereas size_ + count
    // could.
    if (out_.size() - size_ < count) return false;
    std::memcpy(out_.data() + size_, bytes, count);
    size_ += count;
    return true;
  }

  bool Number(std::uint32_t value) {
    const std::size_t used = WriteLeb128(out_.subspan(size_), value);
    size_ += used;
    return used != 0;
  }

  std::size_t size() const { return size_; }

 private:
  std::span<std::uint8_t> out_;
  std::size_t size_ = 0;
};

// The length of the run from position on whose bytes are equal (or differ) in both frames.
std::size_t RunLength(const std::uint8_t* previous, const std::uint8_t* current,
                      std::size_t position, std::size_t frame_size, bool equal) {
  // The result is 0 when the first byte is already of the other kind. With 1 2 3 4 before and 1 9
  // 9 4 now, successive calls give 1 unchanged, 2 changed and 1 unchanged.
  std::size_t end = position;
  while (end < frame_size && (previous[end] == current[end]) == equal) ++end;
  return end - position;
}

}  // namespace

std::uint64_t DcfsEncodeBound(std::uint32_t frame_size, std::uint32_t frame_count) {
  // The dearest pattern alternates one unchanged and one changed byte: two length bytes and one
  // data byte for two bytes of frame. For S = 4 and N = 3 the bound is 18 + 6 + 24 = 48.
  return std::uint64_t{frame_size} * frame_count * 3 / 2 + std::uint64_t{frame_count} * 2 +
         kDcfsHeaderSize;
}

ResultCode DcfsEncode(std::span<std::uint8_t> container, std::size_t& container_size,
                      std::span<const std::uint8_t> frames, std::uint32_t frame_size,
                      std::uint32_t frame_count) {
  if (frame_count == 0) return kDcfsNoFrames;
  if (frame_size == 0) return kDcfsEmptyFrames;
  const std::uint64_t total = std::uint64_t{frame_size} * frame_count;
  if (frames.size() < total) return kDcfsFailed;

  std::uint8_t header[kDcfsHeaderSize];
  std::memcpy(header, kDcfsSignature, sizeof(kDcfsSignature));
  WriteU32Le(header + kFrameSizeOffset, frame_size);
  WriteU32Le(header + kFrameCountOffset, frame_count);
  ContainerWriter writer(container);
  if (!writer.Bytes(header, sizeof(header)) || !writer.Bytes(frames.data(), frame_size)) {
    return kDcfsFailed;
  }
  for (std::uint32_t f = 1; f < frame_count; ++f) {
    const std::uint8_t* previous = frames.data() + std::size_t{f - 1} * frame_size;
    const std::uint8_t* current = previous + frame_size;
    bool unchanged = true;
    std::size_t position = 0;
    // The decoder tells the kind of a run from its place alone, so the first unchanged run is
    // written even when empty. Later runs hold at least one byte, since a run stops at a byte of
    // the other kind, and the loop advances.
    do {
      const std::size_t length = RunLength(previous, current, position, frame_size, unchanged);
      if (!writer.Number(static_cast<std::uint32_t>(length))) return kDcfsFailed;
      if (!unchanged && !writer.Bytes(current + position, length)) return kDcfsFailed;
      position += length;
      unchanged = !unchanged;
    } while (position < frame_size);
  }

  std::vector<std::uint8_t> check(total);
  if (DcfsDecode(check, container.first(writer.size())) != kResultOk ||
      !std::equal(check.begin(), check.end(), frames.begin())) {
    return kDcfsFailed;
  }
  container_size = writer.size();
  return kResultOk;
}

ResultCode DcfsDecode(std::span<std::uint8_t> frames, std::span<const std::uint8_t> container) {
  if (container.size() < sizeof(kDcfsSignature) ||
      std::memcmp(container.data(), kDcfsSignature, sizeof(kDcfsSignature)) != 0) {
    return kDcfsWrongSignature;
  }
  // A container that has the signature but is cut short counts as damaged, not as another format.
  if (container.size() < kDcfsHeaderSize) return kDcfsBadStructure;
  const std::uint32_t frame_size = ReadU32Le(container.data() + kFrameSizeOffset);
  const std::uint32_t frame_count = ReadU32Le(container.data() + kFrameCountOffset);
  if (frame_size == 0 || frame_count == 0) return kDcfsBadStructure;
  // The product is taken in 64 bits; in 32 bits 65536 x 65536 would come out as 0 and pass.
  if (std::uint64_t{frame_size} * frame_count > frames.size()) return kDcfsOutputTooSmall;

  std::size_t in = kDcfsHeaderSize;
  if (container.size() - in < frame_size) return kDcfsBadStructure;
  std::memcpy(frames.data(), container.data() + in, frame_size);
  in += frame_size;
  for (std::uint32_t f = 1; f < frame_count; ++f) {
    const std::uint8_t* previous = frames.data() + std::size_t{f - 1} * frame_size;
    std::uint8_t* current = frames.data() + std::size_t{f} * frame_size;
    bool unchanged = true;
    for (std::size_t covered = 0; covered < frame_size; unchanged = !unchanged) {
      std::uint32_t length = 0;
      const std::size_t used = ReadLeb128(container.subspan(in), length);
      // Refusing a run longer than what is left of the frame makes covered end exactly on
      // frame_size.
      if (used == 0 || length > frame_size - covered) return kDcfsBadStructure;
      in += used;
      if (unchanged) {
        std::memcpy(current + covered, previous + covered, length);
      } else {
        if (length > container.size() - in) return kDcfsBadStructure;
        std::memcpy(current + covered, container.data() + in, length);
        in += length;
      }
      covered += length;
    }
  }
  // Container bytes after the last frame's runs are not looked at.
  return kResultOk;
}

}  // namespace kve
