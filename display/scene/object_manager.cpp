/*
 * Keeps a scene's objects in drawing order and composes them onto the target, either just the
 * dirty rectangles or the whole of it. Ordinary objects sit in a list sorted by key; multi-depth
 * objects are drawn through the layer table, in the gaps between list nodes. A composition fills
 * the band list, lets pool threads claim bands one by one, then empties the dirty list and
 * notifies the objects. The public calls that touch this state take one recursive lock, so they
 * may call one another. The two bitmap renderings walk the same list on the calling thread,
 * without bands or dirty rectangles.
 */
#include "display/scene/object_manager.h"

#include <algorithm>
#include <cassert>
#include <limits>

#include "display/objects/dsp_obj.h"
#include "display/objects/dsp_obj_effector.h"
#include "display/scene/band_split.h"
#include "foundation/threads/worker_pool.h"
#include "graphics/image_library.h"

namespace kve {

namespace {

// The clip's rows in the object's coordinates, as DrawObjectInto hands them to Render; every row
// when they would wrap there.
DepthRows RowsInObject(const CDspObj& object, const PixelRect& clip) {
  // Subtracting in 64 bits keeps an extreme position from overflowing. Clip rows 100 to 149 with
  // the object at y 120 become -20 to 29.
  ScreenPoint at;
  object.GetAbsolutePosition(&at);
  const std::int64_t top = std::int64_t{clip.top} - at.y;
  const std::int64_t bottom = std::int64_t{clip.bottom} - at.y;
  if (top < std::numeric_limits<std::int32_t>::min() ||
      bottom > std::numeric_limits<std::int32_t>::max())
    return {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
  return {static_cast<std::int32_t>(top), static_cast<std::int32_t>(bottom)};
}

}  // namespace

CObjectManager::CObjectManager(std::uint32_t dirty_maximum, const PlacedView* target,
                               std::uint32_t band_area, DCDstrbtdPrcssng* pool)
    : dirty_(dirty_maximum), target_(target), band_area_(band_area), pool_(pool) {
  // Without a shared pool the manager owns a pool of one; pool_ is the pointer used from here on
  // in both cases.
  if (pool_ == nullptr) {
    own_pool_ = std::make_unique<DCDstrbtdPrcssng>(1);
    pool_ = own_pool_.get();
  }
  // Makes the first Compose draw the full target, as nothing has been drawn on it yet.
  dirty_.RequestWholeScreen();
}

CObjectManager::~CObjectManager() { RemoveAll(); }

// A false answer makes ComposeWholeLocked draw the target as one undivided band, and through
// CanComposeDirtyOnly it also rules out drawing dirty rectangles alone.
bool CObjectManager::CanSplitScreen() {
  switch (background_kind_) {
    case 6:
    case 7:
    case 9:
    case 10:
    case 11:
      return false;
    default:
      return EffectorsAllowBandSplit();
  }
}

bool CObjectManager::CanComposeDirtyOnly() {
  return !IsWholeScreenRequested() && CanSplitScreen() && !AnyEffectorDrawable();
}

void CObjectManager::AddObject(CDspObj* object) {
  const platform::RecursiveMutexHold guard(lock_);
  if (object->IsMultiDepth()) {
    // Newest first: Rebuild puts equal keys behind one another in this order, so at the same key a
    // newer object's layer is drawn before an older one's.
    multi_depth_.insert(multi_depth_.begin(), object);
    layers_.Rebuild(multi_depth_);
    return;
  }
  const std::uint32_t key = object->GetSortKey();
  // Stops at the first greater key, so an object goes behind its equals and is drawn over them:
  // key 5 entering 3, 5, 8 lands just before 8. The node stores a copy of the key, so a later
  // change of the object's key moves nothing until ResortObject runs.
  auto at = std::find_if(display_list_.begin(), display_list_.end(),
                         [&](const DisplayNode& node) { return node.key > key; });
  display_list_.insert(at, {key, object});
}

// The caller holds the lock. An object must answer IsMultiDepth as it did when added, since that
// alone decides which list is searched.
bool CObjectManager::RemoveLocked(CDspObj* object) {
  if (object->IsMultiDepth()) {
    auto it = std::find(multi_depth_.begin(), multi_depth_.end(), object);
    if (it == multi_depth_.end()) return false;
    multi_depth_.erase(it);
    layers_.Rebuild(multi_depth_);
    return true;
  }
  // Matches by pointer, not by key, because the object's sort key may have changed since it was
  // inserted.
  auto it = std::find_if(display_list_.begin(), display_list_.end(),
                         [&](const DisplayNode& node) { return node.object == object; });
  if (it == display_list_.end()) return false;
  display_list_.erase(it);
  return true;
}

std::uint32_t CObjectManager::RemoveObject(CDspObj* object) {
  const platform::RecursiveMutexHold guard(lock_);
  return RemoveLocked(object) ? 1 : 0;
}

// Takes the object out and adds it again under its current key, then does the same for its
// children, depth first. Parents go first, so a child with an equal key ends up behind its parent.
// An object that is not listed is not added; the first such child ends the walk with 0, and those
// already moved stay moved.
std::uint32_t CObjectManager::ResortObject(CDspObj* object) {
  const platform::RecursiveMutexHold guard(lock_);
  if (!RemoveLocked(object)) return 0;
  AddObject(object);
  for (CDspObj* child : object->GetChildren()) {
    if (ResortObject(child) == 0) return 0;
  }
  return 1;
}

// Drops the pointers without deleting the objects, and withdraws a pending whole-screen request
// along with the dirty rectangles.
void CObjectManager::RemoveAll() {
  const platform::RecursiveMutexHold guard(lock_);
  display_list_.clear();
  multi_depth_.clear();
  layers_.Rebuild(multi_depth_);
  dirty_.Clear();
}

// Appends to what out already holds, in drawing order. Multi-depth objects are neither listed nor
// counted.
std::uint32_t CObjectManager::ListObjects(std::vector<CDspObj*>& out) const {
  const platform::RecursiveMutexHold guard(lock_);
  for (const DisplayNode& node : display_list_) out.push_back(node.object);
  return static_cast<std::uint32_t>(display_list_.size());
}

void CObjectManager::AddDirtyRect(std::uint32_t key, PixelRect& rect) {
  // A Render runs on pool threads while the composing thread holds the lock: a change reported
  // from there would wait for ever (or, on the composing thread, change the list being drawn).
  assert(!composing_.load(std::memory_order_relaxed) && "a Render reported a change");
  const platform::RecursiveMutexHold guard(lock_);
  dirty_.Add(key, rect, target_->rect);
}

void CObjectManager::ClearDirtyRects() {
  const platform::RecursiveMutexHold guard(lock_);
  dirty_.Clear();
}

void CObjectManager::RequestWholeScreen() {
  const platform::RecursiveMutexHold guard(lock_);
  dirty_.RequestWholeScreen();
}

bool CObjectManager::IsWholeScreenRequested() {
  const platform::RecursiveMutexHold guard(lock_);
  return dirty_.IsWholeScreenRequested();
}

void CObjectManager::SetActivityThreshold(std::uint32_t priority) {
  const platform::RecursiveMutexHold guard(lock_);
  // Priorities occupy the upper 16 bits of a sort key, so priority 3 becomes 0x30000;
  // GetActivityThreshold returns this shifted value.
  threshold_ = priority << 16;
}

std::uint32_t CObjectManager::GetActivityThreshold() {
  const platform::RecursiveMutexHold guard(lock_);
  return threshold_;
}

void CObjectManager::SetBandArea(std::uint32_t band_area) {
  const platform::RecursiveMutexHold guard(lock_);
  band_area_ = band_area;
}

std::uint32_t CObjectManager::GetBandArea() {
  const platform::RecursiveMutexHold guard(lock_);
  return band_area_;
}

void CObjectManager::SetBackgroundKind(std::uint32_t kind) {
  const platform::RecursiveMutexHold guard(lock_);
  background_kind_ = kind;
}

// The caller's array needs room for as many rectangles as the dirty list's maximum. Returns how
// many were written, or -1 with the array untouched when the whole target was drawn.
std::int32_t CObjectManager::Compose(PixelRect* rects) {
  const platform::RecursiveMutexHold guard(lock_);
  // Comes before the choice below so that changes reported by these calls still count for this
  // frame.
  for (const DisplayNode& node : display_list_) node.object->InvalidateIfRedrawEveryFrame();
  for (CDspObj* object : multi_depth_) object->InvalidateIfRedrawEveryFrame();
  if (!CanComposeDirtyOnly()) {
    ComposeWholeLocked();
    return -1;
  }
  bands_.clear();
  std::vector<PixelRect> pieces;
  std::int32_t count = 0;
  for (const DirtyRect& dirty : dirty_.Rects()) {
    rects[count++] = dirty.rect;
    pieces.clear();
    // The returned count is of dirty rectangles, not bands: one rectangle cut into four bands
    // still adds one.
    if (SplitRectIntoBands(&pieces, dirty.rect, band_area_) > 1) {
      for (const PixelRect& piece : pieces) bands_.push_back({piece, dirty.key});
    } else {
      bands_.push_back({dirty.rect, dirty.key});
    }
  }
  // Nothing changed: nothing is drawn, and the objects only hear that a frame went by.
  if (!bands_.empty()) RunBands(true);
  bands_.clear();
  dirty_.Clear();
  NotifyComposed();
  return count;
}

void CObjectManager::ComposeWhole() {
  const platform::RecursiveMutexHold guard(lock_);
  ComposeWholeLocked();
}

// The caller holds the lock. Also used directly by ComposeWhole, which draws everything whatever
// the dirty list says.
void CObjectManager::ComposeWholeLocked() {
  bands_.clear();
  const bool split = CanSplitScreen();
  if (split) {
    std::vector<PixelRect> pieces;
    SplitRectIntoBands(&pieces, target_->rect, band_area_);
    for (const PixelRect& piece : pieces) bands_.push_back({piece, 0});
    RunBands(true);
  } else {
    bands_.push_back({target_->rect, 0});
    // One band on this thread: each image operation spreads itself over the pool instead.
    const bool lend = GetImageJobPool() == nullptr;
    if (lend) SetImageJobPool(pool_);
    RunBands(false);
    // Takes back only what was lent here; an image pool set beforehand stays in place.
    if (lend) SetImageJobPool(nullptr);
  }
  bands_.clear();
  dirty_.Clear();
  NotifyComposed();
}

// Needs bands_ filled beforehand and unchanged until Run returns, because the threads read it
// without the manager's lock.
void CObjectManager::RunBands(bool parallel) {
  next_band_ = 0;
  // Image operations inside a Render must not run this same pool again while it runs the bands.
  DCDstrbtdPrcssng* image_pool = GetImageJobPool();
  const bool withdraw = parallel && image_pool == pool_;
  if (withdraw) SetImageJobPool(nullptr);
  composing_.store(true, std::memory_order_relaxed);
  pool_->SetJob(&CObjectManager::BandRoutine, this);
  pool_->Run(parallel ? 1 : 0);
  // Detaches the job so that a shared pool keeps no pointer to this manager.
  pool_->SetJob(nullptr, nullptr);
  composing_.store(false, std::memory_order_relaxed);
  if (withdraw) SetImageJobPool(image_pool);
}

// Claims one band under the pool's lock, so no two threads get the same one, and draws it after
// unlocking so that bands can proceed side by side. Returns 1 after drawing and 0 once none is
// left: with two bands, the third claim sees index 2 and returns 0.
std::uint32_t CObjectManager::BandRoutine(void* context) {
  auto* self = static_cast<CObjectManager*>(context);
  const std::uint32_t entered = self->pool_->Lock();
  const std::uint32_t index = self->next_band_;
  if (index < self->bands_.size()) ++self->next_band_;
  self->pool_->Unlock(entered);
  if (index >= self->bands_.size()) return 0;
  self->DrawBand(self->bands_[index]);
  return 1;
}

void CObjectManager::DrawBand(const Band& band) const {
  for (std::size_t i = 0; i < display_list_.size(); ++i) {
    const DisplayNode& node = display_list_[i];
    // With a threshold of 0x30000, key 0x2FFFF is skipped and 0x30000 is drawn; a background is
    // drawn at any key.
    if (!(threshold_ > node.key && node.object->GetObjectType() != kObjectBackground))
      DrawObjectInto(*node.object, *target_, band.rect, band.key, nullptr);
    // Runs for skipped nodes too, as the gap behind such a node may hold layers at or above the
    // threshold.
    if (!layers_.IsEmpty())
      DrawLayersAfter(i, *target_, band.rect, threshold_, LayerMode::kFromThreshold);
  }
}

// The layers whose keys lie from the node's current key up to (not including) the next node's.
void CObjectManager::DrawLayersAfter(std::size_t node, const PlacedView& target,
                                     const PixelRect& clip, std::uint32_t limit,
                                     LayerMode mode) const {
  // Nodes with equal keys give an empty range for all but the last of them, so the layers at that
  // key are drawn once, above those nodes.
  std::uint32_t low = display_list_[node].object->GetSortKey();
  const std::uint32_t end =
      node + 1 < display_list_.size() ? display_list_[node + 1].object->GetSortKey() : 0xFFFFFFFF;
  std::uint32_t high = 0xFFFFFFFF;
  if (mode == LayerMode::kFromThreshold) {
    // The end is exclusive, so a gap ending at the limit holds nothing to draw. A gap from 0x10000
    // to 0x50000 with limit 0x30000 is narrowed to start at 0x30000.
    if (end != 0xFFFFFFFF && end <= limit) return;
    low = std::max(low, limit);
  } else {
    if (limit < low) return;
    high = limit;
  }
  const CDspObj* placed = nullptr;
  DepthRows rows;
  layers_.ForEachBetween(low, end, high,
                         [&](const CDspObj& object, std::uint32_t key, std::uint32_t index) {
                           // The rows depend on the object and clip alone, so successive layers of
                           // one object reuse them.
                           if (&object != placed) {
                             placed = &object;
                             rows = RowsInObject(object, clip);
                           }
                           if (object.MayDrawDepthOn(index, rows.top, rows.bottom))
                             DrawObjectInto(object, target, clip, key, nullptr);
                         });
}

void CObjectManager::DrawUpTo(const PlacedView& view, std::uint32_t max_priority) const {
  // Filling the low 16 bits takes in every key of the highest priority: 2 gives 0x2FFFF. The
  // activity threshold plays no part here.
  const std::uint32_t limit = (max_priority << 16) | 0xFFFF;
  for (std::size_t i = 0; i < display_list_.size(); ++i) {
    const DisplayNode& node = display_list_[i];
    if (node.key > limit) continue;
    DrawObjectInto(*node.object, view, view.rect, node.key, nullptr);
    if (!layers_.IsEmpty()) DrawLayersAfter(i, view, view.rect, limit, LayerMode::kUpToLimit);
  }
}

void CObjectManager::RenderToBitmap(const ImageDescriptor& target, std::int32_t x, std::int32_t y,
                                    std::uint32_t max_priority) {
  const platform::RecursiveMutexHold guard(lock_);
  ClearRect(target, nullptr);
  PlacedView view{target, {}};
  RectFromDescriptor(&view.rect, target);
  // Moves the view over the scene, so the bitmap receives the part that starts at the given
  // offset.
  OffsetPixelRect(&view.rect, x, y);
  DrawUpTo(view, max_priority);
}

// Unlike RenderToBitmap, draws over what the target already holds and applies no offset.
void CObjectManager::RenderInto(const ImageDescriptor& target, std::uint32_t max_priority) {
  const platform::RecursiveMutexHold guard(lock_);
  PlacedView view{target, {}};
  RectFromDescriptor(&view.rect, target);
  DrawUpTo(view, max_priority);
}

// Reaches every listed object, including those the threshold or the clip kept from being drawn.
void CObjectManager::NotifyComposed() {
  for (const DisplayNode& node : display_list_) node.object->Notify(kNotifyComposed, 0, 0);
  for (CDspObj* object : multi_depth_) object->Notify(kNotifyComposed, 0, 0);
}

}  // namespace kve
