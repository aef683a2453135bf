// The bitmap table: slot ranges, generation stamps, creation and release, the pixel services on
// numbered bitmaps and the library's settings.
#include "graphics/graphic_mngr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "graphics/image_library.h"
#include "graphics/image_result.h"
#include "platform/system/thread.h"

namespace kve {
namespace {

// gtest builds a new fixture for each test, so every test starts with an empty table and stamps
// counting from 0. The manager is published in SetUp because free functions such as
// WriteBitmapPixels take only a bitmap number and find the table through it. TearDown withdraws it
// before manager_ is destroyed, so the published pointer never outlives the object.
class GraphicMngrTest : public ::testing::Test {
 protected:
  void SetUp() override { SetGraphicMngr(manager_.get()); }
  void TearDown() override { SetGraphicMngr(nullptr); }

  // Works only for formats with 4-byte pixels, since x is scaled by 4. The slot must be filled and
  // x and y must lie inside the bitmap.
  std::uint32_t Pixel32(std::int32_t number, std::uint32_t x, std::uint32_t y) {
    ImageDescriptor image;
    EXPECT_EQ(manager_->GetBitmapDescriptor(&image, number), 1u);
    std::uint32_t v;
    std::memcpy(&v, image.Row(y) + 4 * x, 4);
    return v;
  }

  std::unique_ptr<DCGraphicMngr> manager_ = std::make_unique<DCGraphicMngr>();
};

// Keeps the links it is told to destroy, in call order, so a test can check both which movie was
// stopped and how often.
class RecordingMovieLinks : public BitmapMovieLinks {
 public:
  void DestroyMovieRecord(std::uint32_t link) override { destroyed.push_back(link); }
  std::vector<std::uint32_t> destroyed;
};

TEST_F(GraphicMngrTest, OutOfRangeNumbers) {
  // 16384 is the first number past the table, whose last slot is 16383; the two extremes catch a
  // range check that overflows or looks at one end only.
  for (std::int32_t number : {-1, 16384, INT32_MIN, INT32_MAX}) {
    EXPECT_EQ(manager_->GetSlot(number), nullptr);
    EXPECT_EQ(manager_->CreateBitmap(number, 4, 4, kPixel32), 0u);
    EXPECT_EQ(manager_->FreeBitmap(number), 0u);
    EXPECT_EQ(manager_->GetDescriptorPtr(number), nullptr);
    EXPECT_EQ(manager_->GetBitmapStamp(number), 0xFFFFFFFFu);
    EXPECT_EQ(manager_->LockBitmap(number), 0u);
    EXPECT_EQ(manager_->UnlockBitmap(number), 0u);
  }
  // None of them took a stamp.
  ASSERT_EQ(manager_->CreateBitmap(16383, 2, 2, kPixel32), 1u);
  // The counter starts at 0, so this would read 4 if each of the four refused creations had used
  // up a stamp.
  EXPECT_EQ(manager_->GetBitmapStamp(16383), 0u);
}

TEST_F(GraphicMngrTest, CreateFillsDescriptorWithZeroedPixels) {
  // The source format is not stored as such: the slot becomes kPixel24 with 4 bytes per pixel, so
  // a row takes 3 x 4 = 12 bytes and the two rows 24.
  ASSERT_EQ(manager_->CreateBitmap(5, 3, 2, kPixel24Source), 1u);
  ImageDescriptor image;
  ASSERT_EQ(manager_->GetBitmapDescriptor(&image, 5), 1u);
  EXPECT_EQ(image.format, kPixel24);
  EXPECT_EQ(image.bytes_per_pixel, 4u);
  EXPECT_EQ(image.pitch, 12);
  EXPECT_EQ(image.width, 3u);
  EXPECT_EQ(image.height, 2u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(image.pixels) % 16, 0u);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(image.pixels[i], 0);
  EXPECT_EQ(manager_->GetDescriptorPtr(5)->pixels, image.pixels);
}

TEST_F(GraphicMngrTest, RefusedCreationsLeaveTheSlotEmpty) {
  struct Case {
    std::int32_t width, height;
    std::uint32_t format;
  };
  // Format 8 is one past the last known format, 7. The last case asks for about 2^62 pixels, a
  // size that must be refused rather than wrapped to a small block.
  const Case cases[] = {{4, 4, 8},
                        {-1, 4, kPixel32},
                        {4, -1, kPixel32},
                        {0x7FFFFFFF, 0x7FFFFFFF, kPixelVectorDistance}};
  for (const Case& c : cases) {
    // The slot is filled before each refusal, which shows that a failed creation still releases
    // the old bitmap: callers can't count on keeping it.
    ASSERT_EQ(manager_->CreateBitmap(7, 2, 2, kPixel32), 1u);
    EXPECT_EQ(manager_->CreateBitmap(7, c.width, c.height, c.format), 0u);
    EXPECT_EQ(manager_->GetDescriptorPtr(7), nullptr);
    EXPECT_EQ(manager_->GetBitmapStamp(7), 0xFFFFFFFFu);
  }
}

TEST_F(GraphicMngrTest, GenerationStamps) {
  ASSERT_EQ(manager_->CreateBitmap(1, 2, 2, kPixel32), 1u);
  ASSERT_EQ(manager_->CreateBitmap(1, 2, 2, kPixel32), 1u);
  EXPECT_EQ(manager_->GetBitmapStamp(1), 1u);  // n, then n + 1

  manager_->SetKeepStamp(1);
  ASSERT_EQ(manager_->CreateBitmap(1, 3, 3, kPixel24), 1u);
  EXPECT_EQ(manager_->GetBitmapStamp(1), 1u);  // re-created under the flag: kept
  // The kept re-creation drew nothing from the counter: the first two creations took 0 and 1, so
  // the next new bitmap gets 2.
  ASSERT_EQ(manager_->CreateBitmap(2, 2, 2, kPixel32), 1u);
  EXPECT_EQ(manager_->GetBitmapStamp(2), 2u);  // empty slot: new stamp even with the flag

  ASSERT_EQ(manager_->FreeBitmap(2), 1u);
  EXPECT_EQ(manager_->GetBitmapStamp(2), 0xFFFFFFFFu);
  ASSERT_EQ(manager_->CreateBitmap(2, 2, 2, kPixel32), 1u);
  EXPECT_EQ(manager_->GetBitmapStamp(2), 3u);  // reuse after a free is a new generation
  manager_->SetKeepStamp(0);
}

TEST_F(GraphicMngrTest, FreeStopsMovieAndClearsOffsets) {
  // A local object that the manager only points to, so it has to be detached with
  // SetMovieLinks(nullptr) before the test returns; the manager lives longer.
  RecordingMovieLinks links;
  manager_->SetMovieLinks(&links);
  ASSERT_EQ(manager_->CreateBitmap(3, 2, 2, kPixel32), 1u);
  // The same slot pointer is used across re-creation and release below; the slot stays in place
  // while its contents change.
  BitmapSlot* slot = manager_->GetSlot(3);
  slot->movie_link = 17;
  slot->last_movie_frame = 4;
  slot->draw_offset_x = 10;
  slot->draw_offset_y = 20;
  // Re-creating passes through empty, so the movie is stopped.
  ASSERT_EQ(manager_->CreateBitmap(3, 2, 2, kPixel32), 1u);
  EXPECT_EQ(links.destroyed, std::vector<std::uint32_t>{17});
  // All bits set stands for no movie and no last frame, as -1 does for no draw offset.
  EXPECT_EQ(slot->movie_link, 0xFFFFFFFFu);
  EXPECT_EQ(slot->last_movie_frame, 0xFFFFFFFFu);
  EXPECT_EQ(slot->draw_offset_x, -1);

  ASSERT_EQ(manager_->FreeBitmap(3), 1u);
  // Freeing an empty slot touches nothing.
  slot->movie_link = 9;
  slot->draw_offset_x = 5;
  EXPECT_EQ(manager_->FreeBitmap(3), 0u);
  EXPECT_EQ(slot->movie_link, 9u);
  EXPECT_EQ(slot->draw_offset_x, 5);
  // Takes out the link set by hand, so a later release of this slot finds no movie to stop.
  slot->movie_link = 0xFFFFFFFF;
  manager_->SetMovieLinks(nullptr);
}

TEST_F(GraphicMngrTest, LockBitmap) {
  EXPECT_EQ(manager_->LockBitmap(4), 0u);  // empty: not held afterwards
  EXPECT_FALSE(manager_->GetSlot(4)->lock.IsHeldByCaller());
  ASSERT_EQ(manager_->CreateBitmap(4, 1, 1, kPixel8), 1u);
  EXPECT_EQ(manager_->LockBitmap(4), 1u);
  EXPECT_TRUE(manager_->GetSlot(4)->lock.IsHeldByCaller());
  EXPECT_EQ(manager_->UnlockBitmap(4), 1u);
  EXPECT_FALSE(manager_->GetSlot(4)->lock.IsHeldByCaller());
}

// A movie thread copying frames under the slot lock while the main thread re-creates and frees
// the bitmap never writes into a released or half-made block.
TEST_F(GraphicMngrTest, FrameCopiesUnderTheSlotLock) {
  std::atomic<bool> stop{false};
  std::atomic<int> copies{0};
  platform::Thread movie;
  ASSERT_TRUE(movie.Start([&] {
    while (!stop.load()) {
      // A result of 0 means the slot was empty and the lock is not held, so this path must not
      // call UnlockBitmap.
      if (!manager_->LockBitmap(20)) continue;
      // Fetched again after each lock, because the main thread may have replaced or freed the
      // block since the last pass; the pointer is good only until the unlock.
      const ImageDescriptor* image = manager_->GetDescriptorPtr(20);
      for (std::uint32_t y = 0; y < image->height; ++y) {
        std::memset(image->Row(y), 0x42, std::size_t{image->width} * image->bytes_per_pixel);
      }
      manager_->UnlockBitmap(20);
      copies.fetch_add(1);
    }
  }));
  // Runs at least 2000 rounds, then goes on until the movie thread has made 10 copies, so the test
  // can't pass without any overlap. The cap of 1000000 ends it even if that thread hardly runs.
  // Sizes range over 1 to 37 by 1 to 23 and formats over 0 to 3, so the block keeps changing size.
  for (int round = 0; round < 2000 || (copies.load() < 10 && round < 1000000); ++round) {
    manager_->CreateBitmap(20, 1 + round % 37, 1 + round % 23, round % 4);
    if (round % 3 == 0) manager_->FreeBitmap(20);
  }
  // Must come before Join, which would otherwise wait forever on the loop. The join in turn must
  // come before the locals captured by reference go away.
  stop.store(true);
  movie.Join();
}

TEST_F(GraphicMngrTest, ReadBitmapPixels) {
  const std::uint8_t rgb[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
  ASSERT_EQ(WriteBitmapPixels(6, 3, 2, kPixel24, rgb, nullptr, false), 1u);
  std::vector<std::uint8_t> out(18, 0xEE);
  std::uint64_t size = 0;
  // The packed form needs 3 x 2 pixels x 3 bytes = 18, so a capacity of 17 is one short and
  // nothing is copied.
  EXPECT_EQ(ReadBitmapPixels(out.data(), &size, 17, 6), kImageDestinationFormat);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(out[0], 0xEE);
  EXPECT_EQ(ReadBitmapPixels(out.data(), &size, 18, 6), kImageOk);
  EXPECT_EQ(size, 18u);
  EXPECT_EQ(std::memcmp(out.data(), rgb, 18), 0);
  // Pixel (1, 0) comes from bytes 4, 5, 6 in blue, green, red order.
  EXPECT_EQ(Pixel32(6, 1, 0), 0x00060504u);  // red << 16 | green << 8 | blue, fourth byte 0

  EXPECT_EQ(ReadBitmapPixels(out.data(), &size, 18, 8), kImageFormatsDiffer);  // empty
  ASSERT_EQ(manager_->CreateBitmap(8, 2, 2, kPixelVector), 1u);
  EXPECT_EQ(ReadBitmapPixels(out.data(), &size, 18, 8), kImageFormatsDiffer);  // no packed size
  // Unlike a negative size, a zero width or height is a valid bitmap. It packs to 0 bytes, so a
  // null buffer with no capacity is enough.
  for (const auto& [width, height] : {std::pair{5u, 0u}, std::pair{0u, 5u}}) {
    ASSERT_EQ(manager_->CreateBitmap(8, width, height, kPixel32), 1u);
    // A value the call must overwrite, which shows that the size is reported for empty bitmaps
    // too.
    size = 99;
    EXPECT_EQ(ReadBitmapPixels(nullptr, &size, 0, 8), kImageOk);
    EXPECT_EQ(size, 0u);
  }
}

TEST_F(GraphicMngrTest, WriteBitmapPixelsPaddedRowsAndOffsets) {
  // Two 3-byte pixels per row, padded to 8 bytes.
  const std::uint8_t rgb[] = {1, 2, 3, 4, 5, 6, 0xEE, 0xEE, 7, 8, 9, 10, 11, 12, 0xEE, 0xEE};
  const std::int32_t offset[2] = {-3, 7};
  ASSERT_EQ(WriteBitmapPixels(9, 2, 2, kPixel24, rgb, offset, true), 1u);
  // Row 1 starts at source byte 8, giving 7, 8, 9; without the padding flag it would start at byte
  // 6, inside the 0xEE filler.
  EXPECT_EQ(Pixel32(9, 0, 1), 0x00090807u);
  EXPECT_EQ(Pixel32(9, 1, 1), 0x000C0B0Au);
  EXPECT_EQ(manager_->GetSlot(9)->draw_offset_x, -3);
  EXPECT_EQ(manager_->GetSlot(9)->draw_offset_y, 7);
  const std::uint8_t mask[] = {1, 2, 3, 0xEE, 4, 5, 6, 0xEE};
  ASSERT_EQ(WriteBitmapPixels(10, 3, 2, kPixel8, mask, nullptr, true), 1u);
  ImageDescriptor image;
  ASSERT_EQ(manager_->GetBitmapDescriptor(&image, 10), 1u);
  // With rows padded from 3 to 4 bytes this is source byte 4 + 2, value 6. Tightly packed rows
  // would give byte 5, value 5.
  EXPECT_EQ(image.Row(1)[2], 6);
  // A format-7 source has 4-byte pixels, copied as they are into a format-1 bitmap.
  const std::uint32_t wide[] = {0x11223344, 0x55667788};
  ASSERT_EQ(WriteBitmapPixels(11, 2, 1, kPixel24Source, wide, nullptr, false), 1u);
  EXPECT_EQ(manager_->GetDescriptorPtr(11)->format, kPixel24);
  // The top byte 0x55 survives here, whereas 3-byte kPixel24 input gets 0 there.
  EXPECT_EQ(Pixel32(11, 1, 0), 0x55667788u);
  EXPECT_EQ(WriteBitmapPixels(11, 2, 2, kPixel8, nullptr, nullptr, false), 0u);
  EXPECT_EQ(WriteBitmapPixels(16384, 2, 2, kPixel8, mask, nullptr, false), 0u);
}

// Set by a plain function, as the hook carries no context. It is only compared with null, never
// followed.
const ImageDescriptor* dematted = nullptr;
void RecordDemat(const ImageDescriptor& image) { dematted = &image; }

TEST_F(GraphicMngrTest, WrittenPixelsPassThroughTheDematHook) {
  // The hook is not part of the fixture's manager, so it is removed at the end; otherwise later
  // tests that write pixels would still call it.
  SetDematImageHook(RecordDemat);
  const std::uint32_t pixel = 0x80FFFFFF;
  ASSERT_EQ(WriteBitmapPixels(14, 1, 1, kPixel32, &pixel, nullptr, false), 1u);
  EXPECT_NE(dematted, nullptr);
  SetDematImageHook(nullptr);
}

TEST_F(GraphicMngrTest, SwitchFormatAndFill) {
  EXPECT_EQ(SwitchBitmapFormat(12, kPixel32), kImageEmptyBitmap);
  ASSERT_EQ(manager_->CreateBitmap(12, 2, 2, kPixel32), 1u);
  EXPECT_EQ(FillBitmap(12, 0x40112233), 1u);
  EXPECT_EQ(SwitchBitmapFormat(12, kPixel32), kImageOk);
  EXPECT_EQ(SwitchBitmapFormat(12, kPixel24), kImageOk);
  EXPECT_EQ(Pixel32(12, 1, 1), 0x40112233u);  // only the format changed
  // Going from kPixel24 to kPixel32 makes the alpha opaque, 0x40 to 0xFF, while the switch to the
  // same format above left it alone.
  EXPECT_EQ(SwitchBitmapFormat(12, kPixel32), kImageOk);
  EXPECT_EQ(Pixel32(12, 1, 1), 0xFF112233u);
  // A switch never converts pixel sizes: 4-byte pixels can't be relabelled as 1-byte ones.
  EXPECT_EQ(SwitchBitmapFormat(12, kPixel8), kImageFormatChange);
  EXPECT_EQ(FillBitmap(12, 0), 1u);
  EXPECT_EQ(Pixel32(12, 0, 0), 0u);
  EXPECT_EQ(FillBitmap(13, 5), 0u);
}

TEST_F(GraphicMngrTest, FreeAllBitmaps) {
  // The first and last slots, so a loop that stops short at either end is caught.
  ASSERT_EQ(manager_->CreateBitmap(0, 1, 1, kPixel8), 1u);
  ASSERT_EQ(manager_->CreateBitmap(16383, 1, 1, kPixel8), 1u);
  FreeAllBitmaps();
  EXPECT_EQ(manager_->GetDescriptorPtr(0), nullptr);
  EXPECT_EQ(manager_->GetDescriptorPtr(16383), nullptr);
}

TEST(ImageLibrary, ReciprocalScale) {
  EXPECT_EQ(SetReciprocalScale(3), 1u);
  EXPECT_EQ(ApplyReciprocalScale(100), 33);
  EXPECT_EQ(ApplyReciprocalScale(-100), -34);  // arithmetic shift rounds down
  SetReciprocalScale(1);
  EXPECT_EQ(ApplyReciprocalScale(7), 7);
  // Zero is accepted and not divided by; 100 then scales to -1.
  SetReciprocalScale(0);
  EXPECT_EQ(ApplyReciprocalScale(100), -1);
  SetReciprocalScale(6);
}

TEST(ImageLibrary, ParametersAndCpuHints) {
  EXPECT_EQ(SetImageOpParameter(5, 1), kImageUnknownParameter);
  EXPECT_EQ(GetAdditiveAlphaSwitch(), 0u);
  EXPECT_EQ(GetDisplacementSwitch(), 0u);
  EXPECT_EQ(SetImageOpParameter(kDisplacementParameter, 3), kImageOk);
  EXPECT_EQ(GetDisplacementSwitch(), 3u);
  SetImageOpParameter(kDisplacementParameter, 0);
  SetKernelCpuInfo(0, 6);
  // Both arguments count: (0, 6) selects the path, and changing either one, as in (0, 15) or (1,
  // 6), turns it off.
  EXPECT_TRUE(UsePrefetchPath());
  SetKernelCpuInfo(0, 15);
  EXPECT_FALSE(UsePrefetchPath());
  SetKernelCpuInfo(1, 6);
  EXPECT_FALSE(UsePrefetchPath());
}

TEST(ImageLibrary, LevelTables) {
  BuildImageTables();
  const LevelRow* alpha = AlphaLevelTable();
  EXPECT_EQ(alpha[0].lane[0], 0);
  EXPECT_EQ(alpha[126].lane[2], 126);
  // Rows equal their index up to 126, then 127 already jumps to 128, so the top two levels share
  // one value. Lanes 3 and 7, the fourth of each group of four, stay 0.
  EXPECT_EQ(alpha[127].lane[4], 128);
  EXPECT_EQ(alpha[128].lane[6], 128);
  EXPECT_EQ(alpha[128].lane[3], 0);
  EXPECT_EQ(alpha[128].lane[7], 0);
  const LevelRow* level = LevelTable();
  EXPECT_EQ(level[256].lane[5], 256);
  EXPECT_EQ(level[200].lane[7], 0);
  // Radius 1: the centre and the four neighbours are inside, the corners sqrt(2) - 1 out.
  const std::uint32_t* disc = OutlineDiscKernel(0);
  ASSERT_NE(disc, nullptr);
  // The kernel is 3 x 3 in row order: index 4 is the centre, 1 the pixel above it and 0 a corner.
  // 65536 stands for 1.0.
  EXPECT_EQ(disc[4], 65536u);
  EXPECT_EQ(disc[1], 65536u);
  EXPECT_EQ(disc[0], 27145u);  // trunc((sqrt 2 - 1) x 65536)
  EXPECT_EQ(OutlineDiscKernel(5), nullptr);
}

}  // namespace
}  // namespace kve
