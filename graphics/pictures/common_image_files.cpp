/*
 * Saves numbered bitmaps to common image files and loads such files into them, leaving the coding
 * to the platform layer. Saving encodes the whole file in memory and then replaces the target.
 * Loading decodes the file, lets ChoiceFor settle how its pixels are taken, and sets the bitmap
 * from either the 32-bit pixels or the indices.
 */
#include "graphics/pictures/common_image_files.h"

#include <optional>
#include <string>

#include "foundation/files/atomic_file_write.h"
#include "foundation/files/compose_utf8_path.h"
#include "graphics/bodies/bitmap_management.h"
#include "graphics/graphic_mngr.h"
#include "platform/files/file_system.h"
#include "platform/images/image_files.h"

namespace kve {
namespace {

// SaveBitmapFile's type is an index into this list, 0 for BMP up to 4 for PNG, so the order must
// not change.
constexpr const char* kMimeTypes[] = {"image/bmp", "image/jpeg", "image/gif", "image/tiff",
                                      "image/png"};

// How the pixels of a loaded file are taken: as 32-bit with alpha, kept as such or then turned
// into format 1, or as 8-bit indices.
enum class LoadChoice { kOpaque, kAlpha, kIndices, kUnsupported };

// Flag -1 follows the class of the decoded file; 1, 2 and 3 force a choice without looking at the
// image, which may then be absent. The caller has to test for that before using it.
LoadChoice ChoiceFor(std::int32_t flag, const std::optional<platform::DecodedImage>& image) {
  switch (flag) {
    case -1:
      if (!image) return LoadChoice::kUnsupported;
      switch (image->image_class) {
        case platform::ImageClass::k24Bit:
          return LoadChoice::kOpaque;
        case platform::ImageClass::kArgb:
          return LoadChoice::kAlpha;
        case platform::ImageClass::kIndexed:
          return LoadChoice::kIndices;
        default:
          return LoadChoice::kUnsupported;
      }
    case 1:
      return LoadChoice::kOpaque;
    case 2:
      return LoadChoice::kAlpha;
    case 3:
      return LoadChoice::kIndices;
    default:
      return LoadChoice::kUnsupported;
  }
}

}  // namespace

ResultCode SaveBitmapFile(const char* path, std::uint32_t type, std::int32_t quality,
                          std::uint32_t bitmap) {
  DCGraphicMngr* manager = GetGraphicMngr();
  ImageDescriptor image;
  if (manager == nullptr ||
      !manager->GetBitmapDescriptor(&image, static_cast<std::int32_t>(bitmap))) {
    return kSaveBitmapEmpty;
  }
  // 8-bit bitmaps cannot be saved. The type is checked here because it indexes the list just
  // below.
  if ((image.format != kPixel24 && image.format != kPixel32) || type >= std::size(kMimeTypes)) {
    return kSaveNotSupported;
  }
  const int encoder = platform::FindImageEncoder(kMimeTypes[type]);
  if (encoder < 0) return kSaveFailed;
  const platform::ImageRows rows{image.pixels, image.width, image.height,
                                 static_cast<std::size_t>(image.pitch), image.format == kPixel32};
  const std::optional<std::vector<std::uint8_t>> file =
      platform::EncodeImage(encoder, rows, quality);
  const std::optional<std::string> target = ComposeUtf8Path(path, false, nullptr);
  // The order matters: the target is replaced only if encoding and path both succeeded, so a
  // failed encoding leaves an existing file alone.
  if (!file || !target || !ReplaceFileContents(*target, *file)) return kSaveFailed;
  return kResultOk;
}

ResultCode LoadImageFile(std::uint32_t bitmap, const char* path, std::int32_t flag) {
  const std::optional<std::string> source = ComposeUtf8Path(path, false, nullptr);
  std::optional<platform::DecodedImage> image;
  if (source) image = platform::DecodeImageFile(*source);
  const LoadChoice choice = ChoiceFor(flag, image);
  // Reached by an unknown flag, or by -1 when the file did not decode or has another class.
  // Whether the file exists then decides which of the two errors is returned.
  if (choice == LoadChoice::kUnsupported) {
    const bool exists = source && platform::GetFileInfo(*source).ok();
    return exists ? kLoadImageUnsupported : kLoadImageMissing;
  }
  // With a forced flag, a file that is missing or did not decode ends here, not in the branch
  // above. Flag 3 also needs real indices, so a 24-bit file is refused.
  if (!image ||
      (choice == LoadChoice::kIndices && image->image_class != platform::ImageClass::kIndexed)) {
    return kLoadImageNotLocked;
  }
  const bool indices = choice == LoadChoice::kIndices;
  // Opaque images also go in as 32-bit, because the decoded colour pixels are held as BGRA.
  if (!SetBitmapImage(bitmap, static_cast<std::int32_t>(image->width),
                      static_cast<std::int32_t>(image->height), indices ? kPixel8 : kPixel32,
                      indices ? std::span<const std::uint8_t>(image->indices)
                              : std::span<const std::uint8_t>(image->bgra),
                      nullptr, false)) {
    return kLoadImageNotLocked;
  }
  // Has to follow SetBitmapImage, since it converts the pixels now in the bitmap. Its result does
  // not change the one returned.
  if (choice == LoadChoice::kOpaque) ChangeBitmapFormat(bitmap, kPixel24);
  return kResultOk;
}

}  // namespace kve
