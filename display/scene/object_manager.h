// CObjectManager: the drawing order of a scene and the machine that turns reported changes into
// pixels. It holds the display list (single-depth objects in ascending sort key), the multi-depth
// objects with their merged layer table, and the dirty rectangles. Composing cuts the dirty
// rectangles (or the whole target) into horizontal bands that the worker pool draws, each band by
// one thread, through every object in key order; Render runs on those threads while the calling
// thread holds the manager's lock, so nothing may report a change from inside a Render. The
// display-object manager drives the screen's instance; a window uses one for its inner objects.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "display/objects/draw_object.h"
#include "display/scene/dirty_rect_list.h"
#include "display/scene/layer_table.h"
#include "platform/system/sync.h"

namespace kve {

class CDspObj;
class DCDstrbtdPrcssng;

class CObjectManager {
 public:
  // Composes into `target` (owned by the caller, which may change its pixels and size between
  // compositions), keeping at most dirty_maximum dirty rectangles and cutting bands of about
  // band_area pixels. Without a pool it makes its own of one worker. It starts with a
  // whole-screen request.
  CObjectManager(std::uint32_t dirty_maximum, const PlacedView* target, std::uint32_t band_area,
                 DCDstrbtdPrcssng* pool);
  virtual ~CObjectManager();
  CObjectManager(const CObjectManager&) = delete;
  CObjectManager& operator=(const CObjectManager&) = delete;

  // False while something on the screen reads pixels outside its own band: a background of kind
  // 6, 7, 9, 10 or 11, or a drawable effector that is not plain.
  virtual bool CanSplitScreen();
  // True when neither a whole-screen request nor any drawable effector exists and the screen can
  // be split.
  virtual bool CanComposeDirtyOnly();

  // A multi-depth object joins the multi-depth list; any other goes before the first object of a
  // greater sort key, so that among equal keys the newest is drawn last.
  void AddObject(CDspObj* object);
  // 1 when the object was held and is now removed, else 0.
  std::uint32_t RemoveObject(CDspObj* object);
  // Takes the object out and puts it in again at its current key, then its children in the same
  // way (stopping at the first child the manager does not hold): 1 when all were re-sorted.
  std::uint32_t ResortObject(CDspObj* object);
  // Removes every object and every dirty rectangle.
  void RemoveAll();
  // Appends the display list's objects in drawing order (without multi-depth objects); how many.
  std::uint32_t ListObjects(std::vector<CDspObj*>& out) const;

  // Reports a changed screen rectangle at a sort key (clipped to the target in place).
  void AddDirtyRect(std::uint32_t key, PixelRect& rect);
  // Forgets every dirty rectangle and the whole-screen request.
  void ClearDirtyRects();
  void RequestWholeScreen();
  bool IsWholeScreenRequested();
  // Objects whose key lies below priority << 16 are not drawn (the background always is).
  void SetActivityThreshold(std::uint32_t priority);
  std::uint32_t GetActivityThreshold();
  void SetBandArea(std::uint32_t band_area);
  std::uint32_t GetBandArea();
  void SetBackgroundKind(std::uint32_t kind);

  // Draws the dirty rectangles and writes them to rects (room for the dirty maximum), in list
  // order; their number. When only the whole target can be drawn, draws it and returns -1.
  std::int32_t Compose(PixelRect* rects);
  // Draws the whole target.
  void ComposeWhole();
  // Clears the target and draws every object whose key is at most (priority << 16 | 0xFFFF)
  // into it, screen point (x, y) at the target's origin. The activity threshold does not apply.
  void RenderToBitmap(const ImageDescriptor& target, std::int32_t x, std::int32_t y,
                      std::uint32_t max_priority);
  // The same without clearing and without an offset.
  void RenderInto(const ImageDescriptor& target, std::uint32_t max_priority);

 private:
  struct DisplayNode {
    std::uint32_t key;
    CDspObj* object;
  };
  struct Band {
    PixelRect rect;
    std::uint32_t key;
  };
  enum class LayerMode { kFromThreshold, kUpToLimit };

  void ComposeWholeLocked();
  void RunBands(bool parallel);
  static std::uint32_t BandRoutine(void* context);
  void DrawBand(const Band& band) const;
  void DrawLayersAfter(std::size_t node, const PlacedView& target, const PixelRect& clip,
                       std::uint32_t limit, LayerMode mode) const;
  void DrawUpTo(const PlacedView& view, std::uint32_t max_priority) const;
  void NotifyComposed();
  bool RemoveLocked(CDspObj* object);

  std::vector<DisplayNode> display_list_;
  std::vector<CDspObj*> multi_depth_;  // newest first
  LayerTable layers_;
  DirtyRectList dirty_;
  std::uint32_t threshold_ = 0;
  std::uint32_t background_kind_ = 0;
  const PlacedView* target_;
  std::uint32_t band_area_;
  std::vector<Band> bands_;
  std::uint32_t next_band_ = 0;
  DCDstrbtdPrcssng* pool_;
  std::unique_ptr<DCDstrbtdPrcssng> own_pool_;
  mutable platform::RecursiveMutex lock_{4000};
  // Set while bands are drawn: reporting a change then is a fault.
  std::atomic<bool> composing_{false};
};

}  // namespace kve
