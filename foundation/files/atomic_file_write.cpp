/*
 * Writes new contents beside the target and swaps them in by renaming, and clears out what an
 * interrupted run left. WriteAndFlush reports a failed or short step, so ReplaceFileContents
 * reaches the rename only with a complete, flushed and closed temporary file; otherwise it deletes
 * that file.
 */
#include "foundation/files/atomic_file_write.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/files/file.h"
#include "platform/files/file_system.h"

namespace kve {
namespace {

constexpr std::string_view kTempPrefix = "kve";

// The folder part of a path, with its closing separator; "." for a bare name.
std::string FolderOf(std::string_view path) {
  const std::size_t cut = path.find_last_of("\\/");
  if (cut == std::string_view::npos) return ".\\";
  // For saves\a.dat this gives saves\, which keeps the temporary file on the target's file system,
  // as an atomic rename needs.
  return std::string(path.substr(0, cut + 1));
}

bool WriteAndFlush(const std::string& path, std::span<const std::uint8_t> data) {
  auto file = platform::File::Open(path, platform::OpenMode::kReadWrite);
  if (!file) return false;
  if (!data.empty()) {
    auto written = file->WriteAt(0, data.data(), data.size());
    if (!written || *written != data.size()) return false;
  }
  if (!file->Flush()) return false;
  return static_cast<bool>(file->Close());
}

}  // namespace

bool ReplaceFileContents(std::string_view engine_path, std::span<const std::uint8_t> data) {
  auto temp = platform::CreateTempFile(FolderOf(engine_path), kTempPrefix);
  if (!temp) return false;
  if (!WriteAndFlush(*temp, data) || !platform::Rename(*temp, engine_path, true)) {
    (void)platform::RemoveFile(*temp);
    return false;
  }
  return true;
}

void RemoveLeftTemporaryFiles(std::string_view engine_folder) {
  // The names CreateTempFile gives: the prefix, four hex digits, ".tmp".
  if (engine_folder.empty()) return;
  // The check above keeps an empty folder from becoming a pattern that searches the current
  // folder.
  const std::string folder(engine_folder);
  auto entries = platform::ListFolder(folder + std::string(kTempPrefix) + "????.tmp");
  if (!entries) return;
  for (const platform::FolderEntry& entry : *entries) {
    const std::string_view digits = std::string_view(entry.name).substr(kTempPrefix.size(), 4);
    const bool ours = digits.size() == 4 && std::all_of(digits.begin(), digits.end(), [](char c) {
                        return std::isxdigit(static_cast<unsigned char>(c)) != 0;
                      });
    if (ours && entry.info.kind == platform::EntryKind::kFile) {
      (void)platform::RemoveFile(folder + entry.name);
    }
  }
}

}  // namespace kve
