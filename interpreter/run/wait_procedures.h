// The three waiting procedures: a plain timed wait, a timed wait that input or an end request may
// end early, and a wait for a window message.
#pragma once

#include <cstdint>

#include "interpreter/run/procedure.h"

namespace kve {

// Waits ms milliseconds; pushes nothing.
class CProcWaitTiming : public CProcedure {
 public:
  CProcWaitTiming(CThread* owner, std::uint32_t ms);
  std::int32_t Step() override;
};

// Waits ms milliseconds and pushes 0, or 1 when input at its level (priority << 16 | 0xFFFF) ended
// the wait first. An end request (message 1) ends it with 0.
class CProcWaitTimingEx : public CProcedure {
 public:
  CProcWaitTimingEx(CThread* owner, std::uint32_t ms, std::uint32_t end_by_input,
                    std::uint32_t priority);
  ~CProcWaitTimingEx() override;
  std::int32_t Step() override;
  void OnMessage(const ProcedureMessage& message) override;

 private:
  std::uint32_t end_by_input_;
  std::uint32_t level_;
  bool skipped_ = false;
};

// Waits for a window message and pushes its two parameter words (low 32 bits each), or -1 twice
// when the wait is not permitted.
class CProcWaitWndMsg : public CProcedure {
 public:
  CProcWaitWndMsg(CThread* owner, std::uint32_t message);
  ~CProcWaitWndMsg() override;
  std::int32_t Step() override;
};

}  // namespace kve
