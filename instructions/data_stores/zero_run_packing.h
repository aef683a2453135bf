// The zero-run packing of data-queue records: records that are mostly zero bytes shrink to a few
// bytes. The packed form is the unpacked length, then alternately the length of a run of zero
// bytes and the length and bytes of a literal run, every length an unsigned LEB128 number (7
// bits a byte, lowest group first). A single zero byte between non-zero bytes, and a zero byte
// at the very end, stay inside a literal run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kve {

// The packed form of the data; never more than data.size() + 11 bytes.
std::vector<std::uint8_t> PackZeroRuns(std::span<const std::uint8_t> data);

// Unpacks into out, which must hold the unpacked length exactly: that length, or 0 (out then
// holds whatever was written) when the packed form is empty, damaged, or of another length.
std::size_t UnpackZeroRuns(std::span<std::uint8_t> out, std::span<const std::uint8_t> packed);

}  // namespace kve
