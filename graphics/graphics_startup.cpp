/*
 * Sets up and takes down the state that drawing shares, and gives the main loop callbacks that
 * look up the manager and the worker pool when they run, not when they are connected.
 */
#include "graphics/graphics_startup.h"

#include "foundation/threads/worker_pool.h"
#include "graphics/graphic_mngr.h"
#include "graphics/image_library.h"
#include "interpreter/run/main_loop_services.h"
#include "shell/system_info.h"

namespace kve {

void InitImageOperations() {
  BuildImageTables();
  InitImageLibraryA();
  InitImageLibraryB();
  InitImageLibraryC();
  std::uint32_t vendor = 0;
  std::uint32_t family = 0;
  GetProcessorInfo(&vendor, 0);
  GetProcessorInfo(&family, 1);
  SetKernelCpuInfo(vendor, family);
}

void CreateGraphicsManager() {
  // A second call keeps the published manager.
  if (GetGraphicMngr() == nullptr) SetGraphicMngr(new DCGraphicMngr());
}

void DeleteGraphicsManager() {
  DCGraphicMngr* manager = GetGraphicMngr();
  // Withdrawn before the delete, so code reached from the destructor finds null and not a
  // half-destroyed manager.
  SetGraphicMngr(nullptr);
  delete manager;
}

void ConnectGraphicsServices() {
  MainLoopServices& loop = GetMainLoopServices();
  loop.set_image_job_pool = [](bool install) {
    SetImageJobPool(install ? GetEngineWorkerPool() : nullptr);
  };
  loop.reset_bitmap_stamps = [] {
    if (DCGraphicMngr* manager = GetGraphicMngr()) manager->SetKeepStamp(0);
  };
  loop.free_all_bitmaps = [] {
    FreeAllBitmaps();
    SetMatteColor(0);
  };
}

}  // namespace kve
