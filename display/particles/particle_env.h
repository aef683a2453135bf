// The particles' environments. DCParticleEnvAir is the wind: it holds a wind for a while, then
// changes it linearly to a new random wind, and so on, one update per simulation step.
#pragma once

#include <array>
#include <cstdint>

namespace kve {

class DCParticleEnv {
 public:
  virtual ~DCParticleEnv() = default;
  // Derives what the settings and the step interval give; false when it cannot run.
  virtual bool Prepare() = 0;
  // One simulation step.
  virtual void Update() = 0;

  std::uint32_t enabled = 0;
  std::uint32_t interval = 0;  // ms per step
  std::array<std::int32_t, 3> wind{};
};

class DCParticleEnvAir final : public DCParticleEnv {
 public:
  // Fails for interval 0; the four times become steps.
  bool Prepare() override;
  void Update() override;

  // Stores the settings (24.8, ranges absolute; times in ms), enables the wind when asked and
  // Prepare succeeds, and starts a hold phase from a random wind toward a random wind.
  void Set(bool enable, const std::array<std::int32_t, 3>& base,
           const std::array<std::int32_t, 3>& range, std::int32_t hold_base,
           std::int32_t hold_random, std::int32_t change_base, std::int32_t change_random);
  // A new step interval: the step counts follow it.
  void SetInterval(std::uint32_t ms);

  std::array<std::int32_t, 3> base{};
  std::array<std::int32_t, 3> range{};
  std::int32_t hold_base = 0;  // ms
  std::int32_t hold_random = 0;
  std::int32_t change_base = 0;
  std::int32_t change_random = 0;
  std::int64_t hold_base_steps = 0;
  std::int64_t hold_random_steps = 0;
  std::int64_t change_base_steps = 0;
  std::int64_t change_random_steps = 0;
  std::uint32_t phase = 0;  // 0 hold, 1 change
  std::int64_t length = 1;  // steps
  std::int64_t position = 0;
  std::array<std::int32_t, 3> previous{};
  std::array<std::int32_t, 3> target{};

 private:
  std::array<std::int32_t, 3> RandomWind() const;
  void StartPhase(std::uint32_t next);

  bool requested_ = false;
};

}  // namespace kve
