// The encoding body of the bitmap instructions: a 24- or 32-bit bitmap written as a compressed
// picture file, lossless ("CompressedBG___" version 1, kind 0) or through the block transform at
// a quality (version 2, kind 1), into a caller's buffer. The raw picture the encoders read is
// built here too, and our picture tools build theirs the same way. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "foundation/engine/result_code.h"

namespace kve {

inline constexpr std::uint32_t kEncodeLossless = 0;
inline constexpr std::uint32_t kEncodeBlockTransform = 1;
// The most pixels a bitmap to encode may have.
inline constexpr std::uint64_t kMaxEncodedPixels = 0x400000;

inline constexpr ResultCode kEncodeTooManyPixels = 0x80000006;
inline constexpr ResultCode kEncodeNoMemory = 0x80000008;
inline constexpr ResultCode kEncodeBitmapMissing = 0x8000000A;
inline constexpr ResultCode kEncodeKindRefused = 0x80000017;
inline constexpr ResultCode kEncodeQualityRefused = 0x80000018;
inline constexpr ResultCode kEncodeCheckFailed = 0xFFFFFFFE;
inline constexpr ResultCode kEncodeFailed = 0xFFFFFFFF;

// The raw picture of a bitmap of format 1 or 2: its header (24 or 32 bits, packing 0, subtype =
// the format, no draw offset) and the pixels packed in 3 or 4 bytes. Nothing for another format,
// a side above 65535, a missing bitmap or no memory.
std::optional<std::vector<std::uint8_t>> BitmapToRawPicture(std::uint32_t bitmap);

// Encodes the bitmap: kind 0 lossless, kind 1 through the block transform at a quality of 0 to
// 100. 0 with the file's size in *out_size and, when a buffer is given (not null), the file in
// it. A buffer smaller than the file gets nothing, *out_size still tells the size, and the result
// is 0x80000008, so a caller asks once without a buffer and then again with one.
// Refusals: 0x8000000A missing; 0x80000006 more than 0x400000 pixels or a side above 65535;
// 0xFFFFFFFF format neither 1 nor 2 (these three write no size); 0x80000017 another kind and
// 0x80000018 a quality above 100 (*out_size = the pixel bytes); 0x80000008 no memory;
// 0xFFFFFFFE the block-transform encoder's check of its own output failed; 0xFFFFFFFF another
// encoder failure (*out_size = 0).
ResultCode EncodeBitmap(std::uint8_t* buffer, std::size_t buffer_size, std::uint32_t* out_size,
                        std::uint32_t bitmap, std::uint32_t kind, std::uint32_t quality);

}  // namespace kve
