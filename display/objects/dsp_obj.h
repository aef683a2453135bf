// CDspObj: the base of everything the scene shows. It holds what every display object shares:
// the position in three layers (position, adjustment, difference) and the logical 16.16 position
// beside it, the blend settings, visibility, priority and the sort key that orders the scene, an
// optional pixel buffer of its own, a 1-bit hit mask, the owner/child links through which objects
// move together, and the property table that scripts read and write by number. The
// display-object manager makes the objects and gives them handles; the object manager sorts them
// and draws each into its part of the frame through Render, which worker threads may call at
// once on disjoint parts and which must change nothing. Everything else runs on the main thread.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <forward_list>
#include <vector>

#include "display/objects/hit_mask.h"
#include "foundation/files/memory_dx.h"
#include "graphics/image_descriptor.h"

namespace kve {

class CObjectManager;
class DCDspObjMngr;
class DCGraphicMngr;
class DCIndProc;

enum DisplayObjectType : std::uint32_t {
  kObjectBackground = 0,
  kObjectMap = 1,  // maps and landscapes
  kObjectSprite = 2,
  kObjectWindow = 3,
  kObjectParticleScreen = 4,
  kObjectRainScreen = 5,
  kObjectEffector = 6,
  kObjectFilter = 7,
  kObjectVirtual = 8,
  kObjectGroup = 9,
  kObjectKnob = 10,
};

// Results of the property operations.
inline constexpr std::uint32_t kPropertyDone = 0;
inline constexpr std::uint32_t kPropertyUnknown = 0xFFFF0001;
inline constexpr std::uint32_t kPropertyRefused = 0xFFFF0002;
// The words a property read may write.
inline constexpr std::size_t kPropertyWords = 8;
using PropertyValues = std::array<std::uint32_t, kPropertyWords>;

// Sent to every object of a scene after each composition.
inline constexpr std::uint32_t kNotifyComposed = 0xF0000000;
// CacheImage's answer.
inline constexpr std::uint32_t kCacheNotSupported = 0x80000001;

struct ScreenPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
};
// Rows of an object, top and bottom in its own coordinates; top below bottom holds none.
struct DepthRows {
  std::int32_t top = 0;
  std::int32_t bottom = -1;

  // Takes in the rows from `from` to `to` (none when from lies below to).
  void Widen(std::int32_t from, std::int32_t to) {
    if (from > to) return;
    if (top > bottom) {
      top = from;
      bottom = to;
      return;
    }
    top = std::min(top, from);
    bottom = std::max(bottom, to);
  }
};
// A 16.16 logical position; the fourth word only travels with the other three.
struct LogicalPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t z = 0;
  std::int32_t w = 0;
};

class CDspObj {
 public:
  CDspObj(std::uint32_t object_type, std::uint32_t serial, std::uint32_t use_projection_centre);
  // Detaches every child and detaches the object from its owner.
  virtual ~CDspObj();
  CDspObj(const CDspObj&) = delete;
  CDspObj& operator=(const CDspObj&) = delete;

  // Virtual operations, in the order every class knows them by.
  virtual void SetDisplayState(std::uint32_t state);  // also every child
  // Display state on, visible, not invisible, transparency below 256 and opacity above 0.
  virtual bool IsDrawable() const;
  // Marks the screen rectangle dirty at the sort key (only with a sized pixel view), then every
  // child.
  virtual void Invalidate();
  virtual bool IsMultiDepth() const;
  // The index of the key in the depth-key list, or 0xFFFFFFFF.
  virtual std::uint32_t FindDepthIndex(std::uint32_t key) const;
  // Draws the part `local` (object coordinates) into `view`, whose top-left pixel shows the
  // local rectangle's top-left. The base draws nothing.
  virtual void Render(const ImageDescriptor& view, const PixelRect& local,
                      std::uint32_t depth_key) const;
  virtual std::uint32_t GetSortKey() const;
  // {0, 0, width - 1, height - 1} of the pixel view.
  virtual PixelRect GetLocalRect() const;
  // The local rectangle moved by the absolute position; the band rectangle is for classes that
  // fill whatever they are asked for.
  virtual PixelRect GetScreenRect(const PixelRect* band) const;
  virtual void SetPosition(std::int32_t x, std::int32_t y, bool tell_owner, bool move_children);
  virtual void MoveTo(std::int32_t x, std::int32_t y);
  virtual ScreenPoint GetPosition() const;
  // Position + adjustment + difference, plus the global display offset when the object follows
  // it; true when the offset was added.
  virtual bool GetAbsolutePosition(ScreenPoint* out) const;
  virtual void SetAdjustment(std::int32_t x, std::int32_t y);  // also every child
  virtual void SetLogicalPosition(std::int32_t x, std::int32_t y, std::int32_t z);
  virtual LogicalPoint GetLogicalPosition() const;
  virtual void SetLogicalAdjustment(std::int32_t x, std::int32_t y, std::int32_t z);
  virtual void SetEffectLevel(std::uint32_t level);  // also every child
  virtual std::uint32_t GetEffectLevel() const;
  // Kind 1 stores the value as it is (16.16), any other kind as a whole number; every child too.
  virtual void SetTransformParam(std::uint32_t kind, std::uint32_t value);
  // 1, or 0 and nothing changed for a priority of 0x10000 or more.
  virtual std::uint32_t SetPriority(std::uint32_t priority);
  virtual std::uint32_t GetPriority() const;
  virtual std::uint32_t SetProperty(std::uint32_t id, std::uint32_t a, std::uint32_t b);
  virtual std::uint32_t GetProperty(std::uint32_t id, PropertyValues& values) const;
  // A point relative to the object's top-left: 1 when it is solid in the hit mask. Never with
  // hit testing off or left of or above the object; with check_bounds never outside its size.
  virtual std::uint32_t HitTest(std::int32_t x, std::int32_t y, bool check_bounds) const;
  virtual void Notify(std::uint32_t code, std::uint32_t a, std::uint32_t b);
  virtual std::uint32_t CacheImage();
  virtual bool UsesLogicalCoordinates() const;
  // 1, or 0 for a zero side: the pixel view takes the size in the screen format, without pixels.
  virtual std::uint32_t SetSize(std::uint32_t width, std::uint32_t height);

  // Visibility.
  void SetVisibility(std::uint32_t visible);  // children too while the flag says so
  std::uint32_t GetVisibility() const { return visibility_; }
  void SetVisibilityToChildren(std::uint32_t on) { visibility_to_children_ = on; }
  void SetInvisibility(std::uint32_t invisible);
  std::uint32_t GetInvisibility() const { return invisibility_; }
  void SetInvisibilityToChildren(std::uint32_t on) { invisibility_to_children_ = on; }
  std::uint32_t GetDisplayState() const { return display_state_; }
  void SetPickable(std::uint32_t on) { pickable_ = on; }
  std::uint32_t GetPickable() const { return pickable_; }
  void SetFollowDisplayOffset(std::uint32_t on) { follow_display_offset_ = on; }
  std::uint32_t GetFollowDisplayOffset() const { return follow_display_offset_; }

  // Levels.
  void SetEffectMode(std::uint32_t mode) { effect_mode_ = mode; }
  std::uint32_t GetEffectMode() const { return effect_mode_; }
  // Stored while bit 0 of the flag word is set; every descendant applies the same rule.
  void SetTransparency(std::uint32_t level);
  std::uint32_t GetTransparency() const { return transparency_; }
  void SetOpacity(std::uint32_t level);  // every descendant too
  std::uint32_t GetOpacity() const { return opacity_; }
  // The level the effect mode is drawn at, from transparency, opacity and effect level.
  std::uint32_t ComputeEffectiveLevel() const;
  std::uint32_t GetTransformParam() const { return transform_param_ >> 16; }
  // Kind 1: the 16.16 value; any other kind: its whole part.
  std::uint32_t GetTransformParamRaw(std::uint32_t kind) const;
  void SetTransformParamInt(std::uint32_t value) { SetTransformParam(0, value); }

  // Positions.
  void SetDifference(std::int32_t x, std::int32_t y);  // every descendant too
  ScreenPoint GetDifference() const { return difference_; }
  ScreenPoint GetAdjustment() const { return adjustment_; }
  void SetLogicalDifference(std::int32_t x, std::int32_t y, std::int32_t z);
  LogicalPoint GetLogicalDifference() const { return logical_difference_; }
  LogicalPoint GetLogicalAdjustment() const { return logical_adjustment_; }
  // Position + adjustment + difference per axis, wrapping.
  LogicalPoint GetFullLogicalPosition() const;
  void MoveLogicalTo(std::int32_t x, std::int32_t y);
  void SetLogicalDrivesPosition(std::uint32_t on) { logical_drives_position_ = on; }
  void SetPixelSnap(std::uint32_t on, std::uint32_t mode);
  std::uint32_t GetPixelSnap() const { return pixel_snap_; }
  std::uint32_t GetPixelSnapMode() const { return pixel_snap_mode_; }
  void SetNoPerspective(std::uint32_t on) { no_perspective_ = on; }
  std::uint32_t GetNoPerspective() const { return no_perspective_; }
  std::uint32_t GetUseProjectionCentre() const { return use_projection_centre_; }
  void SetUseProjectionCentre(std::uint32_t on) { use_projection_centre_ = on; }
  // The manager's projection centre; false when it lies off the screen.
  bool GetProjectionCentre(ScreenPoint* out) const;
  // The global display offset; false (and nothing written) when the object does not follow it.
  bool GetDisplayOffset(ScreenPoint* out) const;

  // Ordering.
  void SetSortBias(std::int32_t bias) { sort_bias_ = bias; }
  bool SetSortMode(std::uint32_t mode);  // false above 1
  std::uint32_t GetSerial() const { return serial_; }
  std::uint32_t GetObjectType() const { return object_type_; }
  void SetHandle(std::uint32_t handle) { handle_ = handle; }
  std::uint32_t GetHandle() const { return handle_; }
  // A count of 0 frees the list. With rows (one per key) a key draws only on its rows, and the
  // scene does not ask for it where it cannot; without them a key may draw on any row.
  void SetDepthKeys(std::uint32_t count, const std::uint32_t* keys,
                    const DepthRows* rows = nullptr);
  // Copies the keys when out is given; the count.
  std::uint32_t CopyDepthKeys(std::uint32_t* out) const;
  // Whether the key at the index in the list may draw on some of the rows from top to bottom:
  // always for keys given without rows and for an index past the list.
  bool MayDrawDepthOn(std::uint32_t index, std::int32_t top, std::int32_t bottom) const {
    return index >= depth_rows_.size() ||
           (depth_rows_[index].top <= bottom && depth_rows_[index].bottom >= top);
  }

  // Pixels.
  const ImageDescriptor& GetPixelView() const { return view_; }
  bool HasPixelMemory() const { return memory_.GetBlock() != nullptr; }
  // False when the width is 0 or the height is not positive.
  bool GetPixelSize(std::uint32_t* width, std::uint32_t* height) const;
  // The size of an object without pixels (a hit region); 0 and nothing changed when it has
  // pixels.
  std::uint32_t SetExtent(std::uint32_t width, std::uint32_t height);
  // Describes width x height pixels of the format and gives the view a new, uninitialised block
  // from the holder (freeing what it held). False, with a null pointer, for a zero side or when
  // memory runs out.
  static bool AllocPixelView(ImageDescriptor& view, CMemoryDX& memory, std::uint32_t width,
                             std::uint32_t height, std::uint32_t format);
  // AllocPixelView in the source's format, or without a source in the screen format with 24 bits
  // made 32.
  static bool AllocBufferLike(ImageDescriptor& view, CMemoryDX& memory, std::uint32_t width,
                              std::uint32_t height, const ImageDescriptor* source);
  // Size and format of the screen surface; zeros without a manager.
  static ImageDescriptor GetScreenDescriptor();

  // Hit mask.
  void SetHitMask(const ImageDescriptor* image) { hit_mask_.Set(image); }
  void DisableHitTest() { hit_mask_.Disable(); }

  // Owner and children. A child follows its owner's moves and receives what the owner passes
  // down; neither owns the other.
  std::uint32_t AttachChild(CDspObj* child, std::int32_t dx, std::int32_t dy);
  std::uint32_t DetachChild(CDspObj* child);
  // The child's offset becomes its position less the owner's.
  void UpdateChildOffset(CDspObj* child);
  CDspObj* GetOwner() const { return owner_; }
  void SetOwner(CDspObj* owner) { owner_ = owner; }
  bool ClaimOwner(CDspObj* owner);
  void ReleaseOwner(CDspObj* owner);
  // The children, newest first.
  std::vector<CDspObj*> GetChildren() const;
  bool HasChildren() const { return !children_.empty(); }
  // Detaches the object from its owner and every child from it.
  void DetachAll();
  // Re-sorts each child with its descendants; the first failure's result, 1 without children.
  std::uint32_t ResortChildrenIn(CObjectManager& manager);
  DCIndProc* GetCooperatingProcedure() const { return cooperating_procedure_; }
  void SetCooperatingProcedure(DCIndProc* p) { cooperating_procedure_ = p; }
  bool ClaimCooperatingProcedure(DCIndProc* p);
  void ReleaseCooperatingProcedure(DCIndProc* p);

  // Miscellaneous.
  void SetRedrawEveryFrame(std::uint32_t on) { redraw_every_frame_ = on; }
  std::uint32_t GetRedrawEveryFrame() const { return redraw_every_frame_; }
  void InvalidateIfRedrawEveryFrame();
  // Mask 0 means every bit; a positive `set` sets the bits, anything else clears them.
  void SetFlagBits(std::uint32_t mask, std::int32_t set);
  std::uint32_t GetFlagWord() const { return flag_word_; }
  std::uint32_t GetUserValue(std::uint32_t index) const;  // 0 for an index of 16 or more
  bool SetUserValue(std::uint32_t index, std::uint32_t value);
  std::int32_t GetErrorIndex() const { return error_index_; }
  void SetErrorIndex(std::int32_t index) { error_index_ = index; }
  PixelRect ScreenRectToLocal(const PixelRect& rect) const;

  // Statics, set once at start-up: the published display-object manager and graphics manager.
  static void AttachManager();
  static void AttachBitmapTable();
  static DCDspObjMngr* GetManager() { return manager_; }
  static DCGraphicMngr* GetBitmapTable() { return bitmap_table_; }
  // Called when the whole screen is invalidated; nothing to do for the base.
  static void OnInvalidateAll() {}

 protected:
  ImageDescriptor& MutablePixelView() { return view_; }
  // Marks a rectangle of the screen within the object for redrawing at the object's depth (what
  // the object drew there changed), as Invalidate does for the whole object.
  void InvalidateScreenArea(PixelRect rect) const;
  CMemoryDX& PixelMemory() { return memory_; }
  const HitMask& GetHitMask() const { return hit_mask_; }
  // Adds the rows from `from` to `to` to those of the key at the index (nothing for keys given
  // without rows).
  void WidenDepthRows(std::uint32_t index, std::int32_t from, std::int32_t to);

 private:
  friend void SetGlobalDisplayOffset(std::int32_t x, std::int32_t y);
  friend ScreenPoint GetGlobalDisplayOffset();

  struct ChildLink {
    CDspObj* child;
    std::int32_t dx;
    std::int32_t dy;
  };

  std::uint32_t visibility_ = 1;
  std::uint32_t visibility_to_children_ = 0;
  std::uint32_t invisibility_ = 0;
  std::uint32_t invisibility_to_children_ = 0;
  std::uint32_t display_state_ = 0;
  std::uint32_t object_type_;
  std::uint32_t priority_ = 0;
  std::uint32_t serial_;
  std::int32_t sort_bias_ = 0;
  std::uint32_t sort_mode_ = 0;
  std::vector<std::uint32_t> depth_keys_;
  std::vector<DepthRows> depth_rows_;  // empty: any row
  ScreenPoint position_;
  ScreenPoint adjustment_;
  ScreenPoint difference_;
  std::uint32_t follow_display_offset_ = 1;
  std::uint32_t pickable_ = 1;
  LogicalPoint logical_position_;
  LogicalPoint logical_adjustment_;
  LogicalPoint logical_difference_;
  std::uint32_t logical_drives_position_ = 1;
  std::uint32_t pixel_snap_ = 0;
  std::uint32_t pixel_snap_mode_ = 0;
  std::uint32_t no_perspective_ = 0;
  CMemoryDX memory_;
  ImageDescriptor view_;
  std::uint32_t effect_mode_ = 128;
  std::uint32_t effect_level_ = 0;
  std::uint32_t transparency_ = 0;
  std::uint32_t opacity_ = 256;
  std::uint32_t transform_param_ = 0;
  std::uint32_t redraw_every_frame_ = 0;
  std::array<std::uint32_t, 16> user_values_ = {};
  std::uint32_t use_projection_centre_;
  std::int32_t error_index_ = 0;
  std::uint32_t handle_ = 0;
  std::uint32_t flag_word_ = 0xFFFFFFFF;
  HitMask hit_mask_;
  CDspObj* owner_ = nullptr;
  std::forward_list<ChildLink> children_;
  DCIndProc* cooperating_procedure_ = nullptr;

  static DCDspObjMngr* manager_;
  static DCGraphicMngr* bitmap_table_;
  static ScreenPoint display_offset_;
};

// The display offset that every object following it is shown moved by.
void SetGlobalDisplayOffset(std::int32_t x, std::int32_t y);
ScreenPoint GetGlobalDisplayOffset();

}  // namespace kve
