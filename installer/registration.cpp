/*
 * Carries out the registration part of an installation: it writes the uninstall list, copies the
 * uninstaller from a media drive and records the product in the registry. An adapter object passes
 * the installation's calls to the public functions below. Those that write files add them to the
 * installed files of the shared InstallContext, with an undo action by which a rollback can
 * restore or delete them. The registry values written here get no such entry. Results are 1 for
 * success and 0 for failure.
 */
#include "installer/registration.h"

#include "foundation/files/atomic_file_write.h"
#include "foundation/files/drive_services.h"
#include "installer/copy_thread.h"
#include "installer/install_paths.h"
#include "installer/install_registration.h"
#include "installer/uninstall_list.h"
#include "platform/files/file_system.h"
#include "platform/files/open_folder.h"
#include "platform/system/quit_signal.h"
#include "platform/system/registry.h"
#include "platform/system/time.h"
#include "shell/message_boxes.h"
#include "shell/system_info.h"

namespace kve {
namespace {

constexpr std::uint32_t kBoxStop = 0x10;
constexpr std::uint32_t kBoxDiscPrompt = 0x41;
constexpr std::int32_t kAnswerCancel = 2;
constexpr std::uint32_t kSearchPauseMs = 200;

using platform::RegistryRoot;
using platform::RegistryStatus;
using platform::RegistryValue;

void ShowStop(const char* english, const char* japanese) {
  ShowEngineMessageBox(IsJapaneseUi() ? japanese : english, "", kBoxStop);
}

void ListFailed() {
  ShowStop("Unable to output installation info.",
           "アンインストーレーションファイルの出力に失敗しました。");
}

void UninstallerFailed() {
  ShowStop("Uninstaller could not be installed.", "アンインストーラーのコピーに失敗しました。");
}

// Creates the key first, then writes the values in order and stops at the first failure. Values
// written before that stay in the registry, so false can mean a partly filled key.
bool SetValues(const std::string& key,
               const std::vector<std::pair<const char*, std::string>>& values) {
  if (platform::CreateRegistryKey(RegistryRoot::kLocalMachine, key) != RegistryStatus::kOk) {
    return false;
  }
  for (const auto& [name, text] : values) {
    if (platform::SetRegistryValue(RegistryRoot::kLocalMachine, key, name,
                                   RegistryValue::String(text)) != RegistryStatus::kOk) {
      return false;
    }
  }
  return true;
}

// The whole file at the first ready drive that holds it; nullopt when none does.
std::optional<std::string> FindUninstallerSource(const InstallContext& context,
                                                 const std::string& name) {
  // The table is refreshed on each search, so that a disc inserted while the prompt was showing
  // can be found in the next round.
  RefreshMediaDriveTable();
  for (const std::string& drive : ListMediaDrives()) {
    std::string folder = drive;
    if (!context.relative_data_folder.empty()) folder += "\\" + context.relative_data_folder;
    const std::string path = folder + "\\" + name;
    if (IsDriveReady(path.c_str()) == 0) continue;
    platform::FileResult<platform::OpenFolder> open =
        platform::OpenFolder::Open(folder + "\\", NameFolder(name));
    if (!open) continue;
    platform::FileResult<platform::File> file = open->OpenForRead(NameLeaf(name));
    if (!file) continue;
    std::string bytes;
    char buffer[65536];
    bool read = true;
    for (;;) {
      // A read of zero bytes is the end of the file, while a failed read clears the flag. Bytes of
      // a file that broke off are dropped and the next drive is tried. An empty file still counts
      // as found, since the optional then holds an empty string.
      platform::FileResult<std::size_t> got = file->Read(buffer, sizeof buffer);
      if (!got) read = false;
      if (!got || *got == 0) break;
      bytes.append(buffer, *got);
    }
    if (read) return bytes;
  }
  return std::nullopt;
}

// Copies the uninstaller into the installation folder, keeping a file it replaces for a rollback.
bool PlaceUninstaller(InstallContext& context, const std::string& name, const std::string& bytes) {
  platform::FileResult<platform::OpenFolder> folder =
      platform::OpenFolder::Open(context.target_folder, NameFolder(name));
  if (!folder) return false;
  const std::string leaf = NameLeaf(name);
  platform::FileResult<platform::EntryStatus> old = folder->Status(leaf);
  if (!old || old->kind == platform::NameKind::kFolder) return false;
  // The entry goes in before the disk is changed, and its undo action follows what has been done:
  // kRestore once the old file has its kept name, kDelete only after a wholly new file is written.
  // A failure in between leaves no action that promises more than was done.
  const std::size_t entry = AddInstalledFile(context, name, context.target_folder);
  if (old->kind != platform::NameKind::kMissing) {
    const std::string kept = KeptFileName(leaf);
    (void)folder->Remove(kept);
    if (!folder->Link(leaf, kept)) return false;
    SetInstalledFileUndo(context, entry, InstalledFileUndo::kRestore);
  }
  if (!platform::ReplaceInFolder(*folder, leaf, bytes, 0755)) return false;
  if (old->kind == platform::NameKind::kMissing) {
    SetInstalledFileUndo(context, entry, InstalledFileUndo::kDelete);
  }
  return true;
}

class EngineRegistration final : public InstallRegistration {
 public:
  std::uint32_t WriteUninstallList(InstallContext& context, const std::string& uninstaller,
                                   std::uint32_t save_slot_count,
                                   const std::optional<std::string>& save_slot_format,
                                   const std::vector<std::string>* folder_names) override {
    return kve::WriteUninstallList(context, uninstaller, save_slot_count, save_slot_format,
                                   folder_names);
  }
  std::uint32_t InstallUninstaller(InstallContext& context, const std::string& company,
                                   const std::string& product, const std::string& uninstaller,
                                   const std::string& disc_prompt) override {
    return kve::InstallUninstaller(context, company, product, uninstaller, disc_prompt);
  }
  std::uint32_t WriteInstalledFolder(const std::string& company, const std::string& product,
                                     const std::string& folder) override {
    return kve::WriteInstalledFolder(company, product, folder);
  }
};

}  // namespace

std::string UninstallKeyPath(const std::string& product) {
  return "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + product;
}

std::string ProductKeyPath(const std::string& company, const std::string& product) {
  return "Software\\" + company + "\\" + product;
}

std::uint32_t WriteUninstallList(InstallContext& context, const std::string& uninstaller,
                                 std::uint32_t save_slot_count,
                                 const std::optional<std::string>& save_slot_format,
                                 const std::vector<std::string>* folder_names) {
  const std::string folder = context.target_folder;
  std::optional<std::string> text;
  // An uninstaller name that leads out of the installation folder leaves text unset, and the
  // function then ends with the message box and 0.
  if (IsConfinedName(folder, uninstaller)) {
    text = GeneratedUninstallText(uninstaller, save_slot_count, save_slot_format, folder_names);
  }
  const std::optional<std::string> old = ReadUninstallListText(folder);
  bool written = false;
  if (text) {
    // The generated text goes in front of the old list, so the merge reads this installation's
    // lines first. The installed files follow, from the newest to the oldest, with their names in
    // lower case.
    if (old) *text += *old;
    UninstallLines lines;
    MergeUninstallLines(lines, *text);
    {
      // The lock covers only the walk through installed_files. The inner block releases it before
      // the file writes and the AddInstalledFile call below.
      std::lock_guard lock(context.files_lock);
      for (auto it = context.installed_files.rbegin(); it != context.installed_files.rend(); ++it) {
        AddUninstallFile(lines, LowerAscii(it->name));
      }
    }
    // An old list's bytes are kept beside it, so that a rollback can put them back.
    const std::string path = folder + "\\" + kUninstallListName;
    const std::string kept_path = folder + "\\" + KeptFileName(kUninstallListName);
    const bool kept =
        !old || ReplaceFileContents(kept_path, {reinterpret_cast<const std::uint8_t*>(old->data()),
                                                old->size() + 1});
    // The list is written only when the old one, if there was one, has been copied. If the write
    // then fails, the copy is removed again, as no undo action will refer to it.
    written = kept && WriteUninstallListFile(path, lines);
    if (old && kept && !written) (void)platform::RemoveFile(kept_path);
  }
  if (!written) ListFailed();
  const std::size_t entry = AddInstalledFile(context, kUninstallListName, folder);
  if (written) {
    SetInstalledFileUndo(context, entry,
                         old ? InstalledFileUndo::kRestore : InstalledFileUndo::kDelete);
  }
  return written ? 1 : 0;
}

std::uint32_t InstallUninstaller(InstallContext& context, const std::string& company,
                                 const std::string& product, const std::string& uninstaller,
                                 const std::string& disc_prompt) {
  // The limits count bytes and are inclusive: a company of 255 bytes passes, one of 256 is
  // refused. Checking here means the user is not asked for a disc when the names could not be used
  // anyway.
  if (company.size() > kRegistryNameLimit || product.size() > kRegistryNameLimit ||
      uninstaller.size() > kUninstallLineLimit || disc_prompt.size() > kPromptLimit ||
      !IsConfinedName(context.target_folder, uninstaller)) {
    UninstallerFailed();
    return 0;
  }
  // Searches until the uninstaller is found, the user quits or the program is ending. Once it is
  // found there is no second try: a failure to place or register it shows the message and returns
  // 0. A quit signal returns 0 without a message.
  for (;;) {
    if (platform::IsQuitSignalled()) return 0;
    if (const std::optional<std::string> bytes = FindUninstallerSource(context, uninstaller)) {
      const std::string target = context.target_folder + "\\" + uninstaller;
      // The quotes keep a path with spaces together as one program name when the registry value is
      // run as a command.
      const std::string quoted = "\"" + target + "\"";
      if (!PlaceUninstaller(context, uninstaller, *bytes) ||
          !SetValues(UninstallKeyPath(product), {{"DisplayName", product},
                                                 {"Publisher", company},
                                                 {"UninstallString", quoted},
                                                 {"DisplayIcon", quoted}})) {
        UninstallerFailed();
        return 0;
      }
      return 1;
    }
    // Cancel ends the search only if the user also confirms quitting. A Cancel taken back leads to
    // another search, just like the other answer.
    if (ShowEngineMessageBox(disc_prompt, "", kBoxDiscPrompt) == kAnswerCancel &&
        AskInstallQuit()) {
      return 0;
    }
    if (platform::IsQuitSignalled()) return 0;
    platform::SleepMilliseconds(kSearchPauseMs);
  }
}

std::uint32_t WriteInstalledFolder(const std::string& company, const std::string& product,
                                   const std::string& folder) {
  // Names that are too long are refused without a message, unlike in InstallUninstaller. The
  // folder is stored inside quotes, so C:\Game is recorded as "C:\Game" and a reader has to allow
  // for them.
  if (company.size() > kRegistryNameLimit || product.size() > kRegistryNameLimit) return 0;
  return SetValues(ProductKeyPath(company, product), {{"InstalledFolder", "\"" + folder + "\""}})
             ? 1
             : 0;
}

void InstallEngineRegistration() {
  static EngineRegistration registration;
  SetInstallRegistration(&registration);
}

}  // namespace kve
