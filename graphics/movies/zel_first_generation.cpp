/*
 * Decodes one frame of a ZEL movie held in memory into a 32-bit bitmap. The frame's bytes pass
 * through a Huffman layer and then a run-length layer; frame 0 is rebuilt from neighbouring
 * pixels, and later frames from the pixels the bitmap already holds. Frames must therefore be
 * decoded in order into the same bitmap, with nothing drawn on it in between. The work is done on
 * a copy, so a frame that fails leaves the bitmap as it was.
 */
#include "graphics/movies/zel_first_generation.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "foundation/containers/leb128.h"
#include "foundation/numeric/little_endian.h"
#include "graphics/movies/zel_header.h"
#include "graphics/movies/zel_movie.h"

namespace kve {
namespace {

// This value has two uses: the run-length layer fills its runs with it, and in a delta frame it
// marks a cleared pixel where a horizontal offset would stand. An offset of -128 therefore cannot
// be coded.
constexpr std::uint8_t kTransparent = 128;
constexpr std::uint64_t kMaxPixelBytes = 4;

// The Huffman layer as a source of bytes: the count of bytes it holds, its tree and its bits.
class HuffmanLayer {
 public:
  // False when the counts do not fit the data.
  bool Open(std::span<const std::uint8_t> data) {
    // The data starts with the number of coded bytes, then 256 counts, one per byte value, all as
    // LEB128; the code bits follow directly. A read that uses 0 bytes has failed.
    std::size_t used = ReadLeb128(data, remaining_);
    if (used == 0) return false;
    std::array<std::uint32_t, 256> counts;
    for (std::uint32_t& count : counts) {
      const std::size_t n = ReadLeb128(data.subspan(used), count);
      if (n == 0) return false;
      used += n;
    }
    tree_ = BuildFirstGenerationTree(counts);
    // Only a view is kept, so the frame data must outlive the layer.
    bits_ = data.subspan(used);
    return true;
  }

  // The next byte; nothing once the count or the bits run out.
  std::optional<std::uint8_t> Next() {
    // A negative top means a tree without leaves, from counts that were all 0.
    if (remaining_ == 0 || tree_.top < 0) return std::nullopt;
    std::int32_t node = tree_.top;
    const FirstGenerationTree::Node* n = &tree_.nodes[node];
    if (n->zero < 0) {
      node = n->one;  // a tree of one leaf: no bits
    } else {
      // Walks down from the top until a node without two children, which is a leaf. Bits are taken
      // from the lowest of each byte upwards: bit_ = 10 is bit 2 of byte 1.
      while (n->one >= 0 && n->zero >= 0) {
        if (bit_ >= bits_.size() * 8) return std::nullopt;
        const bool one = (bits_[bit_ / 8] >> (bit_ % 8) & 1) != 0;
        ++bit_;
        node = one ? n->one : n->zero;
        n = &tree_.nodes[node];
      }
    }
    --remaining_;
    // Leaves are nodes 0 to 255, so the node's index is the byte itself.
    return static_cast<std::uint8_t>(node);
  }

 private:
  std::uint32_t remaining_ = 0;
  FirstGenerationTree tree_;
  std::span<const std::uint8_t> bits_;
  std::uint64_t bit_ = 0;
};

// Seven bits per byte, lowest group first, with bit 7 set while more follow: 0xAC 0x02 gives 44 +
// (2 << 7) = 300. A value that needs a sixth byte or more than 32 bits counts as a failure, as
// does the end of the layer.
std::optional<std::uint32_t> NextVarint(HuffmanLayer& layer) {
  std::uint64_t value = 0;
  for (std::uint32_t shift = 0; shift < 35; shift += 7) {
    const std::optional<std::uint8_t> byte = layer.Next();
    if (!byte) return std::nullopt;
    value |= std::uint64_t{*byte & 0x7Fu} << shift;
    if ((*byte & 0x80) == 0) {
      if (value > 0xFFFFFFFFu) return std::nullopt;
      return static_cast<std::uint32_t>(value);
    }
  }
  return std::nullopt;
}

// Both layers, up to the unpacked length or limit bytes, whichever is less; shorter when the
// packed data ends first.
std::vector<std::uint8_t> Unpack(std::span<const std::uint8_t> frame, std::uint64_t limit) {
  std::vector<std::uint8_t> out;
  HuffmanLayer layer;
  if (!layer.Open(frame)) return out;
  std::uint32_t length = 0;
  // The unpacked length is four plain bytes, lowest first, but they too come through the Huffman
  // layer.
  for (int i = 0; i < 4; ++i) {
    const std::optional<std::uint8_t> byte = layer.Next();
    if (!byte) return out;
    length |= std::uint32_t{*byte} << (8 * i);
  }
  limit = std::min<std::uint64_t>(limit, length);
  while (out.size() < limit) {
    // The rest is pairs of a run length and a literal count, followed by the literals: run 3,
    // count 2 and bytes 7, 9 give 128 128 128 7 9.
    const std::optional<std::uint32_t> run = NextVarint(layer);
    const std::optional<std::uint32_t> literals = run ? NextVarint(layer) : std::nullopt;
    // A pair that gives nothing would never end.
    if (!literals || (*run == 0 && *literals == 0)) break;
    out.insert(out.end(), std::min<std::uint64_t>(*run, limit - out.size()), kTransparent);
    for (std::uint32_t i = 0; i < *literals && out.size() < limit; ++i) {
      const std::optional<std::uint8_t> byte = layer.Next();
      if (!byte) return out;
      out.push_back(*byte);
    }
  }
  return out;
}

// The frame data has 3 or 4 bytes per pixel, but the working buffers hold 4, so the two need
// separate row lengths.
struct Picture {
  std::uint32_t width;
  std::uint32_t height;
  std::uint32_t channels;  // 3 or 4 bytes per pixel in the frame data
};

bool DecodeKeyFrame(const Picture& p, std::span<const std::uint8_t> frame,
                    std::vector<std::uint8_t>& pixels) {
  // Rows in the data are padded to a multiple of 4 bytes: 5 pixels of 3 bytes take 16, not 15. The
  // padding is unpacked but never read.
  const std::uint64_t row_bytes = (std::uint64_t{p.width} * p.channels + 3) / 4 * 4;
  const std::vector<std::uint8_t> data = Unpack(frame, row_bytes * p.height);
  if (data.size() < row_bytes * p.height) return false;
  const std::uint64_t stride = std::uint64_t{p.width} * 4;
  for (std::uint64_t y = 0; y < p.height; ++y) {
    for (std::uint64_t x = 0; x < p.width; ++x) {
      std::uint8_t* out = pixels.data() + y * stride + x * 4;
      for (std::uint32_t c = 0; c < p.channels; ++c) {
        // Each byte is stored as its difference from a prediction: 0 for the first pixel, the left
        // one along the top row, the one above in the first column, and elsewhere the mean of both
        // rounded down. The neighbours must already be decoded, so the order of the loops matters.
        std::uint32_t prediction = 0;
        if (y == 0 && x > 0) {
          prediction = (out - 4)[c];
        } else if (x == 0 && y > 0) {
          prediction = (out - stride)[c];
        } else if (x > 0) {
          prediction = ((out - 4)[c] + (out - stride)[c]) / 2;
        }
        // The sum wraps at 256: left 10 and above 13 predict 11, and a data byte of 250 makes 261,
        // stored as 5.
        out[c] = static_cast<std::uint8_t>(prediction + data[y * row_bytes + x * p.channels + c]);
      }
      if (p.channels == 3) out[3] = 0;
    }
  }
  return true;
}

bool DecodeDeltaFrame(const Picture& p, std::span<const std::uint8_t> frame,
                      const std::vector<std::uint8_t>& previous,
                      std::vector<std::uint8_t>& pixels) {
  // The picture is cut into 8 x 8 blocks, with partial ones at the right and bottom edges. The
  // data holds one bit per block, then 8 flag bytes for each coded block, then the pixel data of
  // those blocks in order. A 20 x 10 picture has 3 x 2 blocks and a map of 1 byte.
  const std::uint64_t across = (std::uint64_t{p.width} + 7) / 8;
  const std::uint64_t down = (std::uint64_t{p.height} + 7) / 8;
  const std::uint64_t map_bytes = (across * down + 7) / 8;
  // The most a frame can use: every block with its flags and 64 pixels of 4 bytes.
  const std::vector<std::uint8_t> data =
      Unpack(frame, map_bytes + across * down * (8 + kMaxPixelBytes * 64));
  if (data.size() < map_bytes) return false;
  std::uint64_t coded = 0;
  for (std::uint64_t b = 0; b < across * down; ++b) coded += data[b / 8] >> (b % 8) & 1;
  // This also ensures that next starts within the data, so the subtraction in take cannot wrap.
  if (data.size() - map_bytes < 8 * coded) return false;
  const std::uint8_t* flags = data.data() + map_bytes;
  std::uint64_t next = map_bytes + 8 * coded;
  const auto take = [&](std::uint64_t count) -> const std::uint8_t* {
    if (data.size() - next < count) return nullptr;
    next += count;
    return data.data() + next - count;
  };
  const std::uint64_t stride = std::uint64_t{p.width} * 4;
  for (std::uint64_t b = 0; b < across * down; ++b) {
    // A block that is not coded keeps the previous frame's pixels, which the buffer already holds.
    if ((data[b / 8] >> (b % 8) & 1) == 0) continue;
    for (std::uint32_t py = 0; py < 8; ++py) {
      for (std::uint32_t px = 0; px < 8; ++px) {
        const std::uint64_t x = b % across * 8 + px;
        const std::uint64_t y = b / across * 8 + py;
        const bool inside = x < p.width && y < p.height;
        std::uint8_t* out = pixels.data() + y * stride + x * 4;
        // A set flag means difference bytes against the same pixel of the previous frame. Pixels
        // of an edge block beyond the picture still use up their data; without taking it, the
        // pixels after them would read the wrong bytes.
        if ((flags[py] >> px & 1) != 0) {
          const std::uint8_t* d = take(p.channels);
          if (d == nullptr) return false;
          if (!inside) continue;
          const std::uint8_t* from = previous.data() + y * stride + x * 4;
          for (std::uint32_t c = 0; c < p.channels; ++c) {
            out[c] = static_cast<std::uint8_t>(from[c] + d[c]);
          }
          if (p.channels == 3) out[3] = 0;
          continue;
        }
        const std::uint8_t* first = take(1);
        if (first == nullptr) return false;
        // A cleared pixel is one byte long, so the second byte may be taken only after this test.
        if (*first == kTransparent) {
          if (inside) std::memset(out, 0, 4);
          continue;
        }
        const std::uint8_t* second = take(1);
        if (second == nullptr) return false;
        if (!inside) continue;
        // The two bytes are signed offsets into the previous frame: at (10, 4), bytes 0xFE and 3
        // copy the pixel at (8, 7). A place outside the picture fails the whole frame.
        const std::int64_t sx = static_cast<std::int64_t>(x) + static_cast<std::int8_t>(*first);
        const std::int64_t sy = static_cast<std::int64_t>(y) + static_cast<std::int8_t>(*second);
        if (sx < 0 || sy < 0 || sx >= p.width || sy >= p.height) return false;
        std::memcpy(out, previous.data() + sy * stride + sx * 4, 4);
      }
    }
    // Only coded blocks have flags, so the skipped ones must not advance this pointer.
    flags += 8;
  }
  return true;
}

// Decodes into a copy of the target's pixels and commits them only when the frame is whole.
bool Decode(const ImageDescriptor& target, const Picture& picture,
            std::span<const std::uint8_t> frame, std::uint32_t index) {
  const std::uint64_t stride = std::uint64_t{picture.width} * 4;
  std::vector<std::uint8_t> pixels(stride * picture.height);
  // Copied row by row, since the bitmap's rows may lie further apart than the packed rows of the
  // buffer.
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    std::memcpy(pixels.data() + y * stride, target.Row(y), stride);
  }
  bool decoded = false;
  if (index == 0) {
    decoded = DecodeKeyFrame(picture, frame, pixels);
  } else {
    // Offsets may point to pixels that this frame has already rewritten, so the old ones need a
    // copy of their own.
    const std::vector<std::uint8_t> previous = pixels;
    decoded = DecodeDeltaFrame(picture, frame, previous, pixels);
  }
  if (!decoded) return false;
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    std::memcpy(target.Row(y), pixels.data() + y * stride, stride);
  }
  return true;
}

}  // namespace

FirstGenerationTree BuildFirstGenerationTree(std::span<const std::uint32_t, 256> counts) {
  FirstGenerationTree tree;
  std::uint64_t total = 0;
  for (std::uint32_t i = 0; i < 256; ++i) {
    tree.nodes[i].weight = counts[i];
    tree.nodes[i].active = counts[i] != 0;
    total += counts[i];
  }
  if (total == 0) return tree;
  // Takes the lightest active node out of the running, or gives -1 when none is left. Ties go to
  // the lowest index; this decides the shape of the tree, so another tie rule would read the same
  // bits as other bytes.
  const auto lightest = [&tree]() {
    std::int32_t pick = -1;
    for (std::int32_t i = 0; i < 511; ++i) {
      const FirstGenerationTree::Node& n = tree.nodes[i];
      if (n.active && (pick < 0 || n.weight < tree.nodes[pick].weight)) pick = i;
    }
    if (pick >= 0) tree.nodes[pick].active = false;
    return pick;
  };
  // Joined nodes are numbered from 510 down, the lighter child under bit 1. Counts 5, 2 and 1 for
  // A, B and C make node 510 from C and B with weight 3, then node 509 from 510 and A with weight
  // 8, the total, which becomes the top. A lone leaf gets a parent with zero at -1, the case Next
  // handles without bits.
  for (std::int32_t m = 510; m >= 256; --m) {
    FirstGenerationTree::Node& made = tree.nodes[m];
    made.one = lightest();
    made.zero = lightest();
    made.weight = tree.nodes[made.one].weight + (made.zero >= 0 ? tree.nodes[made.zero].weight : 0);
    made.active = true;
    if (made.weight == total) {
      tree.top = m;
      break;
    }
  }
  return tree;
}

std::uint32_t MovieFrameDecodeV1(const ImageDescriptor& target, std::span<const std::uint8_t> file,
                                 std::uint32_t index) {
  const std::optional<ZelHeader> header = ReadZelHeader(file);
  // The bitmap must match the movie's size exactly. Its format has to match only after frame 0,
  // because later frames build on the pixels in it.
  if (!header || !HasZelSignature(*header) || index >= header->frame_count ||
      target.pixels == nullptr || target.bytes_per_pixel != 4 ||
      (header->bits_per_pixel != 24 && header->bits_per_pixel != 32) ||
      target.width != header->width || target.height != header->height ||
      (index > 0 && target.format != header->pixel_format)) {
    return 0;
  }
  MovieFrameSpan span;
  // The size is tested first because subspan must not start beyond the end of the file.
  if (file.size() < kZelFirstGenerationFrameTableOffset ||
      MovieFramePosition(&span, *header, file.subspan(kZelFirstGenerationFrameTableOffset),
                         file.size(), index) == 0) {
    return 0;
  }
  const std::span<const std::uint8_t> frame = file.subspan(span.offset, span.size);
  const Picture picture{header->width, header->height, header->bits_per_pixel / 8};
  // The buffers are sized from the header and may not fit in memory. They are allocated before the
  // bitmap is written, so this failure leaves it unchanged too.
  try {
    return Decode(target, picture, frame, index) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

}  // namespace kve
