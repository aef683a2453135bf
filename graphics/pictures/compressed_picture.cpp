/*
 * Packs raw pictures into the version-1 compressed form and unpacks them again. Encoding runs the
 * pixels through the predictor, then the zero-run coder, then a Huffman coder built from the
 * stream's own symbol counts; those counts travel in the file, scrambled, so that the decoder can
 * build the same tree. Decoding runs the steps backwards. Check comes first in both the test-only
 * and the decoding entry point, and hands the decoder the counts and the coded bytes it has found.
 * Nothing is kept between calls.
 */
#include "graphics/pictures/compressed_picture.h"

#include <array>
#include <cstring>
#include <memory>

#include "foundation/containers/leb128.h"
#include "foundation/numeric/little_endian.h"
#include "graphics/bodies/bitmap_management.h"
#include "graphics/pictures/picture_huffman.h"
#include "graphics/pictures/picture_keystream.h"
#include "graphics/pictures/zero_run_coder.h"

namespace kve {
namespace {

constexpr std::size_t kSignatureSize = 16;
constexpr std::size_t kSymbolCountOffset = 32;
constexpr std::size_t kKeyOffset = 36;
constexpr std::size_t kTableLengthOffset = 40;
constexpr std::size_t kTableSumOffset = 44;
constexpr std::size_t kTableXorOffset = 45;
constexpr std::size_t kVersionOffset = 46;
constexpr char kSignature[kSignatureSize] = "CompressedBG___";

bool IsCodedDepth(std::uint32_t bits_per_pixel) {
  switch (bits_per_pixel) {
    case 8:
    case 16:
    case 24:
    case 32:
    case 48:
      return true;
    default:
      return false;
  }
}

std::uint8_t Sum(std::span<const std::uint8_t> bytes) {
  std::uint8_t sum = 0;
  for (std::uint8_t b : bytes) sum = static_cast<std::uint8_t>(sum + b);
  return sum;
}

std::uint8_t Xor(std::span<const std::uint8_t> bytes) {
  std::uint8_t x = 0;
  for (std::uint8_t b : bytes) x ^= b;
  return x;
}

// The 256 counts that fill the table exactly.
bool ReadCounts(std::span<const std::uint8_t> table,
                std::array<std::uint32_t, kHuffmanSymbols>& counts) {
  for (std::uint32_t& count : counts) {
    // A used length of 0 means that no number could be read. Bytes left over after the 256th
    // number also refuse the table, at the return.
    const std::size_t used = ReadLeb128(table, count);
    if (used == 0) return false;
    table = table.subspan(used);
  }
  return table.empty();
}

}  // namespace

// The size test comes first so that bytes 46 and 47 exist when they are read. Check does not
// compare the version itself, so a caller that may hold either version asks here first.
bool IsCompressedBGVersion2(std::span<const std::uint8_t> file) {
  return file.size() >= kCompressedPictureHeaderSize && file[kVersionOffset] == 2 &&
         file[kVersionOffset + 1] == 0;
}

std::optional<std::size_t> CompressedBGDecodedSize(std::span<const std::uint8_t> file) {
  if (file.size() < kCompressedPictureHeaderSize) return std::nullopt;
  const RawPictureHeader header = *ReadRawPictureHeader(file.subspan(kSignatureSize));
  if (!IsCodedDepth(header.bits_per_pixel)) return std::nullopt;
  // The product is formed in 64 bits so that it cannot wrap before it meets the limit. A 24-bit
  // picture of 10 x 10 gives 16 + 100 x 4 = 416 bytes.
  const std::uint64_t pixels = std::uint64_t{header.width} * header.height;
  if (pixels > kMaxBitmapPixels) return std::nullopt;
  return kRawPictureHeaderSize + pixels * UndonePixelBytes(header.bits_per_pixel / 8u);
}

namespace {

// What the checks find: the symbol counts and the coded data.
struct CheckedFile {
  std::array<std::uint32_t, kHuffmanSymbols> counts{};
  std::span<const std::uint8_t> coded;
};

ResultCode Check(std::span<const std::uint8_t> file, CheckedFile& checked) {
  if (!IsCompressedBG(file)) return kCompressedWrongSignature;
  if (!CompressedBGDecodedSize(file)) return kCompressedDamaged;
  const std::uint32_t table_length = ReadU32Le(file.data() + kTableLengthOffset);
  // CompressedBGDecodedSize has already refused files under 48 bytes, so this subtraction cannot
  // wrap.
  if (table_length > file.size() - kCompressedPictureHeaderSize) return kCompressedDamaged;
  // A copy, because unscrambling works in place and the file is read-only. The stored sum and XOR
  // describe the plain table, so they are compared after it.
  std::vector<std::uint8_t> table(file.begin() + kCompressedPictureHeaderSize,
                                  file.begin() + kCompressedPictureHeaderSize + table_length);
  UnscramblePictureBlock(table, ReadU32Le(file.data() + kKeyOffset));
  if (Sum(table) != file[kTableSumOffset] || Xor(table) != file[kTableXorOffset]) {
    return kCompressedDamaged;
  }
  if (!ReadCounts(table, checked.counts)) return kCompressedDamaged;
  checked.coded = file.subspan(kCompressedPictureHeaderSize + table_length);
  // Every symbol takes at least one bit.
  const std::uint32_t symbols = ReadU32Le(file.data() + kSymbolCountOffset);
  // Ten coded bytes hold 80 bits, so a count of 81 is refused here, before any decoding.
  if (symbols > std::uint64_t{8} * checked.coded.size()) return kCompressedDamaged;
  return kResultOk;
}

}  // namespace

ResultCode CheckCompressedBG(std::span<const std::uint8_t> file) {
  CheckedFile checked;
  return Check(file, checked);
}

ResultCode DecodeCompressedBG(std::span<std::uint8_t> out, std::span<const std::uint8_t> file,
                              PredictorKind kind) {
  CheckedFile checked;
  if (const ResultCode result = Check(file, checked); result != kResultOk) return result;
  if (out.size() < *CompressedBGDecodedSize(file)) return kCompressedDamaged;

  RawPictureHeader header = *ReadRawPictureHeader(file.subspan(kSignatureSize));
  const std::uint32_t channels = header.bits_per_pixel / 8u;
  const std::size_t delta_size = RawPixelBytes(header);
  const std::uint32_t symbols = ReadU32Le(file.data() + kSymbolCountOffset);
  // Every byte of the differences is written before it is read; the vector undo reads up to
  // 16 bytes past them.
  const std::unique_ptr<std::uint8_t[]> deltas(new std::uint8_t[delta_size + 16]);
  // The new[] above leaves the memory unset and the zero-run expansion is given just the first
  // delta_size bytes, so the tail is cleared by hand.
  std::memset(deltas.get() + delta_size, 0, 16);
  const std::span<std::uint8_t> delta_image(deltas.get(), delta_size);
  // An empty stream has no counts to build a tree from, so it is accepted only for a picture
  // without pixel bytes.
  if (symbols == 0) {
    if (delta_size != 0) return kCompressedDamaged;
  } else {
    PictureHuffmanTree tree;
    if (!tree.Build(checked.counts)) return kCompressedDamaged;
    HuffmanSymbolReader reader(tree, checked.coded);
    // The reader supplies zero bits past the end of the data, so a stream cut short might still
    // expand to the right size; Overran is asked for that case.
    if (!ExpandZeroRuns(reader, symbols, delta_image) || reader.Overran()) {
      return kCompressedDamaged;
    }
  }

  header.packing = 0;
  // channels keeps the 3 of the stored picture: the differences are still three bytes a pixel,
  // while the undone pixels take four and the header must say so.
  if (channels == 3) {
    header.bits_per_pixel = 32;
    header.subtype = 7;
  }
  WriteRawPictureHeader(out.data(), header);
  UndoPrediction(kind, deltas.get(), header.width, header.height, channels,
                 out.data() + kRawPictureHeaderSize);
  return kResultOk;
}

std::vector<std::uint8_t> WriteCompressedBG(const RawPictureHeader& header,
                                            std::span<const std::uint8_t> pixels,
                                            std::uint32_t key) {
  const std::uint32_t channels = header.bits_per_pixel / 8u;
  std::vector<std::uint8_t> deltas(RawPixelBytes(header));
  PredictPicture(pixels.data(), header.width, header.height, channels, deltas.data());
  const std::vector<std::uint8_t> stream = EncodeZeroRuns(deltas);
  deltas = {};

  std::array<std::uint32_t, kHuffmanSymbols> counts{};
  for (std::uint8_t symbol : stream) ++counts[symbol];
  PictureHuffmanTree tree;
  tree.Build(counts);
  std::array<HuffmanCode, kHuffmanSymbols> codes;
  BuildHuffmanCodes(tree, codes);

  std::vector<std::uint8_t> table;
  // Every symbol gets a number, also one with count 0, since the position in the table names the
  // symbol. A count up to 127 takes one byte, 128 takes two.
  for (std::uint32_t count : counts) {
    std::uint8_t number[kMaxLeb128Size];
    const std::size_t used = WriteLeb128(number, count);
    table.insert(table.end(), number, number + used);
  }

  std::vector<std::uint8_t> file(kCompressedPictureHeaderSize, 0);
  std::memcpy(file.data(), kSignature, kSignatureSize);
  WriteRawPictureHeader(file.data() + kSignatureSize, header);
  WriteU32Le(file.data() + kSymbolCountOffset, static_cast<std::uint32_t>(stream.size()));
  WriteU32Le(file.data() + kKeyOffset, key);
  WriteU32Le(file.data() + kTableLengthOffset, static_cast<std::uint32_t>(table.size()));
  file[kTableSumOffset] = Sum(table);
  file[kTableXorOffset] = Xor(table);
  file[kVersionOffset] = 1;
  ScramblePictureBlock(table, key);
  file.insert(file.end(), table.begin(), table.end());

  file.reserve(file.size() + stream.size());
  HuffmanBitWriter writer(file);
  for (std::uint8_t symbol : stream) writer.Write(codes[symbol]);
  // Without this the last bits, when fewer than eight are waiting, would stay in the writer.
  writer.Finish();
  return file;
}

ResultCode EncodeCompressedBG(std::vector<std::uint8_t>* out,
                              std::span<const std::uint8_t> raw_picture, std::uint32_t key) {
  const std::optional<RawPictureHeader> header = ReadRawPictureHeader(raw_picture);
  if (!header || header->width == 0 || header->height == 0 ||
      !IsCodedDepth(header->bits_per_pixel) || header->subtype >= 7 || header->packing != 0 ||
      raw_picture.size() - kRawPictureHeaderSize < RawPixelBytes(*header)) {
    return kCompressedInvalidHeader;
  }
  if (header->bits_per_pixel == 16 || header->bits_per_pixel == 48) {
    return kCompressedNotEncodable;
  }
  *out = WriteCompressedBG(*header, raw_picture.subspan(kRawPictureHeaderSize), key);
  return kResultOk;
}

}  // namespace kve
