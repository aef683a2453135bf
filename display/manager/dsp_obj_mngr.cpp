// The manager's life and the screen: construction, reset and teardown, the screen view and its
// texture, the entry points of composition, the scene-wide settings and the background.
#include "display/manager/dsp_obj_mngr.h"

#include <algorithm>

#include "display/backgrounds/background_factory.h"
#include "display/backgrounds/dsp_obj_back.h"
#include "display/manager/deletion_listener.h"
#include "display/objects/effect_object_classes.h"
#include "display/objects/particle_screen/dsp_obj_prtcl_scrn.h"
#include "display/objects/rain/dsp_obj_rain_scrn.h"
#include "display/objects/tiles/tile_object_classes.h"
#include "display/objects/window/dsp_obj_window.h"
#include "display/objects/window/window_object_class.h"
#include "display/scene/object_manager.h"
#include "graphics/graphic_mngr.h"

namespace kve {

// Shared by all instances and null until AttachBitmapTable runs; until then RenderSceneToBitmap
// answers 2 and the bitmap-making calls answer 0.
DCGraphicMngr* DCDspObjMngr::bitmap_table_ = nullptr;

// The pool entries must stand in PoolKind order, because Pool() indexes the array by the
// enumerator.
DCDspObjMngr::DCDspObjMngr(platform::WindowId main_window, std::uint32_t band_area,
                           DCDstrbtdPrcssng* pool)
    : main_window_(main_window),
      pool_(pool),
      pools_{ObjectPool(0x80, 2048, true), ObjectPool(0x90, 8, true), ObjectPool(0x91, 8, true),
             ObjectPool(0xA0, 8, true),    ObjectPool(0xA1, 4, true), ObjectPool(0xB0, 16, true),
             ObjectPool(0xC0, 8, true),    ObjectPool(0xC1, 8, true), ObjectPool(0xF0, 32, false),
             ObjectPool(0xF1, 8, false)} {
  object_manager_ = std::make_unique<CObjectManager>(kDirtyMaximum, &screen_, band_area, pool_);
  // kSprite gets no class here; SetObjectClass can install one.
  classes_[static_cast<std::size_t>(PoolKind::kWindow)] = MakeWindowObjectClass();
  classes_[static_cast<std::size_t>(PoolKind::kFilter)] = MakeFilterObjectClass();
  classes_[static_cast<std::size_t>(PoolKind::kEffector)] = MakeEffectorObjectClass();
  classes_[static_cast<std::size_t>(PoolKind::kKnob)] = MakeKnobObjectClass();
  classes_[static_cast<std::size_t>(PoolKind::kGroup)] = MakeGroupObjectClass();
  classes_[static_cast<std::size_t>(PoolKind::kMap)] = MakeMapObjectClass();
  classes_[static_cast<std::size_t>(PoolKind::kLandscape)] = MakeLandscapeObjectClass();
  classes_[static_cast<std::size_t>(PoolKind::kPrtclScrn)] = MakeParticleScreenObjectClass();
  classes_[static_cast<std::size_t>(PoolKind::kRainScrn)] = MakeRainScreenObjectClass();
  // Needs object_manager_ in place, since both adding the background and SetBackgroundState go
  // through it.
  background_ = CreateBackgroundObject(kBackgroundSingle);
  object_manager_->SetBackgroundKind(background_->GetKind());
  object_manager_->AddObject(background_.get());
  SetBackgroundState(1, 0);
}

// Knobs and groups steer and carry other objects, so they go first; then no object is left
// attached to another, and the rest can go in any order.
DCDspObjMngr::~DCDspObjMngr() {
  object_manager_->RemoveAll();
  DeleteAllObjects();
  object_manager_.reset();
  // Released after DeleteAllObjects, which still calls DetachAll on the background.
  background_.reset();
}

void DCDspObjMngr::DeleteAllObjects() {
  DeleteAllIn(PoolKind::kKnob);
  DeleteAllIn(PoolKind::kGroup);
  // The background can be a master too but lies in no pool, so the loop below would not reach it.
  background_->DetachAll();
  for (ObjectPool& pool : pools_) {
    for (std::uint32_t i = 0; i < pool.size(); ++i) {
      if (CDspObj* object = pool.At(i)) object->DetachAll();
    }
  }
  // Knobs and groups are absent from this list because they were deleted above.
  for (PoolKind kind :
       {PoolKind::kSprite, PoolKind::kFilter, PoolKind::kEffector, PoolKind::kMap,
        PoolKind::kLandscape, PoolKind::kWindow, PoolKind::kPrtclScrn, PoolKind::kRainScrn})
    DeleteAllIn(kind);
}

void DCDspObjMngr::Reset() {
  object_manager_->ClearDirtyRects();
  // The list is emptied before the objects are freed: Destroy does not take objects off it one by
  // one while the whole scene is being emptied, so it would otherwise keep pointers to freed
  // objects. The background survives and is put back at once.
  object_manager_->RemoveAll();
  object_manager_->AddObject(background_.get());
  SetBackgroundState(1, 0);
  DeleteAllObjects();
  // The window pool is empty by now, so this only stores the shared settings.
  SetAllWindowsVisibility(0, 0);
  InvalidateAll();
  // -1 fails the range test in GetProjectionCentre and so stands for no centre.
  projection_x_ = projection_y_ = -1;
  // InvalidateAll has already requested the whole screen, so the offset and the threshold are set
  // directly rather than through the methods that request it again.
  SetGlobalDisplayOffset(0, 0);
  object_manager_->SetActivityThreshold(0);
}

// Copies the pointer as it is at this moment; a graphics manager published later is not picked up
// until this is called again.
void DCDspObjMngr::AttachBitmapTable() { bitmap_table_ = GetGraphicMngr(); }

std::uint32_t DCDspObjMngr::SetScreenFormat(std::uint32_t width, std::uint32_t height,
                                            std::uint32_t format, std::uint32_t band_area) {
  SetScreenPixelFormat(format);
  object_manager_->SetBandArea(band_area);
  ImageDescriptor& view = screen_.descriptor;
  // Pixels and pitch stay empty outside a lock; LockScreenTexture fills them in.
  view.pixels = nullptr;
  view.pitch = 0;
  view.width = width;
  view.height = height;
  view.format = format;
  view.bytes_per_pixel = BytesPerPixel(format);
  RectFromDescriptor(&screen_.rect, view);
  // The view already holds the new size and format when the background and the objects are told to
  // follow.
  background_->SyncToScreenSize();
  for (PoolKind kind : {PoolKind::kFilter, PoolKind::kEffector, PoolKind::kWindow}) {
    const DisplayObjectClass& object_class = classes_[static_cast<std::size_t>(kind)];
    // The hook is optional; a class without one has its whole pool skipped.
    if (!object_class.follow_screen_format) continue;
    ObjectPool& pool = Pool(kind);
    for (std::uint32_t i = 0; i < pool.size(); ++i) {
      if (CDspObj* object = pool.At(i)) object_class.follow_screen_format(*object);
    }
  }
  // The held texture belongs to the former format. Until SetScreenTexture supplies another,
  // UpdateScreen and RedrawScreen answer 0.
  SetScreenTexture(nullptr);
  // Requested separately, because dropping the texture asks for nothing when none was held.
  object_manager_->RequestWholeScreen();
  return 1;
}

void DCDspObjMngr::SetScreenTexture(const ScreenTexture* texture) {
  const ScreenTexture next = texture != nullptr ? *texture : ScreenTexture{};
  // Handing in the same surface again costs no full redraw; only another address or pitch does.
  if (next.pixels != texture_.pixels || next.pitch != texture_.pitch) {
    object_manager_->RequestWholeScreen();
  }
  texture_ = next;
}

std::uint32_t DCDspObjMngr::GetBandArea() { return object_manager_->GetBandArea(); }

std::uint32_t DCDspObjMngr::UpdateScreen(std::int32_t* count, PixelRect* rects) {
  // After a failed lock Compose does not run, so count and rects stay unwritten.
  if (!LockScreenTexture()) return 0;
  *count = object_manager_->Compose(rects);
  UnlockScreenTexture();
  return 1;
}

std::uint32_t DCDspObjMngr::RedrawScreen() {
  if (!LockScreenTexture()) return 0;
  object_manager_->ComposeWhole();
  UnlockScreenTexture();
  return 1;
}

// Locks do not nest: a second call before UnlockScreenTexture fails. A larger texture is accepted:
// for an 800 by 600 screen, 1024 by 768 locks and 1024 by 599 does not. The view borrows only the
// pixels and pitch and keeps the screen's own width and height.
bool DCDspObjMngr::LockScreenTexture() {
  // A surface smaller than the screen would be written past its end.
  if (texture_.pixels == nullptr || texture_locked_ || texture_.width < screen_.descriptor.width ||
      texture_.height < screen_.descriptor.height)
    return false;
  screen_.descriptor.pixels = texture_.pixels;
  screen_.descriptor.pitch = texture_.pitch;
  texture_locked_ = true;
  return true;
}

void DCDspObjMngr::UnlockScreenTexture() {
  // Lets an unlock without a held lock pass without effect.
  if (!texture_locked_) return;
  screen_.descriptor.pixels = nullptr;
  screen_.descriptor.pitch = 0;
  texture_locked_ = false;
}

void DCDspObjMngr::InvalidateRect(std::uint32_t key, PixelRect& rect) {
  object_manager_->AddDirtyRect(key, rect);
}

void DCDspObjMngr::InvalidateAll() {
  CDspObj::OnInvalidateAll();
  object_manager_->RequestWholeScreen();
}

void DCDspObjMngr::SetActivityThreshold(std::uint32_t priority) {
  object_manager_->SetActivityThreshold(priority);
  object_manager_->RequestWholeScreen();
}

std::uint32_t DCDspObjMngr::GetActivityThreshold() {
  return object_manager_->GetActivityThreshold();
}

void DCDspObjMngr::SetDisplayOffset(std::int32_t x, std::int32_t y) {
  SetGlobalDisplayOffset(x, y);
  object_manager_->RequestWholeScreen();
}

void DCDspObjMngr::SetProjectionCentre(std::int32_t x, std::int32_t y) {
  projection_x_ = x;
  projection_y_ = y;
  object_manager_->RequestWholeScreen();
}

bool DCDspObjMngr::GetProjectionCentre(std::int32_t* x, std::int32_t* y) const {
  // Tested on reading, not on setting, so a stored centre is judged against the current screen
  // size. On an 800-wide screen x may be 0 to 799; for 800 or -1 the outputs stay untouched.
  if (projection_x_ < 0 || projection_y_ < 0 ||
      projection_x_ >= static_cast<std::int32_t>(screen_.descriptor.width) ||
      projection_y_ >= static_cast<std::int32_t>(screen_.descriptor.height))
    return false;
  *x = projection_x_;
  *y = projection_y_;
  return true;
}

std::uint32_t DCDspObjMngr::RenderSceneToBitmap(std::int32_t bitmap, std::int32_t x, std::int32_t y,
                                                std::uint32_t max_priority) {
  ImageDescriptor target;
  // A missing table counts as a missing bitmap. The look-up also fills target, so the format can
  // be tested only after it.
  if (bitmap_table_ == nullptr || bitmap_table_->GetBitmapDescriptor(&target, bitmap) == 0)
    return 2;
  if (target.format != kPixel24) return 1;
  object_manager_->RenderToBitmap(target, x, y, max_priority);
  return 0;
}

std::uint32_t DCDspObjMngr::CreateScreenBitmap(std::int32_t bitmap, ImageDescriptor* target) {
  if (bitmap_table_ == nullptr) return 0;
  const ImageDescriptor& screen = screen_.descriptor;
  const std::uint32_t made =
      bitmap_table_->CreateBitmap(bitmap, static_cast<std::int32_t>(screen.width),
                                  static_cast<std::int32_t>(screen.height), screen.format);
  // When creation fails target is not filled in, so callers must check the result before using it.
  if (made != 0) bitmap_table_->GetBitmapDescriptor(target, bitmap);
  return made;
}

std::uint32_t DCDspObjMngr::CaptureSceneToNewBitmap(std::int32_t bitmap,
                                                    std::uint32_t max_priority) {
  ImageDescriptor target;
  const std::uint32_t made = CreateScreenBitmap(bitmap, &target);
  if (made == 0) return 0;
  // Draws the scene afresh into the bitmap, so no screen texture is needed, unlike in
  // CopyScreenToNewBitmap.
  object_manager_->RenderInto(target, max_priority);
  return made;
}

std::uint32_t DCDspObjMngr::CopyScreenToNewBitmap(std::int32_t bitmap) {
  ImageDescriptor target;
  const std::uint32_t made = CreateScreenBitmap(bitmap, &target);
  if (made == 0) return 0;
  // The screen view has a pixel address for CopyRows to read only while the lock is held.
  if (LockScreenTexture()) {
    CopyRows(target, screen_.descriptor);
    UnlockScreenTexture();
  } else {
    // The bitmap exists by now, so it is cleared and the creation's result still returned.
    ClearRect(target, nullptr);
  }
  return made;
}

std::uint32_t DCDspObjMngr::ListObjects(std::vector<CDspObj*>& out) {
  return object_manager_->ListObjects(out);
}

std::int32_t DCDspObjMngr::GetObjectCount(std::uint32_t kind) const {
  // Kinds up to kRainScrn are pool indices as they stand; knobs and groups have numbers of their
  // own, so 8, for example, matches nothing and gives -1.
  if (kind <= static_cast<std::uint32_t>(PoolKind::kRainScrn))
    return static_cast<std::int32_t>(pools_[kind].count());
  if (kind == kCountKnobs) return static_cast<std::int32_t>(Pool(PoolKind::kKnob).count());
  if (kind == kCountGroups) return static_cast<std::int32_t>(Pool(PoolKind::kGroup).count());
  return -1;
}

void DCDspObjMngr::SetAllWindowsVisibility(std::uint32_t visible, std::uint32_t level) {
  CDspObjWindow::SetWindowsShown(visible);
  CDspObjWindow::SetWindowFadeLevel(level);
  const ObjectPool& windows = Pool(PoolKind::kWindow);
  for (std::uint32_t i = 0; i < windows.size(); ++i) {
    // The settings belong to the window class, not to one object, so every live window has to be
    // invalidated for the change to show.
    if (CDspObj* window = windows.At(i)) window->Invalidate();
  }
}

std::uint32_t DCDspObjMngr::GetAllWindowsVisible() const {
  return CDspObjWindow::GetWindowsShown();
}

std::uint32_t DCDspObjMngr::GetAllWindowsLevel() const {
  return CDspObjWindow::GetWindowFadeLevel();
}

void DCDspObjMngr::ResortObject(CDspObj* object) { object_manager_->ResortObject(object); }

void DCDspObjMngr::CreateBackground(std::uint32_t kind) {
  if (background_->GetKind() != kind) {
    // The old background leaves the display list and the listeners let go of it while it is still
    // whole; only then is it freed.
    object_manager_->RemoveObject(background_.get());
    for (DisplayObjectDeletionListener* listener : listeners_)
      listener->OnDeletingObject(*background_);
    // The old background is freed before its successor is made, so background_ is null while the
    // factory runs and GetBackground must not be used from there.
    background_.reset();
    background_ = CreateBackgroundObject(kind);
    object_manager_->AddObject(background_.get());
    // The new object knows nothing of the state set earlier; the copies kept by SetBackgroundState
    // carry it across the change of kind.
    ApplyBackgroundState();
  }
  object_manager_->SetBackgroundKind(background_->GetKind());
  object_manager_->RequestWholeScreen();
}

void DCDspObjMngr::SetBackgroundState(std::uint32_t display_state, std::uint32_t enabled) {
  background_state_ = display_state;
  background_enabled_ = enabled;
  ApplyBackgroundState();
  object_manager_->RequestWholeScreen();
}

void DCDspObjMngr::ApplyBackgroundState() {
  background_->SetDisplayState(background_state_);
  background_->SetEnabled(background_enabled_);
}

std::uint32_t DCDspObjMngr::GetBackgroundKind() const { return background_->GetKind(); }

void DCDspObjMngr::SetObjectClass(PoolKind pool, DisplayObjectClass object_class) {
  classes_[static_cast<std::size_t>(pool)] = std::move(object_class);
}

// The listener is not owned and must be removed before it is destroyed. Adding it twice makes it
// hear each deletion twice.
void DCDspObjMngr::AddDeletionListener(DisplayObjectDeletionListener* listener) {
  listeners_.push_back(listener);
}

void DCDspObjMngr::RemoveDeletionListener(DisplayObjectDeletionListener* listener) {
  // Removes every entry of this listener; an unknown one changes nothing. Listeners must not be
  // added or removed from inside OnDeletingObject, because CreateBackground is looping over this
  // vector at that time.
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

}  // namespace kve
