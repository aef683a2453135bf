// "CompressedBG___" pictures, version 1: the engine's lossless compressed picture files. After
// the 16-byte signature and the picture's RawPictureHeader come the number of coded symbols,
// the key of the table scrambler, the table's length, its sum and XOR before scrambling and the
// version (1, then 0). The scrambled table holds the 256 symbol counts as base-128 numbers;
// the Huffman-coded symbols follow it. The symbols form a zero-run stream of the predictor's
// differences of the picture's bytes.
//
// Both directions are plain functions of their arguments and may run on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "foundation/engine/result_code.h"
#include "graphics/pictures/picture_predictor.h"
#include "graphics/pictures/raw_picture.h"

namespace kve {

inline constexpr std::size_t kCompressedPictureHeaderSize = 48;

inline constexpr ResultCode kCompressedInvalidHeader = 0x80000001;
inline constexpr ResultCode kCompressedNotEncodable = 0x80000002;
inline constexpr ResultCode kCompressedWrongSignature = 0x80000003;
inline constexpr ResultCode kCompressedDamaged = 0x80000004;

// Whether a compressed picture file is of version 2 (bytes 46 and 47 are 2 and 0).
bool IsCompressedBGVersion2(std::span<const std::uint8_t> file);

// The bytes DecodeCompressedBG writes: 16 + width x height x b, with b = 4 for 24-bit pictures
// (which come out as 32 bits with subtype 7) and bits per pixel / 8 otherwise. Nothing for a
// file shorter than its 48-byte header, a depth other than 8, 16, 24, 32 or 48 bits, or a
// picture above 0x4000000 pixels.
std::optional<std::size_t> CompressedBGDecodedSize(std::span<const std::uint8_t> file);

// The checks DecodeCompressedBG makes before it decodes (the signature, the header, the table
// and the symbol count), without decoding: 0, 0x80000003 or 0x80000004 as there.
ResultCode CheckCompressedBG(std::span<const std::uint8_t> file);

// Decodes a version-1 file into a plain raw picture in out (at least CompressedBGDecodedSize
// bytes): 0; 0x80000003 when the signature differs; 0x80000004 when the file is damaged (the
// table's checks fail, the table is not 256 numbers within the file, the coded data ends early
// or leads to a missing branch, the zero-run stream does not match the picture's size, or the
// header is refused as above). Out is written only once every check has passed.
ResultCode DecodeCompressedBG(std::span<std::uint8_t> out, std::span<const std::uint8_t> file,
                              PredictorKind kind = PredictorKind::kVector);

// Encodes a plain raw picture (header and pixels) with the key into *out: 0; 0x80000001 for a
// zero width or height, a depth not of 8, 16, 24, 32 or 48 bits, a subtype of 7 or more, a
// packing other than 0 or too few pixel bytes; 0x80000002 for 16 and 48 bits.
ResultCode EncodeCompressedBG(std::vector<std::uint8_t>* out,
                              std::span<const std::uint8_t> raw_picture, std::uint32_t key);

// The file of a picture of any depth (header as given, pixels of RawPixelBytes bytes), without
// EncodeCompressedBG's refusals: our tools write 16- and 48-bit pictures with it.
std::vector<std::uint8_t> WriteCompressedBG(const RawPictureHeader& header,
                                            std::span<const std::uint8_t> pixels,
                                            std::uint32_t key);

}  // namespace kve
