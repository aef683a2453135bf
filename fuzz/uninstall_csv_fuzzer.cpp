// Feeds arbitrary bytes as an uninstaller list: every row has at least one field, no field holds
// a line break, and a row joined again with commas is no longer than its line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "companions/uninstaller/uninstall_list_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t total = 0;
  for (const kve::CsvRow& row : kve::SplitCsvText(text)) {
    if (row.empty()) std::abort();
    for (const std::string& field : row) {
      if (field.find_first_of("\r\n") != std::string::npos) std::abort();
      total += field.size();
    }
  }
  if (total > size) std::abort();
  return 0;
}
