/*
 * Decodes a block-transform frame in two stages: the calling thread checks the layout and turns it
 * into tasks, then the pool runs them. The planning step builds the Huffman decoders from the
 * counts, since no stream can be read without them, and bounds each row's bytes so that rows can
 * be decoded in any order. A run-coded alpha section is decoded in full between the stages because
 * the rows read its plane. The tasks share one DecodeState and write nothing in it but the result,
 * where the first failure stays and makes tasks that start later return at once.
 */
#include <atomic>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "foundation/containers/leb128.h"
#include "foundation/numeric/little_endian.h"
#include "graphics/codec/dct_alpha.h"
#include "graphics/codec/dct_entropy.h"
#include "graphics/codec/dct_frame.h"
#include "graphics/codec/dct_frame_layout.h"
#include "graphics/codec/dct_kernels.h"

namespace kve {
namespace {

// Lives on the stack of DecodeDctFrame and is filled before the tasks run, so they read it without
// locks. The trees are declared before the decoders built from them and are therefore destroyed
// after them.
struct DecodeState {
  YCXJMovie2* context = nullptr;
  DctFrameGeometry geometry;
  ImageDescriptor target;
  const DctKernels* kernels = nullptr;
  const DctColourTables* colours = nullptr;
  DctHuffmanTree dc_tree;
  DctHuffmanTree ac_tree;
  // Optional because a decoder needs a finished tree to be constructed, and the trees exist only
  // once the frame's counts are read.
  std::optional<DctStreamDecoder> dc;
  std::optional<DctStreamDecoder> ac;
  // Mode 1: the payload, decoded into the plane (padded width x padded height) before the rows,
  // which then write whole pixels.
  std::optional<std::span<const std::uint8_t>> alpha_runs;
  // Null unless the alpha section is mode 1; DecodeRow tests this pointer to learn who writes the
  // alpha bytes.
  std::unique_ptr<std::uint8_t[]> alpha_plane;  // every byte is written by a successful decoding
  std::atomic<std::uint32_t> result{kDctOk};

  // Replaces the result only while it is still kDctOk. If one row reports 12 and another then 11,
  // the exchange of the second fails and 12 is returned.
  void Fail(std::uint32_t code) {
    std::uint32_t expected = kDctOk;
    result.compare_exchange_strong(expected, code);
  }
};

// The alpha bytes of a block's 8 x 8 pixels (whose alpha bytes are 0) from the plane's rows.
void MergeAlpha(std::uint8_t* pixels, std::int64_t pitch, const std::uint8_t* alpha,
                std::uint64_t alpha_pitch) {
  // The shift by 24 below reaches byte 3 of a pixel only when the lowest byte of a word comes
  // first in memory.
  static_assert(std::endian::native == std::endian::little);
  for (std::uint32_t y = 0; y < 8; ++y) {
    std::uint8_t* row = pixels + y * pitch;
    const std::uint8_t* from = alpha + y * alpha_pitch;
    // The row's pixels as words at once, so that the loop is vectorised.
    std::uint32_t words[8];
    std::memcpy(words, row, sizeof words);
    // An OR is enough because the alpha bytes are still 0: 0x00302010 with alpha 0x80 becomes
    // 0x80302010. Merging into pixels that already have alpha would mix the two values.
    for (std::uint32_t x = 0; x < 8; ++x) words[x] |= std::uint32_t{from[x]} << 24;
    std::memcpy(row, words, sizeof words);
  }
}

// The visible part of a block's 8 x 8 pixels into the target: all four bytes when the alpha
// bytes are the rows' own, else the colour bytes only.
void StoreBlock(const std::uint8_t* pixels, std::uint8_t* first, std::int64_t pitch,
                std::uint32_t width, std::uint32_t rows, bool colour_only) {
  for (std::uint32_t y = 0; y < rows; ++y) {
    const std::uint8_t* from = pixels + 32 * y;
    std::uint8_t* to = first + y * pitch;
    if (!colour_only) {
      if (width == 8) {
        std::memcpy(to, from, 32);  // a constant size: one wide copy
      } else {
        std::memcpy(to, from, 4 * std::size_t{width});
      }
      continue;
    }
    // Copies two bytes and then one, never four: the alpha task may be writing byte 3 of the same
    // pixels at this moment, and a four-byte copy would overwrite its value.
    for (std::uint32_t x = 0; x < width; ++x) {
      std::memcpy(to + 4 * x, from + 4 * x, 2);
      to[4 * x + 2] = from[4 * x + 2];
    }
  }
}

// A worker's coefficients of the row in hand, all 0 between rows (each block is cleared once
// transformed): a row's worth stays in the worker's cache between its decoding and its
// transform, where a frame's worth would not.
std::int16_t* RowCoefficients(std::uint32_t count) {
  // The buffer never shrinks, and resize keeps the old zeros and appends new ones, so the all-zero
  // state survives growth. The returned pointer is good until the next call on the same thread.
  thread_local std::vector<std::int16_t> buffer;
  if (buffer.size() < count) buffer.resize(count);
  return buffer.data();
}

// Works in two passes: the coded blocks are decoded, transformed and stored, then the remaining
// blocks get their alpha bytes. A row without coded blocks goes straight to the second pass.
void DecodeRow(DecodeState& s, const DctFrameTask& task) {
  const DctFrameGeometry& g = s.geometry;
  const std::int64_t pitch = s.target.pitch;
  // The alpha bytes the row writes (0 without an alpha section), or null when the alpha task
  // writes them.
  const std::uint8_t* alpha =
      s.alpha_plane ? s.alpha_plane.get() + std::uint64_t{task.row} * 8 * g.padded_width : nullptr;
  // A 32-bit picture without a plane means mode 2, whose own task writes the alpha. Pictures of 8
  // or 24 bits have no plane either, but there this is false and the row writes 0 as alpha.
  const bool colour_only = g.has_alpha && alpha == nullptr;
  if (task.coefficient_count != 0) {
    // Divides exactly, since PlanTasks accepted the count only as coded blocks x 64 x channels:
    // 576 values in a colour picture are 576 / 192 = 3 coded blocks.
    const std::uint32_t coded = task.coefficient_count / (kDctBlockValues * g.channels);
    std::int16_t* coefficients = RowCoefficients(task.coefficient_count);
    if (!DecodeRowStreams({task.data, task.data_length}, *s.dc, *s.ac, coefficients,
                          coded * g.channels)) {
      // A failed decoding may leave some values behind. They must go, because the next row on this
      // thread decodes into the same buffer and expects zeros.
      std::fill_n(coefficients, task.coefficient_count, std::int16_t{0});
      s.Fail(kDctDamaged);
      return;
    }
    alignas(16) std::uint8_t planes[3][kDctBlockValues];
    alignas(16) std::uint8_t pixels[4 * kDctBlockValues];
    const float* multipliers[3] = {s.context->luma_multipliers, s.context->chroma_multipliers,
                                   s.context->chroma_multipliers};
    // Counts the coded blocks met so far, while bx is the position in the picture. The streams
    // leave out uncoded blocks, so coefficients are found by j and pixels by bx.
    std::uint32_t j = 0;
    for (std::uint32_t bx = 0; bx < g.blocks_across; ++bx) {
      if (!IsBlockCoded(task.block_map, bx)) continue;
      for (std::uint32_t c = 0; c < g.channels; ++c) {
        // The planes follow each other, each with one block per coded block. With 5 coded blocks,
        // block 2 of plane 1 is block 1 x 5 + 2 = 7 and starts at value 448.
        std::int16_t* block = coefficients + (std::size_t{c} * coded + j) * kDctBlockValues;
        s.kernels->inverse(block, multipliers[c], planes[c]);
        std::fill_n(block, kDctBlockValues, std::int16_t{0});
      }
      // With one channel only planes[0] is filled, so it is passed for the chroma planes too,
      // together with the grey tables chosen in DecodeDctFrame.
      const std::uint8_t* chroma_b = g.channels == 3 ? planes[1] : planes[0];
      const std::uint8_t* chroma_r = g.channels == 3 ? planes[2] : planes[0];
      std::uint8_t* first = task.target + std::int64_t{bx} * 32;
      const std::uint32_t width = VisibleSpan(g.width, bx);
      const std::uint8_t* block_alpha = alpha != nullptr ? alpha + std::uint64_t{bx} * 8 : nullptr;
      // The kernel writes whole 8 x 8 blocks with all four bytes, so it may write straight to the
      // target only when the full block is visible and the alpha bytes belong to the row.
      // Otherwise it would run past the picture's edge or clear alpha that the other task has
      // written; those blocks go through the local pixels and StoreBlock. In a picture 20 wide,
      // the third block has 4 visible columns and takes that way.
      if (!colour_only && width == 8 && task.visible_rows == 8) {
        s.kernels->to_pixels(planes[0], chroma_b, chroma_r, *s.colours, first, pitch);
        if (block_alpha != nullptr) MergeAlpha(first, pitch, block_alpha, g.padded_width);
      } else {
        s.kernels->to_pixels(planes[0], chroma_b, chroma_r, *s.colours, pixels, 32);
        if (block_alpha != nullptr) MergeAlpha(pixels, 32, block_alpha, g.padded_width);
        StoreBlock(pixels, first, pitch, width, task.visible_rows, colour_only);
      }
      ++j;
    }
  }
  // In mode 2 the alpha bytes of uncoded blocks are left to the alpha task as well.
  if (colour_only) return;
  // Coded blocks got their alpha bytes with their pixels; the others keep their colour only.
  for (std::uint32_t bx = 0; bx < g.blocks_across; ++bx) {
    if (task.coefficient_count != 0 && IsBlockCoded(task.block_map, bx)) continue;
    for (std::uint32_t y = 0; y < task.visible_rows; ++y) {
      std::uint8_t* row = task.target + y * pitch + std::int64_t{bx} * 32;
      for (std::uint32_t x = 0; x < VisibleSpan(g.width, bx); ++x) {
        // The plane covers the whole picture, so in mode 1 even a block that keeps its old colour
        // gets new alpha.
        row[4 * x + 3] = alpha != nullptr ? alpha[y * g.padded_width + bx * 8 + x] : 0;
      }
    }
  }
}

// Mode 2, beside the rows: the alpha bytes of the blocks the payload codes.
void DecodeAlphaBlockSection(DecodeState& s, const DctFrameTask& task) {
  const DctFrameGeometry& g = s.geometry;
  const AlphaBlockTarget target{s.target.pixels, s.target.pitch, g.width, g.height};
  if (!DecodeAlphaBlocks({task.data, task.data_length}, target,
                         2 * g.padded_width * g.padded_height)) {
    s.Fail(kDctDamaged);
  }
}

// Mode 1, before the rows.
std::uint32_t DecodeAlphaPlane(DecodeState& s) {
  const DctFrameGeometry& g = s.geometry;
  // Runs on the calling thread, so damage is returned directly and not through Fail, and a failed
  // allocation is caught in DecodeDctFrame.
  s.alpha_plane = std::make_unique_for_overwrite<std::uint8_t[]>(g.padded_width * g.padded_height);
  return DecodeAlphaRuns(*s.alpha_runs, s.alpha_plane.get(),
                         static_cast<std::uint32_t>(g.padded_width),
                         static_cast<std::uint32_t>(g.padded_height))
             ? kDctOk
             : kDctDamaged;
}

// Called by the pool's workers. An allocation failure, such as a coefficient buffer that cannot
// grow, is turned into a result here so that the exception does not leave the task.
void RunDecodeTask(void* state, DctFrameTask& task) {
  auto& s = *static_cast<DecodeState*>(state);
  // Only a shortcut that saves work after a failure, so relaxed order is enough: a task that
  // misses the failure just does work whose outcome is discarded.
  if (s.result.load(std::memory_order_relaxed) != kDctOk) return;
  try {
    if (task.kind == kAlphaTask) {
      DecodeAlphaBlockSection(s, task);
    } else {
      DecodeRow(s, task);
    }
  } catch (const std::bad_alloc&) {
    s.Fail(kDctNoMemory);
  }
}

// Reads the 16 and 176 counts; the bytes used, or 0 when they do not fit the frame.
std::size_t ReadCounts(std::span<const std::uint8_t> frame, DctSymbolCounts& counts) {
  // Doubles as the failure value without ambiguity, because 192 varints take at least 192 bytes.
  std::size_t used = 0;
  const auto read = [&](std::uint32_t& count) {
    const std::size_t n = ReadLeb128(frame.subspan(used), count);
    used += n;
    return n != 0;
  };
  for (std::uint32_t& count : counts.dc) {
    if (!read(count)) return 0;
  }
  for (std::uint32_t& count : counts.ac) {
    if (!read(count)) return 0;
  }
  return used;
}

// Checks the frame's layout and makes the tasks of its rows and alpha section.
std::uint32_t PlanTasks(DecodeState& s, const ZelHeader& header,
                        std::span<const std::uint8_t> frame) {
  const DctFrameGeometry& g = s.geometry;
  DctSymbolCounts counts;
  const std::size_t counts_size = ReadCounts(frame, counts);
  if (counts_size == 0) return kDctDamaged;
  s.dc_tree = BuildDctHuffmanTree(counts.dc);
  s.ac_tree = BuildDctHuffmanTree(counts.ac);
  s.dc.emplace(s.dc_tree, DctStreamDecoder::Kind::kDc);
  s.ac.emplace(s.ac_tree, DctStreamDecoder::Kind::kAc);

  const std::uint64_t offset_count = std::uint64_t{g.block_rows} + (g.has_alpha ? 1 : 0);
  // The first byte after the offsets, and the lowest place where a row may start. With 200 bytes
  // of counts, 4 rows and alpha, there are 5 offsets and the table ends at 220.
  const std::uint64_t table_end = counts_size + 4 * offset_count;
  if (table_end > frame.size()) return kDctDamaged;
  // Holds one entry more than there are rows in either case, so that offsets[r + 1] ends row r:
  // the last entry is the alpha section's start or, without one, the frame's end.
  std::vector<std::uint64_t> offsets(offset_count + (g.has_alpha ? 0 : 1));
  for (std::uint64_t i = 0; i < offset_count; ++i) {
    offsets[i] = ReadU32Le(frame.data() + counts_size + 4 * i);
  }
  if (!g.has_alpha) offsets.back() = frame.size();
  // Each row holds at least its block map, in order, within the frame.
  if (offsets[0] < table_end || offsets.back() > frame.size()) return kDctDamaged;
  for (std::uint32_t r = 0; r < g.block_rows; ++r) {
    // Together with the check of the first and last entry this puts every row inside the frame and
    // keeps the length computed below from wrapping. The sum is taken in 64 bits, so an offset
    // near the top of 32 bits does not wrap either.
    if (offsets[r] + g.map_bytes > offsets[r + 1]) return kDctDamaged;
  }

  for (std::uint32_t r = 0; r < g.block_rows; ++r) {
    DctFrameTask task;
    task.kind = kRowTask;
    task.row = r;
    // Points into the frame, as the task's data does, so the frame's bytes must stay in place
    // until the tasks have run.
    task.block_map = frame.data() + offsets[r];
    std::span<const std::uint8_t> data =
        frame.subspan(offsets[r] + g.map_bytes, offsets[r + 1] - offsets[r] - g.map_bytes);
    // The count must match the block map exactly, which also limits the coefficient buffer to one
    // row of blocks: 10 coded blocks in colour need 10 x 64 x 3 = 1920. The product is formed in
    // 64 bits and cannot wrap into a match.
    const std::size_t used = ReadLeb128(data, task.coefficient_count);
    if (used == 0 ||
        task.coefficient_count != std::uint64_t{CountCodedBlocks(task.block_map, g.blocks_across)} *
                                      kDctBlockValues * g.channels) {
      return kDctDamaged;
    }
    data = data.subspan(used);
    task.data = data.data();
    task.data_length = data.size();
    task.target = s.target.Row(r * 8);
    task.visible_rows = VisibleSpan(g.height, r);
    s.context->tasks.push_back(task);
  }
  if (!g.has_alpha) return kDctOk;

  std::span<const std::uint8_t> section = frame.subspan(offsets[g.block_rows]);
  DctFrameTask alpha;
  alpha.kind = kAlphaTask;
  alpha.alpha_mode = kAlphaRuns;
  // The other version has no mode word, so its section starts with the payload and keeps the mode
  // set above.
  if (header.version == kZelDct) {
    if (section.size() < 4) return kDctDamaged;
    alpha.alpha_mode = ReadU32Le(section.data());
    section = section.subspan(4);
    if (alpha.alpha_mode != kAlphaRuns && alpha.alpha_mode != kAlphaBlocks) return kDctDamaged;
  }
  if (alpha.alpha_mode == kAlphaRuns) {
    // Gets no task: the rows depend on this plane, so DecodeDctFrame decodes it before it starts
    // them.
    s.alpha_runs = section;
    return kDctOk;
  }
  alpha.data = section.data();
  alpha.data_length = section.size();
  // Can share the run with the rows because they write bytes 0-2 of a pixel in this mode and this
  // task writes byte 3.
  s.context->tasks.insert(s.context->tasks.begin(), alpha);
  return kDctOk;
}

}  // namespace

DctFrameGeometry MakeDctFrameGeometry(std::uint32_t width, std::uint32_t height,
                                      std::uint32_t bits_per_pixel) {
  DctFrameGeometry g;
  if (width == 0 || height == 0 ||
      (bits_per_pixel != 8 && bits_per_pixel != 24 && bits_per_pixel != 32)) {
    return g;
  }
  g.width = width;
  g.height = height;
  // Widened before the addition, so that a width near the top of 32 bits does not wrap. A width of
  // 20 gives 24, hence 3 blocks across and a map of 1 byte; 9 blocks would need 2.
  g.padded_width = (std::uint64_t{width} + 7) / 8 * 8;
  g.padded_height = (std::uint64_t{height} + 7) / 8 * 8;
  g.blocks_across = static_cast<std::uint32_t>(g.padded_width / 8);
  g.block_rows = static_cast<std::uint32_t>(g.padded_height / 8);
  g.channels = bits_per_pixel == 8 ? 1 : 3;
  g.map_bytes = (g.blocks_across + 7) / 8;
  g.has_alpha = bits_per_pixel == 32;
  return g;
}

std::uint32_t DecodeDctFrame(YCXJMovie2& context, const ImageDescriptor& target,
                             const ZelHeader& header, const std::uint8_t* quantisation,
                             std::span<const std::uint8_t> frame) {
  DecodeState s;
  s.context = &context;
  s.geometry = MakeDctFrameGeometry(header.width, header.height, header.bits_per_pixel);
  s.target = target;
  // Refuses bad input before the context or the target is touched. The pitch test also turns away
  // negative pitches, so rows are expected to run downwards in memory.
  if (s.geometry.channels == 0 ||
      (header.version != kZelDctWithoutModeWord && header.version != kZelDct) ||
      target.pixels == nullptr || target.bytes_per_pixel != 4 || target.width < header.width ||
      target.height < header.height || target.pitch < std::int64_t{4} * header.width) {
    return kDctDamaged;
  }
  s.kernels = &CurrentDctKernels();
  s.colours = s.geometry.channels == 3 ? &DctCodecTables().colour : &DctCodecTables().grey;
  // The multipliers are kept in the context, where DecodeRow reads them, and the task list is
  // there too, so one context can decode only one frame at a time.
  LoadDctDecoderMultipliers(context, quantisation);

  std::uint32_t result = kDctOk;
  try {
    result = PlanTasks(s, header, frame);
    if (result == kDctOk && s.alpha_runs) result = DecodeAlphaPlane(s);
    if (result == kDctOk) {
      RunFrameTasks(context, RunDecodeTask, &s);
      result = s.result.load();
    }
  } catch (const std::bad_alloc&) {
    result = kDctNoMemory;
  }
  // Also reached after damage or a failed allocation. PlanTasks only appends, so tasks left here
  // would run with the next frame and point into this one's memory.
  context.tasks.clear();
  return result;
}

}  // namespace kve
