// Feeds whole ZEL movie files to the header checks, the frame index and both frame decoders:
// every frame (the first 16) of a block-transform movie through MovieFrameDecodeDct and, read by
// itself, DecodeDctFrameData; a first-generation movie's frames in order through
// MovieFrameDecodeV1. Pictures above 256 x 256 pixels are only checked, not decoded.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/movies/zel_first_generation.h"
#include "graphics/movies/zel_movie.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  const std::optional<kve::ZelHeader> header = kve::ReadZelHeader(file);
  if (!header) return 0;
  const std::uint32_t check = kve::MovieHeaderCheck(*header);
  kve::MovieHeaderSize(*header);
  if (header->width == 0 || header->height == 0 || header->width > 256 || header->height > 256) {
    return 0;
  }
  std::vector<std::uint8_t> pixels(std::size_t{header->width} * header->height * 4);
  kve::ImageDescriptor target{pixels.data(),        static_cast<std::int32_t>(header->width * 4),
                              header->width,        header->height,
                              header->pixel_format, 4};
  const std::uint32_t frames = std::min<std::uint32_t>(header->frame_count, 16) + 1;
  kve::YCXJMovie2 context(nullptr);
  for (std::uint32_t i = 0; i < frames; ++i) {
    if (check == kve::kMovieHeaderOk) {
      kve::MovieFrameDecodeDct(context, target, file, i);
      kve::MovieFrameSpan span;
      if (size >= kve::kZelDctFrameTableOffset &&
          kve::MovieFramePosition(&span, *header, file.subspan(kve::kZelDctFrameTableOffset), size,
                                  i) != 0) {
        kve::DecodeDctFrameData(context, target, *header, data + kve::kZelHeaderSize,
                                file.subspan(span.offset, span.size));
      }
    } else {
      kve::MovieFrameDecodeV1(target, file, i);
    }
  }
  return 0;
}
