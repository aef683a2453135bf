/*
 * Puts the engine's picture loaders and savers behind a few plain functions. A PictureToolSession
 * sets up the global state first; LoadPicture then fills a bitmap, DescribeBitmap and BitmapRows
 * read it through the published graphics manager, and SavePicture writes it out. WriteBytes uses a
 * standard stream and needs no session.
 */
#include "tools/picture_io.h"

#include <fstream>

#include "foundation/archives/archive_chain.h"
#include "foundation/engine/engine_objects.h"
#include "foundation/files/engine_folders.h"
#include "foundation/threads/main_thread.h"
#include "graphics/graphic_mngr.h"
#include "graphics/pictures/bitmap_files.h"
#include "graphics/pictures/common_image_files.h"
#include "graphics/pictures/picture_hooks.h"
#include "platform/files/file_system.h"
#include "platform/files/path.h"

namespace kve::tools {
namespace {

// Made absolute before the conversion: "a.png" with /work as current folder is converted as
// /work/a.png.
std::string EnginePathOf(const std::filesystem::path& path) {
  return platform::PosixToEnginePath(std::filesystem::absolute(path).string());
}

}  // namespace

// The order matters: objects are registered before Build, the folders are reset before the data
// folder is set, and the archive chain is made once that folder is known.
PictureToolSession::PictureToolSession() : manager_(std::make_unique<DCGraphicMngr>()) {
  EngineObjects& objects = EngineObjects::Instance();
  RegisterFoundationEngineObjects(objects);
  objects.Build();
  SetMainThread();
  ResetEngineFolders();
  const platform::FileResult<std::string> folder = platform::GetCurrentFolder();
  if (folder) SetDataFolder(folder->c_str());
  CreateGlobalArchiveChain();
  SetGraphicMngr(manager_.get());
  InstallPictureHooks();
}

// Clears the global pointer first. manager_ is freed only after this body, so the pointer does not
// outlive the manager.
PictureToolSession::~PictureToolSession() {
  SetGraphicMngr(nullptr);
  DestroyGlobalArchiveChain();
  ResetEngineFolders();
  EngineObjects::Instance().Destroy();
}

ResultCode LoadPicture(std::uint32_t bitmap, const PictureSource& source) {
  // The flag alone picks the loader; with a flag set, source.archive is not used.
  if (source.image_flag) {
    return LoadImageFile(bitmap, EnginePathOf(source.name).c_str(), *source.image_flag);
  }
  return LoadBitmapFile(bitmap, source.archive ? source.archive->c_str() : nullptr,
                        source.name.c_str());
}

std::string DescribeBitmap(std::uint32_t bitmap) {
  DCGraphicMngr* manager = GetGraphicMngr();
  ImageDescriptor image;
  if (manager == nullptr ||
      !manager->GetBitmapDescriptor(&image, static_cast<std::int32_t>(bitmap)))
    return {};
  const BitmapSlot* slot = manager->GetSlot(static_cast<std::int32_t>(bitmap));
  std::string text = std::to_string(image.width) + " " + std::to_string(image.height) + " " +
                     std::to_string(image.format) + " ";
  // Only -1 in both means no offset: -1 and 5 print as "-1 5".
  if (slot->draw_offset_x == -1 && slot->draw_offset_y == -1) return text + "none none";
  return text + std::to_string(slot->draw_offset_x) + " " + std::to_string(slot->draw_offset_y);
}

std::vector<std::uint8_t> BitmapRows(std::uint32_t bitmap) {
  DCGraphicMngr* manager = GetGraphicMngr();
  ImageDescriptor image;
  if (manager == nullptr ||
      !manager->GetBitmapDescriptor(&image, static_cast<std::int32_t>(bitmap)))
    return {};
  // The length of a packed row: 10 pixels of 2 bytes make 20, so row 3 starts at byte 60 of the
  // result.
  const std::size_t row = std::size_t{image.width} * image.bytes_per_pixel;
  std::vector<std::uint8_t> rows(row * image.height);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    std::copy_n(image.Row(y), row, rows.begin() + static_cast<std::ptrdiff_t>(y * row));
  }
  return rows;
}

ResultCode SavePicture(std::uint32_t bitmap, const std::filesystem::path& path, std::uint32_t type,
                       std::int32_t quality) {
  return SaveBitmapFile(EnginePathOf(path).c_str(), type, quality, bitmap);
}

bool WriteBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream failed and the write without effect, so this one test reports
  // it.
  return static_cast<bool>(out);
}

}  // namespace kve::tools
