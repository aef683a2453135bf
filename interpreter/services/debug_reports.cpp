/*
 * Writes text lines to a newly created file in one of two folders. The folder kind is checked
 * first; then the folder is found, joined with the name and the file opened, and a failure at any
 * of these later steps gives the same kReportNotCreated.
 */
#include "interpreter/services/debug_reports.h"

#include <optional>

#include "foundation/files/compose_utf8_path.h"
#include "foundation/files/drive_services.h"
#include "interpreter/services/service_hooks.h"
#include "platform/files/file.h"

namespace kve {
namespace {

constexpr std::uint32_t kDataFolderKind = 0;
constexpr std::uint32_t kDesktopKind = 1;
constexpr std::uint32_t kDesktopFolder = 1;  // the special-folder kind of the desktop

std::optional<std::string> ReportFolder(std::uint32_t kind) {
  std::string folder;
  if (kind == kDataFolderKind) {
    folder = GetDataFolder(0);
  } else if (kind != kDesktopKind || GetSpecialFolderPathForUser(&folder, kDesktopFolder) == 0) {
    return std::nullopt;
  }
  // The empty test comes first because back() on an empty string is undefined. A folder that
  // already ends in a backslash gets no second one.
  if (folder.empty() || folder.back() != '\\') folder += '\\';
  return folder;
}

}  // namespace

std::uint32_t WriteDebugReport(const std::string& name, std::uint32_t kind,
                               const std::vector<std::string>& lines) {
  if (kind != kDataFolderKind && kind != kDesktopKind) return kReportBadFolderKind;
  const std::optional<std::string> folder = ReportFolder(kind);
  const std::optional<std::string> path =
      folder ? ComposeUtf8Path(folder->c_str(), false, name.c_str()) : std::nullopt;
  if (!path) return kReportNotCreated;
  platform::FileResult<platform::File> file =
      platform::File::Open(*path, platform::OpenMode::kCreateAlways);
  if (!file) return kReportNotCreated;
  // No line break is added, so each line must bring its own.
  for (const std::string& line : lines) {
    if (!file->Write(line.data(), line.size())) break;
  }
  return kReportWritten;
}

}  // namespace kve
