/*
 * Holds the codec's constant orders and factors, and fills its lookup tables for colour conversion
 * and clamping. DctCodecTables runs Build once and hands out the same read-only object from then
 * on. Build computes in double and narrows on storing; a split repeats the factor and constant of
 * its table, so the two must change together.
 */
#include "graphics/codec/dct_tables.h"

#include <cmath>
#include <memory>
#include <mutex>

namespace kve {

const std::uint8_t kDctZigZag[kDctBlockValues] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The inverse of kDctZigZag: position 4 there holds natural index 9, and entry 9 here is 4.
const std::uint8_t kDctZigZagPosition[kDctBlockValues] = {
    0,  1,  5,  6,  14, 15, 27, 28, 2,  4,  7,  13, 16, 26, 29, 42, 3,  8,  12, 17, 25, 30,
    41, 43, 9,  11, 18, 24, 31, 40, 44, 53, 10, 19, 23, 32, 39, 45, 52, 54, 20, 22, 33, 38,
    46, 51, 55, 60, 21, 34, 37, 47, 50, 56, 59, 61, 35, 36, 48, 49, 57, 58, 62, 63};

const std::uint8_t kStandardLumaTable[kDctBlockValues] = {16, 11, 10, 16, 24,  40,  51,  61,   //
                                                          12, 12, 14, 19, 26,  58,  60,  55,   //
                                                          14, 13, 16, 24, 40,  57,  69,  56,   //
                                                          14, 17, 22, 29, 51,  87,  80,  62,   //
                                                          18, 22, 37, 56, 68,  109, 103, 77,   //
                                                          24, 35, 55, 64, 81,  104, 113, 92,   //
                                                          49, 64, 78, 87, 103, 121, 120, 101,  //
                                                          72, 92, 95, 98, 112, 100, 103, 99};

const std::uint8_t kStandardChromaTable[kDctBlockValues] = {17, 18, 24, 47, 99, 99, 99, 99,  //
                                                            18, 21, 26, 66, 99, 99, 99, 99,  //
                                                            24, 26, 56, 99, 99, 99, 99, 99,  //
                                                            47, 66, 99, 99, 99, 99, 99, 99,  //
                                                            99, 99, 99, 99, 99, 99, 99, 99,  //
                                                            99, 99, 99, 99, 99, 99, 99, 99,  //
                                                            99, 99, 99, 99, 99, 99, 99, 99,  //
                                                            99, 99, 99, 99, 99, 99, 99, 99};

const double kAanScale[8] = {1.0, 1.387039845, 1.306562965, 1.175875602,
                             1.0, 0.785694958, 0.541196100, 0.275899379};

namespace {

DctProductSplit Split(double factor, double constant) {
  int exponent = 0;
  std::frexp(factor, &exponent);
  const double high = std::ldexp(std::nearbyint(std::ldexp(factor, 12 - exponent)), exponent - 12);
  return {static_cast<float>(high), static_cast<float>(factor - high),
          static_cast<float>(constant)};
}

void Build(DctTables& t) {
  for (int c = 0; c < 256; ++c) {
    const double d = c - 128;
    // The rounding half enters a channel's sum once: green gets it through cr_green, so cb_green
    // must stay without it.
    t.colour.cr_red[c] = static_cast<float>(1.402 * d + 0.5);
    t.colour.cb_green[c] = static_cast<float>(-0.34414 * d);
    t.colour.cr_green[c] = static_cast<float>(0.5 - 0.71414 * d);
    t.colour.cb_blue[c] = static_cast<float>(1.772 * d + 0.5);
    t.grey.cr_red[c] = t.grey.cb_green[c] = t.grey.cr_green[c] = t.grey.cb_blue[c] = 0.0f;

    DctEncoderTables& e = t.encoder;
    // The Y weights sum to 1, those of Cb and of Cr to 0, and the blue entry carries the offset
    // and the half. White thus sums to about 255.5 for Y and 128.5 for both chroma values.
    e.y_red[c] = static_cast<float>(0.299 * c);
    e.y_green[c] = static_cast<float>(0.587 * c);
    e.y_blue[c] = static_cast<float>(0.114 * c + 0.5);
    e.cb_red[c] = static_cast<float>(-0.16874 * c);
    e.cb_green[c] = static_cast<float>(-0.33126 * c);
    e.cb_blue[c] = static_cast<float>(0.5 * c + 128.5);
    e.cr_red[c] = static_cast<float>(0.5 * c);
    e.cr_green[c] = static_cast<float>(-0.41869 * c);
    e.cr_blue[c] = static_cast<float>(128.0 - 0.08131 * c + 0.5);
  }
  t.colour.cr_red_split = Split(1.402, 0.5);
  t.colour.cb_green_split = Split(-0.34414, 0);
  t.colour.cr_green_split = Split(-0.71414, 0.5);
  t.colour.cb_blue_split = Split(1.772, 0.5);
  t.grey.cr_red_split = t.grey.cb_green_split = t.grey.cr_green_split = t.grey.cb_blue_split = {};
  // Aggregate initialisation goes by position, so this order must match the members of
  // DctEncoderSplits.
  t.splits = {Split(0.299, 0),    Split(0.587, 0),    Split(0.114, 0.5),
              Split(-0.16874, 0), Split(-0.33126, 0), Split(0.5, 128.5),
              Split(0.5, 0),      Split(-0.41869, 0), Split(-0.08131, 128.5)};
  // Covers v from -256 to 511: -10 reads entry 246 and gives 0, 44 reads 300 and gives 44, 260
  // reads 516 and gives 255.
  for (int i = 0; i < 768; ++i) {
    t.clamp[i] = static_cast<std::uint8_t>(i < 256 ? 0 : i < 512 ? i - 256 : 255);
  }
}

}  // namespace

const DctTables& DctCodecTables() {
  static std::once_flag once;
  static std::unique_ptr<DctTables> tables;
  // If the allocation throws, the flag stays unset and a later call tries again; tables is
  // assigned only once Build has finished.
  std::call_once(once, [] {
    auto built = std::make_unique<DctTables>();
    Build(*built);
    tables = std::move(built);
  });
  return *tables;
}

}  // namespace kve
