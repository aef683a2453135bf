// The bodies of the bitmap instructions that draw one numbered bitmap into another through a
// transform: the affine blits, the rotate-and-zoom about the centre, the 3-D quad, and the
// perspective projection of a logical point. Main thread; the drawing splits itself into bands.
#pragma once

#include <cstdint>

#include "foundation/engine/result_code.h"
#include "graphics/geometry/quad_transform.h"

namespace kve {

// AffineBlit (band-parallel) of the source anchor onto the destination anchor, turned and scaled:
// 0; 1 destination missing; 2 source missing; 3 a zero scale.
std::uint32_t AffineBlitBitmap(std::uint32_t destination, std::int32_t destination_x,
                               std::int32_t destination_y, std::uint32_t source,
                               std::int32_t source_x, std::int32_t source_y, std::int32_t angle,
                               std::uint32_t scale_x, std::uint32_t scale_y, std::uint32_t level,
                               bool interpolate);
// The same through AffineBlitOver.
std::uint32_t AffineBlitBitmapOver(std::uint32_t destination, std::int32_t destination_x,
                                   std::int32_t destination_y, std::uint32_t source,
                                   std::int32_t source_x, std::int32_t source_y, std::int32_t angle,
                                   std::uint32_t scale_x, std::uint32_t scale_y,
                                   std::uint32_t level, bool interpolate);
// RotateZoomAboutCentre with one zoom for both axes and an angle in 1/65536 degree: 0; 1; 2;
// 3 formats differ; 4 zero scale.
std::uint32_t RotateZoomBitmap(std::uint32_t destination, std::uint32_t source, std::uint32_t scale,
                               std::int32_t angle);
// DrawQuad3D of the source with the transform (the position where the anchor lands first), the op
// and the level: 0; 0x80000009 destination missing; 0x8000000A source missing.
ResultCode DrawBitmap3D(std::uint32_t destination, std::uint32_t source,
                        const QuadTransform& transform, std::uint32_t op, std::uint32_t level);
// out[0], out[1] = (x x Sx) >> 16, (y x Sy) >> 16 of point {x, y, z} (16.16), Sx and Sy the
// perspective scales of z at the two distances, in 64-bit arithmetic kept to 32 bits: 0.
ResultCode ProjectLogicalPoint(std::int32_t* out, const std::int32_t* point,
                               std::int32_t distance_x, std::int32_t distance_y);

}  // namespace kve
