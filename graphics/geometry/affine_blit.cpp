/*
 * Draws a turned and scaled source by finding, for each destination pixel, the source position it
 * comes from. The public blits funnel into Blit, which first tries an exact window copy, then
 * picks a kernel from the operation, formats and level, and finally fills an AffineRun for the row
 * kernels. BuildAffineMapping supplies the start position and the steps per column and row. The
 * stretch and rotate-and-zoom entry points only work out anchors and scales before calling
 * AffineBlit. A format pair without a kernel leaves the destination alone and still reports
 * success.
 */
#include "graphics/geometry/affine_blit.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "graphics/compose.h"
#include "graphics/geometry/affine_kernels.h"
#include "graphics/geometry/clamped_conversions.h"
#include "graphics/image_result.h"
#include "graphics/row_bands.h"

namespace kve {
namespace {

// 360 x 65536, a whole turn in the angle unit.
constexpr std::int32_t kFullTurn = 0x1680000;
constexpr std::uint32_t kUnitScale = 0x10000;
constexpr double kAngleUnits = 11796480.0;  // 180 x 65536

enum class Operation : std::uint8_t { kReplace, kOver };

// The kernel that draws a general (not exact-copy) blit, or none.
struct KernelChoice {
  // With draws and clears both false the blit does nothing, which is the default for unsupported
  // pairs.
  bool draws = false;
  bool clears = false;
  AffineKernel kernel = AffineKernel::kPlain;
};

// Depends on formats and level only; the geometry has been dealt with before. Replacing at 256 or
// more asks for a clear, while drawing over at such a level asks for nothing.
KernelChoice ChooseKernel(Operation operation, const ImageDescriptor& destination,
                          const ImageDescriptor& source, std::uint32_t level) {
  const std::uint32_t d = destination.format;
  const std::uint32_t s = source.format;
  if (operation == Operation::kReplace) {
    if (d == s && (d == kPixel24 || d == kPixel32)) {
      if (level >= 256) return {false, true, AffineKernel::kPlain};
      return {true, false, level == 0 ? AffineKernel::kPlain : AffineKernel::kDarken};
    }
    // Has no level test: at 256 and above the kernel still runs, with a darken factor of 0,
    // instead of clearing the destination.
    if (s == kPixel24 && d == kPixel32) return {true, false, AffineKernel::kConvert};
    return {};
  }
  if (d != kPixel24 || level >= 256) return {};
  if (s == kPixel24) {
    return {true, false, level == 0 ? AffineKernel::kPlain : AffineKernel::kCrossFade};
  }
  if (s == kPixel32) return {true, false, AffineKernel::kAlpha};
  return {};
}

AffineRowsKernel RowsOf(KernelForm form) {
  return form == KernelForm::kScalar ? ScalarAffineRows() : Sse2AffineRows();
}

// The shared body of the four public blits. The order matters: zero scales are refused before the
// mapping divides by them, and the exact copy is tried before a kernel is chosen. The anchors are
// relative to the destination even for a part, so the exact-copy test needs no part offset.
std::uint32_t Blit(Operation operation, const ImageDescriptor& destination,
                   std::int32_t destination_x, std::int32_t destination_y,
                   const ImageDescriptor& source, std::int32_t source_x, std::int32_t source_y,
                   std::int32_t angle, std::uint32_t scale_x, std::uint32_t scale_y,
                   std::uint32_t level, bool interpolate, bool parallel, KernelForm form,
                   std::int32_t part_left = 0, std::int32_t part_top = 0) {
  if (scale_x == 0 || scale_y == 0) return kImageZeroScale;
  if (destination.width == 0 || destination.height == 0) return kImageOk;
  ImageDescriptor window;
  // A converting exact copy at a level other than 0 would draw nothing, while the general path
  // draws the darkened source: that case keeps to the general path.
  const bool converting_level = operation == Operation::kReplace && source.format == kPixel24 &&
                                destination.format == kPixel32 && level != 0;
  if (!converting_level &&
      GetTrivialBlitWindow(&window, destination, destination_x, destination_y, source, source_x,
                           source_y, angle, scale_x, scale_y)) {
    if (operation == Operation::kReplace) {
      CopyWindowWithLevel(destination, window, level, form);
    } else {
      ComposeBitmap(destination, window, kComposeTransparent, level, false);
    }
    return kImageOk;
  }
  const KernelChoice choice = ChooseKernel(operation, destination, source, level);
  if (choice.clears) {
    ClearRect(destination, nullptr);
    return kImageOk;
  }
  if (!choice.draws) return kImageOk;

  AffineRun run;
  run.destination = destination;
  run.source = source;
  // The mapping of the whole frame, moved to the part's top-left in exact wrapping arithmetic.
  const auto shift = [](std::int32_t pixels) {
    // Shifted as unsigned because left-shifting a large pixel count as signed could overflow.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(pixels) << 16);
  };
  BuildAffineMapping(&run.mapping, destination_x + shift(part_left),
                     destination_y + shift(part_top), source_x, source_y, angle, scale_x, scale_y);
  const auto step = [](std::int32_t base, std::int32_t pixels, std::int32_t delta) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(base) +
                                     static_cast<std::uint32_t>(pixels) *
                                         static_cast<std::uint32_t>(delta));
  };
  AffineMapping& m = run.mapping;
  // The mapping is rounded once for the whole frame and then moved by whole multiples of its
  // rounded steps. A part starting at row 64 thus begins at uo + 64 x du_dy, exactly where the
  // frame's own row 64 begins. Rounding a mapping anchored at the part instead could shift its
  // samples slightly and show a seam between bands.
  m.uo = step(step(m.uo, part_left, m.du_dx), part_top, m.du_dy);
  m.vo = step(step(m.vo, part_left, m.dv_dx), part_top, m.dv_dy);
  run.kernel = choice.kernel;
  run.bilinear = interpolate;
  // Capped so that 256 - l cannot wrap below zero. Level 64 gives darken 192 and fade 32; level
  // 300 acts as 256 and gives 0 and 128.
  const std::uint32_t l = std::min<std::uint32_t>(level, 256);
  run.darken = static_cast<std::uint16_t>(256 - l);
  run.fade = static_cast<std::uint16_t>(l >> 1);
  // Each entry is its index scaled down by the level: at level 64, entry 64 is (64 x 192) >> 8 =
  // 48. The last index counts as 128 so that level 0 reaches the full weight of 128 rather than
  // 127.
  for (std::uint32_t k = 0; k < 128; ++k) {
    run.weights[k] = static_cast<std::uint16_t>(((k == 127 ? 128 : k) * (256 - l)) >> 8);
  }
  const AffineRowsKernel rows = RowsOf(form);
  // If the bands are not run, the same run is drawn whole on the calling thread.
  if (parallel && RunRowBands(rows, run)) return kImageOk;
  rows(run);
  return kImageOk;
}

}  // namespace

// Both scales must be non-zero, since they are divisors here; the blits check this first. At unit
// scale and a 90 degree angle the steps are du_dx 0, dv_dx 65536, du_dy -65536 and dv_dy 0, so
// moving one pixel right in the destination moves one row down in the source.
void BuildAffineMapping(AffineMapping* mapping, std::int32_t destination_x,
                        std::int32_t destination_y, std::int32_t source_x, std::int32_t source_y,
                        std::int32_t angle, std::uint32_t scale_x, std::uint32_t scale_y) {
  constexpr double kPi = std::numbers::pi;
  const double t = -((angle * kPi) / kAngleUnits);
  const double c = std::cos(t);
  const double s = std::sin(t);
  // A quarter turn on from t gives the step per row: cos(t2) is -sin(t) and sin(t2) is cos(t).
  const double t2 = t + kPi / 2;
  constexpr double kToPixels = 1.0 / 65536;
  const double x = destination_x * kToPixels;
  const double y = destination_y * kToPixels;
  const double bx = source_x * kToPixels;
  const double by = source_y * kToPixels;
  // Source pixels per destination pixel, the inverse of the scale: 0x20000 (twice the size) gives
  // 0.5, hence a du_dx of 32768 when nothing is turned.
  const double ix = 65536.0 / scale_x;
  const double iy = 65536.0 / scale_y;
  // The turned and scaled destination anchor is subtracted from the source anchor, so that
  // stepping from pixel (0, 0) to the destination anchor arrives at the source anchor.
  mapping->uo = TruncateToInt32((((-x) * c - y * s) * ix + bx) * 65536.0);
  mapping->vo = TruncateToInt32((by - ((-x) * s + y * c) * iy) * 65536.0);
  mapping->du_dx = TruncateToInt32(ix * c * 65536.0);
  mapping->dv_dx = TruncateToInt32(iy * s * (-65536.0));
  mapping->du_dy = TruncateToInt32(std::cos(t2) * ix * (-65536.0));
  mapping->dv_dy = TruncateToInt32(std::sin(t2) * iy * 65536.0);
}

std::uint32_t GetTrivialBlitWindow(ImageDescriptor* window, const ImageDescriptor& destination,
                                   std::int32_t destination_x, std::int32_t destination_y,
                                   const ImageDescriptor& source, std::int32_t source_x,
                                   std::int32_t source_y, std::int32_t angle, std::uint32_t scale_x,
                                   std::uint32_t scale_y) {
  // OR-ing the four values tests all their fractions at once; a single half-pixel anchor rules out
  // the exact copy.
  if (((destination_x | destination_y | source_x | source_y) & 0xFFFF) != 0) return 0;
  // The remainder is also 0 for negative whole turns, so -360 degrees counts as unturned.
  if (angle % kFullTurn != 0) return 0;
  if (scale_x != kUnitScale || scale_y != kUnitScale) return 0;
  // The destination's rect moved into the source's coordinates must lie inside the source.
  const std::int64_t left = std::int64_t{source_x >> 16} - (destination_x >> 16);
  // Widened to 64 bits so that the sums with width and height below cannot overflow. A source
  // anchor at row 10 and a destination anchor at row 4 give top 6, so a destination 100 rows high
  // needs at least 106 source rows.
  const std::int64_t top = std::int64_t{source_y >> 16} - (destination_y >> 16);
  if (destination.width == 0 || destination.height == 0) return 0;
  if (left < 0 || top < 0 || left + destination.width > source.width ||
      top + destination.height > source.height) {
    return 0;
  }
  if (window != nullptr) {
    *window = source;
    // The rect's right and bottom edges are inclusive, hence the - 1; the empty destination was
    // turned away above because it would put the right edge before the left.
    const PixelRect rect{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                         static_cast<std::int32_t>(left + destination.width - 1),
                         static_cast<std::int32_t>(top + destination.height - 1)};
    ClipDescriptorToRect(window, rect);
  }
  return 1;
}

std::uint32_t AffineBlit(const ImageDescriptor& destination, std::int32_t destination_x,
                         std::int32_t destination_y, const ImageDescriptor& source,
                         std::int32_t source_x, std::int32_t source_y, std::int32_t angle,
                         std::uint32_t scale_x, std::uint32_t scale_y, std::uint32_t level,
                         bool interpolate, bool parallel, KernelForm form) {
  return Blit(Operation::kReplace, destination, destination_x, destination_y, source, source_x,
              source_y, angle, scale_x, scale_y, level, interpolate, parallel, form);
}

std::uint32_t AffineBlitOver(const ImageDescriptor& destination, std::int32_t destination_x,
                             std::int32_t destination_y, const ImageDescriptor& source,
                             std::int32_t source_x, std::int32_t source_y, std::int32_t angle,
                             std::uint32_t scale_x, std::uint32_t scale_y, std::uint32_t level,
                             bool interpolate, bool parallel, KernelForm form) {
  return Blit(Operation::kOver, destination, destination_x, destination_y, source, source_x,
              source_y, angle, scale_x, scale_y, level, interpolate, parallel, form);
}

std::uint32_t AffineBlitPart(const ImageDescriptor& destination, std::int32_t part_left,
                             std::int32_t part_top, std::int32_t destination_x,
                             std::int32_t destination_y, const ImageDescriptor& source,
                             std::int32_t source_x, std::int32_t source_y, std::int32_t angle,
                             std::uint32_t scale_x, std::uint32_t scale_y, std::uint32_t level,
                             bool interpolate, bool parallel, KernelForm form) {
  return Blit(Operation::kReplace, destination, destination_x, destination_y, source, source_x,
              source_y, angle, scale_x, scale_y, level, interpolate, parallel, form, part_left,
              part_top);
}

std::uint32_t AffineBlitOverPart(const ImageDescriptor& destination, std::int32_t part_left,
                                 std::int32_t part_top, std::int32_t destination_x,
                                 std::int32_t destination_y, const ImageDescriptor& source,
                                 std::int32_t source_x, std::int32_t source_y, std::int32_t angle,
                                 std::uint32_t scale_x, std::uint32_t scale_y, std::uint32_t level,
                                 bool interpolate, bool parallel, KernelForm form) {
  return Blit(Operation::kOver, destination, destination_x, destination_y, source, source_x,
              source_y, angle, scale_x, scale_y, level, interpolate, parallel, form, part_left,
              part_top);
}

void CopyWindowWithLevel(const ImageDescriptor& destination, const ImageDescriptor& window,
                         std::uint32_t level, KernelForm form) {
  // Only level 0 may convert between formats; the darkening copy needs equal ones.
  if (level == 0) {
    CopyConvertPixels(destination, window, 0);
  } else if (destination.format == window.format &&
             (window.format == kPixel24 || window.format == kPixel32)) {
    DarkenCopyRows(destination, window, level, form);
  }
}

void DarkenCopyRows(const ImageDescriptor& destination, const ImageDescriptor& source,
                    std::uint32_t level, KernelForm form) {
  // The row kernels work on four-byte pixels; anything else is left undrawn without an error.
  if (destination.bytes_per_pixel != 4 || source.bytes_per_pixel != 4) return;
  ImageDescriptor d = destination;
  ImageDescriptor s = source;
  d.width = s.width = std::min(d.width, s.width);
  d.height = s.height = std::min(d.height, s.height);
  // Capped first, since 256 minus a larger unsigned level would wrap to a huge factor. Level 64
  // gives 192, which turns a colour byte of 200 into (200 x 192) >> 8 = 150.
  const std::uint32_t darken = 256 - std::min<std::uint32_t>(level, 256);
  (form == KernelForm::kScalar ? ScalarDarkenRows() : Sse2DarkenRows())(d, s, darken);
}

// The range only decides the source anchor, its middle; the scales alone decide how much source is
// covered, so callers must pass scales that match the range and destination sizes.
std::uint32_t StretchImageRange(const ImageDescriptor& destination, const ImageDescriptor& source,
                                std::int32_t range_x, std::int32_t range_y,
                                std::int32_t range_width, std::int32_t range_height,
                                std::uint32_t scale_x, std::uint32_t scale_y) {
  if (range_width < 0x20000 || range_height < 0x20000) return kImageStretchTooSmall;
  if (scale_x == 0 || scale_y == 0) return kImageZeroScale;
  if (destination.format != source.format) return kImagePairNotAllowed;
  // A shrinking stretch moves the anchor so that destination pixel centres land on source pixel
  // centres.
  const auto centring = [](std::uint32_t scale) -> std::uint32_t {
    // At half size (0x8000) the shift is 32768 / 32768 - 0.5 = 0.5 source pixel, so each bilinear
    // sample falls midway between two source pixels. At a quarter (0x4000) it is 1.5. Unit scale
    // and enlargements need no shift.
    if (scale >= kUnitScale) return 0;
    return static_cast<std::uint32_t>(TruncateToInt32((32768.0 / scale - 0.5) * 65536.0));
  };
  const std::uint32_t anchor_x = static_cast<std::uint32_t>(range_x) +
                                 (static_cast<std::uint32_t>(range_width) >> 1) + centring(scale_x);
  const std::uint32_t anchor_y = static_cast<std::uint32_t>(range_y) +
                                 (static_cast<std::uint32_t>(range_height) >> 1) +
                                 centring(scale_y);
  // Shifting the size by 15 gives half of it in 16.16: a width of 640 puts the anchor at 320.0.
  return AffineBlit(destination, static_cast<std::int32_t>(destination.width << 15),
                    static_cast<std::int32_t>(destination.height << 15), source,
                    static_cast<std::int32_t>(anchor_x), static_cast<std::int32_t>(anchor_y), 0,
                    scale_x, scale_y, 0, true, true);
}

// One scale serves both axes, so the source keeps its proportions. The zero scale is tested ahead
// of the formats and so decides the result when both are wrong.
std::uint32_t RotateZoomImage(const ImageDescriptor& destination, const ImageDescriptor& source,
                              std::uint32_t scale, std::int32_t angle, std::int32_t source_x,
                              std::int32_t source_y) {
  if (scale == 0) return kImageZeroScale;
  if (destination.format != source.format) return kImagePairNotAllowed;
  return AffineBlit(destination, static_cast<std::int32_t>(destination.width << 15),
                    static_cast<std::int32_t>(destination.height << 15), source, source_x, source_y,
                    angle, scale, scale, 0, false, true);
}

// An odd source size puts the centre on a half pixel: a width of 101 gives 50.5. Such a call takes
// the general path even when unturned at unit scale, because the exact copy needs whole-pixel
// anchors.
std::uint32_t RotateZoomAboutCentre(const ImageDescriptor& destination,
                                    const ImageDescriptor& source, std::uint32_t scale,
                                    std::int32_t angle) {
  return RotateZoomImage(destination, source, scale, angle,
                         static_cast<std::int32_t>(source.width << 15),
                         static_cast<std::int32_t>(source.height << 15));
}

}  // namespace kve
