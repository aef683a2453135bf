/*
 * Runs the shake from Step, which at each due frame advances a triangle wave, presents the picture
 * with an offset and counts frames and shakes. StartShake restarts the wave from the current
 * amplitude_ at the first frame of a shake, and the damping is applied after its last frame. Setup
 * must succeed before Step has anything to run, because active_ starts out false.
 */
#include "display/control/screen_shake.h"

#include <algorithm>

#include "display/control/dsp_obj_shake.h"
#include "foundation/numeric/thread_random.h"
#include "shell/frame_presentation.h"
#include "shell/virtual_buttons.h"

namespace kve {
namespace {

constexpr std::uint32_t kPatternCount = 4;
constexpr std::uint32_t kRandomPattern = 3;
// The input level of the whole-screen targets.
constexpr std::uint32_t kShakeInputLevel = 0xFFFFFFFF;
// The two shifts differ by one, so the wave peaks at half the amplitude: 10 becomes 20480, which
// is 5 pixels to either side.
constexpr int kAmplitudeShift = 11;
constexpr int kOffsetShift = 12;

// The mean of eight draws of 0 ... limit.
std::int64_t RandomReach(std::int64_t limit) {
  // The limit must not be negative. Averaging gathers the results around the middle of the range,
  // so reaches near 0 or the limit are rare.
  std::int64_t sum = 0;
  for (int i = 0; i < 8; ++i) {
    const std::int64_t high = ThreadRandomSequence().Next();
    const std::int64_t low = ThreadRandomSequence().Next();
    sum += (high << 15 | low) % (limit + 1);
  }
  return sum / 8;
}

}  // namespace

CProcShakeScreen::CProcShakeScreen(CThread* owner) : CProcedure(owner) { SetMainLoopPresent(0); }

CProcShakeScreen::~CProcShakeScreen() {
  RemoveInputRegistration();
  SetMainLoopPresent(1);
}

void CProcShakeScreen::RemoveInputRegistration() {
  if (!registered_) return;
  RemoveClickTarget(kShakeInputLevel);
  RemoveKeyTarget(kShakeInputLevel);
  registered_ = false;
}

std::uint32_t CProcShakeScreen::Setup(std::uint32_t pattern, std::int32_t amplitude,
                                      std::int32_t frequency, std::int32_t repeats,
                                      std::uint32_t damping, std::int32_t rate,
                                      std::uint32_t end_by_input) {
  if (pattern >= kPatternCount) return kShakeBadPattern;
  if (frequency < 1) return kShakeBadFrequency;
  if (repeats < 1) return kShakeBadRepeats;
  if (rate < 1 || rate < frequency || static_cast<std::uint32_t>(rate) > kShakeFastestRate) {
    return kShakeBadRate;
  }
  // Drops the targets of an earlier set-up, so they are not added twice. A refused call returns
  // before this and leaves a running shake as it was.
  RemoveInputRegistration();
  pattern_ = pattern;
  repeats_ = repeats;
  rate_ = rate;
  kept_percent_ = 100 - std::min<std::uint32_t>(damping, 100);
  frames_per_shake_ = rate / frequency;
  amplitude_ = std::int64_t{amplitude} << kAmplitudeShift;
  shake_ = 0;
  frame_ = 0;
  previous_x_ = previous_y_ = target_x_ = target_y_ = 0;
  end_by_input_ = end_by_input != 0;
  if (end_by_input_) {
    AddClickTarget(kShakeInputLevel);
    AddKeyTarget(kShakeInputLevel);
    registered_ = true;
    PollInput(kShakeInputLevel, kShakeInputLevel);
    // Read after the poll, as the mark against which Step notices later input.
    input_events_ = GetInputEventCount();
  }
  SetTimeout(0);
  active_ = true;
  return 0;
}

void CProcShakeScreen::StartShake() {
  wave_ = 0;
  // Four sweeps of the amplitude make one shake: with 20480 and 8 frames the step is 10240, and
  // the wave runs 10240, 20480, 10240, 0 and then the same below zero.
  wave_step_ = 4 * amplitude_ / frames_per_shake_;
  // The new path begins where the last one was heading, so the picture does not jump between
  // shakes.
  previous_x_ = target_x_;
  previous_y_ = target_y_;
  if (pattern_ != kRandomPattern) return;
  if (amplitude_ <= 0) {
    target_x_ = target_y_ = 0;
    return;
  }
  const std::int64_t r1 = RandomReach(amplitude_);
  const std::int64_t r2 = RandomReach(amplitude_);
  // Each shake heads into the next quadrant.
  switch (shake_ % 4) {
    case 0:
      target_x_ = r1, target_y_ = -r2;
      break;
    case 1:
      target_x_ = r1, target_y_ = r2;
      break;
    case 2:
      target_x_ = -r1, target_y_ = r2;
      break;
    default:
      target_x_ = -r1, target_y_ = -r2;
      break;
  }
}

std::int32_t CProcShakeScreen::Step() {
  if (end_by_input_ && GetInputEventCount() != input_events_) active_ = false;
  if (active_ && IsWaitPermitted() && IsDeadlinePassed()) {
    ExtendDeadline(1000 / static_cast<std::uint32_t>(rate_));
    if (frame_ == 0) StartShake();
    wave_ += wave_step_;
    // Reflects what goes past the peak: 30720 against 20480 becomes 10240, now falling.
    if (wave_ > amplitude_) {
      wave_ = 2 * amplitude_ - wave_;
      wave_step_ = -wave_step_;
    } else if (wave_ < -amplitude_) {
      wave_ = -wave_ - 2 * amplitude_;
      wave_step_ = -wave_step_;
    }
    // A shake that has fallen behind skips the frames it cannot show in time.
    if (!IsDeadlinePassed()) {
      const bool random = pattern_ == kRandomPattern;
      const std::int64_t x_wave = pattern_ == 0 || pattern_ == 2 ? wave_ : 0;
      const std::int64_t y_wave = pattern_ == 1 || pattern_ == 2 ? wave_ : 0;
      const std::int64_t x_path =
          random ? previous_x_ + (target_x_ - previous_x_) * frame_ / frames_per_shake_ : 0;
      const std::int64_t y_path =
          random ? previous_y_ + (target_y_ - previous_y_) * frame_ / frames_per_shake_ : 0;
      Present(static_cast<int>((x_wave + x_path) >> kOffsetShift),
              static_cast<int>((y_wave + y_path) >> kOffsetShift));
    }
    // Skipped frames count too, so falling behind does not lengthen the shake.
    if (++frame_ >= frames_per_shake_) {
      ++shake_;
      frame_ = 0;
      amplitude_ = amplitude_ * kept_percent_ / 100;
      active_ = shake_ < repeats_;
    }
  }
  if (active_ && IsWaitPermitted()) return 0;
  // Reached after the last shake, on input, or when waiting is not permitted; a frame without
  // offset puts the picture back in place.
  Present(0, 0);
  return 1;
}

void CProcShakeScreen::Present(int dx, int dy) { RenderFrame(0, nullptr, dx, dy); }

}  // namespace kve
