/*
 * Works out a frame's length and writes all of it except the row streams. The sizing helpers serve
 * both DctFrameSize and WriteDctFrameLayout, so the stored offsets agree with the length the
 * caller allocates. A change to what is written needs the same change in the size helpers, or
 * later offsets point at the wrong bytes.
 */
#include "graphics/codec/dct_frame_layout.h"

#include <cstring>

#include "foundation/containers/leb128.h"
#include "foundation/numeric/little_endian.h"

namespace kve {
namespace {

// Each byte carries seven bits of the value, and 0 still takes one byte: 127 gives 1, 128 gives 2
// and 0xFFFFFFFF gives 5. The result must equal the number of bytes PutVarint advances by.
std::uint64_t VarintSize(std::uint32_t value) {
  std::uint64_t size = 1;
  for (; value >= 0x80; value >>= 7) ++size;
  return size;
}

std::uint64_t CountsSize(const DctSymbolCounts& counts) {
  std::uint64_t size = 0;
  for (std::uint32_t count : counts.dc) size += VarintSize(count);
  for (std::uint32_t count : counts.ac) size += VarintSize(count);
  return size;
}

// Counts the stream bytes too, although they are not written here, so that the next row's offset
// leaves room for them.
std::uint64_t RowSize(const DctRowLayout& row) {
  return row.block_map.size() + VarintSize(row.coefficient_count) + row.streams.dc + row.streams.ac;
}

std::uint8_t* PutVarint(std::uint8_t* out, std::uint32_t value) {
  return out + WriteLeb128({out, kMaxLeb128Size}, value);
}

}  // namespace

std::uint32_t CountCodedBlocks(const std::uint8_t* block_map, std::uint32_t blocks) {
  std::uint32_t count = 0;
  for (std::uint32_t b = 0; b < blocks; ++b) count += IsBlockCoded(block_map, b) ? 1 : 0;
  return count;
}

std::uint64_t DctFrameSize(const DctFrameLayout& layout) {
  // has_alpha adds as 0 or 1, giving the alpha section one table entry after the rows': three rows
  // with alpha need 16 bytes of table.
  std::uint64_t size = CountsSize(layout.counts) + 4 * (layout.rows.size() + layout.has_alpha);
  for (const DctRowLayout& row : layout.rows) size += RowSize(row);
  if (layout.has_alpha) size += (layout.alpha_mode_word ? 4 : 0) + layout.alpha_payload.size();
  return size;
}

std::vector<std::uint64_t> WriteDctFrameLayout(const DctFrameLayout& layout, std::uint8_t* out) {
  std::uint8_t* p = out;
  for (std::uint32_t count : layout.counts.dc) p = PutVarint(p, count);
  for (std::uint32_t count : layout.counts.ac) p = PutVarint(p, count);
  std::uint8_t* table = p;
  // Offsets count from the frame's start, and the first row begins right behind the table.
  std::uint64_t offset = CountsSize(layout.counts) + 4 * (layout.rows.size() + layout.has_alpha);
  std::vector<std::uint64_t> streams;
  for (const DctRowLayout& row : layout.rows) {
    WriteU32Le(table, static_cast<std::uint32_t>(offset));
    table += 4;
    std::uint8_t* at = out + offset;
    std::memcpy(at, row.block_map.data(), row.block_map.size());
    at = PutVarint(at + row.block_map.size(), row.coefficient_count);
    // The row's DC and AC streams belong here, just past its coefficient count.
    streams.push_back(static_cast<std::uint64_t>(at - out));
    offset += RowSize(row);
  }
  if (layout.has_alpha) {
    WriteU32Le(table, static_cast<std::uint32_t>(offset));
    std::uint8_t* at = out + offset;
    if (layout.alpha_mode_word) {
      WriteU32Le(at, layout.alpha_mode);
      at += 4;
    }
    // An empty span may hold a null pointer, which memcpy does not accept even for length 0.
    if (!layout.alpha_payload.empty()) {
      std::memcpy(at, layout.alpha_payload.data(), layout.alpha_payload.size());
    }
  }
  return streams;
}

}  // namespace kve
