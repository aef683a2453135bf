// The procedure form of the installation: a procedure the script thread waits on while the copy
// threads copy the parts one after another. What the copy threads report arrives in the
// procedure's own event queue; each frame the procedure takes the queue's events, starts the
// next part and posts the progress to the scripts as script events, and once the last part is
// in (or the installation failed) it registers the installation or rolls it back and gives the
// thread 0 (installed) or 4 (failed). At most one installation procedure is active at a time.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>

#include "foundation/files/created_folders.h"
#include "interpreter/run/procedure.h"
#include "interpreter/services/installer_services.h"

namespace kve {

// Script events of the installation: a part begins (a the part, b the part count), a part is
// in (same), blocks of the current file done (a done, b the file's block total), the end (a 1
// installed or 0 failed).
inline constexpr std::uint32_t kScriptEventPartStarted = 0xF0000000;
inline constexpr std::uint32_t kScriptEventPartCopied = 0xF0000001;
inline constexpr std::uint32_t kScriptEventBlocksDone = 0xF0000002;
inline constexpr std::uint32_t kScriptEventInstallEnded = 0xF0000003;

// Results of Start.
inline constexpr std::uint32_t kInstallStarted = 0;
inline constexpr std::uint32_t kInstallOtherActive = 0x80000000;
inline constexpr std::uint32_t kInstallTargetFailed = 0x80000001;
inline constexpr std::uint32_t kInstallFoldersFailed = 0x80000002;

struct InstallationEvent {
  std::uint32_t code = 0;
  std::uint32_t value = 0;
};

class DCProcInstallation : public CProcUsingThread {
 public:
  explicit DCProcInstallation(CThread* owner);
  ~DCProcInstallation() override;

  std::uint32_t Start(const InstallationRequest& request);
  // 0 running, 1 finished (the result pushed), -1 never started.
  std::int32_t Step() override;
  void OnMessage(const ProcedureMessage& message) override;

  bool IsActive() const;
  void PushEvent(std::uint32_t code, std::uint32_t value);
  bool PopEvent(InstallationEvent* out);

 private:
  // 1 running, 0 every part copied, 2 failed.
  std::int32_t DispatchEvents();
  // The engine quits: the copy stops as if the user quit, without asking.
  void StopForQuit();

  bool started_ = false;
  bool finished_ = false;
  InstallationRequest request_;
  std::uint32_t block_total_ = 0;
  std::uint32_t blocks_done_ = 0;
  CreatedFolderRecord folders_;
  std::mutex queue_lock_;
  std::deque<InstallationEvent> queue_;
};

// 1 when queued on the active installation procedure, 0 when none is active. Any thread.
std::uint32_t PostInstallationEvent(std::uint32_t code, std::uint32_t value);
bool IsInstallationActive();

}  // namespace kve
