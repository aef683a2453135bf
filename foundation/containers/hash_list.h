// Installed game files are checked against the hash list "KVE.hvl", which gives each file an
// 8-byte digest. The digest finds damage; it protects nothing.
//
// List file (little-endian): 8-byte magic "TNZ_____" (64-byte entries) or "TNZ_V2__" (256-byte
// entries), 4 bytes not read, u32 entry count, then the entries: the file name NUL-terminated
// in Shift-JIS or UTF-8 (56 or 248 bytes), then the 8-byte digest. In memory the engine keeps
// one process-wide table of 256-byte records, whatever layout the file had.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "foundation/engine/result_code.h"

namespace kve::platform {
class File;
}

namespace kve {

// The digest, and the running state while it is computed: u32 s (little-endian) in bytes 0-3,
// then four byte accumulators. Start from all zeros.
using FileHash = std::array<std::uint8_t, 8>;

// For each byte c: s := s * 233 + c; byte 4 += s; byte 5 ^= s; byte 6 += c; byte 7 ^= c (each
// accumulator taking the low byte of s, all modulo 2^32 or 256).
void UpdateFileHash(FileHash& state, const void* bytes, std::size_t size);

// The digest of the whole file at a multibyte engine path (Shift-JIS or UTF-8). False, out
// untouched, when the file does not open or a read fails.
bool ComputeFileHash(FileHash& out, const char* path);

// The digest of an open file read from its position to its end through the buffer, one buffer's
// worth at a time. After each block, progress gets the block's index (from 0) and the count of
// blocks the file's size makes. A read that fails ends the file there: the digest covers what
// was read.
void ComputeFileDigest(FileHash& out, platform::File& file, std::span<char> buffer,
                       const std::function<void(std::uint64_t, std::uint64_t)>& progress);

inline constexpr std::size_t kHashListNameSize = 248;

struct HashListRecord {
  char name[kHashListNameSize];  // NUL-terminated, UTF-8 (see ReadHashList)
  FileHash digest;
};
static_assert(sizeof(HashListRecord) == 256);

inline constexpr ResultCode kHashListNotOpened = 0x80000001;
inline constexpr ResultCode kHashListBadHeader = 0x80000002;   // short header or unknown magic
inline constexpr ResultCode kHashListBadEntries = 0x80000003;  // cut short, or a name unended

// Reads the list at a multibyte engine path and, on success, makes it the table. Names are
// turned into UTF-8; one whose UTF-8 form would not fit its record stays as stored. An entry
// whose name has no terminator inside its field counts as damage. Any failure leaves the old
// table in place.
ResultCode ReadHashList(const char* path);

// The table: empty until a list has been read.
std::span<const HashListRecord> GetHashList();
// Empties the table (the installer does before reading a list and when it ends).
void FreeHashList();

}  // namespace kve
