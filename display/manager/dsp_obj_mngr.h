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
#include <span>
#include <vector>

#include "display/manager/object_classes.h"
#include "display/manager/object_pool.h"
#include "display/objects/draw_object.h"
#include "display/objects/dsp_obj.h"
#include "platform/window/window.h"

namespace kve {

struct TextShadowStyle;

class CDspObjBack;
class CDspObjBackML;
class CDspObjLandscape;
class CObjectManager;
class DCDstrbtdPrcssng;
class DCGraphicMngr;
class DisplayObjectDeletionListener;
class ParticleScreenOperations;
class RainScreenOperations;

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
  // 0; 1 all used; 2 no object has the target handle (0, the background, is none) or the target
  // is held by an owner already; 3 the target is virtual, a group or a knob.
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

  // Background set-ups: the background is replaced by one of the kind when its kind differs,
  // then configured. SetBackgroundN and SetBackgroundB answer the class's result (non-zero done);
  // the others 0 done or a code.
  std::uint32_t SetBackgroundN(std::int32_t bitmap);
  std::uint32_t SetBackgroundB(std::int32_t bitmap, std::int32_t second, std::uint32_t level);
  // 1 bad display coordinates; 2 a tile is no screen picture.
  std::uint32_t SetBackgroundS(const std::array<std::int32_t, 4>& bitmaps, std::int32_t x,
                               std::int32_t y);
  // Image x, image y, image, back x, back y, back, grey mask, mask shift, level: 1, 2 image or
  // back missing; 3 mask missing; 4 mask not 8-bit; -1 otherwise.
  std::int32_t SetBackgroundF(const std::array<std::int32_t, 9>& values);
  // 1 bad count; 2 a bitmap is no screen picture.
  std::uint32_t SetBackgroundD(std::uint32_t count, const std::int32_t* bitmaps,
                               std::uint32_t level);
  // Bitmap, map, second map, level, interpolate: 1-6 as the class's codes.
  std::uint32_t SetBackgroundDST(const std::array<std::int32_t, 5>& values);
  // 1, 2 bitmap; 3 bad type.
  std::uint32_t SetBackgroundGRD(std::int32_t bitmap, std::uint32_t type, std::uint32_t level);
  // Bitmap, distance map, count, wave-table slot, level: 1, 2 bitmap; 3-7 the ripple's codes.
  std::uint32_t SetBackgroundRPL(std::int32_t bitmap, const std::array<std::int32_t, 4>& values);
  // 1 bitmap; 2 bad range. Then the start moves to (x << 16, y << 16).
  std::uint32_t SetBackgroundSTR(std::int32_t bitmap, std::int32_t x, std::int32_t y,
                                 std::int32_t width, std::int32_t height);
  // 1 bitmap; 2 zero zoom.
  std::uint32_t SetBackgroundRTT(std::int32_t bitmap, std::int32_t zoom, std::int32_t angle);
  // 1, 2 front or back bitmap; 3 bad style; 4 bad linkage.
  std::uint32_t SetBackgroundMSC(std::int32_t front, std::int32_t back, std::uint32_t style,
                                 std::uint32_t level, std::uint32_t linkage);
  // Layer 0 of a multi-layer background, made visible and current, then moved to (x, y): 3 empty
  // bitmap; 4 zero scale.
  std::uint32_t SetBackgroundML(std::int32_t x, std::int32_t y, std::int32_t bitmap,
                                std::int32_t centre_x, std::int32_t centre_y, std::int32_t angle,
                                std::int32_t scale_x, std::int32_t scale_y,
                                std::uint32_t interpolate);
  // The layer rows of the multi-layer background: 0; 1 the background is of another kind; 2 a
  // layer of 8 or more.
  std::uint32_t SelectBackgroundLayer(std::uint32_t layer);
  std::uint32_t SetBackgroundLayerShown(std::uint32_t layer, std::uint32_t shown);
  std::uint32_t SetBackgroundLayerPosition(std::uint32_t layer, std::int32_t x, std::int32_t y);
  std::uint32_t SetBackgroundLayerFlags(std::uint32_t layer, std::uint32_t operation);
  std::uint32_t SetBackgroundLayerLevel(std::uint32_t layer, std::uint32_t level);
  // Also 3 for an empty bitmap.
  std::uint32_t SetBackgroundLayerBitmap(std::uint32_t layer, std::int32_t bitmap,
                                         std::int32_t centre_x, std::int32_t centre_y);
  // Also 4 for a zero scale.
  std::uint32_t SetBackgroundLayerScale(std::uint32_t layer, std::int32_t angle,
                                        std::int32_t scale_x, std::int32_t scale_y,
                                        std::uint32_t interpolate);
  std::uint32_t SetBackgroundLayerCurves(std::uint32_t layer, std::uint32_t angle_curve,
                                         std::uint32_t scale_curve);
  std::uint32_t SetBackgroundLayerOffset(std::uint32_t layer, std::int32_t dx, std::int32_t dy);
  std::uint32_t SetBackgroundLayerMotion(std::uint32_t layer, std::int32_t angle_delta,
                                         std::int32_t scale_dx, std::int32_t scale_dy);

  // Sprites, found in the sprite pool only. The set-ups take the values of the class's set-up in
  // its order and answer 0 done, a code, or -1 for a handle that is no sprite.
  // 1 bad bitmap.
  std::int32_t SetSpriteBitmap(std::uint32_t h, std::int32_t bitmap, std::int32_t x, std::int32_t y,
                               std::uint32_t mode, std::uint32_t level, std::uint32_t priority);
  // 1 bad bitmap; 9 sizes differ.
  std::int32_t SetSpriteBitmapPair(std::uint32_t h, const std::array<std::int32_t, 8>& values);
  // 1 bad bitmap; 8 bad stretch factors.
  std::int32_t SetSpriteTransformed(std::uint32_t h, const std::array<std::int32_t, 12>& values);
  // 1 bad bitmap; 2 unfit filtering bitmap.
  std::int32_t SetSpriteMasked(std::uint32_t h, const std::array<std::int32_t, 9>& values);
  // 1 bad bitmap; 2 bad format; 3 map missing; 4 map unfit; 5 count 0; 6 no wave table; 7 the
  // offsets do not fit.
  std::int32_t SetSpriteRipple(std::uint32_t h, const std::array<std::int32_t, 9>& values);
  // The logical kinds, placed by their 16.16 logical position: 1 bad bitmap; 8 bad projection
  // scale; 9 sizes or pixel modes differ.
  std::int32_t SetSpriteLogical(std::uint32_t h, const std::array<std::int32_t, 16>& values);
  std::int32_t SetSpriteLogicalPair(std::uint32_t h, const std::array<std::int32_t, 19>& values);
  // 1 bad bitmap.
  std::int32_t ChangeSpriteBitmap(std::uint32_t h, std::int32_t bitmap);
  // 1 no bitmap; 2 wrong format. 0xFFFFFFFF removes the mask.
  std::int32_t SetSpriteScreenMask(std::uint32_t h, std::uint32_t bitmap);
  // 0 removes the mask sprite. 11 the same sprite or no sprite; 13 still masked or nothing to
  // release; 14 the mask masks another; 15 it masks nothing.
  std::int32_t SetSpriteMaskSprite(std::uint32_t h, std::uint32_t mask);
  // 10 refused.
  std::int32_t SetSpriteUpdateRect(std::uint32_t h, std::int32_t x, std::int32_t y,
                                   std::int32_t width, std::int32_t height);
  // 1 done, 0 invalid.
  std::uint32_t SetSpriteDisplayState(std::uint32_t h, std::uint32_t state);

  // Filters and chip maps, through the operations of their classes (filter_map_operations.h).
  // 0; 1 no bitmap; 2 not grey-scale; 3 not the screen's size; -1 invalid handle.
  std::int32_t SetFilter(std::uint32_t h, std::uint32_t type, std::uint32_t colour,
                         std::uint32_t mask, std::uint32_t mask_value, std::uint32_t level,
                         std::uint32_t priority);
  std::uint32_t SetFilterDisplayState(std::uint32_t h, std::uint32_t state);
  // 0; 1 the sheet does not fit; -1.
  std::int32_t PlaceMap(std::uint32_t h, std::uint32_t bitmap, std::int32_t x, std::int32_t y,
                        std::uint32_t mode, std::uint32_t level, std::uint32_t priority);
  // 0; 2 bad view size; 3 bad chip size; -1.
  std::int32_t SetMapChipSize(std::uint32_t h, std::uint32_t view_width, std::uint32_t view_height,
                              std::uint32_t chip_width, std::uint32_t chip_height);
  // 0; 4 a size is 0; -1.
  std::int32_t SetMapTerrain(std::uint32_t h, std::uint32_t width, std::uint32_t height,
                             std::span<const std::uint16_t> chips);
  // 0; 5 outside the map; -1.
  std::int32_t SetMapViewPosition(std::uint32_t h, std::int32_t map_x, std::int32_t map_y,
                                  std::int32_t chip_x, std::int32_t chip_y, std::uint32_t wrap);
  // 0; 6 not set up; -1.
  std::int32_t RefreshMapChip(std::uint32_t h, std::uint32_t chip);
  std::uint32_t SetMapDisplayState(std::uint32_t h, std::uint32_t state);

  // Landscapes: 0 or the row's small code (65535 for a refusal the row does not list, 14 an
  // empty cell or nothing found), -1 for a handle that names no landscape. Cells are (line,
  // column).
  // Object coordinates; out holds line and column. 13 no map; 14 none.
  std::int32_t GetLandscapeCellAt(std::uint32_t* out, std::uint32_t h, std::int32_t x,
                                  std::int32_t y, std::uint32_t use_top_mask);
  std::uint32_t SetLandscapeDisplayState(std::uint32_t h, std::uint32_t state);  // 1, 0 invalid
  std::int32_t PlaceLandscape(std::uint32_t h, std::int32_t x, std::int32_t y, std::uint32_t mode,
                              std::uint32_t level, std::uint32_t priority);
  // 11 bad line; 12 bad column; 13 no map; 18 bad type; 19 bad level.
  std::int32_t SetLandscapeCellSilhouette(std::uint32_t h, std::uint32_t line, std::uint32_t column,
                                          std::uint32_t type, std::uint32_t level,
                                          std::uint32_t colour);
  // Parts of five values, pillars of 34: 1 no bitmap; 2 bad part; 3 bad pillar (the failing
  // entry in the landscape's error index).
  std::int32_t SetLandscapePillars(std::uint32_t h, std::int32_t bitmap, std::uint32_t part_count,
                                   std::span<const std::int32_t> parts, std::uint32_t pillar_count,
                                   std::int32_t base, std::span<const std::int32_t> pillars);
  // A pillar per cell, line by line: 4 no pillars; 5 bad size; 6 bad cell.
  std::int32_t SetLandscapeMap(std::uint32_t h, std::uint32_t columns, std::uint32_t lines,
                               std::span<const std::int32_t> cells);
  // The floor images, rectangles of five values: 1 no bitmap; 2 bad rectangle.
  std::int32_t SetLandscapeParts(std::uint32_t h, std::int32_t bitmap, std::uint32_t count,
                                 std::span<const std::int32_t> rectangles);
  // The floor (0xFFFFFFFF none) in the slot of each listed (line, column), stopping at the first
  // failure: 11, 12, 13; 16 bad slot; 17 bad floor.
  std::int32_t SetLandscapeFloors(std::uint32_t h, std::uint32_t count,
                                  std::span<const std::uint32_t> cells, std::uint32_t layer,
                                  std::uint32_t guide, std::uint32_t level);
  // 1 no source bitmap; 4 no pillars or parts; 8 bad part; 9 incompatible images.
  std::int32_t CopyLandscapePartImage(std::uint32_t h, std::int32_t source, std::uint32_t target);
  // 10 bad pillar; 11; 12; 13.
  std::int32_t SetLandscapeCellPillar(std::uint32_t h, std::uint32_t line, std::uint32_t column,
                                      std::uint32_t pillar);
  // 11; 12; 13; 14 empty cell.
  std::int32_t GetLandscapeCellPriority(std::uint32_t* out, std::uint32_t h, std::uint32_t line,
                                        std::uint32_t column);
  // 11; 12; 13; 14 empty cell; 15 the bitmap cannot be made.
  std::int32_t CopyLandscapeCellImage(std::int32_t bitmap, std::uint32_t h, std::uint32_t line,
                                      std::uint32_t column);

  // Effectors: 0 or the small code of the class's refusal, -1 for a handle that names no
  // effector. Each kind set-up requests the whole screen around it when the effector is shown.
  // Map, second map or -1, level, interpolate, priority: 1-4 bad maps.
  std::int32_t SetEffectorVectorMaps(std::uint32_t h, const std::array<std::int32_t, 5>& values);
  // Type, level, priority: 5 bad type.
  std::int32_t SetEffectorGradation(std::uint32_t h, const std::array<std::int32_t, 3>& values);
  // Distance map, count, wave slot, level, priority: 1, 3 bad map; 6 count 0; 7 no wave table;
  // 8 the offsets do not fit.
  std::int32_t SetEffectorRipple(std::uint32_t h, const std::array<std::int32_t, 5>& values);
  // Centre x, y, angle, scale x, y, interpolate, level, priority: 9 a scale is 0.
  std::int32_t SetEffectorStretch(std::uint32_t h, const std::array<std::int32_t, 8>& values);
  // The afterimage.
  std::int32_t SetEffectorPlain(std::uint32_t h, std::uint32_t level, std::uint32_t priority);
  // 1 done, 0 invalid; the whole screen when the effector appears or disappears.
  std::uint32_t SetEffectorDisplayState(std::uint32_t h, std::uint32_t state);

  // Knobs: 1 done, 0 invalid handle, unless a code is named (then -1 is the invalid handle).
  std::uint32_t SetKnobDisplayState(std::uint32_t h, std::uint32_t state);
  std::uint32_t MoveKnob(std::uint32_t h, std::int32_t x, std::int32_t y);
  std::uint32_t SetKnobValue(std::uint32_t h, std::int32_t x, std::int32_t y);
  std::uint32_t GetKnobValue(std::uint32_t h, ScreenPoint* out);
  // 0; 4 a negative count.
  std::int32_t SetKnobSteps(std::uint32_t h, std::int32_t x, std::int32_t y);
  // 0; 5 smaller than the knob's target.
  std::int32_t SetKnobRange(std::uint32_t h, std::uint32_t width, std::uint32_t height);
  // Takes the knob's wheel event: out is its delta when the step was refused at the end of the
  // track, else 0.
  std::uint32_t TakeKnobWheelOverrun(std::uint32_t h, std::int32_t* out);
  // Whether grabbing keeps the pointer's offset into the target.
  std::uint32_t SetKnobKeepGrabOffset(std::uint32_t h, std::uint32_t keep);

  // Groups.
  std::uint32_t SetGroupDisplayState(std::uint32_t h, std::uint32_t state);  // 1, 0 invalid
  // Moves the group with its members and sets their level: 1, 0 invalid.
  std::uint32_t PlaceGroup(std::uint32_t h, std::int32_t x, std::int32_t y, std::uint32_t level);
  // 0; -1 invalid group; 1 invalid object; 3 the group itself or one of its owners; 4 the object
  // has an owner already.
  std::int32_t AddGroupMember(std::uint32_t group, std::uint32_t object, std::int32_t dx,
                              std::int32_t dy);
  // 0; -1 invalid group; 1 invalid object; 2 not in that group.
  std::int32_t RemoveGroupMember(std::uint32_t group, std::uint32_t object);

  // Particle screens, through the operations of their class (particle_screen_operations.h). The
  // rows answering 1 give 0 for an invalid handle, the others -1.
  std::uint32_t SetPrtclScrnDisplayState(std::uint32_t h, std::uint32_t state);
  std::uint32_t PlacePrtclScrn(std::uint32_t h, std::int32_t x, std::int32_t y, std::uint32_t mode,
                               std::uint32_t level, std::uint32_t priority);
  // 0; 7 a count outside 1..16; 8 a layer's key beyond 65535.
  std::int32_t SetPrtclScrnLayers(std::uint32_t h, std::uint32_t count,
                                  const std::uint32_t* thicknesses, const std::uint32_t* depths);
  std::uint32_t InvalidatePrtclScrn(std::uint32_t h);
  std::uint32_t SetPrtclScrnRedrawLimit(std::uint32_t h, std::uint32_t count);
  // Viewpoint x, y, z, angles a, b, c, scale, projection centre x, y: 0; 3 scale below 1.
  std::int32_t SetPrtclScrnView(std::uint32_t h, std::span<const std::int32_t, 9> values);
  // 0; 4 above 100 ms.
  std::int32_t SetPrtclScrnInterval(std::uint32_t h, std::uint32_t ms);
  // Runs that many one-millisecond steps ahead (at most 60000).
  std::uint32_t AdvancePrtclScrn(std::uint32_t h, std::int32_t steps);
  std::uint32_t ClearPrtclScrnParticles(std::uint32_t h);
  std::uint32_t SetPrtclScrnWind(std::uint32_t h, std::span<const std::int32_t, 11> values);
  // 0; 10 bad pattern; 6 the maxima would add up to more than 32768.
  std::int32_t SetPrtclScrnSnowLimit(std::uint32_t h, std::uint32_t pattern, std::int32_t maximum,
                                     std::uint32_t interval);
  std::int32_t SetPrtclScrnFireflyLimit(std::uint32_t h, std::uint32_t pattern,
                                        std::int32_t maximum, std::uint32_t interval);
  // 0; 10 bad pattern.
  std::int32_t SetPrtclScrnFireflyEnvironment(std::uint32_t h, std::uint32_t pattern,
                                              std::span<const std::int32_t, 14> values);
  // Every particle screen in turn, stopping at the first failure: 0; 9 kind other than firefly;
  // 10 bad pattern.
  std::int32_t ApplyFireflySecondImageToAll(std::uint32_t kind, std::uint32_t pattern);
  // Each frame: every particle screen steps and emits the particles that are due.
  void EmitAllPrtclScrns();

  // Rain screens, through the operations of their class (rain_screen_operations.h). The rows
  // answering 1 give 0 for an invalid handle, the others -1. The setters answer 0; 2 stored, but
  // the rain is not started yet; 3 a zero value refused.
  std::uint32_t StartRainScrn(std::uint32_t h, std::uint32_t ms);
  // 0; 4 no such bitmap; 5 not 8-bit grey or not the screen's size. 0xFFFFFFFF removes the mask.
  std::int32_t SetRainScrnMask(std::uint32_t h, std::uint32_t bitmap);
  std::uint32_t SetRainScrnDisplayState(std::uint32_t h, std::uint32_t state);
  std::int32_t PlaceRainScrn(std::uint32_t h, std::int32_t x, std::int32_t y, std::uint32_t mode,
                             std::uint32_t level, std::uint32_t priority);
  std::int32_t SetRainScrnArea(std::uint32_t h, std::span<const std::int32_t, 6> area);
  std::int32_t SetRainScrnFallPerStage(std::uint32_t h, std::int32_t distance);
  std::int32_t SetRainScrnDropLength(std::uint32_t h, std::int32_t length);
  std::int32_t SetRainScrnColor(std::uint32_t h, std::uint32_t colour);
  std::int32_t SetRainScrnDropsPerStage(std::uint32_t h, std::uint32_t count);
  std::int32_t SetRainScrnStagePeriod(std::uint32_t h, std::uint32_t ms);
  std::int32_t SetRainScrnViewPosition(std::uint32_t h, std::int32_t x, std::int32_t y,
                                       std::int32_t z);
  std::int32_t SetRainScrnViewAngles(std::uint32_t h, std::int32_t a, std::int32_t b,
                                     std::int32_t c);
  std::int32_t SetRainScrnProjection(std::uint32_t h, std::int32_t projection);
  // Repaints every started rain screen: true when any was repainted.
  bool PaintAllRainScrns();
  // Each frame: every rain screen runs the stages that are due.
  void AdvanceAllRainScrns();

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
  // The background as the kind, made so first when it is of another kind.
  template <typename Kind>
  Kind& BackgroundOfKind(std::uint32_t kind);
  // The multi-layer background, or null when the background is of another kind.
  CDspObjBackML* LayeredBackground() const;
  std::uint32_t SetVisibilityIn(PoolKind pool, std::uint32_t h, std::uint32_t state);
  // Whether the object is the candidate or lies below it (attaching the candidate to the object
  // would make a cycle).
  static bool IsSelfOrOwner(const CDspObj& object, const CDspObj& candidate);

  ParticleScreenOperations* FindParticleScreen(std::uint32_t h) const;
  CDspObjLandscape* FindLandscapeObject(std::uint32_t h) const;
  // The bitmap's descriptor, or an empty one when there is no such bitmap.
  ImageDescriptor BitmapOrEmpty(std::int32_t bitmap) const;
  RainScreenOperations* FindRainScreen(std::uint32_t h) const;
  // A rain setter under its redraw rule: the object redrawn after success when drawable.
  template <typename Apply>
  std::int32_t ChangeRainScrn(std::uint32_t h, Apply&& apply);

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
