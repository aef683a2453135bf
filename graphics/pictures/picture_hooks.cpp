/*
 * Connects the picture decoder and the hex dump to the file services and the instruction code
 * through two hook setters. The adapters translate results: a picture that cannot be decoded
 * becomes an empty optional, and dump codes become DumpResult values.
 */
#include "graphics/pictures/picture_hooks.h"

#include <new>

#include "foundation/files/file_service_host.h"
#include "graphics/pictures/bitmap_table_forwarders.h"
#include "graphics/pictures/compressed_picture.h"
#include "interpreter/services/instruction_services.h"

namespace kve {
namespace {

DumpResult DrawMemoryDump(std::uint32_t bitmap, std::int32_t x, std::int32_t y,
                          std::span<const std::uint8_t> data, std::int32_t size,
                          std::uint32_t colour) {
  switch (DumpMemoryToBitmap(bitmap, x, y, data.data(), static_cast<std::uint32_t>(data.size()),
                             size, colour)) {
    case kDumpBitmapEmpty:
      return DumpResult::kBitmapEmpty;
    case kDumpSizeRefused:
      return DumpResult::kFontSizeRefused;
    default:
      return DumpResult::kDumpDrawn;
  }
}

}  // namespace

std::optional<std::vector<std::uint8_t>> DecodePictureFile(std::span<const std::uint8_t> file) {
  // A damaged file is refused before the picture's memory is taken.
  if (IsCompressedBGVersion2(file) || CheckCompressedBG(file) != kResultOk) return std::nullopt;
  const std::optional<std::size_t> size = CompressedBGDecodedSize(file);
  try {
    // The size has a value because CheckCompressedBG computes it too and fails without one.
    std::vector<std::uint8_t> picture(*size);
    // Decoding can still fail after the check, for example when the coded data ends early.
    if (DecodeCompressedBG(picture, file) != kResultOk) return std::nullopt;
    return picture;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

void InstallPictureHooks() {
  SetPictureDecoder(DecodePictureFile);
  SetMemoryDumpDrawer(DrawMemoryDump);
}

}  // namespace kve
