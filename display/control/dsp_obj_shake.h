// CProcShakeDspObj: shakes a display object about its position for a number of periods, each
// period's amplitude damped by a percentage of the one before, while the script thread waits.
// Time counts frames at the given rate. Patterns 0 and 2 swing up or left and back, 1 and 3 down
// or right, 4 and 5 half the amplitude each way (0, 1 and 4 vertically, the others horizontally).
#pragma once

#include <cstdint>
#include <vector>

#include "display/control/dsp_obj_control.h"

namespace kve {

// Refusals of the set-up.
inline constexpr std::uint32_t kShakeBadPattern = 0x80000001;
inline constexpr std::uint32_t kShakeBadFrequency = 0x80000002;
inline constexpr std::uint32_t kShakeBadRepeats = 0x80000003;
inline constexpr std::uint32_t kShakeBadRate = 0x80000004;
// Frames of 1 ms: above this rate a frame would last 0 ms, and a shake would never show one.
inline constexpr std::uint32_t kShakeFastestRate = 1000;

class CProcShakeDspObj : public CProcCtrlDspObj {
 public:
  using CProcCtrlDspObj::CProcCtrlDspObj;

  // frequency periods per second, repeats periods, rate frames per second (1 ... 1000, at least
  // the frequency), damping in percent (above 100 counts as 100). 0, or a refusal.
  std::uint32_t Setup(std::uint32_t pattern, std::uint32_t amplitude, std::uint32_t frequency,
                      std::uint32_t repeats, std::uint32_t damping, std::uint32_t rate);

  // The offset of the frame in the period, in 1/65536 of the period's amplitude.
  const std::vector<std::int32_t>& GetWaveTable() const { return wave_; }
  // The amplitude of the repeat, in pixels.
  std::int32_t GetAmplitude(std::uint32_t repeat) const;

 protected:
  std::uint32_t UpdateControl() override;

 private:
  std::uint32_t pattern_ = 0;
  std::uint32_t frames_per_period_ = 1;
  std::int32_t rest_x_ = 0;
  std::int32_t rest_y_ = 0;
  // One entry per repeat until the damping no longer changes it; later repeats take the last.
  std::vector<std::int32_t> amplitudes_;
  std::vector<std::int32_t> wave_;
};

}  // namespace kve
