// The refusals that the object shake and the screen shake share: a bad pattern, frequency or
// repeat count ends the script with its message. Other codes return to the caller, whose rate
// messages differ.
#pragma once

#include <cstdint>

#include "display/control/dsp_obj_shake.h"
#include "interpreter/vm/fatal_error.h"
#include "interpreter/vm/vm_thread.h"

namespace kve {

inline void ReportShakeSettingFailure(CThread& t, std::uint32_t code, std::uint32_t pattern,
                                      std::uint32_t frequency, std::uint32_t repeats) {
  switch (code) {
    case kShakeBadPattern:
      ReportFatalScriptErrorF(t, "無効な振動パターン [ %d ] が指定されました",
                              static_cast<std::int32_t>(pattern));
    case kShakeBadFrequency:
      ReportFatalScriptErrorF(t, "無効な周波数 [ %d ] が指定されました",
                              static_cast<std::int32_t>(frequency));
    case kShakeBadRepeats:
      ReportFatalScriptErrorF(t, "無効な繰り返し回数 [ %d ] が指定されました",
                              static_cast<std::int32_t>(repeats));
    default:
      return;
  }
}

}  // namespace kve
