// The archive file format: a 16-byte header (a 12-byte signature and the entry count), an index
// of fixed-size entries, then the data area. "PackFile    " archives have 32-byte entries with
// 16-byte names; "TALVEN ARC20" archives (also signed "DORAPGGEFA10") have 128-byte entries with
// 96-byte names. Offsets in an entry count from the start of the data area, which follows the
// index. All numbers are little-endian.
//
// ArchiveEntryRecord is the 128-byte entry as the engine keeps it in memory, whatever the form of
// the archive's own index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kve {

inline constexpr std::string_view kPackFileSignature = "PackFile    ";
inline constexpr std::string_view kArc20Signature = "TALVEN ARC20";
inline constexpr std::string_view kArc20OtherSignature = "DORAPGGEFA10";

inline constexpr std::size_t kArchiveSignatureSize = 12;
inline constexpr std::size_t kArchiveHeaderSize = 16;  // signature, then u32 entry count
inline constexpr std::size_t kPackFileEntrySize = 32;
inline constexpr std::size_t kPackFileNameSize = 16;  // NUL-terminated; u32 offset, u32 size follow
inline constexpr std::size_t kArc20EntrySize = 128;
inline constexpr std::size_t kArc20NameSize =
    96;  // NUL-terminated; u32 offset, u32 size, u64 follow

struct ArchiveEntryRecord {
  char name[kArc20NameSize];  // NUL-terminated
  std::uint32_t offset;       // from the start of the data area
  std::uint32_t size;
  std::uint64_t field104;  // handed on with a loaded file, never interpreted by the engine
  std::uint8_t reserved[16];
};
static_assert(sizeof(ArchiveEntryRecord) == kArc20EntrySize);

}  // namespace kve
