// The PNG half of the image-file module, over libpng. libpng reports errors by jumping back to
// the function that set its jump buffer, so those functions hold nothing that needs unwinding:
// their buffers belong to the callers.
#include <png.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "platform/images/image_codecs.h"

namespace kve::platform::image_codecs {
namespace {

// Must outlive the png structure's reads, as libpng holds its address. The position stays at or
// below the size.
struct MemoryReader {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
};

// libpng's read callback has no way to return a short count, so missing data has to end in
// png_error, which jumps back to the running step.
void ReadFromMemory(png_structp png, png_bytep out, png_size_t size) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (size > reader->bytes.size() - reader->at) png_error(png, "read past the end");
  std::memcpy(out, reader->bytes.data() + reader->at, size);
  reader->at += size;
}

void WriteToMemory(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  // Nothing may throw through libpng: a failed reserve ends the encode instead.
  bool grown = true;
  if (out->capacity() - out->size() < size) {
    try {
      // Doubling keeps the number of reallocations low; the second term covers a chunk larger than
      // that. With capacity 1000, size 990 and a chunk of 50, the result is max(2000, 1040) =
      // 2000.
      out->reserve(std::max(out->capacity() * 2, out->size() + size));
    } catch (...) {
      grown = false;
    }
  }
  // Raised outside the catch block, so that the jump does not leave an exception handler that is
  // still active.
  if (!grown) png_error(png, "out of memory");
  // The capacity is already sufficient, so this insert does not reallocate and cannot throw.
  out->insert(out->end(), data, data + size);
}

void FlushNothing(png_structp) {}

// libpng requires an error handler that does not return. The jump goes to the setjmp of the
// function now running, so ReadPng, ReadRows and WritePng each set their own.
[[noreturn]] void JumpOnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void IgnoreWarning(png_structp, png_const_charp) {}

// Holds copies of what the colour conversion needs, because the palette and alpha tables that
// libpng returns go away with its read structure, and DecodePng converts after destroying that.
struct PngInfo {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bit_depth = 0;
  int colour_type = 0;
  bool transparency = false;
  png_color palette[256] = {};
  int palette_size = 0;
  png_byte palette_alpha[256] = {};
  int alpha_count = 0;
  png_color_16 grey_key = {};  // the transparent grey value (tRNS of grey images)
};

// For RGB a transparent colour changes the class to kArgb, but palette and grey images stay
// kIndexed with or without one, their transparency appearing only in bgra.
ImageClass ClassOf(const PngInfo& info) {
  if (info.bit_depth != 8) return ImageClass::kOther;
  switch (info.colour_type) {
    case PNG_COLOR_TYPE_RGB:
      return info.transparency ? ImageClass::kArgb : ImageClass::k24Bit;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return ImageClass::kArgb;
    case PNG_COLOR_TYPE_PALETTE:
    case PNG_COLOR_TYPE_GRAY:
      return ImageClass::kIndexed;
    default:
      return ImageClass::kOther;
  }
}

// Reads the header, then the rows into image: raw 8-bit indices or grey values for indexed
// images, else BGRA through libpng's conversions. Sizes are checked between the two steps.
bool ReadPng(png_structp png, png_infop info_ptr, MemoryReader& reader, PngInfo& info,
             DecodedImage& image) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_set_read_fn(png, &reader, ReadFromMemory);
  png_read_info(png, info_ptr);
  png_get_IHDR(png, info_ptr, &info.width, &info.height, &info.bit_depth, &info.colour_type,
               nullptr, nullptr, nullptr);
  info.transparency = png_get_valid(png, info_ptr, PNG_INFO_tRNS) != 0;
  if (!IsAcceptedImageSize(info.width, info.height)) return false;
  // Deflate packs at most 1032 bytes into one: a file too short for its rows is refused before
  // they are allocated.
  const std::uint64_t channels = png_get_channels(png, info_ptr);
  // Rounds the row up to whole bytes: 10 pixels of one 4-bit channel are 40 bits, so (40 + 7) / 8
  // = 5. The 1 added in the next test is the filter byte that precedes each PNG row.
  const std::uint64_t row_bytes = (std::uint64_t{info.width} * channels * info.bit_depth + 7) / 8;
  if ((row_bytes + 1) * info.height > 1032 * std::uint64_t{reader.bytes.size()}) return false;
  const ImageClass image_class = ClassOf(info);
  // Indexed images get no conversion, so that the raw index or grey value reaches the indices;
  // their colours are worked out later in DecodePng.
  if (image_class == ImageClass::kIndexed) {
    png_colorp palette = nullptr;
    if (info.colour_type == PNG_COLOR_TYPE_PALETTE &&
        png_get_PLTE(png, info_ptr, &palette, &info.palette_size) != 0) {
      std::memcpy(info.palette, palette, sizeof(png_color) * info.palette_size);
    }
    png_bytep alpha = nullptr;
    png_color_16p key = nullptr;
    if (info.transparency && png_get_tRNS(png, info_ptr, &alpha, &info.alpha_count, &key) != 0) {
      if (alpha != nullptr) std::memcpy(info.palette_alpha, alpha, info.alpha_count);
      if (key != nullptr) info.grey_key = *key;
    }
  } else {
    // Together these bring all other formats to four bytes a pixel, matching the pitch DecodePng
    // uses: low depths and transparent colours are expanded, 16-bit channels cut to 8, grey spread
    // over three channels, alpha 255 added where there is none, and the order turned to BGR.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
  }
  // Lets png_read_image run the passes of an interlaced file. Like the conversions above, it must
  // be requested before png_read_update_info.
  png_set_interlace_handling(png);
  png_read_update_info(png, info_ptr);
  // Back to the caller to allocate, then here again for the rows.
  image.width = info.width;
  // The image carries only its size and class at this point; DecodePng replaces it with an
  // allocated one before any row is read.
  image.height = info.height;
  image.image_class = image_class;
  return true;
}

// A separate step because its row pointers need buffers that can only be allocated once the header
// is known, and because the jump buffer set by ReadPng is no longer valid.
bool ReadRows(png_structp png, png_infop info_ptr, png_bytep* rows) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_read_image(png, rows);
  // Reads on to the end chunk, so an error after the pixels still fails the whole image.
  png_read_end(png, info_ptr);
  return true;
}

bool WritePng(png_structp png, png_infop info_ptr, std::vector<std::uint8_t>& out,
              const ImageRows& source, png_bytep* rows) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_set_write_fn(png, &out, WriteToMemory, FlushNothing);
  png_set_IHDR(png, info_ptr, source.width, source.height, 8,
               source.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info_ptr);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

std::optional<DecodedImage> DecodePng(std::span<const std::uint8_t> bytes) {
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpOnError, IgnoreWarning);
  if (png == nullptr) return std::nullopt;
  png_infop info_ptr = png_create_info_struct(png);
  MemoryReader reader{bytes};
  auto info = std::make_unique<PngInfo>();
  DecodedImage image;
  std::vector<png_bytep> rows;
  bool ok = info_ptr != nullptr && ReadPng(png, info_ptr, reader, *info, image);
  if (ok) {
    try {
      // The arguments are read from the old image before the result replaces it.
      image = MakeImage(image.width, image.height, image.image_class);
      rows.resize(image.height);
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  if (ok) {
    const bool indexed = image.image_class == ImageClass::kIndexed;
    std::uint8_t* base = indexed ? image.indices.data() : image.bgra.data();
    const std::size_t pitch = std::size_t{image.width} * (indexed ? 1 : 4);
    // libpng writes through these pointers straight into the final buffer, so neither vector may
    // be resized until the rows are read.
    for (std::uint32_t y = 0; y < image.height; ++y) rows[y] = base + y * pitch;
    ok = ReadRows(png, info_ptr, rows.data());
  }
  // Reached on success and failure alike; everything after this uses only the copies in info and
  // the image.
  png_destroy_read_struct(&png, info_ptr != nullptr ? &info_ptr : nullptr, nullptr);
  if (!ok) return std::nullopt;

  if (image.image_class == ImageClass::kIndexed) {
    const bool palette = info->colour_type == PNG_COLOR_TYPE_PALETTE;
    for (std::size_t i = 0; i < image.indices.size(); ++i) {
      const std::uint8_t index = image.indices[i];
      std::uint8_t* out = image.bgra.data() + 4 * i;
      if (palette) {
        // An index outside the palette keeps the zero colour from MakeImage.
        if (index < info->palette_size) {
          out[0] = info->palette[index].blue;
          out[1] = info->palette[index].green;
          out[2] = info->palette[index].red;
        }
        // The alpha list may be shorter than the palette, and entries past its end are opaque:
        // with 3 alphas, index 2 takes its own value and index 5 gets 255.
        out[3] = index < info->alpha_count ? info->palette_alpha[index] : 255;
      } else {
        out[0] = out[1] = out[2] = index;
        // Only grey values equal to the key turn transparent; the colour bytes keep the grey value
        // even then.
        out[3] = info->transparency && index == info->grey_key.gray ? 0 : 255;
      }
    }
  }
  return image;
}

bool EncodePng(const ImageRows& source, std::vector<std::uint8_t>& out) {
  const std::size_t channels = source.alpha ? 4 : 3;
  // All buffers of this function are allocated before the png structure exists, so an exception
  // here leaves no libpng object behind.
  std::vector<std::uint8_t> pixels(std::size_t{source.width} * source.height * channels);
  std::vector<png_bytep> rows(source.height);
  for (std::uint32_t y = 0; y < source.height; ++y) {
    const std::uint8_t* in = source.pixels + y * source.pitch;
    std::uint8_t* row = pixels.data() + std::size_t{y} * source.width * channels;
    for (std::uint32_t x = 0; x < source.width; ++x) {
      // Swaps blue and red while packing, as PNG stores RGB. Without alpha, the source pixel 10 20
      // 30 40 becomes 30 20 10 and the fourth byte is dropped.
      row[channels * x] = in[4 * x + 2];
      row[channels * x + 1] = in[4 * x + 1];
      row[channels * x + 2] = in[4 * x];
      if (source.alpha) row[channels * x + 3] = in[4 * x + 3];
    }
    rows[y] = row;
  }
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpOnError, IgnoreWarning);
  if (png == nullptr) return false;
  png_infop info_ptr = png_create_info_struct(png);
  const bool ok = info_ptr != nullptr && WritePng(png, info_ptr, out, source, rows.data());
  // Runs whether or not the encode succeeded; after a failure out may hold part of a file, so the
  // caller must go by the result.
  png_destroy_write_struct(&png, info_ptr != nullptr ? &info_ptr : nullptr);
  return ok;
}

}  // namespace kve::platform::image_codecs
