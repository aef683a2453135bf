// NCPainter32: draws into a 32-bit pixel area through a clip rectangle: fills the clip with the
// fill colour and draws one-pixel lines in the pen colour, each pixel written whole (no
// blending). Coordinates are 64-bit so that far line ends cost nothing and never overflow.
#pragma once

#include <cstdint>

#include "display/objects/rain/line_steps.h"
#include "graphics/image_descriptor.h"

namespace kve {

class NCPainter {
 public:
  virtual ~NCPainter() = default;
  // The old clip goes to old (when given); left and top below 0 become 0, right and bottom are
  // limited to the last column and row.
  virtual void SetClipRect(PixelRect* old, std::int32_t left, std::int32_t top, std::int32_t right,
                           std::int32_t bottom) = 0;
  virtual void FillClip() = 0;
  virtual void DrawLine(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) = 0;
  virtual std::uint32_t GetWidth() const = 0;
  virtual std::uint32_t GetHeight() const = 0;
};

class NCPainter32 final : public NCPainter {
 public:
  // False for null pixels or rows shorter than the width; the clip becomes the whole area.
  bool Attach(std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::int32_t pitch);
  void SetPenColour(std::uint32_t colour) { pen_ = colour; }
  void SetFillColour(std::uint32_t colour) { fill_ = colour; }

  void SetClipRect(PixelRect* old, std::int32_t left, std::int32_t top, std::int32_t right,
                   std::int32_t bottom) override;
  void FillClip() override;
  // The major axis is stepped one pixel at a time (|delta| + 1 pixels) while the other
  // coordinate advances by a 20.12 slope; the part outside the clip is skipped. An end beyond
  // 2^48 in either axis draws nothing.
  void DrawLine(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) override;
  // DrawLine in two halves: the steps of the line inside the clip (false: none, or nothing
  // attached), and drawing steps found so (or a part of them) in the pen colour.
  bool FindSteps(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                 LineSteps* steps) const;
  void DrawSteps(const LineSteps& steps) { PlotLineSteps(pixels_, pitch_, steps, pen_); }
  std::uint32_t GetWidth() const override { return width_; }
  std::uint32_t GetHeight() const override { return height_; }

 private:
  PixelRect clip_{0, 0, -1, -1};
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::uint8_t* pixels_ = nullptr;
  std::int32_t pitch_ = 0;
  std::uint32_t pen_ = 0;
  std::uint32_t fill_ = 0xFF000000;
};

}  // namespace kve
