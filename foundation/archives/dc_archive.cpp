#include "foundation/archives/dc_archive.h"

#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "foundation/archives/archive_format.h"
#include "foundation/archives/lookup_key.h"
#include "foundation/files/access_retry.h"
#include "foundation/files/dc_file.h"
#include "foundation/numeric/little_endian.h"
#include "foundation/text/text_conversion.h"

namespace kve {

bool DCArchive::CheckSignature(const std::uint8_t* header) {
  std::string_view signature(reinterpret_cast<const char*>(header), kArchiveSignatureSize);
  std::uint32_t count = ReadU32Le(header + kArchiveSignatureSize);
  return count - 1 < kDCArchiveMaxEntries &&
         (signature == kArc20Signature || signature == kArc20OtherSignature);
}

ResultCode DCArchive::LoadIndex(const char16_t* path) {
  DCLock guard(&lock_);
  return LoadIndexLocked(path ? std::u16string(path) : std::u16string());
}

ResultCode DCArchive::LoadIndexLocked(const std::u16string& path) {
  DCFile file;
  if (!file.OpenRead(path.c_str())) return kDCArchiveNotFound;
  platform::FileTime last_write = 0;
  if (!file.GetFileTime(nullptr, nullptr, &last_write)) return kDCArchiveOpenFailed;
  std::u16string key = WideLookupKey(path);
  if (key == path_key_ && last_write == last_write_) return kResultOk;

  std::uint8_t header[kArchiveHeaderSize];
  if (file.Read(header, sizeof header) != sizeof header || !CheckSignature(header)) {
    return kDCArchiveBadHeader;
  }
  const std::uint32_t count = ReadU32Le(header + kArchiveSignatureSize);
  std::vector<std::uint8_t> index(std::size_t{count} * kArc20EntrySize);
  if (file.Read(index.data(), static_cast<std::uint32_t>(index.size())) != index.size()) {
    return kDCArchiveShortRead;
  }
  std::map<std::u16string, std::uint64_t> names;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* entry = index.data() + std::size_t{i} * kArc20EntrySize;
    if (!std::memchr(entry, 0, kArc20NameSize)) return kDCArchiveBadHeader;
    // A name that does not convert cannot be asked for; it is left out.
    std::optional<std::u16string> name = ToWideString(reinterpret_cast<const char*>(entry));
    if (!name) continue;
    const std::uint64_t offset = ReadU32Le(entry + kArc20NameSize);
    const std::uint64_t size = ReadU32Le(entry + kArc20NameSize + 4);
    // A later entry of the same name replaces the earlier one.
    names[WideLookupKey(*name)] = offset | size << 32;
  }
  open_path_ = path;
  path_key_ = std::move(key);
  last_write_ = last_write;
  data_base_ = kArchiveHeaderSize + std::uint64_t{count} * kArc20EntrySize;
  names_ = std::move(names);
  return kResultOk;
}

ResultCode DCArchive::FindLocked(const char16_t* name, std::uint64_t* entry) {
  ResultCode code = LoadIndexLocked(open_path_);
  if (code != kResultOk) return code;
  if (!name) return kDCArchiveNotFound;
  auto found = names_.find(WideLookupKey(name));
  if (found == names_.end()) return kDCArchiveNotFound;
  *entry = found->second;
  return kResultOk;
}

ResultCode DCArchive::Exists(const char16_t* name) {
  DCLock guard(&lock_);
  std::uint64_t entry;
  return FindLocked(name, &entry);
}

ResultCode DCArchive::Open(DCArchive** archive, const char16_t* name) {
  ResultCode code = Exists(name);
  if (code == kResultOk && archive) *archive = this;
  return code;
}

ResultCode DCArchive::GetEntry(std::uint64_t* entry, const char16_t* name) {
  DCLock guard(&lock_);
  std::uint64_t found;
  ResultCode code = FindLocked(name, &found);
  if (code == kResultOk && entry) *entry = found;
  return code;
}

ResultCode DCArchive::GetSize(std::uint32_t* size, const char16_t* name) {
  std::uint64_t entry;
  ResultCode code = GetEntry(&entry, name);
  if (code == kResultOk && size) *size = static_cast<std::uint32_t>(entry >> 32);
  return code;
}

ResultCode DCArchive::Read(void* buffer, const char16_t* name, std::uint32_t offset,
                           std::uint32_t size) {
  std::uint64_t entry;
  std::u16string path;
  std::uint64_t data_base;
  {
    DCLock guard(&lock_);
    ResultCode code = FindLocked(name, &entry);
    if (code != kResultOk) return code;
    path = open_path_;
    data_base = data_base_;
  }
  DCFile file;
  switch (OpenReadWithRetry(file, path.c_str(), kDCArchiveOpenRetries)) {
    case RetryOpenResult::kOpened:
      break;
    case RetryOpenResult::kStillDenied:
      return kDCArchiveLocked;
    case RetryOpenResult::kFailed:
      return kDCArchiveOpenFailed;
  }
  const auto entry_offset = static_cast<std::uint32_t>(entry);
  const auto entry_size = static_cast<std::uint32_t>(entry >> 32);
  if (size == 0) size = entry_size;
  if (size > entry_size) return kDCArchiveSizePastEntry;
  if (std::uint64_t{offset} + size > entry_size) return kDCArchiveRangePastEntry;
  if (!file.Seek(data_base + entry_offset + offset) || file.Read(buffer, size) != size) {
    return kDCArchiveShortRead;
  }
  return kResultOk;
}

}  // namespace kve
