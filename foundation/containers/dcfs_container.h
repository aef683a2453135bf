// "DCFS FORMAT 1.00": N records ("frames") of the same size S stored as the first frame whole and
// every later frame as alternating runs of bytes unchanged from, and changed against, the frame
// before it. Scripts keep arrays of structures this way.
//
// Layout (little-endian): the 16 signature characters without a terminator, u32 S, u32 N,
// frame 0, then per later frame its run lengths in LEB128, starting with an unchanged run
// (possibly of length 0); a changed run's length is followed by its bytes. A frame's lengths add
// up to exactly S.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "foundation/engine/result_code.h"

namespace kve {

inline constexpr char kDcfsSignature[16] = {'D', 'C', 'F', 'S', ' ', 'F', 'O', 'R',
                                            'M', 'A', 'T', ' ', '1', '.', '0', '0'};
inline constexpr std::size_t kDcfsHeaderSize = 24;

inline constexpr ResultCode kDcfsNoFrames = 0x80000001;
inline constexpr ResultCode kDcfsEmptyFrames = 0x80000002;
inline constexpr ResultCode kDcfsWrongSignature = 0x80000003;
// S or N is 0, a frame's runs do not add up to S, or the runs reach past the container.
inline constexpr ResultCode kDcfsBadStructure = 0x80000004;
// The output cannot hold S x N bytes.
inline constexpr ResultCode kDcfsOutputTooSmall = 0x80000005;
// The encoder's buffers are too small, or decoding its result did not give the frames back.
inline constexpr ResultCode kDcfsFailed = 0xFFFFFFFF;

// The container size that encoding S x N bytes never exceeds: the whole first frame, and at most
// 3 bytes for every 2 of each later frame plus 2 for the runs' odd ends.
std::uint64_t DcfsEncodeBound(std::uint32_t frame_size, std::uint32_t frame_count);

// Encodes frame_count frames of frame_size bytes from frames into container, then decodes the
// result and compares it with the frames. On success sets container_size.
ResultCode DcfsEncode(std::span<std::uint8_t> container, std::size_t& container_size,
                      std::span<const std::uint8_t> frames, std::uint32_t frame_size,
                      std::uint32_t frame_count);

// Decodes a container into frames, which must hold S x N bytes.
ResultCode DcfsDecode(std::span<std::uint8_t> frames, std::span<const std::uint8_t> container);

}  // namespace kve
