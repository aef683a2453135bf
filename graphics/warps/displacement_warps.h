// Displacement warps: every destination pixel is fetched from the source at an offset read from
// a map image at the same position. DisplaceThroughVectorMaps reads vector maps (format 4: two
// i16 offsets in 1/16 pixel) and can morph between two of them; DisplaceThroughDistanceMap reads
// a vector-and-distance map (format 6) whose offsets are scaled by a per-distance factor table.
// Sampling is at the nearest pixel or bilinear; a sample outside the source is 0 in all four
// bytes. Both work on equal formats 1 or 2.
#pragma once

#include <cstdint>

#include "graphics/image_descriptor.h"
#include "graphics/kernels/kernel_form.h"

namespace kve {

// level 0 with no second map copies the source; 256 (or a second map at 0) displaces by the
// first map at full strength, a second map at 256 by the second map; levels between scale the
// first map or morph from the first map to the second. The rows are split over the image job
// pool when that pays, each band able to read the whole source.
// 3 level above 256; 12 first map not format 4 or smaller than the destination; 13 a second map
// not format 4 or not the first map's size; 1 formats differ; else 0.
std::uint32_t DisplaceThroughVectorMaps(const ImageDescriptor& destination,
                                        const ImageDescriptor& source, const ImageDescriptor& map,
                                        const ImageDescriptor* second_map, std::uint32_t level,
                                        bool interpolate, KernelForm form = KernelForm::kSse2);

// The displacement of a pixel is (vx x fx, vy x fy) / 65536 pixels, the factors (fx low, fy
// high, signed 16-bit halves) taken from the table at the map's distance index; an index past
// the table has factors 0. Positions are relative to the window, which must lie inside the whole
// source with the same pitch and format. With the displacement switch at 1 a sample is valid
// anywhere inside the whole source; at 0 (the default) positions are linear pixel indices into
// the whole source, so one that leaves a row sideways reads the neighbouring row.
// 12 map not format 6 or not the destination's size, or a window that does not lie inside the
// whole source; 1 formats differ; else 0.
std::uint32_t DisplaceThroughDistanceMap(const ImageDescriptor& destination,
                                         const ImageDescriptor& window,
                                         const ImageDescriptor& whole, const ImageDescriptor& map,
                                         const std::uint32_t* factors, std::uint32_t factor_count,
                                         bool interpolate, KernelForm form = KernelForm::kSse2);

// The rows of both warps in both forms.
enum class VectorMode : std::uint8_t { kFull, kScaled, kMorph };
struct VectorWarpRun {
  ImageDescriptor destination;
  ImageDescriptor source;
  ImageDescriptor map;
  ImageDescriptor second;  // kMorph only
  PixelRect bounds;        // readable source positions, relative to the source's top-left
  VectorMode mode;
  std::int32_t level;  // strength S or morph level L
  bool interpolate;
};
struct DistanceWarpRun {
  ImageDescriptor destination;
  ImageDescriptor map;
  const std::uint8_t* window;  // the window's top-left pixel
  std::int64_t pitch;          // in pixels
  std::int64_t origin_x, origin_y;
  std::int64_t whole_width, whole_height;
  const std::uint32_t* factors;
  std::uint32_t factor_count;
  bool wrap_rows;  // displacement switch 0
  bool interpolate;
};
using VectorWarpKernel = void (*)(const VectorWarpRun& run);
using DistanceWarpKernel = void (*)(const DistanceWarpRun& run);
VectorWarpKernel ScalarVectorWarp();
VectorWarpKernel Sse2VectorWarp();
DistanceWarpKernel ScalarDistanceWarp();
DistanceWarpKernel Sse2DistanceWarp();

}  // namespace kve
