/*
 * Answers questions about drives and folders by reducing a path to a drive letter and asking the
 * platform's drive table. The media search tries the drives in rounds, and on success hands the
 * folder and the prompt texts to SetMediaFolder, where later lookups find them. Results are 1/0,
 * with the value written through an out pointer only on success; GetDriveTypes instead fills its
 * whole array and returns a count.
 */
#include "foundation/files/drive_services.h"

#include <optional>

#include "foundation/files/compose_utf8_path.h"
#include "foundation/files/engine_folders.h"
#include "foundation/files/file_service_host.h"
#include "foundation/text/text_conversion.h"
#include "foundation/text/text_encoding.h"
#include "foundation/threads/main_thread.h"
#include "platform/files/drives.h"
#include "platform/files/file_system.h"
#include "platform/files/special_folders.h"
#include "platform/system/time.h"

namespace kve {
namespace {

// Compares ASCII ranges only, so a byte of a multi-byte UTF-8 character never passes as a drive
// letter.
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The wait comes before each try but the first, so a full round sleeps nine times, 900 ms in
// total.
constexpr int kTriesPerRound = 10;
constexpr std::uint32_t kTryInterval = 100;

// The media folder for the marker on one of the drives, or nothing.
std::optional<std::string> SearchDrives(const std::string& marker, const std::string& folder) {
  // The lowest matching letter wins when several drives hold the marker.
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    platform::DriveType type = platform::GetDriveType(letter);
    if (type != platform::DriveType::kRemovable && type != platform::DriveType::kCdRom) continue;
    if (!platform::IsDriveMediaPresent(letter)) continue;
    // For drive D, marker "game\disc.id" and folder "game\", this looks for "D:\game\disc.id" and
    // returns "D:\game\".
    std::string top = std::string(1, letter) + ":\\";
    if (platform::GetFileInfo(top + marker)) return top + folder;
  }
  return std::nullopt;
}

// The drive letter of a path: its own, or Z: (the root) for a path from the root.
std::optional<char> DriveLetterOf(const char* path) {
  if (path == nullptr) return std::nullopt;
  std::string_view text = path;
  // Lets a quoted command-line path through: "C:\x" with its opening quote still gives C. A
  // closing quote does no harm, as only the first characters are read.
  if (!text.empty() && text[0] == '"') text.remove_prefix(1);
  if (text.size() >= 2 && IsLetter(text[0]) && text[1] == ':') return text[0];
  if (!text.empty() && (text[0] == '\\' || text[0] == '/')) return 'Z';
  return std::nullopt;
}

}  // namespace

std::uint32_t IsDriveReady(const char* path) {
  if (path == nullptr) return 0;
  std::string_view text = path;
  if (!text.empty() && text[0] == '"') text.remove_prefix(1);
  if (text.size() >= 2 && IsLetter(text[0]) && text[1] == ':') {
    return platform::IsDriveMediaPresent(text[0]) ? 1 : 0;
  }
  if (!text.empty() && (text[0] == '\\' || text[0] == '/')) return 1;
  return 0;
}

std::uint32_t IsDriveReadyW(const char16_t* path) {
  if (path == nullptr) return 0;
  std::optional<std::string> text = ToMultiByteString(path, kEncodingUtf8);
  // A path that does not convert counts as not ready.
  return text ? IsDriveReady(text->c_str()) : 0;
}

std::uint32_t GetDriveTypes(std::array<std::uint32_t, 26>* types) {
  std::uint32_t count = 0;
  for (int i = 0; i < 26; ++i) {
    (*types)[i] = static_cast<std::uint32_t>(platform::GetDriveType(static_cast<char>('A' + i)));
    // Slot 0 is drive A and slot 25 drive Z; unmapped letters stay in the array as 0 and are only
    // left out of the count.
    if ((*types)[i] != 0) ++count;
  }
  return count;
}

std::uint32_t FindMediaFolder(const char* marker, const char* caption, const char* text,
                              bool prompt) {
  std::string marker_path = ComposeUtf8Path(marker, false, nullptr).value_or("");
  // SearchDrives puts the marker behind a top folder that already ends in "\", so "\game\disc.id"
  // must become "game\disc.id" first.
  while (!marker_path.empty() && (marker_path[0] == '\\' || marker_path[0] == '/')) {
    marker_path.erase(0, 1);
  }
  // Empty for a bare file name, which makes the drive's top folder itself the media folder.
  std::string folder = FolderPart(marker_path);
  std::string caption_text = ComposeUtf8Path(caption, false, nullptr).value_or("");
  std::string body_text = ComposeUtf8Path(text, false, nullptr).value_or("");
  FileServiceHost& host = GetFileServiceHost();
  bool main_thread = IsMainThread();
  while (true) {
    for (int attempt = 0; attempt < kTriesPerRound; ++attempt) {
      if (attempt > 0) {
        // Messages are handled on the main thread only; a search on another thread just sleeps
        // between tries.
        if (main_thread && !host.PumpMessages()) return 0;
        platform::SleepMilliseconds(kTryInterval);
      }
      if (std::optional<std::string> media = SearchDrives(marker_path, folder)) {
        SetMediaFolder(*media, caption_text, body_text);
        return 1;
      }
    }
    // The dialogs below are reached only on the main thread, so a background search gives up here
    // even with prompt set.
    if (!prompt || !main_thread) return 0;
    // The quit question is asked only after Cancel. OK, or Cancel followed by declining to quit,
    // starts another full round, so with the prompt the search goes on until the media is found or
    // the user quits.
    if (!host.AskOkCancel(caption_text, body_text) && host.AskQuit()) return 0;
  }
}

std::uint32_t GetFreeDiskSpaceMiB(std::uint32_t* out, const char* path) {
  std::string text = ComposeUtf8Path(path, false, nullptr).value_or("");
  // A path that could not be composed has become empty by now and is refused here as not ready.
  if (!IsDriveReady(text.c_str())) return 0;
  platform::FileResult<std::uint64_t> free = platform::GetFreeSpace(text);
  if (!free) return 0;
  // The division rounds down, so 1,572,864 bytes give 1. A count beyond 32 bits is then capped at
  // 0xFFFFFFFF instead of wrapping to a small number.
  std::uint64_t mib = *free / 1048576;
  *out = mib > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(mib);
  return 1;
}

std::uint32_t GetVolumeLabel(std::string* out, const char* path) {
  std::optional<char> letter = DriveLetterOf(path);
  if (!letter || !platform::IsDriveMediaPresent(*letter)) return 0;
  std::optional<std::string> label = platform::GetDriveVolumeLabel(*letter);
  if (!label) return 0;
  *out = *label;
  return 1;
}

std::uint32_t GetDevicePowerStateOf(std::uint32_t* powered, const char* path) {
  std::optional<char> letter = DriveLetterOf(path);
  // Only the drive type is checked, not the media, so an empty optical drive can still be asked
  // for its power state.
  if (!letter || platform::GetDriveType(*letter) == platform::DriveType::kNone) return 0;
  *powered = platform::IsDriveDevicePowered(*letter) ? 1 : 0;
  return 1;
}

std::uint32_t GetSpecialFolderPathForUser(std::string* out, std::uint32_t kind) {
  platform::SpecialFolder folder;
  switch (kind) {
    case 0:
      folder = platform::SpecialFolder::kWindows;
      break;
    case 1:
      folder = platform::SpecialFolder::kDesktop;
      break;
    case 2:
      folder = platform::SpecialFolder::kProgramsMenu;
      break;
    case 3:
      folder = platform::SpecialFolder::kDocuments;
      break;
    case 4:
    case 5:
      return GetProgramFilesDir(out);
    default:
      return 0;
  }
  platform::FileResult<std::string> path = platform::GetSpecialFolder(folder);
  if (!path) return 0;
  // The engine hands these out without the closing "\", as the system's folder paths come.
  std::string text = *path;
  // The length check keeps a lone "\" whole, as removing it would leave no path.
  if (text.size() > 1 && text.back() == '\\') text.pop_back();
  // The limit counts the closing NUL: 779 bytes pass, 780 are refused.
  if (text.size() >= kMaxPathBytes) return 0;
  *out = text;
  return 1;
}

std::uint32_t GetProgramFilesDir(std::string* out) {
  platform::FileResult<std::string> path =
      platform::GetSpecialFolder(platform::SpecialFolder::kProgramFiles);
  if (!path) return 0;
  std::string text = *path;
  if (text.size() > 1 && text.back() == '\\') text.pop_back();
  if (text.size() >= kMaxPathBytes) return 0;
  *out = text;
  return 1;
}

}  // namespace kve
