// The graphics core's start-up and shutdown work and its services to the main loop: the manager
// is published and withdrawn, image jobs run on the engine pool only during a scheduling pass,
// and the engine reset frees every bitmap.
#include "graphics/graphics_startup.h"

#include <gtest/gtest.h>

#include "foundation/threads/worker_pool.h"
#include "graphics/graphic_mngr.h"
#include "graphics/image_library.h"
#include "interpreter/run/main_loop_services.h"

namespace kve {
namespace {

TEST(GraphicsStartupTest, TheManagerIsPublishedUntilShutdownAndTheResetFreesItsBitmaps) {
  InitImageOperations();
  EXPECT_TRUE(ImageTablesBuilt());
  CreateGraphicsManager();
  DCGraphicMngr* manager = GetGraphicMngr();
  ASSERT_NE(manager, nullptr);
  CreateGraphicsManager();  // a second call keeps the one manager
  EXPECT_EQ(GetGraphicMngr(), manager);

  ConnectGraphicsServices();
  MainLoopServices& loop = GetMainLoopServices();
  ASSERT_EQ(manager->CreateBitmap(7, 4, 4, 2), 1u);
  SetMatteColor(0x123456);
  manager->SetKeepStamp(1);
  loop.reset_bitmap_stamps();
  loop.free_all_bitmaps();
  EXPECT_EQ(manager->GetBitmapStamp(7), 0xFFFFFFFFu);
  EXPECT_EQ(GetMatteColor(), 0u);
  // Stamps are no longer kept: making the bitmap again gives it a new one.
  ASSERT_EQ(manager->CreateBitmap(7, 4, 4, 2), 1u);
  const std::uint32_t stamp = manager->GetBitmapStamp(7);
  ASSERT_EQ(manager->CreateBitmap(7, 4, 4, 2), 1u);
  EXPECT_NE(manager->GetBitmapStamp(7), stamp);

  CreateEngineWorkerPool();
  loop.set_image_job_pool(true);
  EXPECT_EQ(GetImageJobPool(), GetEngineWorkerPool());
  loop.set_image_job_pool(false);
  EXPECT_EQ(GetImageJobPool(), nullptr);
  DeleteEngineWorkerPool();
  EXPECT_EQ(GetEngineWorkerPool(), nullptr);

  DeleteGraphicsManager();
  EXPECT_EQ(GetGraphicMngr(), nullptr);
  DeleteGraphicsManager();  // nothing left to delete
  FreeImageTables();
  loop = MainLoopServices{};
}

}  // namespace
}  // namespace kve
