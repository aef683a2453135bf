// The per-channel predictor of the lossless compressed pictures. Each byte of a pixel is
// predicted from the same byte of its neighbours: 0 for the first pixel, the left neighbour in
// the first row, the upper neighbour in the first column, and elsewhere the mean of the upper
// and the left neighbour, rounded down. The encoder stores each byte minus its prediction,
// modulo 256; the decoder adds the prediction back.
//
// Undoing comes in two builds that give identical bytes: plain scalar code, and SSE2 code for
// pictures of 3 or 4 bytes a pixel at least 8 pixels wide and 2 rows high, which runs four rows
// at once in a wavefront (each row one pixel behind the row above it).
#pragma once

#include <cstdint>

namespace kve {

// Stores the differences of a plain picture (width x height pixels of channels bytes, rows
// without padding) in deltas, which has the same layout.
void PredictPicture(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                    std::uint32_t channels, std::uint8_t* deltas);

enum class PredictorKind { kScalar, kVector };

// The bytes per pixel of the undone picture: 4 for 3 channels (the fourth byte 0), else the
// channel count.
inline std::uint32_t UndonePixelBytes(std::uint32_t channels) {
  return channels == 3 ? 4 : channels;
}

// Undoes the differences into out (width x height pixels of UndonePixelBytes, no row
// padding). The deltas must stay readable for 16 bytes past their end. The vector kind falls
// back to the scalar code where it does not apply.
void UndoPrediction(PredictorKind kind, const std::uint8_t* deltas, std::uint32_t width,
                    std::uint32_t height, std::uint32_t channels, std::uint8_t* out);

// The steps both builds share. The first row and the first column of every row:
void UndoPredictionEdges(const std::uint8_t* deltas, std::uint32_t width, std::uint32_t height,
                         std::uint32_t channels, std::uint8_t* out);
// Pixels x_begin .. x_end - 1 (x_begin >= 1) of a row below the first, whose upper row and
// left neighbours are undone already.
void UndoPredictionSpan(const std::uint8_t* delta_row, const std::uint8_t* upper_row,
                        std::uint8_t* out_row, std::uint32_t channels, std::uint32_t x_begin,
                        std::uint32_t x_end);
// The SSE2 build of the rows below the first, columns 1 on, for 3 or 4 channels and a width of
// at least 8 (after UndoPredictionEdges).
void UndoPredictionInteriorSse2(const std::uint8_t* deltas, std::uint32_t width,
                                std::uint32_t height, std::uint32_t channels, std::uint8_t* out);

}  // namespace kve
