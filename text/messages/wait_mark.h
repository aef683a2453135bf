// The wait mark: the frames of the animated mark that a message shows while it waits for input
// at its end, each a 32-bit copy of a bitmap taken when the frames are set (an empty frame for
// bitmap number 0xFFFFFFFF). With fewer than two frames there is no mark. Main thread only.
#pragma once

#include <cstdint>
#include <span>

#include "text/layout/owned_image.h"

namespace kve::messages {

inline constexpr std::uint32_t kNoBitmap = 0xFFFFFFFF;

// Frees the old frames and makes count new ones from the bitmap numbers (at least count of them
// are read). With count below 2 no frames are kept: 1. A missing bitmap or a copy that fails
// stops the copying: 0 with its number in *failing, the frames before it kept and the rest empty.
// 1 when every frame was made.
std::uint32_t SetMessageWaitMarkFrames(std::uint32_t count, std::span<const std::uint32_t> bitmaps,
                                       std::uint32_t* failing);
// Frees every frame (shutdown).
void FreeMessageWaitMark();
// The frames, empty without a mark.
std::span<const layout::OwnedImage> GetMessageWaitMarkFrames();
// The first frame's size; 0 without frames.
std::uint32_t GetWaitMarkFrameWidth();
std::uint32_t GetWaitMarkFrameHeight();

}  // namespace kve::messages
