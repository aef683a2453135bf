// DCDspObjMngr: the one owner of every display object. Scripts hold 32-bit handles (pool tag in
// the high byte, slot below; 0 is the background) and reach every object through this manager,
// which finds the object, calls its operation, has the right screen areas redrawn and re-sorts
// the object when the change can move it in the drawing order. It also owns the screen view that
// receives the composed frame, the screen's object manager, the background with its factory and
// the scene-wide settings (display offset, projection centre, activity threshold). One instance
// exists, made at start-up and published for the display objects. Main thread only; sprite
// creation and deletion also hold engine lock 0.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "display/manager/object_classes.h"
#include "display/manager/object_pool.h"
#include "display/objects/draw_object.h"
#include "display/objects/dsp_obj.h"
#include "platform/window.h"

namespace kve {

struct TextShadowStyle;

class CDspObjBack;
class CObjectManager;
class DCDstrbtdPrcssng;
class DCGraphicMngr;
class DisplayObjectDeletionListener;

// The surface the screen is composed into: 32-bit rows that keep their pixels between frames.
struct ScreenTexture {
  std::uint8_t* pixels = nullptr;
  std::int32_t pitch = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Kinds of GetObjectCount.
inline constexpr std::uint32_t kCountKnobs = 16;
inline constexpr std::uint32_t kCountGroups = 17;

class DCDspObjMngr {
 public:
  static constexpr std::uint32_t kDirtyMaximum = 1024;

  // An empty scene with a disabled single-picture background, composed over the pool.
  DCDspObjMngr(platform::WindowId main_window, std::uint32_t band_area, DCDstrbtdPrcssng* pool);
  ~DCDspObjMngr();
  DCDspObjMngr(const DCDspObjMngr&) = delete;
  DCDspObjMngr& operator=(const DCDspObjMngr&) = delete;

  // Lifetime and screen.
  // Deletes every object of every pool and puts the scene settings back; the background stays
  // (with its kind), disabled.
  void Reset();
  // Points the bitmap look-ups at the published graphics manager.
  static void AttachBitmapTable();
  // Always 1: the new screen size and format; the whole screen is drawn next.
  std::uint32_t SetScreenFormat(std::uint32_t width, std::uint32_t height, std::uint32_t format,
                                std::uint32_t band_area);
  // Null drops the texture. A texture other than the one held starts without the last frame: the
  // whole screen is drawn into it next.
  void SetScreenTexture(const ScreenTexture* texture);
  PixelRect GetScreenRect() const { return screen_.rect; }
  void GetScreenView(ImageDescriptor* out) const { *out = screen_.descriptor; }
  std::uint32_t GetBandArea();
  platform::WindowId GetMainWindow() const { return main_window_; }
  // Composes the dirty parts into the texture: 1 with their count and rectangles (room for
  // kDirtyMaximum; count -1: the whole screen was drawn), 0 when the texture cannot be locked.
  std::uint32_t UpdateScreen(std::int32_t* count, PixelRect* rects);
  // Composes the whole screen: 1, or 0 when the texture cannot be locked.
  std::uint32_t RedrawScreen();
  // True when a texture is held and was not locked; the screen view then shows its pixels.
  bool LockScreenTexture();
  void UnlockScreenTexture();
  void InvalidateRect(std::uint32_t key, PixelRect& rect);
  void InvalidateAll();
  void SetActivityThreshold(std::uint32_t priority);
  std::uint32_t GetActivityThreshold();
  void SetDisplayOffset(std::int32_t x, std::int32_t y);
  void SetProjectionCentre(std::int32_t x, std::int32_t y);
  // True with the centre when it lies on the screen.
  bool GetProjectionCentre(std::int32_t* x, std::int32_t* y) const;
  // 0; 2 the bitmap does not exist; 1 it is not 24-bit.
  std::uint32_t RenderSceneToBitmap(std::int32_t bitmap, std::int32_t x, std::int32_t y,
                                    std::uint32_t max_priority);
  // The bitmap made at the screen's size and format (0 when it cannot be made) and the scene up
  // to the priority drawn into it; the creation's result.
  std::uint32_t CaptureSceneToNewBitmap(std::int32_t bitmap, std::uint32_t max_priority);
  // The bitmap made at the screen's size and format with the last composed frame in it (black
  // when the texture cannot be locked); the creation's result.
  std::uint32_t CopyScreenToNewBitmap(std::int32_t bitmap);
  std::uint32_t ListObjects(std::vector<CDspObj*>& out);
  // The live objects of a pool: 0 sprites ... 7 rain screens, 16 knobs, 17 groups; -1 otherwise.
  std::int32_t GetObjectCount(std::uint32_t kind) const;
  // The settings every window shares: whether windows are drawn, and their fade level.
  void SetAllWindowsVisibility(std::uint32_t visible, std::uint32_t level);
  std::uint32_t GetAllWindowsVisible() const;
  std::uint32_t GetAllWindowsLevel() const;

  // Lookup: handle 0 is the background; null when no pool holds the handle.
  CDspObj* FindObject(std::uint32_t handle) const;
  CDspObj* FindIn(PoolKind pool, std::uint32_t handle) const;
  CDspObj* FindSprite(std::uint32_t h) const { return FindIn(PoolKind::kSprite, h); }
  CDspObj* FindFilter(std::uint32_t h) const { return FindIn(PoolKind::kFilter, h); }
  CDspObj* FindEffector(std::uint32_t h) const { return FindIn(PoolKind::kEffector, h); }
  CDspObj* FindMap(std::uint32_t h) const { return FindIn(PoolKind::kMap, h); }
  CDspObj* FindLandscape(std::uint32_t h) const { return FindIn(PoolKind::kLandscape, h); }
  CDspObj* FindWindow(std::uint32_t h) const { return FindIn(PoolKind::kWindow, h); }
  CDspObj* FindPrtclScrn(std::uint32_t h) const { return FindIn(PoolKind::kPrtclScrn, h); }
  CDspObj* FindRainScrn(std::uint32_t h) const { return FindIn(PoolKind::kRainScrn, h); }
  CDspObj* FindKnob(std::uint32_t h) const { return FindIn(PoolKind::kKnob, h); }
  CDspObj* FindGroup(std::uint32_t h) const { return FindIn(PoolKind::kGroup, h); }

  // Creation: a handle (0 when the pool is full or the set-up failed), or a code with the handle
  // written out.
  std::uint32_t CreateSprite();
  std::uint32_t CreateFilter();
  std::uint32_t CreateEffector();
  std::uint32_t CreateMap();
  std::uint32_t CreateLandscape(const std::array<std::uint32_t, 6>& values);
  // 0; 9 all used; 10 the window refused the size.
  std::uint32_t CreateWindow(std::uint32_t* handle, std::uint32_t width, std::uint32_t height);
  // 0; 1 all used; 2 the screen refused the size.
  std::uint32_t CreatePrtclScrn(std::uint32_t* handle, std::uint32_t width, std::uint32_t height);
  // 0; 1 all used; 3 the screen refused the size.
  std::uint32_t CreateRainScrn(std::uint32_t* handle, std::uint32_t width, std::uint32_t height);
  // 0; 1 all used; 2 no object has the target handle; 3 the target is virtual, a group or a knob.
  std::uint32_t CreateKnob(std::uint32_t* handle, std::uint32_t target);
  std::uint32_t CreateGroup();

  // Deletion by a script: 1, or 0 for a handle the pool does not hold and for an object that is
  // attached to an owner or works with a cooperating procedure.
  std::uint32_t DeleteSprite(std::uint32_t h);
  std::uint32_t DeleteFilter(std::uint32_t h) { return DeleteIn(PoolKind::kFilter, h); }
  std::uint32_t DeleteEffector(std::uint32_t h) { return DeleteIn(PoolKind::kEffector, h); }
  std::uint32_t DeleteMap(std::uint32_t h) { return DeleteIn(PoolKind::kMap, h); }
  std::uint32_t DeleteLandscape(std::uint32_t h) { return DeleteIn(PoolKind::kLandscape, h); }
  std::uint32_t DeleteWindow(std::uint32_t h) { return DeleteIn(PoolKind::kWindow, h); }
  std::uint32_t DeletePrtclScrn(std::uint32_t h) { return DeleteIn(PoolKind::kPrtclScrn, h); }
  std::uint32_t DeleteRainScrn(std::uint32_t h) { return DeleteIn(PoolKind::kRainScrn, h); }
  std::uint32_t DeleteKnob(std::uint32_t h) { return DeleteIn(PoolKind::kKnob, h); }
  std::uint32_t DeleteGroup(std::uint32_t h) { return DeleteIn(PoolKind::kGroup, h); }
  // Through the pool of the object's type: 0, or -1 for the background, a virtual object, an
  // unknown handle and a refused deletion.
  std::int32_t DeleteObject(std::uint32_t h);

  void ResortObject(CDspObj* object);

  // The window operations: 0 done or a small code, -1 (0xFFFFFFFF) for a handle that names no
  // window; those described as setters answer 1 done, 0 invalid handle.
  std::uint32_t SetWindowDrawOrder(std::uint32_t h, std::uint32_t order);  // 20 above 5
  // The bitmap made at the window's size in the screen's format, holding its composed image;
  // 2 when the bitmap cannot be made.
  std::uint32_t CaptureWindowImage(std::int32_t bitmap, std::uint32_t h);
  std::uint32_t SetWindowDisplayState(std::uint32_t h, std::uint32_t state);  // setter
  std::uint32_t PlaceWindow(std::uint32_t h, std::int32_t x, std::int32_t y, std::uint32_t mode,
                            std::uint32_t level, std::uint32_t priority);  // setter
  // 1 no back layer; 2 bitmap not registered. -1 clears the layer and hides it.
  std::uint32_t SetWindowBackBitmap(std::uint32_t h, std::int32_t bitmap);
  std::uint32_t SetWindowPartsMerged(std::uint32_t h, std::uint32_t merged);  // setter
  // 4 when the rectangle does not fit the text layer.
  std::uint32_t SetWindowTextRect(std::uint32_t h, std::int32_t x, std::int32_t y,
                                  std::int32_t width, std::int32_t height);
  // Left, top, right and bottom, inclusive.
  std::uint32_t GetWindowTextRect(PixelRect* out, std::uint32_t h);
  std::uint32_t SetWindowItemColors(std::uint32_t h, const std::uint32_t* colours);  // setter
  // 5 bad size, 6 bad width rate, 7 the face cannot be made.
  std::uint32_t SetWindowFont(std::uint32_t h, const char* face, std::int32_t size,
                              std::int32_t width_rate, std::uint32_t bold, std::uint32_t glyph_fit,
                              std::uint32_t hanging_punctuation);
  std::uint32_t SetWindowLineGap(std::uint32_t h, std::uint32_t gap);              // 8 above 800
  std::uint32_t SetWindowDrawingStyle(std::uint32_t h, std::uint32_t style);       // 18 refused
  std::uint32_t SetWindowSwingingStyle(std::uint32_t h, std::uint32_t style);      // 19 refused
  std::uint32_t SetWindowCursor(std::uint32_t h, std::int32_t x, std::int32_t y);  // setter
  std::uint32_t GetWindowCursor(ScreenPoint* out, std::uint32_t h);                // setter
  std::uint32_t IsWindowCursorAtLineStart(std::uint32_t* out, std::uint32_t h);
  // 17 when the window has no font (or the text cannot be laid out).
  std::uint32_t PrintWindowText(std::uint32_t h, const char* text, std::uint32_t ruby,
                                std::uint32_t line_rules, std::uint32_t text_colour,
                                std::uint32_t ruby_colour, const TextShadowStyle& shadow);
  std::uint32_t SetWindowBackVisible(std::uint32_t h, std::uint32_t visible);  // setter
  // 2 no bitmap; 12 the bitmap cannot be composed onto the screen; 13-15 nothing transferred.
  std::uint32_t DrawBitmapOnWindowBack(std::uint32_t h, std::int32_t bitmap, std::int32_t x,
                                       std::int32_t y, std::uint32_t mode, std::uint32_t level);
  std::uint32_t FillWindowBack(std::uint32_t h, std::uint32_t colour);
  std::uint32_t SetWindowTextLayerVisible(std::uint32_t h, std::uint32_t visible);  // setter
  std::uint32_t DrawBitmapOnWindowText(std::uint32_t h, std::int32_t bitmap, std::int32_t x,
                                       std::int32_t y, std::uint32_t mode, std::uint32_t level);
  // Cursor home, text layer cleared, parts hidden, inner sprites deleted, character size back
  // to the font's size.
  std::uint32_t ClearWindowText(std::uint32_t h);  // setter
  std::uint32_t GetWindowFontSize(std::uint32_t* out, std::uint32_t h);

  // Generic setters by handle (any pool; 0 reaches the background). 1 done, 0 invalid handle.
  std::uint32_t SetObjectDisplayState(std::uint32_t h, std::uint32_t state);
  std::uint32_t SetObjectVisibility(std::uint32_t h, std::uint32_t visible);
  std::uint32_t SetObjectInvisibility(std::uint32_t h, std::uint32_t invisible);
  std::uint32_t SetObjectEffectLevel(std::uint32_t h, std::uint32_t level);
  std::uint32_t SetObjectOpacity(std::uint32_t h, std::uint32_t level);
  std::uint32_t SetObjectTransparency(std::uint32_t h, std::uint32_t level);
  std::uint32_t MoveObject(std::uint32_t h, std::int32_t x, std::int32_t y);
  std::uint32_t SetObjectAdjustment(std::uint32_t h, std::int32_t x, std::int32_t y);
  std::uint32_t SetObjectDifference(std::uint32_t h, std::int32_t x, std::int32_t y);
  std::uint32_t SetObjectTransformParam(std::uint32_t h, std::uint32_t value);
  std::uint32_t SetObjectLogicalPosition(std::uint32_t h, std::int32_t x, std::int32_t y,
                                         std::int32_t z);
  std::uint32_t SetObjectLogicalAdjustment(std::uint32_t h, std::int32_t x, std::int32_t y,
                                           std::int32_t z);
  std::uint32_t SetObjectLogicalDifference(std::uint32_t h, std::int32_t x, std::int32_t y,
                                           std::int32_t z);
  // These return 0 done or a code, -1 for an invalid handle.
  std::int32_t SetObjectPriority(std::uint32_t h, std::uint32_t priority);
  // 5 unknown id, 65535 refused value.
  std::int32_t SetObjectProperty(std::uint32_t h, std::uint32_t id, std::uint32_t a,
                                 std::uint32_t b);
  std::int32_t GetObjectProperty(PropertyValues& values, std::uint32_t h, std::uint32_t id);
  std::int32_t GetObjectPosition(ScreenPoint* out, std::uint32_t h);
  // 1 with the answer, 0 invalid handle.
  std::uint32_t HitTestObject(std::uint32_t* out, std::uint32_t h, std::int32_t x, std::int32_t y);
  // 1 for virtual objects, groups and knobs; 2 the bitmap does not exist. 0xFFFFFFFF removes the
  // mask (the whole rectangle hits); 0xFFFFFFFE makes the object never hit.
  std::int32_t SetObjectHitMask(std::uint32_t h, std::uint32_t bitmap);
  // 3 not supported, 4 invalid image size.
  std::int32_t CacheObjectImage(std::uint32_t h);
  std::uint32_t HasOwner(std::uint32_t h) const;
  // 6 invalid slave; 7 the slave is the master or one of its owners; 8 the slave has an owner.
  std::int32_t AttachSlave(std::uint32_t master, std::uint32_t slave, std::int32_t dx,
                           std::int32_t dy);
  // 6 invalid slave; 9 not attached to that master.
  std::int32_t DetachSlave(std::uint32_t master, std::uint32_t slave);

  // The background: replaced by one of the kind when its kind differs; whole screen redrawn.
  void CreateBackground(std::uint32_t kind);
  void SetBackgroundState(std::uint32_t display_state, std::uint32_t enabled);
  std::uint32_t GetBackgroundKind() const;
  CDspObjBack& GetBackground() const { return *background_; }

  // Classes built elsewhere, for the pools that make them.
  void SetObjectClass(PoolKind pool, DisplayObjectClass object_class);
  void AddDeletionListener(DisplayObjectDeletionListener* listener);
  void RemoveDeletionListener(DisplayObjectDeletionListener* listener);
  CObjectManager& GetObjectManager() const { return *object_manager_; }

 private:
  enum class CreateResult { kDone, kFull, kRefused };

  ObjectPool& Pool(PoolKind kind) { return pools_[static_cast<std::size_t>(kind)]; }
  const ObjectPool& Pool(PoolKind kind) const { return pools_[static_cast<std::size_t>(kind)]; }
  CreateResult CreateIn(PoolKind pool, const ObjectSetup& setup, std::uint32_t* handle);
  // The bitmap made at the screen's size and format, described in target; the creation's result.
  std::uint32_t CreateScreenBitmap(std::int32_t bitmap, ImageDescriptor* target);
  std::uint32_t DeleteIn(PoolKind pool, std::uint32_t h);
  // The one deletion path: the object's area redrawn and its place in the display list given up
  // (unless the whole scene is being emptied), the listeners told, the object freed.
  void Destroy(PoolKind pool, std::uint32_t index, bool emptying);
  void DeleteAllIn(PoolKind pool);
  void DeleteAllObjects();
  void ApplyBackgroundState();

  platform::WindowId main_window_;
  DCDstrbtdPrcssng* pool_;
  PlacedView screen_;
  std::unique_ptr<CObjectManager> object_manager_;
  std::int32_t projection_x_ = -1;
  std::int32_t projection_y_ = -1;
  ScreenTexture texture_;
  bool texture_locked_ = false;
  std::unique_ptr<CDspObjBack> background_;
  std::uint32_t background_state_ = 1;
  std::uint32_t background_enabled_ = 0;
  std::array<ObjectPool, kPoolCount> pools_;
  std::array<DisplayObjectClass, kPoolCount> classes_;
  std::vector<DisplayObjectDeletionListener*> listeners_;

  static DCGraphicMngr* bitmap_table_;
};

}  // namespace kve
