// The bodies of the bitmap instructions that make, free and describe bitmaps and move pixels in
// and out of them: each takes the bitmap number and plain values as a script handler popped them,
// checks them and calls the bitmap table (graphics/graphic_mngr.h). Main thread, inside one
// instruction.
#pragma once

#include <cstdint>
#include <span>

#include "foundation/engine/result_code.h"
#include "graphics/image_descriptor.h"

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
// DCGraphicMngr::FreeBitmap: 1, or 0 when the bitmap is missing.
std::uint32_t FreeBitmap(std::uint32_t bitmap);
// FillBitmap: colour 0 clears, any other fills; 1, or 0 when the bitmap is missing.
std::uint32_t ClearBitmap(std::uint32_t bitmap, std::uint32_t colour);
// Copies the bitmap's descriptor: 1, or 0 when the bitmap is missing.
std::uint32_t GetBitmapDescriptor(ImageDescriptor* descriptor, std::uint32_t bitmap);
// ReadBitmapPixels: 0; 9 missing (or a format without a packed form); 10 buffer too small.
std::uint32_t GetBitmapImage(void* buffer, std::uint64_t* size, std::uint64_t buffer_size,
                             std::uint32_t bitmap);
// WriteBitmapPixels: makes the bitmap and fills it from the rows; 1, or 0 when it could not be
// made or the pixels are fewer than its rows take (then nothing changes). draw_offset is null or
// two values (x, y).
std::uint32_t SetBitmapImage(std::uint32_t bitmap, std::int32_t width, std::int32_t height,
                             std::uint32_t format, std::span<const std::uint8_t> pixels,
                             const std::int32_t* draw_offset, bool padded_rows);
// Between formats 1 and 2 (to 2 every alpha byte becomes 255): 0; 1 missing; 2 another format.
std::uint32_t ChangeBitmapFormat(std::uint32_t bitmap, std::uint32_t format);
// The pixel's bytes in the low bytes of *value (the rest 0): 0; 1 missing; 2 more than 4 bytes
// per pixel; 3 x or y outside.
std::uint32_t ReadBitmapPixel(std::uint32_t* value, std::uint32_t bitmap, std::uint32_t x,
                              std::uint32_t y);
// Format 1: pixels whose low 24 bits are from's become to's low 24 bits. Format 2: with an alpha
// in from, pixels equal to from become to; without, pixels whose colour is from's take to's
// colour and keep their alpha. Other 4-byte formats: nothing. 0; 1 missing; 2 not 4 bytes per
// pixel.
std::uint32_t ReplaceBitmapColor(std::uint32_t bitmap, std::uint32_t from, std::uint32_t to);
// The slot's draw offset (x, y), for an empty slot too: 1, or 0 for a number above 16383.
std::uint32_t GetBitmapDrawOffset(std::int32_t* offset, std::uint32_t bitmap);
std::uint32_t SetBitmapDrawOffset(std::uint32_t bitmap, std::int32_t x, std::int32_t y);

}  // namespace kve
