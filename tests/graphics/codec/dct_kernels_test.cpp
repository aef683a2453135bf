// The block kernels: the AAN transforms against the textbook DCT sums, the colour conversions
// against their formulas and tables, and the vector builds against the scalar one, byte for
// byte, on random and extreme blocks.
#include "graphics/codec/dct_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>

#include "graphics/codec/codec_steps.h"
#include "graphics/codec/yc_xj_movie2.h"
#include "graphics/compose_kernels.h"

namespace kve {
namespace {

// Scale of the frequency-0 basis function. For a constant block with samples minus 128 equal to d,
// the sum in ReferenceForward is 64d and C(0) twice gives a half, so the DC value is 64d x 0.5 / 4
// = 8d.
double C(int k) { return k == 0 ? std::sqrt(0.5) : 1.0; }
// The first argument is the sample position and the second the frequency, so a call with the two
// swapped compiles but gives another basis. The integer product is formed first and becomes a
// double at the multiplication by pi.
double Cos(int n, int k) { return std::cos((2 * n + 1) * k * std::numbers::pi / 16); }

// F(r, c) of the JPEG standard's DCT of samples minus 128, in natural order.
std::vector<double> ReferenceForward(const std::uint8_t* samples) {
  std::vector<double> out(64);
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 8; ++c) {
      double sum = 0;
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) sum += (samples[y * 8 + x] - 128) * Cos(y, r) * Cos(x, c);
      }
      out[r * 8 + c] = sum * C(r) * C(c) / 4;
    }
  }
  return out;
}

// The exact inverse, neither rounded nor limited. It leaves out the shift by 128, so a caller has
// to add 128 before comparing with samples.
std::vector<double> ReferenceInverse(const std::int16_t* coefficients) {
  std::vector<double> out(64);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      double sum = 0;
      for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
          sum += C(r) * C(c) * coefficients[r * 8 + c] * Cos(y, r) * Cos(x, c);
        }
      }
      out[y * 8 + x] = sum / 4;
    }
  }
  return out;
}

// The vector builds this machine runs.
std::vector<const DctKernels*> VectorBuilds() {
  // SSE2 goes in unconditionally and AVX2 follows when the machine's best compose build reaches
  // it. The list runs from the weakest to the strongest build; ProcessorLevelChoosesTheBuild
  // relies on this when it takes back() as the expected choice.
  std::vector<const DctKernels*> builds{&Sse2DctKernels()};
  if (BestComposeKernelKind() >= ComposeKernelKind::kAvx2) builds.push_back(&Avx2DctKernels());
  return builds;
}

// The context's multipliers for tables of all 1 (quality 100).
struct UnitTables {
  // The encoder's and the decoder's multipliers share the context's luma_multipliers array. The
  // encoder's have to be copied out before LoadDctDecoderMultipliers replaces them; afterwards
  // encoder_luma serves forward and context.luma_multipliers serves inverse.
  UnitTables() : context(nullptr) {
    SetDctQuality(context, 100);
    encoder_luma.assign(context.luma_multipliers, context.luma_multipliers + 64);
    std::uint8_t ones[128];
    std::fill_n(ones, 128, 1);
    LoadDctDecoderMultipliers(context, ones);
  }
  YCXJMovie2 context;
  std::vector<float> encoder_luma;
};

TEST(DctKernelsTest, TransformsFollowTheTextbookSums) {
  UnitTables tables;
  std::mt19937 random(7);
  std::vector<const DctKernels*> builds = VectorBuilds();
  builds.push_back(&ScalarDctKernels());
  for (const DctKernels* kernels : builds) {
    for (int round = 0; round < 20; ++round) {
      std::uint8_t samples[64];
      for (std::uint8_t& s : samples) s = static_cast<std::uint8_t>(random() % 256);
      std::int16_t coefficients[64];
      kernels->forward(samples, tables.encoder_luma.data(), coefficients);
      const std::vector<double> expected = ReferenceForward(samples);
      for (int i = 0; i < 64; ++i) {
        // Coefficients are limited to -1023..1023, so the reference is limited the same way. The
        // bound is the half unit lost by rounding to an integer plus 0.01 for float arithmetic.
        EXPECT_LE(std::abs(coefficients[i] - std::clamp(expected[i], -1023.0, 1023.0)), 0.51) << i;
      }
      // Back again: every sample within one unit of the exact inverse of the coefficients.
      std::uint8_t back[64];
      kernels->inverse(coefficients, tables.context.luma_multipliers, back);
      const std::vector<double> exact = ReferenceInverse(coefficients);
      for (int i = 0; i < 64; ++i) {
        EXPECT_LE(std::abs(back[i] - std::clamp(exact[i] + 128, 0.0, 255.0)), 1.01) << i;
        // With tables of 1 the round trip loses just the rounding of the coefficients and of the
        // samples, so the original comes back within 2 units.
        EXPECT_LE(std::abs(back[i] - samples[i]), 2) << i;
      }
    }
  }
}

TEST(DctKernelsTest, ExtremeCoefficientsAreLimited) {
  UnitTables tables;
  std::uint8_t ones[128];
  std::fill_n(ones, 128, 255);
  // The array holds 255 in spite of its name, the largest step a byte can give. Loading it
  // replaces the unit multipliers that the UnitTables constructor left in the context. Each
  // coefficient then stands for as much as 32767 x 255 = 8355585, far beyond the sample range.
  LoadDctDecoderMultipliers(tables.context, ones);
  std::int16_t coefficients[64];
  std::fill_n(coefficients, 64, std::int16_t{32767});
  for (const DctKernels* kernels : {&ScalarDctKernels(), &Sse2DctKernels()}) {
    std::uint8_t samples[64];
    kernels->inverse(coefficients, tables.context.luma_multipliers, samples);
    // Sample 0 is the one whose result is certain: at position 0 all eight cosines, of k x pi / 16
    // for k from 0 to 7, are positive. Equal coefficients therefore add up without cancelling, and
    // the sum ends at 255 for positive ones and at 0 for negative ones. Elsewhere in the block the
    // signs are mixed.
    EXPECT_EQ(samples[0], 255);
    std::fill_n(coefficients, 64, std::int16_t{-32768});
    kernels->inverse(coefficients, tables.context.luma_multipliers, samples);
    EXPECT_EQ(samples[0], 0);
    // Restores the positive extreme, because the next kernel in the loop starts from this same
    // array.
    std::fill_n(coefficients, 64, std::int16_t{32767});
  }
}

TEST(DctKernelsTest, ColourConversionsFollowTheirFormulas) {
  const DctTables& t = DctCodecTables();
  const std::uint8_t y[64] = {0, 255, 128, 77};
  const std::uint8_t cb[64] = {128, 0, 255, 30};
  const std::uint8_t cr[64] = {128, 255, 0, 200};
  std::uint8_t pixels[256];
  // A pitch of 32 bytes is eight 4-byte pixels without a gap, so the four samples that are filled
  // in land in the first 16 bytes. The rest of each plane is zero and is not checked.
  ScalarDctKernels().to_pixels(y, cb, cr, t.colour, pixels, 32);
  for (int i = 0; i < 4; ++i) {
    // Truncates and then limits; the 0.5 in the arguments turns this into rounding. For the last
    // sample (77, 30, 200), red is 77 + 1.402 x 72 + 0.5 = 178.4, so 178; green is 77 + 33.7 + 0.5
    // - 51.4 = 59.8, so 59; blue is 77 - 173.7 + 0.5, below zero, so 0.
    const auto limit = [](double v) {
      return static_cast<int>(std::clamp(std::trunc(v), 0.0, 255.0));
    };
    EXPECT_NEAR(pixels[4 * i + 2], limit(y[i] + 1.402 * (cr[i] - 128) + 0.5), 1) << i;
    EXPECT_NEAR(pixels[4 * i + 1],
                limit(y[i] - 0.34414 * (cb[i] - 128) + 0.5 - 0.71414 * (cr[i] - 128)), 1)
        << i;
    EXPECT_NEAR(pixels[4 * i], limit(y[i] + 1.772 * (cb[i] - 128) + 0.5), 1) << i;
    EXPECT_EQ(pixels[4 * i + 3], 0);
  }
  // The grey tables give the luma in all three colour bytes.
  ScalarDctKernels().to_pixels(y, cb, cr, t.grey, pixels, 32);
  // Sample 3 has chroma far from neutral (30 and 200), so three equal bytes show that the grey
  // tables ignore both chroma planes.
  EXPECT_EQ(pixels[4 * 3 + 0], 77);
  EXPECT_EQ(pixels[4 * 3 + 1], 77);
  EXPECT_EQ(pixels[4 * 3 + 2], 77);

  // Black, white, pure red.
  const std::uint8_t block[8][8 * 4] = {{0, 0, 0, 9, 255, 255, 255, 9, 0, 0, 255, 9}};
  std::uint8_t out[3][64];
  // The fourth byte of each pixel is 9 and must not affect the result: black still gives luma 0.
  // Neutral chroma is 128.5 truncated to 128, and the other values are truncated too: 76.7 to 76
  // and 85.5 to 85.
  ScalarDctKernels().from_pixels(block[0], 32, 4, out[0], out[1], out[2]);
  EXPECT_EQ(out[0][0], 0);
  EXPECT_EQ(out[1][0], 128);
  EXPECT_EQ(out[2][0], 128);
  EXPECT_EQ(out[0][1], 255);
  EXPECT_EQ(out[0][2], 76);   // 0.299 x 255 + 0.5
  EXPECT_EQ(out[1][2], 85);   // -0.16874 x 255 + 128.5
  EXPECT_EQ(out[2][2], 255);  // 0.5 x 255 + 128.5, limited
}

TEST(DctKernelsTest, ProductSplitsGiveTheTables) {
  const DctTables& t = DctCodecTables();
  const std::pair<const float*, DctProductSplit> products[] = {
      {t.encoder.y_red, t.splits.y_red},       {t.encoder.y_green, t.splits.y_green},
      {t.encoder.y_blue, t.splits.y_blue},     {t.encoder.cb_red, t.splits.cb_red},
      {t.encoder.cb_green, t.splits.cb_green}, {t.encoder.cb_blue, t.splits.cb_blue},
      {t.encoder.cr_red, t.splits.cr_red},     {t.encoder.cr_green, t.splits.cr_green},
      {t.encoder.cr_blue, t.splits.cr_blue}};
  for (const auto& [table, split] : products) {
    for (int i = 0; i < 256; ++i) {
      const auto v = static_cast<float>(i);
      // The order of these additions is part of the contract. Float addition is not associative,
      // so grouping the terms otherwise can change the last bit, and the comparison with the table
      // is exact.
      const float product = (v * split.high + split.constant) + v * split.low;
      ASSERT_EQ(product, table[i]) << i;
    }
  }
  // The decoder's over c - 128, and the grey set's zeros.
  for (const DctColourTables* colours : {&t.colour, &t.grey}) {
    const std::pair<const float*, DctProductSplit> chroma[] = {
        {colours->cr_red, colours->cr_red_split},
        {colours->cb_green, colours->cb_green_split},
        {colours->cr_green, colours->cr_green_split},
        {colours->cb_blue, colours->cb_blue_split}};
    for (const auto& [table, split] : chroma) {
      for (int c = 0; c < 256; ++c) {
        // The index is the stored chroma byte, while the product is taken over its signed distance
        // from 128. Entry 128 therefore has v = 0 and must equal the split's constant.
        const auto v = static_cast<float>(c - 128);
        const float product = (v * split.high + split.constant) + v * split.low;
        ASSERT_EQ(product, table[c]) << c;
      }
    }
  }
}

TEST(DctKernelsTest, ForwardTellsTheNonZeroCoefficients) {
  YCXJMovie2 context(nullptr);
  SetDctQuality(context, 100);
  std::vector<const DctKernels*> builds = VectorBuilds();
  builds.push_back(&ScalarDctKernels());
  for (const DctKernels* kernels : builds) {
    std::uint8_t samples[64];
    std::fill_n(samples, 64, std::uint8_t{128});  // no coefficient at all
    std::int16_t coefficients[64];
    // Samples of 128 become 0 after the shift, so each coefficient is 0 and the returned mask has
    // no bit set.
    EXPECT_EQ(kernels->forward(samples, context.luma_multipliers, coefficients), 0u);
    // A checkerboard reaches the last coefficient.
    for (int i = 0; i < 64; ++i) samples[i] = (i + i / 8) % 2 != 0 ? 255 : 0;
    const std::uint64_t non_zero =
        kernels->forward(samples, context.luma_multipliers, coefficients);
    // Bit i of the mask belongs to coefficient i in natural order. The shift binds tighter than
    // the &, so the expression reads bit i.
    for (int i = 0; i < 64; ++i) EXPECT_EQ((non_zero >> i & 1) != 0, coefficients[i] != 0) << i;
    // Bit 63 stands for the highest frequency in both directions. The checkerboard alternates
    // along rows and columns, since (i + i / 8) % 2 is the parity of row + column.
    EXPECT_NE(non_zero >> 63, 0u);
  }
}

TEST(DctKernelsTest, VectorBuildsGiveTheScalarBytes) {
  std::mt19937 random(26);
  const DctKernels& scalar = ScalarDctKernels();
  YCXJMovie2 context(nullptr);
  for (const DctKernels* build : VectorBuilds()) {
    const DctKernels& built = *build;
    for (int round = 0; round < 300; ++round) {
      // This context keeps the encoder's multipliers for the forward comparison below. The
      // decoder's go into a context of their own, because loading them here would overwrite these.
      SetDctQuality(context, static_cast<std::uint32_t>(random() % 101));
      std::int16_t coefficients[64];
      for (int i = 0; i < 64; ++i) {
        // An eighth of the values each are 32767 and -32768, a quarter are 0, and the other half
        // lie in -1023..1023.
        const int kind = static_cast<int>(random() % 8);
        coefficients[i] =
            static_cast<std::int16_t>(kind == 0   ? 32767
                                      : kind == 1 ? -32768
                                      : kind < 4  ? 0
                                                  : static_cast<int>(random() % 2047) - 1023);
        // Sparse blocks as well: a DC value only, the first row only, the left columns only.
        const int row = i / 8;
        const int column = i % 8;
        // Rounds cycle through four shapes: DC only, first row only, columns 0 to 3 only, and a
        // full block in rounds of the form 4n + 3.
        if ((round % 4 == 0 && i > 0) || (round % 4 == 1 && row > 0) ||
            (round % 4 == 2 && column > 3)) {
          coefficients[i] = 0;
        }
      }
      std::uint8_t quantisation[128];
      // Gives 1 to 255; a quantisation step is never 0 here.
      for (std::uint8_t& q : quantisation) q = static_cast<std::uint8_t>(1 + random() % 255);
      YCXJMovie2 decoder(nullptr);
      LoadDctDecoderMultipliers(decoder, quantisation);
      std::uint8_t a[64], b[64];
      scalar.inverse(coefficients, decoder.luma_multipliers, a);
      built.inverse(coefficients, decoder.luma_multipliers, b);
      ASSERT_EQ(std::memcmp(a, b, 64), 0) << round;

      std::uint8_t planes[3][64];
      for (auto& plane : planes) {
        for (std::uint8_t& v : plane) v = static_cast<std::uint8_t>(random());
      }
      // Into a wider picture: the bytes beside the block stay as they were.
      const std::ptrdiff_t pitch = 4 * 13;
      std::vector<std::uint8_t> pixels_a(8 * pitch, 0xA5), pixels_b(8 * pitch, 0xA5);
      scalar.to_pixels(planes[0], planes[1], planes[2], DctCodecTables().colour,
                       pixels_a.data() + 4, pitch);
      built.to_pixels(planes[0], planes[1], planes[2], DctCodecTables().colour, pixels_b.data() + 4,
                      pitch);
      ASSERT_EQ(pixels_a, pixels_b) << round;
      // Comparing the two buffers cannot show a byte that both builds overwrite alike. These two
      // checks look at the bytes just before and just after the block's first row: the block
      // starts at byte 4 and takes 32.
      ASSERT_EQ(pixels_a[3], 0xA5);
      ASSERT_EQ(pixels_a[4 + 32], 0xA5);

      for (std::uint32_t bpp : {3u, 4u}) {
        std::uint8_t source[8 * 8 * 4];
        for (std::uint8_t& v : source) v = static_cast<std::uint8_t>(random());
        std::uint8_t out_a[3][64], out_b[3][64];
        scalar.from_pixels(source, 8 * bpp, bpp, out_a[0], out_a[1], out_a[2]);
        built.from_pixels(source, 8 * bpp, bpp, out_b[0], out_b[1], out_b[2]);
        ASSERT_EQ(std::memcmp(out_a, out_b, sizeof out_a), 0) << round;
      }

      // Pixels in a wider picture, the block's last pixel at the end of the buffer.
      for (std::uint32_t bpp : {3u, 4u}) {
        const std::ptrdiff_t pitch = 13 * bpp;
        // The buffer ends with the block's last pixel: 7 x 39 + 24 = 297 bytes at 3 bytes per
        // pixel. A build that loads four bytes for that last 3-byte pixel would read past the end.
        std::vector<std::uint8_t> picture(7 * pitch + 8 * bpp);
        for (std::uint8_t& v : picture) v = static_cast<std::uint8_t>(random());
        std::uint8_t out_a[3][64], out_b[3][64];
        scalar.from_pixels(picture.data(), pitch, bpp, out_a[0], out_a[1], out_a[2]);
        built.from_pixels(picture.data(), pitch, bpp, out_b[0], out_b[1], out_b[2]);
        ASSERT_EQ(std::memcmp(out_a, out_b, sizeof out_a), 0) << round;
      }

      for (int plane = 0; plane < 3; ++plane) {
        // Extreme samples too: all 0, all 255, alternating.
        if (round % 10 == 1) std::fill_n(planes[plane], 64, std::uint8_t{0});
        if (round % 10 == 2) std::fill_n(planes[plane], 64, std::uint8_t{255});
        if (round % 10 == 3) {
          for (int i = 0; i < 64; ++i) planes[plane][i] = (i + i / 8) % 2 != 0 ? 255 : 0;
        }
        // Plane 0 is coded with the luma multipliers, planes 1 and 2 with the chroma ones.
        const float* multipliers =
            plane == 0 ? context.luma_multipliers : context.chroma_multipliers;
        std::int16_t forward_a[64], forward_b[64];
        const std::uint64_t mask_a = scalar.forward(planes[plane], multipliers, forward_a);
        const std::uint64_t mask_b = built.forward(planes[plane], multipliers, forward_b);
        ASSERT_EQ(std::memcmp(forward_a, forward_b, sizeof forward_a), 0) << round;
        ASSERT_EQ(mask_a, mask_b) << round;
      }
    }
  }
}

TEST(DctKernelsTest, ProcessorLevelChoosesTheBuild) {
  // The level is shared by the whole process, so it is put back at the end. The checks in between
  // are EXPECTs, which do not leave the test, so a failed one does not skip the restoring.
  const std::uint32_t saved = CodecGetCpuLevel();
  struct Case {
    bool sse2;
    bool sse;
    std::uint32_t level;
  };
  for (const Case& c : {Case{true, true, 2}, Case{false, true, 1}, Case{false, false, 0}}) {
    EXPECT_EQ(CodecCpuLevelFor(c.sse2, c.sse), c.level);
  }
  CodecSetCpuLevel(1);
  // Compares addresses: the selector has to return the very kernel set, not an equal copy. Level
  // 1, SSE without SSE2, still runs the scalar build.
  EXPECT_EQ(&CurrentDctKernels(), &ScalarDctKernels());
  CodecSetCpuLevel(2);
  EXPECT_EQ(&CurrentDctKernels(), VectorBuilds().back());

  // The engine's start-up step sets the level from the processor.
  CodecSetCpuLevel(0);
  StartMovieCodec();
  EXPECT_EQ(CodecGetCpuLevel(), 2u);  // every x86-64 processor has SSE2
  CodecSetCpuLevel(saved);
}

}  // namespace
}  // namespace kve
