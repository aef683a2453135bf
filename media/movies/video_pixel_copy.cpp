/*
 * Converts frames row by row into 32-bit pixels with a zero top byte. CopyVideoPixels steps
 * through the rows by both pitches, and CopyRow picks the code for the pixel kind: block copiers
 * first, then a scalar loop for the rest. Each block copier returns how many pixels it finished,
 * and the next stage resumes there. All stages must give identical bytes, or a seam would show
 * where one hands over to the next. Loads and stores are unaligned throughout, so the buffers need
 * no particular alignment.
 */
#include "media/movies/video_pixel_copy.h"

#include <emmintrin.h>

#include <cstring>

#include "graphics/compose_kernels.h"
#include "media/movies/video_pixel_copy_avx2.h"

namespace kve {
namespace {

// Asked once at start-up instead of for each row. Only speed depends on it, as the 128-bit path
// gives the same bytes.
const bool avx2 = BestComposeKernelKind() >= ComposeKernelKind::kAvx2;

// Going through memcpy keeps the access valid at any address, which a cast to a 32-bit pointer
// would not.
std::uint32_t Load32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void Store32(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }

// Reads exactly three bytes, so the last pixel of a row never touches memory behind it.
std::uint32_t Rgb24Pixel(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16;
}

// A field of bits widened to 8 by repeating its high bits.
std::uint32_t Widen(std::uint32_t field, int bits) {
  // The 5-bit value 16 becomes 128, then 128 | 4 = 132; the 6-bit value 32 becomes 128 | 2 = 130.
  const std::uint32_t value = field << (8 - bits);
  return value | value >> bits;
}

// The RGB565 value 0x8410 holds red 16, green 32 and blue 16, which gives 0x00848284. For RGB555
// the mask on red drops the unused top bit.
std::uint32_t Rgb16Pixel(const std::uint8_t* p, bool green6) {
  const std::uint32_t v = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8;
  const std::uint32_t blue = Widen(v & 0x1F, 5);
  const std::uint32_t green = green6 ? Widen((v >> 5) & 0x3F, 6) : Widen((v >> 5) & 0x1F, 5);
  const std::uint32_t red = green6 ? Widen(v >> 11, 5) : Widen((v >> 10) & 0x1F, 5);
  return blue | green << 8 | red << 16;
}

// RGB32 16 pixels a step: four 128-bit loads masked to their low three bytes.
int CopyRgb32Wide(const std::uint8_t* source, std::uint8_t* destination, int columns) {
  const __m128i mask = _mm_set1_epi32(0x00FFFFFF);
  int x = 0;
  for (; x + 16 <= columns; x += 16) {
    for (int part = 0; part < 4; ++part) {
      const int at = (x + 4 * part) * 4;
      const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + at));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + at), _mm_and_si128(pixels, mask));
    }
  }
  return x;
}

// RGB24 4 pixels (12 bytes) a step: one 128-bit load spread over four lanes, four steps per
// iteration. The last load of an iteration reaches 4 bytes past its 48, which the row must hold.
int CopyRgb24Wide(const std::uint8_t* source, std::uint8_t* destination, int columns) {
  const __m128i mask = _mm_set1_epi32(0x00FFFFFF);
  int x = 0;
  // The last load starts at byte 36 of the 48 and reads 16, up to byte 52. So 17 columns (51
  // bytes) are left to the scalar loop, while 18 (54 bytes) allow one step.
  for (; (x + 16) * 3 + 4 <= columns * 3; x += 16) {
    for (int part = 0; part < 4; ++part) {
      const int at = x + 4 * part;
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 3 * at));
      // Shifts by 0, 3, 6 and 9 bytes bring each of the four pixels to the bottom of a lane, and
      // the unpacks join those lanes in order. The fourth byte of each lane belongs to the next
      // pixel, so the mask must clear it.
      const __m128i first = _mm_unpacklo_epi32(bytes, _mm_srli_si128(bytes, 3));
      const __m128i second = _mm_unpacklo_epi32(_mm_srli_si128(bytes, 6), _mm_srli_si128(bytes, 9));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 4 * at),
                       _mm_and_si128(_mm_unpacklo_epi64(first, second), mask));
    }
  }
  return x;
}

// A lane of 5 bits widened to 8 by repeating its high bits (the lanes hold the field at bit 0).
__m128i Widen5(__m128i field) {
  // 16 gives 128 | 4 = 132, the same as Widen. Fields of at most 31 cannot spill out of their
  // 16-bit lanes.
  return _mm_or_si128(_mm_slli_epi16(field, 3), _mm_srli_epi16(field, 2));
}

// RGB555 and RGB565 8 pixels a step: the fields widened in 16-bit lanes, then interleaved into
// B, G, R, 0.
int CopyRgb16Wide(const std::uint8_t* source, std::uint8_t* destination, int columns, bool green6) {
  const __m128i five = _mm_set1_epi16(0x1F);
  const __m128i six = _mm_set1_epi16(0x3F);
  int x = 0;
  for (; x + 8 <= columns; x += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 2 * x));
    const __m128i blue = Widen5(_mm_and_si128(v, five));
    __m128i green;
    __m128i red;
    if (green6) {
      const __m128i g = _mm_and_si128(_mm_srli_epi16(v, 5), six);
      green = _mm_or_si128(_mm_slli_epi16(g, 2), _mm_srli_epi16(g, 4));
      // The logical shift fills with zeros, so red needs no mask here; in RGB555 bit 15 has to be
      // masked off.
      red = Widen5(_mm_srli_epi16(v, 11));
    } else {
      green = Widen5(_mm_and_si128(_mm_srli_epi16(v, 5), five));
      red = Widen5(_mm_and_si128(_mm_srli_epi16(v, 10), five));
    }
    // Each lane now holds blue below green. Interleaved with red, whose high byte is 0, the low
    // half gives the first four pixels and the high half the other four.
    const __m128i blue_green = _mm_or_si128(blue, _mm_slli_epi16(green, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 4 * x),
                     _mm_unpacklo_epi16(blue_green, red));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 4 * x + 16),
                     _mm_unpackhi_epi16(blue_green, red));
  }
  return x;
}

void CopyRow(VideoPixelKind kind, const std::uint8_t* source, std::uint8_t* destination,
             int columns, bool vector) {
  int x = 0;
  switch (kind) {
    case VideoPixelKind::kRgb32:
      // With AVX2, 55 columns go as 32 here, 16 in the next step and 7 in the scalar loop.
      if (vector && avx2) x = CopyRgb32Avx2(source, destination, columns);
      if (vector) x += CopyRgb32Wide(source + 4 * x, destination + 4 * x, columns - x);
      for (; x < columns; ++x) Store32(destination + 4 * x, Load32(source + 4 * x) & 0x00FFFFFF);
      return;
    case VideoPixelKind::kRgb24:
      if (vector) x = CopyRgb24Wide(source, destination, columns);
      for (; x < columns; ++x) Store32(destination + 4 * x, Rgb24Pixel(source + 3 * x));
      return;
    case VideoPixelKind::kRgb555:
    case VideoPixelKind::kRgb565:
      if (vector) x = CopyRgb16Wide(source, destination, columns, kind == VideoPixelKind::kRgb565);
      for (; x < columns; ++x) {
        Store32(destination + 4 * x, Rgb16Pixel(source + 2 * x, kind == VideoPixelKind::kRgb565));
      }
      return;
  }
}

}  // namespace

std::ptrdiff_t VideoSourcePitch(VideoPixelKind kind, int width) {
  // Indexed by the value of VideoPixelKind, so the order must follow that enum.
  static constexpr std::ptrdiff_t kBytes[] = {4, 3, 2, 2};
  // An RGB24 row 5 pixels wide has 15 bytes and a pitch of 16.
  const std::ptrdiff_t bytes = kBytes[static_cast<int>(kind)] * width;
  return (bytes + 3) & ~std::ptrdiff_t{3};
}

// With a negative destination_pitch, destination must point at the row that is lowest in the
// picture's memory order reversed, that is, the one at the highest address.
void CopyVideoPixels(VideoPixelKind kind, const std::uint8_t* source, std::ptrdiff_t source_pitch,
                     std::uint8_t* destination, std::ptrdiff_t destination_pitch, int columns,
                     int rows, bool vector) {
  for (int y = 0; y < rows; ++y) {
    CopyRow(kind, source + y * source_pitch, destination + y * destination_pitch, columns, vector);
  }
}

}  // namespace kve
