/*
 * Hands out the current devices through a pointer that is never null and owns nothing.
 */
#include "shell/input_devices.h"

namespace kve {
namespace {

InputDevices absent_devices;
InputDevices* installed = &absent_devices;

}  // namespace

InputDevices& GetInputDevices() { return *installed; }

void SetInputDevices(InputDevices* devices) {
  installed = devices != nullptr ? devices : &absent_devices;
}

}  // namespace kve
