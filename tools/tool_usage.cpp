/*
 * Compares an argument with the two help spellings and writes usage errors to the stream the
 * caller passes in.
 */
#include "tools/tool_usage.h"

namespace kve::tools {

bool IsHelpRequest(std::string_view argument) { return argument == "--help" || argument == "-h"; }

int ReportUsageError(std::ostream& err, std::string_view tool, std::string_view problem,
                     std::string_view usage) {
  err << tool << ": " << problem << "\n" << usage;
  return kUsageExitCode;
}

}  // namespace kve::tools
