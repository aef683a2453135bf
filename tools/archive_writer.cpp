/*
 * Gathers entries in memory and turns them into an archive of header, index and data. Add copies
 * the bytes and sets the entry's offset to the sum of the sizes before it; BuildIndex lays out the
 * header and the fixed-size index records, and Build and WriteFile put the data behind them in the
 * same order. Offsets count from the start of the data area, so they stay right when later entries
 * make the index longer.
 */
#include "tools/archive_writer.h"

#include <cstring>
#include <limits>

#include "foundation/archives/archive_format.h"
#include "foundation/numeric/little_endian.h"
#include "platform/files/file.h"

namespace kve::tools {

bool ArchiveWriter::Add(std::string_view name, std::span<const std::uint8_t> data,
                        std::uint64_t field104) {
  const std::size_t name_field =
      format_ == ArchiveFormat::kPackFile ? kPackFileNameSize : kArc20NameSize;
  // A name as long as the field is refused too, since one zero byte must remain as its terminator.
  if (name.empty() || name.size() >= name_field || name.find('\0') != std::string_view::npos) {
    return false;
  }
  constexpr std::uint64_t kLimit = std::numeric_limits<std::uint32_t>::max();
  // data_size_ is where this entry would start. Its end may lie past the 32-bit limit; then the
  // next Add fails.
  if (data.size() > kLimit || data_size_ > kLimit) return false;
  entries_.push_back(Entry{std::string(name), std::vector<std::uint8_t>(data.begin(), data.end()),
                           field104, static_cast<std::uint32_t>(data_size_)});
  data_size_ += data.size();
  return true;
}

bool ArchiveWriter::Add(std::string_view name, std::string_view data, std::uint64_t field104) {
  return Add(name, std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()),
             field104);
}

std::uint64_t ArchiveWriter::data_base() const {
  const std::size_t entry_size =
      format_ == ArchiveFormat::kPackFile ? kPackFileEntrySize : kArc20EntrySize;
  return kArchiveHeaderSize + entry_size * entries_.size();
}

std::vector<std::uint8_t> ArchiveWriter::BuildIndex() const {
  // The zeros are needed: only the bytes of each name are copied below, and the rest of its field
  // ends and pads it.
  std::vector<std::uint8_t> bytes(data_base(), 0);
  std::string_view signature = format_ == ArchiveFormat::kPackFile ? kPackFileSignature
                               : format_ == ArchiveFormat::kArc20  ? kArc20Signature
                                                                   : kArc20OtherSignature;
  std::memcpy(bytes.data(), signature.data(), kArchiveSignatureSize);
  WriteU32Le(&bytes[kArchiveSignatureSize], static_cast<std::uint32_t>(entries_.size()));
  std::uint8_t* p = bytes.data() + kArchiveHeaderSize;
  for (const Entry& entry : entries_) {
    std::memcpy(p, entry.name.data(), entry.name.size());
    if (format_ == ArchiveFormat::kPackFile) {
      WriteU32Le(p + kPackFileNameSize, entry.offset);
      WriteU32Le(p + kPackFileNameSize + 4, static_cast<std::uint32_t>(entry.data.size()));
      p += kPackFileEntrySize;
    } else {
      WriteU32Le(p + kArc20NameSize, entry.offset);
      WriteU32Le(p + kArc20NameSize + 4, static_cast<std::uint32_t>(entry.data.size()));
      // A 96-byte name field and two 4-byte numbers put this value at byte 104 of the entry.
      WriteU64Le(p + kArc20NameSize + 8, entry.field104);
      p += kArc20EntrySize;
    }
  }
  return bytes;
}

std::vector<std::uint8_t> ArchiveWriter::Build() const {
  std::vector<std::uint8_t> bytes = BuildIndex();
  bytes.reserve(bytes.size() + data_size_);
  for (const Entry& entry : entries_)
    bytes.insert(bytes.end(), entry.data.begin(), entry.data.end());
  return bytes;
}

bool ArchiveWriter::WriteFile(std::string_view engine_path) const {
  platform::FileResult<platform::File> file =
      platform::File::Open(engine_path, platform::OpenMode::kCreateAlways);
  if (!file) return false;
  std::vector<std::uint8_t> index = BuildIndex();
  if (!file->Write(index.data(), index.size())) return false;
  for (const Entry& entry : entries_) {
    if (!file->Write(entry.data.data(), entry.data.size())) return false;
  }
  // Closing can still report a write error, so its result decides whether the archive counts as
  // written.
  return static_cast<bool>(file->Close());
}

}  // namespace kve::tools
