/*
 * Checks the arguments of the two displacement warps, gathers them into a run record and passes
 * that to a scalar or SSE2 kernel. The vector warp first settles its mode from the level and the
 * second map, then offers the rows to the job pool, where RunBand runs the kernel on a copy of the
 * record for each band. When nothing was split, the same kernel covers the whole destination in
 * the calling thread. The distance warp always runs in one call, after WindowOrigin has turned the
 * window's pixel pointer into a position inside the whole source.
 */
#include "graphics/warps/displacement_warps.h"

#include <cstdint>

#include "graphics/band_job.h"
#include "graphics/image_library.h"
#include "graphics/image_result.h"

namespace kve {
namespace {

VectorWarpKernel VectorRowsOf(KernelForm form) {
  return form == KernelForm::kScalar ? ScalarVectorWarp() : Sse2VectorWarp();
}

// Shared by the bands and only read by them. Both this record and the run it points to live on the
// stack of DisplaceThroughVectorMaps, so they must outlast the last band.
struct BandParameters {
  const VectorWarpRun* run;
  VectorWarpKernel kernel;
};

// A band reads the whole source: its bounds are the whole source's, moved up by the rows above
// the band.
std::uint32_t RunBand(void* job_pointer) {
  auto* job = static_cast<BandJob*>(job_pointer);
  const auto& parameters = *static_cast<const BandParameters*>(job->parameters);
  PixelRect bounds;
  const ImageDescriptor* band = FetchNextBand(&bounds, sizeof bounds, job);
  if (band == nullptr) return 0;
  // Mode, level and interpolation come from the shared run; only the images and bounds are
  // replaced, and in a copy, so bands do not disturb each other.
  VectorWarpRun run = *parameters.run;
  run.destination = band[0];
  run.source = band[1];
  run.map = band[2];
  // A fourth image is handed over only for a morph, so band[3] must not be read in the other
  // modes.
  if (run.mode == VectorMode::kMorph) run.second = band[3];
  run.bounds = bounds;
  parameters.kernel(run);
  return 1;
}

bool SameSize(const ImageDescriptor& a, const ImageDescriptor& b) {
  return a.width == b.width && a.height == b.height;
}

// The window's position inside the whole source, from its pixel pointer: false when it does not
// lie inside the whole source with the same pitch and format.
bool WindowOrigin(const ImageDescriptor& window, const ImageDescriptor& whole, std::int64_t* x,
                  std::int64_t* y) {
  // The divisions below need a positive pitch, and the caller turns it into whole pixels, which is
  // exact only for a multiple of 4.
  if (window.format != whole.format || window.pitch != whole.pitch || whole.pitch <= 0 ||
      whole.pitch % 4 != 0) {
    return false;
  }
  const auto start = reinterpret_cast<std::uintptr_t>(whole.pixels);
  const auto at = reinterpret_cast<std::uintptr_t>(window.pixels);
  // Tested before the subtraction, which is unsigned and would wrap to a huge offset.
  if (at < start) return false;
  const std::uint64_t offset = at - start;
  const auto pitch = static_cast<std::uint64_t>(whole.pitch);
  // The window must start on a pixel boundary. With a pitch of 400, offset 1220 is row 3 with 20
  // bytes left over, hence column 5.
  if (offset % pitch % 4 != 0) return false;
  const std::uint64_t row = offset / pitch;
  const std::uint64_t column = offset % pitch / 4;
  if (column + window.width > whole.width || row + window.height > whole.height) return false;
  *x = static_cast<std::int64_t>(column);
  *y = static_cast<std::int64_t>(row);
  return true;
}

}  // namespace

std::uint32_t DisplaceThroughVectorMaps(const ImageDescriptor& destination,
                                        const ImageDescriptor& source, const ImageDescriptor& map,
                                        const ImageDescriptor* second_map, std::uint32_t level,
                                        bool interpolate, KernelForm form) {
  if (level > 256) return kImageLevelTooHigh;
  if (map.format != kPixelVector || map.width < destination.width ||
      map.height < destination.height) {
    return kImageVectorMapSize;
  }
  // Checked even at level 0, where the second map's offsets go unused.
  if (second_map != nullptr &&
      (second_map->format != kPixelVector || !SameSize(*second_map, map))) {
    return kImageSecondMapSize;
  }
  if (destination.format != source.format) return kImagePairNotAllowed;
  // Equal formats that the warps do not handle count as success, with the destination left
  // untouched.
  if (source.format != kPixel24 && source.format != kPixel32) return kImageOk;

  // Starts as a full-strength warp by the first map. Level 256 without a second map, and level 0
  // with one, keep it that way.
  VectorWarpRun run{destination, source, map, {}, {}, VectorMode::kFull, 0, interpolate};
  RectFromDescriptor(&run.bounds, source);
  if (second_map == nullptr) {
    if (level == 0) {
      CopyRows(destination, source);
      return kImageOk;
    }
    if (level < 256) {
      run.mode = VectorMode::kScaled;
      run.level = static_cast<std::int32_t>(level);
    }
  } else if (level == 256) {
    // A morph at 256 is the second map alone, so it takes the first map's place and the cheaper
    // full mode serves.
    run.map = *second_map;
  } else if (level != 0) {
    run.mode = VectorMode::kMorph;
    run.second = *second_map;
    run.level = static_cast<std::int32_t>(level);
  }
  const VectorWarpKernel kernel = VectorRowsOf(form);
  // The order must match the indices RunBand reads. The map comes from the run, not from the
  // argument, because it may have been swapped above.
  const ImageDescriptor inputs[4] = {run.destination, run.source, run.map, run.second};
  const BandParameters parameters{&run, kernel};
  if (RunBandParallel(RunBand, inputs, run.mode == VectorMode::kMorph ? 4 : 3, destination,
                      kBandTableRect, &run.bounds, &parameters, kSplitRows)) {
    return kImageOk;
  }
  kernel(run);
  return kImageOk;
}

std::uint32_t DisplaceThroughDistanceMap(const ImageDescriptor& destination,
                                         const ImageDescriptor& window,
                                         const ImageDescriptor& whole, const ImageDescriptor& map,
                                         const std::uint32_t* factors, std::uint32_t factor_count,
                                         bool interpolate, KernelForm form) {
  if (map.format != kPixelVectorDistance || !SameSize(map, destination)) {
    return kImageVectorMapSize;
  }
  if (destination.format != window.format) return kImagePairNotAllowed;
  if (window.format != kPixel24 && window.format != kPixel32) return kImageOk;
  DistanceWarpRun run{};
  if (!WindowOrigin(window, whole, &run.origin_x, &run.origin_y)) return kImageVectorMapSize;
  run.destination = destination;
  run.map = map;
  run.window = window.pixels;
  run.pitch = whole.pitch / 4;
  run.whole_width = whole.width;
  run.whole_height = whole.height;
  run.factors = factors;
  // A null table gets a count of 0, which puts every distance index past its end and so never
  // reads the pointer.
  run.factor_count = factors != nullptr ? factor_count : 0;
  // Any switch value other than 1 selects linear indexing.
  run.wrap_rows = GetDisplacementSwitch() != 1;
  run.interpolate = interpolate;
  (form == KernelForm::kScalar ? ScalarDistanceWarp() : Sse2DistanceWarp())(run);
  return kImageOk;
}

}  // namespace kve
