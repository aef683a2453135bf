// Game data files and the engine's folders ($8030, $8031, $8034-$803F): loading and decoding data
// files into script memory, their existence and size, the search folders, virtual archives, the
// save and data folders, special folders, the file dialog and the installation media. Failures
// are results, never fatal errors, except a decoded file that does not fit its destination.
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "foundation/archives/archive_complex.h"
#include "foundation/files/atomic_file_write.h"
#include "foundation/files/compose_utf8_path.h"
#include "foundation/files/data_files.h"
#include "foundation/files/data_holder.h"
#include "foundation/files/drive_services.h"
#include "foundation/files/engine_folders.h"
#include "foundation/files/file_dialogs.h"
#include "interpreter/instructions/system/system_instructions.h"
#include "interpreter/instructions/system/system_operands.h"
#include "interpreter/memory/script_memory.h"
#include "interpreter/vm/vm_thread.h"
#include "platform/files/file_system.h"

namespace kve {
namespace {

// Archive names: null or empty means none.
const char* ArchiveOrNull(const std::optional<std::string>& archive) {
  // The pointer is borrowed from the caller's optional, which must outlive its use.
  return archive && !archive->empty() ? archive->c_str() : nullptr;
}

// Copies what a loader left in the holder to the destination, which must hold all of it.
void CopyLoaded(CThread& t, std::uint32_t pdst, std::span<std::uint8_t> destination,
                const DataHolder& holder, std::uint32_t size) {
  // Must come before the copy, as memcpy checks nothing; an exact fit passes.
  if (destination.size() < size) ReportInvalidPointer(pdst, t);
  // An empty result skips memcpy, so the holder's buffer pointer is not used when there is nothing
  // to copy.
  if (size != 0) std::memcpy(destination.data(), holder.buffer, size);
}

// Decodes into a local holder first and copies from there, so the destination is written only once
// the whole size is known to fit. The loader's return value is the script's result in every case
// that gets past the copy.
std::uint32_t LoadFile(CThread& t) {
  const std::string name = PopString(t);
  const std::optional<std::string> archive = PopOptionalString(t);
  const std::uint32_t pdst = t.Pop();
  const std::span<std::uint8_t> destination = TranslatePointer(pdst, t);
  DataHolder holder;
  const std::uint32_t size = LoadDataFile(&holder, ArchiveOrNull(archive), name.c_str(), true);
  // Only 1 to $7FFFFFFF is taken as a byte count. Zero and values with the top bit set, negative
  // to a script that reads them as signed, copy nothing and are pushed unchanged.
  if (size != 0 && size < 0x80000000u) CopyLoaded(t, pdst, destination, holder, size);
  t.Push(size);
  return kHandlerNext;
}

// Works like LoadFile for a part of the file, but the result is the loader's code and not a size:
// the number of bytes copied does not reach the script.
std::uint32_t LoadFileRange(CThread& t) {
  const std::uint32_t length = t.Pop();
  const std::uint32_t offset = t.Pop();
  const std::string name = PopString(t);
  const std::optional<std::string> archive = PopOptionalString(t);
  const std::uint32_t pdst = t.Pop();
  const std::span<std::uint8_t> destination = TranslatePointer(pdst, t);
  DataHolder holder;
  std::uint32_t size = 0;
  const std::int32_t code = LoadDataFileRangeDecoded(&holder, ArchiveOrNull(archive), name.c_str(),
                                                     offset, length, &size);
  // Here success is told by the code, so a successful load of 0 bytes also arrives at CopyLoaded
  // and copies nothing.
  if (code == kLoadOk) CopyLoaded(t, pdst, destination, holder, size);
  t.Push(static_cast<std::uint32_t>(code));
  return kHandlerNext;
}

std::uint32_t FileExists(CThread& t) {
  const std::string name = PopString(t);
  // The archive is popped as an optional string because a script may pass the null pointer for it;
  // the name has no such choice.
  const std::optional<std::string> archive = PopOptionalString(t);
  t.Push(DataFileExists(ArchiveOrNull(archive), name.c_str()));
  return kHandlerNext;
}

std::uint32_t DecodedFileSize(CThread& t) {
  const std::string name = PopString(t);
  const std::optional<std::string> archive = PopOptionalString(t);
  t.Push(GetDecodedDataFileSize(ArchiveOrNull(archive), name.c_str()));
  return kHandlerNext;
}

std::uint32_t SearchSubFolders(CThread& t) {
  EnableSearchFolders(t.Pop() != 0);
  return kHandlerNext;
}

std::uint32_t AddSearchSubFolder(CThread& t) {
  const std::string name = PopString(t);
  AddSearchFolder(name.c_str());
  return kHandlerNext;
}

// Builds the null-ended array of C strings that AddComplexArchive takes from a zero-ended list of
// string pointers in script memory. The list pointer lies on top of the stack, the archive's name
// below it.
std::uint32_t JoinArchives(CThread& t) {
  const std::uint32_t plist = t.Pop();
  const std::optional<std::string> name = PopOptionalString(t);
  std::vector<std::string> members;
  for (std::uint32_t pointer : ReadZeroEndedWords(t, plist)) {
    // A pointer that gives no string becomes an empty member instead of being dropped, so the
    // later members keep their positions.
    members.emplace_back(t.ReadString(pointer).value_or(""));
  }
  // The pointers are collected in a second pass, after members has its final size: growing that
  // vector moves its strings and could leave earlier c_str() results dangling.
  std::vector<const char*> list;
  for (const std::string& member : members) list.push_back(member.c_str());
  // The null marks the end for the callee, which gets no count; three members make a list of four
  // entries.
  list.push_back(nullptr);
  t.Push(AddComplexArchive(name ? name->c_str() : nullptr, list.data()));
  return kHandlerNext;
}

// Whether the text names an existing folder.
bool IsExistingFolder(const std::string& text) {
  // A text that does not convert counts as no folder, and the file system is not asked.
  const std::optional<std::string> path = ComposeUtf8Path(text.c_str(), false, nullptr);
  return path && platform::FolderExists(*path);
}

// An existing folder becomes the folder that set makes it; 0 for anything else.
std::uint32_t UseExistingFolder(CThread& t, void (*set)(const char*)) {
  const std::string folder = PopString(t);
  // Tested before set is called, so a result of 0 leaves the current folder setting as it was. The
  // setter receives the script's own text, not the path composed for the test.
  const bool exists = IsExistingFolder(folder);
  if (exists) set(folder.c_str());
  t.Push(exists ? 1 : 0);
  return kHandlerNext;
}

// The path that the query gives for a kind goes to the script's buffer when there is one.
std::uint32_t FolderOfKind(CThread& t, std::uint32_t (*query)(std::string*, std::uint32_t)) {
  const std::uint32_t kind = t.Pop();
  const std::uint32_t pout = t.Pop();
  std::string path;
  const std::uint32_t found = query(&path, kind);
  // The size counts the closing zero: a path of 10 bytes is passed with 11. Nothing is written
  // when the query gives 0.
  if (found != 0) WriteTextToScript(t, pout, path, static_cast<std::uint32_t>(path.size() + 1));
  t.Push(found);
  return kHandlerNext;
}

// What a killed engine left half-written in the new save folder goes.
std::uint32_t UseAsSaveFolder(CThread& t) {
  // The lambda must stay without captures, since UseExistingFolder takes a plain function pointer.
  // The folder is set first because the clean-up asks GetSaveFolder() for it; the other way round
  // it would sweep the previous folder.
  return UseExistingFolder(t, [](const char* folder) {
    SetSaveFolder(folder);
    RemoveLeftTemporaryFiles(GetSaveFolder());
  });
}
std::uint32_t SpecialFolder(CThread& t) { return FolderOfKind(t, GetSpecialFolderPathForUser); }

std::uint32_t FileDialog(CThread& t) {
  const std::uint32_t mode = t.Pop();
  const std::optional<std::string> folder = PopOptionalString(t);
  const std::optional<std::string> title = PopOptionalString(t);
  const std::optional<std::string> extension = PopOptionalString(t);
  const std::optional<std::string> description = PopOptionalString(t);
  const std::uint32_t pout = t.Pop();
  // Passes a missing string on as null, distinct from an empty one. It takes its argument by
  // reference so that the pointer refers to the locals above, which live through the call.
  auto text = [](const std::optional<std::string>& s) { return s ? s->c_str() : nullptr; };
  std::string chosen;
  // The four texts go in the reverse of the order they were popped in; being all of one type, a
  // swap would compile unnoticed.
  const std::int32_t result = ShowFileDialogWithExtension(
      &chosen, text(description), text(extension), text(title), text(folder), mode);
  // Unlike most results here, 0 is the case with a chosen file; any other value leaves the
  // script's buffer alone and is pushed as it is.
  if (result == 0) WriteTextToScript(t, pout, chosen, kScriptPathBufferSize);
  t.Push(static_cast<std::uint32_t>(result));
  return kHandlerNext;
}

std::uint32_t WaitForFile(CThread& t) {
  // Popped last argument first: the script pushes name, caption, text, which is the order the call
  // below uses.
  const std::string text = PopString(t);
  const std::string caption = PopString(t);
  const std::string name = PopString(t);
  t.Push(WaitForDataFolderFile(name.c_str(), caption.c_str(), text.c_str()));
  return kHandlerNext;
}

std::uint32_t DataFolder(CThread& t) { return FolderOfKind(t, GetDataFolder); }
std::uint32_t UseAsDataFolder(CThread& t) { return UseExistingFolder(t, SetDataFolder); }

std::uint32_t FindMedia(CThread& t) {
  // The flag lies on top of the three strings, so it has to come off before them; any non-zero
  // value turns prompting on.
  const bool prompt = t.Pop() != 0;
  const std::string text = PopString(t);
  const std::string caption = PopString(t);
  const std::string name = PopString(t);
  t.Push(FindMediaFolder(name.c_str(), caption.c_str(), text.c_str(), prompt));
  return kHandlerNext;
}

}  // namespace

// The index is the low byte of the instruction number, so $8034 sits at 0x34. Entries 0x32 and
// 0x33 are left alone here: RegisterFileInstructions fills them.
void RegisterDataFileInstructions(InstructionTable& group) {
  group[0x30] = LoadFile;
  group[0x31] = LoadFileRange;
  group[0x34] = FileExists;
  group[0x35] = DecodedFileSize;
  group[0x36] = SearchSubFolders;
  group[0x37] = AddSearchSubFolder;
  group[0x38] = JoinArchives;
  group[0x39] = UseAsSaveFolder;
  group[0x3A] = SpecialFolder;
  group[0x3B] = FileDialog;
  group[0x3C] = WaitForFile;
  group[0x3D] = DataFolder;
  group[0x3E] = UseAsDataFolder;
  group[0x3F] = FindMedia;
}

}  // namespace kve
