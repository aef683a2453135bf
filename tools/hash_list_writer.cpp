/*
 * Lays a hash list out in memory and writes it to a file in one piece: a 16-byte header of magic,
 * zero and entry count, then fixed-size entries of name field and digest. The bytes are built
 * before the file is opened, so a refused name leaves an existing list untouched.
 */
#include "tools/hash_list_writer.h"

#include <algorithm>
#include <cstring>

#include "platform/files/file.h"

namespace kve::tools {
namespace {

void AppendU32(std::vector<unsigned char>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

}  // namespace

std::optional<std::vector<unsigned char>> BuildHashList(std::span<const HashListEntry> entries,
                                                        HashListLayout layout) {
  const bool v1 = layout == HashListLayout::kVersion1;
  const std::size_t entry_size = v1 ? 64 : 256;
  const std::size_t name_size = entry_size - 8;
  const char* magic = v1 ? "TNZ_____" : "TNZ_V2__";

  std::vector<unsigned char> out(magic, magic + 8);
  AppendU32(out, 0);
  AppendU32(out, static_cast<std::uint32_t>(entries.size()));
  for (const HashListEntry& entry : entries) {
    // A name needs room for its terminator, so a 56-byte field takes 55 bytes. A zero inside the
    // name would end it early for a reader.
    if (entry.name.size() >= name_size || entry.name.find('\0') != std::string::npos) {
      return std::nullopt;
    }
    const std::size_t start = out.size();
    // The zero fill supplies the terminator and padding; start is an offset because growing can
    // move the storage.
    out.resize(start + entry_size, 0);
    std::memcpy(out.data() + start, entry.name.data(), entry.name.size());
    std::copy(entry.digest.begin(), entry.digest.end(), out.begin() + start + name_size);
  }
  return out;
}

bool WriteHashList(std::string_view path, std::span<const HashListEntry> entries,
                   HashListLayout layout) {
  const std::optional<std::vector<unsigned char>> bytes = BuildHashList(entries, layout);
  if (!bytes) return false;
  platform::FileResult<platform::File> file =
      platform::File::Open(path, platform::OpenMode::kCreateAlways);
  if (!file) return false;
  return file->Write(bytes->data(), bytes->size()) && file->Close();
}

std::optional<HashListEntry> HashFileEntry(std::string_view folder, std::string_view name) {
  HashListEntry entry{std::string(name), {}};
  // No separator is added, so folder must already end in one.
  const std::string path = std::string(folder) + entry.name;
  if (!ComputeFileHash(entry.digest, path.c_str())) return std::nullopt;
  return entry;
}

}  // namespace kve::tools
