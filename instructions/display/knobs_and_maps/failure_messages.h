// The refusals of a row as a table: each failure code with its message and the one or two
// values the message prints (a printf form of %d, 0x%X and the like). A code not in the table
// returns to the row.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "interpreter/vm/fatal_error.h"
#include "interpreter/vm/vm_thread.h"

namespace kve {

struct FailureMessage {
  std::uint32_t code;
  const char* format;
  std::uint32_t first = 0;
  std::uint32_t second = 0;
};

inline void EndOnFailure(std::uint32_t code, std::initializer_list<FailureMessage> failures,
                         CThread& t) {
  for (const FailureMessage& failure : failures) {
    if (failure.code == code)
      ReportFatalScriptErrorF(t, failure.format, static_cast<std::int32_t>(failure.first),
                              static_cast<std::int32_t>(failure.second));
  }
}

}  // namespace kve
