/*
 * Makes and deletes the one display-object manager and installs the scene's services in the shell
 * and the interpreter. The service objects live at file scope, so the pointers handed out by
 * ConnectDisplayServices outlast any single manager. Callbacks that need the manager look it up at
 * each call instead of capturing it, so they can be installed before it exists and still answer
 * after it is deleted.
 */
#include "display/engine/display_startup.h"

#include "display/engine/display_debug_views.h"
#include "display/engine/knob_lists.h"
#include "display/engine/scene_objects.h"
#include "display/engine/scene_presentation.h"
#include "display/engine/watched_sprites.h"
#include "display/icon_sets/icon_set.h"
#include "display/manager/display_object_functions.h"
#include "display/manager/dsp_obj_mngr.h"
#include "foundation/threads/worker_pool.h"
#include "graphics/bodies/screen_size_source.h"
#include "interpreter/run/main_loop_services.h"
#include "interpreter/services/instruction_services.h"
#include "shell/main_window.h"
#include "shell/pointer_input.h"
#include "shell/screen_size_table.h"
#include "shell/system_info.h"

namespace kve {
namespace {

ScenePresentation presentation;
SceneCursorObjects cursor_objects;
SceneClickableObjects clickable_objects;
DisplayDebugViews debug_views;

}  // namespace

void CreateDisplayObjectManager() {
  if (GetDspObjMngr() != nullptr) return;
  const auto width = static_cast<std::uint32_t>(GetScreenWidth());
  const auto height = static_cast<std::uint32_t>(GetScreenHeight());
  auto* manager =
      new DCDspObjMngr(GetMainWindow(), ComputeBandArea(width, height), GetEngineWorkerPool());
  // Published before the attach calls, which take no manager argument; DeleteDisplayObjectManager
  // runs them again once the pointer is null.
  SetDspObjMngr(manager);
  DCDspObjMngr::AttachBitmapTable();
  CDspObj::AttachManager();
  CDspObj::AttachBitmapTable();
  DCIPIcon::AttachBitmapTable();
  DCIPIcon::AttachManager();
  // Both listeners keep raw object addresses and must hear of deletions. They are registered on
  // this manager, so each new manager needs them added again.
  manager->AddDeletionListener(&clickable_objects);
  manager->AddDeletionListener(&GetKnobLists());
}

void DeleteDisplayObjectManager() {
  DCDspObjMngr* manager = GetDspObjMngr();
  // Unpublished first, so anything that looks the manager up during the deletion finds null and
  // not a half-destroyed object.
  SetDspObjMngr(nullptr);
  delete manager;
  CDspObj::AttachManager();
  DCIPIcon::AttachManager();
}

void ClearKnobLists() {
  GetKnobLists().ClearDraggableKnobs();
  GetKnobLists().ClearWheelKnobs();
}

void ConnectDisplayServices() {
  SetPresentationServices(&presentation);
  SetCursorObjects(&cursor_objects);
  SetClickableObjects(&clickable_objects);
  SetKnobInput(&GetKnobListInput());
  SetDebugViews(&debug_views);
  MainLoopServices& loop = GetMainLoopServices();
  loop.drag_knobs = [] { GetKnobLists().UpdateKnobDrag(); };
  loop.clear_knobs_and_watched_handles = [] {
    ClearKnobLists();
    // Mode 1 with an empty stack steps nothing until a knob is pushed.
    GetKnobLists().SetWheelKnobMode(1);
    ClearWatchedHandles();
  };
  loop.record_watched_handle_clicks = [] { GetWatchedSprites().RefreshWatchedSprites(); };
  loop.reset_scene = [] {
    if (DCDspObjMngr* manager = GetDspObjMngr()) manager->Reset();
  };
  SetObjectCountSource([](std::uint32_t kind) {
    const DCDspObjMngr* manager = GetDspObjMngr();
    return static_cast<std::uint32_t>(manager != nullptr ? manager->GetObjectCount(kind) : 0);
  });
  SetBandAreaSource([] {
    DCDspObjMngr* manager = GetDspObjMngr();
    return manager != nullptr ? manager->GetBandArea() : 0u;
  });
  // The bitmap bodies that make screen-sized masks size them by the composed screen.
  SetScreenDescriptorSource([](ImageDescriptor* screen) {
    // Without a manager the descriptor is left untouched; a view with a zero side, such as 0 by
    // 600, also reports false.
    DCDspObjMngr* manager = GetDspObjMngr();
    if (manager == nullptr) return false;
    manager->GetScreenView(screen);
    return screen->width != 0 && screen->height != 0;
  });
}

}  // namespace kve
