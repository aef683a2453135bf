// Band-parallel image jobs: when an area is split and into what, the per-band side tables, and
// band runs on pools of several sizes giving the pixels of a run on one thread.
#include "graphics/band_job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include "foundation/threads/worker_pool.h"
#include "graphics/compose.h"
#include "graphics/image_library.h"

namespace kve {
namespace {

// Image jobs cut a picture into bands for a worker pool, and these tests check the cutting first
// by its numbers and then by its pixels. This class installs a pool for one scope, and the image
// jobs find it through a process-wide pointer. Record runs a job whose band function stores what
// each worker fetched, and returns the bands sorted by address so that they can be checked by
// index. The recording goes through a second global, so just one recording job can run at a time.
class ScopedImagePool {
 public:
  // Zero workers creates no pool and installs null, which is how a table of cases can include the
  // state without a pool.
  explicit ScopedImagePool(std::uint32_t workers)
      : pool_(workers != 0 ? std::make_unique<DCDstrbtdPrcssng>(workers) : nullptr) {
    SetImageJobPool(pool_.get());
  }
  // The destructor body runs before pool_ is destroyed, so the image jobs lose the pointer before
  // the pool goes. It installs null, not the previous pool, so these scopes must not be nested.
  ~ScopedImagePool() { SetImageJobPool(nullptr); }
  DCDstrbtdPrcssng* get() { return pool_.get(); }

 private:
  std::unique_ptr<DCDstrbtdPrcssng> pool_;
};

// Rows are packed without padding. Pixels may stay null where a test looks just at sizes and at
// offsets from the image's start.
ImageDescriptor Area(std::uint32_t width, std::uint32_t height, std::uint8_t* pixels = nullptr,
                     std::uint32_t format = kPixel32) {
  const std::uint32_t bpp = BytesPerPixel(format);
  return ImageDescriptor{pixels, static_cast<std::int32_t>(width * bpp), width, height, format,
                         bpp};
}

TEST(BandJob, DecideBandSplit) {
  struct Case {
    std::uint32_t workers, width, height, split;
    std::uint32_t result, count, size;
  };
  // The size is in 16.16 fixed point: 40 rows over 4 bands give 10 << 16, and 1080 rows over 64
  // bands give 16.875 rows, or 1105920. One column fewer than 64 x 40 already refuses the split.
  // Three rows are too few for 8 workers, yet the same area splits by columns into 8 bands of 500.
  const Case cases[] = {
      {4, 64, 40, kSplitRows, 1, 4, 10 << 16},      {4, 63, 40, kSplitRows, 0, 0, 0},
      {8, 1920, 1080, kSplitRows, 1, 64, 1105920},  {8, 4000, 3, kSplitRows, 0, 0, 0},
      {8, 4000, 3, kSplitColumns, 1, 8, 500 << 16}, {1, 1920, 1080, kSplitRows, 0, 0, 0},
      {0, 1920, 1080, kSplitRows, 0, 0, 0},  // no pool
  };
  for (const Case& c : cases) {
    ScopedImagePool pool(c.workers);
    std::uint32_t count = 0;
    std::uint32_t size = 0;
    EXPECT_EQ(DecideBandSplit(&count, &size, Area(c.width, c.height), c.split), c.result)
        << c.workers << " " << c.width << "x" << c.height;
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(size, c.size);
  }
}

TEST(BandJob, BandsStartAtFractionalRows) {
  const ImageDescriptor image = Area(1920, 1080);
  std::vector<ImageDescriptor> bands(64);
  std::vector<std::uint32_t> lengths(64);
  BuildBandDescriptors(bands.data(), lengths.data(), &image, 1, 64, 1105920, kSplitRows);
  std::uint32_t total = 0;
  for (std::uint32_t b = 0; b < 64; ++b) {
    // The start is rounded down from the exact product, so fractions do not add up: bands 1, 2 and
    // 3 start at rows 16, 33 and 50, which makes the first lengths 16, 17 and 17.
    const std::uint32_t start = static_cast<std::uint32_t>((std::uint64_t{b} * 1105920) >> 16);
    EXPECT_EQ(bands[b].pixels - image.pixels, static_cast<std::ptrdiff_t>(start) * image.pitch);
    EXPECT_TRUE(lengths[b] == 16 || lengths[b] == 17) << b;
    EXPECT_EQ(bands[b].height, lengths[b]);
    EXPECT_EQ(bands[b].width, 1920u);
    total += lengths[b];
  }
  // The lengths must add up to the full height, or rows would be left out or done twice.
  EXPECT_EQ(total, 1080u);

  const ImageDescriptor wide = Area(4000, 3);
  std::vector<ImageDescriptor> columns(8);
  BuildBandDescriptors(columns.data(), nullptr, &wide, 1, 8, 500 << 16, kSplitColumns);
  // Column bands move the pointer along the row: band 3 starts 3 * 500 pixels in, at 4 bytes each.
  EXPECT_EQ(columns[3].pixels - wide.pixels, 1500 * 4);
  EXPECT_EQ(columns[3].width, 500u);
  EXPECT_EQ(columns[3].height, 3u);
}

// Records every band and its table entry.
std::mutex record_mutex;
// Entry i of bands holds one descriptor per input, and entry i of entries holds the side-table
// bytes fetched with it; the two lists must stay in step.
struct Recorder {
  std::vector<std::vector<ImageDescriptor>> bands;
  std::vector<std::vector<std::uint8_t>> entries;
  std::uint32_t entry_size = 0;
  std::uint32_t inputs = 0;
};
// Set only while Record runs a job; RecordBand reads it from the worker threads.
Recorder* recorder = nullptr;

// Each call takes one band from the job and returns 1, or returns 0 once none is left.
std::uint32_t RecordBand(void* context) {
  auto* job = static_cast<BandJob*>(context);
  std::vector<std::uint8_t> entry(recorder->entry_size);
  const ImageDescriptor* band = FetchNextBand(entry.data(), recorder->entry_size, job);
  if (band == nullptr) return 0;
  // Fetching happens outside the lock; the lock keeps the two appends together, so bands and
  // entries from different workers cannot be mixed up.
  std::lock_guard lock(record_mutex);
  recorder->bands.emplace_back(band, band + recorder->inputs);
  recorder->entries.push_back(entry);
  return 1;
}

// Runs a recording job and returns the bands in order of their first input's pixel pointer.
Recorder Record(const std::vector<ImageDescriptor>& inputs, std::uint32_t table_mode,
                const void* source) {
  Recorder result;
  result.entry_size = BandTableEntrySize(table_mode);
  result.inputs = static_cast<std::uint32_t>(inputs.size());
  recorder = &result;
  const std::uint32_t ran = RunBandParallel(RecordBand, inputs.data(), result.inputs, inputs[0],
                                            table_mode, source, nullptr, kSplitRows);
  // Clearing the pointer here relies on all bands being finished when RunBandParallel returns.
  recorder = nullptr;
  EXPECT_EQ(ran, 1u);
  // Workers finish in no fixed order. Sorting indices instead of the bands themselves lets the
  // table entries follow their bands.
  std::vector<std::size_t> order(result.bands.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return result.bands[a][0].pixels < result.bands[b][0].pixels;
  });
  Recorder sorted;
  for (std::size_t i : order) {
    sorted.bands.push_back(result.bands[i]);
    sorted.entries.push_back(result.entries[i]);
  }
  return sorted;
}

TEST(BandJob, InputsOfDifferentSizesAreCutOverTheCommonArea) {
  ScopedImagePool pool(4);
  std::vector<std::uint8_t> memory(200 * 4 * 100);
  // Common area 64 x 40: four bands of 10 rows; each input keeps its own last rows.
  const std::vector<ImageDescriptor> inputs = {
      Area(100, 40, memory.data()), Area(64, 90, memory.data()), Area(200, 55, memory.data())};
  const Recorder result = Record(inputs, kBandTableNone, nullptr);
  ASSERT_EQ(result.bands.size(), 4u);
  for (std::uint32_t b = 0; b < 4; ++b) {
    for (std::uint32_t i = 0; i < 3; ++i) {
      const ImageDescriptor& band = result.bands[b][i];
      EXPECT_EQ(band.pixels - memory.data(), 10 * b * inputs[i].pitch);
      EXPECT_EQ(band.width, inputs[i].width);
      // The last band runs to the end of each input, not of the common area: heights 40, 90 and 55
      // leave 10, 60 and 25 rows after row 30.
      EXPECT_EQ(band.height, b < 3 ? 10u : inputs[i].height - 30) << b << " " << i;
    }
  }
}

TEST(BandJob, SideTables) {
  ScopedImagePool pool(4);
  std::vector<std::uint8_t> memory(64 * 4 * 68);
  const std::vector<ImageDescriptor> inputs = {Area(64, 68, memory.data())};  // 4 bands of 17

  std::vector<std::uint8_t> items(20 * 32);
  const BandItemList list{items.data(), 20, 30};
  Recorder result = Record(inputs, kBandTableItems, &list);
  ASSERT_EQ(result.bands.size(), 4u);
  // The list has 20 items of 32 bytes, one per row from row 30 on. Band 1 covers rows 17 to 33, so
  // it skips 13 rows and gets 4 items; band 2 starts at item 4 and gets the other 16. A band
  // wholly before the list keeps the skip of 30, and one past its end gets nothing.
  const BandItems expected[] = {
      {nullptr, 0, 30}, {items.data(), 4, 13}, {items.data() + 4 * 32, 16, 0}, {nullptr, 0, 0}};
  for (std::uint32_t b = 0; b < 4; ++b) {
    BandItems entry;
    std::memcpy(&entry, result.entries[b].data(), sizeof entry);
    EXPECT_EQ(entry.items, expected[b].items) << b;
    EXPECT_EQ(entry.count, expected[b].count) << b;
    EXPECT_EQ(entry.skip, expected[b].skip) << b;
  }

  const PixelRect rect{1, 5, 60, 50};
  result = Record(inputs, kBandTableRect, &rect);
  const BandTableFixed fixed{7, 20 << 16};
  Recorder fixed_result = Record(inputs, kBandTableFixed, &fixed);
  const BandTableFloat real{9, 20.5f};
  Recorder float_result = Record(inputs, kBandTableFloat, &real);
  const std::uint32_t start = 100;
  Recorder start_result = Record(inputs, kBandTableStart, &start);
  for (std::int32_t b = 0; b < 4; ++b) {
    PixelRect r;
    std::memcpy(&r, result.entries[b].data(), sizeof r);
    EXPECT_EQ(r.left, 1);
    // The rectangle is moved into the band's own coordinates and not clipped, so in band 3 it runs
    // from -46 to -1.
    EXPECT_EQ(r.top, 5 - 17 * b);
    EXPECT_EQ(r.bottom, 50 - 17 * b);
    BandTableFixed f;
    std::memcpy(&f, fixed_result.entries[b].data(), sizeof f);
    EXPECT_EQ(f.first, 7u);
    // Just the second field moves, by 17 whole rows per band in 16.16 fixed point; it is -31 rows
    // in band 3.
    EXPECT_EQ(f.second, (20 - 17 * b) * 65536);
    BandTableFloat g;
    std::memcpy(&g, float_result.entries[b].data(), sizeof g);
    EXPECT_EQ(g.first, 9u);
    EXPECT_EQ(g.second, 20.5f - 17.0f * static_cast<float>(b));
    std::uint32_t s;
    std::memcpy(&s, start_result.entries[b].data(), sizeof s);
    // The start value counts up with the rows, unlike the positions above: 100, 117, 134, 151.
    EXPECT_EQ(s, 100u + 17 * b);
  }
}

// The recorder is null throughout this test, so a band function that ran after all would crash
// instead of passing unnoticed.
TEST(BandJob, NothingIsSplitWithoutAPoolOrForSmallAreas) {
  std::vector<std::uint8_t> memory(64 * 4 * 40);
  const ImageDescriptor image = Area(64, 40, memory.data());
  EXPECT_EQ(
      RunBandParallel(RecordBand, &image, 1, image, kBandTableNone, nullptr, nullptr, kSplitRows),
      0u);
  ScopedImagePool pool(4);
  const ImageDescriptor small = Area(63, 40, memory.data());
  EXPECT_EQ(
      RunBandParallel(RecordBand, &small, 1, small, kBandTableNone, nullptr, nullptr, kSplitRows),
      0u);
  // An input of width 0 leaves no common area, so the job is refused although the first image
  // alone is large enough.
  const ImageDescriptor inputs[2] = {image, Area(0, 40, memory.data())};
  EXPECT_EQ(
      RunBandParallel(RecordBand, inputs, 2, image, kBandTableNone, nullptr, nullptr, kSplitRows),
      0u);
}

// The fixed seed gives the same bytes on every run. The buffer has 4 bytes per pixel whatever the
// format.
struct RandomImage {
  std::vector<std::uint8_t> bytes;
  ImageDescriptor view;
  RandomImage(std::uint32_t width, std::uint32_t height, std::uint32_t format, std::uint32_t seed)
      : bytes(std::size_t{width} * height * 4) {
    std::mt19937 random(seed);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    view = Area(width, height, bytes.data(), format);
  }
};

// Band runs on pools of 1, 2, 3 and 8 workers give the bytes of a run on the calling thread.
TEST(BandJob, ComposeAndCrossFadeRunsMatchSingleThreaded) {
  BuildImageTables();
  const RandomImage source(301, 207, kPixel32, 1);
  const RandomImage second(301, 207, kPixel32, 2);
  const RandomImage start(320, 240, kPixel24, 3);
  const RandomImage start32(320, 240, kPixel32, 4);
  struct Run {
    std::uint32_t op, level;
  };
  const Run runs[] = {{0, 0}, {1, 100}, {2, 256}, {4, 77}, {5, 30}, {240, 128}};
  for (const Run& run : runs) {
    RandomImage alone = start;
    // A copied RandomImage still has a view into the original's bytes; without this line the job
    // would write into start, which is const and shared by all runs.
    alone.view.pixels = alone.bytes.data();
    // The pool of the previous operation has gone out of scope by now, so this reference result
    // comes from the calling thread. The negative offset leaves part of the source outside the
    // target.
    ASSERT_EQ(ComposeAt(alone.view, 9, -5, source.view, run.op, run.level), 0u);  // no pool
    for (std::uint32_t workers : {1u, 2u, 3u, 8u}) {
      ScopedImagePool pool(workers);
      RandomImage banded = start;
      banded.view.pixels = banded.bytes.data();
      ASSERT_EQ(ComposeAt(banded.view, 9, -5, source.view, run.op, run.level), 0u);
      EXPECT_EQ(banded.bytes, alone.bytes) << "op " << run.op << " workers " << workers;
    }
  }
  RandomImage alone = start32;
  alone.view.pixels = alone.bytes.data();
  ASSERT_EQ(CrossFadeImages(alone.view, source.view, second.view, 99, true), 0u);
  // The reference above was again made without a pool, here with a 32-bit target.
  for (std::uint32_t workers : {2u, 8u}) {
    ScopedImagePool pool(workers);
    RandomImage banded = start32;
    banded.view.pixels = banded.bytes.data();
    ASSERT_EQ(CrossFadeImages(banded.view, source.view, second.view, 99, true), 0u);
    EXPECT_EQ(banded.bytes, alone.bytes) << workers;
  }
}

}  // namespace
}  // namespace kve
