// The AVX2 kernel of 24-bit stereo buffers at the device rate, the kind every streamed sound
// plays through: four frames a step. Each sample is moved into the top three bytes of a 32-bit
// lane and shifted back with its sign, then converted, scaled, weighted and added in the order
// of the plain kernel, so that the sums are the same to the bit.
//
// Only code compiled for AVX2 is in this file, every function with its own target attribute, so
// that nothing of it can stand in for code of the other builds; MakeAudioBufferState chooses it
// only where the processor runs AVX2.
#include <immintrin.h>

#include <cstring>

#include "platform/audio/audio_mixer.h"

#define KVE_AVX2 __attribute__((target("avx2")))

namespace kve::platform {

KVE_AVX2 void MixDirect24StereoAvx2(const AudioBufferState& buffer, float* acc,
                                    std::uint32_t count) {
  constexpr float kScale24 = 1.0f / 8388608.0f;
  const auto first = static_cast<std::uint32_t>(buffer.cursor >> 32);
  const std::uint8_t* frames = buffer.data.get() + static_cast<std::size_t>(first) * 6;
  // Bytes 0-11 of each 128-bit half hold two frames; a lane takes a sample in its top bytes.
  const __m256i take = _mm256_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0,
                                        1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
  const __m256 scale = _mm256_set1_ps(kScale24);
  const __m256 gains =
      _mm256_setr_ps(buffer.gain_left, buffer.gain_right, buffer.gain_left, buffer.gain_right,
                     buffer.gain_left, buffer.gain_right, buffer.gain_left, buffer.gain_right);
  std::uint32_t i = 0;
  // The second load of a step reads four bytes past its fourth frame: a step runs only while a
  // fifth frame follows in the buffer.
  for (; i + 4 <= count && first + i + 5 <= buffer.frames; i += 4) {
    const std::uint8_t* p = frames + static_cast<std::size_t>(i) * 6;
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12));
    const __m256i bytes = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
    const __m256i samples = _mm256_srai_epi32(_mm256_shuffle_epi8(bytes, take), 8);
    const __m256 values = _mm256_mul_ps(_mm256_cvtepi32_ps(samples), scale);
    float* out = acc + 2 * static_cast<std::size_t>(i);
    _mm256_storeu_ps(out, _mm256_add_ps(_mm256_loadu_ps(out), _mm256_mul_ps(values, gains)));
  }
  for (; i < count; ++i) {
    for (std::uint32_t side = 0; side < 2; ++side) {
      std::uint32_t raw;
      std::memcpy(&raw, frames + static_cast<std::size_t>(i) * 6 + 3 * side, sizeof raw);
      const float value = static_cast<float>(static_cast<std::int32_t>(raw << 8) >> 8) * kScale24;
      acc[2 * i + side] += value * (side == 0 ? buffer.gain_left : buffer.gain_right);
    }
  }
}

}  // namespace kve::platform
