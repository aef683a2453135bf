// What the command-line tools share in answering their command line: --help shows the usage on
// standard output, and a bad command line is named, followed by the usage, with exit code 2.
#pragma once

#include <ostream>
#include <string_view>

namespace kve::tools {

inline constexpr int kUsageExitCode = 2;

// "--help" or "-h".
bool IsHelpRequest(std::string_view argument);

// Writes "TOOL: PROBLEM" and the usage to err; returns kUsageExitCode.
int ReportUsageError(std::ostream& err, std::string_view tool, std::string_view problem,
                     std::string_view usage);

}  // namespace kve::tools
