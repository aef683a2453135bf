// The TIFF half of the image-file module, over libtiff, reading and writing through memory.
// 8-bit RGB, RGBA, palette and grey images are read sample for sample, so their values come
// back exactly; every other kind goes through libtiff's RGBA conversion.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <memory>

#include "platform/images/image_codecs.h"

namespace kve::platform::image_codecs {
namespace {

// The handle that libtiff passes back to each callback below. Reading fills in and leaves out
// null; writing sets out, and that pointer is how the callbacks tell the two directions apart.
// Neither buffer is owned here, so both must outlive the open TIFF.
struct MemoryFile {
  std::span<const std::uint8_t> in;
  std::vector<std::uint8_t>* out = nullptr;
  // Shared by reads, writes and seeks, as in a real file. A seek may leave it past the end: a read
  // there returns 0, and a write there grows the vector first.
  std::uint64_t position = 0;

  std::uint64_t size() const { return out != nullptr ? out->size() : in.size(); }
};

MemoryFile& FileOf(thandle_t handle) { return *static_cast<MemoryFile*>(handle); }

// Gives what is left when less is there than was asked for: with 10 bytes in the file and position
// 8, a request for 4 copies 2 and returns 2. libtiff sees a count below its request as a failed
// read.
tmsize_t ReadMemory(thandle_t handle, void* buffer, tmsize_t size) {
  MemoryFile& file = FileOf(handle);
  if (file.out != nullptr || size < 0 || file.position >= file.in.size()) return 0;
  const std::size_t count =
      std::min<std::uint64_t>(static_cast<std::uint64_t>(size), file.in.size() - file.position);
  std::memcpy(buffer, file.in.data() + file.position, count);
  file.position += count;
  return static_cast<tmsize_t>(count);
}

// Writes over existing bytes or grows the vector as needed, since libtiff seeks back to patch
// offsets it wrote earlier. A gap left by a seek past the end is filled with zeros by resize.
tmsize_t WriteMemory(thandle_t handle, void* buffer, tmsize_t size) {
  MemoryFile& file = FileOf(handle);
  if (file.out == nullptr || size < 0) return 0;
  const std::uint64_t end = file.position + static_cast<std::uint64_t>(size);
  try {
    if (end > file.out->size()) file.out->resize(end);
  } catch (...) {
    // An exception must not travel through libtiff's C frames, so a failed allocation becomes a
    // write of 0 bytes, which libtiff reports as an error.
    return 0;
  }
  std::memcpy(file.out->data() + file.position, buffer, static_cast<std::size_t>(size));
  file.position = end;
  return size;
}

// toff_t is unsigned, so a step backwards arrives as a huge number and the wrapping addition gives
// the right place: from position 100, an offset of -4 ends at 96. The position is not checked
// against the size here; the read and write callbacks deal with that.
toff_t SeekMemory(thandle_t handle, toff_t offset, int whence) {
  MemoryFile& file = FileOf(handle);
  const std::uint64_t base = whence == SEEK_CUR   ? file.position
                             : whence == SEEK_END ? file.size()
                                                  : 0;
  file.position = base + offset;
  return file.position;
}

int CloseMemory(thandle_t) { return 0; }
toff_t SizeOfMemory(thandle_t handle) { return FileOf(handle).size(); }
// Returning 0 says that the file cannot be mapped, which makes libtiff use the read callback
// instead.
int MapNothing(thandle_t, void**, toff_t*) { return 0; }
void UnmapNothing(thandle_t, void*, toff_t) {}
// The result 1 marks the message as handled, so libtiff does not pass it on to its global handler,
// which would print it.
int IgnoreMessage(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Opens a memory file quietly, with a bound on each of libtiff's allocations.
TIFF* OpenMemory(MemoryFile& file, const char* mode) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options == nullptr) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(options, IgnoreMessage, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreMessage, nullptr);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, 4 * kMaxImagePixels);
  TIFF* tiff = TIFFClientOpenExt("memory", mode, &file, ReadMemory, WriteMemory, SeekMemory,
                                 CloseMemory, SizeOfMemory, MapNothing, UnmapNothing, options);
  // libtiff takes over the settings while opening, so the options can go at once, whether or not
  // the open succeeded.
  TIFFOpenOptionsFree(options);
  return tiff;
}

// TIFFClose also flushes pending data through the callbacks, so the MemoryFile must still exist
// when a handle is destroyed. Both users declare the file before the handle for that reason.
struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// The tags that decide how an image is read. alpha means that the first extra sample is an alpha
// of either kind; associated means that the colours were also multiplied by it.
struct Layout {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t bits = 0;
  std::uint16_t samples = 0;
  std::uint16_t photometric = 0;
  std::uint16_t planar = PLANARCONFIG_CONTIG;
  bool alpha = false;
  bool associated = false;
};

// The defaulted getters supply the TIFF standard's values for absent tags, such as 1 bit and 1
// sample. Width and height have no default and stay 0 when missing.
Layout ReadLayout(TIFF* tiff) {
  Layout layout;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &layout.width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &layout.height);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &layout.bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &layout.samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &layout.planar);
  // 0 is itself a valid photometric value, white-is-zero, so a missing tag gets a number that
  // matches none of the cases in ClassOf.
  if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &layout.photometric)) layout.photometric = 0xFFFF;
  std::uint16_t extra_count = 0;
  // Points into memory that libtiff owns, so it is read here and not freed.
  std::uint16_t* extra = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extra_count, &extra) && extra_count > 0) {
    layout.alpha = extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA;
    layout.associated = extra[0] == EXTRASAMPLE_ASSOCALPHA;
  }
  return layout;
}

// Picks the images whose samples can be copied as they are. A four-sample RGB image whose extra
// sample is not marked as alpha falls to kOther, as do white-is-zero grey and all depths but 8
// bits.
ImageClass ClassOf(const Layout& layout) {
  if (layout.bits != 8) return ImageClass::kOther;
  if (layout.photometric == PHOTOMETRIC_RGB && layout.samples == 3) return ImageClass::k24Bit;
  if (layout.photometric == PHOTOMETRIC_RGB && layout.samples == 4 && layout.alpha) {
    return ImageClass::kArgb;
  }
  if ((layout.photometric == PHOTOMETRIC_PALETTE || layout.photometric == PHOTOMETRIC_MINISBLACK) &&
      layout.samples == 1) {
    return ImageClass::kIndexed;
  }
  return ImageClass::kOther;
}

// The samples of every pixel (samples bytes each, rows top first) of an 8-bit contiguous image,
// from its strips or its tiles.
bool ReadSamples(TIFF* tiff, const Layout& layout, std::vector<std::uint8_t>& out) {
  // out must already hold height * pitch bytes, because rows are copied straight into it. A row of
  // 640 RGB pixels has a pitch of 1920.
  const std::size_t pixel = layout.samples;
  const std::size_t pitch = std::size_t{layout.width} * pixel;
  if (!TIFFIsTiled(tiff)) {
    // libtiff writes its own scanline size into the buffer, so any difference from the pitch would
    // run over the next row or leave a hole.
    if (static_cast<std::uint64_t>(TIFFScanlineSize64(tiff)) != pitch) return false;
    // Rows are asked for in rising order, which compressed strips need because they are decoded
    // from the start.
    for (std::uint32_t y = 0; y < layout.height; ++y) {
      if (TIFFReadScanline(tiff, out.data() + y * pitch, y, 0) < 0) return false;
    }
    return true;
  }
  std::uint32_t tile_width = 0;
  std::uint32_t tile_height = 0;
  TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tile_width);
  TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tile_height);
  const tmsize_t tile_size = TIFFTileSize(tiff);
  if (tile_width == 0 || tile_height == 0 ||
      static_cast<std::uint64_t>(tile_size) != std::uint64_t{tile_width} * tile_height * pixel) {
    return false;
  }
  // libtiff decodes whole tiles, with padding at the right and bottom edges, so each one goes
  // through this buffer before its useful part is copied.
  std::vector<std::uint8_t> tile(static_cast<std::size_t>(tile_size));
  for (std::uint32_t top = 0; top < layout.height; top += tile_height) {
    for (std::uint32_t left = 0; left < layout.width; left += tile_width) {
      if (TIFFReadTile(tiff, tile.data(), left, top, 0, 0) < 0) return false;
      const std::uint32_t rows = std::min(tile_height, layout.height - top);
      // Cuts the padding off. With tiles 64 wide and an image 100 wide, the second tile starts at
      // 64 and gives 36 pixels, while its rows in the tile buffer remain 64 pixels apart.
      const std::size_t bytes = std::min(tile_width, layout.width - left) * pixel;
      for (std::uint32_t r = 0; r < rows; ++r) {
        std::memcpy(out.data() + (top + r) * pitch + left * pixel,
                    tile.data() + std::size_t{r} * tile_width * pixel, bytes);
      }
    }
  }
  return true;
}

// Straight alpha from colours multiplied by it.
void Unpremultiply(std::uint8_t* pixel) {
  const std::uint32_t alpha = pixel[3];
  if (alpha == 255) return;
  // Divides with rounding: colour 64 at alpha 128 gives (16320 + 64) / 128 = 128. A colour above
  // its alpha would pass 255 and is held there, and alpha 0 gives black, avoiding a division by
  // zero.
  for (int c = 0; c < 3; ++c) {
    pixel[c] = alpha == 0 ? 0
                          : static_cast<std::uint8_t>(std::min<std::uint32_t>(
                                255, (pixel[c] * 255u + alpha / 2) / alpha));
  }
}

// Fills bgra for each class, and for indexed images keeps the raw samples in indices too. image
// must come from MakeImage with the same size and class, since both buffers are written by offset.
bool ReadExact(TIFF* tiff, const Layout& layout, DecodedImage& image) {
  const std::size_t count = std::size_t{layout.width} * layout.height;
  if (image.image_class == ImageClass::kIndexed) {
    if (!ReadSamples(tiff, layout, image.indices)) return false;
    std::uint16_t* red = nullptr;
    std::uint16_t* green = nullptr;
    std::uint16_t* blue = nullptr;
    const bool palette = layout.photometric == PHOTOMETRIC_PALETTE;
    if (palette && !TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue)) return false;
    // Some writers store 8-bit values in the 16-bit colour map.
    bool eight_bit = palette;
    // One entry above 255 in any channel proves a 16-bit map. The 256 entries match the 8 bits
    // that ClassOf demands for this class.
    for (int i = 0; palette && i < 256; ++i) {
      if (red[i] > 255 || green[i] > 255 || blue[i] > 255) eight_bit = false;
    }
    // A 16-bit entry of 65280 becomes 255 by dropping its low byte. An 8-bit entry of 200 must
    // stay unshifted, or it would turn into 0.
    const int shift = eight_bit ? 0 : 8;
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t index = image.indices[i];
      std::uint8_t* out = image.bgra.data() + 4 * i;
      if (palette) {
        out[0] = static_cast<std::uint8_t>(blue[index] >> shift);
        out[1] = static_cast<std::uint8_t>(green[index] >> shift);
        out[2] = static_cast<std::uint8_t>(red[index] >> shift);
      } else {
        out[0] = out[1] = out[2] = index;
      }
      out[3] = 255;
    }
    return true;
  }
  std::vector<std::uint8_t> samples(count * layout.samples);
  if (!ReadSamples(tiff, layout, samples)) return false;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* in = samples.data() + i * layout.samples;
    std::uint8_t* out = image.bgra.data() + 4 * i;
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
    out[3] = layout.samples == 4 ? in[3] : 255;
    // For three samples the alpha was just set to 255, so this call changes nothing.
    if (layout.associated) Unpremultiply(out);
  }
  return true;
}

bool ReadConverted(TIFF* tiff, const Layout& layout, DecodedImage& image) {
  std::vector<std::uint32_t> raster(std::size_t{layout.width} * layout.height);
  // Asks for top-left order, so rows come top first like those of ReadSamples. The last argument
  // makes libtiff stop at the first error instead of returning a partly filled raster.
  if (!TIFFReadRGBAImageOriented(tiff, layout.width, layout.height, raster.data(),
                                 ORIENTATION_TOPLEFT, 1)) {
    return false;
  }
  for (std::size_t i = 0; i < raster.size(); ++i) {
    std::uint8_t* out = image.bgra.data() + 4 * i;
    out[0] = static_cast<std::uint8_t>(TIFFGetB(raster[i]));
    out[1] = static_cast<std::uint8_t>(TIFFGetG(raster[i]));
    out[2] = static_cast<std::uint8_t>(TIFFGetR(raster[i]));
    out[3] = static_cast<std::uint8_t>(TIFFGetA(raster[i]));
    // libtiff hands out alpha images with their colours multiplied by the alpha.
    Unpremultiply(out);
  }
  return true;
}

}  // namespace

std::optional<DecodedImage> DecodeTiff(std::span<const std::uint8_t> bytes) {
  MemoryFile file{bytes};
  TiffHandle tiff(OpenMemory(file, "r"));
  if (!tiff) return std::nullopt;
  const Layout layout = ReadLayout(tiff.get());
  // The size comes from the file, so it is checked before MakeImage or any sample buffer allocates
  // from it.
  if (!IsAcceptedImageSize(layout.width, layout.height)) return std::nullopt;
  DecodedImage image = MakeImage(layout.width, layout.height, ClassOf(layout));
  // Images with separate colour planes also take the conversion, because ReadSamples expects the
  // samples of a pixel side by side.
  const bool exact =
      image.image_class != ImageClass::kOther && layout.planar == PLANARCONFIG_CONTIG;
  const bool ok =
      exact ? ReadExact(tiff.get(), layout, image) : ReadConverted(tiff.get(), layout, image);
  if (!ok) return std::nullopt;
  return image;
}

// Turns rows of four-byte BGRA pixels into an LZW-compressed RGB or RGBA file in out. After a
// failed row, out may hold part of a file.
bool EncodeTiff(const ImageRows& rows, std::vector<std::uint8_t>& out) {
  MemoryFile file;
  file.out = &out;
  TiffHandle tiff(OpenMemory(file, "w"));
  if (!tiff) return false;
  TIFF* t = tiff.get();
  const std::uint16_t samples = rows.alpha ? 4 : 3;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, rows.width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, rows.height);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  // The suggested strip height is worked out from the size of a scanline, so width, depth, samples
  // and planar layout must be set before this.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
  if (rows.alpha) {
    // Marks the alpha as straight, so DecodeTiff classes the file as kArgb and copies the colours
    // back without dividing them.
    const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  std::vector<std::uint8_t> line(std::size_t{rows.width} * samples);
  for (std::uint32_t y = 0; y < rows.height; ++y) {
    const std::uint8_t* in = rows.pixels + y * rows.pitch;
    for (std::uint32_t x = 0; x < rows.width; ++x) {
      line[samples * x] = in[4 * x + 2];
      line[samples * x + 1] = in[4 * x + 1];
      line[samples * x + 2] = in[4 * x];
      if (rows.alpha) line[samples * x + 3] = in[4 * x + 3];
    }
    if (TIFFWriteScanline(t, line.data(), y, 0) < 0) return false;
  }
  // Closing writes the directory; a failure there shows as an empty file.
  tiff.reset();
  return !out.empty();
}

}  // namespace kve::platform::image_codecs
