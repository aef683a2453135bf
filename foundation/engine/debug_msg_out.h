// CDebugMsgOut: the audio library's diagnostics. Each message carries a level (0 fatal to
// 3 debug) and is output only when its level is at most the threshold, preceded by a header
// naming the level, the source file and the line.
#pragma once

#include <cstdint>

#include "foundation/engine/msg_out.h"

namespace kve {

inline constexpr std::uint32_t kMsgLevelFatal = 0;
inline constexpr std::uint32_t kMsgLevelWarning = 1;
inline constexpr std::uint32_t kMsgLevelInformative = 2;
inline constexpr std::uint32_t kMsgLevelDebug = 3;

class CDebugMsgOut : public CMsgOut {
 public:
  CDebugMsgOut() = default;

  // When the level is at most the threshold and the output is ready, sends the header
  // "<< LEVEL >> file[line] : " and then the formatted message, each as one text. A level
  // beyond the four known ones has an empty name in the header.
  virtual void Print(std::uint32_t level, const char* source_file, int line, const char* format,
                     ...) __attribute__((format(printf, 5, 6)));
  virtual void SetLevel(std::uint32_t threshold);

 private:
  std::uint32_t threshold_ = kMsgLevelWarning;  // guarded by lock_
};

}  // namespace kve
