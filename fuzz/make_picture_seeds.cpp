// Writes seed inputs for the picture fuzz targets, made by our own writers and encoders, into
// FOLDER/load, FOLDER/compressed and FOLDER/image (each input starts with the targets' mode
// byte 0: the bytes as they stand).
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "graphics/pictures/compressed_picture.h"
#include "platform/image_files.h"
#include "tools/picture_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Save(const std::filesystem::path& folder, const std::string& name, const Bytes& bytes) {
  std::filesystem::create_directories(folder);
  std::ofstream out(folder / name, std::ios::binary);
  out.put(0);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_picture_seeds FOLDER\n";
    return 2;
  }
  const std::filesystem::path root = argv[1];
  for (std::uint16_t bits : {8, 16, 24, 32, 48}) {
    for (std::uint16_t packing : {0, 1}) {
      const kve::RawPictureHeader header = Header(7, 5, bits, packing);
      Save(root / "load", "raw" + std::to_string(bits) + "_" + std::to_string(packing),
           kve::tools::MakeRawPicture(header, Pixels(kve::RawPixelBytes(header))));
    }
    const kve::RawPictureHeader header = Header(9, 10, bits, 0);
    Save(root / "compressed", "v1_" + std::to_string(bits),
         kve::WriteCompressedBG(header, Pixels(kve::RawPixelBytes(header)), 7));
  }
  for (std::uint16_t bits : {8, 16, 24, 32}) {
    Save(root / "load", "bmp" + std::to_string(bits),
         kve::tools::MakeBmp(kve::tools::BmpFieldsOf(5, 3, bits), Pixels(5 * 3 * bits / 8)));
  }
  const Bytes bgra = Pixels(12 * 8 * 4);
  for (bool alpha : {false, true}) {
    const kve::platform::ImageRows rows{bgra.data(), 12, 8, 48, alpha};
    for (int encoder = 0; encoder < 5; ++encoder) {
      if (const auto file = kve::platform::EncodeImage(encoder, rows, 80)) {
        Save(root / "image", "type" + std::to_string(encoder) + (alpha ? "a" : ""), *file);
      }
    }
  }
  return 0;
}
