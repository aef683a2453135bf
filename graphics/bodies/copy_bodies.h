// The bodies of the bitmap instructions that copy and transfer pixels between numbered bitmaps:
// a colour under a source's alpha, a duplicate, a cut-out range, a rectangle transfer and a
// compose at a position. Each checks its bitmaps before anything changes and returns a small
// code: 1 names the destination, 2 the source. Main thread.
#pragma once

#include <cstdint>

namespace kve {

// Over the area both share at their top-left corners, every destination pixel keeps the source
// alpha under the colour (both 32-bit; other formats are left): 0; 1; 2.
std::uint32_t CopyBitmapAlphaWithColor(std::uint32_t destination, std::uint32_t source,
                                       std::uint32_t colour);
// Makes the destination with the source's size, format, pixels and draw offset: 0; 2 source
// missing; 1 the destination could not be made (also when it is the source itself).
std::uint32_t DuplicateBitmap(std::uint32_t destination, std::uint32_t source);
// Makes the destination (the number with bit 31 cleared) of width x height pixels in the source's
// format, showing the source's rectangle from (x, y); what the source does not cover stays zero
// (bit 31, "clear first", asks for what every new bitmap already is). 0; 2 source missing; 3 zero
// width or height; 1 the destination could not be made (the source itself, a negative side, more
// than 0x4000000 pixels, no memory).
std::uint32_t CopyBitmapRange(std::uint32_t destination, std::uint32_t source, std::int32_t x,
                              std::int32_t y, std::int32_t width, std::int32_t height);
// Copies (compose op 128) the part of the source rectangle at (sx, sy) of width x height that
// lies inside the source to (dx, dy) of the destination, wherever the cut begins: 0 (also when
// nothing of the rectangle lies inside the source); 1; 2; 3 zero width or height.
std::uint32_t TransferBitmapRect(std::uint32_t destination, std::int32_t dx, std::int32_t dy,
                                 std::uint32_t source, std::int32_t sx, std::int32_t sy,
                                 std::int32_t width, std::int32_t height);
// ComposeAt: 0; 1; 2; its 1 -> 3, 2 -> 4, 3 -> 5, 4 (no overlap) -> 6, any other -> 7.
std::uint32_t ComposeBitmapAt(std::uint32_t destination, std::int32_t x, std::int32_t y,
                              std::uint32_t source, std::uint32_t op, std::uint32_t level);

}  // namespace kve
