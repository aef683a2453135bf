// The SSE2 mask transfer rows: four pixels per step in 32-bit lanes (sixteen for two 8-bit
// masks); every product fits the low 16-bit half of its lane.
#include "graphics/kernels/lanes_sse2.h"
#include "graphics/kernels/mask_transfer.h"

namespace kve {
namespace {

using namespace lanes;

// Joins the low byte of each alpha lane to the source colour; the shift by 24 pushes out whatever
// stands above that byte.
inline __m128i WithAlpha(__m128i source, __m128i alpha) {
  return _mm_or_si128(_mm_and_si128(source, _mm_set1_epi32(0xFFFFFF)), _mm_slli_epi32(alpha, 24));
}
// The logical shift leaves 0 to 255 in each 32-bit lane with the upper 16 bits 0, which the 16-bit
// multiplications below rely on.
inline __m128i Alphas(const std::uint8_t* pixels) { return _mm_srli_epi32(Load16(pixels), 24); }

void Mask32From24(std::uint8_t* d, const std::uint8_t* s, const std::uint8_t* mask,
                  std::uint32_t width, std::uint32_t keep) {
  const __m128i q = _mm_set1_epi32(static_cast<int>(keep));
  ForFourPixels<4, 4, 4>(d, s, mask, width,
                         [q](std::uint8_t* out, const std::uint8_t* in, const std::uint8_t* m) {
                           // A 16-bit multiply is enough: the alpha is in the low half of its
                           // lane, the product with q is at most 255 x 256 = 65280, and the upper
                           // half stays 0. The 32-bit shift therefore sees the whole product.
                           const __m128i alpha = _mm_srli_epi32(_mm_mullo_epi16(Alphas(m), q), 8);
                           Store16(out, WithAlpha(Load16(in), alpha));
                         });
}

void Mask32From32(std::uint8_t* d, const std::uint8_t* s, const std::uint8_t* mask,
                  std::uint32_t width, std::uint32_t keep) {
  const __m128i q = _mm_set1_epi32(static_cast<int>(keep));
  ForFourPixels<4, 4, 4>(
      d, s, mask, width, [q](std::uint8_t* out, const std::uint8_t* in, const std::uint8_t* m) {
        const __m128i pixels = Load16(in);
        const __m128i both = _mm_mullo_epi16(_mm_srli_epi32(pixels, 24), Alphas(m));
        // Taking the high half of the product is the >> 16 of the formula. The multiply must be
        // unsigned, as the two alphas multiplied can exceed 32767. With 200 x 100 = 20000 and q =
        // 128, 2560000 >> 16 gives 39.
        Store16(out, WithAlpha(pixels, _mm_mulhi_epu16(both, q)));
      });
}

void Mask8From24(std::uint8_t* d, const std::uint8_t* s, const std::uint8_t* mask,
                 std::uint32_t width, std::uint32_t) {
  ForFourPixels<4, 4, 1>(d, s, mask, width,
                         [](std::uint8_t* out, const std::uint8_t* in, const std::uint8_t* m) {
                           // Load4 reads just the four mask bytes that belong to this step, one
                           // per pixel.
                           Store16(out, WithAlpha(Load16(in), BytesToDwords(Load4(m))));
                         });
}

void Mask8From32(std::uint8_t* d, const std::uint8_t* s, const std::uint8_t* mask,
                 std::uint32_t width, std::uint32_t) {
  ForFourPixels<4, 4, 1>(
      d, s, mask, width, [](std::uint8_t* out, const std::uint8_t* in, const std::uint8_t* m) {
        const __m128i pixels = Load16(in);
        const __m128i alpha =
            _mm_srli_epi32(_mm_mullo_epi16(_mm_srli_epi32(pixels, 24), BytesToDwords(Load4(m))), 8);
        Store16(out, WithAlpha(pixels, alpha));
      });
}

void Mask8Onto8(std::uint8_t* d, const std::uint8_t* s, const std::uint8_t* mask,
                std::uint32_t width, std::uint32_t) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i one = _mm_set1_epi16(1);
  // Eight products (m + 1) x s of at most 256 x 255 = 65280, which fit unsigned 16-bit lanes. The
  // logical shift treats those above 32767 correctly and leaves at most 255, so the pack does not
  // saturate.
  auto half = [&](__m128i sv, __m128i mv) {
    return _mm_srli_epi16(_mm_mullo_epi16(_mm_add_epi16(mv, one), sv), 8);
  };
  auto step = [&](std::uint8_t* out, const std::uint8_t* in, const std::uint8_t* m) {
    const __m128i sv = Load16(in);
    const __m128i mv = Load16(m);
    Store16(out, _mm_packus_epi16(half(_mm_unpacklo_epi8(sv, zero), _mm_unpacklo_epi8(mv, zero)),
                                  half(_mm_unpackhi_epi8(sv, zero), _mm_unpackhi_epi8(mv, zero))));
  };
  // Sixteen bytes are four groups of four 8-bit pixels.
  std::uint32_t x = 0;
  for (; x + 16 <= width; x += 16) step(d + x, s + x, mask + x);
  // Fewer than sixteen bytes are left. At width 23 one full step covers 16, one group of four runs
  // here directly and the last three go through the zeroed buffers.
  ForFourPixels<1, 1, 1>(d + x, s + x, mask + x, width - x,
                         [&](std::uint8_t* out, const std::uint8_t* in, const std::uint8_t* m) {
                           // step loads and stores sixteen bytes but a group owns only four, so it
                           // runs on local copies and just four bytes are written back.
                           alignas(16) std::uint8_t o[16] = {}, i[16] = {}, k[16] = {};
                           std::memcpy(o, out, 4);
                           std::memcpy(i, in, 4);
                           std::memcpy(k, m, 4);
                           step(o, i, k);
                           std::memcpy(out, o, 4);
                         });
}

// Filled by position, so the order must follow the members of MaskTransferRows.
constexpr MaskTransferRows kRows{Mask32From24, Mask32From32, Mask8From24, Mask8From32, Mask8Onto8};

}  // namespace

const MaskTransferRows& Sse2MaskTransferRows() { return kRows; }

}  // namespace kve
