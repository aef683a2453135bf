/*
 * Encodes and decodes small images by calling libpng, libjpeg, giflib and libtiff directly, each
 * pair of functions turning samples into file bytes or back. PNG, JPEG and GIF stay in memory
 * through callbacks or the libraries' own memory interfaces, while TIFF passes through a file in a
 * temporary folder. Failures that are detected leave as std::runtime_error through Fail. libpng's
 * writer and libjpeg report errors by a long jump, so their functions set a jump target first,
 * release the library's state there and then throw; the others check return values.
 */
#include "tests/support/image_library_files.h"

#include <gif_lib.h>
#include <png.h>
#include <tiffio.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "tests/support/temp_folder.h"

namespace kve::testing {
namespace {

[[noreturn]] void Fail(const char* what) { throw std::runtime_error(what); }

void PngWrite(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}
// Nothing is buffered, so there is nothing to flush. It is still passed, because with a null flush
// callback libpng may fall back to one that treats the io pointer as a FILE.
void PngFlush(png_structp) {}

// base must stay the first member: libjpeg knows only a pointer to it, and JpegJump casts that
// pointer back to the whole struct to reach jump.
struct JpegErrors {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};
// libjpeg requires that error_exit does not return to it, hence the jump to the setjmp of the
// function that made the call.
[[noreturn]] void JpegJump(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

// giflib compares the returned count with the count it asked for, so returning size reports
// success.
int GifWrite(GifFileType* gif, const GifByteType* data, int size) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + size);
  return size;
}
struct GifSource {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
};
// Near the end of the input the count is cut to what is left. With 10 bytes of which 8 are read, a
// request for 5 copies 2 and returns 2, which giflib sees as a short read; at the end it returns
// 0.
int GifRead(GifFileType* gif, GifByteType* out, int size) {
  auto* source = static_cast<GifSource*>(gif->UserData);
  const std::size_t count = std::min<std::size_t>(size, source->bytes.size() - source->at);
  std::memcpy(out, source->bytes.data() + source->at, count);
  source->at += count;
  return static_cast<int>(count);
}

Bytes ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

Bytes WritePngWithLibrary(std::uint32_t width, std::uint32_t height, int bit_depth, int colour_type,
                          std::span<const std::uint8_t> rows, std::span<const std::uint8_t> palette,
                          std::span<const std::uint8_t> transparency) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  const std::size_t channels = colour_type == 2   ? 3
                               : colour_type == 4 ? 2
                               : colour_type == 6 ? 4
                                                  : 1;
  // Rows are packed to whole bytes, so the bit count is rounded up. Ten 1-bit pixels give (10 + 7)
  // / 8 = 2 bytes, and five 16-bit RGB pixels give (240 + 7) / 8 = 30. rows must hold height times
  // this many bytes.
  const std::size_t pitch = (std::size_t{width} * channels * bit_depth + 7) / 8;
  std::vector<png_bytep> row_pointers(height);
  for (std::uint32_t y = 0; y < height; ++y) {
    row_pointers[y] = const_cast<png_bytep>(rows.data() + y * pitch);
  }
  std::vector<png_color> colours(palette.size() / 3);
  for (std::size_t i = 0; i < colours.size(); ++i) {
    colours[i] = png_color{palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
  }
  // The vectors above are built before this point, so they are still alive after a jump back here
  // and the throw in Fail destroys them normally.
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    Fail("libpng could not write");
  }
  png_set_write_fn(png, &out, PngWrite, PngFlush);
  png_set_IHDR(png, info, width, height, bit_depth, colour_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!colours.empty()) png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
  png_color_16 key{};
  if (!transparency.empty()) {
    // A palette image takes one alpha byte per palette entry. The other types take a single colour
    // key of big-endian 16-bit values: bytes 1 and 2 give 1 << 8 | 2 = 258. Grey and red both come
    // from the first pair, so two bytes are enough for grey and six are needed for RGB.
    if (colour_type == 3) {
      png_set_tRNS(png, info, transparency.data(), static_cast<int>(transparency.size()), nullptr);
    } else {
      key.gray = static_cast<png_uint_16>(transparency[0] << 8 | transparency[1]);
      key.red = key.gray;
      if (transparency.size() >= 6) {
        key.green = static_cast<png_uint_16>(transparency[2] << 8 | transparency[3]);
        key.blue = static_cast<png_uint_16>(transparency[4] << 8 | transparency[5]);
      }
      png_set_tRNS(png, info, nullptr, 0, &key);
    }
  }
  png_write_info(png, info);
  png_write_image(png, row_pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

LibraryImage ReadPngWithLibrary(std::span<const std::uint8_t> file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
    Fail("libpng could not read");
  }
  const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  // Changing the format between the two read calls asks libpng to convert, so grey and palette
  // files also come out as 8-bit RGB or RGBA. It must precede PNG_IMAGE_SIZE, which counts bytes
  // from this format: 2 x 2 pixels take 12 bytes as RGB and 16 as RGBA.
  image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  LibraryImage out{image.width, image.height, alpha ? 4u : 3u, {}};
  out.samples.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means rows without padding. libpng releases the image's internal state in
  // this call, whether it succeeds or fails.
  if (!png_image_finish_read(&image, nullptr, out.samples.data(), 0, nullptr)) {
    Fail("libpng could not read the pixels");
  }
  return out;
}

Bytes WriteJpegWithLibrary(std::uint32_t width, std::uint32_t height, int components,
                           std::span<const std::uint8_t> samples, int quality) {
  jpeg_compress_struct info;
  JpegErrors errors;
  info.err = jpeg_std_error(&errors.base);
  // The standard handler would end the whole test process. The replacement has to follow
  // jpeg_std_error, which fills in all the handlers.
  errors.base.error_exit = JpegJump;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    Fail("libjpeg could not write");
  }
  jpeg_create_compress(&info);
  // With a null buffer and zero size libjpeg allocates the output itself and enlarges it as
  // needed; the caller must release it with free.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = components;
  info.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
  // The defaults depend on the input colour space, so that is set before this call. The quality
  // comes after it, because the defaults include a quality of their own.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  // jpeg_write_scanlines advances next_scanline, which drives the loop. Input rows have no
  // padding: row 2 of a 5-pixel RGB image starts at byte 2 * 5 * 3 = 30.
  while (info.next_scanline < height) {
    JSAMPROW row = const_cast<std::uint8_t*>(samples.data() +
                                             std::size_t{info.next_scanline} * width * components);
    jpeg_write_scanlines(&info, &row, 1);
  }
  // buffer and size describe the complete file only after this call, so the copy into out has to
  // wait for it.
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

LibraryImage ReadJpegWithLibrary(std::span<const std::uint8_t> file) {
  jpeg_decompress_struct info;
  JpegErrors errors;
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = JpegJump;
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_decompress(&info);
    Fail("libjpeg could not read");
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, file.data(), file.size());
  jpeg_read_header(&info, TRUE);
  // Grey files keep one channel and others are asked for as RGB. The choice must fall after
  // jpeg_read_header, which sets the default, and before jpeg_start_decompress, which fixes the
  // output size and component count read below.
  if (info.jpeg_color_space != JCS_GRAYSCALE) info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  LibraryImage out{info.output_width,
                   info.output_height,
                   static_cast<std::uint32_t>(info.output_components),
                   {}};
  out.samples.resize(std::size_t{out.width} * out.height * out.channels);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row =
        out.samples.data() + std::size_t{info.output_scanline} * out.width * out.channels;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return out;
}

Bytes WriteGifWithLibrary(std::uint32_t width, std::uint32_t height,
                          std::span<const std::uint8_t> palette,
                          std::span<const std::uint8_t> indices, int transparent) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, GifWrite, &error);
  std::vector<GifColorType> colours(palette.size() / 3);
  for (std::size_t i = 0; i < colours.size(); ++i) {
    colours[i] = GifColorType{palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
  }
  // giflib returns null when the number of colours is not a power of two, which the check below
  // turns into a failure. The map stays owned here and is freed after the file is closed.
  ColorMapObject* map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
  bool ok = gif != nullptr && map != nullptr &&
            EGifPutScreenDesc(gif, static_cast<int>(width), static_cast<int>(height), 8, 0, map) ==
                GIF_OK;
  // Index 0 can be the transparent one, so only negative values mean none. The control extension
  // applies to the image that follows it and therefore has to be written before the image
  // descriptor.
  if (ok && transparent >= 0) {
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, transparent};
    GifByteType block[4];
    const std::size_t length = EGifGCBToExtension(&control, block);
    EGifSetGifVersion(gif, true);
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), block) == GIF_OK;
  }
  ok = ok && EGifPutImageDesc(gif, 0, 0, static_cast<int>(width), static_cast<int>(height), false,
                              nullptr) == GIF_OK;
  for (std::uint32_t y = 0; ok && y < height; ++y) {
    ok = EGifPutLine(gif, const_cast<GifPixelType*>(indices.data() + std::size_t{y} * width),
                     static_cast<int>(width)) == GIF_OK;
  }
  // Closing writes the GIF's trailer into out and frees the encoder, so it runs even after an
  // earlier failure, and its own failure counts too.
  if (gif != nullptr && EGifCloseFile(gif, &error) != GIF_OK) ok = false;
  GifFreeMapObject(map);
  if (!ok) Fail("giflib could not write");
  return out;
}

LibraryImage ReadGifWithLibrary(std::span<const std::uint8_t> file) {
  GifSource source{file};
  int error = 0;
  GifFileType* gif = DGifOpen(&source, GifRead, &error);
  if (gif == nullptr || DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1) {
    if (gif != nullptr) DGifCloseFile(gif, &error);
    Fail("giflib could not read");
  }
  // image and map point into memory owned by gif, so the pixels are copied out before
  // DGifCloseFile. A colour map of the image's own takes precedence over the file's shared one.
  const SavedImage& image = gif->SavedImages[0];
  const ColorMapObject* map =
      image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : gif->SColorMap;
  LibraryImage out{static_cast<std::uint32_t>(image.ImageDesc.Width),
                   static_cast<std::uint32_t>(image.ImageDesc.Height),
                   3,
                   {}};
  for (std::size_t i = 0; i < std::size_t{out.width} * out.height; ++i) {
    const GifColorType& c = map->Colors[image.RasterBits[i]];
    out.samples.insert(out.samples.end(), {c.Red, c.Green, c.Blue});
  }
  DGifCloseFile(gif, &error);
  return out;
}

Bytes WriteTiffWithLibrary(const TiffLayout& layout, std::span<const std::uint8_t> samples) {
  TempFolder folder;
  const std::filesystem::path path = folder.path() / "image.tif";
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (tiff == nullptr) Fail("libtiff could not create");
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, layout.width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, layout.height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, layout.bits);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, layout.samples);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, layout.photometric);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  if (layout.alpha) {
    const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  // The three channels lie one after another: with 768 entries n is 256, green starts at 256 and
  // blue at 512. libtiff derives the entry count from the bits per sample, so that tag must
  // already be set.
  if (!layout.colour_map.empty()) {
    const std::size_t n = layout.colour_map.size() / 3;
    TIFFSetField(tiff, TIFFTAG_COLORMAP, layout.colour_map.data(), layout.colour_map.data() + n,
                 layout.colour_map.data() + 2 * n);
  }
  // samples counts the alpha sample as well, so 16-bit RGBA gives 4 * 16 / 8 = 8 bytes for each
  // pixel.
  const auto pixel = static_cast<std::size_t>(layout.samples * layout.bits / 8);
  const std::size_t pitch = layout.width * pixel;
  bool ok = true;
  if (layout.tiled) {
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, 16);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, 16);
    std::vector<std::uint8_t> tile(16 * 16 * pixel);
    for (std::uint32_t top = 0; ok && top < layout.height; top += 16) {
      for (std::uint32_t left = 0; ok && left < layout.width; left += 16) {
        // Tiles are written whole even where they overhang the image. At width 20 the second tile
        // takes 4 pixels from each row and the rest stays zero; without clearing, it would keep
        // pixels of the tile before.
        std::fill(tile.begin(), tile.end(), 0);
        for (std::uint32_t r = 0; r < 16 && top + r < layout.height; ++r) {
          const std::size_t bytes = std::min<std::size_t>(16, layout.width - left) * pixel;
          std::memcpy(tile.data() + r * 16 * pixel,
                      samples.data() + (top + r) * pitch + left * pixel, bytes);
        }
        ok = TIFFWriteTile(tiff, tile.data(), left, top, 0, 0) >= 0;
      }
    }
  } else {
    // Four rows to a strip make taller images span several strips: 10 rows give strips of 4, 4 and
    // 2.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 4);
    for (std::uint32_t y = 0; ok && y < layout.height; ++y) {
      ok =
          TIFFWriteScanline(tiff, const_cast<std::uint8_t*>(samples.data() + y * pitch), y, 0) >= 0;
    }
  }
  // Closing writes the TIFF directory to disk, so the file can be read back only after this.
  TIFFClose(tiff);
  if (!ok) Fail("libtiff could not write");
  return ReadAll(path);
}

LibraryImage ReadTiffWithLibrary(std::span<const std::uint8_t> file) {
  TempFolder folder;
  const std::filesystem::path path = folder.path() / "image.tif";
  // The stream is a temporary that is destroyed at the end of this statement, so the data is
  // flushed and the file closed before libtiff opens it.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (tiff == nullptr) Fail("libtiff could not open");
  LibraryImage out;
  std::uint16_t samples = 0;
  std::uint16_t bits = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &out.width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &out.height);
  // A missing tag yields the TIFF default of 1, so a file that states no bit depth is refused
  // below as not 8-bit.
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  if (bits != 8) {
    TIFFClose(tiff);
    Fail("not an 8-bit TIFF");
  }
  out.channels = samples;
  const std::size_t pitch = std::size_t{out.width} * samples;
  out.samples.resize(pitch * out.height);
  for (std::uint32_t y = 0; y < out.height; ++y) {
    // libtiff reads scanlines only from images stored in strips, so a tiled file ends in this
    // failure.
    if (TIFFReadScanline(tiff, out.samples.data() + y * pitch, y, 0) < 0) {
      TIFFClose(tiff);
      Fail("libtiff could not read");
    }
  }
  TIFFClose(tiff);
  return out;
}

}  // namespace kve::testing
