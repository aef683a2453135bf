// Rows whose whole work is one call: an action, a setter of one value, an operation that answers a
// value for one, a reading, and a manager operation on a handle whose refusal ends the script.
#pragma once

#include <cstdint>
#include <tuple>

#include "instructions/display/display_arguments.h"
#include "instructions/display/display_services.h"
#include "interpreter/vm/instruction_table.h"

namespace kve {

template <auto Do>
std::uint32_t CallRow(CThread&) {
  Do();
  return kHandlerNext;
}

template <auto Set>
std::uint32_t SetterRow(CThread& t) {
  const auto [value] = PopArguments<Word>(t);
  Set(value);
  return kHandlerNext;
}

template <auto Answer>
std::uint32_t AnswerRow(CThread& t) {
  const auto [value] = PopArguments<Word>(t);
  t.Push(Answer(value));
  return kHandlerNext;
}

template <auto Read>
std::uint32_t ReadRow(CThread& t) {
  t.Push(Read());
  return kHandlerNext;
}

// DCDspObjMngr::*Operation (handle, values of the kinds); End sees its answer.
template <void (*End)(std::uint32_t, CThread&), auto Operation, typename... Kinds>
std::uint32_t HandleRow(CThread& t) {
  const auto arguments = PopArguments<Handle, Kinds...>(t);
  DCDspObjMngr& manager = DisplayManager(t);
  End(std::apply([&manager](auto... values) { return (manager.*Operation)(values...); }, arguments),
      t);
  return kHandlerNext;
}

}  // namespace kve
