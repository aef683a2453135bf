// The GIF half of the image-file module, over giflib: the first image of a file, and files of
// one image through our own palette.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "platform/images/image_codecs.h"

namespace kve::platform::image_codecs {
namespace {

// The span is borrowed, so the bytes must outlive the reader. The position stays at or below the
// size, which keeps the subtraction in ReadFromMemory from wrapping.
struct MemoryReader {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
};

// Near the end this hands over what is left and returns the smaller count, which giflib takes as a
// read error. With 3 bytes left and 10 asked for, it copies 3 and returns 3.
int ReadFromMemory(GifFileType* gif, GifByteType* out, int size) {
  auto* reader = static_cast<MemoryReader*>(gif->UserData);
  const std::size_t count =
      std::min<std::size_t>(static_cast<std::size_t>(size), reader->bytes.size() - reader->at);
  std::memcpy(out, reader->bytes.data() + reader->at, count);
  reader->at += count;
  return static_cast<int>(count);
}

// An exception must not pass through giflib's C frames, so a failed insert is reported as 0 bytes
// written, which giflib treats as a write error.
int WriteToMemory(GifFileType* gif, const GifByteType* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
  try {
    out->insert(out->end(), data, data + size);
  } catch (...) {
    return 0;
  }
  return size;
}

// Owns the giflib handle, so the many early returns in FirstImage need no cleanup of their own.
// Copying is barred because giflib keeps the address of reader_ and two owners would close one
// handle twice.
class GifReader {
 public:
  explicit GifReader(std::span<const std::uint8_t> bytes) : reader_{bytes} {
    int error = 0;
    gif_ = DGifOpen(&reader_, ReadFromMemory, &error);
  }
  ~GifReader() {
    int error = 0;
    if (gif_ != nullptr) DGifCloseFile(gif_, &error);
  }
  GifReader(const GifReader&) = delete;
  GifReader& operator=(const GifReader&) = delete;

  std::optional<DecodedImage> FirstImage();

 private:
  MemoryReader reader_;
  GifFileType* gif_ = nullptr;
};

// Walks the records up to the first image descriptor, checks the sizes, reads the index rows onto
// the canvas, and only then turns indices into colours.
std::optional<DecodedImage> GifReader::FirstImage() {
  if (gif_ == nullptr) return std::nullopt;
  // This constant is -1, which no 8-bit index equals, so without a graphics control extension no
  // pixel is skipped as transparent.
  int transparent = NO_TRANSPARENT_COLOR;
  GifRecordType record;
  do {
    if (DGifGetRecordType(gif_, &record) == GIF_ERROR) return std::nullopt;
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif_, &code, &block) == GIF_ERROR) return std::nullopt;
      // The first byte of an extension block is its length and the data follows, hence block[0]
      // and block + 1. If several of these extensions precede the image, the last one that parses
      // decides the transparent index.
      if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
        GraphicsControlBlock control;
        if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
          transparent = control.TransparentColor;
        }
      }
      // The remaining sub-blocks must be consumed up to the terminator, where giflib sets block to
      // null; otherwise the next record type would be read from the middle of the extension.
      while (block != nullptr) {
        if (DGifGetExtensionNext(gif_, &block) == GIF_ERROR) return std::nullopt;
      }
    } else if (record == TERMINATE_RECORD_TYPE) {
      return std::nullopt;
    }
  } while (record != IMAGE_DESC_RECORD_TYPE);
  if (DGifGetImageDesc(gif_) == GIF_ERROR) return std::nullopt;

  const GifImageDesc& desc = gif_->Image;
  // The image's own colour table takes precedence over the file's global one; with neither, the
  // indices have no colours and the image is refused.
  const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : gif_->SColorMap;
  if (map == nullptr || desc.Width <= 0 || desc.Height <= 0 ||
      !IsAcceptedImageSize(static_cast<std::uint64_t>(desc.Width),
                           static_cast<std::uint64_t>(desc.Height))) {
    return std::nullopt;
  }
  // A file without a logical screen shows its image alone.
  const std::uint32_t width = gif_->SWidth > 0 ? static_cast<std::uint32_t>(gif_->SWidth)
                                               : static_cast<std::uint32_t>(desc.Width);
  const std::uint32_t height = gif_->SHeight > 0 ? static_cast<std::uint32_t>(gif_->SHeight)
                                                 : static_cast<std::uint32_t>(desc.Height);
  // An LZW code is at least three bits and stands for at most 4096 pixels: what the file holds
  // bounds the image, and the canvas too, which a file cannot make larger than it could cover.
  constexpr std::uint64_t kPixelsPerByte = 8 * 4096 / 3 + 1;
  const std::uint64_t file_bytes = reader_.bytes.size();
  // The canvas and the image rectangle are checked separately, as either can be the larger. The
  // factor works out to 10923 pixels a byte (32768 / 3 = 10922, plus 1).
  if (!IsAcceptedImageSize(width, height) ||
      !DataCanCover(width, height, file_bytes, kPixelsPerByte) ||
      !DataCanCover(static_cast<std::uint64_t>(desc.Width), static_cast<std::uint64_t>(desc.Height),
                    file_bytes, kPixelsPerByte)) {
    return std::nullopt;
  }
  DecodedImage image = MakeImage(width, height, ImageClass::kIndexed);
  // Pixels that the image does not cover keep the background index in indices, while their bgra
  // stays transparent black from MakeImage.
  std::fill(image.indices.begin(), image.indices.end(),
            static_cast<std::uint8_t>(gif_->SBackGroundColor));

  std::vector<GifPixelType> line(static_cast<std::size_t>(desc.Width));
  // Interlaced images come in four passes of rows.
  static constexpr int kPassStart[] = {0, 4, 2, 1};
  // For 10 rows the passes visit 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7 and 9. The file
  // stores rows in that order, so each decoded line goes straight to its final place.
  static constexpr int kPassStep[] = {8, 8, 4, 2};
  const int passes = desc.Interlace ? 4 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    const int step = desc.Interlace ? kPassStep[pass] : 1;
    for (int row = desc.Interlace ? kPassStart[pass] : 0; row < desc.Height; row += step) {
      // The line is decoded before the clipping test because the compressed stream is sequential:
      // a row that falls off the canvas must still be consumed.
      if (DGifGetLine(gif_, line.data(), desc.Width) == GIF_ERROR) return std::nullopt;
      const std::int64_t y = std::int64_t{desc.Top} + row;
      if (y < 0 || y >= height) continue;
      for (int x = 0; x < desc.Width; ++x) {
        const std::int64_t column = std::int64_t{desc.Left} + x;
        // Columns are clipped one by one, since the rectangle may extend past the canvas on the
        // right.
        if (column >= 0 && column < width) image.indices[y * width + column] = line[x];
      }
    }
  }

  // The first comparison on each axis keeps the unsigned subtraction from wrapping. With Left 10
  // and Width 5, x = 14 gives 4 and is inside, while x = 15 gives 5 and is not.
  auto inside = [&](std::uint32_t x, std::uint32_t y) {
    return x >= static_cast<std::uint32_t>(desc.Left) &&
           x - static_cast<std::uint32_t>(desc.Left) < static_cast<std::uint32_t>(desc.Width) &&
           y >= static_cast<std::uint32_t>(desc.Top) &&
           y - static_cast<std::uint32_t>(desc.Top) < static_cast<std::uint32_t>(desc.Height);
  };
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::size_t i = std::size_t{y} * width + x;
      const std::uint8_t index = image.indices[i];
      std::uint8_t* out = image.bgra.data() + 4 * i;
      if (!inside(x, y) || index == transparent) continue;  // transparent black
      // An index beyond the colour table keeps the zero colour but still gets alpha 255 below, so
      // it shows as opaque black.
      if (index < map->ColorCount) {
        out[0] = map->Colors[index].Blue;
        out[1] = map->Colors[index].Green;
        out[2] = map->Colors[index].Red;
      }
      out[3] = 255;
    }
  }
  return image;
}

}  // namespace

std::optional<DecodedImage> DecodeGif(std::span<const std::uint8_t> bytes) {
  GifReader reader(bytes);
  return reader.FirstImage();
}

bool EncodeGif(const ImageRows& rows, std::vector<std::uint8_t>& out) {
  // GIF stores its sizes in 16 bits.
  if (rows.width > 0xFFFF || rows.height > 0xFFFF) return false;
  const Palette palette = QuantiseColours(rows);
  // The colour table has a power-of-two size of at least 2.
  int table_size = 2;
  while (table_size < static_cast<int>(palette.colours.size())) table_size *= 2;
  // Entries past the real colours are black padding. Five colours, for example, give a table of 8
  // with three unused entries, because giflib accepts only power-of-two tables.
  std::vector<GifColorType> colours(static_cast<std::size_t>(table_size), GifColorType{0, 0, 0});
  for (std::size_t i = 0; i < palette.colours.size(); ++i) {
    const std::uint32_t c = palette.colours[i];
    colours[i] = GifColorType{static_cast<GifByteType>(c >> 16), static_cast<GifByteType>(c >> 8),
                              static_cast<GifByteType>(c)};
  }
  ColorMapObject* map = GifMakeMapObject(table_size, colours.data());
  if (map == nullptr) return false;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, WriteToMemory, &error);
  // From here each step runs only while ok holds, and control still reaches the close and the
  // release of the map.
  bool ok = gif != nullptr;
  ok = ok && EGifPutScreenDesc(gif, static_cast<int>(rows.width), static_cast<int>(rows.height), 8,
                               0, map) == GIF_OK;
  ok = ok && EGifPutImageDesc(gif, 0, 0, static_cast<int>(rows.width),
                              static_cast<int>(rows.height), false, nullptr) == GIF_OK;
  for (std::uint32_t y = 0; ok && y < rows.height; ++y) {
    // giflib takes a non-const line, hence the cast. The indices are packed without padding, so a
    // row starts at y * width whatever the pitch of the source rows.
    auto* line = const_cast<GifPixelType*>(palette.indices.data() + std::size_t{y} * rows.width);
    ok = EGifPutLine(gif, line, static_cast<int>(rows.width)) == GIF_OK;
  }
  // Closing also writes the trailer, so its failure spoils the file even when all rows went
  // through. It runs after an earlier failure too, to release the handle.
  if (gif != nullptr && EGifCloseFile(gif, &error) != GIF_OK) ok = false;
  GifFreeMapObject(map);
  return ok;
}

}  // namespace kve::platform::image_codecs
