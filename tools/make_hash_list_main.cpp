// make_hash_list: writes the hash list of files in a game folder.
//
//   make_hash_list [--v1] OUTPUT FOLDER NAME...
//
// Each NAME is a file below FOLDER and is listed as given. The list uses the 256-byte layout,
// or the 64-byte one with --v1. Paths are Linux paths.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/path.h"
#include "tools/hash_list_writer.h"

int main(int argc, char** argv) {
  using kve::tools::HashListLayout;
  int first = 1;
  HashListLayout layout = HashListLayout::kVersion2;
  if (argc > 1 && std::string_view(argv[1]) == "--v1") {
    layout = HashListLayout::kVersion1;
    ++first;
  }
  if (argc - first < 3) {
    std::fprintf(stderr, "usage: make_hash_list [--v1] OUTPUT FOLDER NAME...\n");
    return 2;
  }
  const std::string output = kve::platform::PosixToEnginePath(argv[first]);
  const std::string folder = kve::platform::PosixToEngineFolder(argv[first + 1]);
  std::vector<kve::tools::HashListEntry> entries;
  for (int i = first + 2; i < argc; ++i) {
    std::optional<kve::tools::HashListEntry> entry = kve::tools::HashFileEntry(folder, argv[i]);
    if (!entry) {
      std::fprintf(stderr, "make_hash_list: cannot read %s in %s\n", argv[i], argv[first + 1]);
      return 1;
    }
    entries.push_back(*entry);
  }
  if (!kve::tools::WriteHashList(output, entries, layout)) {
    std::fprintf(stderr, "make_hash_list: cannot write %s (or a name is too long)\n", argv[first]);
    return 1;
  }
  return 0;
}
