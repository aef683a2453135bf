// CDspObjPrtclScrn: a display object that shows a particle control's snow and fireflies in up to
// 16 depth layers. Each layer is an image with alpha of the object's size with a sort key of its
// own (the object's key moved up by the layer's depth), so the particles of one screen can lie
// in front of some objects and behind others. Each frame only the rectangles that particles
// covered in this frame and the last are redrawn, up to a limit past which the whole object is.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "display/manager/object_classes.h"
#include "display/manager/particle_screen_operations.h"
#include "display/objects/dsp_obj.h"
#include "display/particles/particle_control.h"

namespace kve {

inline constexpr std::uint32_t kMaxParticleLayers = 16;
inline constexpr std::uint32_t kParticleRectBuffer = 32768;
// SetLayerKeys' refusals.
inline constexpr std::uint32_t kLayerCountRefused = 0x80000001;
inline constexpr std::uint32_t kLayerKeyRefused = 0x80000004;
// The same refusals from SetLayers, in the manager's numbers.
inline constexpr std::uint32_t kLayersCountRefused = 0x80000007;
inline constexpr std::uint32_t kLayersKeyRefused = 0x80000008;

class CDspObjPrtclScrn final : public CDspObj, public ParticleScreenOperations {
 public:
  explicit CDspObjPrtclScrn(std::uint32_t serial, DCParticleControl::Clock clock = nullptr);
  ~CDspObjPrtclScrn() override;

  // 1, or 0 for a zero side or layer images that cannot be allocated.
  std::uint32_t SetScreenSize(std::uint32_t width, std::uint32_t height);
  // kLayerCountRefused for a count outside 1..16; kLayerKeyRefused when a depth plus the
  // priority passes 65535. Unless only checking, the keys go to the object last layer first.
  std::uint32_t SetLayerKeys(std::uint32_t count, const std::uint32_t* depths, bool check_only);

  // ParticleScreenOperations (the codes are the manager's, 0x80000000 | n).
  void Place(std::int32_t x, std::int32_t y, std::uint32_t mode, std::uint32_t level,
             std::uint32_t priority) override;
  // Null arrays give every layer thickness 32767 and depth 0; a single layer has depth 0.
  // kLayersCountRefused, kLayersKeyRefused as SetLayerKeys refuses.
  std::uint32_t SetLayers(std::uint32_t count, const std::uint32_t* thicknesses,
                          const std::uint32_t* depths) override;
  void RenderParticles() override;
  void SetRedrawLimit(std::uint32_t count) override { redraw_limit_ = count; }
  std::uint32_t SetView(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t a,
                        std::int32_t b, std::int32_t c, std::int32_t scale, std::int32_t centre_x,
                        std::int32_t centre_y) override;
  std::uint32_t SetInterval(std::uint32_t ms) override;
  void PreRun(std::int32_t steps) override { control_->PreRun(steps); }
  void DeleteAllParticles() override { control_->DeleteAllParticles(); }
  void SetWind(std::span<const std::int32_t, 11> values) override { control_->SetWind(values); }
  std::uint32_t SetSnowLimit(std::uint32_t pattern, std::int32_t maximum,
                             std::uint32_t interval) override;
  std::uint32_t SetFireflyLimit(std::uint32_t pattern, std::int32_t maximum,
                                std::uint32_t interval) override;
  std::uint32_t SetFireflyEnvironment(std::uint32_t pattern,
                                      std::span<const std::int32_t, 14> values) override;
  std::uint32_t ApplySecondImage(std::uint32_t kind, std::uint32_t pattern) override;
  void UpdateNow() override { control_->Update(control_->Now()); }

  // The key changes with the priority, the logical z and the sort properties: the layer keys
  // follow (a priority whose keys would not fit is refused and the old one kept).
  std::uint32_t SetPriority(std::uint32_t priority) override;
  void SetLogicalPosition(std::int32_t x, std::int32_t y, std::int32_t z) override;
  void SetLogicalAdjustment(std::int32_t x, std::int32_t y, std::int32_t z) override;
  std::uint32_t SetProperty(std::uint32_t id, std::uint32_t a, std::uint32_t b) override;

  bool IsMultiDepth() const override { return true; }
  // The layer that has the key, or 0xFFFFFFFF.
  std::uint32_t FindDepthIndex(std::uint32_t key) const override;
  void Render(const ImageDescriptor& view, const PixelRect& local,
              std::uint32_t depth_key) const override;

  DCParticleControl& control() const { return *control_; }
  std::uint32_t layer_count() const { return layer_count_; }
  const ImageDescriptor& layer_image(std::uint32_t layer) const { return images_[layer]; }
  std::uint32_t layer_boundary(std::uint32_t layer) const { return boundaries_[layer]; }
  ScreenPoint projection_centre() const { return centre_; }
  std::uint32_t redraw_limit() const { return redraw_limit_; }

 private:
  bool AllocLayerImages();
  void FreeLayerImages();
  void RefreshLayerKeys();

  std::unique_ptr<DCParticleControl> control_;
  std::uint32_t layer_count_ = 0;
  std::array<ImageDescriptor, kMaxParticleLayers> images_{};
  std::array<std::uint32_t, kMaxParticleLayers> boundaries_{};
  std::array<std::uint32_t, kMaxParticleLayers> thicknesses_{};
  std::array<std::uint32_t, kMaxParticleLayers> depths_{};
  ScreenPoint centre_;
  std::uint32_t redraw_limit_ = 4096;
  std::uint32_t current_ = 0;
  std::array<std::uint32_t, 2> rect_counts_{};
  std::array<std::vector<PixelRect>, 2> rects_;
  std::array<std::vector<std::uint32_t>, 2> rect_layers_;
};

// The particle-screen pool's class: a screen of the asked size, or none when the size is
// refused.
DisplayObjectClass MakeParticleScreenObjectClass();

}  // namespace kve
