// Block-transform frames: one picture of 8, 24 or 32 bits per pixel coded in 8 x 8 blocks,
// JPEG-like but without markers or chroma subsampling. Layout (integers little-endian, varints
// base-128 with the lowest group first):
//   16 varint counts of the DC categories, 176 varint counts of the AC symbols (the Huffman
//   trees are built from them); one u32 offset per row of blocks and, for 32-bit pictures, one
//   for the alpha section (offsets from the start of the frame); then per row a block map (bit
//   b, least significant first, marks block b as coded), a varint count of the coded
//   coefficients (coded blocks x 64 x channels) and the row's DC and AC streams over the Y,
//   Cb and Cr planes of its coded blocks; then the alpha section (a u32 mode word first unless
//   the container is version 0x10000, which always uses mode 1).
// Blocks whose bit is clear keep the target's pixels. The decoder decodes a mode 1 alpha section
// before the rows, which then store whole pixels; a mode 2 section's task runs beside the rows,
// whose colour stores then never touch alpha bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "graphics/codec/yc_xj_movie2.h"
#include "graphics/image_descriptor.h"
#include "graphics/movies/zel_header.h"

namespace kve {

inline constexpr std::uint32_t kDctOk = 0;
inline constexpr std::uint32_t kDctCheckFailed = 3;
inline constexpr std::uint32_t kDctNoMemory = 11;
inline constexpr std::uint32_t kDctDamaged = 12;

// The sizes a frame's layout follows from.
struct DctFrameGeometry {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t padded_width = 0;   // W8: the width rounded up to 8
  std::uint64_t padded_height = 0;  // H8
  std::uint32_t blocks_across = 0;
  std::uint32_t block_rows = 0;
  std::uint32_t channels = 0;   // 1 (Y) for 8-bit pictures, else 3
  std::uint32_t map_bytes = 0;  // of a row's block map
  bool has_alpha = false;       // 32-bit pictures
};
// Nothing valid (channels 0) unless the bits are 8, 24 or 32 and both sides are non-zero.
DctFrameGeometry MakeDctFrameGeometry(std::uint32_t width, std::uint32_t height,
                                      std::uint32_t bits_per_pixel);

// Decodes a frame into the target (4 bytes per pixel, at least the header's width and height)
// with the 128-byte quantisation block (luma, then chroma table), on the context's pool. The
// header gives the version (0x10000 or 0x10001), width, height and bits per pixel. Colour goes
// to bytes 0-2 of the pixels of coded blocks; the alpha section, or for 8- and 24-bit pictures
// 0, to every byte 3. Results: 0; 11 no memory; 12 a damaged frame (a count, offset, block
// map, stream or alpha payload that does not fit the frame, an unknown alpha mode, a header or
// target that cannot hold the picture). A damaged frame may leave parts written.
std::uint32_t DecodeDctFrame(YCXJMovie2& context, const ImageDescriptor& target,
                             const ZelHeader& header, const std::uint8_t* quantisation,
                             std::span<const std::uint8_t> frame);

// A picture to encode: bytes per pixel 1 (grey), 3 or 4 (blue, green, red, alpha).
struct DctSourcePicture {
  const std::uint8_t* pixels = nullptr;
  std::ptrdiff_t stride = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t bytes_per_pixel = 0;
};

// Encodes the picture as a key frame (every block coded, alpha in mode 1 with its mode word)
// with the context's quality into out, whose capacity *size states on entry; on success *size
// becomes the frame's length. Results: 0; 3 the encoder's check of its own output failed; 11 no
// memory; 12 any other failure, among them a frame longer than the capacity: then nothing is
// written and *size is the length the frame needs.
std::uint32_t EncodeDctFrame(YCXJMovie2& context, std::uint8_t* out, std::size_t* size,
                             const DctSourcePicture& source);

// Tests: called with the written frame before the encoder checks it (null: none).
using DctFrameCheckSeam = void (*)(std::span<std::uint8_t> frame);
void SetDctFrameCheckSeam(DctFrameCheckSeam seam);

}  // namespace kve
