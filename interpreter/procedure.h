// CProcedure: work that an instruction hands to its VM thread so that the thread can wait across
// frames. The thread owns its current procedure, polls it once a frame through Step and passes it
// messages from other threads; the kinds of procedure derive from this class.
#pragma once

#include <cstdint>
#include <deque>

namespace kve {

// Codes of procedure messages.
inline constexpr std::uint32_t kProcedureCancel = 0;
inline constexpr std::uint32_t kProcedureEndRequest = 1;
inline constexpr std::uint32_t kProcedureAbort = 2;
inline constexpr std::uint32_t kProcedureKeepWaiting = 3;

struct ProcedureMessage {
  std::uint32_t code = 0;
  std::uint32_t a = 0;
  std::uint32_t b = 0;
};

class CProcedure {
 public:
  CProcedure() = default;
  virtual ~CProcedure() = default;
  CProcedure(const CProcedure&) = delete;
  CProcedure& operator=(const CProcedure&) = delete;

  // One step of the work: 0 still waiting, 1 done, -1 failed.
  virtual std::int32_t Step() { return 1; }

  // Appends a message to the queue that Step reads.
  void QueueMessage(const ProcedureMessage& message) { messages_.push_back(message); }
  // Takes the oldest message; false when none is queued.
  bool TakeMessage(ProcedureMessage& message) {
    if (messages_.empty()) return false;
    message = messages_.front();
    messages_.pop_front();
    return true;
  }

 private:
  std::deque<ProcedureMessage> messages_;
};

}  // namespace kve
