// Writes game archives in the forms the engine reads: "PackFile    " (names up to 15 bytes) and
// "TALVEN ARC20" (names up to 95 bytes), the latter also under the signature "DORAPGGEFA10".
// Entries keep the order in which they were added; their data follows the index in the same
// order. Used by the tests, the benchmarks and the demo game's build.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kve::tools {

enum class ArchiveFormat {
  kPackFile,         // "PackFile    ", 32-byte entries
  kArc20,            // "TALVEN ARC20", 128-byte entries
  kArc20Dorapggefa,  // the same layout signed "DORAPGGEFA10"
};

class ArchiveWriter {
 public:
  explicit ArchiveWriter(ArchiveFormat format) : format_(format) {}

  // Adds an entry. The name is stored byte for byte (Shift-JIS or UTF-8; the engine folds letter
  // case itself). The value at 104 is stored by the ARC20 forms only. Returns false, adding
  // nothing, when the name is empty, holds a NUL or does not fit its field with its terminator,
  // when the data is 4 GiB or more, or when its offset would not fit 32 bits.
  bool Add(std::string_view name, std::span<const std::uint8_t> data, std::uint64_t field104 = 0);
  bool Add(std::string_view name, std::string_view data, std::uint64_t field104 = 0);

  std::size_t entry_count() const { return entries_.size(); }
  // Size of the header and the index, where the data area starts.
  std::uint64_t data_base() const;

  // The whole archive: header, index, data.
  std::vector<std::uint8_t> Build() const;
  // Writes the archive to the file an engine path names (created, or emptied when it exists).
  bool WriteFile(std::string_view engine_path) const;

 private:
  struct Entry {
    std::string name;
    std::vector<std::uint8_t> data;
    std::uint64_t field104;
    std::uint32_t offset;
  };

  std::vector<std::uint8_t> BuildIndex() const;

  ArchiveFormat format_;
  std::vector<Entry> entries_;
  std::uint64_t data_size_ = 0;
};

}  // namespace kve::tools
