/*
 * Validates a map generator's target bitmap and narrows computed offsets to 16 bits.
 */
#include "graphics/bodies/map_targets.h"

#include <cmath>

#include "graphics/bodies/body_bitmaps.h"

namespace kve {

ResultCode LookUpMapTarget(std::uint32_t target, std::uint32_t format, ImageDescriptor* map) {
  if (!LookUpBitmap(target, map)) return kMapTargetMissing;
  if (map->format != format || map->width == 0 || map->height == 0) return kMapTargetUnfit;
  return kResultOk;
}

std::int16_t ClampOffset(double v) {
  // NaN fails both comparisons below and would otherwise reach the integer cast, where its result
  // is undefined.
  if (std::isnan(v)) return 0;
  if (v <= -32768.0) return -32768;
  if (v >= 32767.0) return 32767;
  return static_cast<std::int16_t>(std::trunc(v));
}

}  // namespace kve
