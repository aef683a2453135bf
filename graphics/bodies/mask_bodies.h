// The bodies of the bitmap instructions that work with masks: a mask put into a bitmap's alpha,
// the masked (or cross-faded) transfer, the outline ring of a shape, the screen-sized alpha mask,
// and the two grey-level services. Main thread.
#pragma once

#include <cstdint>

#include "foundation/engine/result_code.h"

namespace kve {

inline constexpr std::uint32_t kNoMaskBitmap = 0xFFFFFFFF;

// The mask lies with its pixel (x, y) on the target's top-left pixel; over the overlap a 32-bit
// mask runs ApplyMask32 (level 0) and an 8-bit one ApplyMask, both from the target into itself.
// 0 (also for no overlap); 1 target missing; 2 mask missing; 3 mask neither 32-bit nor 8-bit.
std::uint32_t ApplyMaskToBitmap(std::uint32_t target, std::uint32_t mask, std::int32_t x,
                                std::int32_t y);
// With a mask bitmap, MaskedTransfer (no transparency, the mask over the source): its 1 -> 4,
// 3 -> 8, 4 -> 7, 7 -> 5, 8 -> 6, any other -> 9. Without one (the mask missing), the destination
// under the source placed at (x, y) fades toward the source by level / 256 (CrossFadeImages),
// 7 when they do not overlap. 0; 1; 2.
std::uint32_t MaskedTransferBitmap(std::uint32_t destination, std::int32_t x, std::int32_t y,
                                   std::uint32_t source, std::uint32_t mask, std::uint32_t shift,
                                   std::uint32_t level);
// Makes an 8-bit destination 16 pixels wider and higher than the source and draws the outline
// ring of the source's shape into it (DrawOutlineMask): 0; 0x80000009 the destination is the
// source or cannot be made; 0x8000000A source missing; 0x80000018 width outside 1..3;
// 0x80000011 source not 32-bit; 0xFFFFFFFF another refusal.
ResultCode CreateOutlineBitmap(std::uint32_t destination, std::uint32_t source,
                               std::uint32_t width);
// Makes an 8-bit destination of the screen's size holding the source's alpha with the source's
// top-left pixel at (x, y), mixed toward the mask's alpha by the level when a mask is given (mask
// kNoMaskBitmap for none), zero elsewhere (ExtractAlphaIntoMask): 0 (also when the extraction
// refuses the level); 0x80000009 the destination is the source or the mask, or cannot be made;
// 0x8000000A source missing; 0x8000000B mask missing; 0x8000000C source and mask differ in
// format.
ResultCode CreateScreenMaskBitmap(std::uint32_t destination, std::int32_t x, std::int32_t y,
                                  std::uint32_t source, std::uint32_t mask, std::uint32_t level);
// Every byte of an 8-bit bitmap becomes 255 minus itself: 0; 11 missing; 7 not 8-bit.
std::uint32_t InvertGrayBitmap(std::uint32_t bitmap);
// Makes an 8-bit destination of the source's size holding its grey level (LuminanceTo8; sources
// of formats 0 and 3, which it refuses, leave the destination zero): 0; 9 source missing; 10 the
// destination is the source or cannot be made.
std::uint32_t CreateGrayBitmap(std::uint32_t destination, std::uint32_t source);

}  // namespace kve
