#include "foundation/containers/hash_list.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/text/text_conversion.h"
#include "platform/files/file.h"

namespace kve {
namespace {

constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kBlockSize = 65536;

struct Layout {
  char magic[9];
  std::size_t entry_size;
  std::size_t name_size;
};
constexpr Layout kLayouts[] = {{"TNZ_____", 64, 56}, {"TNZ_V2__", 256, kHashListNameSize}};

std::vector<HashListRecord>& Table() {
  static std::vector<HashListRecord> table;
  return table;
}

std::optional<platform::File> OpenForReading(const char* path) {
  const std::optional<std::string> utf8 = ConvertToCodePage(path, kEncodingUtf8);
  if (!utf8) return std::nullopt;
  platform::FileResult<platform::File> file =
      platform::File::Open(*utf8, platform::OpenMode::kRead);
  if (!file) return std::nullopt;
  return std::move(*file);
}

// Fills the buffer; false when the file ends first or a read fails.
bool ReadExactly(platform::File& file, void* buffer, std::size_t size) {
  auto* out = static_cast<char*>(buffer);
  while (size > 0) {
    const platform::FileResult<std::size_t> read = file.Read(out, size);
    if (!read || *read == 0) return false;
    out += *read;
    size -= *read;
  }
  return true;
}

// The record for one entry of the file; nullopt when the name fills its field unended.
std::optional<HashListRecord> MakeRecord(const char* entry, const Layout& layout) {
  if (std::memchr(entry, '\0', layout.name_size) == nullptr) return std::nullopt;
  HashListRecord record{};
  std::optional<std::string> name = ConvertToCodePage(entry, kEncodingUtf8);
  if (!name || name->size() >= kHashListNameSize) name = std::string(entry);
  std::memcpy(record.name, name->c_str(), name->size() + 1);
  std::memcpy(record.digest.data(), entry + layout.name_size, record.digest.size());
  return record;
}

}  // namespace

void UpdateFileHash(FileHash& state, const void* bytes, std::size_t size) {
  std::uint32_t s =
      state[0] | (state[1] << 8) | (state[2] << 16) | (static_cast<std::uint32_t>(state[3]) << 24);
  std::uint8_t b0 = state[4], b1 = state[5], b2 = state[6], b3 = state[7];
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t c = p[i];
    s = s * 233u + c;
    b0 = static_cast<std::uint8_t>(b0 + s);
    b1 = static_cast<std::uint8_t>(b1 ^ s);
    b2 = static_cast<std::uint8_t>(b2 + c);
    b3 = static_cast<std::uint8_t>(b3 ^ c);
  }
  state = {static_cast<std::uint8_t>(s),
           static_cast<std::uint8_t>(s >> 8),
           static_cast<std::uint8_t>(s >> 16),
           static_cast<std::uint8_t>(s >> 24),
           b0,
           b1,
           b2,
           b3};
}

bool ComputeFileHash(FileHash& out, const char* path) {
  std::optional<platform::File> file = OpenForReading(path);
  if (!file) return false;
  FileHash state{};
  std::vector<char> block(kBlockSize);
  for (;;) {
    const platform::FileResult<std::size_t> read = file->Read(block.data(), block.size());
    if (!read) return false;
    if (*read == 0) break;
    UpdateFileHash(state, block.data(), *read);
  }
  out = state;
  return true;
}

void ComputeFileDigest(FileHash& out, platform::File& file, std::span<char> buffer,
                       const std::function<void(std::uint64_t, std::uint64_t)>& progress) {
  const platform::FileResult<std::uint64_t> size = file.Size();
  const std::uint64_t blocks = size ? (*size + buffer.size() - 1) / buffer.size() : 0;
  FileHash state{};
  bool more = true;
  for (std::uint64_t index = 0; more; ++index) {
    std::size_t filled = 0;
    while (filled < buffer.size()) {
      const platform::FileResult<std::size_t> read =
          file.Read(buffer.data() + filled, buffer.size() - filled);
      if (!read || *read == 0) {
        more = false;
        break;
      }
      filled += *read;
    }
    if (filled == 0) break;
    UpdateFileHash(state, buffer.data(), filled);
    progress(index, std::max(blocks, index + 1));
  }
  out = state;
}

ResultCode ReadHashList(const char* path) {
  std::optional<platform::File> file = OpenForReading(path);
  if (!file) return kHashListNotOpened;

  unsigned char header[kHeaderSize];
  if (!ReadExactly(*file, header, sizeof header)) return kHashListBadHeader;
  const Layout* layout = std::find_if(std::begin(kLayouts), std::end(kLayouts), [&](auto& l) {
    return std::memcmp(header, l.magic, 8) == 0;
  });
  if (layout == std::end(kLayouts)) return kHashListBadHeader;
  const std::uint32_t count = header[12] | (header[13] << 8) | (header[14] << 16) |
                              (static_cast<std::uint32_t>(header[15]) << 24);

  // Compared with the file's size first, so a forged count allocates nothing.
  const std::uint64_t entries_size = std::uint64_t{count} * layout->entry_size;
  const platform::FileResult<std::uint64_t> file_size = file->Size();
  if (!file_size || *file_size < kHeaderSize + entries_size) return kHashListBadEntries;
  std::vector<char> entries(entries_size);
  if (!ReadExactly(*file, entries.data(), entries.size())) return kHashListBadEntries;

  std::vector<HashListRecord> records;
  records.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::optional<HashListRecord> record =
        MakeRecord(entries.data() + i * layout->entry_size, *layout);
    if (!record) return kHashListBadEntries;
    records.push_back(*record);
  }
  Table() = std::move(records);
  return kResultOk;
}

std::span<const HashListRecord> GetHashList() { return Table(); }

void FreeHashList() {
  Table().clear();
  Table().shrink_to_fit();
}

}  // namespace kve
