// NCRainGenerator: falling drops in a 3-D box, simulated in fixed time stages and drawn as lines.
// Each stage moves every drop by the fall vector, ends the drops whose upper end has passed the
// box's far y, and emits new drops at random places on the near y. A drop's line on the surface
// comes from turning both its ends to view space (a position and three rotations) and
// projecting them. Placement draws from the main thread's 15-bit sequence, so a
// script's seed fixes the rain. Main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "display/objects/rain/cursor_list.h"
#include "display/objects/rain/slab_pool.h"

namespace kve {

// Handed whole to the generator: the box, the fall direction, the fall per stage and the drop
// length (both << 8), the colours, the drops per stage, the stage period and the timer mode.
struct RainDropSettings {
  std::int32_t x0 = -6000;
  std::int32_t y0 = -4000;
  std::int32_t z0 = -2000;
  std::int32_t x1 = 6000;
  std::int32_t y1 = 4000;
  std::int32_t z1 = 2000;
  std::array<std::int32_t, 3> direction{0, -1, 0};
  std::int32_t fall = 60 << 8;
  std::int32_t length = 350 << 8;
  std::uint32_t colour = 0xFFFFFFFF;
  std::uint32_t fill = 0;
  std::uint32_t drops_per_stage = 20;
  std::uint32_t stage_period = 50;
  std::uint32_t timer_mode = 1;
};

// The viewer: position, angles in tenths of a degree, projection distance.
struct RainViewSettings {
  std::array<std::int32_t, 3> position{};
  std::array<std::int32_t, 3> angles{};
  std::int32_t projection = 100;
};

// A line drawn for a drop, in surface pixels, its colour and the drop's number.
struct RainLine {
  std::int64_t x0, y0, x1, y1;
  std::uint32_t colour;
  std::uint64_t drop;
};

// The number counts the drops a generator has emitted, so it goes up along the list.
struct RainDrop {
  std::array<std::int64_t, 3> upper;
  std::array<std::int64_t, 3> lower;
  std::uint64_t number;
};

class NCRainGenerator {
 public:
  NCRainGenerator() = default;
  ~NCRainGenerator();
  NCRainGenerator(const NCRainGenerator&) = delete;
  NCRainGenerator& operator=(const NCRainGenerator&) = delete;

  void SetDropParams(const RainDropSettings& settings);
  void SetView(const RainViewSettings& view);
  // No drops; the clock set back by ms.
  void Start(std::uint32_t ms);
  // Runs the stages due since the last call; after a pause of 500 ms or more none, and the clock
  // starts again from now.
  void Advance();
  void EmitDrops();
  void StepDrops();
  void StepStage();
  // The line of every drop that has one on a surface of the given size, in the drops' order
  // (the order to draw them in, and of their numbers), added to lines.
  void FindLines(std::uint32_t width, std::uint32_t height, std::vector<RainLine>* lines) const;
  // A point relative to the viewer, rotated by c, b and a in turn.
  std::array<std::int64_t, 3> ToView(const std::array<std::int64_t, 3>& p) const;

  // The platform's millisecond tick in both timer modes.
  static std::uint32_t Now();

  const NCCursorList<RainDrop>& drops() const { return drops_; }

 private:
  // A drop's line takes five divisions: the alpha's, faded with the distance, and the projected
  // x and y of the upper and of the lower end.
  static constexpr std::size_t kLineDivisions = 5;

  void ClearDrops();
  // The numerators and denominators of the divisions of a drop's line; false when it has none:
  // an end does not lie in front of the projection plane (and in front of 0), or a projection
  // leaves 64 bits.
  bool LineDivisions(const RainDrop& drop, std::int64_t* numerators,
                     std::int64_t* denominators) const;
  // The line from the quotients of those divisions.
  RainLine LineFrom(const std::int64_t* quotients, std::uint64_t number, std::uint32_t width,
                    std::uint32_t height) const;

  SlabPool<RainDrop> drop_store_;
  NCCursorList<RainDrop> drops_;
  std::uint64_t emitted_ = 0;
  std::uint32_t last_ = 0;
  RainDropSettings settings_;
  std::array<std::int64_t, 3> fall_{};
  std::array<std::int64_t, 3> drop_{};
  RainViewSettings view_;
  std::array<std::int64_t, 3> sine_{};
  std::array<std::int64_t, 3> cosine_{256, 256, 256};
};

}  // namespace kve
