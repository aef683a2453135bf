/*
 * Lets the display instruction handlers reach the published object manager, translates its result
 * codes per operation, and checks and starts timed controls. The renumbering table is constant; it
 * is searched for a single code or handed out whole as a span. A timed control takes two steps:
 * its handle and rate are checked first, then the finished control gets its input settings and
 * moves to the thread.
 */
#include "instructions/display/display_services.h"

#include "instructions/display/display_messages.h"
#include "interpreter/vm/fatal_error.h"

namespace kve {
namespace {

constexpr ServiceRenumbering kRenumberings[] = {
    {"CreateWindow", 9, 1},
    {"CreateWindow", 10, 2},
    {"SetWindowDrawOrder", 20, 1},
    {"CaptureWindowImage", 2, 1},
    {"SetWindowLineGap", 8, 1},
    {"SetWindowFont", 5, 1},
    {"SetWindowFont", 6, 2},
    {"SetWindowFont", 7, 3},
    {"SetWindowSwingingStyle", 19, 1},
    {"SetWindowDrawingStyle", 18, 1},
    {"SetWindowTextRect", 4, 1},
    {"PrintWindowText", 17, 1},
    {"DrawBitmapOnWindowText", 2, 1},
    {"DrawBitmapOnWindowText", 12, 2},
    {"DrawBitmapOnWindowText", 13, 3},
    {"DrawBitmapOnWindowText", 14, 4},
    {"DrawBitmapOnWindowText", 15, 5},
    {"DrawBitmapOnWindowBack", 2, 1},
    {"DrawBitmapOnWindowBack", 12, 2},
    {"DrawBitmapOnWindowBack", 13, 3},
    {"DrawBitmapOnWindowBack", 14, 4},
    {"DrawBitmapOnWindowBack", 15, 5},
};

}  // namespace

DCDspObjMngr& DisplayManager(CThread& thread) {
  DCDspObjMngr* manager = GetDspObjMngr();
  if (manager == nullptr) ReportFatalScriptError(display_messages::kObjectHandle, thread);
  return *manager;
}

std::uint32_t CheckTimedControl(std::uint32_t handle, std::uint32_t rate) {
  // The rate is tested before the handle, so a rate of 0 with an unknown handle gives
  // kTimedControlNoRate.
  if (rate == 0) return kTimedControlNoRate;
  return FindDisplayObject(handle) == nullptr ? kTimedControlNoObject : 0;
}

void HandOverTimedControl(CThread& thread, std::unique_ptr<CProcCtrlDspObj> control,
                          std::uint32_t end_by_input, std::uint32_t input_priority) {
  // Has to come before the move, which leaves control empty.
  control->SetEndByInput(end_by_input, input_priority);
  thread.SetProcedure(std::move(control));
}

std::span<const ServiceRenumbering> ServiceRenumberings() { return kRenumberings; }

std::uint32_t RenumberServiceCode(std::string_view operation, std::uint32_t code) {
  // Operation and code must both match: code 6 of SetWindowFont becomes 2, while code 6 of
  // SetWindowDrawOrder stays 6.
  for (const ServiceRenumbering& row : kRenumberings) {
    if (row.operation == operation && row.manager_code == code) return row.seen_code;
  }
  return code;
}

}  // namespace kve
