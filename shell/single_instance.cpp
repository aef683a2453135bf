/*
 * Decides at start-up whether this process may run, and otherwise passes its archive path to the
 * engine already running. TakeSingleInstance tries for a named lock until it succeeds or the wait
 * ends, then raises the other engine's window and hands the path over. The sender puts the bytes
 * into a shared block and sends the block's id and length; the receiver rebuilds the block's name
 * from that id and copies the bytes out. Both sides must therefore form the name with
 * FormatMappingName.
 */
#include "shell/single_instance.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "foundation/files/compose_utf8_path.h"
#include "platform/files/path.h"
#include "platform/system/named_objects.h"
#include "platform/system/quit_signal.h"
#include "platform/system/random.h"
#include "platform/system/time.h"
#include "shell/shell_services.h"
#include "shell/startup_state.h"

namespace kve {
namespace {

// The lock lasts as long as this object; it stays null when the engine runs without one.
std::unique_ptr<platform::NamedLock> engine_mutex;
platform::RandomSequence mapping_random;

}  // namespace

// The game's identifier is part of the name, so engines of different games do not block each
// other.
std::string EngineMutexName() {
  return std::string("Quorvane for ") + GetGameId() + " is executing.";
}

std::string MainWindowChannelName() { return std::string("KVE - Main window for ") + GetGameId(); }

bool TakeSingleInstance() {
  std::string name = EngineMutexName();
  std::uint32_t start = platform::GetTickMilliseconds();
  // With 10 ms between attempts, the 5000 ms allow about 500 tries, time enough for an engine that
  // is just closing to let go.
  while (platform::GetTickMilliseconds() - start < kSingleInstanceWaitMs) {
    // Asked to quit while waiting: give way at once.
    if (platform::IsQuitSignalled()) return false;
    std::unique_ptr<platform::NamedLock> lock;
    const platform::NamedLock::Attempt attempt = platform::NamedLock::TryCreate(name, lock);
    if (attempt == platform::NamedLock::Attempt::kCreated) {
      engine_mutex = std::move(lock);
      return true;
    }
    // No other engine holds it: it cannot be made here at all, and waiting would not help.
    if (attempt == platform::NamedLock::Attempt::kFailed) {
      std::fputs(
          "kve: the single-instance lock cannot be made in the runtime folder (set "
          "XDG_RUNTIME_DIR to a folder of your own); running without it\n",
          stderr);
      // Start-up goes on although HoldsEngineMutex still answers false.
      return true;
    }
    platform::SleepMilliseconds(kRetryIntervalMs);
  }
  // Reached when the whole wait has passed without getting the lock. From here on the answer is
  // false whatever becomes of the hand-over.
  std::string window = MainWindowChannelName();
  // A window that does not answer in time is as good as none: nothing is handed to it.
  if (!platform::InstanceChannelExists(window) || !platform::RaiseInstanceWindow(window)) {
    std::fprintf(stderr,
                 "kve: another engine is running and its window does not answer; nothing was "
                 "handed to it\n");
    return false;
  }
  if (std::optional<std::string> handed = HandOverToRunningInstance(window)) {
    std::fprintf(stderr, "kve: another engine is running; the archive %s was handed to it\n",
                 handed->c_str());
  } else {
    std::fprintf(stderr, "kve: another engine is running; its window was brought to the front\n");
  }
  return false;
}

bool HoldsEngineMutex() { return engine_mutex != nullptr; }
void ReleaseEngineMutex() { engine_mutex.reset(); }

std::optional<std::string> HandOverToRunningInstance(std::string_view window) {
  if (!platform::InstanceChannelExists(window)) return std::nullopt;
  std::string archive = Services().GetInstallerArchiveName();
  // This is also the name that the default service gives when no archive was named, so there is
  // nothing particular to pass on.
  if (archive == "installer.arc") return std::nullopt;
  std::string folder = Services().GetDataFolder();
  auto path = ComposeUtf8Path(folder.c_str(), false, archive.c_str());
  if (!path) return std::nullopt;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(path->c_str());
  // The extra byte sends the terminating NUL too: a path of 20 bytes travels as 21.
  if (SendMappedData(window, std::span(bytes, path->size() + 1)) != 0) return std::nullopt;
  platform::FileResult<std::string> shown = platform::EngineToPosixPath(*path);
  // The result is meant for display; when the path cannot be converted, its engine form is
  // returned, since the hand-over itself has succeeded.
  return shown ? shown.value() : *path;
}

ResultCode SendMappedData(std::string_view window, std::span<const std::uint8_t> data) {
  if (!platform::InstanceChannelExists(window)) return kMappedNotAWindow;
  if (data.empty()) return kMappedEmpty;
  std::uint32_t id = MakeMappingId();
  auto block = platform::SharedMemory::Create(FormatMappingName(id), data.size());
  if (block == nullptr) return kMappedCreateFailed;
  std::memcpy(block->data(), data.data(), data.size());
  std::int64_t result = 0;
  // Returns once the receiver has copied the block, which may then go.
  platform::SendToInstance(window, kHandOverMessage, id, static_cast<std::int64_t>(data.size()),
                           result);
  return 0;
}

// The smaller of the announced length and the room less one byte is copied. With 256 bytes of
// room, a length of 300 copies 255 and puts the NUL at index 255; a length of 21 copies 21 and
// puts it at index 21. A failure leaves the destination untouched.
ResultCode ReceiveMappedData(std::span<char> destination, std::uint64_t length, std::uint32_t id) {
  if (destination.empty() || length == 0) return kMappedOpenFailed;
  // The minimum is taken in 64 bits before the cast, so a huge length cannot be cut down to a
  // misleading small one.
  std::size_t copy =
      static_cast<std::size_t>(std::min<std::uint64_t>(length, destination.size() - 1));
  auto block = platform::SharedMemory::Open(FormatMappingName(id), copy);
  if (block == nullptr) return kMappedOpenFailed;
  std::memcpy(destination.data(), block->data(), copy);
  destination[copy] = '\0';
  return 0;
}

// The id is padded to eight hex digits: 0x1a2b gives FMO00001a2bForKVE. That is 17 characters and
// a NUL, well within the 32 bytes.
std::string FormatMappingName(std::uint32_t id) {
  char name[32];
  std::snprintf(name, sizeof(name), "FMO%.8xForKVE", id);
  return name;
}

// Mixes three draws, shifting the first by 20 bits in all and the second by 10; bits above 32 fall
// away. Draws of 1, 2 and 3 give 1026, then 1050624, then 1050627. Separate statements fix the
// order of the draws, which a single expression would leave open.
std::uint32_t MakeMappingId() {
  auto r1 = static_cast<std::uint32_t>(mapping_random.Next());
  auto r2 = static_cast<std::uint32_t>(mapping_random.Next());
  auto r3 = static_cast<std::uint32_t>(mapping_random.Next());
  return (((r1 << 10) ^ r2) << 10) ^ r3;
}

}  // namespace kve
