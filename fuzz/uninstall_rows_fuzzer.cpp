// Feeds arbitrary bytes as an installation's "uninst.lst": the generated rows, read back by the
// list engine's reader, are "@DELFILE" and two-field rows whose path is one of the program's own
// or a path below the installation or user-data folder that stays there (no drive, no empty, "."
// or ".." component).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "companions/uninstaller/uninstall_info.h"
#include "companions/uninstaller/uninstall_list_engine.h"

namespace {

kve::UninstallRowPaths Paths() {
  kve::UninstallRowPaths paths;
  paths.install_folder = "\\games\\Quest, \"Gold\"";
  paths.user_data_folder = "\\home\\docs\\Quorvane\\Brindlecove";
  paths.installed_list = paths.install_folder + "\\uninst.lst";
  paths.generated_list = "\\run\\p1\\UnInst.uil";
  paths.uninstaller = "\\run\\p1\\uninstaller";
  paths.list_folder = "\\run\\p1";
  return paths;
}

bool StaysBelow(std::string_view rest) {
  if (rest.empty() || rest.find(':') != std::string_view::npos) return false;
  for (std::size_t start = 0; start <= rest.size();) {
    std::size_t end = rest.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = rest.size();
    const std::string_view part = rest.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const kve::UninstallRowPaths paths = Paths();
  static const std::vector<std::string> own = {
      paths.installed_list, paths.generated_list,    paths.uninstaller,       paths.list_folder,
      paths.install_folder, *paths.user_data_folder, "\\home\\docs\\Quorvane"};
  const std::string_view list(reinterpret_cast<const char*>(data), size);
  for (const bool keep : {true, false}) {
    std::string out;
    if (kve::WriteUninstallRows(keep, list, out, paths) != 0) std::abort();
    for (const kve::CsvRow& row : kve::SplitCsvText(out)) {
      if (row.size() == 1 && (row[0] == "@DELFILE" || row[0].empty())) continue;
      if (row.size() != 2 || (row[0] != "0" && row[0] != "1")) std::abort();
      const std::string& path = row[1];
      if (std::find(own.begin(), own.end(), path) != own.end()) continue;
      bool below = false;
      for (const std::string* folder : {&paths.install_folder, &*paths.user_data_folder}) {
        if (path.starts_with(*folder + "\\")) {
          below = below || StaysBelow(std::string_view(path).substr(folder->size() + 1));
        }
      }
      if (!below) std::abort();
    }
  }
  return 0;
}
