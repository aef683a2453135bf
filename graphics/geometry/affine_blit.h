// The affine blit: a source drawn into a destination turned by any angle and scaled along the
// source's own axes, by inverse mapping in 16.16 fixed point with nearest or bilinear sampling.
// AffineBlit replaces the destination (optionally darkened by a level); AffineBlitOver draws over
// a 24-bit destination by the source's alpha or a cross-fade level. A transform that is an exact
// integral copy goes to the ordinary copy and compose routines instead. The stretch of a source
// range and the rotate-and-zoom entry points build on AffineBlit.
//
// Positions and scales are 16.16; angles are in 1/65536 degree and turn the drawn image
// counter-clockwise on the screen. Samples outside the source count as 0 in all four bytes.
// Results: 0 done (also when a format pair has no kernel), 1 formats differ (entry points that
// check it), 19 a zero scale, 20 a stretch range below two pixels.
#pragma once

#include <cstdint>

#include "graphics/image_descriptor.h"
#include "graphics/kernels/kernel_form.h"

namespace kve {

// The source position of destination pixel (x, y) is (uo + x du/dx + y du/dy,
// vo + x dv/dx + y dv/dy) in wrapping 32-bit 16.16 arithmetic.
struct AffineMapping {
  std::int32_t uo = 0, vo = 0;
  std::int32_t du_dx = 0, dv_dx = 0;
  std::int32_t du_dy = 0, dv_dy = 0;
};

// The mapping that sends the destination anchor onto the source anchor, turned by the angle and
// scaled by (scale x, scale y) along the source's axes. Values beyond 16.16 clamp.
void BuildAffineMapping(AffineMapping* mapping, std::int32_t destination_x,
                        std::int32_t destination_y, std::int32_t source_x, std::int32_t source_y,
                        std::int32_t angle, std::uint32_t scale_x, std::uint32_t scale_y);

// 1 when the blit is an exact copy of a window of the source (integral anchors, a whole number
// of turns, unit scales, the destination wholly covered); the window is written when asked.
std::uint32_t GetTrivialBlitWindow(ImageDescriptor* window, const ImageDescriptor& destination,
                                   std::int32_t destination_x, std::int32_t destination_y,
                                   const ImageDescriptor& source, std::int32_t source_x,
                                   std::int32_t source_y, std::int32_t angle, std::uint32_t scale_x,
                                   std::uint32_t scale_y);

// Equal formats 1 or 2: level 0 the sample, 1-255 the colour darkened by (256 - level) / 256,
// 256 and above clears the destination; source 1 onto destination 2: darkened colour with alpha
// 0xFF where the source lands (soft at its edges). The whole destination is written, outside
// pixels as 0. Other pairs draw nothing. parallel offers the rows to the image job pool.
std::uint32_t AffineBlit(const ImageDescriptor& destination, std::int32_t destination_x,
                         std::int32_t destination_y, const ImageDescriptor& source,
                         std::int32_t source_x, std::int32_t source_y, std::int32_t angle,
                         std::uint32_t scale_x, std::uint32_t scale_y, std::uint32_t level,
                         bool interpolate, bool parallel, KernelForm form = KernelForm::kSse2);
// Onto a 24-bit destination: a 24-bit source at level 0 replaces it (0 outside), at 1-255 is
// cross-faded with it (outside counts as black); a 32-bit source at 0-255 is drawn by its alpha
// held back by the level (outside leaves the destination). Level 256 and above draws nothing.
std::uint32_t AffineBlitOver(const ImageDescriptor& destination, std::int32_t destination_x,
                             std::int32_t destination_y, const ImageDescriptor& source,
                             std::int32_t source_x, std::int32_t source_y, std::int32_t angle,
                             std::uint32_t scale_x, std::uint32_t scale_y, std::uint32_t level,
                             bool interpolate, bool parallel, KernelForm form = KernelForm::kSse2);

// The same blits into a part of a larger frame whose top-left pixel is (part left, part top) of
// the frame; the anchors stay relative to the destination. Every part samples exactly the
// positions that one blit of the whole frame would, so a frame drawn part by part (in bands)
// equals the frame drawn at once.
std::uint32_t AffineBlitPart(const ImageDescriptor& destination, std::int32_t part_left,
                             std::int32_t part_top, std::int32_t destination_x,
                             std::int32_t destination_y, const ImageDescriptor& source,
                             std::int32_t source_x, std::int32_t source_y, std::int32_t angle,
                             std::uint32_t scale_x, std::uint32_t scale_y, std::uint32_t level,
                             bool interpolate, bool parallel, KernelForm form = KernelForm::kSse2);
std::uint32_t AffineBlitOverPart(const ImageDescriptor& destination, std::int32_t part_left,
                                 std::int32_t part_top, std::int32_t destination_x,
                                 std::int32_t destination_y, const ImageDescriptor& source,
                                 std::int32_t source_x, std::int32_t source_y, std::int32_t angle,
                                 std::uint32_t scale_x, std::uint32_t scale_y, std::uint32_t level,
                                 bool interpolate, bool parallel,
                                 KernelForm form = KernelForm::kSse2);

// The exact-copy path: level 0 the converting copy, other levels with equal formats 1 or 2
// DarkenCopyRows; anything else draws nothing.
void CopyWindowWithLevel(const ImageDescriptor& destination, const ImageDescriptor& window,
                         std::uint32_t level, KernelForm form = KernelForm::kSse2);
// Every colour byte b becomes (b x (256 - level)) >> 8 and the fourth byte is copied, over the
// area both images cover. Levels above 256 act as 256.
void DarkenCopyRows(const ImageDescriptor& destination, const ImageDescriptor& source,
                    std::uint32_t level, KernelForm form = KernelForm::kSse2);

// Stretches the source range (16.16 position and size in source pixels) onto the whole
// destination with bilinear sampling, pixel centres aligned when shrinking.
std::uint32_t StretchImageRange(const ImageDescriptor& destination, const ImageDescriptor& source,
                                std::int32_t range_x, std::int32_t range_y,
                                std::int32_t range_width, std::int32_t range_height,
                                std::uint32_t scale_x, std::uint32_t scale_y);
// Turns and zooms the source about its anchor, placed at the destination's centre (nearest).
std::uint32_t RotateZoomImage(const ImageDescriptor& destination, const ImageDescriptor& source,
                              std::uint32_t scale, std::int32_t angle, std::int32_t source_x,
                              std::int32_t source_y);
// RotateZoomImage about the source's centre.
std::uint32_t RotateZoomAboutCentre(const ImageDescriptor& destination,
                                    const ImageDescriptor& source, std::uint32_t scale,
                                    std::int32_t angle);

}  // namespace kve
