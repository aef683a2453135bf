/*
 * Turns the on-disc index of either archive form into one in-memory ArchiveIndex. The path is
 * converted and the file opened, the header picks the entry layout, and ReadEntries then checks
 * the index size, reads the whole index in one go and fills the records and the key table side by
 * side. The header must be read first, because the entries are taken from where that read leaves
 * the file. The result is handed over once everything has succeeded, so a failure leaves the
 * caller's pointers as they were.
 */
#include "foundation/archives/archive_index.h"

#include <cstring>
#include <limits>
#include <new>
#include <optional>

#include "foundation/archives/archive_chain.h"
#include "foundation/archives/lookup_key.h"
#include "foundation/files/file_dx.h"
#include "foundation/numeric/little_endian.h"
#include "foundation/text/text_conversion.h"

namespace kve {
namespace {

// The longest prefix of the key that fits the record's name field, ending on a whole character.
void CopyNameField(char (&field)[kArc20NameSize], const std::string& key) {
  const EncodingCode encoding = DetectUtf8(key.c_str());
  const char* p = key.c_str();
  std::size_t length = 0;
  while (p[length] != '\0') {
    std::size_t step = NextCharCode(nullptr, nullptr, p + length,
                                    encoding == kEncodingUtf8 ? kEncodingUtf8 : kEncodingShiftJis);
    // Stopping at 96 rather than past it leaves room for the NUL that the memset supplies. With 94
    // bytes taken and a three-byte character next, 97 is too long, so the name ends at 94 instead
    // of in the middle of that character.
    if (step == 0 || length + step >= kArc20NameSize) break;
    length += step;
  }
  std::memset(field, 0, sizeof field);
  std::memcpy(field, p, length);
}

bool HasTerminator(const std::uint8_t* name, std::size_t field_size) {
  return std::memchr(name, 0, field_size) != nullptr;
}

ResultCode ReadEntries(CFileDX& file, std::uint32_t count, bool pack_file, ArchiveIndex& index) {
  const std::size_t entry_size = pack_file ? kPackFileEntrySize : kArc20EntrySize;
  const std::size_t name_size = pack_file ? kPackFileNameSize : kArc20NameSize;
  // Computed in 64 bits, because a large count times 128 would overflow 32. Three PackFile entries
  // give 16 + 3 * 32 = 112, which is also where the data area starts.
  const std::uint64_t index_end = kArchiveHeaderSize + std::uint64_t{entry_size} * count;
  // The index must lie inside the file, which also bounds what a hostile count can allocate.
  if (index_end > file.GetSize() || index_end > std::numeric_limits<std::uint32_t>::max()) {
    return kArchiveBadIndex;
  }
  std::vector<std::uint8_t> bytes;
  try {
    bytes.resize(index_end - kArchiveHeaderSize);
    index.records.resize(count);
    index.first_by_key.Reserve(count);
  } catch (const std::bad_alloc&) {
    return kArchiveBadIndex;
  }
  // The cast loses nothing, as index_end was checked against the 32-bit limit above.
  const auto size = static_cast<std::uint32_t>(bytes.size());
  if (file.Read(bytes.data(), size) != size) return kArchiveBadIndex;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* entry = bytes.data() + std::size_t{i} * entry_size;
    // This has to come before the key is made, since Utf8LookupKey reads up to the NUL and would
    // otherwise run on into the following bytes.
    if (!HasTerminator(entry, name_size)) return kArchiveBadIndex;
    ArchiveEntryRecord& record = index.records[i];
    std::memset(&record, 0, sizeof record);
    record.offset = ReadU32Le(entry + name_size);
    record.size = ReadU32Le(entry + name_size + 4);
    // PackFile entries end after the size, so their records keep the zeros of the memset in the
    // remaining fields.
    if (!pack_file) {
      record.field104 = ReadU64Le(entry + name_size + 8);
      std::memcpy(record.reserved, entry + name_size + 16, sizeof record.reserved);
    }
    std::string key = Utf8LookupKey(reinterpret_cast<const char*>(entry));
    CopyNameField(record.name, key);
    // The table gets the whole key, not the cut name field, so long names that differ only near
    // their end stay apart.
    index.first_by_key.Add(key, i);
  }
  index.data_base = static_cast<std::uint32_t>(index_end);
  return kResultOk;
}

}  // namespace

// The pointer leads into records, so the caller must keep its share of the index for as long as it
// uses the record.
const ArchiveEntryRecord* ArchiveIndex::Find(std::string_view key) const {
  const std::optional<std::uint64_t> found = first_by_key.Find(key);
  return found ? &records[*found] : nullptr;
}

ResultCode ReadArchiveIndex(const char* path, std::shared_ptr<const ArchiveIndex>* index,
                            std::shared_ptr<CFileDX>* file) {
  std::optional<std::string> utf8 = path ? ConvertToCodePage(path, kEncodingUtf8) : std::nullopt;
  std::optional<std::u16string> wide = utf8 ? ToWideString(utf8->c_str()) : std::nullopt;
  auto opened = std::make_shared<CFileDX>();
  if (!wide || !opened->OpenReadW(wide->c_str())) return kArchiveIndexNotOpened;
  ResultCode code = ReadArchiveIndexFrom(*opened, path, index);
  if (code == kResultOk && file) *file = std::move(opened);
  return code;
}

ResultCode ReadArchiveIndexFrom(CFileDX& file, const char* path,
                                std::shared_ptr<const ArchiveIndex>* index) {
  std::optional<std::string> utf8 = path ? ConvertToCodePage(path, kEncodingUtf8) : std::nullopt;
  std::optional<std::u16string> wide = utf8 ? ToWideString(utf8->c_str()) : std::nullopt;
  if (!wide) return kArchiveIndexNotOpened;
  std::uint8_t header[kArchiveHeaderSize];
  if (file.Read(header, sizeof header) != sizeof header) return kArchiveBadIndex;
  std::string_view signature(reinterpret_cast<const char*>(header), kArchiveSignatureSize);
  bool pack_file = signature == kPackFileSignature;
  if (!pack_file && signature != kArc20Signature && signature != kArc20OtherSignature) {
    return kArchiveBadIndex;
  }
  auto loaded = std::make_shared<ArchiveIndex>();
  ResultCode code =
      ReadEntries(file, ReadU32Le(header + kArchiveSignatureSize), pack_file, *loaded);
  if (code != kResultOk) return code;
  loaded->open_path = std::move(*utf8);
  loaded->open_path_wide = std::move(*wide);
  *index = std::move(loaded);
  return kResultOk;
}

}  // namespace kve
