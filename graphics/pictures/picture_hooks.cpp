#include "graphics/pictures/picture_hooks.h"

#include <new>

#include "foundation/files/file_service_host.h"
#include "foundation/threads/worker_pool.h"
#include "graphics/pictures/bitmap_table_forwarders.h"
#include "graphics/pictures/compressed_picture.h"
#include "graphics/pictures/compressed_picture_v2.h"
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
  // A damaged file is refused before the picture's memory is taken. A 24-bit version-2 picture
  // fills 3 of the 4 bytes per pixel that the decoded size gives it; the rest stays zero.
  const bool version2 = YCCBGJPG::IsCompressedBGVersion2(file) == kV2Ok;
  const ResultCode checked =
      version2 ? YCCBGJPG::CheckCompressedImageV2(file) : CheckCompressedBG(file);
  const std::optional<std::size_t> size = CompressedBGDecodedSize(file);
  if (checked != kResultOk || !size) return std::nullopt;
  try {
    std::vector<std::uint8_t> picture(*size);
    if (version2) {
      DCDstrbtdPrcssng pool(GetEngineWorkerCount());
      if (YCCBGJPG::CompressedImageV2Read(picture, file, &pool) != kV2Ok) return std::nullopt;
    } else if (DecodeCompressedBG(picture, file) != kResultOk) {
      return std::nullopt;
    }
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
