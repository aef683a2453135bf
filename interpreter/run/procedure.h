// CProcedure: work that an instruction hands to its VM thread so that the thread can wait across
// frames without blocking. The scheduler polls the thread's procedure once a frame through Step
// until it reports that it is done; the procedure pushes its results onto the owner thread's
// evaluation stack before the thread resumes. Other threads and the scheduler talk to a waiting
// procedure through a queue of {code, a, b} messages. CProcUsingThread marks procedures that run
// work on an operating-system thread; the main loop does not tear scripts down while one lives.
#pragma once

#include <cstdint>
#include <deque>

namespace kve {

class CThread;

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
  // Takes the next serial id, which also names the procedure's input level.
  explicit CProcedure(CThread* owner);
  // Removes the input level of the serial id.
  virtual ~CProcedure();
  CProcedure(const CProcedure&) = delete;
  CProcedure& operator=(const CProcedure&) = delete;

  // One step: 0 still waiting, 1 done, -1 failed (the engine quits), anything else: the thread
  // runs on and the procedure is polled again next frame.
  virtual std::int32_t Step() { return 1; }
  // deadline := GetTime() + ms; returns the deadline.
  virtual std::uint32_t SetTimeout(std::uint32_t ms);
  // The engine clock, 32 bits.
  virtual std::uint32_t GetTime();
  virtual void MarkChanged() { changed_ = 1; }
  virtual bool IsChanged() { return changed_ != 0; }
  // Messages other than cancel and keep-waiting, in arrival order.
  virtual void OnMessage(const ProcedureMessage& message);

  void PostMessage(std::uint32_t code, std::uint32_t a, std::uint32_t b);
  bool PopMessage(ProcedureMessage& message);
  // Called first in every Step: a cancel sets the cancelled flag and stops the draining (later
  // messages stay queued), keep-waiting sets its flag, others go to OnMessage.
  void ProcessMessages();

  // (keep waiting, or waits globally permitted) and not cancelled.
  bool IsWaitPermitted() const;
  bool IsDeadlinePassed();
  std::int32_t GetTimePastDeadline();
  // For stepped timing where each tick lies one interval after the previous one.
  void ExtendDeadline(std::uint32_t ms) { deadline_ += ms; }
  // Asks for a redraw when the procedure changed what is shown and redraw-on-change is enabled.
  void RequestRedrawIfChanged();

  std::uint32_t GetSerialId() const { return serial_id_; }
  CThread* GetOwner() const { return owner_; }
  bool IsCancelled() const { return cancelled_ != 0; }

 private:
  CThread* owner_;
  std::uint32_t deadline_ = 0;
  std::uint32_t changed_ = 0;
  std::uint32_t cancelled_ = 0;
  std::uint32_t keep_waiting_ = 0;
  std::deque<ProcedureMessage> messages_;
  std::uint32_t serial_id_;
};

// A procedure whose work runs on its own operating-system thread. Subclasses count themselves
// with IncrementThreadedProcedureCount when their worker starts and decrement in their destructor.
class CProcUsingThread : public CProcedure {
 public:
  using CProcedure::CProcedure;
  ~CProcUsingThread() override = default;
};

void IncrementThreadedProcedureCount();
void DecrementThreadedProcedureCount();
std::uint32_t GetThreadedProcedureCount();

// Framework settings.
void SetWaitsPermitted(std::uint32_t flag);
std::uint32_t GetWaitsPermitted();
void SetRedrawOnChange(std::uint32_t enable, std::uint32_t full);
// The extra virtual-button bits that end waits that input may end.
void SetProcedureAdvanceMask(std::uint32_t mask);
std::uint32_t GetProcedureAdvanceMask();
// The bits that always end such waits.
inline constexpr std::uint32_t kFixedAdvanceBits = 0x80000181;

}  // namespace kve
