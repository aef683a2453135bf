/*
 * Serves reads from one archive by name, rechecking the file on disc when needed. Lookups pass
 * through FindLocked, which calls LoadIndexLocked if there is no open file or the watch reports a
 * change, and then consults the name table. Path, time, data base, names and open file describe
 * one state of the archive and are replaced together under the lock after a full load. Read copies
 * what it needs under that lock and does its file access after letting it go.
 */
#include "foundation/archives/dc_archive.h"

#include <cstring>
#include <optional>
#include <vector>

#include "foundation/archives/archive_format.h"
#include "foundation/archives/archive_hold.h"
#include "foundation/archives/lookup_key.h"
#include "foundation/numeric/little_endian.h"
#include "foundation/text/text_conversion.h"

namespace kve {

bool DCArchive::CheckSignature(const std::uint8_t* header) {
  std::string_view signature(reinterpret_cast<const char*>(header), kArchiveSignatureSize);
  std::uint32_t count = ReadU32Le(header + kArchiveSignatureSize);
  // The subtraction tests both ends at once: 0 wraps to 0xFFFFFFFF and is refused, 65536 becomes
  // 65535 and passes, 65537 becomes 65536 and is refused.
  return count - 1 < kDCArchiveMaxEntries &&
         (signature == kArc20Signature || signature == kArc20OtherSignature);
}

ResultCode DCArchive::LoadIndex(const char16_t* path) {
  DCLock guard(&lock_);
  return LoadIndexLocked(path ? std::u16string(path) : std::u16string());
}

ResultCode DCArchive::LoadIndexLocked(const std::u16string& path) {
  // The watch goes first, so that a change made while the file is examined is noticed too. Until
  // an examination succeeds there is no watch, and every call examines the file again.
  std::optional<std::string> utf8 = ToMultiByteString(path.c_str(), kEncodingUtf8);
  if (utf8 && IsArchivePathHeld(*utf8)) {
    // Dropping the file also makes FindLocked come back here on its next call, so the archive is
    // loaded again once the hold has gone.
    CloseFile();
    return kDCArchiveNotFound;
  }
  if (!utf8 || !watch_.Watch(*utf8)) watch_.Stop();
  ResultCode code = kResultOk;
  auto file = std::make_shared<DCFile>();
  platform::FileTime last_write = 0;
  if (!file->OpenRead(path.c_str())) {
    code = kDCArchiveNotFound;
  } else if (!file->GetFileTime(nullptr, nullptr, &last_write)) {
    code = kDCArchiveOpenFailed;
  }
  if (code != kResultOk) {
    watch_.Stop();
    return code;
  }
  std::u16string key = WideLookupKey(path);
  // The test for an open file forces a full reload after CloseFile, even if path and time still
  // match.
  if (key == path_key_ && last_write == last_write_ && file_ != nullptr) {
    // The index is current; the file may still have been replaced under the same time.
    file_ = std::move(file);
    return kResultOk;
  }

  std::uint8_t header[kArchiveHeaderSize];
  std::vector<std::uint8_t> index;
  if (file->Read(header, sizeof header) != sizeof header || !CheckSignature(header)) {
    code = kDCArchiveBadHeader;
  } else {
    // CheckSignature has limited the count, so this asks for at most 65536 * 128 bytes, which is 8
    // MiB.
    index.resize(std::size_t{ReadU32Le(header + kArchiveSignatureSize)} * kArc20EntrySize);
    if (file->Read(index.data(), static_cast<std::uint32_t>(index.size())) != index.size()) {
      code = kDCArchiveShortRead;
    }
  }
  // The new table is built apart from names_, so an entry that fails halfway leaves the loaded one
  // intact.
  NameTable names;
  const std::size_t count = index.size() / kArc20EntrySize;
  names.Reserve(count);
  for (std::size_t i = 0; code == kResultOk && i < count; ++i) {
    const std::uint8_t* entry = index.data() + i * kArc20EntrySize;
    if (!std::memchr(entry, 0, kArc20NameSize)) {
      code = kDCArchiveBadHeader;
      break;
    }
    // A name that does not convert cannot be asked for; it is left out.
    std::optional<std::u16string> name = ToWideString(reinterpret_cast<const char*>(entry));
    if (!name) continue;
    const std::uint64_t offset = ReadU32Le(entry + kArc20NameSize);
    const std::uint64_t size = ReadU32Le(entry + kArc20NameSize + 4);
    // Of entries of one name the first wins, as in the archive chain.
    names.Add(*name, offset | size << 32);
  }
  if (code != kResultOk) {
    watch_.Stop();
    return code;
  }
  open_path_ = path;
  path_key_ = std::move(key);
  last_write_ = last_write;
  data_base_ = kArchiveHeaderSize + std::uint64_t{count} * kArc20EntrySize;
  names_ = std::move(names);
  file_ = std::move(file);
  return kResultOk;
}

void DCArchive::CloseFile() {
  watch_.Stop();
  // This gives up only the reader's own share; a Read that has already copied the pointer finishes
  // on the open file.
  file_.reset();
}

void DCArchive::ReleaseIfHeld() {
  DCLock guard(&lock_);
  std::optional<std::string> utf8 = ToMultiByteString(open_path_.c_str(), kEncodingUtf8);
  if (file_ && utf8 && IsArchivePathHeld(*utf8)) CloseFile();
}

// The caller must hold the lock. The index is refreshed even for a null name, so a load error
// takes precedence over the not-found answer.
ResultCode DCArchive::FindLocked(const char16_t* name, std::uint64_t* entry) {
  if (file_ == nullptr || watch_.TakeChange()) {
    ResultCode code = LoadIndexLocked(open_path_);
    if (code != kResultOk) return code;
  }
  if (!name) return kDCArchiveNotFound;
  std::optional<std::uint64_t> found = names_.Find(name);
  if (!found) return kDCArchiveNotFound;
  *entry = *found;
  return kResultOk;
}

ResultCode DCArchive::Exists(const char16_t* name) {
  DCLock guard(&lock_);
  std::uint64_t entry;
  return FindLocked(name, &entry);
}

// No reference is counted and no ownership passes: the caller gets this same object and must not
// use it beyond its life.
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
  std::uint64_t data_base;
  std::shared_ptr<const DCFile> file;
  {
    DCLock guard(&lock_);
    ResultCode code = FindLocked(name, &entry);
    if (code != kResultOk) return code;
    data_base = data_base_;
    // Entry, data base and file are taken under one lock, so they belong to the same load even if
    // another thread reloads the archive during the read.
    file = file_;
  }
  const auto entry_offset = static_cast<std::uint32_t>(entry);
  const auto entry_size = static_cast<std::uint32_t>(entry >> 32);
  if (size == 0) size = entry_size;
  if (size > entry_size) return kDCArchiveSizePastEntry;
  // The sum is made in 64 bits so that a large offset cannot wrap round. In an entry of 100 bytes,
  // offset 40 with size 60 passes, while size 61 is refused here and size 101 by the check before.
  if (std::uint64_t{offset} + size > entry_size) return kDCArchiveRangePastEntry;
  if (file->ReadAt(data_base + entry_offset + offset, buffer, size) != size) {
    return kDCArchiveShortRead;
  }
  return kResultOk;
}

}  // namespace kve
