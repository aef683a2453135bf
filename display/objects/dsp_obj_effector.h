// CDspObjEffector: a full-screen effect that takes a copy of what has been drawn beneath it and
// draws it back displaced through vector maps, blurred, rippled through a distance map, turned
// and scaled, or blended with the previous frame (an afterimage). Every effector joins one list
// for its lifetime, so that two questions can be answered for a whole scene: whether any
// effector is drawable (the scene is then composed whole each frame) and whether the drawable
// ones allow the screen to be cut into bands (every kind but the afterimage reads pixels outside
// its own band). Render writes the effector's own copy buffer, so one thread draws an effector at
// a time: the whole screen for kinds 0-3, disjoint bands of the buffer for kind 4.
#pragma once

#include <cstdint>
#include <vector>

#include "display/objects/dsp_obj.h"
#include "graphics/image_descriptor.h"

namespace kve {

// The current transform of a stretch effector, all 16.16 but the angle.
struct EffectorTransform {
  std::int32_t centre_x = 0;
  std::int32_t centre_y = 0;
  std::int32_t angle = 0;
  std::int32_t scale_x = 0x10000;
  std::int32_t scale_y = 0x10000;
};

class CDspObjEffector : public CDspObj {
 public:
  static constexpr std::uint32_t kKindNone = 0xFFFFFFFF;
  static constexpr std::uint32_t kKindVectorMaps = 0;
  static constexpr std::uint32_t kKindGradation = 1;
  static constexpr std::uint32_t kKindRipple = 2;
  static constexpr std::uint32_t kKindStretch = 3;
  static constexpr std::uint32_t kKindAfterimage = 4;

  // A gradation effector of type 0 at level 0, sized to the screen.
  explicit CDspObjEffector(std::uint32_t serial);
  ~CDspObjEffector() override;

  std::uint32_t GetKind() const { return kind_; }

  // Kind 0. 0x80000001 no such map; 0x80000003 not a vector map at least the screen's size;
  // 0x80000002 and 0x80000004 the same for the second map (-1 for none).
  std::uint32_t SetVectorMapKind(std::int32_t map, std::int32_t second_map, std::uint32_t level,
                                 std::uint32_t interpolate, std::uint32_t priority);
  // Kind 1, the gradation blur: 0x80000005 for a type above 5.
  std::uint32_t SetGradientKind(std::uint32_t type, std::uint32_t level, std::uint32_t priority);
  // Kind 2. 0x80000001 no such map; 0x80000003 not a distance map of the screen's size;
  // 0x80000006 count 0; 0x80000007 no usable wave table in the slot; 0x80000008 the offsets do
  // not fit the table.
  std::uint32_t SetRippleKind(std::int32_t map, std::uint32_t count, std::uint32_t slot,
                              std::uint32_t level, std::uint32_t priority);
  // The ripple's window start: the wave-table codes as SetRippleKind; a level above 256 keeps
  // the current one.
  std::uint32_t SetRippleStart(std::int32_t start, std::uint32_t level);
  // Kind 3 about the 16.16 source centre: 0x80000009 when a scale is 0. The deltas and the
  // curve are cleared.
  std::uint32_t SetStretchKind(std::int32_t x, std::int32_t y, std::int32_t angle,
                               std::int32_t scale_x, std::int32_t scale_y,
                               std::uint32_t interpolate, std::uint32_t level,
                               std::uint32_t priority);
  // Kind 4, starting from a black previous frame.
  std::uint32_t SetAfterimageKind(std::uint32_t level, std::uint32_t priority);
  // Follows a change of the screen's size or format with a new copy buffer: 1 then, else 0.
  std::uint32_t SyncToScreenSize();
  // Kind 3: the current transform from the deltas, the transform parameter and the level.
  void UpdateTransform();

  const EffectorTransform& GetTransform() const { return current_; }
  const std::vector<std::uint32_t>& GetOffsets() const { return offsets_; }
  // The previous frame of an afterimage effector.
  const ImageDescriptor& GetCopyBuffer() const { return copy_.image; }

  void Render(const ImageDescriptor& view, const PixelRect& local,
              std::uint32_t depth_key) const override;
  void SetEffectLevel(std::uint32_t level) override;
  void SetTransformParam(std::uint32_t kind, std::uint32_t value) override;
  // 128 centre deltas, 129 angle delta, 130 scale deltas (kind 3; ignored otherwise), 143 the
  // delta curve, 255 the interpolate flag, 256 the ripple's start and level.
  std::uint32_t SetProperty(std::uint32_t id, std::uint32_t a, std::uint32_t b) override;

 protected:
  void SetKind(std::uint32_t kind) { kind_ = kind; }

 private:
  friend bool EffectorsAllowBandSplit();
  friend bool AnyEffectorDrawable();

  // Checks a vector map: 0, `missing`, or `missing` + 2 for a map of the wrong format or size.
  static std::uint32_t CheckVectorMap(std::int32_t map, std::uint32_t missing,
                                      std::uint32_t* stamp);
  // Kind 2's offsets at the start and level: 0 or the code.
  std::uint32_t ReadOffsets(std::int32_t start, std::uint32_t level,
                            std::vector<std::uint32_t>* out) const;
  // The kind with its level and priority.
  void Become(std::uint32_t kind, std::uint32_t level, std::uint32_t priority);
  void RenderAfterimage(const ImageDescriptor& view, const PixelRect& local) const;

  std::uint32_t kind_ = kKindNone;
  CDspObjEffector* next_ = nullptr;  // the list of every effector, newest first
  // Kinds 0 and 2.
  std::int32_t map_ = -1;
  std::int32_t second_map_ = -1;
  std::uint32_t map_stamp_ = 0;
  std::uint32_t second_stamp_ = 0;
  std::uint32_t interpolate_ = 0;
  // What was drawn beneath, or the previous frame for kind 4.
  mutable ScratchImage copy_;
  // Kind 1.
  std::uint32_t gradient_type_ = 0;
  // Kind 2.
  std::uint32_t offset_count_ = 0;
  std::vector<std::uint32_t> offsets_;
  std::uint32_t wave_slot_ = 0;
  std::int32_t start_ = 0;
  std::uint32_t ripple_interpolate_ = 0;
  // Kind 3.
  EffectorTransform stretch_;
  std::uint32_t stretch_interpolate_ = 0;
  std::int32_t centre_dx_ = 0;
  std::int32_t centre_dy_ = 0;
  std::int32_t angle_delta_ = 0;
  std::int32_t scale_dx_ = 0;
  std::int32_t scale_dy_ = 0;
  std::uint32_t curve_ = 0;
  EffectorTransform current_;
};

// False while a drawable effector has a kind other than the afterimage (and not none).
bool EffectorsAllowBandSplit();
// True while any effector is drawable.
bool AnyEffectorDrawable();

}  // namespace kve
