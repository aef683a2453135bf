// The registry of independent processes: it owns every process that scripts create, names each
// by the process's own serial, steps the active ones once a frame (newest first) and empties at
// the script's restart and at shutdown. It is the interpreter's view of the processes, and it
// creates icon sets on window objects: plain ones itself, the animated kinds through a maker that
// their code installs. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <span>

#include "interpreter/services/independent_procedures.h"

namespace kve {

class CDspObjWindow;
class DCIndProc;
class DCIPIcon;

// Makes an icon set of kind 1 or 2 on the window (null when it cannot).
using IconSetMaker = std::function<std::unique_ptr<DCIPIcon>(
    CDspObjWindow& window, std::uint32_t handle, std::uint32_t kind)>;

class IndependentProcRegistry final : public IndependentProcedures {
 public:
  ~IndependentProcRegistry() override;

  // Puts the process at the head of the list under its own id and counts the registration.
  std::uint32_t RegisterIndependentProc(std::unique_ptr<DCIndProc> process);
  // 1 removed (and destroyed), 0 unknown id.
  std::uint32_t UnregisterIndependentProc(std::uint32_t id);
  DCIndProc* FindIndependentProc(std::uint32_t id) const;
  // The process when it is an icon set (of type 128 and of the icon-set class), else null.
  DCIPIcon* FindIconSet(std::uint32_t id) const;
  std::uint32_t GetRegistrationCount() const { return registrations_; }
  // A registered icon set of the kind (0, 1, 2) on the window: its id, or 0 without such a
  // window, for another kind, or when it cannot be made.
  std::uint32_t CreateIconSet(std::uint32_t window, std::uint32_t kind);
  void SetIconSetMaker(IconSetMaker maker) { maker_ = std::move(maker); }

  bool SetActive(std::uint32_t id, std::uint32_t active) override;
  bool GetActive(std::uint32_t id, std::uint32_t& active) override;
  bool QueueMessage(std::uint32_t id, std::span<const std::uint32_t> words) override;
  std::uint32_t StepIndependentProcs() override;
  void UpdateIndependentProcMessages() override;
  void DeleteAllIndependentProcs() override;

 private:
  struct Entry {
    std::uint32_t id;
    std::unique_ptr<DCIndProc> process;
  };
  std::list<Entry> entries_;
  std::uint32_t registrations_ = 0;
  IconSetMaker maker_;
};

// The engine's registry.
IndependentProcRegistry& GetIndependentProcRegistry();
// Installs the engine's registry for the interpreter, the icon sets' active-window switch and
// the maker of the animated icon sets.
void InstallIndependentProcRegistry();
// Shutdown: destroys every process.
void DeleteAllIndependentProcs();

// 1 when the display object exists and has a cooperating procedure, else 0.
std::uint32_t HasCooperatingProcedure(std::uint32_t handle);

}  // namespace kve
