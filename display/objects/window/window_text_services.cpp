/*
 * Passes the three text requests on to a single installed pointer, which is not owned here; it is
 * tested on every call, so installing or removing the services takes effect at once.
 */
#include "display/objects/window/window_text_services.h"

namespace kve {
namespace {

WindowTextServices* installed = nullptr;

}  // namespace

void SetWindowTextServices(WindowTextServices* services) { installed = services; }

std::int32_t GetWindowRubyMargin() { return installed != nullptr ? installed->GetRubyMargin() : 0; }

std::string FindWindowRubyWords(const char* text) {
  return installed != nullptr ? installed->FindRubyWords(text) : std::string();
}

std::uint32_t LayoutWindowText(WindowPrintJob* job, bool vertical) {
  return installed != nullptr ? installed->LayoutText(job, vertical) : 0;
}

}  // namespace kve
