// The JPEG half of the image-file module, over libjpeg-turbo. libjpeg reports errors by a jump
// back to the step that set the jump buffer, so the steps hold nothing that needs unwinding:
// their buffers belong to the callers.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include <new>

#include "platform/images/image_codecs.h"

namespace kve::platform::image_codecs {
namespace {

// base must remain the first member: libjpeg only knows the jpeg_error_mgr, and JumpOnError casts
// that pointer back to the whole structure.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return. The jump lands in the setjmp of the step that
// is running, which then returns false. A jump buffer dies with the function that set it, so each
// step calling into libjpeg must set its own.
[[noreturn]] void JumpOnError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}
void IgnoreMessage(j_common_ptr) {}

// Must run before the create calls, because they already report errors through info->err. The two
// handlers go in after jpeg_std_error, which fills in the defaults.
void UseErrorManager(jpeg_common_struct* info, ErrorManager& errors) {
  info->err = jpeg_std_error(&errors.base);
  errors.base.error_exit = JumpOnError;
  errors.base.output_message = IgnoreMessage;
}

// Judges the colour space stored in the file, not the one requested for output, so CMYK and YCCK
// come out as kOther although they are decoded to BGRA.
ImageClass ClassOf(J_COLOR_SPACE space) {
  switch (space) {
    case JCS_GRAYSCALE:
      return ImageClass::kIndexed;
    case JCS_YCbCr:
    case JCS_RGB:
      return ImageClass::k24Bit;
    default:
      return ImageClass::kOther;
  }
}

bool CreateDecompress(jpeg_decompress_struct& info, ErrorManager& errors) {
  if (setjmp(errors.jump) != 0) return false;
  jpeg_create_decompress(&info);
  return true;
}

bool CreateCompress(jpeg_compress_struct& info, ErrorManager& errors) {
  if (setjmp(errors.jump) != 0) return false;
  jpeg_create_compress(&info);
  return true;
}

// Picks an output layout for each stored colour space: grey stays one byte a pixel, colour becomes
// BGRA directly, and the ink formats stop at CMYK because libjpeg does not convert them to RGB.
// jpeg_mem_src keeps only a pointer, so bytes must live until the rows are read.
bool ReadJpegHeader(jpeg_decompress_struct& info, ErrorManager& errors,
                    std::span<const std::uint8_t> bytes) {
  if (setjmp(errors.jump) != 0) return false;
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
  switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE:
      info.out_color_space = JCS_GRAYSCALE;
      return true;
    case JCS_YCbCr:
    case JCS_RGB:
      info.out_color_space = JCS_EXT_BGRA;
      return true;
    case JCS_CMYK:
    case JCS_YCCK:
      info.out_color_space = JCS_CMYK;
      return true;
    default:
      return false;
  }
}

// Reads the rows into out (components bytes a pixel, rows top first).
bool ReadJpegRows(jpeg_decompress_struct& info, ErrorManager& errors, std::uint8_t* out) {
  if (setjmp(errors.jump) != 0) return false;
  jpeg_start_decompress(&info);
  // The output sizes are valid only after jpeg_start_decompress. The pitch is unpadded: 100 pixels
  // take 100 bytes in grey and 400 in BGRA or CMYK.
  const std::size_t pitch = std::size_t{info.output_width} * info.output_components;
  // jpeg_read_scanlines advances output_scanline itself, which is what ends this loop.
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out + info.output_scanline * pitch;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  return true;
}

// The caller owns the buffer and the compressor, so a jump out of this step leaves nothing here to
// unwind.
bool WriteJpeg(jpeg_compress_struct& info, ErrorManager& errors, const ImageRows& rows, int quality,
               unsigned char** buffer, unsigned long* size) {
  if (setjmp(errors.jump) != 0) return false;
  jpeg_mem_dest(&info, buffer, size);
  info.image_width = rows.width;
  info.image_height = rows.height;
  info.input_components = 4;
  // The X marks a fourth byte that libjpeg skips, so alpha is dropped and four-byte rows need no
  // repacking.
  info.in_color_space = JCS_EXT_BGRX;
  // The defaults depend on in_color_space, so it is set first; they also reset the quality, so
  // jpeg_set_quality has to follow.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<std::uint8_t*>(rows.pixels + info.next_scanline * rows.pitch);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  return true;
}

}  // namespace

std::optional<DecodedImage> DecodeJpeg(std::span<const std::uint8_t> bytes) {
  jpeg_decompress_struct info;
  ErrorManager errors;
  UseErrorManager(reinterpret_cast<jpeg_common_struct*>(&info), errors);
  if (!CreateDecompress(info, errors)) return std::nullopt;
  DecodedImage image;
  std::vector<std::uint8_t> cmyk;
  // Every 8 x 8 block of the first component has a DC code of at least one bit (also in a
  // progressive file's first scan): at most 512 pixels a byte.
  bool ok = ReadJpegHeader(info, errors, bytes) &&
            IsAcceptedImageSize(info.image_width, info.image_height) &&
            DataCanCover(info.image_width, info.image_height, bytes.size(), 512);
  if (ok) {
    try {
      // The allocation sits between the two libjpeg steps, where an exception can be caught
      // normally and the decompressor is still destroyed below.
      image = MakeImage(info.image_width, info.image_height, ClassOf(info.jpeg_color_space));
      if (info.out_color_space == JCS_CMYK) cmyk.resize(image.bgra.size());
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  // Grey rows go into indices, CMYK rows into the temporary buffer, and colour rows straight into
  // bgra. After a failure the pointer may be null, but the test of ok below keeps it from being
  // used.
  std::uint8_t* out = image.image_class == ImageClass::kIndexed ? image.indices.data()
                      : cmyk.empty()                            ? image.bgra.data()
                                                                : cmyk.data();
  ok = ok && ReadJpegRows(info, errors, out);
  const bool inverted = info.saw_Adobe_marker != 0;
  jpeg_destroy_decompress(&info);
  if (!ok) return std::nullopt;

  if (image.image_class == ImageClass::kIndexed) {
    for (std::size_t i = 0; i < image.indices.size(); ++i) {
      std::uint8_t* pixel = image.bgra.data() + 4 * i;
      pixel[0] = pixel[1] = pixel[2] = image.indices[i];
      pixel[3] = 255;
    }
  } else if (!cmyk.empty()) {
    // Adobe's files store the inks inverted.
    for (std::size_t i = 0; i < cmyk.size(); i += 4) {
      // Both branches yield lightness, 255 meaning no ink. Stored inverted, cyan 200 and black 128
      // give red 200 * 128 / 255 = 100; stored plainly, the same pixel is 55 and 127 and gives the
      // same result.
      const std::uint32_t k = inverted ? cmyk[i + 3] : 255 - cmyk[i + 3];
      for (int c = 0; c < 3; ++c) {
        const std::uint32_t ink = inverted ? cmyk[i + c] : 255 - cmyk[i + c];
        // Cyan, magenta and yellow govern red, green and blue, which lie at offsets 2, 1 and 0 in
        // BGRA, hence 2 - c.
        image.bgra[i + 2 - c] = static_cast<std::uint8_t>(ink * k / 255);
      }
      image.bgra[i + 3] = 255;
    }
  }
  return image;
}

bool EncodeJpeg(const ImageRows& rows, int quality, std::vector<std::uint8_t>& out) {
  jpeg_compress_struct info;
  ErrorManager errors;
  UseErrorManager(reinterpret_cast<jpeg_common_struct*>(&info), errors);
  if (!CreateCompress(info, errors)) return false;
  // A null buffer with size 0 tells jpeg_mem_dest to allocate the output itself with malloc, which
  // is why std::free is used for it and not delete.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  bool ok = WriteJpeg(info, errors, rows, quality, &buffer, &size);
  jpeg_destroy_compress(&info);
  try {
    if (ok) out.assign(buffer, buffer + size);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  std::free(buffer);
  return ok;
}

}  // namespace kve::platform::image_codecs
