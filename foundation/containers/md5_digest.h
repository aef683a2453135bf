// The MD5 message digest of RFC 1321, which scripts take of blocks of their memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kve {

// Writes the 16-byte digest of size bytes at data, in the RFC's byte order. Works block by
// block, so any size works and nothing is allocated.
void Md5Digest(std::span<std::uint8_t, 16> out, const void* data, std::size_t size);

}  // namespace kve
