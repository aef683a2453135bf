// How the pools of the display-object manager make objects of classes that are built elsewhere:
// each such pool takes a maker that constructs an object of its class with the pool's serial and
// runs the class's set-up, and, where the class must follow a change of the screen's size or
// format, a follower. A pool without a maker refuses every creation as if it were full.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace kve {

class CDspObj;

// The set-up values of a new object: the size of a window, particle screen or rain screen, the
// six size and grid values of a landscape, the target of a knob (found and checked already).
struct ObjectSetup {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::array<std::uint32_t, 6> values = {};
  CDspObj* target = nullptr;
};

// The new object, or null when the set-up refused the values (the object is then gone again).
// An effector maker makes objects derived from CDspObjEffector.
using ObjectMaker =
    std::function<std::unique_ptr<CDspObj>(std::uint32_t serial, const ObjectSetup& setup)>;

struct DisplayObjectClass {
  ObjectMaker make;
  // Called for each object of the pool after the screen's size or format changed (filters and
  // effectors resize themselves, windows re-centre what is inside them).
  std::function<void(CDspObj& object)> follow_screen_format;
};

// The pools of the display-object manager, in the order the manager asks them.
enum class PoolKind : std::uint32_t {
  kSprite,
  kFilter,
  kEffector,
  kMap,
  kLandscape,
  kWindow,
  kPrtclScrn,
  kRainScrn,
  kKnob,
  kGroup,
};
inline constexpr std::size_t kPoolCount = 10;

}  // namespace kve
