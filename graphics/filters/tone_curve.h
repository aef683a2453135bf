// Tone curves: per-channel lookup tables of a smooth curve through (0, 0), a via-point and
// (255, 255), kept by the graphics manager under ids that scripts choose, and the masked
// tone-curve blend that runs an image through one (tint toward grey, curve, overlay, level).
#pragma once

#include <cstdint>
#include <memory>

#include "graphics/image_descriptor.h"
#include "graphics/kernels/kernel_form.h"

namespace kve {

// The tables are laid out so that OR-ing one entry of each gives the packed pixel 0x00RRGGBB.
struct ToneCurve {
  std::uint32_t id = 0;
  std::uint32_t red[256] = {};    // output red for input k, << 16
  std::uint32_t green[256] = {};  // output green for input k, << 8
  std::uint32_t blue[256] = {};   // output blue for input k
  std::unique_ptr<ToneCurve> next;
};

// A curve's via-point; valid with 1 <= x <= 254 and y <= 255.
struct ToneCurvePoint {
  std::uint32_t x;
  std::uint32_t y;
};

// The graphics manager's curves, newest first. Changed only on the main thread, never while a
// band run reads them.
class ToneCurveList {
 public:
  ToneCurveList() = default;
  ~ToneCurveList();
  ToneCurveList(const ToneCurveList&) = delete;
  ToneCurveList& operator=(const ToneCurveList&) = delete;

  // Builds the curve of the id from via-points for red, green and blue (in that order),
  // replacing the tables of a curve with that id or adding a new one at the head: 0, or 22 when
  // a via-point is invalid (nothing changes then).
  std::uint32_t Build(std::uint32_t id, const ToneCurvePoint (&via_points)[3]);
  // 0, or 16 when no curve has the id.
  std::uint32_t Delete(std::uint32_t id);
  const ToneCurve* Find(std::uint32_t id) const;
  // Deletes every curve, from the head on.
  void Clear();

 private:
  ToneCurve* FindMutable(std::uint32_t id) const;

  std::unique_ptr<ToneCurve> head_;
};

// ToneCurveList::Build on the published graphics manager's list (16 while there is none).
std::uint32_t BuildToneCurve(std::uint32_t id, const ToneCurvePoint (&via_points)[3]);

// The blend's settings. mono_colour and overlay_colour are 0x00RRGGBB; op is 8 or 38 (the same
// blend).
struct ToneBlend {
  std::uint32_t mono_colour;
  std::uint32_t mono_level;
  const ToneCurve* curve;
  std::uint32_t overlay_colour;
  std::uint32_t level;
};

// Per colour channel c (m the mono level, t and k the mono and overlay colour's channel, L the
// level): Y = 29 blue + 151 green + 77 red; c1 = c + (((((Y x t) >> 16) - c) x (m >> 1)) >> 7);
// v = the curve's value of c1; o = (v x k) >> 7 for v <= 127, else
// 255 - (((255 - v) x (255 - k)) >> 7); result v + (((o - v) x (L >> 1)) >> 7). The fourth byte
// is the source's; on 32-bit images a pair of pixels whose alphas are both 0 (and a lone last
// pixel of alpha 0) become 0. Over the common area; with the parallel flag split into row bands.
// 0; 15 formats differ; 9 format neither 1 nor 2; 23 mono level above 256; 2 op neither 8 nor
// 38; 3 level above 256; 16 no curve.
std::uint32_t BlendThroughToneCurve(const ImageDescriptor& destination,
                                    const ImageDescriptor& source, std::uint32_t mono_colour,
                                    std::uint32_t mono_level, const ToneCurve* curve,
                                    std::uint32_t overlay_colour, std::uint32_t op,
                                    std::uint32_t level, bool parallel,
                                    KernelForm form = KernelForm::kSse2);
// The curve of the id from the published manager, blended band-parallel: 16 when no curve has
// the id, else BlendThroughToneCurve's code.
std::uint32_t ApplyToneCurve(const ImageDescriptor& destination, const ImageDescriptor& source,
                             std::uint32_t mono_colour, std::uint32_t mono_level,
                             std::uint32_t curve_id, std::uint32_t overlay_colour, std::uint32_t op,
                             std::uint32_t level);

// The row kernels of the blend, in both forms.
struct ToneBlendRows {
  void (*onto24)(std::uint8_t* destination, const std::uint8_t* source, std::uint32_t width,
                 const ToneBlend& blend);
  void (*onto32)(std::uint8_t* destination, const std::uint8_t* source, std::uint32_t width,
                 const ToneBlend& blend);
};
const ToneBlendRows& ScalarToneBlendRows();
const ToneBlendRows& Sse2ToneBlendRows();

}  // namespace kve
