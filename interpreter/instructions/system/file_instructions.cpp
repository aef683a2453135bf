// Files and folders named by path ($8024-$802F, $8032, $8033): listing, moving, copying,
// deleting, folders and attributes. Paths are Shift-JIS or UTF-8, relative ones taken from the
// data folder (the current folder). Failures are results, never fatal errors.
#include <optional>
#include <string>

#include "foundation/files/compose_utf8_path.h"
#include "foundation/files/engine_folders.h"
#include "foundation/files/file_dx.h"
#include "foundation/files/file_system_services.h"
#include "interpreter/instructions/system/system_instructions.h"
#include "interpreter/instructions/system/system_operands.h"
#include "interpreter/memory/script_memory.h"
#include "interpreter/vm/vm_thread.h"
#include "platform/files/file_system.h"

namespace kve {
namespace {

// File attribute bits as scripts know them.
constexpr std::uint32_t kAttributeReadOnly = 0x01;
constexpr std::uint32_t kAttributeFolder = 0x10;
// Stands alone: GetAttributes gives it only when neither of the other bits applies.
constexpr std::uint32_t kAttributeNormal = 0x80;
// All bits set, a value that no combination of the bits above can make, so scripts can tell
// failure from attributes.
constexpr std::uint32_t kNoAttributes = 0xFFFFFFFF;

// The path at a popped pointer as UTF-8; nullopt for the null pointer or a text that does not
// convert.
std::optional<std::string> PopPath(CThread& t) {
  // The operand is popped whether or not it converts, so a caller that pops two paths keeps the
  // stack in step even when the first fails.
  const std::optional<std::string> text = PopOptionalString(t);
  if (!text) return std::nullopt;
  return ComposeUtf8Path(text->c_str(), false, nullptr);
}

std::uint32_t CountFiles(CThread& t) {
  const bool recurse = t.Pop() != 0;
  const std::string pattern = PopString(t);
  std::uint32_t bytes = 0;
  // Runs the enumeration without an output buffer for its count alone; the byte figure it also
  // delivers is dropped.
  t.Push(static_cast<std::uint32_t>(
      EnumerateFileNames(nullptr, &bytes, 0, pattern.c_str(), recurse, nullptr, 0)));
  return kHandlerNext;
}

// Serves two uses, chosen by pout: with a buffer it lists the names and gives their count, with
// the null pointer it writes nothing and gives the byte figure. The limit applies to both.
std::uint32_t ListFiles(CThread& t) {
  const std::uint32_t limit = t.Pop();
  const bool recurse = t.Pop() != 0;
  const std::string pattern = PopString(t);
  const std::uint32_t size = t.Pop();
  const std::uint32_t pout = t.Pop();
  // The null pointer bypasses AccessScriptMemory because here it is a request, not a mistake.
  char* out = pout != 0 ? reinterpret_cast<char*>(AccessScriptMemory(pout, size, t)) : nullptr;
  std::uint32_t bytes = 0;
  const std::int32_t count =
      EnumerateFileNames(out, &bytes, size, pattern.c_str(), recurse, nullptr, limit);
  // A script can thus ask with pout 0 first, get for example 40, and call again with a buffer made
  // from that figure.
  t.Push(out == nullptr ? bytes : static_cast<std::uint32_t>(count));
  return kHandlerNext;
}

std::uint32_t ListFolders(CThread& t) {
  const std::uint32_t limit = t.Pop();
  const std::string pattern = PopString(t);
  const std::uint32_t size = t.Pop();
  const std::uint32_t pout = t.Pop();
  char* out = pout != 0 ? reinterpret_cast<char*>(AccessScriptMemory(pout, size, t)) : nullptr;
  // Unlike in ListFiles, the meaning of the result does not change with the pointer: the value
  // from ListChildFolders is pushed either way.
  t.Push(static_cast<std::uint32_t>(ListChildFolders(out, size, pattern.c_str(), limit)));
  return kHandlerNext;
}

std::uint32_t MoveFile(CThread& t) {
  // The source lies on top of the target. Both are popped before either is tested, so a bad source
  // does not leave the target on the stack.
  const std::optional<std::string> source = PopPath(t);
  const std::optional<std::string> target = PopPath(t);
  t.Push(source && target && platform::Rename(*source, *target, false) ? 1 : 0);
  return kHandlerNext;
}

std::uint32_t MakeFolder(CThread& t) {
  const std::optional<std::string> path = PopPath(t);
  t.Push(path && platform::CreateFolder(*path) ? 1 : 0);
  return kHandlerNext;
}

std::uint32_t RemoveFolder(CThread& t) {
  const std::optional<std::string> path = PopPath(t);
  t.Push(path && platform::RemoveFolder(*path) ? 1 : 0);
  return kHandlerNext;
}

std::uint32_t IsFolder(CThread& t) {
  const std::optional<std::string> path = PopPath(t);
  t.Push(path && platform::FolderExists(*path) ? 1 : 0);
  return kHandlerNext;
}

std::uint32_t SplitPath(CThread& t) {
  const std::uint32_t pext = t.Pop();
  const std::uint32_t pname = t.Pop();
  const std::uint32_t pdir = t.Pop();
  const std::uint32_t pdrive = t.Pop();
  const std::string path = PopString(t);
  std::string parts[4];
  // The extension pointer is required, while the other three may be null. The test comes after all
  // five pops, so a refusal still clears the operands.
  if (pext == 0 ||
      !CFileDX::SplitPathUtf8(&parts[0], &parts[1], &parts[2], &parts[3], path.c_str())) {
    t.Push(0);
    return kHandlerNext;
  }
  // Put in the order of parts, drive first, which is the reverse of the order they were popped in;
  // the loop pairs the two arrays by index.
  const std::uint32_t outputs[4] = {pdrive, pdir, pname, pext};
  for (int i = 0; i < 4; ++i) {
    // Every part is written with the same fixed size limit, so each buffer the script passes has
    // to be that large.
    if (outputs[i] != 0) WriteTextToScript(t, outputs[i], parts[i], kScriptPathBufferSize);
  }
  t.Push(1);
  return kHandlerNext;
}

// Linux has no attribute bits: read-only follows the write permission, the folder bit the kind
// of the entry, and an entry with neither is normal.
std::uint32_t GetAttributes(CThread& t) {
  const std::optional<std::string> path = PopPath(t);
  if (!path) {
    t.Push(kNoAttributes);
    return kHandlerNext;
  }
  platform::FileResult<platform::FileInfo> info = platform::GetFileInfo(*path);
  // An entry whose information cannot be read gives the same value as a path that does not
  // convert.
  if (!info) {
    t.Push(kNoAttributes);
    return kHandlerNext;
  }
  std::uint32_t attributes = 0;
  if (info->read_only) attributes |= kAttributeReadOnly;
  if (info->kind == platform::EntryKind::kFolder) attributes |= kAttributeFolder;
  // A read-only folder gives $11, a writable folder $10, and a writable plain file collects no bit
  // and gives $80.
  t.Push(attributes != 0 ? attributes : kAttributeNormal);
  return kHandlerNext;
}

// Only the read-only bit can be set; the others are ignored.
std::uint32_t SetAttributes(CThread& t) {
  const std::uint32_t attributes = t.Pop();
  const std::optional<std::string> path = PopPath(t);
  // The bit works both ways: $21 makes the entry read-only, while $80, which lacks the bit, makes
  // it writable again.
  t.Push(path && platform::SetReadOnly(*path, (attributes & kAttributeReadOnly) != 0) ? 1 : 0);
  return kHandlerNext;
}

std::uint32_t CopyFile(CThread& t) {
  const std::optional<std::string> source = PopPath(t);
  const std::optional<std::string> target = PopPath(t);
  if (!source || !target) {
    t.Push(0);
    return kHandlerNext;
  }
  platform::FileResult<platform::FileInfo> existing = platform::GetFileInfo(*target);
  // Lifted before the copy so that the target's protection does not stop the overwrite. Its result
  // is ignored because the copy itself tells the script whether the operation worked.
  if (existing && existing->read_only) (void)platform::SetReadOnly(*target, false);
  t.Push(platform::CopyFile(*source, *target, true) ? 1 : 0);
  return kHandlerNext;
}

// The buffer is resolved for all n bytes before WriteDataFile is called, so a refused pointer does
// not touch the file.
std::uint32_t WriteFile(CThread& t) {
  const std::uint32_t n = t.Pop();
  const std::uint32_t pbuf = t.Pop();
  const std::string name = PopString(t);
  const std::uint8_t* data = AccessScriptMemory(pbuf, n, t);
  // A partial write counts as failure: 60 of 100 bytes gives 0.
  t.Push(WriteDataFile(name.c_str(), data, n) == n ? 1 : 0);
  return kHandlerNext;
}

std::uint32_t DeleteFile(CThread& t) {
  // Null and empty differ here. A null name leaves path unset, so nothing is removed and the
  // result is 0; a null folder stands for the data folder, but an empty one is passed on as an
  // empty text.
  const std::optional<std::string> name = PopOptionalString(t);
  const std::optional<std::string> folder = PopOptionalString(t);
  std::optional<std::string> path;
  if (name) {
    if (folder) {
      const bool separator = !folder->empty() && folder->back() != '\\';
      path = ComposeUtf8Path(folder->c_str(), separator, name->c_str());
    } else {
      path = ComposeUtf8Path(GetEngineFolders().data_folder.c_str(), false, name->c_str());
    }
  }
  t.Push(path && platform::RemoveFile(*path) ? 1 : 0);
  return kHandlerNext;
}

}  // namespace

// Shares the $80 group with RegisterDataFileInstructions: 0x32 and 0x33 belong to this function,
// 0x30 and 0x31 to the other. The two must keep their indices apart, or the later registration
// would replace the earlier.
void RegisterFileInstructions(InstructionTable& group) {
  group[0x24] = CountFiles;
  group[0x25] = ListFiles;
  group[0x26] = ListFolders;
  group[0x27] = MoveFile;
  group[0x28] = MakeFolder;
  group[0x29] = RemoveFolder;
  group[0x2A] = IsFolder;
  group[0x2B] = SplitPath;
  group[0x2C] = GetAttributes;
  group[0x2D] = SetAttributes;
  group[0x2F] = CopyFile;
  group[0x32] = WriteFile;
  group[0x33] = DeleteFile;
}

}  // namespace kve
