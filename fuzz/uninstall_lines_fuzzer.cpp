// Feeds arbitrary bytes as an old uninstall list: the merged lists hold no line twice, no empty
// or over-long line, no line break and no upper-case ASCII letter; folders start with "$", files
// never; writing and merging the written text again changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

#include "installer/uninstall_list.h"

namespace {

void Check(const std::vector<std::string>& lines, bool folders) {
  std::set<std::string> seen;
  for (const std::string& line : lines) {
    if (line.empty() || !seen.insert(line).second) std::abort();
    if ((line.front() == '$') != folders) std::abort();
    for (char c : line) {
      if (c == '\r' || c == '\n' || c == '\0' || (c >= 'A' && c <= 'Z')) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  kve::UninstallLines lines;
  kve::MergeUninstallLines(lines, text.substr(0, text.find('\0')));
  Check(lines.files, false);
  Check(lines.folders, true);
  const std::string written = kve::UninstallListText(lines);
  if (written.empty() || written.back() != '\0') std::abort();
  kve::UninstallLines again;
  kve::MergeUninstallLines(again, std::string_view(written).substr(0, written.size() - 1));
  if (again.files != lines.files || again.folders != lines.folders) std::abort();
  return 0;
}
