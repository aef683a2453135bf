/*
 * Keeps the state that display objects share: where they stand, how visible they are and where
 * they come in the drawing order. Many setters store a value and pass it down the child links, so
 * a change on an owner reaches the objects below it. Positions exist as whole pixels and as
 * logical values with 16 fraction bits; the logical ones move the pixels only when
 * logical_drives_position_ is set. The setters request no redraw, so callers put Invalidate around
 * them. Manager, bitmap table and display offset are static, and redraw requests are dropped until
 * a manager is attached.
 */
#include "display/objects/dsp_obj.h"

#include <algorithm>
#include <limits>

#include "display/manager/display_object_functions.h"
#include "display/manager/dsp_obj_mngr.h"
#include "graphics/graphic_mngr.h"

namespace kve {
namespace {

// Positions are the scripts' 32-bit values: their sums wrap as they do, never overflow.
std::int32_t WrappingSum(std::int32_t a, std::int32_t b, std::int32_t c = 0) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b) +
                                   static_cast<std::uint32_t>(c));
}

}  // namespace

DCDspObjMngr* CDspObj::manager_ = nullptr;
DCGraphicMngr* CDspObj::bitmap_table_ = nullptr;
ScreenPoint CDspObj::display_offset_;

CDspObj::CDspObj(std::uint32_t object_type, std::uint32_t serial,
                 std::uint32_t use_projection_centre)
    : object_type_(object_type), serial_(serial), use_projection_centre_(use_projection_centre) {}

CDspObj::~CDspObj() { DetachAll(); }

void CDspObj::SetDisplayState(std::uint32_t state) {
  display_state_ = state;
  for (const ChildLink& link : children_) link.child->SetDisplayState(state);
}

// Any one condition hides the object. Transparency 255 still draws and 256 does not; the effect
// level takes no part, so an object at level 0 can be drawable.
bool CDspObj::IsDrawable() const {
  return display_state_ != 0 && visibility_ != 0 && invisibility_ == 0 && transparency_ < 256 &&
         opacity_ > 0;
}

// The object's own area needs a nonzero pitch, which SetSize gives and SetExtent does not.
// Children are asked either way, so an owner without a view still gets its contents redrawn.
// IsDrawable is not checked here.
void CDspObj::Invalidate() {
  if (view_.pitch != 0 && manager_ != nullptr) {
    PixelRect rect = GetScreenRect(nullptr);
    manager_->InvalidateRect(GetSortKey(), rect);
  }
  for (const ChildLink& link : children_) link.child->Invalidate();
}

void CDspObj::InvalidateScreenArea(PixelRect rect) const {
  if (view_.pitch != 0 && manager_ != nullptr) manager_->InvalidateRect(GetSortKey(), rect);
}

bool CDspObj::IsMultiDepth() const { return false; }

std::uint32_t CDspObj::FindDepthIndex(std::uint32_t key) const {
  // The first match counts when a key is repeated.
  auto it = std::find(depth_keys_.begin(), depth_keys_.end(), key);
  return it == depth_keys_.end() ? 0xFFFFFFFF
                                 : static_cast<std::uint32_t>(it - depth_keys_.begin());
}

void CDspObj::Render(const ImageDescriptor&, const PixelRect&, std::uint32_t) const {}

// Mode 0 puts the priority from bit 16 up, the type in bits 13 to 15 and the depth in the low 13
// bits, so with no bias priority outweighs type and type outweighs depth. Priority 2, type 3 and
// depth 4095 give (3 + 16) * 8192 + 4095 = 159743.
std::uint32_t CDspObj::GetSortKey() const {
  const std::int32_t z = GetFullLogicalPosition().z;
  const auto bias = static_cast<std::uint32_t>(sort_bias_);
  if (sort_mode_ == 0) {
    // z >> 19 runs from -4096 to 4095, so the depth fills 0 to 8191 and a larger z gives a smaller
    // key. Objects placed by their logical position use the serial, which repeats in the key after
    // 8192 creations.
    const std::uint32_t depth =
        logical_drives_position_ != 0 ? serial_ : 4095u - static_cast<std::uint32_t>(z >> 19);
    const std::uint32_t type = std::min<std::uint32_t>(object_type_, 7);
    return ((type + priority_ * 8) << 13) + ((depth & 0x1FFF) + bias);
  }
  // Here 32767 - (z >> 16) lies in 0 to 65535, just below the priority; type and serial do not
  // count.
  if (sort_mode_ == 1)
    return bias - static_cast<std::uint32_t>(z >> 16) + 32767 + (priority_ << 16);
  return 0;
}

// Edges are inclusive, so a view of size 0 gives right and bottom -1.
PixelRect CDspObj::GetLocalRect() const {
  return {0, 0, static_cast<std::int32_t>(view_.width) - 1,
          static_cast<std::int32_t>(view_.height) - 1};
}

PixelRect CDspObj::GetScreenRect(const PixelRect*) const {
  PixelRect rect = GetLocalRect();
  ScreenPoint at;
  GetAbsolutePosition(&at);
  OffsetPixelRect(&rect, at.x, at.y);
  return rect;
}

// Children are placed from their link offsets and do not report back, since the offset itself has
// not changed: under an owner moved to 100, 50, a link of 10, 5 puts the child at 110, 55.
void CDspObj::SetPosition(std::int32_t x, std::int32_t y, bool tell_owner, bool move_children) {
  position_ = {x, y};
  if (tell_owner && owner_ != nullptr) owner_->UpdateChildOffset(this);
  if (move_children) {
    for (const ChildLink& link : children_)
      link.child->SetPosition(WrappingSum(x, link.dx), WrappingSum(y, link.dy), false, true);
  }
}

void CDspObj::MoveTo(std::int32_t x, std::int32_t y) { SetPosition(x, y, true, true); }

ScreenPoint CDspObj::GetPosition() const { return position_; }

// The result tells whether the display offset was added, not whether the call succeeded; out is
// filled in both cases.
bool CDspObj::GetAbsolutePosition(ScreenPoint* out) const {
  out->x = WrappingSum(position_.x, adjustment_.x, difference_.x);
  out->y = WrappingSum(position_.y, adjustment_.y, difference_.y);
  if (follow_display_offset_ == 0) return false;
  out->x = WrappingSum(out->x, display_offset_.x);
  out->y = WrappingSum(out->y, display_offset_.y);
  return true;
}

void CDspObj::SetAdjustment(std::int32_t x, std::int32_t y) {
  adjustment_ = {x, y};
  for (const ChildLink& link : children_) link.child->SetAdjustment(x, y);
}

void CDspObj::SetLogicalPosition(std::int32_t x, std::int32_t y, std::int32_t z) {
  // Adding half a pixel and dropping the fraction rounds to the nearest whole one: 0x18000 (1.5)
  // becomes 0x20000 (2). Mode 1 snaps at every z, other modes only at z 0.
  if (pixel_snap_ != 0 && (z == 0 || pixel_snap_mode_ == 1)) {
    x = static_cast<std::int32_t>((static_cast<std::uint32_t>(x) + 32768) & 0xFFFF0000);
    y = static_cast<std::int32_t>((static_cast<std::uint32_t>(y) + 32768) & 0xFFFF0000);
  }
  // Kept because children are shifted by the change rather than set to a place: x going from
  // 0x10000 to 0x30000 adds 0x20000 to a child's x.
  const LogicalPoint old = logical_position_;
  logical_position_.x = x;
  logical_position_.y = y;
  logical_position_.z = z;
  if (logical_drives_position_ != 0) SetPosition(x >> 16, y >> 16, true, true);
  // Wrapping differences, as the positions themselves wrap.
  auto moved = [](std::int32_t value, std::int32_t to, std::int32_t from) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) +
                                     static_cast<std::uint32_t>(to) -
                                     static_cast<std::uint32_t>(from));
  };
  for (const ChildLink& link : children_) {
    const LogicalPoint c = link.child->GetLogicalPosition();
    link.child->SetLogicalPosition(moved(c.x, x, old.x), moved(c.y, y, old.y),
                                   moved(c.z, z, old.z));
  }
}

LogicalPoint CDspObj::GetLogicalPosition() const { return logical_position_; }

void CDspObj::SetLogicalAdjustment(std::int32_t x, std::int32_t y, std::int32_t z) {
  logical_adjustment_.x = x;
  logical_adjustment_.y = y;
  logical_adjustment_.z = z;
  for (const ChildLink& link : children_) link.child->SetLogicalAdjustment(x, y, z);
}

void CDspObj::SetEffectLevel(std::uint32_t level) {
  effect_level_ = level;
  for (const ChildLink& link : children_) link.child->SetEffectLevel(level);
}

std::uint32_t CDspObj::GetEffectLevel() const { return effect_level_; }

// Kinds other than 1 live in the upper half and lose their own upper 16 bits. GetTransformParamRaw
// must be asked with the same kind to get the value back.
void CDspObj::SetTransformParam(std::uint32_t kind, std::uint32_t value) {
  transform_param_ = kind == 1 ? value : value << 16;
  for (const ChildLink& link : children_) link.child->SetTransformParam(kind, value);
}

std::uint32_t CDspObj::SetPriority(std::uint32_t priority) {
  // GetSortKey shifts the priority up by 16 bits, so a larger one would lose its top bits. The
  // object is not re-sorted here; that is left to the caller.
  if (priority >= 0x10000) return 0;
  priority_ = priority;
  return 1;
}

std::uint32_t CDspObj::GetPriority() const { return priority_; }

std::uint32_t CDspObj::HitTest(std::int32_t x, std::int32_t y, bool check_bounds) const {
  // Negative coordinates must go before the casts below, which would turn them into huge unsigned
  // ones.
  if (!hit_mask_.IsEnabled() || x < 0 || y < 0) return 0;
  if (check_bounds && (static_cast<std::uint32_t>(x) >= view_.width ||
                       static_cast<std::uint32_t>(y) >= view_.height))
    return 0;
  return hit_mask_.IsSolid(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)) ? 1 : 0;
}

void CDspObj::Notify(std::uint32_t, std::uint32_t, std::uint32_t) {}

std::uint32_t CDspObj::CacheImage() { return kCacheNotSupported; }

bool CDspObj::UsesLogicalCoordinates() const { return false; }

// A zero size leaves the view as it was. Otherwise the pixel pointer is dropped without freeing
// anything, and the pitch follows the screen's format at the time of the call.
std::uint32_t CDspObj::SetSize(std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return 0;
  const std::uint32_t format = GetScreenPixelFormat();
  view_.pixels = nullptr;
  view_.width = width;
  view_.height = height;
  view_.format = format;
  view_.bytes_per_pixel = BytesPerPixel(format);
  view_.pitch = static_cast<std::int32_t>(width * view_.bytes_per_pixel);
  return 1;
}

void CDspObj::SetVisibility(std::uint32_t visible) {
  visibility_ = visible;
  if (visibility_to_children_ == 0) return;
  for (const ChildLink& link : children_) link.child->SetVisibility(visible);
}

void CDspObj::SetInvisibility(std::uint32_t invisible) {
  invisibility_ = invisible;
  if (invisibility_to_children_ == 0) return;
  for (const ChildLink& link : children_) link.child->SetInvisibility(invisible);
}

void CDspObj::SetTransparency(std::uint32_t level) {
  // Without flag bit 0 the object keeps its own level, yet the children are still asked and each
  // decides by its own flag.
  if ((flag_word_ & 1) != 0) transparency_ = level;
  for (const ChildLink& link : children_) link.child->SetTransparency(level);
}

void CDspObj::SetOpacity(std::uint32_t level) {
  opacity_ = level;
  for (const ChildLink& link : children_) link.child->SetOpacity(level);
}

// Levels are fractions of 256, so a product of three is brought back by >> 16. With transparency
// 0, opacity 128 and level 64, the first group gives 256 - (256 * 192 * 128 >> 16) = 160, and the
// second gives 256 * 128 * 64 >> 16 = 32.
std::uint32_t CDspObj::ComputeEffectiveLevel() const {
  const std::uint32_t t = transparency_, o = opacity_, l = effect_level_;
  switch (effect_mode_) {
    case 1:
    case 32:
    case 33:
    case 34:
    case 35:
    case 36:
      return 256 - ((256 - t) * (256 - l) * o >> 16);
    case 2:
    case 3:
    case 4:
    case 192:
    case 193:
      return (256 - t) * o * l >> 16;
    default:
      return l;
  }
}

std::uint32_t CDspObj::GetTransformParamRaw(std::uint32_t kind) const {
  return kind == 1 ? transform_param_ : transform_param_ >> 16;
}

void CDspObj::SetDifference(std::int32_t x, std::int32_t y) {
  difference_ = {x, y};
  for (const ChildLink& link : children_) link.child->SetDifference(x, y);
}

// The re-sent adjustment also goes down to the children, replacing any they had of their own.
void CDspObj::SetLogicalDifference(std::int32_t x, std::int32_t y, std::int32_t z) {
  logical_difference_.x = x;
  logical_difference_.y = y;
  logical_difference_.z = z;
  for (const ChildLink& link : children_) link.child->SetLogicalDifference(x, y, z);
  // Classes that place themselves by the logical values react to the adjustment.
  SetLogicalAdjustment(logical_adjustment_.x, logical_adjustment_.y, logical_adjustment_.z);
}

LogicalPoint CDspObj::GetFullLogicalPosition() const {
  const LogicalPoint p = GetLogicalPosition();
  return {WrappingSum(p.x, logical_adjustment_.x, logical_difference_.x),
          WrappingSum(p.y, logical_adjustment_.y, logical_difference_.y),
          WrappingSum(p.z, logical_adjustment_.z, logical_difference_.z), p.w};
}

void CDspObj::MoveLogicalTo(std::int32_t x, std::int32_t y) {
  SetLogicalPosition(x, y, GetLogicalPosition().z);
}

void CDspObj::SetPixelSnap(std::uint32_t on, std::uint32_t mode) {
  pixel_snap_ = on;
  pixel_snap_mode_ = mode;
}

bool CDspObj::GetProjectionCentre(ScreenPoint* out) const {
  return manager_ != nullptr && manager_->GetProjectionCentre(&out->x, &out->y);
}

bool CDspObj::GetDisplayOffset(ScreenPoint* out) const {
  if (follow_display_offset_ == 0) return false;
  *out = display_offset_;
  return true;
}

bool CDspObj::SetSortMode(std::uint32_t mode) {
  if (mode > 1) return false;
  sort_mode_ = mode;
  return true;
}

void CDspObj::SetDepthKeys(std::uint32_t count, const std::uint32_t* keys, const DepthRows* rows) {
  // Rows are cleared first so that they never outlast the keys they belong to. With no rows given
  // the list stays empty, and WidenDepthRows then does nothing.
  depth_rows_.clear();
  if (count == 0 || keys == nullptr) {
    depth_keys_.clear();
    return;
  }
  depth_keys_.assign(keys, keys + count);
  if (rows != nullptr) depth_rows_.assign(rows, rows + count);
}

void CDspObj::WidenDepthRows(std::uint32_t index, std::int32_t from, std::int32_t to) {
  if (index < depth_rows_.size()) depth_rows_[index].Widen(from, to);
}

// A null out just asks for the count; otherwise out needs room for every key.
std::uint32_t CDspObj::CopyDepthKeys(std::uint32_t* out) const {
  if (out != nullptr) std::copy(depth_keys_.begin(), depth_keys_.end(), out);
  return static_cast<std::uint32_t>(depth_keys_.size());
}

bool CDspObj::GetPixelSize(std::uint32_t* width, std::uint32_t* height) const {
  *width = view_.width;
  *height = view_.height;
  return view_.width != 0 && static_cast<std::int32_t>(view_.height) > 0;
}

std::uint32_t CDspObj::SetExtent(std::uint32_t width, std::uint32_t height) {
  // Once pixels exist the size describes their buffer and may not change. The pitch is left alone.
  if (view_.pixels != nullptr) return 0;
  view_.width = width;
  view_.height = height;
  return 1;
}

// The old memory is freed before the size is checked, so a refusal loses the former picture and
// leaves the new sizes with null pixels.
bool CDspObj::AllocPixelView(ImageDescriptor& view, CMemoryDX& memory, std::uint32_t width,
                             std::uint32_t height, std::uint32_t format) {
  view.bytes_per_pixel = BytesPerPixel(format);
  view.pitch = static_cast<std::int32_t>(view.bytes_per_pixel * width);
  view.width = width;
  view.height = height;
  view.format = format;
  view.pixels = nullptr;
  memory.Free();
  // Counted in 64 bits: 65536 x 65536 at 4 bytes is 17179869184, which would wrap to 0 in 32 bits
  // and pass the limit.
  const std::uint64_t bytes = std::uint64_t{height} * view.bytes_per_pixel * width;
  if (width == 0 || height == 0 || bytes > std::numeric_limits<std::uint32_t>::max()) return false;
  view.pixels = static_cast<std::uint8_t*>(memory.Alloc(static_cast<std::uint32_t>(bytes)));
  return view.pixels != nullptr;
}

bool CDspObj::AllocBufferLike(ImageDescriptor& view, CMemoryDX& memory, std::uint32_t width,
                              std::uint32_t height, const ImageDescriptor* source) {
  std::uint32_t format = source != nullptr ? source->format : GetScreenPixelFormat();
  // Only a format taken from the screen is widened; a 24-bit source keeps its format.
  if (source == nullptr && format == kPixel24) format = kPixel32;
  return AllocPixelView(view, memory, width, height, format);
}

ImageDescriptor CDspObj::GetScreenDescriptor() {
  ImageDescriptor view;
  if (manager_ != nullptr) manager_->GetScreenView(&view);
  return view;
}

void CDspObj::InvalidateIfRedrawEveryFrame() {
  if (redraw_every_frame_ != 0) Invalidate();
}

void CDspObj::SetFlagBits(std::uint32_t mask, std::int32_t set) {
  // A mask of 0 stands for all bits, so mask 0 with set 0 clears the whole word.
  if (mask == 0) mask = 0xFFFFFFFF;
  if (set > 0) {
    flag_word_ |= mask;
  } else {
    flag_word_ &= ~mask;
  }
}

std::uint32_t CDspObj::GetUserValue(std::uint32_t index) const {
  return index < user_values_.size() ? user_values_[index] : 0;
}

bool CDspObj::SetUserValue(std::uint32_t index, std::uint32_t value) {
  if (index >= user_values_.size()) return false;
  user_values_[index] = value;
  return true;
}

// Undoes the shift of GetScreenRect. The negation is done unsigned because the lowest 32-bit value
// has no positive counterpart.
PixelRect CDspObj::ScreenRectToLocal(const PixelRect& rect) const {
  PixelRect local = rect;
  ScreenPoint at;
  GetAbsolutePosition(&at);
  OffsetPixelRect(&local, static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(at.x)),
                  static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(at.y)));
  return local;
}

void CDspObj::AttachManager() { manager_ = GetDspObjMngr(); }

void CDspObj::AttachBitmapTable() { bitmap_table_ = GetGraphicMngr(); }

// Takes effect at the next position query of each object that follows the offset; no redraw is
// requested here.
void SetGlobalDisplayOffset(std::int32_t x, std::int32_t y) { CDspObj::display_offset_ = {x, y}; }

ScreenPoint GetGlobalDisplayOffset() { return CDspObj::display_offset_; }

}  // namespace kve
