// Touch input and game controllers ($8116-$8119, $811B, $811D).
#include <cstring>
#include <vector>

#include "interpreter/instructions/system/system_operands.h"
#include "interpreter/memory/script_memory.h"
#include "interpreter/vm/vm_thread.h"
#include "shell/input_devices.h"
#include "shell/instructions/shell_instructions.h"

namespace kve {
namespace {

// The trail keeps points at least this far apart (the second value, a whole number of pixels).
std::uint32_t TouchTrail(CThread& t) {
  // Read as signed, so a pushed 0xFFFFFFFF arrives as -1.0 and not as 4294967295.0.
  const auto minimum_distance = static_cast<std::int32_t>(t.Pop());
  const std::uint32_t capacity = t.Pop();
  t.Push(GetInputDevices().ResetTouchTrail(capacity, minimum_distance));
  return kHandlerNext;
}

// The points as (x, y) pairs and, for each, the distance to the next older point.
std::uint32_t TouchTrailPoints(CThread& t) {
  const std::uint32_t count = t.Pop();
  const std::uint32_t start = t.Pop();
  const std::uint32_t pdistances = t.Pop();
  const std::uint32_t ppoints = t.Pop();
  const std::vector<TouchTrailPoint> trail = GetInputDevices().GetTouchTrail(start, count);
  const std::size_t n = trail.size();
  // With no points neither address is resolved, and the script just gets 0.
  if (n != 0) {
    // Sized by the points returned, not by the count asked for: 3 points write 24 bytes of pairs
    // and 12 of distances.
    std::uint8_t* points = AccessScriptMemory(ppoints, n * 8, t);
    std::uint8_t* distances = AccessScriptMemory(pdistances, n * 4, t);
    for (std::size_t i = 0; i < n; ++i) {
      std::memcpy(points + i * 8, &trail[i].x, 4);
      std::memcpy(points + i * 8 + 4, &trail[i].y, 4);
      std::memcpy(distances + i * 4, &trail[i].distance, 4);
    }
  }
  t.Push(static_cast<std::uint32_t>(n));
  return kHandlerNext;
}

std::uint32_t RegisterTouch(CThread& t) {
  // A nonzero operand registers the window, zero unregisters it; the answer takes the operand's
  // place on the stack.
  t.Push(GetInputDevices().RegisterTouch(t.Pop() != 0));
  return kHandlerNext;
}

// Each point as six 32-bit values: sequence, x, y, width, height, time.
std::uint32_t TouchPoints(CThread& t) {
  const std::uint32_t pout = t.Pop();
  const std::vector<TouchPoint> points = GetInputDevices().GetTouchPoints();
  // A null address skips the copy but the count is still pushed, so a script can ask for the
  // number alone.
  if (pout != 0 && !points.empty()) {
    std::uint8_t* out = AccessScriptMemory(pout, points.size() * 24, t);
    for (const TouchPoint& point : points) {
      // This order is the layout scripts read; its six words make up the 24 bytes per point
      // reserved above, so both must change together.
      const std::uint32_t fields[6] = {point.sequence,
                                       static_cast<std::uint32_t>(point.x),
                                       static_cast<std::uint32_t>(point.y),
                                       point.width,
                                       point.height,
                                       point.time};
      std::memcpy(out, fields, sizeof fields);
      out += sizeof fields;
    }
  }
  t.Push(static_cast<std::uint32_t>(points.size()));
  return kHandlerNext;
}

std::uint32_t ControllerKey(CThread& t) {
  const std::uint32_t key = t.Pop();
  const std::uint32_t index = t.Pop();
  // Every failure code becomes 0, so the script can't tell a bad index from absent controllers.
  t.Push(GetInputDevices().SetControllerKeyMap(index, key) == kResultOk ? 1 : 0);
  return kHandlerNext;
}

std::uint32_t ReadController(CThread& t) {
  const std::uint32_t id = t.Pop();
  // Resolved before the controller is read, so the address is looked up even when no controller
  // answers.
  std::uint8_t* out = AccessScriptMemory(t.Pop(), sizeof(ControllerState), t);
  // Filled locally first, so a failed read leaves the script's 24 bytes as they were.
  ControllerState state{};
  const bool read = GetInputDevices().GetControllerState(state, id) == kResultOk;
  if (read) std::memcpy(out, state.data(), sizeof state);
  t.Push(read ? 1 : 0);
  return kHandlerNext;
}

}  // namespace

// The index is the low byte of the instruction code: entry 0x16 answers $8116.
void RegisterDeviceInstructions(InstructionTable& system81) {
  system81[0x16] = TouchTrail;
  system81[0x17] = TouchTrailPoints;
  system81[0x18] = RegisterTouch;
  system81[0x19] = TouchPoints;
  system81[0x1B] = ControllerKey;
  system81[0x1D] = ReadController;
}

}  // namespace kve
