// NCRainGenerator: falling drops in a 3-D box, simulated in fixed time stages and drawn as lines.
// Each stage moves every drop by the fall vector, ends the drops whose upper end has passed the
// box's far y, and emits new drops at random places on the near y. Drawing turns both ends of a
// drop to view space (a position and three rotations), projects them and draws the line between
// them with an NCPainter32. Placement draws from the main thread's 15-bit sequence, so a
// script's seed fixes the rain. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "display/objects/rain/cursor_list.h"
#include "display/objects/rain/painter32.h"
#include "graphics/image_descriptor.h"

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

// A line drawn for a drop, in surface pixels.
struct RainLine {
  std::int64_t x0, y0, x1, y1;
};

struct RainDrop {
  std::array<std::int64_t, 3> upper;
  std::array<std::int64_t, 3> lower;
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
  // Every drop into the 32-bit surface; the line of each is added to drawn.
  void Paint(const ImageDescriptor& surface, std::vector<RainLine>* drawn);
  // A point relative to the viewer, rotated by c, b and a in turn.
  std::array<std::int64_t, 3> ToView(const std::array<std::int64_t, 3>& p) const;
  // Nothing when an end does not lie in front of the projection plane (and in front of 0), or
  // before the first Paint made the painter: false then; else the line drawn.
  bool DrawDrop(const RainDrop& drop, std::uint32_t width, std::uint32_t height, RainLine* line);

  // The platform's millisecond tick in both timer modes.
  static std::uint32_t Now();

  const NCCursorList<RainDrop>& drops() const { return drops_; }

 private:
  void ClearDrops();

  NCCursorList<RainDrop> drops_;
  std::unique_ptr<NCPainter32> painter_;
  std::uint32_t last_ = 0;
  RainDropSettings settings_;
  std::array<std::int64_t, 3> fall_{};
  std::array<std::int64_t, 3> drop_{};
  RainViewSettings view_;
  std::array<std::int64_t, 3> sine_{};
  std::array<std::int64_t, 3> cosine_{256, 256, 256};
};

}  // namespace kve
