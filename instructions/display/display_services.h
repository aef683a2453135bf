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

// Builds a timed control of the object: a rate of 0 and an unknown handle are refused first;
// then the procedure is made and configured (configure returns 0 or the refusal, after which
// the procedure is destroyed and the thread keeps what it had); on success the end-by-input is
// set and the thread takes the procedure. 0 or the refusal.
template <typename Procedure, typename Configure>
std::uint32_t BuildTimedControl(CThread& thread, std::uint32_t handle, std::uint32_t rate,
                                std::uint32_t end_by_input, std::uint32_t input_priority,
                                Configure&& configure) {
  if (rate == 0) return kTimedControlNoRate;
  if (FindDisplayObject(handle) == nullptr) return kTimedControlNoObject;
  auto procedure = std::make_unique<Procedure>(&thread, handle);
  if (const std::uint32_t code = configure(*procedure); code != 0) return code;
  procedure->SetEndByInput(end_by_input, input_priority);
  thread.SetProcedure(std::move(procedure));
  return 0;
}

}  // namespace kve
