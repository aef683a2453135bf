// Composing one image onto another: the dispatcher ComposeBitmap, which runs one kernel chosen by
// the operation code and the pair of pixel formats; the clipping front end ComposeAt; the
// two-source blend CrossFadeImages and its fused form ComposeCrossFade; the converting copy; and
// the format pairing test. Every kernel is exact integer arithmetic on 8-bit channels. Results
// are the small image codes of graphics/image_result.h.
#pragma once

#include <cstdint>

#include "graphics/image_descriptor.h"

namespace kve {

// Operation codes. 33-39 are 2-4 and 6-9 at 256 - level; 32 is 1 and 192 is 5.
enum ComposeOp : std::uint32_t {
  kComposeDraw = 0,         // source over destination by source alpha
  kComposeTransparent = 1,  // level = transparency
  kComposeAdd = 2,
  kComposeSubtract = 3,
  kComposeMultiply = 4,
  kComposeFadeBlack = 5,  // fade the source to black, then draw
  kComposeTransparentAlt = 32,
  kComposePunchOut = 64,  // clear destination pixels where the source has content
  kComposeClearOverlap = 65,
  kComposeCopy = 128,  // copy with format conversion
  kComposeFadeBlackAlt = 192,
  kComposeFadeWhite = 193,
  kComposeMix = 240,  // linear mix ignoring alpha; level weighs the destination
  kComposeChannelView = 255,
};

inline constexpr std::uint32_t kMaxComposeLevel = 256;

// A pair may be composed when both formats are equal, or for (dst, src) = (1, 2), (1, 3),
// (2, 1), (2, 3), (3, 2).
bool CanComposePair(std::uint32_t destination_format, std::uint32_t source_format);
// The same test with the screen format as destination.
bool CanComposeOntoScreen(const ImageDescriptor& source);

// Composes the source onto the destination's top-left area: 0 done (also when the pair has no
// kernel), 1 pair not allowed, 2 unknown operation, 3 level above 256. Only the area both
// descriptors cover is touched. With the parallel flag the rows are split over the image job
// pool when that pays.
std::uint32_t ComposeBitmap(const ImageDescriptor& destination, const ImageDescriptor& source,
                            std::uint32_t op, std::uint32_t level, bool parallel);
// The code ComposeBitmap gives for the pair of formats, the operation and the level, drawing
// nothing.
std::uint32_t CheckCompose(std::uint32_t destination_format, std::uint32_t source_format,
                           std::uint32_t op, std::uint32_t level);
// Places the source's top-left pixel at (x, y) of the destination (either may be negative) and
// composes the overlap, band-parallel unless the flag is cleared (work that already runs on a
// pool's worker): 4 when they do not overlap, else ComposeBitmap's code.
std::uint32_t ComposeAt(const ImageDescriptor& destination, std::int32_t x, std::int32_t y,
                        const ImageDescriptor& source, std::uint32_t op, std::uint32_t level,
                        bool parallel = true);
// Operation 128; the colour is used only for 8-bit sources.
std::uint32_t CopyConvertPixels(const ImageDescriptor& destination, const ImageDescriptor& source,
                                std::uint32_t colour);
// Operation 0.
std::uint32_t ComposeOver(const ImageDescriptor& destination, const ImageDescriptor& source);

// destination = a faded towards b by level (0 all a, 256 all b), over the area common to the
// three. 10 when the destination is neither format 1 nor 2, 9 when a or b has another format,
// 3 for a level above 256. The destination may be a itself.
std::uint32_t CrossFadeImages(const ImageDescriptor& destination, const ImageDescriptor& a,
                              const ImageDescriptor& b, std::uint32_t level, bool parallel);
// In one pass, what CrossFadeImages of two 32-bit images into a temporary followed by
// ComposeBitmap (destination, temporary, 1, level) gives on a 24-bit destination. 10 for another
// destination format, 9 when a or b is not 32-bit, 3 for a level or fade above 256; a level of
// 256 draws nothing.
std::uint32_t ComposeCrossFade(const ImageDescriptor& destination, const ImageDescriptor& a,
                               const ImageDescriptor& b, std::uint32_t fade, std::uint32_t level);

// Kernels that other parts of the library provide (ops 6-9, 193, 5 on 16-bit pixels, 255 at
// levels 0-3, 128 from 8 to 32 bits). A kernel gets the area both descriptors cover, the
// level (already turned to 256 - L for 36-39) and the colour of CopyConvertPixels. Until one is
// registered for an operation and pair, that pair draws nothing.
using ExternalComposeKernel = void (*)(const ImageDescriptor& destination,
                                       const ImageDescriptor& source, std::uint32_t level,
                                       std::uint32_t colour);
// op is 5, 6, 7, 8, 9, 128, 193 or 255; refused (false) for any other. Null removes.
bool RegisterComposeKernel(std::uint32_t op, std::uint32_t destination_format,
                           std::uint32_t source_format, ExternalComposeKernel kernel);

}  // namespace kve
