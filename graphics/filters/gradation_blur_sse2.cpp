// The SSE2 blur passes. Sums live in 16-bit lanes (halved values keep a window of 511 below
// 65536), two pixels (eight bytes) per register. The row pass keeps running sums of the halved
// values along each row (modulo 65536) and takes each window's sum as the difference of two of
// them; the column pass sweeps down strips of up to 512 columns, moving a row of sums from one
// output row to the next. Each output is the high half of sum x f, as in the scalar pass. The
// two passes together run as one sweep down the image: each row is blurred along once into a ring
// of the rows the column window spans, and the column sums move over the ring, so no whole
// intermediate image is written and read back.
#include <algorithm>
#include <memory>
#include <new>

#include "graphics/filters/gradation_blur.h"
#include "graphics/kernels/lanes_sse2.h"

namespace kve {
namespace {

using namespace lanes;

// v >> 1 in every byte.
inline __m128i HalveBytes(__m128i v) {
  return _mm_and_si128(_mm_srli_epi16(v, 1), _mm_set1_epi8(0x7F));
}

// Output pixels of a row blurred at once: the running sums they need live on the stack.
constexpr std::uint32_t kRowChunk = 1024;
constexpr std::uint32_t kMaxRadius = 255;

void Rows(const ImageDescriptor& destination, const ImageDescriptor& source,
          const BlurWindow& window, std::uint32_t border) {
  const std::int64_t r = window.radius;
  const std::int64_t length = source.width;
  const __m128i f = _mm_set1_epi16(static_cast<short>(window.factor));
  const __m128i zero = _mm_setzero_si128();
  // Entry k holds (modulo 65536) the sum of the first k halved contributions from position
  // c0 - r on, four 16-bit lanes per entry; a window's sum is the difference of two entries,
  // exact because every window sum is below 65536.
  alignas(16) std::uint8_t sums[8 * (kRowChunk + 2 * kMaxRadius + 2)];
  for (std::uint32_t y = 0; y < source.height; ++y) {
    const std::uint8_t* in = source.Row(y);
    std::uint8_t* out = destination.Row(y);
    // What positions before the row and after it contribute, in both halves.
    const auto outside = [&](std::int64_t at) {
      if (border == kBlurBorderZero) return zero;
      const __m128i edge = _mm_srli_epi16(Widen1(in + 4 * at), 1);
      return _mm_unpacklo_epi64(edge, edge);
    };
    const __m128i before = outside(0);
    const __m128i after = outside(length - 1);
    for (std::int64_t c0 = 0; c0 < length; c0 += kRowChunk) {
      const std::int64_t count = std::min<std::int64_t>(kRowChunk, length - c0);
      const std::int64_t end = c0 + count + r;  // positions c0 - r .. end - 1
      std::uint8_t* entry = sums;
      __m128i carry = zero;  // the last entry, in both halves
      _mm_storel_epi64(reinterpret_cast<__m128i*>(entry), carry);
      const auto add_one = [&](__m128i contribution) {
        carry = _mm_add_epi16(carry, contribution);
        entry += 8;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(entry), carry);
      };
      std::int64_t q = c0 - r;
      for (; q < std::min<std::int64_t>(end, 0); ++q) add_one(before);
      const std::int64_t inside_end = std::min(end, length);
      for (; q + 4 <= inside_end; q += 4) {
        const __m128i halved = HalveBytes(Load16(in + 4 * q));
        for (__m128i pair : {_mm_unpacklo_epi8(halved, zero), _mm_unpackhi_epi8(halved, zero)}) {
          pair = _mm_add_epi16(_mm_add_epi16(pair, _mm_slli_si128(pair, 8)), carry);
          Store16(entry + 8, pair);
          carry = _mm_unpackhi_epi64(pair, pair);
          entry += 16;
        }
      }
      for (; q < inside_end; ++q) {
        const __m128i one = _mm_srli_epi16(Widen1(in + 4 * q), 1);
        add_one(_mm_unpacklo_epi64(one, one));
      }
      for (; q < end; ++q) add_one(after);
      // Output p = c0 + j takes entry j + 2r + 1 less entry j.
      const std::uint8_t* low = sums;
      const std::uint8_t* high = sums + 8 * (2 * r + 1);
      std::uint8_t* to = out + 4 * c0;
      std::int64_t j = 0;
      for (; j + 4 <= count; j += 4) {
        const __m128i first = _mm_sub_epi16(Load16(high + 8 * j), Load16(low + 8 * j));
        const __m128i second = _mm_sub_epi16(Load16(high + 8 * j + 16), Load16(low + 8 * j + 16));
        Store16(to + 4 * j,
                _mm_packus_epi16(_mm_mulhi_epu16(first, f), _mm_mulhi_epu16(second, f)));
      }
      for (; j < count; ++j) {
        const __m128i sum =
            _mm_sub_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(high + 8 * j)),
                          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(low + 8 * j)));
        Narrow1(to + 4 * j, _mm_mulhi_epu16(sum, f));
      }
    }
  }
}

// Columns swept at once: their sums live on the stack.
constexpr std::uint32_t kStrip = 512;
// A row of zeros: the rows outside the image under border rule 0.
alignas(16) constexpr std::uint8_t kZeroRow[4 * kStrip] = {};

// The sums of a run of columns, held in (width + 1) / 2 registers of the caller: four pixels per
// pair of registers, then the last one to three pixels in pairs and alone.
class ColumnSums {
 public:
  ColumnSums(std::uint32_t width, __m128i* sums) : width_(width), groups_(width / 4), sums_(sums) {
    for (std::uint32_t i = 0; i < (width + 1) / 2; ++i) sums_[i] = _mm_setzero_si128();
  }

  // Adds the halved pixels of entering and takes those of leaving (both strip rows).
  void Move(const std::uint8_t* entering, const std::uint8_t* leaving) {
    const __m128i zero = _mm_setzero_si128();
    for (std::uint32_t g = 0; g < groups_; ++g) {
      const __m128i in = HalveBytes(Load16(entering + 16 * g));
      const __m128i out = HalveBytes(Load16(leaving + 16 * g));
      sums_[2 * g] = _mm_add_epi16(
          sums_[2 * g], _mm_sub_epi16(_mm_unpacklo_epi8(in, zero), _mm_unpacklo_epi8(out, zero)));
      sums_[2 * g + 1] =
          _mm_add_epi16(sums_[2 * g + 1],
                        _mm_sub_epi16(_mm_unpackhi_epi8(in, zero), _mm_unpackhi_epi8(out, zero)));
    }
    for (std::uint32_t x = 4 * groups_; x < width_; x += 2) {
      const bool pair = x + 1 < width_;
      const auto halved = [pair](const std::uint8_t* at) {
        return _mm_srli_epi16(pair ? Widen2(at) : Widen1(at), 1);
      };
      __m128i& sum = sums_[x / 2];
      sum = _mm_add_epi16(sum, _mm_sub_epi16(halved(entering + 4 * x), halved(leaving + 4 * x)));
    }
  }

  // Writes (sum x f) >> 16 of every column to the strip row.
  void Write(std::uint8_t* row, __m128i f) const {
    for (std::uint32_t g = 0; g < groups_; ++g) {
      Store16(row + 16 * g, _mm_packus_epi16(_mm_mulhi_epu16(sums_[2 * g], f),
                                             _mm_mulhi_epu16(sums_[2 * g + 1], f)));
    }
    for (std::uint32_t x = 4 * groups_; x < width_; x += 2) {
      const __m128i blurred = _mm_mulhi_epu16(sums_[x / 2], f);
      if (x + 1 < width_) {
        Narrow2(row + 4 * x, blurred);
      } else {
        Narrow1(row + 4 * x, blurred);
      }
    }
  }

 private:
  std::uint32_t width_;
  std::uint32_t groups_;
  __m128i* sums_;
};

void Columns(const ImageDescriptor& destination, const ImageDescriptor& source,
             const BlurWindow& window, std::uint32_t border) {
  const std::int64_t r = window.radius;
  const std::int64_t last = std::int64_t{source.height} - 1;
  const __m128i f = _mm_set1_epi16(static_cast<short>(window.factor));
  for (std::uint32_t left = 0; left < source.width; left += kStrip) {
    const std::uint32_t width = std::min(kStrip, source.width - left);
    // The strip's part of the row a position contributes under the border rule.
    const auto row_of = [&](std::int64_t q) -> const std::uint8_t* {
      if (q < 0 || q > last) {
        if (border == kBlurBorderZero) return kZeroRow;
        q = std::clamp<std::int64_t>(q, 0, last);
      }
      return source.Row(static_cast<std::uint32_t>(q)) + 4 * std::size_t{left};
    };
    __m128i storage[kStrip / 2];
    ColumnSums sums(width, storage);
    for (std::int64_t q = -r; q <= r; ++q) sums.Move(row_of(q), kZeroRow);
    for (std::int64_t y = 0; y <= last; ++y) {
      sums.Write(destination.Row(static_cast<std::uint32_t>(y)) + 4 * std::size_t{left}, f);
      sums.Move(row_of(y + r + 1), row_of(y - r));
    }
  }
}

constexpr BlurPasses kPasses{Rows, Columns};

}  // namespace

const BlurPasses& Sse2BlurPasses() { return kPasses; }

bool Sse2BlurBoth(const ImageDescriptor& destination, const ImageDescriptor& source,
                  const BlurWindow& window, std::uint32_t border) {
  const std::int64_t r = window.radius;
  const std::int64_t last = std::int64_t{source.height} - 1;
  // Row q of the image, blurred along, sits in slot q mod slots until row q + slots replaces it:
  // the column window of an output row spans 2r + 1 rows, and the row entering it is blurred
  // before the one leaving it has been taken off.
  const std::int64_t slots = std::min<std::int64_t>(2 * r + 2, source.height);
  const std::size_t sum_registers = (std::size_t{source.width} + 1) / 2;
  const std::size_t row_registers = (std::size_t{source.width} * 4 + 15) / 16;
  struct Register {
    __m128i lanes;
  };
  const std::unique_ptr<Register[]> memory(
      new (std::nothrow) Register[sum_registers + row_registers * (slots + 1)]);
  if (memory == nullptr) return false;
  __m128i* const sum_memory = &memory[0].lanes;
  std::uint8_t* const zero_row = reinterpret_cast<std::uint8_t*>(sum_memory + sum_registers);
  std::fill_n(zero_row, 16 * row_registers, std::uint8_t{0});
  const auto slot = [&](std::int64_t q) {
    return zero_row + 16 * row_registers * static_cast<std::size_t>(1 + q % slots);
  };
  const auto blur_row = [&](std::int64_t q) {
    const auto y = static_cast<std::uint32_t>(q);
    const ImageDescriptor in{source.Row(y), source.pitch, source.width, 1, source.format, 4};
    const ImageDescriptor out{slot(q), source.pitch, source.width, 1, source.format, 4};
    Rows(out, in, window, border);
  };
  // The blurred row a position contributes under the border rule.
  const auto row_of = [&](std::int64_t q) -> const std::uint8_t* {
    if (q < 0 || q > last) {
      if (border == kBlurBorderZero) return zero_row;
      q = std::clamp<std::int64_t>(q, 0, last);
    }
    return slot(q);
  };
  const __m128i f = _mm_set1_epi16(static_cast<short>(window.factor));
  ColumnSums sums(source.width, sum_memory);
  for (std::int64_t q = 0; q <= std::min(r, last); ++q) blur_row(q);
  for (std::int64_t q = -r; q <= r; ++q) sums.Move(row_of(q), zero_row);
  for (std::int64_t y = 0; y <= last; ++y) {
    sums.Write(destination.Row(static_cast<std::uint32_t>(y)), f);
    if (y + r + 1 <= last) blur_row(y + r + 1);
    sums.Move(row_of(y + r + 1), row_of(y - r));
  }
  return true;
}

}  // namespace kve
