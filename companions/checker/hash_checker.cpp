/*
 * Checks the files under a folder against the digests in a hash list and reports to a stream.
 * CheckInstalledFiles drives the work: CheckListedFiles loads the list, which GetHashList then
 * gives access to, and calls CheckFile record by record until one fails; the resulting code picks
 * the closing diagnosis. The records must stay loaded during that walk, so FreeHashList comes
 * after it. RunHashChecker wraps this for the command line by choosing the folder and the
 * language.
 */
#include "companions/checker/hash_checker.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "foundation/containers/hash_list.h"
#include "platform/files/file_system.h"
#include "platform/files/open_folder.h"
#include "platform/files/path.h"
#include "platform/system/console.h"
#include "platform/system/system_language.h"

namespace kve {
namespace {

constexpr std::size_t kBlockSize = 65536;
constexpr char kListName[] = "KVE.hvl";

struct Diagnosis {
  int code;
  const char* japanese;
  const char* english;
};

// Looked up by code, so the order of the entries does not matter; the four failures differ only in
// the Japanese text.
constexpr Diagnosis kDiagnoses[] = {
    {kCheckPassed, "インストールされているデータに異常は検出されませんでした\n\n",
     "The installed files are normal.\n\n"},
    {kCheckNoList,
     "ハッシュ値データファイルが存在しませんので、ゲームの再インストールを行って下さい\n\n",
     "The installed files are corrupted.\n\n"},
    {kCheckListDamaged,
     "ハッシュ値データファイルが破損していますので、ゲームの再インストールを行って下さい\n\n",
     "The installed files are corrupted.\n\n"},
    {kCheckFileMissing,
     "不可欠なファイルが存在しませんので、ゲームの再インストールを行って下さい\n\n",
     "The installed files are corrupted.\n\n"},
    {kCheckFileDamaged,
     "破損しているファイルが検出されたので、ゲームの再インストールを行って下さい\n\n",
     "The installed files are corrupted.\n\n"},
};

// For display only: CheckFile looks up the name as the list holds it.
std::string WithSlashes(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

// One listed file: kCheckPassed, or the code that ends the check.
int CheckFile(const std::string& folder, const HashListRecord& record, std::span<char> buffer,
              std::ostream& out) {
  FileHash digest{};
  platform::FileResult<platform::EntryBelow> entry =
      platform::FindEntryBelow(platform::PosixToEngineFolder(folder), record.name);
  // Only "not found" counts as missing; any other lookup error, such as a refused name, counts as
  // damage.
  if (!entry && entry.error().kind != platform::FileErrorKind::kNotFound) return kCheckFileDamaged;
  if (!entry || entry->status.kind == platform::NameKind::kMissing) return kCheckFileMissing;
  platform::FileResult<platform::File> file = entry->parent.OpenForRead(entry->name);
  // The file can still vanish between the lookup and the open, so "not found" is told apart here
  // again.
  if (!file) {
    return file.error().kind == platform::FileErrorKind::kNotFound ? kCheckFileMissing
                                                                   : kCheckFileDamaged;
  }
  // Multiplying before dividing keeps the integer percentage: index 3 of 8 gives 300 / 8 = 37. The
  // "\r" lets the next output overwrite the line.
  ComputeFileDigest(digest, *file, buffer, [&](std::uint64_t index, std::uint64_t count) {
    out << "Progress : " << index * 100 / count << "%\r" << std::flush;
  });
  return digest == record.digest ? kCheckPassed : kCheckFileDamaged;
}

int CheckListedFiles(const std::string& folder, std::ostream& out) {
  const std::string list_path = folder + "/" + kListName;
  const ResultCode read = ReadHashList(list_path.c_str());
  if (read == kHashListNotOpened) return kCheckNoList;
  if (read != kResultOk) return kCheckListDamaged;
  std::array<char, kBlockSize> buffer;
  for (const HashListRecord& record : GetHashList()) {
    out << "Checking - " << folder << "/" << WithSlashes(record.name) << "\n" << std::flush;
    const int code = CheckFile(folder, record, buffer, out);
    if (code == kCheckFileMissing) {
      out << "Result : file not found.\n\n";
      return code;
    }
    if (code == kCheckFileDamaged) {
      out << "Result : ERROR.\n\n";
      return code;
    }
    // The three blanks bring this to 15 characters, the length of "Progress : 100%", so no
    // progress text is left showing behind it.
    out << "Result : OK.   \n\n";
  }
  return kCheckPassed;
}

}  // namespace

int CheckInstalledFiles(const std::string& folder, bool japanese, std::ostream& out) {
  out << "TALVEN Hash Value Checker ver 2.02\n\n";
  const int code = CheckListedFiles(folder, out);
  FreeHashList();
  out << (japanese ? "●診断結果●\n\n" : "[ Diagnostic Results ]\n\n");
  for (const Diagnosis& diagnosis : kDiagnoses) {
    if (diagnosis.code == code) out << (japanese ? diagnosis.japanese : diagnosis.english);
  }
  out << std::flush;
  return code;
}

int RunHashChecker(int argc, const char* const* argv, std::ostream& out) {
  std::string folder;
  if (argc > 0) {
    folder = argv[0];
  } else {
    platform::FileResult<std::string> program = platform::GetExecutablePath();
    if (program) {
      platform::FileResult<std::string> posix = platform::EngineToPosixPath(*program);
      if (posix) folder = posix->substr(0, posix->rfind('/'));
    }
  }
  // The low ten bits of a Windows language identifier hold the primary language, 0x11 for
  // Japanese: 0x0411 & 0x3FF = 0x11, whatever the region bits say.
  const bool japanese = (platform::UserInterfaceLanguage() & 0x3FF) == 0x11;
  const int code = CheckInstalledFiles(folder, japanese, out);
  platform::WaitForKeyOnTerminal();
  return code;
}

}  // namespace kve
