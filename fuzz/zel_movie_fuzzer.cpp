// Feeds whole ZEL movie files to the header checks, the frame index and both frame decoders:
// every frame (the first 16) of a block-transform movie through MovieFrameDecodeDct and, read by
// itself, DecodeDctFrameData; a first-generation movie's frames in order through
// MovieFrameDecodeV1. Then through the movie registry: registered whole and decoded into a bitmap
// of the header's size and format, and registered as its first 192 + 4 x count bytes with the
// input, written to the data folder, as the file its frames are read from. Pictures above
// 256 x 256 pixels are only checked, not decoded.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "foundation/files/engine_folders.h"
#include "foundation/threads/worker_pool.h"
#include "graphics/graphic_mngr.h"
#include "graphics/movies/zel_first_generation.h"
#include "graphics/movies/zel_movie.h"
#include "media/movies/zel_registry.h"
#include "platform/files/path.h"

namespace {

constexpr std::int32_t kBitmap = 1;

// The data folder the file-source decodes read the input from; made once.
std::filesystem::path DataFolder() {
  static const std::filesystem::path folder = [] {
    std::filesystem::path path = std::filesystem::temp_directory_path() / "zel_movie_fuzzer";
    std::filesystem::create_directories(path);
    kve::SetDataFolder(kve::platform::PosixToEngineFolder(path.string()).c_str());
    kve::CreateEngineWorkerPool();
    kve::SetGraphicMngr(new kve::DCGraphicMngr());
    kve::zel::InitZelRegistry(2);
    return path;
  }();
  return folder;
}

void DecodeThroughTheRegistry(std::span<const std::uint8_t> file, const kve::ZelHeader& header,
                              std::uint32_t frames) {
  const std::filesystem::path folder = DataFolder();
  kve::GetGraphicMngr()->CreateBitmap(kBitmap, static_cast<std::int32_t>(header.width),
                                      static_cast<std::int32_t>(header.height),
                                      header.pixel_format);
  std::uint32_t whole = 0;
  kve::ZelMovieValues values;
  if (kve::zel::RegisterZelMovie(&whole, &values, file, nullptr) == kve::kZelOk) {
    for (std::uint32_t i = 0; i < frames; ++i) kve::zel::DecodeZelFrame(kBitmap, whole, i);
    kve::zel::UnregisterZelMovie(whole);
  }
  std::ofstream(folder / "movie.zel", std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  const std::uint64_t part = kve::kZelDctFrameTableOffset + 4 * std::uint64_t{header.frame_count};
  const kve::ZelFileSource source{std::nullopt, "movie.zel", file.size()};
  std::uint32_t id = 0;
  if (kve::zel::RegisterZelMovie(&id, &values,
                                 file.first(std::min<std::uint64_t>(part, file.size())),
                                 &source) == kve::kZelOk) {
    for (std::uint32_t i = 0; i < frames; ++i) kve::zel::DecodeZelFrame(kBitmap, id, i);
    kve::zel::UnregisterZelMovie(id);
  }
  kve::GetGraphicMngr()->FreeBitmap(kBitmap);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  const std::optional<kve::ZelHeader> header = kve::ReadZelHeader(file);
  if (!header) return 0;
  const std::uint32_t check = kve::MovieHeaderCheck(*header);
  kve::MovieHeaderSize(*header);
  if (header->width == 0 || header->height == 0 || header->width > 256 || header->height > 256) {
    return 0;
  }
  std::vector<std::uint8_t> pixels(std::size_t{header->width} * header->height * 4);
  kve::ImageDescriptor target{pixels.data(),        static_cast<std::int32_t>(header->width * 4),
                              header->width,        header->height,
                              header->pixel_format, 4};
  const std::uint32_t frames = std::min<std::uint32_t>(header->frame_count, 16) + 1;
  kve::YCXJMovie2 context(nullptr);
  for (std::uint32_t i = 0; i < frames; ++i) {
    if (check == kve::kMovieHeaderOk) {
      kve::MovieFrameDecodeDct(context, target, file, i);
      kve::MovieFrameSpan span;
      if (size >= kve::kZelDctFrameTableOffset &&
          kve::MovieFramePosition(&span, *header, file.subspan(kve::kZelDctFrameTableOffset), size,
                                  i) != 0) {
        kve::DecodeDctFrameData(context, target, *header, data + kve::kZelHeaderSize,
                                file.subspan(span.offset, span.size));
      }
    } else {
      kve::MovieFrameDecodeV1(target, file, i);
    }
  }
  DecodeThroughTheRegistry(file, *header, frames);
  return 0;
}
