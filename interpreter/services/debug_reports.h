// The report files of the debug instructions: text lines written to a file in the data folder
// (folder kind 0) or on the user's desktop (kind 1).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kve {

inline constexpr std::uint32_t kReportWritten = 0;
inline constexpr std::uint32_t kReportBadFolderKind = 1;
inline constexpr std::uint32_t kReportNotCreated = 2;

// Creates (or empties) the file name in the folder of kind and writes the lines one after the
// other. kReportBadFolderKind (no file made) for a kind other than 0 and 1.
std::uint32_t WriteDebugReport(const std::string& name, std::uint32_t kind,
                               const std::vector<std::string>& lines);

}  // namespace kve
