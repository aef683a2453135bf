// CProcShakeScreen: shakes the whole presented screen for a number of shakes, each damped by a
// percentage of the one before, while the script thread waits. It presents the frames itself,
// offset along a triangle wave (pattern 0 horizontally, 1 vertically, 2 both) or towards random
// targets (pattern 3), so the main loop's own presentation is off while it lives. With
// end-by-input any mouse or key input ends it. It pushes nothing.
#pragma once

#include <cstdint>

#include "interpreter/run/procedure.h"

namespace kve {

class CProcShakeScreen : public CProcedure {
 public:
  explicit CProcShakeScreen(CThread* owner);
  ~CProcShakeScreen() override;

  // damping in percent (above 100 counts as 100); 0, or the refusals of the object shake
  // (0x80000001 pattern, 0x80000002 frequency, 0x80000003 repeats, 0x80000004 rate below 1,
  // below the frequency or above kShakeFastestRate).
  std::uint32_t Setup(std::uint32_t pattern, std::int32_t amplitude, std::int32_t frequency,
                      std::int32_t repeats, std::uint32_t damping, std::int32_t rate,
                      std::uint32_t end_by_input);
  std::int32_t Step() override;

 protected:
  // Presents the whole frame moved by (dx, dy) pixels.
  virtual void Present(int dx, int dy);

 private:
  void StartShake();
  void RemoveInputRegistration();

  bool active_ = false;
  std::uint32_t pattern_ = 0;
  std::int64_t amplitude_ = 0;  // in 1/2048 pixel
  std::int32_t repeats_ = 0;
  std::int64_t kept_percent_ = 100;
  std::int32_t rate_ = 1;
  bool end_by_input_ = false;
  bool registered_ = false;
  std::int32_t frames_per_shake_ = 1;
  std::int32_t shake_ = 0;
  std::int32_t frame_ = 0;
  std::int64_t wave_ = 0;
  std::int64_t wave_step_ = 0;
  std::int64_t previous_x_ = 0;
  std::int64_t previous_y_ = 0;
  std::int64_t target_x_ = 0;
  std::int64_t target_y_ = 0;
  std::uint32_t input_events_ = 0;
};

}  // namespace kve
