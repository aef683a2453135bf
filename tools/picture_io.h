// Loading pictures into bitmaps and taking them out again, for our command-line picture tools
// (`picture`, `imageop`): the same loaders the engine uses, over the current folder as the data
// folder, with a bitmap table of the tools' own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "foundation/engine/result_code.h"

namespace kve {
class DCGraphicMngr;
}

namespace kve::tools {

// What a picture tool runs in while it exists: the engine-wide objects, the current folder as
// the data folder with the archive chain over it, a published bitmap table and the picture
// hooks. One at a time, on the thread that then calls the functions below.
class PictureToolSession {
 public:
  PictureToolSession();
  ~PictureToolSession();
  PictureToolSession(const PictureToolSession&) = delete;
  PictureToolSession& operator=(const PictureToolSession&) = delete;

 private:
  std::unique_ptr<DCGraphicMngr> manager_;
};

// A picture to load: a data file (in an archive when one is named) through LoadBitmapFile, or,
// with an image flag, an image file at a Linux path through LoadImageFile with that flag.
struct PictureSource {
  std::string name;
  std::optional<std::string> archive;
  std::optional<std::int32_t> image_flag;
};

// The loader's result: 0 loaded.
ResultCode LoadPicture(std::uint32_t bitmap, const PictureSource& source);

// "W H FORMAT DX DY" of a bitmap ("none none" without a draw offset); FORMAT as its descriptor
// holds it. Empty for an empty bitmap.
std::string DescribeBitmap(std::uint32_t bitmap);

// The bitmap's rows, top first, without padding, at its format's bytes per pixel.
std::vector<std::uint8_t> BitmapRows(std::uint32_t bitmap);

// The raw picture of a bitmap of format 1 or 2: 24 or 32 bits, packing 0, subtype = format, no
// draw offset, the pixels packed (3 or 4 bytes). Nothing for other formats, a side above 65535
// or an empty bitmap.
std::optional<std::vector<std::uint8_t>> BitmapToRawPicture(std::uint32_t bitmap);

// Saves a bitmap as an image file at a Linux path (SaveBitmapFile): its result.
ResultCode SavePicture(std::uint32_t bitmap, const std::filesystem::path& path, std::uint32_t type,
                       std::int32_t quality);

// Writes the bytes to a file at a Linux path; false when it cannot.
bool WriteBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace kve::tools
