/*
 * Sizes a file given by its engine path, reads it with a single Read call into a buffer of that
 * size, and treats a failed step or a short read as no result.
 */
#include "tools/file_bytes.h"

#include "platform/files/file.h"

namespace kve::tools {

std::optional<std::vector<std::uint8_t>> ReadFileBytes(std::string_view engine_path) {
  platform::FileResult<platform::File> file =
      platform::File::Open(engine_path, platform::OpenMode::kRead);
  if (!file) return std::nullopt;
  platform::FileResult<std::uint64_t> size = file->Size();
  if (!size) return std::nullopt;
  std::vector<std::uint8_t> bytes(*size);
  platform::FileResult<std::size_t> read = file->Read(bytes.data(), bytes.size());
  if (!read || *read != bytes.size()) return std::nullopt;
  return bytes;
}

}  // namespace kve::tools
