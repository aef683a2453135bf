// Band-parallel image jobs: a large image operation is cut into horizontal (or vertical) bands
// that the workers of the image job pool take one at a time (each its own contiguous run of
// bands first, then what the others have left), while a small one runs on the calling thread. A
// band-capable operation calls RunBandParallel when its parallel flag is set; 1 means the bands
// have run and the operation is done, 0 that nothing was split and the operation runs itself on the
// whole area. Inside a band the operation runs with the flag clear.
#pragma once

#include <cstdint>

#include "foundation/threads/band_schedule.h"
#include "graphics/image_descriptor.h"

namespace kve {

enum BandSplit : std::uint32_t {
  kSplitRows = 0,
  kSplitColumns = 1,
};

// Per-band side tables, each entry computed for its own band.
enum BandTable : std::uint32_t {
  kBandTableNone = 0,
  kBandTableRect = 1,   // PixelRect moved up by the rows before the band
  kBandTableFixed = 2,  // {u32, i32 16.16} with the rows before the band taken off the second
  kBandTableFloat = 3,  // {u32, f32} the same in single precision, band by band
  kBandTableItems = 4,  // per-row items of 32 bytes: {first item in band, count, skip}
  kBandTableStart = 5,  // u32 start + the band's first row (or column)
};

struct BandTableFixed {
  std::uint32_t first;
  std::int32_t second;
};
struct BandTableFloat {
  std::uint32_t first;
  float second;
};
// The table source of mode 4: items of 32 bytes, one per row from first_row on.
struct BandItemList {
  const std::uint8_t* items;
  std::uint32_t count;
  std::uint32_t first_row;
};
// The entry of mode 4 for one band.
struct BandItems {
  const std::uint8_t* items;  // null when no item falls into the band
  std::uint32_t count;
  std::uint32_t skip;  // rows from the top of the band to its first item
};

struct BandJob {
  BandSchedule* schedule;  // hands out band numbers below band_count
  std::uint32_t band_count;
  const ImageDescriptor* band_descriptors;  // band-major: band b at b x input_count
  std::uint32_t input_count;
  const std::uint8_t* side_table;  // band_count entries, or null
  const void* parameters;
};

// A band callback: takes the next band of the job and runs the operation on it: 1, or 0 when no
// band is left. Called by every worker of the pool until it returns 0.
using BandCallback = std::uint32_t (*)(void* job);

// Whether the reference area is worth splitting: 1 with the band count and the band length in
// 16.16, else 0 (no pool, below 2560 pixels, fewer than two workers, bands below one row).
std::uint32_t DecideBandSplit(std::uint32_t* band_count, std::uint32_t* band_size,
                              const ImageDescriptor& reference, std::uint32_t split);
// Cuts each input into bands starting at floor(b x size / 65536); the last band of each input
// keeps all its remaining rows (or columns). band_lengths may be null.
void BuildBandDescriptors(ImageDescriptor* out, std::uint32_t* band_lengths,
                          const ImageDescriptor* inputs, std::uint32_t input_count,
                          std::uint32_t band_count, std::uint32_t band_size, std::uint32_t split);
// Splits the area common to every input and runs callback over the bands on the image job
// pool: 1 when the bands have run, 0 when nothing was split (nothing has been done).
std::uint32_t RunBandParallel(BandCallback callback, const ImageDescriptor* inputs,
                              std::uint32_t input_count, const ImageDescriptor& reference,
                              std::uint32_t table_mode, const void* table_source,
                              const void* parameters, std::uint32_t split);
// The next band's descriptors (and its table entry, when entry is given), or null when every
// band has been handed out.
const ImageDescriptor* FetchNextBand(void* entry, std::uint32_t entry_size, BandJob* job);
// Entry size of a table mode (0 for none).
std::uint32_t BandTableEntrySize(std::uint32_t table_mode);

}  // namespace kve
