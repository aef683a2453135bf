// CDspObjRainScrn: a display object that shows a rain generator's drops. It keeps the drop and
// view settings (handed to the generator whenever it runs), a 32-bit surface with alpha that
// Paint redraws, and an optional 8-bit mask of its own size through which the surface is
// composed. Drawn only while the engine-wide rain switch is on.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "display/manager/object_classes.h"
#include "display/manager/rain_screen_operations.h"
#include "display/objects/dsp_obj.h"
#include "display/objects/rain/rain_generator.h"
#include "display/objects/rain/rain_line_layer.h"

namespace kve {

inline constexpr std::uint32_t kRainSizeRefused = 0x80000001;
inline constexpr std::uint32_t kRainNotStarted = 0x80000002;
inline constexpr std::uint32_t kRainNoSurface = 0x80000003;
inline constexpr std::uint32_t kRainZeroRefused = 0x80000004;
inline constexpr std::uint32_t kRainMaskMissing = 0x80000005;
inline constexpr std::uint32_t kRainMaskUnfit = 0x80000006;

class CDspObjRainScrn final : public CDspObj, public RainScreenOperations {
 public:
  explicit CDspObjRainScrn(std::uint32_t serial);
  ~CDspObjRainScrn() override;

  // 0; kRainSizeRefused for a zero side or a surface that cannot be allocated.
  std::uint32_t SetScreenSize(std::uint32_t width, std::uint32_t height);

  // RainScreenOperations.
  void Start(std::uint32_t ms) override;
  std::uint32_t SetMask(std::uint32_t bitmap) override;
  void Place(std::int32_t x, std::int32_t y, std::uint32_t mode, std::uint32_t level,
             std::uint32_t priority) override;
  std::uint32_t SetArea(std::int32_t x0, std::int32_t y0, std::int32_t z0, std::int32_t x1,
                        std::int32_t y1, std::int32_t z1) override;
  std::uint32_t SetFallPerStage(std::int32_t distance) override;
  std::uint32_t SetDropLength(std::int32_t length) override;
  std::uint32_t SetColour(std::uint32_t colour) override;
  std::uint32_t SetDropsPerStage(std::uint32_t count) override;
  std::uint32_t SetStagePeriod(std::uint32_t ms) override;
  std::uint32_t SetViewPosition(std::int32_t x, std::int32_t y, std::int32_t z) override;
  std::uint32_t SetViewAngles(std::int32_t a, std::int32_t b, std::int32_t c) override;
  std::uint32_t SetProjection(std::int32_t projection) override;
  std::uint32_t Advance() override;
  std::uint32_t Paint() override;

  bool IsDrawable() const override;
  void Render(const ImageDescriptor& view, const PixelRect& local,
              std::uint32_t depth_key) const override;

  const RainDropSettings& drop_settings() const { return drops_; }
  const NCRainGenerator* generator() const { return generator_.get(); }
  const ImageDescriptor& surface() const { return surface_; }

 private:
  std::uint32_t DropsChanged();
  std::uint32_t ViewChanged();

  RainDropSettings drops_;
  RainViewSettings view_;
  std::unique_ptr<NCRainGenerator> generator_;
  ImageDescriptor surface_;
  // What the surface holds: the lines the last Paint drew.
  RainLineLayer painted_;
  std::vector<RainLine> lines_;
  std::uint32_t mask_ = 0xFFFFFFFF;
  std::uint32_t mask_stamp_ = 0;
};

// The rain-screen pool's class: a screen of the asked size, or none when the size is refused.
DisplayObjectClass MakeRainScreenObjectClass();

}  // namespace kve
