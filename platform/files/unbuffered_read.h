// Reading the start of a file past the system's file cache, as a check that the bytes on the
// medium itself can be read.
#pragma once

#include <cstdint>
#include <vector>

#include <string_view>

#include "platform/files/file_error.h"

namespace kve::platform {

// The transfer unit: every direct read moves a multiple of it from an address aligned to it,
// which suits the logical block sizes in use (512 and 4096 bytes).
inline constexpr std::uint32_t kUnbufferedUnit = 4096;

// Reads the first size bytes of the file (0: the whole file) without the file cache. The
// transfer is the smallest unit x 2^k bytes not below the size; a file system that cannot read
// past the cache (tmpfs, some FUSE systems) is read the ordinary way. The result holds the
// bytes read, fewer than asked at the end of the file.
FileResult<std::vector<std::uint8_t>> ReadUnbuffered(std::string_view engine_path,
                                                     std::uint64_t size);

}  // namespace kve::platform
