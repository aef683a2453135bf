// What the display-object manager asks of the particle screens that their pool makes: the class
// implements these operations, and the manager's particle-screen rows reach a screen only through
// them. Each code is 0 or a refusal (0x80000000 | n, n the manager's code).
#pragma once

#include <cstdint>
#include <span>

namespace kve {

class ParticleScreenOperations {
 public:
  virtual ~ParticleScreenOperations() = default;
  virtual void Place(std::int32_t x, std::int32_t y, std::uint32_t mode, std::uint32_t level,
                     std::uint32_t priority) = 0;
  // 1..16 depth layers: 7 a count outside that; 8 a layer's key beyond 65535.
  virtual std::uint32_t SetLayers(std::uint32_t count, const std::uint32_t* thicknesses,
                                  const std::uint32_t* depths) = 0;
  // Projects and draws the particles and marks the rectangles they cover dirty.
  virtual void RenderParticles() = 0;
  // Rectangles per frame before the whole screen is redrawn.
  virtual void SetRedrawLimit(std::uint32_t count) = 0;
  // Viewpoint, three angles, scale and projection centre: 3 a scale below 1.
  virtual std::uint32_t SetView(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t a,
                                std::int32_t b, std::int32_t c, std::int32_t scale,
                                std::int32_t centre_x, std::int32_t centre_y) = 0;
  // 4 above 100 ms.
  virtual std::uint32_t SetInterval(std::uint32_t ms) = 0;
  // Runs the simulation that many milliseconds ahead.
  virtual void PreRun(std::int32_t steps) = 0;
  virtual void DeleteAllParticles() = 0;
  virtual void SetWind(std::span<const std::int32_t, 11> values) = 0;
  // 10 bad pattern; 6 the maxima would add up to more than 32768.
  virtual std::uint32_t SetSnowLimit(std::uint32_t pattern, std::int32_t maximum,
                                     std::uint32_t interval) = 0;
  virtual std::uint32_t SetFireflyLimit(std::uint32_t pattern, std::int32_t maximum,
                                        std::uint32_t interval) = 0;
  // 10 bad pattern.
  virtual std::uint32_t SetFireflyEnvironment(std::uint32_t pattern,
                                              std::span<const std::int32_t, 14> values) = 0;
  // Live fireflies of the pattern take its new second images: 9 a kind other than firefly; 10
  // bad pattern.
  virtual std::uint32_t ApplySecondImage(std::uint32_t kind, std::uint32_t pattern) = 0;
  // Steps the particles up to the engine time and emits those that are due.
  virtual void UpdateNow() = 0;
};

}  // namespace kve
