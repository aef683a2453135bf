/*
 * Splits one image operation into bands and runs them on the image job pool. RunBandParallel
 * narrows the reference to the area shared by the inputs, lets DecideBandSplit pick a band count
 * and a 16.16 band length, and builds the descriptors and the side table from those two numbers,
 * so that entry b belongs to band b. The pool's workers then run the callback, which draws bands
 * through FetchNextBand; they share the schedule and read the job's arrays. Every return of 0
 * happens before the pool is started, so the caller can still do the whole operation itself.
 */
#include "graphics/band_job.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/threads/worker_pool.h"
#include "graphics/image_library.h"

namespace kve {
namespace {

constexpr std::uint32_t kMinSplitArea = 2560;
// Compared with the whole rows (or columns) per band times the other side; the fraction of a
// band's length is not counted.
constexpr std::uint64_t kMaxBandArea = 40960;

std::uint32_t CutLength(const ImageDescriptor& descriptor, std::uint32_t split) {
  return split == kSplitColumns ? descriptor.width : descriptor.height;
}

// The side table of a mode, entry b matching band b of the given lengths and starts.
std::vector<std::uint8_t> BuildSideTable(std::uint32_t table_mode, const void* source,
                                         const std::vector<std::uint32_t>& lengths,
                                         std::uint32_t band_size) {
  const auto count = static_cast<std::uint32_t>(lengths.size());
  // Mode 0 has entry size 0, so its table stays empty and the job later gets a null side table.
  std::vector<std::uint8_t> table(std::size_t{count} * BandTableEntrySize(table_mode));
  std::uint8_t* out = table.data();
  std::uint32_t before = 0;  // rows (or columns) of the bands before b
  switch (table_mode) {
    case kBandTableRect: {
      const auto& rect = *static_cast<const PixelRect*>(source);
      for (std::uint32_t b = 0; b < count; before += lengths[b], ++b) {
        PixelRect entry = rect;
        OffsetPixelRect(&entry, 0, -static_cast<std::int32_t>(before));
        std::memcpy(out + b * sizeof entry, &entry, sizeof entry);
      }
      break;
    }
    case kBandTableFixed: {
      const auto& value = *static_cast<const BandTableFixed*>(source);
      for (std::uint32_t b = 0; b < count; before += lengths[b], ++b) {
        // The subtraction is done unsigned so that it wraps instead of overflowing a signed value.
        // With 33 rows before the band, second drops by 33 << 16 = 2162688.
        const BandTableFixed entry{
            value.first,
            static_cast<std::int32_t>(static_cast<std::uint32_t>(value.second) - (before << 16))};
        std::memcpy(out + b * sizeof entry, &entry, sizeof entry);
      }
      break;
    }
    case kBandTableFloat: {
      // The entry is carried from band to band, so each subtraction works on the already rounded
      // result of the one before.
      BandTableFloat entry = *static_cast<const BandTableFloat*>(source);
      for (std::uint32_t b = 0; b < count; ++b) {
        std::memcpy(out + b * sizeof entry, &entry, sizeof entry);
        entry.second -= static_cast<float>(lengths[b]);
      }
      break;
    }
    case kBandTableItems: {
      const auto& list = *static_cast<const BandItemList*>(source);
      const std::uint8_t* items = list.items;
      std::uint32_t left = list.count;
      std::uint32_t skip = list.first_row;
      for (std::uint32_t b = 0; b < count; ++b) {
        const std::uint32_t rows = lengths[b];
        const std::uint32_t skipped = std::min(skip, rows);
        const std::uint32_t taken = std::min(left, rows - skipped);
        // With bands of 10 rows, first_row 4 and 12 items, band 0 gets 6 items with skip 4 and
        // band 1 the other 6 with skip 0. With first_row 15, band 0 gets null, 0 items and skip
        // 15, so skip may exceed the band's rows when count is 0.
        const BandItems entry{taken != 0 ? items : nullptr, taken, skip};
        std::memcpy(out + b * sizeof entry, &entry, sizeof entry);
        left -= taken;
        skip -= skipped;
        if (taken != 0) items += std::size_t{taken} * 32;
      }
      break;
    }
    case kBandTableStart: {
      const std::uint64_t start = *static_cast<const std::uint32_t*>(source);
      for (std::uint32_t b = 0; b < count; ++b) {
        // Rounds down exactly as the band offsets do, so both name the same row: with start 10 and
        // a length of 2.5 rows (163840), bands 1 and 2 start at 12 and 15.
        const auto entry =
            static_cast<std::uint32_t>(((start << 16) + std::uint64_t{b} * band_size) >> 16);
        std::memcpy(out + b * sizeof entry, &entry, sizeof entry);
      }
      break;
    }
    default:
      break;
  }
  return table;
}

}  // namespace

std::uint32_t BandTableEntrySize(std::uint32_t table_mode) {
  switch (table_mode) {
    case kBandTableRect:
      return sizeof(PixelRect);
    case kBandTableFixed:
      return sizeof(BandTableFixed);
    case kBandTableFloat:
      return sizeof(BandTableFloat);
    case kBandTableItems:
      return sizeof(BandItems);
    case kBandTableStart:
      return sizeof(std::uint32_t);
    default:
      return 0;
  }
}

std::uint32_t DecideBandSplit(std::uint32_t* band_count, std::uint32_t* band_size,
                              const ImageDescriptor& reference, std::uint32_t split) {
  DCDstrbtdPrcssng* pool = GetImageJobPool();
  if (pool == nullptr) return 0;
  if (std::uint64_t{reference.width} * reference.height < kMinSplitArea) return 0;
  std::uint64_t count = pool->GetWorkerCount();
  if (count < 2) return 0;
  const std::uint64_t cut = CutLength(reference, split);
  const std::uint64_t other = split == kSplitColumns ? reference.height : reference.width;
  std::uint64_t size = (cut << 16) / count;
  std::uint64_t per_band = (cut / count) * other;
  // Halving the length doubles the count until a band fits. For 1000 x 1000 pixels and 4 workers,
  // 250 rows make 250000 pixels; three halvings give 31250 pixels, 32 bands and a length of 31.25
  // rows.
  while (per_band > kMaxBandArea) {
    count *= 2;
    size >>= 1;
    per_band >>= 1;
  }
  // A length below 1.0 would produce bands without a row: 3 rows for 4 workers give 49152. The
  // upper bounds keep the casts below from cutting off bits.
  if (size < 65536 || size > 0xFFFFFFFF || count > 0xFFFFFFFF) return 0;
  *band_count = static_cast<std::uint32_t>(count);
  *band_size = static_cast<std::uint32_t>(size);
  return 1;
}

void BuildBandDescriptors(ImageDescriptor* out, std::uint32_t* band_lengths,
                          const ImageDescriptor* inputs, std::uint32_t input_count,
                          std::uint32_t band_count, std::uint32_t band_size, std::uint32_t split) {
  std::uint32_t offset = 0;
  std::uint32_t fraction = 0;
  for (std::uint32_t b = 0; b < band_count; ++b) {
    const std::uint32_t t = fraction + band_size;
    const bool last = b + 1 == band_count;
    for (std::uint32_t i = 0; i < input_count; ++i) {
      const ImageDescriptor& input = inputs[i];
      const std::uint32_t own = CutLength(input, split);
      // 100 rows in 3 bands have a length of 2184533 (33.33 rows), so the bands take 33, 33 and 34
      // rows, the last one absorbing what rounding left over. An input that ends before the last
      // band's offset gets length 0 instead of a wrapped difference.
      const std::uint32_t length = last ? (own > offset ? own - offset : 0) : (t >> 16);
      ImageDescriptor& band = out[std::size_t{b} * input_count + i];
      band = input;
      if (split == kSplitColumns) {
        band.pixels += static_cast<std::ptrdiff_t>(offset) * input.bytes_per_pixel;
        band.width = length;
      } else {
        band.pixels += static_cast<std::ptrdiff_t>(offset) * input.pitch;
        band.height = length;
      }
      if (band_lengths != nullptr && i == 0) band_lengths[b] = length;
    }
    // The fraction carries into the next band; dropping it would let the offsets drift away from
    // floor(b x size / 65536).
    fraction = t & 0xFFFF;
    offset += t >> 16;
  }
}

std::uint32_t RunBandParallel(BandCallback callback, const ImageDescriptor* inputs,
                              std::uint32_t input_count, const ImageDescriptor& reference,
                              std::uint32_t table_mode, const void* table_source,
                              const void* parameters, std::uint32_t split) {
  DCDstrbtdPrcssng* pool = GetImageJobPool();
  if (pool == nullptr || input_count == 0) return 0;
  ImageDescriptor area = reference;
  for (std::uint32_t i = 0; i < input_count; ++i) {
    // An empty input leaves nothing to cut; the operation runs alone and finds that out.
    if (inputs[i].width == 0 || inputs[i].height == 0) return 0;
    PixelRect rect;
    RectFromDescriptor(&rect, inputs[i]);
    ClipDescriptorToRect(&area, rect);
  }
  std::uint32_t band_count = 0;
  std::uint32_t band_size = 0;
  if (!DecideBandSplit(&band_count, &band_size, area, split)) return 0;

  std::vector<ImageDescriptor> bands;
  std::vector<std::uint32_t> lengths;
  std::vector<std::uint8_t> table;
  try {
    bands.resize(std::size_t{band_count} * input_count);
    lengths.resize(band_count);
    // The table follows the reference's bands, so it is cut from the common area alone.
    std::vector<ImageDescriptor> reference_band(band_count);
    BuildBandDescriptors(bands.data(), nullptr, inputs, input_count, band_count, band_size, split);
    BuildBandDescriptors(reference_band.data(), lengths.data(), &area, 1, band_count, band_size,
                         split);
    table = BuildSideTable(table_mode, table_source, lengths, band_size);
  } catch (const std::bad_alloc&) {
    // Nothing has been handed to the pool yet, so running out of memory only means that the
    // operation is not split.
    return 0;
  }

  BandSchedule schedule(band_count, pool->GetWorkerCount());
  BandJob job{
      &schedule, band_count, bands.data(), input_count, table.empty() ? nullptr : table.data(),
      parameters};
  pool->SetJob(callback, &job);
  pool->Run(1);
  // The job, the schedule and the arrays are locals of this call, so the pool must not keep
  // pointers to them after the run.
  pool->SetJob(nullptr, nullptr);
  return 1;
}

const ImageDescriptor* FetchNextBand(void* entry, std::uint32_t entry_size, BandJob* job) {
  // Each call takes a new band number, so a callback must process the band it gets; no other call
  // will receive it.
  const std::uint32_t b = job->schedule->Next(DCDstrbtdPrcssng::CurrentWorker());
  if (b >= job->band_count) return nullptr;
  if (entry != nullptr && job->side_table != nullptr) {
    // entry_size must equal BandTableEntrySize of the job's mode, since it is also the stride that
    // locates entry b.
    std::memcpy(entry, job->side_table + std::size_t{b} * entry_size, entry_size);
  }
  return job->band_descriptors + std::size_t{b} * job->input_count;
}

}  // namespace kve
