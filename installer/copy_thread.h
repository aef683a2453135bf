// The copy thread: copies one archive part from the installation media into the installation
// folder. It finds the disc that holds the part (asking for it when missing), skips a part that
// is already up to date, copies through a file that gets the name "inst.tmp" only once it is
// complete, verified against the hash list, timed and (when it replaces a file) flushed, and
// then replaces the target in one step, keeping the old file for a rollback. It reports to the
// installation procedure by installation events, or to the progress dialog by posted commands.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "installer/install_context.h"
#include "platform/window/window.h"

namespace kve {

// Commands of the progress dialog (the value in lparam).
inline constexpr std::uint32_t kCommandStartPart = 0x8000;
inline constexpr std::uint32_t kCommandPartCopied = 0x8001;
inline constexpr std::uint32_t kCommandPartFailed = 0x8002;
inline constexpr std::uint32_t kCommandBlockTotal = 0x8003;
inline constexpr std::uint32_t kCommandBlocksDone = 0x8004;

// Installation events the copy thread posts.
inline constexpr std::uint32_t kEventPartCopied = 2;
inline constexpr std::uint32_t kEventBlockTotal = 3;
inline constexpr std::uint32_t kEventBlocksDone = 4;
inline constexpr std::uint32_t kEventPartFailed = 5;

inline constexpr std::uint32_t kCopyBlockSize = 0x10000;
inline constexpr std::uint32_t kCopyAttempts = 4;
inline constexpr const char* kInstallTempName = "inst.tmp";

struct InstallThreadRecord {
  std::string part_name;
  std::string target_folder;
  std::string target_path;  // target folder, "\", part name
  std::string source_path;  // relative data folder, "\", part name
  std::string marker_path;  // relative data folder, "\", the disc's marker; empty without a disc
  std::string disc_prompt;  // the disc's prompt
  bool has_disc = false;
  platform::WindowId owner = 0;
  std::size_t part_index = 0;
  std::size_t entry_index = 0;  // of the part in the installed-file list
  bool procedure_form = false;
};

struct InstallThreadStart {
  enum Outcome { kStarted, kPastLastPart, kNotCreated } outcome = kPastLastPart;
  std::unique_ptr<CopyJob> copy;
};

// Starts the copy of part n on the context's copy thread, adding the part to the installed-file
// list first.
InstallThreadStart StartInstallThread(std::size_t part, InstallContext& context);
void InstallThreadProc(const InstallThreadRecord& record);

// The localised text of a key (the key itself when there is none).
std::string InstallerText(const char* key);
// The quit question (Yes/No, No the default); true for Yes. A quit signal answers Yes unasked.
bool AskInstallQuit();

}  // namespace kve
