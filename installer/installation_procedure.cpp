/*
 * Runs an installation as an event-driven state machine on the script thread. The constructor
 * claims a single global slot, Start prepares the folders and queues the first event, and each
 * Step drains the queue through DispatchEvents, which chains part after part by pushing further
 * events. Other threads reach the queue through PostInstallationEvent, so queue_lock_ guards each
 * access to it. Once an end is reached, Step registers or rolls back, pushes the result to the
 * owner and from then on only returns 1.
 */
#include "installer/installation_procedure.h"

#include <atomic>

#include "installer/copy_thread.h"
#include "installer/install_context.h"
#include "installer/installation.h"
#include "interpreter/services/script_events.h"
#include "interpreter/vm/vm_thread.h"
#include "platform/system/quit_signal.h"

namespace kve {
namespace {

constexpr std::uint32_t kEventBegin = 0;
constexpr std::uint32_t kEventStartPart = 1;
constexpr std::uint32_t kEventEnd = 6;
constexpr std::uint32_t kPushInstalled = 0;
constexpr std::uint32_t kPushFailed = 4;

std::atomic<DCProcInstallation*> active_installation{nullptr};

}  // namespace

std::uint32_t PostInstallationEvent(std::uint32_t code, std::uint32_t value) {
  DCProcInstallation* active = active_installation.load();
  if (active == nullptr) return 0;
  active->PushEvent(code, value);
  return 1;
}

bool IsInstallationActive() { return active_installation.load() != nullptr; }

DCProcInstallation::DCProcInstallation(CThread* owner) : CProcUsingThread(owner) {
  DCProcInstallation* none = nullptr;
  // Only the object that wins the empty slot counts as a threaded procedure; a second one stays
  // inactive and its Start gives kInstallOtherActive.
  if (active_installation.compare_exchange_strong(none, this)) IncrementThreadedProcedureCount();
}

DCProcInstallation::~DCProcInstallation() {
  // An object that never held the slot must not lower the count or clear another's slot.
  if (!IsActive()) return;
  if (started_ && !finished_) {
    // Torn down mid-way (the engine ends): the copy stops and what it did is undone.
    StopForQuit();
    EndInstallation(false, folders_);
  }
  {
    std::lock_guard lock(queue_lock_);
    queue_.clear();
  }
  DecrementThreadedProcedureCount();
  active_installation.store(nullptr);
}

bool DCProcInstallation::IsActive() const { return active_installation.load() == this; }

void DCProcInstallation::PushEvent(std::uint32_t code, std::uint32_t value) {
  std::lock_guard lock(queue_lock_);
  queue_.push_back({code, value});
}

bool DCProcInstallation::PopEvent(InstallationEvent* out) {
  std::lock_guard lock(queue_lock_);
  if (queue_.empty()) return false;
  if (out != nullptr) *out = queue_.front();
  queue_.pop_front();
  return true;
}

std::uint32_t DCProcInstallation::Start(const InstallationRequest& request) {
  if (!IsActive()) return kInstallOtherActive;
  // On failure PrepareInstallation has already cleaned up, and started_ stays false, so Step gives
  // -1 and the destructor has nothing to undo.
  switch (PrepareInstallation(request, folders_)) {
    case InstallationSetup::kTargetFailed:
      return kInstallTargetFailed;
    case InstallationSetup::kFoldersFailed:
      return kInstallFoldersFailed;
    case InstallationSetup::kReady:
      break;
  }
  request_ = request;
  PushEvent(kEventBegin, 0);
  started_ = true;
  return kInstallStarted;
}

void DCProcInstallation::OnMessage(const ProcedureMessage& message) {
  if (message.code == kProcedureAbort) SetInstallCancelRequest(1);
}

void DCProcInstallation::StopForQuit() {
  // The flag drops before the thread is closed, the reverse of the order at kEventEnd, because
  // here a copy may still be running.
  SetInstallRunning(false);
  CloseInstallThreadWhenDone();
}

std::int32_t DCProcInstallation::DispatchEvents() {
  InstallContext& context = GetInstallContext();
  const auto part_count = static_cast<std::uint32_t>(context.part_names.size());
  std::int32_t result = 1;
  InstallationEvent event;
  // Events pushed while handling one are taken in this same call: kEventBegin leads straight to
  // kEventStartPart with part 0.
  while (PopEvent(&event)) {
    switch (event.code) {
      case kEventBegin:
        SetInstallRunning(true);
        PushEvent(kEventStartPart, 0);
        break;
      case kEventStartPart: {
        InstallThreadStart start = StartInstallThread(event.value, context);
        if (start.outcome == InstallThreadStart::kStarted) {
          SetInstallThreadHandle(std::move(start.copy));
          PostScriptEvent(kScriptEventPartStarted, event.value, part_count);
        } else {
          // A thread that cannot be made fails the installation; past the last part it is done.
          PushEvent(kEventEnd, start.outcome == InstallThreadStart::kPastLastPart ? 1 : 0);
        }
        break;
      }
      case kEventPartCopied:
        CloseInstallThreadWhenDone();
        PostScriptEvent(kScriptEventPartCopied, event.value, part_count);
        // With 3 parts, the end of part 2 asks for part 3, which StartInstallThread reports as
        // past the last, and that ends the installation with 1.
        PushEvent(kEventStartPart, event.value + 1);
        break;
      case kEventBlockTotal:
        block_total_ = event.value;
        break;
      case kEventBlocksDone:
        blocks_done_ = event.value;
        PostScriptEvent(kScriptEventBlocksDone, blocks_done_, block_total_);
        break;
      case kEventPartFailed:
        PushEvent(kEventEnd, 0);
        break;
      case kEventEnd:
        CloseInstallThreadWhenDone();
        SetInstallRunning(false);
        PostScriptEvent(kScriptEventInstallEnded, event.value, 0);
        // The event's 1 for success becomes 0 here, since 1 already means still running.
        result = event.value == 1 ? 0 : 2;
        break;
      default:
        break;
    }
  }
  return result;
}

std::int32_t DCProcInstallation::Step() {
  if (!started_) return -1;
  if (finished_) return 1;
  ProcessMessages();
  std::int32_t state = DispatchEvents();
  // A quit counts only while still running; an end reached in this same frame keeps its result.
  // Clearing the queue drops what the stopped copy had reported.
  if (state == 1 && platform::IsQuitSignalled()) {
    StopForQuit();
    {
      std::lock_guard lock(queue_lock_);
      queue_.clear();
    }
    PostScriptEvent(kScriptEventInstallEnded, 0, 0);
    state = 2;
  }
  if (state == 1) return 0;
  const bool success = state == 0 && RegisterInstallation(request_) != 0;
  EndInstallation(success, folders_);
  GetOwner()->Push(success ? kPushInstalled : kPushFailed);
  finished_ = true;
  return 1;
}

}  // namespace kve
