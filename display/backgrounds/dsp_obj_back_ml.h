// CDspObjBackML: up to eight layers, each a bitmap placed by a 16.16 position and drawn rotated
// and scaled about its centre, in layer order over black. The transform parameter moves each
// layer's centre, angle and scales by their deltas along the layer's curves; the scales are
// interpolated through their reciprocals so that a zoom feels even.
#pragma once

#include <array>
#include <cstdint>

#include "display/backgrounds/dsp_obj_back.h"

namespace kve {

inline constexpr std::uint32_t kBackgroundLayerCount = 8;
inline constexpr std::uint32_t kLayerRefused = 0x80000001;
inline constexpr std::uint32_t kLayerBitmapEmpty = 0x80000002;
inline constexpr std::uint32_t kLayerZeroScale = 0x80000003;

class CDspObjBackML : public CDspObjBack {
 public:
  struct Layer {
    std::uint32_t active = 0;
    std::uint32_t visible = 0;
    std::int32_t x = 0;  // 16.16
    std::int32_t y = 0;
    std::uint32_t op = 0;
    std::uint32_t level = 0;
    std::int32_t bitmap = 0;
    std::uint32_t stamp = 0;
    std::int32_t centre_x = 0;  // 16.16 in bitmap pixels
    std::int32_t centre_y = 0;
    std::int32_t angle = 0;
    std::int32_t scale_x = 0;
    std::int32_t scale_y = 0;
    std::uint32_t centre_curve = 0;
    std::uint32_t angle_curve = 0;
    std::uint32_t scale_curve = 0;
    std::int32_t centre_dx = 0;
    std::int32_t centre_dy = 0;
    std::int32_t angle_delta = 0;
    std::int32_t scale_dx = 0;
    std::int32_t scale_dy = 0;
    std::uint32_t interpolate = 0;
  };

  CDspObjBackML();

  // Each returns 0, or 0x80000001 for a layer of 8 or more.
  std::uint32_t SelectLayer(std::uint32_t layer);
  // -1 deactivates the layer; 0x80000002 no such bitmap. The centre deltas are cleared.
  std::uint32_t SetLayerBitmap(std::uint32_t layer, std::int32_t bitmap, std::int32_t centre_x,
                               std::int32_t centre_y);
  // 0x80000003 for a zero scale. The angle and scale deltas are cleared.
  std::uint32_t SetLayerTransform(std::uint32_t layer, std::int32_t angle, std::int32_t scale_x,
                                  std::int32_t scale_y, std::uint32_t interpolate);
  std::uint32_t SetLayerOp(std::uint32_t layer, std::uint32_t op);
  std::uint32_t SetLayerLevel(std::uint32_t layer, std::uint32_t level);
  std::uint32_t SetLayerVisible(std::uint32_t layer, std::uint32_t visible);
  std::uint32_t SetLayerPosition(std::uint32_t layer, std::int32_t x, std::int32_t y);
  std::uint32_t SetLayerCentreDeltas(std::uint32_t layer, std::int32_t dx, std::int32_t dy);
  std::uint32_t SetLayerAngleDelta(std::uint32_t layer, std::int32_t delta);
  std::uint32_t SetLayerScaleDeltas(std::uint32_t layer, std::int32_t dx, std::int32_t dy);
  std::uint32_t SetLayerCentreCurve(std::uint32_t layer, std::uint32_t curve);
  std::uint32_t SetLayerCurves(std::uint32_t layer, std::uint32_t angle_curve,
                               std::uint32_t scale_curve);
  // Null for a layer of 8 or more.
  const Layer* GetLayer(std::uint32_t layer) const;
  std::uint32_t GetCurrentLayer() const { return current_; }

  // The current layer's position and level.
  void MoveTo(std::int32_t x, std::int32_t y) override;
  ScreenPoint GetPosition() const override;
  void SetLogicalPosition(std::int32_t x, std::int32_t y, std::int32_t z) override;
  void SetEffectLevel(std::uint32_t level) override;
  std::uint32_t GetEffectLevel() const override;
  std::uint32_t SetProperty(std::uint32_t id, std::uint32_t a, std::uint32_t b) override;
  bool DrawBackground(const ImageDescriptor& view, const PixelRect& local) const override;

 private:
  Layer* MutableLayer(std::uint32_t layer);
  // Draws one layer: false when it draws nothing this frame.
  bool DrawLayer(const ImageDescriptor& view, const PixelRect& local, std::uint32_t index) const;

  std::uint32_t current_ = 0;
  std::array<Layer, kBackgroundLayerCount> layers_ = {};
};

}  // namespace kve
