// Writers of movie frames and ZEL movie files, for tests and fixtures (never real game data):
// block-transform frames of the engine's encoder or of a frame writer that also codes block maps
// and the alpha payload of mode 2 (the engine's encoder makes key frames only), ZEL files of
// both block-transform layouts around such frames, and a first-generation (version 0) encoder
// of key and delta frames.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "graphics/codec/dct_frame.h"
#include "graphics/codec/yc_xj_movie2.h"
#include "graphics/movies/zel_header.h"

namespace kve::tools {

// A picture of width x height pixels of 1 (grey), 3 or 4 bytes (blue, green, red, alpha), rows
// without padding.
struct MoviePicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t bytes_per_pixel = 0;
  std::vector<std::uint8_t> pixels;

  DctSourcePicture Source() const;
};

struct DctFrameOptions {
  // The coded blocks, row-major over the padded picture; empty codes every block.
  std::vector<bool> coded_blocks;
  // For 4-byte pixels: the alpha payload, 1 or 2, or 0 for the context's alpha-mode choice
  // (whose own 0 takes the smaller of both).
  std::uint32_t alpha_mode = 0;
  // Mode 2: the blocks whose alpha is stored, row-major; empty stores every block.
  std::vector<bool> alpha_blocks;
  // The alpha mode word of version 0x10001 frames; version 0x10000 frames have none (mode 1).
  bool mode_word = true;
};

// A frame of the picture at the context's quality (SetDctQuality).
std::vector<std::uint8_t> WriteDctFrame(YCXJMovie2& context, const MoviePicture& picture,
                                        const DctFrameOptions& options);

// The engine encoder's frame of the picture (EncodeDctFrame) at the quality; for version
// 0x10000 without the alpha mode word. Empty when the encoder fails.
std::vector<std::uint8_t> EncodeDctMovieFrame(const MoviePicture& picture, std::uint32_t quality,
                                              std::uint32_t version);

// The blocks of current that differ from previous (same size and layout) by more than the
// context's change threshold in some byte, row-major over the padded picture.
std::vector<bool> ChangedBlocks(const YCXJMovie2& context, const MoviePicture& previous,
                                const MoviePicture& current);

// The quantisation block of a quality: luma table, then chroma table.
std::vector<std::uint8_t> QuantisationBlock(std::uint32_t quality);

// A ZEL file: the header with the frame count of the frames, the 128-byte quantisation block
// for the block-transform versions (none for version 0), the frame offsets and the frames.
std::vector<std::uint8_t> MakeZelFile(ZelHeader header, std::span<const std::uint8_t> quantisation,
                                      const std::vector<std::vector<std::uint8_t>>& frames);

// First-generation frames of width x height pixels of 4 bytes as the decoder delivers them
// (at 24 bits the fourth byte 0): a key frame without a previous frame, else a delta frame that
// codes the blocks that changed, each pixel as transparent when it is 0, as a copy of the
// previous frame's left or upper neighbour when equal to it, else as differences.
std::vector<std::uint8_t> EncodeFirstGenerationFrame(std::span<const std::uint8_t> frame,
                                                     const std::uint8_t* previous,
                                                     std::uint32_t width, std::uint32_t height,
                                                     std::uint32_t bits_per_pixel);

// Both layers of first-generation frame data around its unpacked bytes.
std::vector<std::uint8_t> PackFirstGenerationData(std::span<const std::uint8_t> unpacked);

}  // namespace kve::tools
