// ZEL movie files: the header checks, the frame index and frame decoding. Frames of versions
// 0x10000 and 0x10001 are block-transform frames decoded on the context's pool; version 0
// frames are the first-generation codec's (zel_first_generation.h). Every decoder takes the
// length of what it reads and refuses data that does not fit it.
#pragma once

#include <cstdint>
#include <span>

#include "graphics/codec/yc_xj_movie2.h"
#include "graphics/image_descriptor.h"
#include "graphics/movies/zel_header.h"

namespace kve {

inline constexpr std::uint32_t kMovieHeaderOk = 0;
inline constexpr std::uint32_t kMovieWrongSignature = 8;
inline constexpr std::uint32_t kMovieOtherVersion = 9;
inline constexpr std::uint32_t kMovieNoSuchFrame = 10;

// 0 for a block-transform movie (the signature, then version 0x10000 or 0x10001); 8 for a wrong
// signature (checked first); 9 for another version.
std::uint32_t MovieHeaderCheck(const ZelHeader& header);

// The bytes of a block-transform header after its first 64: 128 + 4 x frame count.
std::uint64_t MovieHeaderSize(const ZelHeader& header);

struct MovieFrameSpan {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

// Frame index's place from the offset table (u32 per frame): it runs to the next frame's
// offset, the last one to the end of the file. 1 with *out filled; 0 when the index is not below
// the frame count, the table is shorter than the frame count, the offset lies past the file
// size or the frame ends before it starts.
std::uint32_t MovieFramePosition(MovieFrameSpan* out, const ZelHeader& header,
                                 std::span<const std::uint8_t> offset_table,
                                 std::uint64_t file_size, std::uint32_t index);

// Decodes frame index of a block-transform movie held whole in memory into the target (4 bytes
// per pixel, the header's width and height): MovieHeaderCheck's 8 or 9; 10 for an index not
// below the frame count; else DecodeDctFrame's result, 12 also for a file too short for its
// header and index or a damaged frame position.
std::uint32_t MovieFrameDecodeDct(YCXJMovie2& context, const ImageDescriptor& target,
                                  std::span<const std::uint8_t> file, std::uint32_t index);

// Decodes one frame read by itself with the movie's header and 128-byte quantisation block:
// MovieHeaderCheck's 8 or 9, else DecodeDctFrame's result.
std::uint32_t DecodeDctFrameData(YCXJMovie2& context, const ImageDescriptor& target,
                                 const ZelHeader& header, const std::uint8_t* quantisation,
                                 std::span<const std::uint8_t> frame);

// The movie codec's two start-up hooks: it needs nothing set up, so they do nothing.
void InitMovieCodecA();
void InitMovieCodecB();

}  // namespace kve
