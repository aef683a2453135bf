/*
 * Turns pixels into differences from their predictions and adds the predictions back.
 * PredictPicture reads source pixels alone, while undoing reads bytes it has just written, so the
 * upper and left neighbours must be finished before a pixel is. UndoPrediction therefore runs the
 * edges first and then fills the interior, through the SSE2 build or row by row through
 * UndoPredictionSpan.
 */
#include "graphics/pictures/picture_predictor.h"

#include <cstddef>

namespace kve {

void PredictPicture(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                    std::uint32_t channels, std::uint8_t* deltas) {
  const std::size_t pitch = std::size_t{width} * channels;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* row = pixels + y * pitch;
    // The first row has no row above; pointing at itself avoids forming an address before the
    // buffer, and that row never reads it.
    const std::uint8_t* upper = y == 0 ? row : row - pitch;
    std::uint8_t* out = deltas + y * pitch;
    for (std::size_t i = 0; i < pitch; ++i) {
      std::uint32_t prediction;
      if (i < channels) {
        prediction = y == 0 ? 0 : upper[i];
      } else if (y == 0) {
        prediction = row[i - channels];
      } else {
        // The sum is made in 32 bits to keep its ninth bit: upper 201 and left 100 give 301 >> 1 =
        // 150. A byte of 10 is then stored as 10 - 150 = 116 modulo 256, and undoing gives 116 +
        // 150 = 266, again 10.
        prediction = (std::uint32_t{upper[i]} + row[i - channels]) >> 1;
      }
      out[i] = static_cast<std::uint8_t>(row[i] - prediction);
    }
  }
}

void UndoPredictionEdges(const std::uint8_t* deltas, std::uint32_t width, std::uint32_t height,
                         std::uint32_t channels, std::uint8_t* out) {
  // Without this, the column loop below would still write a pixel for each row of a picture of
  // width 0.
  if (width == 0 || height == 0) return;
  const std::uint32_t pixel_bytes = UndonePixelBytes(channels);
  const std::size_t delta_pitch = std::size_t{width} * channels;
  const std::size_t out_pitch = std::size_t{width} * pixel_bytes;
  for (std::uint32_t x = 0; x < width; ++x) {
    for (std::uint32_t c = 0; c < channels; ++c) {
      // Deltas are indexed by channels and output by pixel_bytes: with 3 channels, pixel 2 starts
      // at delta byte 6 but output byte 8.
      const std::uint8_t prediction = x == 0 ? 0 : out[(x - 1) * pixel_bytes + c];
      out[x * pixel_bytes + c] = static_cast<std::uint8_t>(deltas[x * channels + c] + prediction);
    }
    if (pixel_bytes != channels) out[x * pixel_bytes + 3] = 0;
  }
  for (std::uint32_t y = 1; y < height; ++y) {
    std::uint8_t* pixel = out + y * out_pitch;
    const std::uint8_t* upper = pixel - out_pitch;
    const std::uint8_t* delta = deltas + y * delta_pitch;
    for (std::uint32_t c = 0; c < channels; ++c) {
      pixel[c] = static_cast<std::uint8_t>(delta[c] + upper[c]);
    }
    if (pixel_bytes != channels) pixel[3] = 0;
  }
}

void UndoPredictionSpan(const std::uint8_t* delta_row, const std::uint8_t* upper_row,
                        std::uint8_t* out_row, std::uint32_t channels, std::uint32_t x_begin,
                        std::uint32_t x_end) {
  const std::uint32_t pixel_bytes = UndonePixelBytes(channels);
  for (std::uint32_t x = x_begin; x < x_end; ++x) {
    const std::size_t at = std::size_t{x} * pixel_bytes;
    for (std::uint32_t c = 0; c < channels; ++c) {
      // The left neighbour comes from out_row, so pixels must run left to right, and x = 0 would
      // read before the row.
      const std::uint32_t prediction =
          (std::uint32_t{upper_row[at + c]} + out_row[at - pixel_bytes + c]) >> 1;
      out_row[at + c] =
          static_cast<std::uint8_t>(delta_row[std::size_t{x} * channels + c] + prediction);
    }
    if (pixel_bytes != channels) out_row[at + 3] = 0;
  }
}

void UndoPrediction(PredictorKind kind, const std::uint8_t* deltas, std::uint32_t width,
                    std::uint32_t height, std::uint32_t channels, std::uint8_t* out) {
  UndoPredictionEdges(deltas, width, height, channels, out);
  // The vector band begins by loading column 3 of its top row and stores 4 bytes a pixel, so
  // narrow pictures and other channel counts take the scalar loop.
  if (kind == PredictorKind::kVector && (channels == 3 || channels == 4) && width >= 8 &&
      height >= 2) {
    UndoPredictionInteriorSse2(deltas, width, height, channels, out);
    return;
  }
  const std::size_t delta_pitch = std::size_t{width} * channels;
  const std::size_t out_pitch = std::size_t{width} * UndonePixelBytes(channels);
  for (std::uint32_t y = 1; y < height; ++y) {
    std::uint8_t* row = out + y * out_pitch;
    UndoPredictionSpan(deltas + y * delta_pitch, row - out_pitch, row, channels, 1, width);
  }
}

}  // namespace kve
