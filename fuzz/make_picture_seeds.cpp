// Writes seed inputs for the picture fuzz targets, made by our own writers and encoders, into
// FOLDER/load, FOLDER/compressed and FOLDER/image (each input starts with the targets' mode
// byte 0: the bytes as they stand), and FOLDER/dct_frame, FOLDER/zel and FOLDER/v2 in the
// input forms of the block-transform targets.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "graphics/pictures/compressed_picture.h"
#include "platform/images/image_files.h"
#include "tools/picture_writer.h"
#include "tools/zel_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Puts the mode byte 0 in front of the bytes. Binary mode keeps a byte of value 10 from being
// expanded on Windows, and a file of the same name is replaced.
void Save(const std::filesystem::path& folder, const std::string& name, const Bytes& bytes) {
  std::filesystem::create_directories(folder);
  std::ofstream out(folder / name, std::ios::binary);
  out.put(0);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// For seeds whose leading bytes the caller has already built; a mode byte here would shift all
// their fields by one.
void SaveAsIs(const std::filesystem::path& folder, const std::string& name, const Bytes& bytes) {
  std::filesystem::create_directories(folder);
  std::ofstream out(folder / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// A fixed pattern, so each run writes the same seeds. It climbs by 7 or 8 and wraps at 256: 0, 7,
// 14, 22, 29, and element 35 is 259, stored as 3.
Bytes Pixels(std::size_t count) {
  Bytes pixels(count);
  for (std::size_t i = 0; i < count; ++i) pixels[i] = static_cast<std::uint8_t>(i * 37 / 5);
  return pixels;
}

kve::RawPictureHeader Header(std::uint16_t width, std::uint16_t height, std::uint16_t bits,
                             std::uint16_t packing) {
  kve::RawPictureHeader header;
  header.width = width;
  header.height = height;
  header.bits_per_pixel = bits;
  header.packing = packing;
  header.offset_flag = 1;
  header.offset_x = 3;
  return header;
}

// The bytes argument counts bytes per pixel, and rows follow each other without padding: 9 by 9 at
// 1 byte needs 81 bytes.
kve::tools::MoviePicture Picture(std::uint32_t width, std::uint32_t height, std::uint32_t bytes) {
  return {width, height, bytes, Pixels(std::size_t{width} * height * bytes)};
}

// Frames with their four header bytes, ZEL files of both generations, and version-2 pictures
// as tables and frame.
void WriteBlockTransformSeeds(const std::filesystem::path& root) {
  struct Frame {
    std::uint32_t width, height, bytes, quality, version;
  };
  // Covers each of the three pixel depths and both frame versions. Three of the four sizes are not
  // multiples of 8, so their edges cut through a block.
  for (const Frame f :
       {Frame{9, 9, 1, 50, kve::kZelDct}, Frame{20, 10, 3, 75, kve::kZelDct},
        Frame{16, 16, 4, 90, kve::kZelDct}, Frame{12, 9, 4, 30, kve::kZelDctWithoutModeWord}}) {
    // Depth codes: 0 for 1 byte per pixel, 1 for 3 bytes and 2 for 4 bytes.
    const std::uint8_t depth = f.bytes == 1 ? 0 : f.bytes == 3 ? 1 : 2;
    // Bit 0 tells the version and the bits above it the depth code; the sides are stored less one
    // so that 256 would fit a byte. The 20 by 10 frame at quality 75 gives 3, 19, 9, 75.
    Bytes seed = {static_cast<std::uint8_t>((f.version == kve::kZelDct ? 1 : 0) | depth << 1),
                  static_cast<std::uint8_t>(f.width - 1), static_cast<std::uint8_t>(f.height - 1),
                  static_cast<std::uint8_t>(f.quality)};
    const Bytes frame =
        kve::tools::EncodeDctMovieFrame(Picture(f.width, f.height, f.bytes), f.quality, f.version);
    seed.insert(seed.end(), frame.begin(), frame.end());
    // The name holds only width and pixel bytes, so a new entry that shares both with another
    // would overwrite its seed.
    SaveAsIs(root / "dct_frame", "frame" + std::to_string(f.width) + "_" + std::to_string(f.bytes),
             seed);

    // This form has no version or quality byte; the quality shows only in the tables that follow.
    Bytes v2 = {static_cast<std::uint8_t>(f.width - 1), static_cast<std::uint8_t>(f.height - 1),
                depth};
    const Bytes tables = kve::tools::QuantisationBlock(f.quality);
    v2.insert(v2.end(), tables.begin(), tables.end());
    // For the version without the mode word the seed ends after the tables, so the 12 by 9 picture
    // has no frame data.
    if (f.version == kve::kZelDct) v2.insert(v2.end(), frame.begin(), frame.end());
    SaveAsIs(root / "v2", "picture" + std::to_string(f.width) + "_" + std::to_string(f.bytes), v2);
  }
  // A frame with cleared block bits and an alpha payload of mode 2.
  kve::YCXJMovie2 context(nullptr);
  // Must equal the last header byte of the seed below, which states the quality the blocks were
  // made with.
  kve::SetDctQuality(context, 60);
  kve::tools::DctFrameOptions options;
  // The second block is marked as not coded, and the alpha list leaves out the first and the last,
  // so the two patterns differ.
  options.coded_blocks = {true, false, true, true};
  options.alpha_mode = 2;
  options.alpha_blocks = {false, true, true, false};
  // Same layout as in the loop: 5 is version bit 1 plus depth code 2 shifted left by one, then 16
  // less one twice, then the quality.
  Bytes seed = {5, 15, 15, 60};
  const Bytes blocks = kve::tools::WriteDctFrame(context, Picture(16, 16, 4), options);
  seed.insert(seed.end(), blocks.begin(), blocks.end());
  SaveAsIs(root / "dct_frame", "blocks", seed);

  const kve::tools::MoviePicture movie = Picture(16, 8, 4);
  // The tables stored in the file below are built for the same quality, 70; the two must change
  // together.
  const Bytes frame = kve::tools::EncodeDctMovieFrame(movie, 70, kve::kZelDct);
  SaveAsIs(root / "zel", "dct",
           kve::tools::MakeZelFile(kve::MakeZelHeader(kve::kZelDct, 16, 8, 32, 2, 1, 0),
                                   kve::tools::QuantisationBlock(70), {frame, frame}));
  Bytes first = Pixels(16 * 8 * 4);
  Bytes second = first;
  // The second frame differs from the first in a run at the start and in one lone byte: byte 300
  // changes from 172 to 173. The rest is equal, which gives the encoder both long and very short
  // differences.
  for (std::size_t i = 0; i < 40; ++i) second[i] = 0;
  second[300] ^= 1;
  // The first frame is encoded without a predecessor and the second against the first, so their
  // order in the list matters. The tables argument is empty for this generation.
  SaveAsIs(root / "zel", "first_generation",
           kve::tools::MakeZelFile(
               kve::MakeZelHeader(kve::kZelFirstGeneration, 16, 8, 32, 2, 0, 0), {},
               {kve::tools::EncodeFirstGenerationFrame(first, nullptr, 16, 8, 32),
                kve::tools::EncodeFirstGenerationFrame(second, first.data(), 16, 8, 32)}));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_picture_seeds FOLDER\n";
    return 2;
  }
  const std::filesystem::path root = argv[1];
  for (std::uint16_t bits : {8, 16, 24, 32, 48}) {
    for (std::uint16_t packing : {0, 1}) {
      // The odd size, 7 by 5, makes rows that do not end on a round byte count. RawPixelBytes then
      // sizes the pixel data to match the header.
      const kve::RawPictureHeader header = Header(7, 5, bits, packing);
      Save(root / "load", "raw" + std::to_string(bits) + "_" + std::to_string(packing),
           kve::tools::MakeRawPicture(header, Pixels(kve::RawPixelBytes(header))));
    }
    const kve::RawPictureHeader header = Header(9, 10, bits, 0);
    Save(root / "compressed", "v1_" + std::to_string(bits),
         kve::WriteCompressedBG(header, Pixels(kve::RawPixelBytes(header)), 7));
  }
  for (std::uint16_t bits : {8, 16, 24, 32}) {
    // The product is taken before the division by 8: 24 bits give 5 * 3 * 24 / 8 = 45 bytes, with
    // no row padding.
    Save(root / "load", "bmp" + std::to_string(bits),
         kve::tools::MakeBmp(kve::tools::BmpFieldsOf(5, 3, bits), Pixels(5 * 3 * bits / 8)));
  }
  WriteBlockTransformSeeds(root);
  const Bytes bgra = Pixels(12 * 8 * 4);
  for (bool alpha : {false, true}) {
    // The 48 is the row length in bytes, 12 pixels of 4 bytes. The rows point into bgra, which
    // must outlive them.
    const kve::platform::ImageRows rows{bgra.data(), 12, 8, 48, alpha};
    for (int encoder = 0; encoder < 5; ++encoder) {
      // An encoder that returns nothing is skipped, so the number of image seeds can differ
      // between platforms.
      if (const auto file = kve::platform::EncodeImage(encoder, rows, 80)) {
        Save(root / "image", "type" + std::to_string(encoder) + (alpha ? "a" : ""), *file);
      }
    }
  }
  return 0;
}
