// Loads arbitrary bytes as an archive, through the archive chain and through the archive
// reader, and reads every entry the index lists. The first byte chooses the signature put in
// front of the rest: none (the bytes as they are), "PackFile    ", "TALVEN ARC20" or
// "DORAPGGEFA10", so that the fuzzer spends its time on the indexes themselves.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/archives/archive_chain.h"
#include "foundation/archives/archive_format.h"
#include "foundation/archives/dc_archive.h"
#include "foundation/numeric/little_endian.h"
#include "foundation/text/text_conversion.h"
#include "platform/files/file.h"
#include "platform/files/file_system.h"

namespace {

// Entries are read whole up to this size; larger ones only in slices.
constexpr std::uint32_t kWholeReadLimit = 1 << 16;

const std::string& ArchivePath() {
  static const std::string path = [] {
    kve::platform::FileResult<std::string> made =
        kve::platform::CreateTempFile(kve::platform::GetTempFolder(), "arcfuzz");
    return made ? *made : std::string();
  }();
  return path;
}

void ReadThroughTheChain(const std::string& path) {
  kve::CArchive chain;
  std::vector<kve::ArchiveEntryRecord> records;
  if (chain.ChainCopyIndex(&records, path.c_str()) != kve::kResultOk) return;
  std::vector<std::uint8_t> buffer;
  for (const kve::ArchiveEntryRecord& record : records) {
    std::uint32_t size = chain.ChainGetEntrySize(path.c_str(), record.name);
    if (size >= 0x80000000u) continue;
    buffer.resize(std::min(size, kWholeReadLimit) + 1);
    if (size < kWholeReadLimit)
      (void)chain.ChainRead(buffer.data(), path.c_str(), record.name, 0, 0);
    if (size > 0) (void)chain.ChainRead(buffer.data(), path.c_str(), record.name, size - 1, 1);
    (void)chain.ChainRead(buffer.data(), path.c_str(), record.name, 0xFFFFFFFF, 2);
    (void)chain.ChainRead(buffer.data(), path.c_str(), record.name, size, 0);
    std::uint64_t field = 0;
    (void)chain.ChainGetEntryField104(&field, path.c_str(), record.name);
  }
}

void ReadThroughTheReader(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::optional<std::u16string> wide_path = kve::ToWideString(path.c_str());
  kve::DCArchive archive;
  if (!wide_path || archive.LoadIndex(wide_path->c_str()) != kve::kResultOk) return;
  const std::uint32_t count = kve::ReadU32Le(bytes.data() + kve::kArchiveSignatureSize);
  std::vector<std::uint8_t> buffer;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* entry = bytes.data() + kve::kArchiveHeaderSize + std::size_t{i} * 128;
    std::optional<std::u16string> name = kve::ToWideString(reinterpret_cast<const char*>(entry));
    std::uint32_t size = 0;
    if (!name || archive.GetSize(&size, name->c_str()) != kve::kResultOk) continue;
    buffer.resize(std::min(size, kWholeReadLimit) + 1);
    if (size < kWholeReadLimit) (void)archive.Read(buffer.data(), name->c_str(), 0, 0);
    if (size > 0) (void)archive.Read(buffer.data(), name->c_str(), size - 1, 1);
    (void)archive.Read(buffer.data(), name->c_str(), 0xFFFFFFFF, 2);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& path = ArchivePath();
  if (path.empty() || size == 0) return 0;
  static constexpr std::string_view kSignatures[] = {
      "", kve::kPackFileSignature, kve::kArc20Signature, kve::kArc20OtherSignature};
  std::string_view signature = kSignatures[data[0] % 4];
  std::vector<std::uint8_t> bytes(signature.begin(), signature.end());
  bytes.insert(bytes.end(), data + 1, data + size);
  {
    kve::platform::FileResult<kve::platform::File> file =
        kve::platform::File::Open(path, kve::platform::OpenMode::kCreateAlways);
    if (!file || !file->Write(bytes.data(), bytes.size())) return 0;
  }
  ReadThroughTheChain(path);
  // The reader has its own checks; it only sees what passed them, which bounds the entries
  // walked here to the index actually in the file.
  ReadThroughTheReader(path, bytes);
  // Made afresh for every input, so that no file stays behind when the run ends.
  (void)kve::platform::RemoveFile(path);
  return 0;
}
