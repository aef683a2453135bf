// Whole texts drawn into bitmaps with the fonts of the graphics manager (DCGraphicMngr::DrawText
// and DrawTextLine are declared with the manager): the hex dump of memory, and the hex dump that
// scripts ask for in the face of font number 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/image_descriptor.h"

namespace kve {

// Draws length bytes as lines of "OOOO : XX XX ... " (the offset, then up to 16 bytes) with the
// font of the published graphics manager, each line on its own strip (a 32-bit strip is a
// translucent black, 0xA0000000) copied to (x, y + line x size). Always 0; nothing is drawn for
// an unknown font id.
std::uint32_t DrawHexDump(const ImageDescriptor& destination, std::int32_t x, std::int32_t y,
                          const std::uint8_t* data, std::size_t length, std::uint32_t font_id,
                          std::uint32_t colour);
// The hex dump in the face of font number 0 at a size (width rate 100, not bold), the font found
// or made first: 0x80000001, drawing nothing, when the font manager refuses the size; otherwise
// 0, also when the font cannot be made for another reason (then nothing is drawn).
std::uint32_t DrawHexDumpAtSize(const ImageDescriptor& destination, std::int32_t x, std::int32_t y,
                                const std::uint8_t* data, std::size_t length, std::int32_t size,
                                std::uint32_t colour);

}  // namespace kve
