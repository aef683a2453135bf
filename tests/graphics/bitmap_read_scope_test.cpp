// Bitmap read scopes: a movie's bitmap that a scope looks up stays locked against the movie's
// thread until the scope ends, other bitmaps are not locked, freeing lets go at once, and two
// readers taking the same slots in opposite orders never wait for each other for ever.
#include "graphics/bitmap_read_scope.h"

#include <gtest/gtest.h>

#include <thread>

#include "graphics/graphic_mngr.h"
#include "graphics/image_descriptor.h"
#include "tests/graphics/slot_lock_probe.h"

namespace kve {
namespace {

using testing::SlotFreeForOthers;

// Makes the bitmap as a movie's: its slot linked to a movie record.
void MakeMovieBitmap(DCGraphicMngr& manager, std::int32_t number) {
  ASSERT_EQ(manager.CreateBitmap(number, 4, 4, kPixel32), 1u);
  manager.GetSlot(number)->movie_link = 7;
}

TEST(BitmapReadScope, LookedUpMovieBitmapsStayLockedUntilTheScopeEnds) {
  DCGraphicMngr manager;
  MakeMovieBitmap(manager, 1);
  MakeMovieBitmap(manager, 2);
  ASSERT_EQ(manager.CreateBitmap(3, 4, 4, kPixel32), 1u);
  ImageDescriptor image;
  ASSERT_EQ(manager.GetBitmapDescriptor(&image, 1), 1u);
  EXPECT_TRUE(SlotFreeForOthers(manager, 1));  // no scope: nothing held
  {
    const BitmapReadScope outer;
    {
      const BitmapReadScope inner;
      ASSERT_EQ(manager.GetBitmapDescriptor(&image, 1), 1u);
      ASSERT_NE(manager.GetDescriptorPtr(1), nullptr);  // the same slot again
    }
    EXPECT_FALSE(SlotFreeForOthers(manager, 1));  // the outer scope still holds it
    EXPECT_TRUE(SlotFreeForOthers(manager, 2));
    ASSERT_EQ(manager.GetBitmapDescriptor(&image, 3), 1u);
    EXPECT_TRUE(SlotFreeForOthers(manager, 3));  // no movie: not held
    ASSERT_EQ(manager.GetBitmapDescriptor(&image, 2), 1u);
    EXPECT_FALSE(SlotFreeForOthers(manager, 2));
    // Freeing lets go at once; making it again and looking it up holds it again.
    ASSERT_EQ(manager.FreeBitmap(2), 1u);
    EXPECT_TRUE(SlotFreeForOthers(manager, 2));
    MakeMovieBitmap(manager, 2);
    EXPECT_TRUE(SlotFreeForOthers(manager, 2));
    ASSERT_EQ(manager.GetBitmapDescriptor(&image, 2), 1u);
    EXPECT_FALSE(SlotFreeForOthers(manager, 2));
  }
  EXPECT_TRUE(SlotFreeForOthers(manager, 1));
  EXPECT_TRUE(SlotFreeForOthers(manager, 2));
}

TEST(BitmapReadScope, ReadersTakingSlotsInOppositeOrdersBothFinish) {
  DCGraphicMngr manager;
  for (std::int32_t number : {3, 9}) MakeMovieBitmap(manager, number);
  auto reader = [&](std::int32_t first, std::int32_t second) {
    for (int i = 0; i < 2000; ++i) {
      const BitmapReadScope scope;
      ImageDescriptor image;
      manager.GetBitmapDescriptor(&image, first);
      std::this_thread::yield();
      manager.GetBitmapDescriptor(&image, second);
    }
  };
  std::thread a(reader, 3, 9);
  std::thread b(reader, 9, 3);
  a.join();
  b.join();
  EXPECT_TRUE(SlotFreeForOthers(manager, 3));
  EXPECT_TRUE(SlotFreeForOthers(manager, 9));
}

}  // namespace
}  // namespace kve
