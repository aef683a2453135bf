/*
 * Runs the uninstaller's start-up, in which one InitInstance serves both processes. Without "main"
 * it copies the program, starts the copy and gives up its locks; with "main" it takes those locks
 * and runs the dialog. File checks, copying, starting and failure boxes go through
 * UninstallerOperations, while the locks are taken directly and stay in members until they are
 * handed over or ExitInstance runs. LoadUninstallerTexts has to come before any box, or the boxes
 * show bare keys.
 */
#include "companions/uninstaller/uninstaller_app.h"

#include <optional>
#include <string_view>

#include "companions/uninstaller/uninstaller_dialog.h"
#include "foundation/text/localised_text.h"
#include "platform/dialogs/message_box.h"
#include "platform/files/file_system.h"
#include "platform/files/path.h"
#include "platform/files/private_folder.h"
#include "platform/system/process.h"
#include "platform/system/resources.h"
#include "platform/system/time.h"
#include "shell/single_instance.h"

namespace kve {
namespace {

// Ten probes, each followed by 500 ms of sleep, give the clone about 5 s.
constexpr int kCloneReadyProbes = 10;
constexpr std::uint32_t kCloneReadyIntervalMs = 500;
constexpr std::uint32_t kLockRetryMs = 10;
constexpr std::uint64_t kLockWaitMs = 5000;
constexpr int kTextResource = 134;
constexpr int kOkButton = 1;

// Takes the lock, trying every 10 ms for up to 5 s while another process holds it.
std::unique_ptr<platform::NamedLock> TakeWithin(std::string_view name, std::uint64_t wait_ms) {
  // A monotonic clock keeps the limit right when the system time is changed during the wait.
  const std::uint64_t start = platform::GetMonotonicNanoseconds();
  for (;;) {
    std::unique_ptr<platform::NamedLock> lock;
    const platform::NamedLock::Attempt attempt = platform::NamedLock::TryCreate(name, lock);
    // Waiting helps only while another process holds the lock; any other outcome ends the loop at
    // once.
    if (attempt != platform::NamedLock::Attempt::kExists) return lock;
    if ((platform::GetMonotonicNanoseconds() - start) / 1000000 >= wait_ms) return nullptr;
    platform::SleepMilliseconds(kLockRetryMs);
  }
}

}  // namespace

// "/tmp/a/uninstaller" gives "/tmp/a", and "/uninstaller" gives "/" rather than an empty text.
std::string FolderOfPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string TextByKey(std::string_view key) {
  const char* text = FindLocalisedText(key);
  return text != nullptr ? std::string(text) : std::string(key);
}

bool LoadUninstallerTexts() {
  const std::optional<std::span<const unsigned char>> blob =
      platform::FindResourceBlob("TEXT", kTextResource);
  if (!blob) return false;
  // The size is passed along, so the blob needs no closing zero.
  ParseLocalisedTexts(std::string_view(reinterpret_cast<const char*>(blob->data()), blob->size()));
  SetUiLanguage(0);
  return true;
}

int MessageBoxByKey(platform::WindowId owner, std::string_view text_key,
                    std::string_view caption_key, std::uint32_t flags) {
  platform::MessageBoxRequest request;
  request.owner = owner;
  request.caption = TextByKey(caption_key);
  request.text = TextByKey(text_key);
  // Only the kBoxIconStop bit is looked at; other flags change nothing.
  request.icon = (flags & kBoxIconStop) != 0 ? platform::BoxIcon::kError : platform::BoxIcon::kNone;
  request.buttons = {{kOkButton, "OK"}};
  request.escape_id = kOkButton;
  return platform::ShowMessageBox(request);
}

UninstallerOperations RealUninstallerOperations() {
  UninstallerOperations operations;
  // InitInstance works with Linux paths, so the path is converted for the file layer.
  operations.file_exists = [](const std::string& path) {
    return platform::FileExists(platform::PosixToEnginePath(path));
  };
  operations.clone_to_temp = [](std::string& clone_path) {
    const platform::FileResult<std::string> program = platform::GetExecutablePath();
    if (!program) return false;
    const platform::FileResult<std::string> source = platform::EngineToPosixPath(*program);
    const std::optional<std::string> folder = platform::MakePrivateProgramFolder();
    if (!source || !folder) return false;
    if (!platform::CopyProgramInto(*source, *folder, kCloneFileName)) return false;
    // Set after the copy succeeded, so a failure leaves the caller's path untouched.
    clone_path = *folder + "/" + kCloneFileName;
    return true;
  };
  operations.start_clone = [](const std::string& clone_path, const std::string& install_folder) {
    std::unique_ptr<platform::Process> clone;
    // The first argument is the program path, so the clone's InitInstance finds "main" at index 0
    // and the installation folder at index 1. The clone works in its own folder, not in the one it
    // is to delete.
    return platform::Process::Start(clone_path, {clone_path, "main", install_folder},
                                    FolderOfPath(clone_path),
                                    clone) == platform::Process::StartResult::kStarted;
  };
  operations.wait_for_clone_ready = [] {
    for (int probe = 0; probe < kCloneReadyProbes; ++probe) {
      // The clone creates this lock after trying for the other two, so seeing it means that the
      // clone is past that step.
      if (platform::NamedLock::Exists(kCloneSynchronisationLock)) return true;
      platform::SleepMilliseconds(kCloneReadyIntervalMs);
    }
    return false;
  };
  operations.run_dialog = RunUninstallerDialog;
  operations.show_failure = [](std::string_view key) {
    MessageBoxByKey(0, key, "PRODUCTNAME_SHOW", kBoxIconStop);
  };
  return operations;
}

bool CUnInstallerApp::InitInstance(const std::vector<std::string>& arguments,
                                   const std::string& module_path,
                                   const UninstallerOperations& operations) {
  const std::string module_folder = FolderOfPath(module_path);
  const std::string engine_path = module_folder + "/" + kEngineFileForInstalling;

  // "main" without a folder does not count and is handled as an ordinary start.
  if (arguments.size() >= 2 && arguments[0] == "main") {
    // The clone: the starter hands its locks over once the clone started.
    uninstaller_running_ = TakeWithin(kUninstallerRunningLock, kLockWaitMs);
    // The starter frees the engine lock before the uninstaller lock. Once the wait above has
    // obtained the latter, the starter no longer holds this one, so a single try is enough.
    platform::NamedLock::TryCreate(EngineMutexName(), engine_running_);
    // This is the signal the starter polls for, so it belongs after the other locks and before the
    // dialog, which blocks until it is closed.
    platform::NamedLock::TryCreate(kCloneSynchronisationLock, synchronisation_);
    operations.run_dialog(arguments[1]);
    return false;
  }

  // kExists means that another process holds the engine's lock.
  const bool engine_ran = platform::NamedLock::TryCreate(EngineMutexName(), engine_running_) ==
                          platform::NamedLock::Attempt::kExists;
  platform::NamedLock::TryCreate(kUninstallerRunningLock, uninstaller_running_);
  const bool from_launcher = !arguments.empty() && arguments[0] == "CallFromLauncher";
  // A running engine ends the start-up unless the launcher made the call.
  if (!from_launcher && engine_ran) return false;
  if (operations.file_exists(engine_path)) return false;

  std::string clone_path;
  if (!operations.clone_to_temp(clone_path)) {
    operations.show_failure("SELFCLONINGHASBEENFAILED");
    return false;
  }
  // The folder the starter lies in is handed over as the installation folder.
  if (!operations.start_clone(clone_path, module_folder)) {
    operations.show_failure("EXECUTIONOFCLONEHASBEENFAILED");
    return false;
  }
  // Keep this order: the clone waits for the uninstaller lock and then tries the engine lock once.
  engine_running_.reset();
  uninstaller_running_.reset();
  // The clone was started and may still be working, so this only informs the user; the locks are
  // not taken back.
  if (!operations.wait_for_clone_ready()) {
    operations.show_failure("EXECUTIONOFCLONEMAYHAVEFAILED");
  }
  return false;
}

// After a hand-over two of these are already empty, and resetting an empty pointer does nothing.
void CUnInstallerApp::ExitInstance() {
  uninstaller_running_.reset();
  engine_running_.reset();
  synchronisation_.reset();
}

}  // namespace kve
