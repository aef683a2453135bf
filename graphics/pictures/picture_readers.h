// Loading a picture held in memory into a numbered bitmap: a raw picture, an uncompressed
// Windows BMP, or either of the two by the loaders' rule (BMP first; a file that is not a BMP is
// taken as a raw picture). The readers touch only their arguments and the bitmap table; a picture
// they refuse leaves the bitmap as it was (only a failure to make the new bitmap empties it).
#pragma once

#include <cstdint>
#include <span>

#include "foundation/engine/result_code.h"

namespace kve {

// LoadRawPicture results.
inline constexpr std::uint32_t kRawPictureLoaded = 0;
inline constexpr std::uint32_t kRawPictureUnsupported = 1;  // depth, packing, or bytes missing
inline constexpr std::uint32_t kRawPictureNoBitmap = 2;     // the bitmap could not be made

// LoadBmpPicture results.
inline constexpr ResultCode kBmpNotBmp = 0x80000001;
inline constexpr ResultCode kBmpInfoHeaderSize = 0x80000002;
inline constexpr ResultCode kBmpPlanes = 0x80000003;
inline constexpr ResultCode kBmpBitCount = 0x80000004;
inline constexpr ResultCode kBmpCompressed = 0x80000005;
inline constexpr ResultCode kBmpBadSize = 0x80000006;  // zero width or height, or data missing
inline constexpr ResultCode kBmpNoBitmap = 0x80000007;

// The loaders' codes for the raw-picture results 1 and 2.
inline constexpr ResultCode kPictureUnsupported = 0x80000004;
inline constexpr ResultCode kPictureNoBitmap = 0x80000008;

// Loads a raw picture (plain or delta planes) with its draw offset when its header has one.
// Pictures above 0x4000000 pixels give 2 before anything is allocated.
std::uint32_t LoadRawPicture(std::uint32_t bitmap, std::span<const std::uint8_t> picture);

// Loads a BMP of 8, 16, 24 or 32 bits (as formats 3, 0, 7 and 2; the palette of 8-bit images is
// dropped and the indices kept), checking in this order: "BM", a 40-byte information header, 1
// plane, the bit count, no compression, width and height not 0 (or, before these, a file
// shorter than its headers: 0x80000006), then the size (height read unsigned, so top-down
// images are too large), then that the rows lie within the data.
ResultCode LoadBmpPicture(std::uint32_t bitmap, std::span<const std::uint8_t> image);

// LoadBmpPicture; on 0x80000001 LoadRawPicture, whose results 1 and 2 become 0x80000004 and
// 0x80000008.
ResultCode LoadPictureBytes(std::uint32_t bitmap, std::span<const std::uint8_t> data);

}  // namespace kve
