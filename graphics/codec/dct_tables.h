// The constant and process-wide tables of the block-transform codec: the zig-zag order of the
// coefficients, the standard quantisation tables, the scale factors of the AAN transform, the
// colour tables of the decoder (with an all-zero set for grey pictures) and of the encoder, and
// the clamp table. The process-wide tables are built exactly once, by the first codec context
// made on any thread, and never change afterwards.
#pragma once

#include <cstdint>

namespace kve {

inline constexpr std::uint32_t kDctBlockValues = 64;

// The natural (row-major) index of zig-zag position k.
extern const std::uint8_t kDctZigZag[kDctBlockValues];
// The zig-zag position of natural index i.
extern const std::uint8_t kDctZigZagPosition[kDctBlockValues];
// The example quantisation tables of the JPEG standard (luminance and chrominance), in natural
// order.
extern const std::uint8_t kStandardLumaTable[kDctBlockValues];
extern const std::uint8_t kStandardChromaTable[kDctBlockValues];
// s[0] = 1 and s[k] = sqrt(2) cos(k pi / 16): the factors the AAN transform leaves in its
// outputs; entry (u, v) of a block carries s[u] s[v].
extern const double kAanScale[8];

// A table of products computed without it: the entry of i is (i x high + constant) + i x low in
// single precision, with high the factor rounded to 12 significant bits (so that i x high and
// its sum with the constant are exact) and low the rest; the tests check every entry.
struct DctProductSplit {
  float high;
  float low;
  float constant;
};

// The decoder's chroma contributions, 256 floats per chroma value c: red = Y + cr_red[Cr],
// green = Y + cb_green[Cb] + cr_green[Cr], blue = Y + cb_blue[Cb].
struct DctColourTables {
  float cr_red[256];    // 1.402 (c - 128) + 0.5
  float cb_green[256];  // -0.34414 (c - 128)
  float cr_green[256];  // 0.5 - 0.71414 (c - 128)
  float cb_blue[256];   // 1.772 (c - 128) + 0.5
  // The same as splits with i = c - 128 (all 0 in the grey set).
  DctProductSplit cr_red_split, cb_green_split, cr_green_split, cb_blue_split;
};

// The encoder's products, 256 floats per byte value i.
struct DctEncoderTables {
  float y_red[256];     // 0.299 i
  float y_green[256];   // 0.587 i
  float y_blue[256];    // 0.114 i + 0.5
  float cb_red[256];    // -0.16874 i
  float cb_green[256];  // -0.33126 i
  float cb_blue[256];   // 0.5 i + 128.5
  float cr_red[256];    // 0.5 i
  float cr_green[256];  // -0.41869 i
  float cr_blue[256];   // 128 - 0.08131 i + 0.5
};

// The splits of the encoder's tables, in their order.
struct DctEncoderSplits {
  DctProductSplit y_red, y_green, y_blue, cb_red, cb_green, cb_blue, cr_red, cr_green, cr_blue;
};

struct DctTables {
  DctColourTables colour;
  DctColourTables grey;  // all zero: red = green = blue = Y
  DctEncoderTables encoder;
  DctEncoderSplits splits;
  // 0 for indices 0-255, index - 256 for 256-511, 255 for 512-767: v is looked up at v + 256.
  std::uint8_t clamp[768];
};

// The process-wide tables, built on the first call on any thread; later calls (and callers on
// other threads meanwhile) wait for them and never see them half-built.
const DctTables& DctCodecTables();

}  // namespace kve
