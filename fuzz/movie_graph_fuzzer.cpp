// Feeds bytes to the movie graph as an archive slice: the input, written to a file between bytes
// of no movie, goes through BuildSliceSourceGraph (each demuxer in turn) into an image sender's
// bitmap, and a graph that builds runs to its end (at most 200 ms) on a clock that runs far
// ahead, so that every frame is delivered at once. Seeds: the movies in corpus/movie_decode.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "graphics/graphic_mngr.h"
#include "media/movies/dc_movie_graph.h"
#include "platform/files/path.h"
#include "platform/system/time.h"

namespace {

constexpr std::int64_t kBefore = 100;

std::string FilePath() {
  static const std::string path =
      (std::filesystem::temp_directory_path() / "movie_graph_fuzzer.bin").string();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::ofstream file(FilePath(), std::ios::binary | std::ios::trunc);
    file << std::string(kBefore, 'k');
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    file << std::string(37, 'e');
  }
  static kve::DCGraphicMngr manager;
  const std::string engine_path = kve::platform::PosixToEnginePath(FilePath());
  const std::u16string path(engine_path.begin(), engine_path.end());
  kve::MovieGraph graph;
  graph.SetTimeSource(
      [] { return static_cast<std::int64_t>(kve::platform::GetMonotonicNanoseconds()); });
  auto sender = std::make_unique<kve::DCVideoImageSender>(&manager, 1, kve::MovieFrameCallback{});
  kve::DCVideoImageSender* image_sender = sender.get();
  graph.AddRenderer(std::move(sender));
  std::shared_ptr<kve::DCFileSliceStream> stream;
  if (kve::BuildSliceSourceGraph(&stream, &graph, path, static_cast<std::int64_t>(size), kBefore) !=
      kve::kHrOk) {
    return 0;
  }
  if (image_sender->GetVideoWidth() != 0 &&
      (image_sender->GetVideoWidth() > 4096 || image_sender->GetVideoHeight() > 4096 ||
       image_sender->CreateTargetBitmap() != kve::kHrOk)) {
    return 0;
  }
  graph.Run();
  std::int32_t code = 0;
  for (int i = 0; i < 40 && !(graph.GetEvent(&code) && code == kve::kEventComplete); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return 0;
}
