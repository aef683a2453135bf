// What the generators of vector maps (format 4: two i16 offsets in 1/16 pixel) and
// vector-and-distance maps (format 6: three u16) share: the check of the target bitmap and the
// writing of one map pixel. Offsets computed in floating point are clamped to the i16 range
// before they are stored, so that no value outside it (or NaN) is ever converted.
#pragma once

#include <cstdint>
#include <cstring>

#include "foundation/engine/result_code.h"
#include "graphics/image_descriptor.h"

namespace kve {

inline constexpr ResultCode kMapTargetMissing = 0x80000001;
inline constexpr ResultCode kMapTargetUnfit = 0x80000003;

// 0 with the target's descriptor; 0x80000001 missing; 0x80000003 another format or a zero side.
ResultCode LookUpMapTarget(std::uint32_t target, std::uint32_t format, ImageDescriptor* map);

// trunc(v) kept to -32768..32767; NaN gives 0.
std::int16_t ClampOffset(double v);

// Stores (x, y) at pixel (i, j) of a format-4 map.
inline void SetVector(const ImageDescriptor& map, std::uint32_t i, std::uint32_t j, std::int16_t x,
                      std::int16_t y) {
  const std::int16_t pair[2] = {x, y};
  std::memcpy(map.Row(j) + 4 * std::size_t{i}, pair, 4);
}

// Stores (x, y, distance) at pixel (i, j) of a format-6 map.
inline void SetVectorDistance(const ImageDescriptor& map, std::uint32_t i, std::uint32_t j,
                              std::uint16_t x, std::uint16_t y, std::uint16_t distance) {
  const std::uint16_t triple[3] = {x, y, distance};
  std::memcpy(map.Row(j) + 6 * std::size_t{i}, triple, 6);
}

}  // namespace kve
