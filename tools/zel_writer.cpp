/*
 * Produces ZEL movie frames of two kinds and joins them into a file. WriteDctFrame assembles a DCT
 * frame stage by stage, so that options can force the coded blocks and the alpha form, while
 * EncodeDctMovieFrame hands the picture to the codec's own encoder. EncodeFirstGenerationFrame
 * turns pixels into differences and passes them to PackFirstGenerationData for run and Huffman
 * coding. MakeZelFile then puts the header, quantisation tables and frame offsets in front of
 * finished frames. The DCT settings live in a YCXJMovie2 context; WriteDctFrame sets no quality
 * itself and works with what the caller's context holds.
 */
#include "tools/zel_writer.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "foundation/containers/leb128.h"
#include "foundation/numeric/little_endian.h"
#include "graphics/codec/dct_alpha.h"
#include "graphics/codec/dct_encoding.h"
#include "graphics/codec/dct_kernels.h"
#include "graphics/movies/zel_first_generation.h"

namespace kve::tools {
namespace {

using Bytes = std::vector<std::uint8_t>;

void PutVarint(Bytes& out, std::uint32_t value) {
  std::uint8_t bytes[kMaxLeb128Size];
  out.insert(out.end(), bytes, bytes + WriteLeb128(bytes, value));
}

void PutU32(Bytes& out, std::uint32_t value) {
  std::uint8_t bytes[4];
  WriteU32Le(bytes, value);
  out.insert(out.end(), bytes, bytes + 4);
}

// The mode-2 alpha payload of a padded alpha plane: the map of the stored blocks and their
// visible bytes, Huffman-coded with the codec's tree rule.
Bytes AlphaBlocksPayload(const std::uint8_t* plane, const DctFrameGeometry& g,
                         const std::vector<bool>& stored) {
  const std::uint64_t blocks = std::uint64_t{g.blocks_across} * g.block_rows;
  // One bit per block, lowest bit first, rounded up to whole bytes: ten blocks take two.
  Bytes unpacked((blocks + 7) / 8, 0);
  for (std::uint64_t b = 0; b < blocks; ++b) {
    // An empty list stores every block; otherwise it needs one entry per block, row by row.
    if (!stored.empty() && !stored[b]) continue;
    unpacked[b / 8] |= static_cast<std::uint8_t>(1 << (b % 8));
  }
  for (std::uint64_t b = 0; b < blocks; ++b) {
    // The map stays at the front while the pixel bytes are appended. Its address is fetched anew
    // on each pass because the insertions can reallocate the vector.
    if (!IsBlockCoded(unpacked.data(), b)) continue;
    const auto bx = static_cast<std::uint32_t>(b % g.blocks_across);
    const auto by = static_cast<std::uint32_t>(b / g.blocks_across);
    for (std::uint32_t y = 0; y < VisibleSpan(g.height, by); ++y) {
      const std::uint8_t* row = plane + (by * 8 + y) * g.padded_width + bx * 8;
      unpacked.insert(unpacked.end(), row, row + VisibleSpan(g.width, bx));
    }
  }
  // Map and pixel bytes share one code, so both are counted.
  std::array<std::uint32_t, 256> counts{};
  for (std::uint8_t byte : unpacked) ++counts[byte];
  std::array<DctCode, 256> codes;
  MakeDctCodes(BuildDctHuffmanTree(counts), codes);
  Bytes payload;
  // The payload holds the unpacked size, the 256 counts and then the bits. The counts take the
  // place of a stored tree, since the tree is built from nothing else.
  PutU32(payload, static_cast<std::uint32_t>(unpacked.size()));
  for (std::uint32_t count : counts) PutVarint(payload, count);
  std::uint64_t bits = 0;
  for (std::uint8_t byte : unpacked) bits += codes[byte].length;
  const std::size_t start = payload.size();
  // Gives the writer the exact size rounded up plus eight spare bytes; the resize after Finish
  // cuts the payload to its real end. The buffer must not be resized in between, because the
  // writer holds a pointer into it.
  payload.resize(start + (bits + 7) / 8 + 8);
  DctBitWriter writer(payload.data() + start);
  for (std::uint8_t byte : unpacked) writer.PutLong(codes[byte].bits, codes[byte].length);
  payload.resize(static_cast<std::size_t>(writer.Finish() - payload.data()));
  return payload;
}

// The u32 mode word removed from a frame of 4-byte pixels, for version 0x10000.
void DropAlphaModeWord(Bytes& frame, const DctFrameGeometry& g) {
  std::span<const std::uint8_t> rest(frame);
  // The counts are varints of varying length, so they have to be read one by one to find where the
  // offset table starts; their values are not used.
  for (std::uint32_t i = 0; i < kDcSymbols + kAcSymbols; ++i) {
    std::uint32_t count = 0;
    rest = rest.subspan(ReadLeb128(rest, count));
  }
  const std::size_t table = frame.size() - rest.size();
  // The entry after those of the block rows holds the alpha part's offset from the start of the
  // frame. It needs no change: once the word is erased, it points at the bytes that followed it.
  const std::uint32_t alpha = ReadU32Le(frame.data() + table + 4 * std::size_t{g.block_rows});
  frame.erase(frame.begin() + alpha, frame.begin() + alpha + 4);
}

}  // namespace

DctSourcePicture MoviePicture::Source() const {
  // Passes a pointer to pixels, not a copy, so the picture must outlive the result. Rows are taken
  // as packed, with no padding between them.
  return {pixels.data(), static_cast<std::ptrdiff_t>(width) * bytes_per_pixel, width, height,
          bytes_per_pixel};
}

// Works in two passes over the rows. The first transforms them and counts symbols, because the
// code tables are built from the totals of the whole frame. Only with those tables are the stream
// sizes known, and with them the layout, the frame size and the places for the second pass to
// write to.
std::vector<std::uint8_t> WriteDctFrame(YCXJMovie2& context, const MoviePicture& picture,
                                        const DctFrameOptions& options) {
  const DctFrameGeometry g =
      MakeDctFrameGeometry(picture.width, picture.height, picture.bytes_per_pixel * 8);
  const DctKernels& kernels = CurrentDctKernels();

  DctFrameLayout layout;
  std::vector<DctRowCoefficients> coefficients(g.block_rows);
  Bytes strip;
  std::vector<DctSymbolCounts> row_counts(g.block_rows);
  std::vector<std::uint32_t> coded(g.block_rows);
  for (std::uint32_t r = 0; r < g.block_rows; ++r) {
    DctRowLayout row;
    row.block_map.assign(g.map_bytes, 0);
    for (std::uint32_t bx = 0; bx < g.blocks_across; ++bx) {
      const std::size_t b = std::size_t{r} * g.blocks_across + bx;
      // An empty list codes every block. Otherwise the entries run row by row, the order that
      // ChangedBlocks returns.
      if (options.coded_blocks.empty() || options.coded_blocks[b]) {
        row.block_map[bx / 8] |= static_cast<std::uint8_t>(1 << (bx % 8));
      }
    }
    const DctBlockRow pixels = DctSourceRow(picture.Source(), g, r, strip);
    coded[r] = TransformDctRow(kernels, context, pixels, row.block_map.data(), &coefficients[r]);
    CountRowSymbols(coefficients[r], &row_counts[r]);
    layout.counts.Add(row_counts[r]);
    // Based on the number of blocks that TransformDctRow reports as coded, not on the width of the
    // row.
    row.coefficient_count = coded[r] * kDctBlockValues * g.channels;
    layout.rows.push_back(std::move(row));
  }
  DctCodeTables codes;
  MakeDctCodeTables(layout.counts, &codes);
  for (std::uint32_t r = 0; r < g.block_rows; ++r) {
    // Uses the row's own counts, kept from the first pass, with the code tables shared by the
    // frame.
    layout.rows[r].streams = RowStreamSizes(row_counts[r], codes);
  }

  // Lives to the end of the function, so the layout can refer to these bytes while it is being
  // written.
  Bytes payload;
  if (g.has_alpha) {
    Bytes plane(g.padded_width * g.padded_height);
    ExtractAlphaPlane(picture.Source(), g, plane.data());
    // The option overrides the context's choice. If both are 0 the smaller payload is used, and
    // equal sizes go to the runs.
    const std::uint32_t choice =
        options.alpha_mode != 0 ? options.alpha_mode : context.alpha_mode_choice;
    const Bytes runs = EncodeAlphaRuns(plane.data(), static_cast<std::uint32_t>(g.padded_width),
                                       static_cast<std::uint32_t>(g.padded_height));
    const Bytes blocks = AlphaBlocksPayload(plane.data(), g, options.alpha_blocks);
    const bool use_blocks = choice == kAlphaBlocks || (choice == 0 && blocks.size() < runs.size());
    payload = use_blocks ? blocks : runs;
    layout.has_alpha = true;
    layout.alpha_mode = use_blocks ? kAlphaBlocks : kAlphaRuns;
    layout.alpha_mode_word = options.mode_word;
    layout.alpha_payload = payload;
  }

  Bytes frame(DctFrameSize(layout));
  const std::vector<std::uint64_t> streams = WriteDctFrameLayout(layout, frame.data());
  // The layout must be written first, since it returns where each row's stream starts.
  for (std::uint32_t r = 0; r < g.block_rows; ++r) {
    WriteRowStreams(frame.data() + streams[r], coefficients[r], codes);
  }
  return frame;
}

std::vector<std::uint8_t> EncodeDctMovieFrame(const MoviePicture& picture, std::uint32_t quality,
                                              std::uint32_t version) {
  YCXJMovie2 context(nullptr);
  SetDctQuality(context, quality);
  std::size_t size = 0;
  // Called without a buffer to learn the size, then again to encode. If the second call fails, the
  // result is an empty vector.
  EncodeDctFrame(context, nullptr, &size, picture.Source());
  Bytes frame(size);
  if (EncodeDctFrame(context, frame.data(), &size, picture.Source()) != kDctOk) return {};
  // Frames with other pixel sizes are left as they are, because the mode word belongs to the alpha
  // part.
  if (version == kZelDctWithoutModeWord && picture.bytes_per_pixel == 4) {
    DropAlphaModeWord(frame, MakeDctFrameGeometry(picture.width, picture.height, 32));
  }
  return frame;
}

// Both pictures must have the same size and pixel format, because previous is indexed with the
// dimensions of current. One byte that differs by more than the threshold marks its whole block; a
// difference equal to the threshold does not.
std::vector<bool> ChangedBlocks(const YCXJMovie2& context, const MoviePicture& previous,
                                const MoviePicture& current) {
  const std::uint32_t across = (current.width + 7) / 8;
  const std::uint32_t down = (current.height + 7) / 8;
  const std::uint32_t bpp = current.bytes_per_pixel;
  std::vector<bool> changed(std::size_t{across} * down, false);
  for (std::uint32_t y = 0; y < current.height; ++y) {
    for (std::uint32_t x = 0; x < current.width * bpp; ++x) {
      const std::size_t i = std::size_t{y} * current.width * bpp + x;
      const int difference = std::abs(current.pixels[i] - previous.pixels[i]);
      if (static_cast<std::uint32_t>(difference) > context.change_threshold) {
        // x counts bytes, so it is divided by the pixel size before the block size: with 4-byte
        // pixels, byte 37 is in pixel 9 and so in block 1.
        changed[std::size_t{y / 8} * across + x / bpp / 8] = true;
      }
    }
  }
  return changed;
}

std::vector<std::uint8_t> QuantisationBlock(std::uint32_t quality) {
  YCXJMovie2 context(nullptr);
  SetDctQuality(context, quality);
  Bytes block(2 * kDctBlockValues);
  // The luma table comes first and the chroma table directly after it, kDctBlockValues bytes each.
  std::copy_n(context.LumaTable(), kDctBlockValues, block.begin());
  std::copy_n(context.ChromaTable(), kDctBlockValues, block.begin() + kDctBlockValues);
  return block;
}

std::vector<std::uint8_t> MakeZelFile(ZelHeader header, std::span<const std::uint8_t> quantisation,
                                      const std::vector<std::vector<std::uint8_t>>& frames) {
  // Replaces whatever count the caller set; the header is a copy, so the caller's own stays
  // unchanged.
  header.frame_count = static_cast<std::uint32_t>(frames.size());
  Bytes file(kZelHeaderSize);
  WriteZelHeader(file.data(), header);
  file.insert(file.end(), quantisation.begin(), quantisation.end());
  // Offsets count from the start of the file. The first frame begins after the header, the
  // quantisation bytes and the table itself, which takes 12 bytes for three frames.
  std::uint64_t offset = file.size() + 4 * frames.size();
  for (const Bytes& frame : frames) {
    PutU32(file, static_cast<std::uint32_t>(offset));
    offset += frame.size();
  }
  for (const Bytes& frame : frames) file.insert(file.end(), frame.begin(), frame.end());
  return file;
}

// Without a previous frame each pixel is predicted from its neighbours; with one, just the changed
// 8x8 blocks are coded against it. Both inputs hold four bytes per pixel whatever bits_per_pixel
// says; that value decides how many channels are written.
std::vector<std::uint8_t> EncodeFirstGenerationFrame(std::span<const std::uint8_t> frame,
                                                     const std::uint8_t* previous,
                                                     std::uint32_t width, std::uint32_t height,
                                                     std::uint32_t bits_per_pixel) {
  const std::uint32_t channels = bits_per_pixel / 8;
  const std::size_t stride = std::size_t{width} * 4;
  const auto at = [stride](const std::uint8_t* pixels, std::size_t x, std::size_t y) {
    return pixels + y * stride + x * 4;
  };
  Bytes unpacked;
  if (previous == nullptr) {
    // Rows are rounded up to a multiple of four bytes: five pixels of three channels take 16, and
    // the spare byte stays zero.
    const std::size_t row_bytes = (std::size_t{width} * channels + 3) / 4 * 4;
    unpacked.assign(row_bytes * height, 0);
    for (std::size_t y = 0; y < height; ++y) {
      for (std::size_t x = 0; x < width; ++x) {
        for (std::uint32_t c = 0; c < channels; ++c) {
          const std::uint32_t left = x > 0 ? at(frame.data(), x - 1, y)[c] : 0;
          const std::uint32_t up = y > 0 ? at(frame.data(), x, y - 1)[c] : 0;
          // Inside the picture this is the rounded-down mean of left and up. Along the top and
          // left edges the missing neighbour is 0, so the sum is the one that exists. With left 10
          // and up 13 the prediction is 11, and a value of 9 is stored as 254, since differences
          // wrap modulo 256.
          const std::uint32_t prediction = x > 0 && y > 0 ? (left + up) / 2 : left + up;
          unpacked[y * row_bytes + x * channels + c] =
              static_cast<std::uint8_t>(at(frame.data(), x, y)[c] - prediction);
        }
      }
    }
    return PackFirstGenerationData(unpacked);
  }

  const std::size_t across = (width + 7) / 8;
  const std::size_t down = (height + 7) / 8;
  // The unpacked data has three parts: the map of changed blocks, eight row-flag bytes for each
  // changed block, and the pixel stream. Flags and stream grow separately and are appended once
  // their lengths are settled.
  unpacked.assign((across * down + 7) / 8, 0);
  Bytes flags;
  Bytes stream;
  for (std::size_t b = 0; b < across * down; ++b) {
    const std::size_t x0 = b % across * 8;
    const std::size_t y0 = b / across * 8;
    bool changed = false;
    // The comparison stays inside the picture but covers all four bytes of a pixel, even when
    // three channels are coded.
    for (std::size_t y = y0; y < std::min<std::size_t>(y0 + 8, height); ++y) {
      for (std::size_t x = x0; x < std::min<std::size_t>(x0 + 8, width); ++x) {
        changed = changed || std::memcmp(at(frame.data(), x, y), at(previous, x, y), 4) != 0;
      }
    }
    if (!changed) continue;
    unpacked[b / 8] |= static_cast<std::uint8_t>(1 << (b % 8));
    for (std::size_t y = y0; y < y0 + 8; ++y) {
      std::uint8_t row_flags = 0;
      for (std::size_t x = x0; x < x0 + 8; ++x) {
        // A changed block is written as a full 8x8, so positions beyond the picture's edge still
        // need their marker byte.
        if (x >= width || y >= height) {
          stream.push_back(128);
          continue;
        }
        const std::uint8_t* pixel = at(frame.data(), x, y);
        static constexpr std::uint8_t kZero[4] = {};
        // The first matching case wins: an all-zero pixel is the single byte 128, then come the
        // copies of a neighbour. Those neighbours are taken from the previous frame, not from the
        // current one.
        if (std::memcmp(pixel, kZero, 4) == 0) {
          stream.push_back(128);
        } else if (x > 0 && std::memcmp(pixel, at(previous, x - 1, y), 4) == 0) {
          stream.insert(stream.end(), {0xFF, 0x00});
        } else if (y > 0 && std::memcmp(pixel, at(previous, x, y - 1), 4) == 0) {
          stream.insert(stream.end(), {0x00, 0xFF});
        } else {
          // A set bit means that difference bytes follow for this pixel, a clear one that a marker
          // does. Without it, a difference of 128 would look the same as the marker.
          row_flags |= static_cast<std::uint8_t>(1 << (x - x0));
          for (std::uint32_t c = 0; c < channels; ++c) {
            stream.push_back(static_cast<std::uint8_t>(pixel[c] - at(previous, x, y)[c]));
          }
        }
      }
      flags.push_back(row_flags);
    }
  }
  unpacked.insert(unpacked.end(), flags.begin(), flags.end());
  unpacked.insert(unpacked.end(), stream.begin(), stream.end());
  return PackFirstGenerationData(unpacked);
}

std::vector<std::uint8_t> PackFirstGenerationData(std::span<const std::uint8_t> unpacked) {
  Bytes runs;
  // The size is part of the run data, so it goes through the Huffman step as well.
  PutU32(runs, static_cast<std::uint32_t>(unpacked.size()));
  for (std::size_t i = 0; i < unpacked.size();) {
    // Each pass takes a run of 128s and then the bytes up to the next 128. The bytes 128 128 5 7
    // become 2, 2, 5, 7; data that starts with another value begins with a run of 0. One of the
    // two parts is not empty, so the loop always advances.
    std::uint32_t transparent = 0;
    while (i < unpacked.size() && unpacked[i] == 128) ++transparent, ++i;
    const std::size_t literal_start = i;
    while (i < unpacked.size() && unpacked[i] != 128) ++i;
    PutVarint(runs, transparent);
    PutVarint(runs, static_cast<std::uint32_t>(i - literal_start));
    runs.insert(runs.end(), unpacked.begin() + static_cast<std::ptrdiff_t>(literal_start),
                unpacked.begin() + static_cast<std::ptrdiff_t>(i));
  }

  std::array<std::uint32_t, 256> counts{};
  for (std::uint8_t byte : runs) ++counts[byte];
  const FirstGenerationTree tree = BuildFirstGenerationTree(counts);
  // Each byte's path from the top: bit 1 to the first pick, bit 0 to the second.
  std::array<std::vector<bool>, 256> codes;
  std::vector<bool> path;
  // A std::function because the lambda has to call itself. path holds the turns from the top to
  // the current node, and each push is undone after the child returns.
  const std::function<void(std::int32_t)> walk = [&](std::int32_t node) {
    const FirstGenerationTree::Node& n = tree.nodes[node];
    if (n.one < 0 || n.zero < 0) {
      // Nodes below 256 stand for their own byte value. A higher node that lacks a child passes
      // its path to the byte named by n.one.
      codes[node < 256 ? node : n.one] = path;
      return;
    }
    for (const auto& [child, bit] : {std::pair{n.one, true}, std::pair{n.zero, false}}) {
      path.push_back(bit);
      walk(child);
      path.pop_back();
    }
  };
  if (tree.top >= 0) walk(tree.top);

  Bytes out;
  // Writes the length of the run data and the 256 counts ahead of the bits, so that a reader can
  // rebuild the same tree and knows how many bytes to decode.
  PutVarint(out, static_cast<std::uint32_t>(runs.size()));
  for (std::uint32_t count : counts) PutVarint(out, count);
  std::uint64_t bit = 0;
  Bytes bits;
  for (std::uint8_t byte : runs) {
    for (bool b : codes[byte]) {
      // Bits fill each byte from the lowest up, so the path 1, 0, 1 at the start of a byte gives
      // 0x05. Unused high bits of the last byte stay zero.
      if (bit % 8 == 0) bits.push_back(0);
      if (b) bits.back() |= static_cast<std::uint8_t>(1 << (bit % 8));
      ++bit;
    }
  }
  out.insert(out.end(), bits.begin(), bits.end());
  return out;
}

}  // namespace kve::tools
