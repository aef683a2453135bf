// "CompressedBG___" pictures, version 2: the lossy variant of the compressed picture format. The
// 48-byte header frame of version 1 (signature, the picture's RawPictureHeader, 0, the key of
// the block scrambler, the block's length, its sum and XOR before scrambling, version 2 and 0)
// is followed by a scrambled 132-byte parameter block (the luma and chroma quantisation tables,
// 64 bytes each in natural order, and the u32 offset of the frame, 180) and one block-transform
// frame of the picture with its sides rounded up to multiples of 8.
//
// YCCBGJPG names the reader and the writer; it has no state. Both run on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kve {

class DCDstrbtdPrcssng;

inline constexpr std::uint32_t kV2Ok = 0;
inline constexpr std::uint32_t kV2InvalidHeader = 1;
inline constexpr std::uint32_t kV2NotEncodable = 2;
inline constexpr std::uint32_t kV2WrongSignature = 3;
inline constexpr std::uint32_t kV2NotVersion2 = 4;
inline constexpr std::uint32_t kV2BlockDamaged = 5;
inline constexpr std::uint32_t kV2CheckFailed = 6;
inline constexpr std::uint32_t kV2NoMemory = 8;
inline constexpr std::uint32_t kV2Failed = 9;

inline constexpr std::size_t kV2HeaderSize = 180;

class YCCBGJPG {
 public:
  virtual ~YCCBGJPG() = default;

  // 0 for a version-2 file; 3 when the signature differs; 4 when bytes 46 and 47 are not 2 and
  // 0 (or the file is shorter than its 48-byte header).
  static std::uint32_t IsCompressedBGVersion2(std::span<const std::uint8_t> file);

  // The checks the reader makes before it writes anything: the version test (3, 4), then the
  // parameter block (5 when it is shorter than 132 bytes, lies past the file, or its sum or XOR
  // after unscrambling differs from the header's); 0 when they pass.
  static std::uint32_t CheckCompressedImageV2(std::span<const std::uint8_t> file);

  // Decodes the file into a plain raw picture in out: the 16-byte header (bytes 16-31 of the
  // file) and width x height x (bits per pixel / 8) pixel bytes, tightly packed; the rest of out
  // is left alone. The frame is decoded on the pool, in place in out for a 32-bit picture whose
  // sides are multiples of 8, else through a temporary buffer of the padded size. Results: 0;
  // 3 or 4 (the version test); 5 (the parameter block); 8 no memory; 9 any other failure (a
  // picture that is not of 8, 24 or 32 bits or has a zero side, an out area too small for it,
  // a damaged frame). Only the header is written before the checks of the block pass.
  static std::uint32_t CompressedImageV2Read(std::span<std::uint8_t> out,
                                             std::span<const std::uint8_t> file,
                                             DCDstrbtdPrcssng* pool);

  // Encodes a raw picture of packing 0 at a quality of 0 to 100 on the image-operation pool
  // into out, and sets *out_size to the file's length. Results: 0; 1 an invalid header (a zero
  // side, bits per pixel not 8, 16, 24, 32 or 48, subtype 7 or more, packing not 0, fewer pixel
  // bytes than the header needs); 2 for 16 and 48 bits; 6 the encoder's check of its own
  // output failed; 8 no memory; 9 any other failure, among them an out area too small: then
  // nothing is written and *out_size is the length the file needs (an empty area asks for it).
  static std::uint32_t CompressedImageV2Write(std::span<std::uint8_t> out, std::size_t* out_size,
                                              std::span<const std::uint8_t> raw_picture,
                                              std::uint32_t quality);
};

}  // namespace kve
