/*
 * Finds one frame of a block-transform movie and passes its bytes to DecodeDctFrame.
 * MovieFrameDecodeDct starts from a whole file: it reads and checks the header, makes sure the
 * frame table is there, then cuts out the frame. DecodeDctFrameData serves callers that already
 * hold the three pieces, and repeats only the header check.
 */
#include "graphics/movies/zel_movie.h"

#include "foundation/numeric/little_endian.h"
#include "graphics/codec/dct_frame.h"

namespace kve {

std::uint32_t MovieHeaderCheck(const ZelHeader& header) {
  if (!HasZelSignature(header)) return kMovieWrongSignature;
  if (header.version != kZelDctWithoutModeWord && header.version != kZelDct) {
    return kMovieOtherVersion;
  }
  return kMovieHeaderOk;
}

std::uint64_t MovieHeaderSize(const ZelHeader& header) {
  // Widened before multiplying, so a huge frame count cannot wrap to a small size. 3 frames give
  // 128 + 12 = 140.
  return kZelQuantisationSize + 4 * std::uint64_t{header.frame_count};
}

std::uint32_t MovieFramePosition(MovieFrameSpan* out, const ZelHeader& header,
                                 std::span<const std::uint8_t> offset_table,
                                 std::uint64_t file_size, std::uint32_t index) {
  // Passing this test also keeps index + 1 below from overflowing and both table reads inside the
  // table.
  if (index >= header.frame_count || offset_table.size() / 4 < header.frame_count) return 0;
  const std::uint64_t offset = ReadU32Le(offset_table.data() + 4 * std::uint64_t{index});
  // With offsets 300 and 500 in a file of 900 bytes, frame 0 becomes {300, 200} and frame 1 {500,
  // 400}.
  const std::uint64_t end = index + 1 < header.frame_count
                                ? ReadU32Le(offset_table.data() + 4 * (std::uint64_t{index} + 1))
                                : file_size;
  // Two equal offsets pass and give an empty frame. On refusal *out is left as it was.
  if (offset > file_size || end > file_size || end < offset) return 0;
  *out = {offset, end - offset};
  return 1;
}

std::uint32_t MovieFrameDecodeDct(YCXJMovie2& context, const ImageDescriptor& target,
                                  std::span<const std::uint8_t> file, std::uint32_t index) {
  const std::optional<ZelHeader> header = ReadZelHeader(file);
  if (!header) return kMovieWrongSignature;
  if (const std::uint32_t check = MovieHeaderCheck(*header); check != kMovieHeaderOk) return check;
  if (index >= header->frame_count) return kMovieNoSuchFrame;
  // Must come before the subspan calls: it guarantees that the quantisation block at 64 and the
  // whole frame table at 192 lie within the file.
  if (file.size() < kZelHeaderSize + MovieHeaderSize(*header)) return kDctDamaged;
  MovieFrameSpan frame;
  if (MovieFramePosition(&frame, *header, file.subspan(kZelDctFrameTableOffset), file.size(),
                         index) == 0) {
    return kDctDamaged;
  }
  return DecodeDctFrame(context, target, *header, file.data() + kZelHeaderSize,
                        file.subspan(frame.offset, frame.size));
}

std::uint32_t DecodeDctFrameData(YCXJMovie2& context, const ImageDescriptor& target,
                                 const ZelHeader& header, const std::uint8_t* quantisation,
                                 std::span<const std::uint8_t> frame) {
  if (const std::uint32_t check = MovieHeaderCheck(header); check != kMovieHeaderOk) return check;
  return DecodeDctFrame(context, target, header, quantisation, frame);
}

void InitMovieCodecA() {}
void InitMovieCodecB() {}

}  // namespace kve
