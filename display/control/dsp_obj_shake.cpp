/*
 * Prepares one period of the wave and a table of damped amplitudes at set-up, then multiplies the
 * two for the current frame and adds the result to the rest position. The frame number modulo
 * frames_per_period_ picks the wave entry, and the quotient picks the amplitude. Once elapsed_
 * reaches length_ no offset is added, so the object finishes where Setup found it.
 */
#include "display/control/dsp_obj_shake.h"

#include <algorithm>
#include <cstdlib>

#include "display/objects/dsp_obj.h"

namespace kve {
namespace {

constexpr std::uint32_t kPatternCount = 6;
constexpr std::int32_t kHalfWave = 0x8000;
constexpr std::int32_t kFullWave = 0x10000;

// Patterns that swing along y.
bool IsVertical(std::uint32_t pattern) { return pattern == 0 || pattern == 1 || pattern == 4; }

// One period of a triangle wave in 1/65536 of the amplitude, starting and ending at 0.
std::vector<std::int32_t> MakeWave(std::uint32_t pattern, std::uint32_t frames) {
  const std::int32_t start = pattern >= 4 ? kHalfWave : 0;
  const bool positive = pattern == 1 || pattern == 3 || pattern >= 4;
  std::int32_t step = 2 * kFullWave / static_cast<std::int32_t>(frames);
  std::int32_t value = start;
  std::vector<std::int32_t> wave(frames);
  for (std::int32_t& entry : wave) {
    // Turns back at the peak and again at 0. With 4 frames from 0 the values are 0x8000, 0x10000,
    // 0x8000, 0; starting from kHalfWave the entries are 0x8000, 0, -0x8000, 0.
    if (value + step < kFullWave) {
      value += step;
    } else {
      value = 2 * kFullWave - (value + step);
      step = -step;
    }
    if (value <= 0) step = -step;
    value = std::abs(value);
    entry = positive ? value - start : start - value;
  }
  return wave;
}

}  // namespace

std::uint32_t CProcShakeDspObj::Setup(std::uint32_t pattern, std::uint32_t amplitude,
                                      std::uint32_t frequency, std::uint32_t repeats,
                                      std::uint32_t damping, std::uint32_t rate) {
  if (pattern >= kPatternCount) return kShakeBadPattern;
  if (frequency == 0) return kShakeBadFrequency;
  if (repeats == 0) return kShakeBadRepeats;
  // Above the fastest rate a frame would last 0 ms.
  if (rate == 0 || rate < frequency || rate > kShakeFastestRate) return kShakeBadRate;
  pattern_ = pattern;
  interval_ = kShakeFastestRate / rate;
  // Counted from the whole-millisecond interval: rate 300 gives 3 ms, so at frequency 10 a period
  // has 1000 / 30 = 33 frames. Because rate is at least frequency, the result is never below 1.
  frames_per_period_ = kShakeFastestRate / (interval_ * frequency);
  length_ = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(std::uint64_t{frames_per_period_} * repeats, 0xFFFFFFFF));
  step_limit_ = 0;
  elapsed_ = 0;
  const ScreenPoint rest = object_->GetPosition();
  rest_x_ = rest.x;
  rest_y_ = rest.y;
  last_x_ = rest.x;
  last_y_ = rest.y;
  const std::int64_t kept = 100 - std::min<std::uint32_t>(damping, 100);
  amplitudes_.clear();
  // The low 16 bits keep the fraction between repeats: 10 with damping 50 gives 10, 5, 2, 1, 0
  // pixels. Without damping the loop stops after one entry, however large repeats is.
  std::int64_t a = std::int64_t{amplitude} << 16;
  for (std::uint32_t i = 0; i < repeats; ++i) {
    amplitudes_.push_back(static_cast<std::int32_t>(a >> 16));
    const std::int64_t next = a * kept / 100;
    if (next == a) break;
    a = next;
  }
  wave_ = MakeWave(pattern, frames_per_period_);
  object_->SetDisplayState(1);
  object_->Invalidate();
  SetTimeout(interval_);
  return 0;
}

std::int32_t CProcShakeDspObj::GetAmplitude(std::uint32_t repeat) const {
  if (amplitudes_.empty()) return 0;
  return amplitudes_[std::min<std::size_t>(repeat, amplitudes_.size() - 1)];
}

std::uint32_t CProcShakeDspObj::UpdateControl() {
  std::uint32_t ended = 1;
  if (IsEndRequested()) {
    elapsed_ = length_;
  } else {
    ended = AdvanceFrames();
  }
  std::int32_t x = rest_x_;
  std::int32_t y = rest_y_;
  if (elapsed_ < length_) {
    const std::int64_t product = std::int64_t{wave_[elapsed_ % frames_per_period_]} *
                                 GetAmplitude(elapsed_ / frames_per_period_);
    // The shift rounds down, so -2.5 pixels becomes -3 while 2.5 becomes 2.
    const auto offset = static_cast<std::int32_t>(product >> 16);
    (IsVertical(pattern_) ? y : x) += offset;
  }
  MoveObject(x, y);
  return ended;
}

}  // namespace kve
