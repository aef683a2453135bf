#include "installer/copy_thread.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "foundation/archives/archive_hold.h"
#include "foundation/containers/hash_list.h"
#include "foundation/files/drive_services.h"
#include "foundation/files/engine_folders.h"
#include "foundation/text/localised_text.h"
#include "installer/install_paths.h"
#include "installer/installation_procedure.h"
#include "platform/dialogs/dialogs.h"
#include "platform/files/file.h"
#include "platform/files/file_system.h"
#include "platform/files/open_folder.h"
#include "platform/system/quit_signal.h"
#include "platform/system/time.h"
#include "shell/message_boxes.h"

namespace kve {
namespace {

constexpr std::uint32_t kSearchRounds = 20;
constexpr std::uint32_t kSearchIntervalMs = 50;
constexpr std::uint32_t kBoxStop = 0x10;
constexpr std::uint32_t kBoxDiscPrompt = 0x41;  // OK/Cancel, information
constexpr std::int32_t kAnswerCancel = 2;
// How much of a copy is written before the disk is told to start on it, so that the disk works
// while the copy goes on rather than all at once in the sync that ends the installation. What is
// left over at the end of a file (all of a small file) waits for that sync: started on its own,
// each such piece would cost the copy thread a separate request to the disk.
constexpr std::uint64_t kWriteOutStep = std::uint64_t{8} << 20;

enum class PartOutcome { kCopied, kFailed, kStopped };

std::string JoinPath(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return a.back() == '\\' ? a + b : a + "\\" + b;
}

// Whether the names are the same but for the case of ASCII letters.
bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::ranges::equal(a, b, {}, fold, fold);
}

// The text used as a format with the part name as its one string argument: the first "%s" takes
// it, "%%" is "%", anything else stays as written.
std::string FormatWithPartName(const std::string& format, const std::string& part_name) {
  std::string out;
  bool used = false;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      if (format[i + 1] == '%') {
        out += '%';
        ++i;
        continue;
      }
      if (format[i + 1] == 's' && !used) {
        out += part_name;
        used = true;
        ++i;
        continue;
      }
    }
    out += format[i];
  }
  return out;
}

// Whether the installation still runs and the engine is not quitting.
bool StillRunning() { return IsInstallRunning() && !platform::IsQuitSignalled(); }

void ShowFailure(const std::string& text) {
  if (IsInstallRunning()) ShowEngineMessageBox(text, "", kBoxStop);
}

void Report(const InstallThreadRecord& r, std::uint32_t event, std::uint32_t value) {
  if (r.procedure_form) {
    PostInstallationEvent(event, value);
    return;
  }
  if (r.owner == 0) return;  // nobody to tell
  std::uint32_t command = kCommandPartCopied;
  switch (event) {
    case kEventPartFailed:
      command = kCommandPartFailed;
      break;
    case kEventBlockTotal:
      command = kCommandBlockTotal;
      break;
    case kEventBlocksDone:
      command = kCommandBlocksDone;
      break;
    default:
      break;
  }
  platform::WindowMessage message;
  message.message = platform::kMsgCommand;
  message.wparam = command;
  message.lparam = value;
  platform::PostDialogMessage(r.owner, std::move(message));
}

struct FoundSource {
  platform::File file;
  platform::FileTime last_write = 0;
};

// One search over every candidate: the media drives with the relative paths, then the media
// folder with the bare file names.
std::optional<FoundSource> SearchOnce(const InstallThreadRecord& r) {
  std::vector<std::pair<std::string, std::string>> candidates;  // marker, source
  for (const std::string& drive : ListMediaDrives()) {
    candidates.emplace_back(r.has_disc ? JoinPath(drive, r.marker_path) : std::string(),
                            JoinPath(drive, r.source_path));
  }
  const std::string media = GetEngineFolders().media_folder;
  if (!media.empty()) {
    candidates.emplace_back(r.has_disc ? media + NameLeaf(r.marker_path) : std::string(),
                            media + NameLeaf(r.source_path));
  }
  for (const auto& [marker, source] : candidates) {
    if (IsDriveReady(source.c_str()) == 0) continue;
    if (!marker.empty() && !platform::FileExists(marker) && !platform::FolderExists(marker)) {
      continue;
    }
    platform::FileResult<platform::File> file =
        platform::File::Open(source, platform::OpenMode::kRead);
    if (!file) continue;
    platform::FileResult<platform::FileTime> time = file->LastWriteTime();
    if (!time) continue;
    return FoundSource{std::move(*file), *time};
  }
  return std::nullopt;
}

// Searches in rounds, then asks for the disc; nullopt with the outcome when the search ends.
// A round looks at the drive table as it stands (read when the installation began, or by an
// earlier round) and, when that finds nothing, reads it anew and looks again, so that a disc
// mounted meanwhile is found.
std::optional<FoundSource> FindSource(const InstallThreadRecord& r, PartOutcome& outcome) {
  InstallContext& context = GetInstallContext();
  for (;;) {
    for (std::uint32_t round = 0; round < kSearchRounds; ++round) {
      if (!StillRunning()) {
        outcome = platform::IsQuitSignalled() ? PartOutcome::kFailed : PartOutcome::kStopped;
        return std::nullopt;
      }
      std::optional<FoundSource> found = SearchOnce(r);
      if (!found) {
        RefreshMediaDriveTable();
        found = SearchOnce(r);
      }
      if (found) return found;
      platform::SleepMilliseconds(kSearchIntervalMs);
    }
    if (!r.has_disc) {
      outcome = PartOutcome::kFailed;
      return std::nullopt;
    }
    std::lock_guard lock(context.install_lock);
    if (!context.running) {
      outcome = PartOutcome::kStopped;
      return std::nullopt;
    }
    bool quit = platform::IsQuitSignalled();
    if (!quit) {
      context.prompt_showing = true;
      // Nothing of the engine's stays open on a disc while the user may change it; the copy
      // thread itself has no file open here.
      ArchiveFolderHold hold(ListDiscDriveFolders());
      if (ShowEngineMessageBox(r.disc_prompt, "", kBoxDiscPrompt) == kAnswerCancel) {
        quit = AskInstallQuit();
      }
      context.prompt_showing = false;
    }
    if (quit) {
      // Reported here, under the lock, as the Part's quit at the prompt does.
      Report(r, kEventPartFailed, static_cast<std::uint32_t>(r.part_index));
      outcome = PartOutcome::kStopped;
      return std::nullopt;
    }
  }
}

// The digest the hash list gives the part; nullopt when it lists none.
std::optional<FileHash> ListedDigest(const std::string& part_name) {
  for (const HashListRecord& record : GetHashList()) {
    if (SameNameIgnoringCase(record.name, part_name)) return record.digest;
  }
  return std::nullopt;
}

enum class AttemptOutcome { kCopied, kMismatch, kStopped };

struct CopyTarget {
  platform::OpenFolder folder;
  std::string leaf;
};

// Opens a temporary file in the folder: unnamed where the file system can, else "inst.tmp"
// made anew.
platform::FileResult<platform::File> OpenTemporary(const CopyTarget& target, bool& unnamed) {
  platform::FileResult<platform::File> file = target.folder.CreateUnnamed();
  unnamed = file.ok();
  if (unnamed) return file;
  (void)target.folder.Remove(kInstallTempName);
  return target.folder.CreateNew(kInstallTempName);
}

// Keeps the file the target names under its kept name: a second link to it, or where links are
// refused a complete copy with its mode and times. False when it could not be kept.
bool KeepOldTarget(const CopyTarget& target) {
  const std::string kept = KeptFileName(target.leaf);
  (void)target.folder.Remove(kept);
  if (target.folder.Link(target.leaf, kept)) return true;
  platform::FileResult<platform::File> old = target.folder.OpenForRead(target.leaf);
  if (!old) return false;
  platform::FileResult<platform::EntryStatus> status = platform::GetOpenFileStatus(*old);
  if (!status) return false;
  const std::string partial = kept + ".part";
  (void)target.folder.Remove(partial);
  platform::FileResult<platform::File> copy = target.folder.CreateNew(partial, 0600);
  if (!copy) return false;
  std::vector<std::uint8_t> buffer(kCopyBlockSize);
  bool ok = true;
  for (;;) {
    platform::FileResult<std::size_t> got = old->Read(buffer.data(), buffer.size());
    if (!got) {
      ok = false;
      break;
    }
    if (*got == 0) break;
    if (!copy->Write(buffer.data(), *got)) {
      ok = false;
      break;
    }
  }
  ok = ok && platform::SetFileMode(*copy, status->mode) &&
       platform::SetOpenFileTimes(*copy, status->last_write, status->last_write) && copy->Flush() &&
       copy->Close();
  if (!ok || !target.folder.Rename(partial, kept)) {
    (void)target.folder.Remove(partial);
    return false;
  }
  return true;
}

// A copy that is to replace a file is flushed before it gets a name, so that the old bytes give
// way only to new ones on the disk; a new file is flushed with all the others when the
// installation ends (RegisterInstallation), one sync of the file system in place of one per file.
AttemptOutcome CopyAttempt(const InstallThreadRecord& r, const CopyTarget& target,
                           FoundSource& source, const std::optional<FileHash>& listed,
                           bool replaces) {
  bool unnamed = false;
  platform::FileResult<platform::File> temp = OpenTemporary(target, unnamed);
  if (!temp) {
    ShowFailure(InstallerText("UNABLETOCREATEFILE"));
    return AttemptOutcome::kStopped;
  }
  // Whatever happens below, a named temporary file of a failed attempt goes.
  auto discard = [&] {
    (void)temp->Close();
    if (!unnamed) (void)target.folder.Remove(kInstallTempName);
  };
  if (!source.file.Seek(0)) {
    discard();
    ShowFailure(InstallerText("FILEREADINGFAILED"));
    return AttemptOutcome::kStopped;
  }
  platform::FileResult<std::uint64_t> size = source.file.Size();
  if (!size) {
    discard();
    ShowFailure(InstallerText("FILEREADINGFAILED"));
    return AttemptOutcome::kStopped;
  }
  const std::uint64_t blocks = (*size + kCopyBlockSize - 1) / kCopyBlockSize;
  Report(r, kEventBlockTotal,
         static_cast<std::uint32_t>(std::min<std::uint64_t>(blocks, 0xFFFFFFFF)));
  FileHash digest{};
  std::vector<std::uint8_t> buffer(kCopyBlockSize);
  std::uint64_t remaining = *size;
  std::uint64_t unsent = 0;  // written since the disk was last told to start
  for (std::uint64_t done = 1; remaining > 0; ++done) {
    if (!StillRunning()) {
      discard();
      return AttemptOutcome::kStopped;
    }
    if (IsInstallCancelRequested()) {
      SetInstallCancelRequest(0);
      if (AskInstallQuit()) {
        discard();
        return AttemptOutcome::kStopped;
      }
    }
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(remaining, kCopyBlockSize));
    platform::FileResult<std::size_t> got = source.file.Read(buffer.data(), want);
    if (!got || *got != want) {
      discard();
      ShowFailure(InstallerText("FILEREADINGFAILED"));
      return AttemptOutcome::kStopped;
    }
    UpdateFileHash(digest, buffer.data(), want);
    if (!temp->Write(buffer.data(), want)) {
      discard();
      ShowFailure(InstallerText("FILESAVINGFAILED"));
      return AttemptOutcome::kStopped;
    }
    remaining -= want;
    unsent += want;
    if (unsent >= kWriteOutStep) {
      platform::StartWriteOut(*temp);
      unsent = 0;
    }
    Report(r, kEventBlocksDone,
           static_cast<std::uint32_t>(std::min<std::uint64_t>(done, 0xFFFFFFFF)));
  }
  if (listed && *listed != digest) {
    discard();
    return AttemptOutcome::kMismatch;
  }
  // A program on the medium (the engine, the hash checker) stays one once installed.
  const platform::FileResult<platform::EntryStatus> source_status =
      platform::GetOpenFileStatus(source.file);
  const bool program = source_status && (source_status->mode & 0111) != 0;
  if ((program && !platform::SetFileMode(*temp, 0755)) ||
      !platform::SetOpenFileTimes(*temp, source.last_write, source.last_write) ||
      (replaces && !temp->Flush())) {
    discard();
    ShowFailure(InstallerText("FILESAVINGFAILED"));
    return AttemptOutcome::kStopped;
  }
  if (unnamed) {
    (void)target.folder.Remove(kInstallTempName);
    if (!target.folder.NameUnnamed(*temp, kInstallTempName)) {
      discard();
      ShowFailure(InstallerText("FILESAVINGFAILED"));
      return AttemptOutcome::kStopped;
    }
  }
  if (!temp->Close()) {
    (void)target.folder.Remove(kInstallTempName);
    ShowFailure(InstallerText("FILESAVINGFAILED"));
    return AttemptOutcome::kStopped;
  }
  return AttemptOutcome::kCopied;
}

// Puts the complete "inst.tmp" in the target's place, keeping an old target for a rollback.
bool ReplaceTarget(const InstallThreadRecord& r, const CopyTarget& target) {
  InstallContext& context = GetInstallContext();
  platform::FileResult<platform::EntryStatus> old = target.folder.Status(target.leaf);
  if (!old || old->kind == platform::NameKind::kFolder) return false;
  if (old->kind == platform::NameKind::kMissing) {
    SetInstalledFileUndo(context, r.entry_index, InstalledFileUndo::kDelete);
  } else {
    if (!KeepOldTarget(target)) return false;
    SetInstalledFileUndo(context, r.entry_index, InstalledFileUndo::kRestore);
  }
  return target.folder.Rename(kInstallTempName, target.leaf).ok();
}

PartOutcome CopyPart(const InstallThreadRecord& r) {
  if (!IsConfinedName(r.target_folder, r.part_name)) {
    ShowFailure(InstallerText("UNABLETOCREATEFILE"));
    return PartOutcome::kFailed;
  }
  PartOutcome outcome = PartOutcome::kFailed;
  std::optional<FoundSource> source = FindSource(r, outcome);
  if (!source) return outcome;
  platform::FileResult<platform::OpenFolder> folder =
      platform::OpenFolder::Open(r.target_folder, NameFolder(r.part_name));
  if (!folder) {
    ShowFailure(InstallerText("UNABLETOCREATEFILE"));
    return PartOutcome::kFailed;
  }
  CopyTarget target{std::move(*folder), NameLeaf(r.part_name)};
  // Up to date: a file (never a link) that is not empty and not older than the source.
  platform::FileResult<platform::EntryStatus> status = target.folder.Status(target.leaf);
  if (status && status->kind == platform::NameKind::kFile && status->size != 0 &&
      status->last_write >= source->last_write) {
    // What an installation that never ended left beside it is stale now.
    (void)target.folder.Remove(KeptFileName(target.leaf));
    (void)target.folder.Remove(kInstallTempName);
    return PartOutcome::kCopied;
  }
  const std::optional<FileHash> listed = ListedDigest(r.part_name);
  const bool replaces = !status || status->kind != platform::NameKind::kMissing;
  for (std::uint32_t attempt = 0; attempt < kCopyAttempts; ++attempt) {
    switch (CopyAttempt(r, target, *source, listed, replaces)) {
      case AttemptOutcome::kCopied:
        if (ReplaceTarget(r, target)) return PartOutcome::kCopied;
        (void)target.folder.Remove(kInstallTempName);
        ShowFailure(InstallerText("FILESAVINGFAILED"));
        return PartOutcome::kFailed;
      case AttemptOutcome::kStopped:
        return StillRunning() || platform::IsQuitSignalled() ? PartOutcome::kFailed
                                                             : PartOutcome::kStopped;
      case AttemptOutcome::kMismatch:
        break;
    }
  }
  ShowFailure(FormatWithPartName(InstallerText("INSTALLATIONFILEISCORRUPTED"), r.part_name));
  return PartOutcome::kFailed;
}

}  // namespace

std::string InstallerText(const char* key) {
  const char* text = FindLocalisedText(key);
  return text != nullptr ? text : key;
}

bool AskInstallQuit() {
  if (platform::IsQuitSignalled()) return true;
  constexpr std::uint32_t kYesNoQuestionSecond = 0x124;
  constexpr std::int32_t kAnswerYes = 6;
  return ShowEngineMessageBox(InstallerText("AREYOUSUREYOUWANTTOQUIT"), "", kYesNoQuestionSecond) ==
         kAnswerYes;
}

InstallThreadStart StartInstallThread(std::size_t part, InstallContext& context) {
  InstallThreadStart start;
  if (part >= context.part_names.size()) return start;
  InstallThreadRecord r;
  r.part_name = context.part_names[part];
  r.target_folder = context.target_folder;
  r.target_path = JoinPath(context.target_folder, r.part_name);
  r.source_path = JoinPath(context.relative_data_folder, r.part_name);
  const int disc = GetDiscIndexForPart(context.disc_part_counts, part);
  if (disc >= 0) {
    r.has_disc = true;
    r.marker_path = JoinPath(context.relative_data_folder, context.disc_markers[disc]);
    r.disc_prompt = context.disc_prompts[disc];
  }
  r.owner = context.owner;
  r.part_index = part;
  r.procedure_form = IsInstallationActive();
  // The entry exists before the copy can replace the target; a copy that never starts leaves it
  // with nothing to undo.
  r.entry_index = AddInstalledFile(context, r.part_name, context.target_folder);
  start.copy = context.copier.Start([r] { InstallThreadProc(r); });
  start.outcome = start.copy ? InstallThreadStart::kStarted : InstallThreadStart::kNotCreated;
  return start;
}

void InstallThreadProc(const InstallThreadRecord& record) {
  const PartOutcome outcome = CopyPart(record);
  if (outcome == PartOutcome::kStopped) return;
  InstallContext& context = GetInstallContext();
  std::lock_guard lock(context.install_lock);
  if (!context.running) return;
  Report(record, outcome == PartOutcome::kCopied ? kEventPartCopied : kEventPartFailed,
         static_cast<std::uint32_t>(record.part_index));
}

}  // namespace kve
