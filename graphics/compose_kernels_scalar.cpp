// The scalar row kernels: each formula once, pixel by pixel, as the reference for the vector
// kernels. Channel order in a 32-bit pixel is blue, green, red, alpha (or fourth byte).
#include <algorithm>
#include <cstring>

#include "graphics/compose_kernels.h"

namespace kve {
namespace {

using Row = std::uint8_t*;
using SourceRow = const std::uint8_t*;

// The alpha-level factor of alpha >> 1: i for 0..126, 128 for 127 and 128.
inline int AlphaFactor(int half_alpha) { return half_alpha < 127 ? half_alpha : 128; }
inline int Sat(int v) { return std::clamp(v, 0, 255); }

// Copies through memcpy because a row pointer need not be aligned for 16-bit access. The value
// takes the machine's own byte order.
inline std::uint16_t Load16(SourceRow p) {
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline void Store16(Row p, std::uint16_t v) { std::memcpy(p, &v, 2); }

// 5-5-5 fields in place: blue 31, green 0x3E0, red 0x7C00.
constexpr int kFieldMasks[3] = {0x1F, 0x3E0, 0x7C00};

// ((s_f x (256 - L) + d_f x L) >> 8) for every field.
inline std::uint16_t Mix555(int s, int d, int level) {
  int out = 0;
  for (int mask : kFieldMasks)
    out |= (((s & mask) * (256 - level) + (d & mask) * level) >> 8) & mask;
  return static_cast<std::uint16_t>(out);
}

// --- op 0 ---------------------------------------------------------------------------------
void Draw555(Row d, SourceRow s, std::uint32_t width, std::uint32_t) {
  for (std::uint32_t x = 0; x < width; ++x) {
    // The whole 16-bit value is the key test, so 0x8000 is stored although its colour fields are
    // all 0.
    if (std::uint16_t v = Load16(s + 2 * x)) Store16(d + 2 * x, v);
  }
}

void CopyRow32(Row d, SourceRow s, std::uint32_t width, std::uint32_t) {
  // memmove allows the two rows to overlap.
  std::memmove(d, s, std::size_t{width} * 4);
}

void OpaqueCopy24To32(Row d, SourceRow s, std::uint32_t width, std::uint32_t) {
  for (std::uint32_t x = 0; x < width; ++x) {
    std::memcpy(d + 4 * x, s + 4 * x, 3);
    // The source's fourth byte is ignored and the result becomes opaque.
    d[4 * x + 3] = 255;
  }
}

// The right shift floors negative differences, so a darkening step rounds downwards. Source 200
// over 100 at alpha 128 has f = 64 and gives 100 + 50 = 150. Alphas 254 and 255 reach f = 128 and
// copy the colour exactly, and alphas 0 and 1 change nothing. The destination's fourth byte is
// left alone.
void Draw32To24(Row d, SourceRow s, std::uint32_t width, std::uint32_t) {
  for (std::uint32_t x = 0; x < width; ++x, d += 4, s += 4) {
    const int f = AlphaFactor(s[3] >> 1);
    for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>(d[c] + (((s[c] - d[c]) * f) >> 7));
  }
}

void Draw32To32(Row d, SourceRow s, std::uint32_t width, std::uint32_t) {
  for (std::uint32_t x = 0; x < width; ++x, d += 4, s += 4) {
    const int a = s[3];
    // Besides saving work, this keeps w from being 0 when the destination alpha is 0 too, which
    // would divide by zero below.
    if (a == 0) continue;
    // The weights alone would not give an exact copy: over an opaque destination ws is 255 and wd
    // is 0, which turns 255 into 254.
    if (a == 255) {
      std::memcpy(d, s, 4);
      continue;
    }
    const int da = d[3];
    // w is the resulting alpha times 256. For a = 128 over da = 128, w = 32768 + 16384 = 49152, so
    // the alpha is 192, ws = 170 and wd = 85. Both weights are truncated and add up to at most
    // 256, which keeps each colour sum within a byte after the shift.
    const int w = 256 * a + da * (256 - a);
    const int ws = (a << 16) / w;
    const int wd = ((da * (256 - a)) << 8) / w;
    for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>((s[c] * ws + d[c] * wd) >> 8);
    d[3] = static_cast<std::uint8_t>(w >> 8);
  }
}

// --- op 1 (1 <= L <= 255) -------------------------------------------------------------------
void Transparent555(Row d, SourceRow s, std::uint32_t width, std::uint32_t level) {
  for (std::uint32_t x = 0; x < width; ++x) {
    const std::uint16_t v = Load16(s + 2 * x);
    // The key is tested before mixing; otherwise source value 0 would darken the destination as if
    // it were black.
    if (v != 0) Store16(d + 2 * x, Mix555(v, Load16(d + 2 * x), static_cast<int>(level)));
  }
}

// d = s + (((d - s) x (L >> 1)) >> 7) on all four bytes; also op 240 on 32-bit pixels.
void MixAllBytes32(Row d, SourceRow s, std::uint32_t width, std::uint32_t level) {
  // The factor is the destination's share here, the reverse of the draw kernels. Level 1 gives f =
  // 0, a plain copy of the source, and level 255 gives 127, so a little of the source remains.
  const int f = static_cast<int>(level >> 1);
  for (std::uint32_t i = 0; i < std::size_t{width} * 4; ++i) {
    d[i] = static_cast<std::uint8_t>(s[i] + (((d[i] - s[i]) * f) >> 7));
  }
}

// The source counts as alpha 255 scaled by 256 - L. Below level 256 big_s is at least 255, so w
// cannot be 0 even over destination alpha 0. In that case wd = 0 and the source colour is taken
// whole: at level 128 w = 32640 and the new alpha is 127.
void Transparent24To32(Row d, SourceRow s, std::uint32_t width, std::uint32_t level) {
  const std::int64_t big_s = 255 * (256 - std::int64_t{level});
  for (std::uint32_t x = 0; x < width; ++x, d += 4, s += 4) {
    const std::int64_t v = (d[3] * (65536 - big_s)) >> 8;
    const std::int64_t w = big_s + v;
    // The 16-bit weights need 64-bit arithmetic: at level 1 big_s is 65025, and shifted left by 16
    // it no longer fits an int.
    const std::int64_t ws = (big_s << 16) / w;
    const std::int64_t wd = (v << 16) / w;
    for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>((s[c] * ws + d[c] * wd) >> 16);
    d[3] = static_cast<std::uint8_t>(w >> 8);
  }
}

void Transparent32To24(Row d, SourceRow s, std::uint32_t width, std::uint32_t level) {
  for (std::uint32_t x = 0; x < width; ++x, d += 4, s += 4) {
    // The half alpha is used without raising 127 to 128, so an opaque source does not fully
    // replace the destination: alpha 255 at level 128 gives f = 63.
    const int f = static_cast<int>(((s[3] >> 1) * (256 - level)) >> 8);
    for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>(d[c] + (((s[c] - d[c]) * f) >> 7));
  }
}

void Transparent32To32(Row d, SourceRow s, std::uint32_t width, std::uint32_t level) {
  for (std::uint32_t x = 0; x < width; ++x, d += 4, s += 4) {
    const int a = s[3];
    // A non-zero a makes big_s at least 1 for levels up to 255, so this test is also what keeps
    // the divisions below from a zero divisor.
    if (a == 0) continue;
    const int big_s = a * (256 - static_cast<int>(level));
    const int v = (d[3] * (65536 - big_s)) >> 8;
    const int w = big_s + v;
    // The weights have 8 bits, unlike those of Transparent24To32, so the shifted numerators stay
    // below 2^24 and fit an int. Alpha 255 at level 128 over an opaque pixel gives w = 65407, wd =
    // 128, ws = 127 and alpha 255.
    const int wd = (v << 8) / w;
    const int ws = (big_s << 8) / w;
    for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>((d[c] * wd + s[c] * ws) >> 8);
    d[3] = static_cast<std::uint8_t>(w >> 8);
  }
}

// --- op 2 (1 <= L <= 256) -------------------------------------------------------------------
void Add555(Row d, SourceRow s, std::uint32_t width, std::uint32_t level) {
  for (std::uint32_t x = 0; x < width; ++x) {
    const int sv = Load16(s + 2 * x);
    // A key pixel leaves the destination as it is, bit 15 included; the store below clears that
    // bit.
    if (sv == 0) continue;
    const int dv = Load16(d + 2 * x);
    int out = 0;
    for (int mask : kFieldMasks) {
      const int v = (((sv & mask) * static_cast<int>(level)) >> 8) + (dv & mask);
      // Comparing in place detects a carry out of the field before it can reach the next one.
      // Green 20 at level 128 adds 10 to a destination of 25; in place 320 + 800 = 1120 exceeds
      // 992, so the field saturates at 31.
      out |= v > mask ? mask : (v & mask);
    }
    Store16(d + 2 * x, static_cast<std::uint16_t>(out));
  }
}

void Add24(Row d, SourceRow s, std::uint32_t width, std::uint32_t level, bool alpha) {
  for (std::uint32_t x = 0; x < width; ++x, d += 4, s += 4) {
    // A black source would add no colour anyway; the test matters for the alpha branch, which
    // would otherwise raise the alpha by the level under black pixels too.
    if (s[0] + s[1] + s[2] == 0) continue;
    for (int c = 0; c < 3; ++c)
      d[c] = static_cast<std::uint8_t>(std::min(255, d[c] + static_cast<int>((s[c] * level) >> 8)));
    // The alpha grows by the level itself, not by the source's fourth byte, and stops at 255.
    if (alpha) d[3] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, d[3] + level));
  }
}
void Add24To24(Row d, SourceRow s, std::uint32_t width, std::uint32_t level) {
  Add24(d, s, width, level, false);
}
void Add24To32(Row d, SourceRow s, std::uint32_t width, std::uint32_t level) {
  Add24(d, s, width, level, true);
}

void Add32(Row d, SourceRow s, std::uint32_t width, std::uint32_t level, bool alpha) {
  for (std::uint32_t x = 0; x < width; ++x, d += 4, s += 4) {
    const int a = s[3];
    if (a == 0) continue;
    // At level 256 and alpha 255 f is 127, so a colour of 255 adds 253. The alpha below uses level
    // >> 1 = 128 instead and adds the source alpha whole.
    const int f = static_cast<int>(((a >> 1) * level) >> 8);
    for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>(Sat(d[c] + ((s[c] * f) >> 7)));
    if (alpha)
      d[3] = static_cast<std::uint8_t>(Sat(d[3] + ((a * static_cast<int>(level >> 1)) >> 7)));
  }
}
void Add32To24(Row d, SourceRow s, std::uint32_t width, std::uint32_t level) {
  Add32(d, s, width, level, false);
}
void Add32To32(Row d, SourceRow s, std::uint32_t width, std::uint32_t level) {
  Add32(d, s, width, level, true);
}

// The alpha test is made per pixel pair here: a pixel of alpha 0 beside a visible one is added
// too, as the two-pixel vector step does.
void AddAllChannels32(Row d, SourceRow s, std::uint32_t width, std::uint32_t level) {
  for (std::uint32_t x = 0; x < width; x += 2) {
    // An odd last pixel forms a group of its own, so the second alpha is read only when that pixel
    // exists.
    const std::uint32_t count = std::min<std::uint32_t>(2, width - x);
    const bool visible = s[4 * x + 3] != 0 || (count == 2 && s[4 * x + 7] != 0);
    if (!visible) continue;
    for (std::uint32_t i = 4 * x; i < 4 * (x + count); ++i) {
      d[i] = static_cast<std::uint8_t>(Sat(d[i] + static_cast<int>((s[i] * level) >> 8)));
    }
  }
}

// --- op 3 ----------------------------------------------------------------------------------
void Subtract32To24(Row d, SourceRow s, std::uint32_t width, std::uint32_t level) {
  for (std::uint32_t x = 0; x < width; ++x, d += 4, s += 4) {
    // Alpha and level combine into one factor of at most 127 at level 256; alphas below 2 give 0
    // and subtract nothing.
    const int f = static_cast<int>(((s[3] >> 1) * level) >> 8);
    for (int c = 0; c < 3; ++c)
      d[c] = static_cast<std::uint8_t>(std::max(0, d[c] - ((s[c] * f) >> 7)));
  }
}

// --- op 4 ----------------------------------------------------------------------------------
void Multiply24To24(Row d, SourceRow s, std::uint32_t width, std::uint32_t level) {
  const int half = static_cast<int>(level >> 1);
  for (std::uint32_t x = 0; x < width; ++x, d += 4, s += 4) {
    for (int c = 0; c < 3; ++c) {
      // For levels up to 256 the product reaches -32768 at the lowest and so fits 16 bits.
      // Doubling d makes the shift by 16 equal to a division by 256 and by 128: s = 128, d = 200
      // at level 256 gives p = -16384, and -16384 x 400 >> 16 is -100, leaving 100.
      const auto p = static_cast<std::int16_t>((s[c] - 256) * half);
      d[c] = static_cast<std::uint8_t>(d[c] + ((p * (2 * d[c])) >> 16));
    }
  }
}

void Multiply24To32(Row d, SourceRow s, std::uint32_t width, std::uint32_t level) {
  const int half = static_cast<int>(level >> 1);
  for (std::uint32_t x = 0; x < width; ++x, d += 4, s += 4) {
    for (int c = 0; c < 3; ++c) {
      // The product is floored first and then approached by the level, so the rounding can differ
      // from Multiply24To24. With s = 128, d = 200 and level 128 the product is 100 and the result
      // 150. The destination alpha is kept.
      d[c] = static_cast<std::uint8_t>(d[c] + (((((s[c] * d[c]) >> 8) - d[c]) * half) >> 7));
    }
  }
}

void Multiply32To24(Row d, SourceRow s, std::uint32_t width, std::uint32_t level) {
  for (std::uint32_t x = 0; x < width; ++x, d += 4, s += 4) {
    // f stays at or below 127 up to level 256, so black at full alpha does not quite reach 0: d =
    // 200 becomes 1.
    const int f = static_cast<int>(((s[3] >> 1) * level) >> 8);
    for (int c = 0; c < 3; ++c) {
      const int m = (s[c] * d[c]) >> 8;
      d[c] = static_cast<std::uint8_t>(d[c] + (((m - d[c]) * f) >> 7));
    }
  }
}

void Multiply8(Row d, SourceRow s, std::uint32_t width, std::uint32_t level) {
  for (std::uint32_t x = 0; x < width; ++x) {
    // This is d x s / 255 rounded down, without a division. A source of 255 therefore gives m = d
    // and leaves the pixel unchanged; d = 200 with s = 128 gives 100.
    const int m = ((d[x] * s[x] + 1) * 257) >> 16;
    d[x] = static_cast<std::uint8_t>(d[x] + (((m - d[x]) * static_cast<int>(level)) >> 8));
  }
}

// --- op 5 (1 <= L <= 256) -------------------------------------------------------------------
void FadeBlack24To24(Row d, SourceRow s, std::uint32_t width, std::uint32_t level) {
  for (std::uint32_t x = 0; x < width; ++x, d += 4, s += 4) {
    for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>((s[c] * (256 - level)) >> 8);
    d[3] = 0;
  }
}

void FadeBlack32To24(Row d, SourceRow s, std::uint32_t width, std::uint32_t level) {
  for (std::uint32_t x = 0; x < width; ++x, d += 4, s += 4) {
    const int f = AlphaFactor(s[3] >> 1);
    for (int c = 0; c < 3; ++c) {
      // The source colour is dimmed before blending, so at level 256 the kernel draws a black
      // shape with the source's alpha.
      const int faded = static_cast<int>((s[c] * (256 - level)) >> 8);
      d[c] = static_cast<std::uint8_t>(d[c] + (((faded - d[c]) * f) >> 7));
    }
  }
}

void FadeBlack32To32(Row d, SourceRow s, std::uint32_t width, std::uint32_t level) {
  for (std::uint32_t x = 0; x < width; ++x, d += 4, s += 4) {
    const std::int64_t a = s[3];
    if (a == 0) continue;
    const std::int64_t v = (256 - a) * d[3];
    const std::int64_t w = 256 * a + v;
    const std::int64_t wd = (v << 16) / w;
    // Only the source's colour weight is dimmed; w uses the full alpha, so coverage is that of an
    // undimmed draw. With a = 255 over alpha 0 at level 128, ws is 32768, so 200 becomes 100 while
    // the alpha stays 255.
    const std::int64_t ws = ((a * (256 - level)) << 16) / w;
    for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>((d[c] * wd + s[c] * ws) >> 16);
    d[3] = static_cast<std::uint8_t>(w >> 8);
  }
}

// --- op 64 ---------------------------------------------------------------------------------
void PunchOut555(Row d, SourceRow s, std::uint32_t width, std::uint32_t) {
  for (std::uint32_t x = 0; x < width; ++x) {
    // The value written is the same 0 that the 5-5-5 draw kernels treat as their key, so the hole
    // is transparent when this row later serves as a source.
    if (Load16(s + 2 * x) != 0) Store16(d + 2 * x, 0);
  }
}

void PunchOut24(Row d, SourceRow s, std::uint32_t width, std::uint32_t) {
  for (std::uint32_t x = 0; x < width; ++x, d += 4, s += 4) {
    // Only the three colour bytes decide; a source pixel that is black with a non-zero fourth byte
    // clears nothing.
    if (s[0] + s[1] + s[2] != 0) std::memset(d, 0, 4);
  }
}

void PunchOut32(Row d, SourceRow s, std::uint32_t width, std::uint32_t level) {
  // Level acts as a switch here: 0 clears only under fully opaque source pixels, any other value
  // under every pixel whose alpha is not 0.
  const int threshold = level != 0 ? 1 : 255;
  for (std::uint32_t x = 0; x < width; ++x, d += 4, s += 4) {
    if (s[3] >= threshold) std::memset(d, 0, 4);
  }
}

// --- op 128 --------------------------------------------------------------------------------
void Convert32To24(Row d, SourceRow s, std::uint32_t width, std::uint32_t) {
  for (std::uint32_t x = 0; x < width; ++x, d += 4, s += 4) {
    const int f = AlphaFactor(s[3] >> 1);
    for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>((s[c] * f) >> 7);
    d[3] = 0;
  }
}

// --- op 240 (1 <= L <= 255) -----------------------------------------------------------------
void Mix555Row(Row d, SourceRow s, std::uint32_t width, std::uint32_t level) {
  for (std::uint32_t x = 0; x < width; ++x) {
    Store16(d + 2 * x, Mix555(Load16(s + 2 * x), Load16(d + 2 * x), static_cast<int>(level)));
  }
}

// Each row gives the operation, the destination format and then the source format. Format 0 leads
// to the 5-5-5 kernels, 3 to the one-byte kernel, and 1 and 2 to four-byte pixels, of which 2
// carries an alpha. An operation may lack some pairs, such as subtracting onto format 2.
constexpr KernelEntry kScalarKernels[] = {
    {KernelOp::kDraw, 0, 0, Draw555},
    {KernelOp::kDraw, 1, 1, CopyRow32},
    {KernelOp::kDraw, 2, 1, OpaqueCopy24To32},
    {KernelOp::kDraw, 1, 2, Draw32To24},
    {KernelOp::kDraw, 2, 2, Draw32To32},
    {KernelOp::kTransparent, 0, 0, Transparent555},
    {KernelOp::kTransparent, 1, 1, MixAllBytes32},
    {KernelOp::kTransparent, 2, 1, Transparent24To32},
    {KernelOp::kTransparent, 1, 2, Transparent32To24},
    {KernelOp::kTransparent, 2, 2, Transparent32To32},
    {KernelOp::kAdd, 0, 0, Add555},
    {KernelOp::kAdd, 1, 1, Add24To24},
    {KernelOp::kAdd, 2, 1, Add24To32},
    {KernelOp::kAdd, 1, 2, Add32To24},
    {KernelOp::kAdd, 2, 2, Add32To32},
    {KernelOp::kAddAllChannels, 2, 2, AddAllChannels32},
    {KernelOp::kSubtract, 1, 2, Subtract32To24},
    {KernelOp::kMultiply, 1, 1, Multiply24To24},
    {KernelOp::kMultiply, 2, 1, Multiply24To32},
    {KernelOp::kMultiply, 1, 2, Multiply32To24},
    {KernelOp::kMultiply, 3, 3, Multiply8},
    {KernelOp::kFadeBlack, 1, 1, FadeBlack24To24},
    {KernelOp::kFadeBlack, 1, 2, FadeBlack32To24},
    {KernelOp::kFadeBlack, 2, 2, FadeBlack32To32},
    {KernelOp::kPunchOut, 0, 0, PunchOut555},
    {KernelOp::kPunchOut, 1, 1, PunchOut24},
    {KernelOp::kPunchOut, 2, 1, PunchOut24},
    {KernelOp::kPunchOut, 1, 2, PunchOut32},
    {KernelOp::kPunchOut, 2, 2, PunchOut32},
    {KernelOp::kConvert, 2, 1, OpaqueCopy24To32},
    {KernelOp::kConvert, 1, 2, Convert32To24},
    {KernelOp::kMix, 0, 0, Mix555Row},
    {KernelOp::kMix, 1, 1, MixAllBytes32},
    {KernelOp::kMix, 2, 1, MixAllBytes32},
    {KernelOp::kMix, 1, 2, MixAllBytes32},
    {KernelOp::kMix, 2, 2, MixAllBytes32},
};

}  // namespace

// A linear search in which the first match wins. The vector kernels look up their own table
// through it as well. It returns null for a combination the table lacks, so the result has to be
// tested before it is called.
ComposeRowKernel FindRowKernelIn(std::span<const KernelEntry> table, KernelOp op,
                                 std::uint32_t destination_format, std::uint32_t source_format) {
  for (const KernelEntry& entry : table) {
    if (entry.op == op && entry.destination == destination_format &&
        entry.source == source_format) {
      return entry.kernel;
    }
  }
  return nullptr;
}

// This table also covers drawing format 1 onto format 1, a plain copy for which the SSE2 table has
// no entry.
ComposeRowKernel FindScalarRowKernel(KernelOp op, std::uint32_t destination_format,
                                     std::uint32_t source_format) {
  return FindRowKernelIn(kScalarKernels, op, destination_format, source_format);
}

// Level 0 gives row a and level 256 row b in the first branch, fourth byte included. Each pixel or
// byte is read before it is written, so d may be the same row as a or b.
void CrossFadeRowScalar(std::uint32_t format, std::uint8_t* d, const std::uint8_t* a,
                        const std::uint8_t* b, std::uint32_t width, std::uint32_t level) {
  const int l = static_cast<int>(level);
  if (format == kPixel24) {
    for (std::uint32_t i = 0; i < std::size_t{width} * 4; ++i) {
      d[i] = static_cast<std::uint8_t>(a[i] + (((b[i] - a[i]) * l) >> 8));
    }
    return;
  }
  for (std::uint32_t x = 0; x < width; ++x, d += 4, a += 4, b += 4) {
    const int weight_a = a[3] * (256 - l);
    int w = weight_a + b[3] * l;
    // t is row a's share of the colour out of 128, weighted by alpha so that a transparent pixel's
    // colour does not bleed in. Alpha 255 in a against 0 in b at level 128 gives t = 128, exactly
    // a's colour, with alpha 127. Where both weights vanish, t = 0 avoids the division and the
    // result takes b's colour with alpha 0.
    const int t = w == 0 ? 0 : (128 * weight_a) / w;
    std::uint8_t out[4];
    for (int c = 0; c < 3; ++c)
      out[c] = static_cast<std::uint8_t>(b[c] + (((a[c] - b[c]) * t) >> 7));
    out[3] = static_cast<std::uint8_t>(w >> 8);
    std::memcpy(d, out, 4);
  }
}

}  // namespace kve
