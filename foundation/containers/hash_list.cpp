#include "foundation/containers/hash_list.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/containers/file_hash_forms.h"
#include "foundation/numeric/little_endian.h"
#include "foundation/text/text_conversion.h"
#include "platform/files/file.h"
#include "platform/system/processor.h"

namespace kve {
namespace {

constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kBlockSize = 65536;

constexpr std::size_t kHashGroup = 8;

using U8x8 = std::uint8_t __attribute__((vector_size(8)));
using U16x8 = std::uint16_t __attribute__((vector_size(16)));

constexpr std::uint32_t HashPower(int n) {
  std::uint32_t power = 1;
  for (int i = 0; i < n; ++i) power *= 233u;
  return power;
}

constexpr std::uint16_t Low16(std::uint32_t value) { return static_cast<std::uint16_t>(value); }

// c0 * 233^7 + c1 * 233^6 + ... + c7 (mod 2^32) for the bytes c0..c7 of a little-endian word:
// pairs in 16-bit lanes, then pairs of pairs in 32-bit lanes, none of which can carry into the
// next lane.
inline std::uint32_t GroupPolynomial(std::uint64_t word) {
  constexpr std::uint64_t kByteLanes = 0x00FF00FF00FF00FFull;
  constexpr std::uint64_t kPairLanes = 0x0000FFFF0000FFFFull;
  const std::uint64_t pairs = (word & kByteLanes) * 233u + ((word >> 8) & kByteLanes);
  const std::uint64_t quads = (pairs & kPairLanes) * HashPower(2) + ((pairs >> 16) & kPairLanes);
  return static_cast<std::uint32_t>(quads) * HashPower(4) + static_cast<std::uint32_t>(quads >> 32);
}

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

bool FileHashAvx2Usable() {
  // Leaf 7's EBX bit 5; the 128- and 256-bit register halves in the saved state.
  constexpr std::uint32_t kAvx2 = 1u << 5;
  constexpr std::uint64_t kVectorState = 0x6;
  platform::CpuidRegisters basic;
  platform::CpuidRegisters extended;
  if (!platform::ReadCpuid(0, 0, basic) || basic.eax < 7) return false;
  platform::ReadCpuid(7, 0, extended);
  return (extended.ebx & kAvx2) != 0 &&
         (platform::ReadSavedStateMask() & kVectorState) == kVectorState;
}

void UpdateFileHash(FileHash& state, const void* bytes, std::size_t size) {
  static const bool avx2 = FileHashAvx2Usable();
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  if (avx2) {
    const std::size_t taken = UpdateFileHashAvx2(state, p, size);
    p += taken;
    size -= taken;
  }
  UpdateFileHashInGroups(state, p, size);
}

void UpdateFileHashInGroups(FileHash& state, const std::uint8_t* p, std::size_t size) {
  std::uint32_t s =
      state[0] | (state[1] << 8) | (state[2] << 16) | (static_cast<std::uint32_t>(state[3]) << 24);
  std::uint8_t b0 = state[4], b1 = state[5], b2 = state[6], b3 = state[7];
  // Eight bytes at a time. Where s0 is s before a group, s after its byte i is
  // 233^(i+1) * s0 + L(i), L(i) being the group's bytes 0..i taken as a polynomial in 233. The
  // low bytes of those eight values (all the accumulators need) come from 16-bit lanes: L by a
  // prefix scan, then one multiply-add with s0. The whole s moves on once per group, so the
  // multiply that each byte waited for in turn no longer holds the next byte up.
  if (const std::size_t groups = size / kHashGroup; groups > 0) {
    const U16x8 zero{};
    const U16x8 lane_powers{Low16(HashPower(1)), Low16(HashPower(2)), Low16(HashPower(3)),
                            Low16(HashPower(4)), Low16(HashPower(5)), Low16(HashPower(6)),
                            Low16(HashPower(7)), Low16(HashPower(8))};
    U16x8 sum_s{}, xor_s{}, sum_c{}, xor_c{};
    for (std::size_t group = 0; group < groups; ++group, p += kHashGroup) {
      U8x8 raw;
      std::memcpy(&raw, p, sizeof raw);
      const U16x8 c = __builtin_convertvector(raw, U16x8);
      U16x8 l = c;
      l += Low16(HashPower(1)) * __builtin_shufflevector(l, zero, 8, 0, 1, 2, 3, 4, 5, 6);
      l += Low16(HashPower(2)) * __builtin_shufflevector(l, zero, 8, 8, 0, 1, 2, 3, 4, 5);
      l += Low16(HashPower(4)) * __builtin_shufflevector(l, zero, 8, 8, 8, 8, 0, 1, 2, 3);
      const U16x8 lows = l + lane_powers * Low16(s);
      sum_s += lows;
      xor_s ^= lows;
      sum_c += c;
      xor_c ^= c;
      s = s * HashPower(8) + GroupPolynomial(ReadU64Le(p));
    }
    for (int lane = 0; lane < 8; ++lane) {
      b0 = static_cast<std::uint8_t>(b0 + sum_s[lane]);
      b1 = static_cast<std::uint8_t>(b1 ^ xor_s[lane]);
      b2 = static_cast<std::uint8_t>(b2 + sum_c[lane]);
      b3 = static_cast<std::uint8_t>(b3 ^ xor_c[lane]);
    }
  }
  for (std::size_t i = 0; i < size % kHashGroup; ++i) {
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
