// The property tables of the base class: what scripts can set and read on every display object.
#include "display/objects/dsp_obj.h"

namespace kve {
namespace {

// The ids serve both tables, but not evenly. Position, effect mode, effect level and user value
// can be set and read; priority, logical position, sort key and error index can only be read here;
// the rest can only be set.
constexpr std::uint32_t kPropertyPosition = 0;
constexpr std::uint32_t kPropertyEffectMode = 1;
constexpr std::uint32_t kPropertyEffectLevel = 2;
constexpr std::uint32_t kPropertyPriority = 3;
constexpr std::uint32_t kPropertyLogicalPosition = 32;
constexpr std::uint32_t kPropertyVisibilityToChildren = 192;
constexpr std::uint32_t kPropertyInvisibilityToChildren = 193;
constexpr std::uint32_t kPropertyFollowDisplayOffset = 196;
constexpr std::uint32_t kPropertyPickable = 197;
constexpr std::uint32_t kPropertyPixelSnap = 32768;
constexpr std::uint32_t kPropertyNoPerspective = 32769;
constexpr std::uint32_t kPropertySortBias = 33024;
constexpr std::uint32_t kPropertySortMode = 33025;
constexpr std::uint32_t kPropertyFlagBits = 65535;
constexpr std::uint32_t kPropertyRedrawEveryFrame = 0x7FFF0000;
constexpr std::uint32_t kPropertyUserValue = 0x7FFFFFFF;
constexpr std::uint32_t kPropertySortKey = 0xFFFFFFFE;
constexpr std::uint32_t kPropertyErrorIndex = 0xFFFFFFFF;

}  // namespace

// The arguments arrive as raw 32-bit words, and cases that need one word ignore b. The result
// separates an id this table does not know from a known id whose value was refused. Derived
// classes can override this to add ids of their own, as the effector does.
std::uint32_t CDspObj::SetProperty(std::uint32_t id, std::uint32_t a, std::uint32_t b) {
  switch (id) {
    case kPropertyPosition:
      MoveTo(static_cast<std::int32_t>(a), static_cast<std::int32_t>(b));
      return kPropertyDone;
    case kPropertyEffectMode:
      effect_mode_ = a;
      return kPropertyDone;
    case kPropertyEffectLevel:
      // Goes through the virtual setter, so a knob passes the level on to its target; the effect
      // mode above is written straight to the field.
      SetEffectLevel(a);
      return kPropertyDone;
    case kPropertyVisibilityToChildren:
      visibility_to_children_ = a;
      return kPropertyDone;
    case kPropertyInvisibilityToChildren:
      invisibility_to_children_ = a;
      return kPropertyDone;
    case kPropertyFollowDisplayOffset:
      follow_display_offset_ = a;
      return kPropertyDone;
    case kPropertyPickable:
      pickable_ = a;
      return kPropertyDone;
    case kPropertyPixelSnap:
      SetPixelSnap(a, b);
      return kPropertyDone;
    case kPropertyNoPerspective:
      no_perspective_ = a;
      return kPropertyDone;
    case kPropertySortBias:
      // Read as signed, so 0xFFFFFFFF is a bias of -1.
      sort_bias_ = static_cast<std::int32_t>(a);
      return kPropertyDone;
    case kPropertySortMode:
      return SetSortMode(a) ? kPropertyDone : kPropertyRefused;
    case kPropertyFlagBits:
      SetFlagBits(a, static_cast<std::int32_t>(b));
      return kPropertyDone;
    case kPropertyRedrawEveryFrame:
      redraw_every_frame_ = a;
      return kPropertyDone;
    case kPropertyUserValue:
      return SetUserValue(a, b) ? kPropertyDone : kPropertyRefused;
    default:
      return kPropertyUnknown;
  }
}

// Only the slots a property uses are written; the others, and all of them for an unknown id, keep
// what the caller put there.
std::uint32_t CDspObj::GetProperty(std::uint32_t id, PropertyValues& values) const {
  switch (id) {
    case kPropertyPosition: {
      const ScreenPoint p = GetPosition();
      // Negative coordinates come back as their bit pattern, -1 as 0xFFFFFFFF, and the caller has
      // to cast them back.
      values[0] = static_cast<std::uint32_t>(p.x);
      values[1] = static_cast<std::uint32_t>(p.y);
      return kPropertyDone;
    }
    case kPropertyEffectMode:
      values[0] = effect_mode_;
      return kPropertyDone;
    case kPropertyEffectLevel:
      values[0] = GetEffectLevel();
      return kPropertyDone;
    case kPropertyPriority:
      values[0] = GetPriority();
      return kPropertyDone;
    case kPropertyLogicalPosition: {
      const LogicalPoint p = GetLogicalPosition();
      values[0] = static_cast<std::uint32_t>(p.x);
      values[1] = static_cast<std::uint32_t>(p.y);
      values[2] = static_cast<std::uint32_t>(p.z);
      return kPropertyDone;
    }
    case kPropertyUserValue:
      // Slot 0 is input and output here: it holds the index on entry and the value on return, so
      // the caller must fill it again before each read. An index at or past the end is refused
      // with the slot unchanged.
      if (values[0] >= user_values_.size()) return kPropertyRefused;
      values[0] = user_values_[values[0]];
      return kPropertyDone;
    case kPropertySortKey:
      // A virtual call, so a knob reports its target's key.
      values[0] = GetSortKey();
      return kPropertyDone;
    case kPropertyErrorIndex:
      values[0] = static_cast<std::uint32_t>(error_index_);
      return kPropertyDone;
    default:
      return kPropertyUnknown;
  }
}

}  // namespace kve
