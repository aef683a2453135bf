// The bodies of the bitmap instructions that create bitmaps and move pixels in and out of them:
// each takes the bitmap number and plain values as a script handler popped them, checks them
// and calls the bitmap table (graphics/graphic_mngr.h). Main thread, inside one instruction.
#pragma once

#include <cstdint>

#include "foundation/engine/result_code.h"

namespace kve {

// The most pixels a bitmap made for a script or from a picture may have. Pictures above it are
// refused before anything is allocated.
inline constexpr std::uint64_t kMaxBitmapPixels = 0x4000000;

inline constexpr ResultCode kCreateNumberRefused = 0x80000007;
inline constexpr ResultCode kCreateSizeRefused = 0x80000006;
inline constexpr ResultCode kCreateFailed = 0x80000011;

// A bitmap of zeroed pixels: 0; 0x80000007 for a number above 16383; 0x80000006 for a zero
// width or height or more than 0x4000000 pixels; 0x80000011 when the table cannot make it.
ResultCode CreateBitmap(std::uint32_t bitmap, std::uint32_t width, std::uint32_t height,
                        std::uint32_t format);
// FillBitmap: colour 0 clears, any other fills; 1, or 0 when the bitmap is missing.
std::uint32_t ClearBitmap(std::uint32_t bitmap, std::uint32_t colour);
// ReadBitmapPixels: 0; 9 missing (or a format without a packed form); 10 buffer too small.
std::uint32_t GetBitmapImage(void* buffer, std::uint64_t* size, std::uint64_t buffer_size,
                             std::uint32_t bitmap);
// WriteBitmapPixels: makes the bitmap and fills it from the rows; 1, or 0 when it could not be
// made. draw_offset is null or two values (x, y).
std::uint32_t SetBitmapImage(std::uint32_t bitmap, std::int32_t width, std::int32_t height,
                             std::uint32_t format, const void* pixels,
                             const std::int32_t* draw_offset, bool padded_rows);
// Between formats 1 and 2 (to 2 every alpha byte becomes 255): 0; 1 missing; 2 another format.
std::uint32_t ChangeBitmapFormat(std::uint32_t bitmap, std::uint32_t format);

}  // namespace kve
