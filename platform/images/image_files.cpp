/*
 * Sorts image bytes to a decoder and pixel rows to an encoder, leaving the format work to the
 * codec functions. A file is loaded whole, then takes the same path as bytes in memory: its
 * leading signature picks the decoder, and data that matches none gives an empty result. Encoding
 * goes by number: a MIME type is looked up first, and its position then selects the encoder.
 * Running out of memory in a codec becomes an empty result at this layer.
 */
#include "platform/images/image_files.h"

#include <cstring>
#include <new>

#include "platform/files/file.h"
#include "platform/images/image_codecs.h"

namespace kve::platform {
namespace {

// A type's position here is the number that EncodeImage switches on, so a reordering must change
// its cases too.
constexpr std::string_view kEncoderTypes[] = {"image/bmp", "image/jpeg", "image/gif", "image/tiff",
                                              "image/png"};

// The length test comes first, so input shorter than the signature is a mismatch and memcmp stays
// within the bytes.
bool StartsWith(std::span<const std::uint8_t> bytes, std::string_view magic) {
  return bytes.size() >= magic.size() && std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
}

}  // namespace

namespace image_codecs {

// Zero filling makes each pixel transparent black until a decoder writes it. A 3 x 2 indexed image
// gets 24 bytes of bgra and 6 indices.
DecodedImage MakeImage(std::uint32_t width, std::uint32_t height, ImageClass image_class) {
  DecodedImage image;
  image.width = width;
  image.height = height;
  image.image_class = image_class;
  const std::size_t pixels = std::size_t{width} * height;
  image.bgra.assign(pixels * 4, 0);
  if (image_class == ImageClass::kIndexed) image.indices.assign(pixels, 0);
  return image;
}

}  // namespace image_codecs

std::optional<DecodedImage> DecodeImage(std::span<const std::uint8_t> bytes) {
  using namespace image_codecs;
  try {
    if (StartsWith(bytes, "BM")) return DecodeBmp(bytes);
    if (StartsWith(bytes, "\x89PNG\r\n\x1a\n")) return DecodePng(bytes);
    if (StartsWith(bytes, "\xFF\xD8\xFF")) return DecodeJpeg(bytes);
    if (StartsWith(bytes, "GIF87a") || StartsWith(bytes, "GIF89a")) return DecodeGif(bytes);
    // The lengths are explicit because these signatures contain a zero byte: as plain literals,
    // "MM\0*" would shrink to "MM" and match far too much.
    if (StartsWith(bytes, {"II*\0", 4}) || StartsWith(bytes, {"MM\0*", 4}) ||
        StartsWith(bytes, {"II+\0", 4}) || StartsWith(bytes, {"MM\0+", 4})) {
      return DecodeTiff(bytes);
    }
  } catch (const std::bad_alloc&) {
  }
  return std::nullopt;
}

std::optional<DecodedImage> DecodeImageFile(std::string_view engine_path) {
  FileResult<File> file = File::Open(engine_path, OpenMode::kRead);
  if (!file) return std::nullopt;
  FileResult<std::uint64_t> size = file->Size();
  // No decoder reads more than the largest image's raw pixels plus its headers from a file.
  if (!size || *size > 4 * kMaxImagePixels + (1 << 20)) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  try {
    bytes.resize(*size);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  FileResult<std::size_t> read = file->ReadAt(0, bytes.data(), bytes.size());
  // A short read counts as failure, so a partly filled buffer does not reach the decoders.
  if (!read || *read != bytes.size()) return std::nullopt;
  return DecodeImage(bytes);
}

int FindImageEncoder(std::string_view mime_type) {
  for (int i = 0; i < static_cast<int>(std::size(kEncoderTypes)); ++i) {
    if (kEncoderTypes[i] == mime_type) return i;
  }
  return -1;
}

std::optional<std::vector<std::uint8_t>> EncodeImage(int encoder, const ImageRows& rows,
                                                     int quality) {
  using namespace image_codecs;
  if (rows.width == 0 || rows.height == 0 || rows.pixels == nullptr) return std::nullopt;
  std::vector<std::uint8_t> out;
  bool ok = false;
  try {
    switch (encoder) {
      case 0:
        ok = EncodeBmp(rows, out);
        break;
      case 1:
        // The range test short-circuits, so a quality such as 101 leaves ok false without calling
        // the encoder.
        ok = quality >= 0 && quality <= 100 && EncodeJpeg(rows, quality, out);
        break;
      case 2:
        ok = EncodeGif(rows, out);
        break;
      case 3:
        ok = EncodeTiff(rows, out);
        break;
      case 4:
        ok = EncodePng(rows, out);
        break;
      default:
        break;
    }
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  if (!ok) return std::nullopt;
  return out;
}

}  // namespace kve::platform
