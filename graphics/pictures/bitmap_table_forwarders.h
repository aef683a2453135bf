// Entry points of the bitmap instructions that lead straight to the bitmap table: the hex dump
// of script memory into a bitmap, the keep-stamp switch and the image-operation parameters.
#pragma once

#include <cstdint>

#include "foundation/engine/result_code.h"

namespace kve {

inline constexpr ResultCode kDumpSizeRefused = 0x80000001;
inline constexpr ResultCode kDumpBitmapEmpty = 0x80000002;

// Draws "%.4X : %s" lines of the bytes into the bitmap at (x, y) in the colour, with font 0 at
// the size: 0 drawn; 0x80000002 empty bitmap; 0x80000001 size refused by the font manager.
// Until bitmaps can hold text, nothing is drawn into a bitmap that exists.
ResultCode DumpMemoryToBitmap(std::uint32_t bitmap, std::int32_t x, std::int32_t y,
                              const std::uint8_t* data, std::uint32_t length,
                              std::int32_t font_size, std::uint32_t colour);

// The bitmap table's keep-stamp switch: while it is on, a bitmap made again under a number in
// use keeps its generation stamp.
void SetKeepBitmapStamps(std::uint32_t flag);

// SetImageOpParameter: 0, or 25 for an unknown id.
std::uint32_t ForwardImageOpParameter(std::uint32_t id, std::uint32_t value);

}  // namespace kve
