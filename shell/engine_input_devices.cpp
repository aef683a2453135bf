/*
 * Forwards the scripts' touch and controller calls to the shell's free functions through one
 * stateless object, whose address is registered at start-up.
 */
#include "shell/engine_input_devices.h"

#include "shell/game_controllers.h"
#include "shell/input_devices.h"
#include "shell/touch_input.h"

namespace kve {
namespace {

class EngineInputDevices : public InputDevices {
 public:
  // Each forwarder shares its name with the function it calls, so the kve:: qualifier is needed:
  // without it the method would call itself endlessly.
  std::uint32_t RegisterTouch(bool on) override { return kve::RegisterTouch(on); }
  std::vector<TouchPoint> GetTouchPoints() override { return kve::GetTouchPoints(); }
  std::uint32_t ResetTouchTrail(std::uint32_t capacity, double minimum_distance) override {
    return kve::ResetTouchTrail(capacity, minimum_distance);
  }
  std::vector<TouchTrailPoint> GetTouchTrail(std::uint32_t start, std::uint32_t count) override {
    return kve::GetTouchTrail(start, count);
  }
  ResultCode SetControllerKeyMap(std::uint32_t index, std::uint32_t key) override {
    return kve::SetControllerKeyMap(index, key);
  }
  ResultCode GetControllerState(ControllerState& state, std::uint32_t id) override {
    return kve::GetControllerState(state, id);
  }
};

EngineInputDevices devices;

}  // namespace

// Repeating the call passes the same address again.
void InstallEngineInputDevices() { SetInputDevices(&devices); }

}  // namespace kve
