// The video renderers' frame copy: rows of an uncompressed RGB frame into 32-bit B, G, R, X
// pixels (X = 0). RGB32 loses its top byte, RGB24 gains one, and the 5- and 6-bit fields of
// RGB555 and RGB565 are widened by repeating their high bits (31 becomes 255, 63 becomes 255).
// Each row of the source advances by its pitch and each destination row by its own, which may be
// negative to write upwards. The vector path and its scalar twin give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kve {

enum class VideoPixelKind : std::int32_t { kRgb32 = 0, kRgb24 = 1, kRgb555 = 2, kRgb565 = 3 };

// Bytes per row of a frame of the kind, rounded up to a multiple of 4.
std::ptrdiff_t VideoSourcePitch(VideoPixelKind kind, int width);

// With vector false, one pixel at a time; else RGB32 32 pixels a step where the processor runs
// AVX2 and then 16, RGB24 4 pixels and RGB555 and RGB565 8 pixels a step.
void CopyVideoPixels(VideoPixelKind kind, const std::uint8_t* source, std::ptrdiff_t source_pitch,
                     std::uint8_t* destination, std::ptrdiff_t destination_pitch, int columns,
                     int rows, bool vector = true);

}  // namespace kve
