// Pictures and frames for the block-transform codec tests: smooth synthetic pictures of 1, 3
// or 4 bytes per pixel, the engine encoder's frames of them, decoding into guarded targets, and
// the parts of a frame's layout that the tests look at.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "foundation/containers/leb128.h"
#include "foundation/numeric/little_endian.h"
#include "graphics/codec/dct_entropy.h"
#include "graphics/codec/dct_frame.h"
#include "tests/graphics/image_test_support.h"
#include "tools/zel_writer.h"

namespace kve::testing_codec {

using Bytes = std::vector<std::uint8_t>;
using testing_images::TestImage;

// Gradients in every channel and, at 4 bytes, an alpha that changes by regions.
inline tools::MoviePicture Gradient(std::uint32_t width, std::uint32_t height,
                                    std::uint32_t bytes_per_pixel) {
  tools::MoviePicture picture{width, height, bytes_per_pixel, {}};
  picture.pixels.resize(std::size_t{width} * height * bytes_per_pixel);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = picture.pixels.data() + (std::size_t{y} * width + x) * bytes_per_pixel;
      const std::uint32_t values[4] = {40 + (x * 3 + y) % 160, 60 + (x + y * 2) % 150,
                                       200 - (x + y) % 120, x < width / 2 ? 255u : y * 7 % 256};
      for (std::uint32_t c = 0; c < bytes_per_pixel; ++c)
        p[c] = static_cast<std::uint8_t>(values[c]);
    }
  }
  return picture;
}

// The engine encoder's frame at the quality, on the pool (null: the calling thread).
inline Bytes Encode(const tools::MoviePicture& picture, std::uint32_t quality,
                    DCDstrbtdPrcssng* pool = nullptr) {
  YCXJMovie2 context(pool);
  SetDctQuality(context, quality);
  std::size_t size = 0;
  EXPECT_EQ(EncodeDctFrame(context, nullptr, &size, picture.Source()), kDctDamaged);
  Bytes frame(size);
  EXPECT_EQ(EncodeDctFrame(context, frame.data(), &size, picture.Source()), kDctOk);
  EXPECT_EQ(size, frame.size());
  return frame;
}

inline ZelHeader FrameHeader(std::uint32_t width, std::uint32_t height, std::uint32_t bits,
                             std::uint32_t version = kZelDct) {
  return MakeZelHeader(version, width, height, bits, bits == 32 ? 2 : 1, 0, 1);
}

// Decodes into a 4-byte target of the size (padded rows; pixels start as fill).
inline TestImage Decode(std::span<const std::uint8_t> frame, const ZelHeader& header,
                        std::uint32_t quality, std::uint32_t* result = nullptr,
                        DCDstrbtdPrcssng* pool = nullptr, std::uint32_t fill = 0x11223344,
                        std::uint32_t width = 0, std::uint32_t height = 0) {
  TestImage target(width != 0 ? width : header.width, height != 0 ? height : header.height,
                   kPixel32);
  target.Fill(fill);
  YCXJMovie2 context(pool);
  const Bytes quantisation = tools::QuantisationBlock(quality);
  const std::uint32_t code =
      DecodeDctFrame(context, target.view, header, quantisation.data(), frame);
  if (result != nullptr) {
    *result = code;
  } else {
    EXPECT_EQ(code, kDctOk);
  }
  return target;
}

// The largest and the mean difference between the picture's channels and the decoded pixels'
// (an 8-bit picture against all three colour bytes), and whether alpha matched exactly. At
// quality 100 (tables of 1) the colour stays within 6: the rounding of Y, Cb and Cr to bytes and
// of the coefficients to integers, and the truncations of the decoder, add up to that.
struct Difference {
  int colour = 0;
  double mean = 0;  // of all colour channels
  bool alpha_exact = true;
};
inline Difference Compare(const tools::MoviePicture& picture, const TestImage& decoded) {
  Difference d;
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    for (std::uint32_t x = 0; x < picture.width; ++x) {
      const std::uint8_t* p =
          picture.pixels.data() + (std::size_t{y} * picture.width + x) * picture.bytes_per_pixel;
      const std::uint8_t* q = decoded.view.Row(y) + 4 * x;
      for (std::uint32_t c = 0; c < 3; ++c) {
        const int source = picture.bytes_per_pixel == 1 ? p[0] : p[c];
        d.colour = std::max(d.colour, std::abs(source - q[c]));
        d.mean += std::abs(source - q[c]);
      }
      const int alpha = picture.bytes_per_pixel == 4 ? p[3] : 0;
      d.alpha_exact = d.alpha_exact && q[3] == alpha;
    }
  }
  d.mean /= 3.0 * picture.width * picture.height;
  return d;
}

// Where a frame's parts lie.
struct FrameParts {
  DctSymbolCounts counts;
  std::size_t counts_size = 0;
  std::vector<std::uint32_t> offsets;  // rows, then the alpha section's
};
inline FrameParts Parse(std::span<const std::uint8_t> frame, std::size_t offset_count) {
  FrameParts parts;
  std::span<const std::uint8_t> rest = frame;
  for (std::uint32_t& count : parts.counts.dc) rest = rest.subspan(ReadLeb128(rest, count));
  for (std::uint32_t& count : parts.counts.ac) rest = rest.subspan(ReadLeb128(rest, count));
  parts.counts_size = frame.size() - rest.size();
  for (std::size_t i = 0; i < offset_count; ++i) {
    parts.offsets.push_back(ReadU32Le(frame.data() + parts.counts_size + 4 * i));
  }
  return parts;
}

}  // namespace kve::testing_codec
