// What the display-object manager asks of the rain screens that their pool makes: the class
// implements these operations, and the manager's rain-screen rows reach a screen only through
// them. Codes are 0 or a refusal 0x80000000 | n: 2 the value was stored but no rain runs yet
// (it applies at the next start), 4 a zero value refused and not stored.
#pragma once

#include <cstdint>

namespace kve {

class RainScreenOperations {
 public:
  virtual ~RainScreenOperations() = default;
  // The drops start afresh, the clock set back by ms.
  virtual void Start(std::uint32_t ms) = 0;
  // -1 removes the mask: 0; 0x80000005 no such bitmap; 0x80000006 not 8-bit or not the screen's
  // size.
  virtual std::uint32_t SetMask(std::uint32_t bitmap) = 0;
  virtual void Place(std::int32_t x, std::int32_t y, std::uint32_t mode, std::uint32_t level,
                     std::uint32_t priority) = 0;
  virtual std::uint32_t SetArea(std::int32_t x0, std::int32_t y0, std::int32_t z0, std::int32_t x1,
                                std::int32_t y1, std::int32_t z1) = 0;
  virtual std::uint32_t SetFallPerStage(std::int32_t distance) = 0;
  virtual std::uint32_t SetDropLength(std::int32_t length) = 0;
  virtual std::uint32_t SetColour(std::uint32_t colour) = 0;
  virtual std::uint32_t SetDropsPerStage(std::uint32_t count) = 0;
  virtual std::uint32_t SetStagePeriod(std::uint32_t ms) = 0;
  virtual std::uint32_t SetViewPosition(std::int32_t x, std::int32_t y, std::int32_t z) = 0;
  virtual std::uint32_t SetViewAngles(std::int32_t a, std::int32_t b, std::int32_t c) = 0;
  virtual std::uint32_t SetProjection(std::int32_t projection) = 0;
  // 0x80000002 while no rain runs.
  virtual std::uint32_t Advance() = 0;
  // 0 repainted; 0x80000003 no surface; 0x80000002 no rain runs.
  virtual std::uint32_t Paint() = 0;
};

// The switch that lets every rain screen be drawn (off until a script turns it on).
void SetRainScrnsActive(std::uint32_t active);
std::uint32_t GetRainScrnsActive();

}  // namespace kve
