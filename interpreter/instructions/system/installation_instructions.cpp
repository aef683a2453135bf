// The installation script's instructions: the installer's dialogs, the installation itself
// ($80F2 at once, $81F2 as a procedure), shortcuts, the uninstall list, the product's registry
// entry and the Windows folder ($80F0-$80FB, $813A, $81F2, $81F7), and checksums of installed
// files and of script memory ($80E9, $81E9, $81EA).
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "foundation/containers/hash_list.h"
#include "foundation/containers/md5_digest.h"
#include "foundation/files/compose_utf8_path.h"
#include "foundation/files/drive_services.h"
#include "foundation/files/engine_folders.h"
#include "foundation/files/file_system_services.h"
#include "interpreter/instructions/system/system_instructions.h"
#include "interpreter/instructions/system/system_operands.h"
#include "interpreter/memory/script_memory.h"
#include "interpreter/services/installer_services.h"
#include "interpreter/vm/vm_thread.h"

namespace kve {
namespace {

// Carries the script's installer requests from its stack to the Installer() service and brings the
// answers back. Operands come off the stack last-pushed first, which is why the locals stand in
// the reverse of the order in which the service takes them. Folder and text answers are copied to
// script memory only when the call reports one, so otherwise the script's buffer stays as it was.
// The checksum handlers compute in local storage and store the finished value at the end. The
// registration function ties the handlers to their instruction numbers.
constexpr std::uint32_t kWindowsFolder = 0;  // the special-folder kind

std::uint32_t FolderDialog(CThread& t) {
  const std::optional<std::string> next_text = PopOptionalString(t);
  const std::optional<std::string> sub_folder = PopOptionalString(t);
  const std::uint32_t desktop = t.Pop();
  const std::uint32_t programs = t.Pop();
  const std::optional<std::string> initial = PopOptionalString(t);
  // Both flag addresses are resolved before the dialog opens, whatever it later returns. The
  // folder address is different: 0 is accepted and means that the script wants no folder back.
  std::uint8_t* desktop_out = AccessScriptMemory(t.Pop(), 4, t);
  std::uint8_t* programs_out = AccessScriptMemory(t.Pop(), 4, t);
  const std::uint32_t pfolder = t.Pop();
  InstallFolderChoice choice;
  choice.folder_wanted = pfolder != 0;
  const std::int32_t result = Installer().ShowInstallFolderDialog(choice, initial, programs,
                                                                  desktop, sub_folder, next_text);
  // On 0 none of the three outputs is touched, so a script has to test the pushed result before it
  // reads them.
  if (result != 0) {
    if (pfolder != 0) WriteTextToScript(t, pfolder, choice.folder, kScriptPathBufferSize);
    std::memcpy(programs_out, &choice.programs_shortcut, 4);
    std::memcpy(desktop_out, &choice.desktop_shortcut, 4);
  }
  t.Push(static_cast<std::uint32_t>(result));
  return kHandlerNext;
}

std::uint32_t ConfigurationDialog(CThread& t) {
  const std::uint32_t back = t.Pop();
  const std::uint32_t disabled = t.Pop();
  const std::optional<std::string> maximum = PopOptionalString(t);
  const std::optional<std::string> standard = PopOptionalString(t);
  const std::optional<std::string> minimum = PopOptionalString(t);
  const std::optional<std::string> description = PopOptionalString(t);
  // The four texts share one type, so exchanging two of the pops above would still compile and
  // would put a text in the wrong place in the dialog.
  t.Push(static_cast<std::uint32_t>(Installer().ShowInstallConfigurationDialog(
      description, minimum, standard, maximum, disabled, back)));
  return kHandlerNext;
}

// The fourteen values of an installation: the target folder, the folder names (a 0-ended list
// of texts, or none), the part names, the disc count n, then n part counts, n marker paths and
// n prompts, the save-slot count, five texts and the cancel-button flag.
InstallationRequest PopInstallationRequest(CThread& t) {
  InstallationRequest request;
  // The pops must keep this order, from the last value pushed to the first, because one pop moved
  // shifts every value after it. The three per-disc pointers are only noted at first: their arrays
  // cannot be read until the disc count, which lies below them on the stack, has been popped.
  request.cancel_button = t.Pop();
  request.uninstaller_prompt = PopOptionalString(t);
  request.uninstaller = PopOptionalString(t);
  request.product = PopOptionalString(t);
  request.company = PopOptionalString(t);
  request.save_slot_format = PopOptionalString(t);
  request.save_slot_count = t.Pop();
  const std::uint32_t pprompts = t.Pop();
  const std::uint32_t pmarkers = t.Pop();
  const std::uint32_t pcounts = t.Pop();
  const std::uint32_t discs = t.Pop();
  request.part_names = ReadZeroEndedStrings(t, t.Pop());
  const std::uint32_t pfolders = t.Pop();
  // Only the folder list may be left out with a null pointer; the part names above are read
  // without such a test.
  if (pfolders != 0) request.folder_names = ReadZeroEndedStrings(t, pfolders);
  request.target_folder = PopOptionalString(t);
  request.disc_part_counts.resize(discs);
  // With no discs the counts pointer is never resolved, so its value does not matter then.
  if (discs != 0) {
    // The byte size is computed in 64 bits. For 0x40000001 discs it is 0x100000004, where 32-bit
    // arithmetic would wrap to 4 and check far too small a range.
    std::memcpy(request.disc_part_counts.data(),
                AccessScriptMemory(pcounts, std::uint64_t{discs} * 4, t), std::size_t{discs} * 4);
  }
  request.disc_markers = ReadStringPointers(t, pmarkers, discs);
  request.disc_prompts = ReadStringPointers(t, pprompts, discs);
  return request;
}

std::uint32_t RunInstallation(CThread& t) {
  t.Push(static_cast<std::uint32_t>(Installer().RunInstaller(PopInstallationRequest(t))));
  return kHandlerNext;
}

// The thread waits on the installation once it started; otherwise the refusal is pushed.
std::uint32_t StartInstallation(CThread& t) {
  const std::int32_t result = Installer().StartInstallation(t, PopInstallationRequest(t));
  // Nothing is pushed on this path, so the stack holds no result yet when the handler returns.
  // Only a non-zero code takes the ordinary way out through kHandlerNext.
  if (result == 0) return kHandlerReexamine;
  t.Push(static_cast<std::uint32_t>(result));
  return kHandlerNext;
}

std::uint32_t InstallShortcuts(CThread& t) {
  const std::uint32_t desktop = t.Pop();
  const std::uint32_t group = t.Pop();
  std::vector<std::optional<std::string>> texts(6);
  // Filling from the last index down undoes the stack's order: texts[5] is popped first, and
  // texts[0] is the text the script pushed first. The index is unsigned, so the loop counts i from
  // 6 to 1 and uses i - 1.
  for (std::size_t i = texts.size(); i > 0; --i) texts[i - 1] = PopOptionalString(t);
  t.Push(static_cast<std::uint32_t>(Installer().CreateInstallShortcuts(texts, group, desktop)));
  return kHandlerNext;
}

// A folder and a 0-ended list of names.
template <std::int32_t (InstallerServices::*kOperation)(const std::optional<std::string>&,
                                                        const std::vector<std::string>&)>
std::uint32_t FolderAndNames(CThread& t) {
  // The list pointer lies above the folder on the stack, so the names are read first although the
  // service takes the folder first.
  const std::vector<std::string> names = ReadZeroEndedStrings(t, t.Pop());
  const std::optional<std::string> folder = PopOptionalString(t);
  t.Push(static_cast<std::uint32_t>((Installer().*kOperation)(folder, names)));
  return kHandlerNext;
}

std::uint32_t DeleteShortcuts(CThread& t) {
  const bool remove_group = t.Pop() != 0;
  const std::optional<std::string> group = PopOptionalString(t);
  const std::optional<std::string> second = PopOptionalString(t);
  const std::optional<std::string> name = PopOptionalString(t);
  // No result is pushed here, unlike in the handlers that create shortcuts, so a script must not
  // pop one.
  Installer().DeleteShortcuts(name, second, group, remove_group);
  return kHandlerNext;
}

// Shared by both shortcut instructions. The arguments text is the topmost operand where it exists,
// so the caller has to pop it before this function takes the three texts below it. Without one,
// nullopt tells the service that no arguments were given, which differs from an empty text.
std::uint32_t CreateShortcutWith(CThread& t, const std::optional<std::string>& arguments) {
  const std::optional<std::string> target = PopOptionalString(t);
  const std::optional<std::string> link = PopOptionalString(t);
  const std::optional<std::string> group = PopOptionalString(t);
  t.Push(static_cast<std::uint32_t>(Installer().CreateShortcut(group, link, target, arguments)));
  return kHandlerNext;
}

std::uint32_t CreateShortcut(CThread& t) { return CreateShortcutWith(t, std::nullopt); }

std::uint32_t CreateShortcutWithArguments(CThread& t) {
  const std::optional<std::string> arguments = PopOptionalString(t);
  return CreateShortcutWith(t, arguments);
}

std::uint32_t InstalledFolder(CThread& t) {
  const std::optional<std::string> product = PopOptionalString(t);
  const std::optional<std::string> company = PopOptionalString(t);
  const std::uint32_t pout = t.Pop();
  std::string folder;
  const std::int32_t result = Installer().ReadInstalledFolder(folder, company, product);
  if (result != 0) WriteTextToScript(t, pout, folder, kScriptPathBufferSize);
  t.Push(static_cast<std::uint32_t>(result));
  return kHandlerNext;
}

std::uint32_t DeleteProductKey(CThread& t) {
  const std::optional<std::string> product = PopOptionalString(t);
  const std::optional<std::string> company = PopOptionalString(t);
  t.Push(static_cast<std::uint32_t>(Installer().DeleteProductRegistryKey(company, product)));
  return kHandlerNext;
}

std::uint32_t StoredFolderFile(CThread& t) {
  const std::optional<std::string> name = PopOptionalString(t);
  const std::uint32_t pout = t.Pop();
  std::string text;
  const std::int32_t result = Installer().ReadStoredFolderFile(text, name);
  // Only a result of exactly 1 brings a text. Other codes are pushed unchanged with the buffer
  // untouched, so a script can tell them apart.
  if (result == 1) WriteTextToScript(t, pout, text, kScriptPathBufferSize);
  t.Push(static_cast<std::uint32_t>(result));
  return kHandlerNext;
}

std::uint32_t WindowsFolder(CThread& t) {
  const std::uint32_t pout = t.Pop();
  std::string path;
  // The script gets no result for this call: on failure its buffer simply keeps what it held.
  if (GetSpecialFolderPathForUser(&path, kWindowsFolder) != 0) {
    // The limit is the path's own length plus its ending zero, not the fixed path buffer size used
    // elsewhere: a path of 10 bytes gives 11. The script's buffer has to be large enough for that.
    WriteTextToScript(t, pout, path, static_cast<std::uint32_t>(path.size() + 1));
  }
  return kHandlerNext;
}

std::uint32_t ChooseFolder(CThread& t) {
  const std::optional<std::string> initial = PopOptionalString(t);
  const std::optional<std::string> title = PopOptionalString(t);
  const std::uint32_t pout = t.Pop();
  std::string folder;
  const std::int32_t chosen = Installer().BrowseForFolder(folder, title, initial);
  if (chosen == 1) WriteTextToScript(t, pout, folder, kScriptPathBufferSize);
  // The service's code is narrowed to 1 or 0, so every outcome but a chosen folder looks the same
  // to the script.
  t.Push(chosen == 1 ? 1 : 0);
  return kHandlerNext;
}

// A name that starts with "\" or has ":" as its second byte is a path; any other name is a file
// of the data folder.
std::uint32_t FileChecksum(CThread& t) {
  const std::string name = PopString(t);
  std::uint8_t* out = AccessScriptMemory(t.Pop(), sizeof(FileHash), t);
  const std::optional<std::string> path =
      IsAbsolutePath(name.c_str())
          ? name
          : ComposeUtf8Path(GetEngineFolders().data_folder.c_str(), false, name.c_str());
  FileHash hash{};
  // The path is empty when it could not be composed; the test then skips the hashing, and 0 is
  // pushed with the output left alone.
  const bool computed = path && ComputeFileHash(hash, path->c_str());
  if (computed) std::memcpy(out, hash.data(), hash.size());
  t.Push(computed ? 1 : 0);
  return kHandlerNext;
}

std::uint32_t ChecksumStep(CThread& t) {
  const std::uint32_t n = t.Pop();
  const std::uint8_t* data = AccessScriptMemory(t.Pop(), n, t);
  std::uint8_t* state_memory = AccessScriptMemory(t.Pop(), sizeof(FileHash), t);
  FileHash state;
  // The running state lives in script memory between calls, so a script can hash data in pieces by
  // passing the same state address each time, and must set it up before the first piece. Working
  // on a copy means the state is written back only after all n bytes were read, even if the two
  // ranges overlap.
  std::memcpy(state.data(), state_memory, state.size());
  UpdateFileHash(state, data, n);
  std::memcpy(state_memory, state.data(), state.size());
  return kHandlerNext;
}

std::uint32_t Md5(CThread& t) {
  const std::uint32_t n = t.Pop();
  const std::uint8_t* data = AccessScriptMemory(t.Pop(), n, t);
  std::uint8_t* out = AccessScriptMemory(t.Pop(), 16, t);
  // The digest is built locally, so the output may overlap the data: the input has been read in
  // full before the 16 bytes are stored.
  std::uint8_t digest[16];
  Md5Digest(digest, data, n);
  std::memcpy(out, digest, sizeof digest);
  return kHandlerNext;
}

}  // namespace

// The index is the low byte of the instruction number and the table stands for the high byte. The
// same index can therefore mean two things: 0xF7 is the shortcut without arguments in system80 and
// the one with arguments in system81.
void RegisterInstallationInstructions(InstructionTable& system80, InstructionTable& system81) {
  system80[0xE9] = FileChecksum;
  system80[0xF0] = FolderDialog;
  system80[0xF1] = ConfigurationDialog;
  system80[0xF2] = RunInstallation;
  system80[0xF3] = InstallShortcuts;
  system80[0xF4] = FolderAndNames<&InstallerServices::DeleteListedFiles>;
  system80[0xF5] = FolderAndNames<&InstallerServices::AddToUninstallList>;
  system80[0xF6] = DeleteShortcuts;
  system80[0xF7] = CreateShortcut;
  system80[0xF8] = InstalledFolder;
  system80[0xF9] = DeleteProductKey;
  system80[0xFA] = StoredFolderFile;
  system80[0xFB] = WindowsFolder;
  system81[0x3A] = ChooseFolder;
  system81[0xE9] = ChecksumStep;
  system81[0xEA] = Md5;
  system81[0xF2] = StartInstallation;
  system81[0xF7] = CreateShortcutWithArguments;
}

}  // namespace kve
