/*
 * Reads and writes the lossy version of the compressed picture, whose pixels are one frame of the
 * block-transform codec. Reading unscrambles and checks the parameter block, lets the codec decode
 * the frame at sides padded to multiples of 8, and copies the wanted part out. Writing builds the
 * header and the block in a local array, has the codec encode straight into the caller's area
 * behind them, and puts the header in last. CompressedImageV2Read and CompressedImageV2Write wrap
 * these internal steps and turn a failed allocation into a result code.
 */
#include "graphics/pictures/compressed_picture_v2.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "foundation/numeric/little_endian.h"
#include "graphics/codec/dct_frame.h"
#include "graphics/image_library.h"
#include "graphics/movies/zel_movie.h"
#include "graphics/pictures/compressed_picture.h"
#include "graphics/pictures/picture_keystream.h"
#include "graphics/pictures/raw_picture.h"
#include "platform/system/time.h"

namespace kve {
namespace {

constexpr std::size_t kSignatureSize = 16;
constexpr std::size_t kKeyOffset = 36;
constexpr std::size_t kBlockLengthOffset = 40;
constexpr std::size_t kBlockSumOffset = 44;
constexpr std::size_t kBlockXorOffset = 45;
constexpr std::size_t kVersionOffset = 46;
constexpr std::uint32_t kBlockSize = 132;
constexpr std::uint8_t kVersion = 2;

// The unscrambled parameter block, or the check's result.
std::uint32_t ReadBlock(std::span<const std::uint8_t> file, std::vector<std::uint8_t>* block) {
  if (const std::uint32_t result = YCCBGJPG::IsCompressedBGVersion2(file); result != kV2Ok) {
    return result;
  }
  const std::uint32_t length = ReadU32Le(file.data() + kBlockLengthOffset);
  // The version test has made sure of 48 bytes, so the subtraction cannot wrap. A block longer
  // than 132 bytes is accepted; the frame then starts after the block's real length.
  if (length < kBlockSize || length > file.size() - kCompressedPictureHeaderSize) {
    return kV2BlockDamaged;
  }
  block->assign(file.begin() + kCompressedPictureHeaderSize,
                file.begin() + kCompressedPictureHeaderSize + length);
  UnscramblePictureBlock(*block, ReadU32Le(file.data() + kKeyOffset));
  const PictureBlockChecks checks = CheckPictureBlock(*block);
  if (checks.sum != file[kBlockSumOffset] || checks.x != file[kBlockXorOffset]) {
    return kV2BlockDamaged;
  }
  return kV2Ok;
}

// 13 becomes 16 and 16 stays 16; the 64-bit sum keeps a side near the 32-bit limit from wrapping
// to 0.
std::uint64_t RoundUpTo8(std::uint32_t v) { return (std::uint64_t{v} + 7) / 8 * 8; }

std::uint32_t Read(std::span<std::uint8_t> out, std::span<const std::uint8_t> file,
                   DCDstrbtdPrcssng* pool) {
  std::vector<std::uint8_t> block;
  if (const std::uint32_t result = ReadBlock(file, &block); result != kV2Ok) return result;
  const RawPictureHeader header = *ReadRawPictureHeader(file.subspan(kSignatureSize));
  const std::uint32_t bpp = header.bits_per_pixel;
  if (header.width == 0 || header.height == 0 || (bpp != 8 && bpp != 24 && bpp != 32) ||
      out.size() < kRawPictureHeaderSize + RawPixelBytes(header)) {
    return kV2Failed;
  }
  // From here on out is changed: if the frame then fails to decode, the header is already in
  // place.
  std::memcpy(out.data(), file.data() + kSignatureSize, kRawPictureHeaderSize);

  const std::uint64_t w8 = RoundUpTo8(header.width);
  const std::uint64_t h8 = RoundUpTo8(header.height);
  const ZelHeader zel = MakeZelHeader(kZelDct, static_cast<std::uint32_t>(w8),
                                      static_cast<std::uint32_t>(h8), bpp, header.subtype, 1, 1);
  // The codec writes 32-bit rows of the padded width, so it can write to out directly just when
  // padding and depth change nothing.
  const bool in_place = w8 == header.width && h8 == header.height && bpp == 32;
  std::vector<std::uint8_t> buffer;
  ImageDescriptor target;
  target.width = static_cast<std::uint32_t>(w8);
  target.height = static_cast<std::uint32_t>(h8);
  target.pitch = static_cast<std::int32_t>(w8 * 4);
  target.format = kPixel32;
  target.bytes_per_pixel = 4;
  if (in_place) {
    target.pixels = out.data() + kRawPictureHeaderSize;
  } else {
    // A 24-bit picture of 100 x 50 is decoded as 104 x 56, which takes 104 x 56 x 4 = 23296 bytes.
    buffer.resize(w8 * h8 * 4);
    target.pixels = buffer.data();
  }
  YCXJMovie2 context(pool);
  const std::uint32_t decoded =
      DecodeDctFrameData(context, target, zel, block.data(),
                         file.subspan(kCompressedPictureHeaderSize + block.size()));
  if (decoded == kDctNoMemory) return kV2NoMemory;
  if (decoded != kDctOk) return kV2Failed;
  if (in_place) return kV2Ok;

  const std::uint32_t bytes = bpp / 8;
  std::uint8_t* to = out.data() + kRawPictureHeaderSize;
  for (std::uint32_t y = 0; y < header.height; ++y) {
    // The padding to the right and below is left behind. Each pixel gives its first bytes: one for
    // 8 bits, three for 24, all four for 32.
    const std::uint8_t* from = target.Row(y);
    for (std::uint32_t x = 0; x < header.width; ++x, to += bytes) {
      std::memcpy(to, from + 4 * x, bytes);
    }
  }
  return kV2Ok;
}

std::uint32_t Write(std::span<std::uint8_t> out, std::size_t* out_size,
                    std::span<const std::uint8_t> raw_picture, std::uint32_t quality) {
  const std::optional<RawPictureHeader> raw = ReadRawPictureHeader(raw_picture);
  if (!raw) return kV2InvalidHeader;
  const std::uint32_t bpp = raw->bits_per_pixel;
  if (raw->width == 0 || raw->height == 0 ||
      (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32 && bpp != 48) || raw->subtype >= 7 ||
      raw->packing != 0 || raw_picture.size() - kRawPictureHeaderSize < RawPixelBytes(*raw)) {
    return kV2InvalidHeader;
  }
  if (bpp == 16 || bpp == 48) return kV2NotEncodable;

  YCXJMovie2 context(GetImageJobPool());
  // Set before the tables are copied into the block and before the frame is encoded, so that the
  // file carries the tables its frame was made with.
  SetDctQuality(context, quality);
  std::array<std::uint8_t, kV2HeaderSize> header{};
  std::memcpy(header.data(), "CompressedBG___", kSignatureSize);
  std::memcpy(header.data() + kSignatureSize, raw_picture.data(), kRawPictureHeaderSize);
  const std::uint32_t key = platform::GetTickMilliseconds();
  WriteU32Le(header.data() + kKeyOffset, key);
  WriteU32Le(header.data() + kBlockLengthOffset, kBlockSize);
  const std::span<std::uint8_t> block(header.data() + kCompressedPictureHeaderSize, kBlockSize);
  std::memcpy(block.data(), context.LumaTable(), kDctBlockValues);
  std::memcpy(block.data() + kDctBlockValues, context.ChromaTable(), kDctBlockValues);
  // The reader does not use this offset; it finds the frame from the block's length.
  WriteU32Le(block.data() + 2 * kDctBlockValues, static_cast<std::uint32_t>(kV2HeaderSize));
  // block is a view into header, so the checks must be taken before the scrambling below
  // overwrites the plain values.
  const PictureBlockChecks checks = CheckPictureBlock(block);
  header[kBlockSumOffset] = checks.sum;
  header[kBlockXorOffset] = checks.x;
  header[kVersionOffset] = kVersion;
  ScramblePictureBlock(block, key);

  // The encoder is told the area's real size: a bound from the picture's size alone would refuse
  // every small picture, whose frame is mostly its 192 symbol counts.
  const std::uint32_t bytes = bpp / 8;
  // An area of 1000 bytes leaves 820 for the frame. One of 180 or fewer leaves none, and the
  // encoder gets a null pointer with size 0.
  const std::size_t capacity = out.size() > kV2HeaderSize ? out.size() - kV2HeaderSize : 0;
  std::size_t size = capacity;
  const DctSourcePicture source{raw_picture.data() + kRawPictureHeaderSize,
                                static_cast<std::ptrdiff_t>(raw->width) * bytes, raw->width,
                                raw->height, bytes};
  const std::uint32_t encoded = EncodeDctFrame(
      context, out.size() > kV2HeaderSize ? out.data() + kV2HeaderSize : nullptr, &size, source);
  switch (encoded) {
    case kDctOk:
      std::memcpy(out.data(), header.data(), kV2HeaderSize);
      *out_size = kV2HeaderSize + size;
      return kV2Ok;
    case kDctCheckFailed:
      return kV2CheckFailed;
    case kDctNoMemory:
      return kV2NoMemory;
    default:
      // A size above capacity tells that the frame did not fit, and the caller gets the length to
      // try again with. Other failures leave *out_size alone.
      if (size > capacity) *out_size = kV2HeaderSize + size;
      return kV2Failed;
  }
}

}  // namespace

std::uint32_t YCCBGJPG::IsCompressedBGVersion2(std::span<const std::uint8_t> file) {
  if (!IsCompressedBG(file)) return kV2WrongSignature;
  if (file.size() < kCompressedPictureHeaderSize || file[kVersionOffset] != kVersion ||
      file[kVersionOffset + 1] != 0) {
    return kV2NotVersion2;
  }
  return kV2Ok;
}

// Uses the reader's own ReadBlock and drops the block. The picture's sides and depth and the frame
// are not looked at, so a file that passes can still fail to decode.
std::uint32_t YCCBGJPG::CheckCompressedImageV2(std::span<const std::uint8_t> file) {
  std::vector<std::uint8_t> block;
  return ReadBlock(file, &block);
}

std::uint32_t YCCBGJPG::CompressedImageV2Read(std::span<std::uint8_t> out,
                                              std::span<const std::uint8_t> file,
                                              DCDstrbtdPrcssng* pool) {
  try {
    return Read(out, file, pool);
  } catch (const std::bad_alloc&) {
    return kV2NoMemory;
  }
}

std::uint32_t YCCBGJPG::CompressedImageV2Write(std::span<std::uint8_t> out, std::size_t* out_size,
                                               std::span<const std::uint8_t> raw_picture,
                                               std::uint32_t quality) {
  try {
    return Write(out, out_size, raw_picture, quality);
  } catch (const std::bad_alloc&) {
    return kV2NoMemory;
  }
}

}  // namespace kve
