// The independent procedures as the interpreter reaches them: objects that live beside the script
// threads (icon sets, for example), registered under ids by the display instructions' registry,
// which installs itself at start-up. Scripts set and read a procedure's active flag and queue
// messages for it; the main loop steps the active ones once a frame, before the frame is shown
// (mode 0) or after it (mode 1). Until a registry is installed no procedure exists. Main thread
// only.
#pragma once

#include <cstdint>
#include <span>

namespace kve {

class IndependentProcedures {
 public:
  virtual ~IndependentProcedures() = default;
  // Each: false when no procedure has the id. The active flag is stored as given and read back so.
  virtual bool SetActive(std::uint32_t id, std::uint32_t active) {
    return (void)id, (void)active, false;
  }
  virtual bool GetActive(std::uint32_t id, std::uint32_t& active) {
    return (void)id, (void)active, false;
  }
  // Queues a message of 1 to 256 words that the procedure handles at its next update.
  virtual bool QueueMessage(std::uint32_t id, std::span<const std::uint32_t> words) {
    return (void)id, (void)words, false;
  }
  // The per-frame step of each active procedure with the input flag 1, in registry order, up to
  // the first that reports it took the input: 0 then, else 1.
  virtual std::uint32_t StepIndependentProcs() { return 1; }
  // The plain update (queued messages only) of each active procedure.
  virtual void UpdateIndependentProcMessages() {}
  // Destroys every procedure (the engine's restart and shutdown).
  virtual void DeleteAllIndependentProcs() {}
};

// The installed registry; an empty one until one is installed (null restores it).
IndependentProcedures& IndependentProcs();
void SetIndependentProcedures(IndependentProcedures* procedures);

// When the main loop steps them: 0 before the frame is shown, 1 after it (0 at start). Setting
// gives 1, or 0 and no change for a mode above 1.
std::uint32_t GetIndependentProcMode();
std::uint32_t SetIndependentProcMode(std::uint32_t mode);

}  // namespace kve
