// Data files and archives, drives and the file dialog as group $81 offers them ($8130, $8131,
// $8134-$8139, $813B-$813E): ranged reads of a data file (at once or, after
// the run-next-in-background switch, as a load procedure) and of a URL (the same), the
// installed-file check, sizes, drive types, free space, archive entries, the file and entry
// dialogs, unloading an archive, volume labels and device power.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/files/data_files.h"
#include "foundation/files/drive_services.h"
#include "foundation/files/file_dialogs.h"
#include "foundation/files/url_read.h"
#include "interpreter/instructions/system/system_instructions.h"
#include "interpreter/instructions/system/system_operands.h"
#include "interpreter/memory/script_memory.h"
#include "interpreter/procedures/file_procedures.h"
#include "interpreter/procedures/internet_procedure.h"
#include "interpreter/run/engine_run_state.h"
#include "interpreter/vm/fatal_error.h"
#include "interpreter/vm/vm_thread.h"

namespace kve {
namespace {

// CheckInstalledFile pushes these two codes itself, before any procedure is started.
constexpr std::uint32_t kNoArchiveGiven = 9;
constexpr std::uint32_t kFileMissing = 1;

// The pointer belongs to the optional passed in, which must outlive its use. An absent string
// becomes nullptr and stays distinct from an empty one.
const char* TextOrNull(const std::optional<std::string>& text) {
  return text ? text->c_str() : nullptr;
}

// After the run-next-in-background switch the read runs as a load procedure.
std::uint32_t ReadFileRange(CThread& t) {
  const std::uint32_t length = t.Pop();
  const std::uint32_t offset = t.Pop();
  const std::string name = PopString(t);
  const std::optional<std::string> archive = PopOptionalString(t);
  // The switch is cleared as it is used, so it applies to this read and not to the next. The
  // immediate path leaves it untouched.
  if (GetRunNextInBackground() != 0) {
    SetRunNextInBackground(0);
    const std::uint32_t destination = t.Pop();
    // The procedure gets the script address and resolves nothing here, while the immediate path
    // below turns it into a host pointer first.
    t.SetProcedure(std::make_unique<DCProcReadBinary>(&t, destination, TextOrNull(archive),
                                                      name.c_str(), offset, length));
    return kHandlerReexamine;
  }
  std::uint8_t* out = AccessScriptMemory(t.Pop(), length, t);
  std::uint32_t count = 0;
  // The script gets only the result code; the byte count is received here and not passed on.
  t.Push(static_cast<std::uint32_t>(
      ReadDataFileRange(out, TextOrNull(archive), name.c_str(), offset, length, &count)));
  return kHandlerNext;
}

// Length 0 measures the resource: its size goes to pout. After the run-next-in-background switch
// the read runs on a job thread while the thread waits.
std::uint32_t ReadUrlRange(CThread& t) {
  const std::uint32_t length = t.Pop();
  const std::uint32_t offset = t.Pop();
  std::string url = PopString(t);
  if (GetRunNextInBackground() != 0) {
    SetRunNextInBackground(0);
    const std::uint32_t destination = t.Pop();
    // The destination must hold what is asked for before anything is fetched.
    (void)AccessScriptMemory(destination, length != 0 ? length : 4, t);
    t.SetProcedure(std::make_unique<DCProcReadFileFromInternet>(&t, destination, std::move(url),
                                                                offset, length));
    return kHandlerReexamine;
  }
  // A measuring call still writes a 32-bit size, so it needs 4 bytes although its length is 0.
  std::uint8_t* out = AccessScriptMemory(t.Pop(), length != 0 ? length : 4, t);
  std::uint64_t size = 0;
  const std::int32_t result = ReadUrl(nullptr, out, &size, url.c_str(), offset, length);
  if (result == 0 && length == 0) {
    // The size is 64 bits wide but the script's word has 32, so a resource of 5 GiB is stored as
    // 0xFFFFFFFF instead of a wrapped number.
    const auto measured = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, 0xFFFFFFFF));
    std::memcpy(out, &measured, 4);
  }
  t.Push(static_cast<std::uint32_t>(result));
  return kHandlerNext;
}

// Pushes 9 without an archive and 1 when the file is not found. Otherwise it pushes nothing itself
// and hands the check to a procedure. The order matters: the archive must be known to be present
// before it is dereferenced.
std::uint32_t CheckInstalledFile(CThread& t) {
  const std::string name = PopString(t);
  const std::optional<std::string> archive = PopOptionalString(t);
  if (!archive) {
    t.Push(kNoArchiveGiven);
    return kHandlerNext;
  }
  if (DataFileExists(archive->c_str(), name.c_str()) == 0) {
    t.Push(kFileMissing);
    return kHandlerNext;
  }
  t.SetProcedure(std::make_unique<DCProcExamineHealthOfFile>(&t, archive->c_str(), name.c_str()));
  return kHandlerReexamine;
}

// The name is on top of the stack, the archive below it; a missing archive is passed on as
// nullptr.
std::uint32_t StoredSize(CThread& t) {
  const std::string name = PopString(t);
  const std::optional<std::string> archive = PopOptionalString(t);
  t.Push(GetDataFileSize(TextOrNull(archive), name.c_str()));
  return kHandlerNext;
}

std::uint32_t DriveTypes(CThread& t) {
  // One 32-bit word for each of 26 drives, 104 bytes in all. The array starts zeroed and is copied
  // whatever the call returns.
  std::uint8_t* out = AccessScriptMemory(t.Pop(), 26 * 4, t);
  std::array<std::uint32_t, 26> types{};
  t.Push(GetDriveTypes(&types));
  std::memcpy(out, types.data(), sizeof types);
  return kHandlerNext;
}

std::uint32_t FreeSpace(CThread& t) {
  const std::string path = PopString(t);
  // The output must be valid even if the lookup then fails. It is written only on success, so a
  // failed call leaves the old value there and pushes 0.
  std::uint8_t* out = AccessScriptMemory(t.Pop(), 4, t);
  std::uint32_t mib = 0;
  const std::uint32_t found = GetFreeDiskSpaceMiB(&mib, path.c_str());
  if (found != 0) std::memcpy(out, &mib, 4);
  t.Push(found);
  return kHandlerNext;
}

// Descriptions and patterns are two parallel arrays of count string pointers, paired by index. The
// result code is pushed in every case, but the path is written only for result 0.
std::uint32_t FileDialog(CThread& t) {
  const std::uint32_t mode = t.Pop();
  const std::optional<std::string> folder = PopOptionalString(t);
  const std::optional<std::string> title = PopOptionalString(t);
  const std::uint32_t pexts = t.Pop();
  const std::uint32_t pdescs = t.Pop();
  const std::uint32_t count = t.Pop();
  const std::uint32_t pout = t.Pop();
  const std::vector<std::optional<std::string>> descriptions = ReadStringPointers(t, pdescs, count);
  const std::vector<std::optional<std::string>> patterns = ReadStringPointers(t, pexts, count);
  // These hold pointers into the strings of the two vectors above, which must stay alive and
  // unchanged until the dialog returns. An absent entry stays nullptr.
  std::vector<const char*> description_texts;
  std::vector<const char*> pattern_texts;
  for (std::uint32_t i = 0; i < count; ++i) {
    description_texts.push_back(TextOrNull(descriptions[i]));
    pattern_texts.push_back(TextOrNull(patterns[i]));
  }
  std::string chosen;
  const std::int32_t result =
      ShowFileDialog(&chosen, count, description_texts.data(), pattern_texts.data(),
                     TextOrNull(title), TextOrNull(folder), mode);
  if (result == 0) WriteTextToScript(t, pout, chosen, kScriptPathBufferSize);
  t.Push(static_cast<std::uint32_t>(result));
  return kHandlerNext;
}

// Without pnames pcount receives the bytes the names take; with it, the names (each ended by a
// NUL) go there and pcount receives their number.
std::uint32_t ArchiveEntryNames(CThread& t) {
  // Meant to be called twice: once with a null names pointer to learn the size, then with a buffer
  // that large.
  const std::optional<std::string> archive = PopOptionalString(t);
  std::uint8_t* count_out = AccessScriptMemory(t.Pop(), 4, t);
  const std::uint32_t pnames = t.Pop();
  std::string names;
  std::uint32_t count = 0;
  const std::uint32_t result =
      ListArchiveEntryNames(pnames != 0 ? &names : nullptr, &count, TextOrNull(archive));
  if (result == 0) {
    if (pnames != 0) {
      // The names are gathered in host memory first, so the script range is checked at their exact
      // size before anything is copied. The count follows, so it is not written if this access
      // fails.
      std::memcpy(AccessScriptMemory(pnames, names.size(), t), names.data(), names.size());
    }
    std::memcpy(count_out, &count, 4);
  }
  t.Push(result);
  return kHandlerNext;
}

std::uint32_t ChooseEntry(CThread& t) {
  const std::optional<std::string> archive = PopOptionalString(t);
  const std::optional<std::string> prompt = PopOptionalString(t);
  const std::optional<std::string> title = PopOptionalString(t);
  const std::uint32_t pout = t.Pop();
  std::string chosen;
  const std::int32_t result =
      ChooseArchiveEntry(&chosen, TextOrNull(title), TextOrNull(prompt), TextOrNull(archive));
  if (result == 0)
    WriteTextToScript(t, pout, chosen, static_cast<std::uint32_t>(chosen.size() + 1));
  t.Push(static_cast<std::uint32_t>(result));
  return kHandlerNext;
}

std::uint32_t UnloadArchive(CThread& t) {
  const std::optional<std::string> archive = PopOptionalString(t);
  t.Push(UnloadDataArchive(TextOrNull(archive)));
  return kHandlerNext;
}

std::uint32_t VolumeLabel(CThread& t) {
  const std::string path = PopString(t);
  const std::uint32_t pout = t.Pop();
  std::string label;
  const std::uint32_t found = GetVolumeLabel(&label, path.c_str());
  // The label is bounded by the memory behind pout, as the script states no size. The pointer is
  // not used at all when no label was found.
  if (found != 0) WriteTextWithinExtent(t, pout, label);
  t.Push(found);
  return kHandlerNext;
}

// Gives two answers: the stack tells whether the state could be read, the word in memory holds the
// state. A zero word counts only if the pushed value is not 0.
std::uint32_t DevicePower(CThread& t) {
  const std::string path = PopString(t);
  std::uint8_t* out = AccessScriptMemory(t.Pop(), 4, t);
  std::uint32_t powered = 0;
  const std::uint32_t found = GetDevicePowerStateOf(&powered, path.c_str());
  if (found != 0) std::memcpy(out, &powered, 4);
  t.Push(found);
  return kHandlerNext;
}

}  // namespace

// The index is the sub-opcode within group $81, so 0x30 serves $8130. Entries 0x32, 0x33 and 0x3A
// are not set here.
void RegisterArchiveInstructions(InstructionTable& system81) {
  system81[0x30] = ReadFileRange;
  system81[0x31] = ReadUrlRange;
  system81[0x34] = CheckInstalledFile;
  system81[0x35] = StoredSize;
  system81[0x36] = DriveTypes;
  system81[0x37] = FreeSpace;
  system81[0x38] = FileDialog;
  system81[0x39] = ArchiveEntryNames;
  system81[0x3B] = ChooseEntry;
  system81[0x3C] = UnloadArchive;
  system81[0x3D] = VolumeLabel;
  system81[0x3E] = DevicePower;
}

}  // namespace kve
