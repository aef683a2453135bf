/*
 * Gives waiting procedures their common parts: a deadline on the engine clock, a message queue and
 * a serial id. A derived Step drains the queue through ProcessMessages first, because the flags
 * set there decide what IsWaitPermitted answers. One settings record serves all procedures, so a
 * change to it shows at the next check of each. The shell's services are optional callbacks,
 * tested before they are called.
 */
#include "interpreter/run/procedure.h"

#include "interpreter/run/procedure_services.h"
#include "interpreter/services/service_hooks.h"

namespace kve {
namespace {

struct FrameworkSettings {
  std::uint32_t next_serial = 0;
  std::uint32_t waits_permitted = 1;
  std::uint32_t redraw_on_change = 1;
  std::uint32_t full_redraw = 0;
  std::uint32_t advance_mask = 0x2000;
  std::uint32_t threaded_count = 0;
};

// Built on first use, so it is ready even for a caller that runs during static initialisation.
FrameworkSettings& Settings() {
  static FrameworkSettings settings;
  return settings;
}

}  // namespace

ProcedureServices& GetProcedureServices() {
  static ProcedureServices services;
  return services;
}

CProcedure::CProcedure(CThread* owner) : owner_(owner), serial_id_(Settings().next_serial++) {}

CProcedure::~CProcedure() {
  const ProcedureServices& services = GetProcedureServices();
  if (services.remove_input_level) services.remove_input_level(serial_id_);
}

std::uint32_t CProcedure::SetTimeout(std::uint32_t ms) {
  // Reads the clock through the virtual GetTime, so a subclass with its own clock gets deadlines
  // on that clock.
  deadline_ = GetTime() + ms;
  return deadline_;
}

std::uint32_t CProcedure::GetTime() { return GetEngineMilliseconds(); }

void CProcedure::OnMessage(const ProcedureMessage&) {}

void CProcedure::PostMessage(std::uint32_t code, std::uint32_t a, std::uint32_t b) {
  messages_.push_back({code, a, b});
}

bool CProcedure::PopMessage(ProcedureMessage& message) {
  if (messages_.empty()) return false;
  message = messages_.front();
  messages_.pop_front();
  return true;
}

void CProcedure::ProcessMessages() {
  ProcedureMessage message;
  while (PopMessage(message)) {
    // With keep-waiting, cancel and code 5 queued, both flags end up set and code 5 stays in the
    // queue.
    if (message.code == kProcedureCancel) {
      cancelled_ = 1;
      return;
    }
    if (message.code == kProcedureKeepWaiting) {
      keep_waiting_ = 1;
    } else {
      OnMessage(message);
    }
  }
}

bool CProcedure::IsWaitPermitted() const {
  // A cancel outranks keep-waiting, which in turn outranks the global switch.
  return (keep_waiting_ != 0 || Settings().waits_permitted != 0) && cancelled_ == 0;
}

bool CProcedure::IsDeadlinePassed() { return deadline_ <= GetTime(); }

std::int32_t CProcedure::GetTimePastDeadline() {
  // The unsigned difference is read as signed: with a deadline of 1000, time 990 gives -10 and
  // time 1016 gives 16.
  return static_cast<std::int32_t>(GetTime() - deadline_);
}

void CProcedure::RequestRedrawIfChanged() {
  if (IsChanged() && Settings().redraw_on_change != 0) {
    const ProcedureServices& services = GetProcedureServices();
    const auto& request =
        Settings().full_redraw != 0 ? services.request_full_redraw : services.request_redraw;
    if (request) request();
  }
  // Cleared even when redraws are disabled, so a change made meanwhile is not requested later.
  changed_ = 0;
}

void IncrementThreadedProcedureCount() { ++Settings().threaded_count; }
void DecrementThreadedProcedureCount() { --Settings().threaded_count; }
std::uint32_t GetThreadedProcedureCount() { return Settings().threaded_count; }

void SetWaitsPermitted(std::uint32_t flag) { Settings().waits_permitted = flag; }
std::uint32_t GetWaitsPermitted() { return Settings().waits_permitted; }

void SetRedrawOnChange(std::uint32_t enable, std::uint32_t full) {
  Settings().redraw_on_change = enable;
  Settings().full_redraw = full;
}

void SetProcedureAdvanceMask(std::uint32_t mask) { Settings().advance_mask = mask; }
std::uint32_t GetProcedureAdvanceMask() { return Settings().advance_mask; }

}  // namespace kve
