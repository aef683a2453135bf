/*
 * Drops messages above the threshold and sends the others as a header and a text, using the
 * inherited lock and formatting.
 */
#include "foundation/engine/debug_msg_out.h"

#include <array>

namespace kve {
namespace {

constexpr std::array<const char*, 4> kLevelNames = {"FATAL", "WARNNING", "INFORMATIVE", "DEBUG"};

}  // namespace

void CDebugMsgOut::Print(std::uint32_t level, const char* source_file, int line, const char* format,
                         ...) {
  // Held until both texts are sent, so another thread's Print cannot come between them.
  std::lock_guard guard(lock_);
  if (level > threshold_ || !IsReady()) return;
  const char* name = level < kLevelNames.size() ? kLevelNames[level] : "";
  FormatLocked("<< %s >> %s[%d] : ", name, source_file ? source_file : "", line);
  va_list args;
  va_start(args, format);
  FormatLockedV(format, args);
  va_end(args);
}

void CDebugMsgOut::SetLevel(std::uint32_t threshold) {
  std::lock_guard guard(lock_);
  threshold_ = threshold;
}

}  // namespace kve
