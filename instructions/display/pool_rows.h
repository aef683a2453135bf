// The rows every pool of display objects has in the same form: create (the handle pushed, or the
// pool's full message), delete and display state (the pool's invalid-handle message when the
// manager answers 0).
#pragma once

#include <cstdint>

#include "display/manager/dsp_obj_mngr.h"
#include "instructions/display/display_arguments.h"
#include "instructions/display/display_services.h"
#include "interpreter/vm/fatal_error.h"
#include "interpreter/vm/instruction_table.h"

namespace kve {

template <std::uint32_t (DCDspObjMngr::*create)(), const char* full>
std::uint32_t CreateRow(CThread& t) {
  const std::uint32_t handle = (DisplayManager(t).*create)();
  if (handle == 0) ReportFatalScriptError(full, t);
  t.Push(handle);
  return kHandlerNext;
}

// Creation of an object of a size: the handle pushed; code 1 the pool's full message, any other
// refusal the size message with the width and height.
template <std::uint32_t (DCDspObjMngr::*create)(std::uint32_t*, std::uint32_t, std::uint32_t),
          const char* full, const char* size>
std::uint32_t SizedCreateRow(CThread& t) {
  const auto [width, height] = PopArguments<Word, Word>(t);
  std::uint32_t handle = 0;
  const std::uint32_t code = (DisplayManager(t).*create)(&handle, width, height);
  if (code == 1) ReportFatalScriptError(full, t);
  if (code != 0) {
    ReportFatalScriptErrorF(t, size, static_cast<std::int32_t>(width),
                            static_cast<std::int32_t>(height));
  }
  t.Push(handle);
  return kHandlerNext;
}

template <std::uint32_t (DCDspObjMngr::*remove)(std::uint32_t), const char* invalid>
std::uint32_t DeleteRow(CThread& t) {
  const auto [handle] = PopArguments<Handle>(t);
  if ((DisplayManager(t).*remove)(handle) == 0) ReportFatalScriptError(invalid, t);
  return kHandlerNext;
}

template <std::uint32_t (DCDspObjMngr::*set)(std::uint32_t, std::uint32_t), const char* invalid>
std::uint32_t DisplayStateRow(CThread& t) {
  const auto [handle, state] = PopArguments<Handle, Word>(t);
  if ((DisplayManager(t).*set)(handle, state) == 0) ReportFatalScriptError(invalid, t);
  return kHandlerNext;
}

}  // namespace kve
