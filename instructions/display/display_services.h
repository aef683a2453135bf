// The service layer between the display instruction handlers and the display-object manager:
// the published manager, the table of manager codes that the layer renumbers before a handler
// sees them, and the builders of the timed-control procedures.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "display/control/dsp_obj_control.h"
#include "display/manager/display_object_functions.h"
#include "display/manager/dsp_obj_mngr.h"
#include "interpreter/vm/vm_thread.h"

namespace kve {

// The published manager; without one no object exists, and the script ends with the
// invalid-object message.
DCDspObjMngr& DisplayManager(CThread& thread);

// A manager code that the layer hands on under another number.
struct ServiceRenumbering {
  std::string_view operation;
  std::uint32_t manager_code;
  std::uint32_t seen_code;
};
std::span<const ServiceRenumbering> ServiceRenumberings();
// The code a handler sees for the operation's code: renumbered where the table says so,
// unchanged otherwise.
std::uint32_t RenumberServiceCode(std::string_view operation, std::uint32_t code);

// Refusals of the timed-control builders, before any procedure exists.
inline constexpr std::uint32_t kTimedControlNoRate = 0x80000001;
inline constexpr std::uint32_t kTimedControlNoObject = 0xFFFFFFFF;

// The timed-control builders' checks, made before any procedure exists: 0, kTimedControlNoRate
// for a rate of 0, kTimedControlNoObject for a handle that names no object.
std::uint32_t CheckTimedControl(std::uint32_t handle, std::uint32_t rate);
// A configured control: its end-by-input set, handed to the thread (which deletes any earlier
// procedure). A control whose configuration failed is destroyed instead, and the thread keeps
// what it had.
void HandOverTimedControl(CThread& thread, std::unique_ptr<CProcCtrlDspObj> control,
                          std::uint32_t end_by_input, std::uint32_t input_priority);

}  // namespace kve
