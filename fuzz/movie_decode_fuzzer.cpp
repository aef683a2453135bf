// Feeds bytes to the movie module as an archive slice: the input, written to a file between
// bytes of no movie, is opened through YCArchiveStream, its units decoded (the first 64), and it
// is sought back to its start and decoded again (the first 16). Seeds: small movies written by
// `movie make` in corpus/movie_decode.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "media/movies/yc_archive_stream.h"
#include "platform/files/path.h"
#include "platform/movies/movie_decoder.h"

namespace {

constexpr std::int64_t kBefore = 100;

std::string FilePath() {
  static const std::string path =
      (std::filesystem::temp_directory_path() / "movie_decode_fuzzer.bin").string();
  return path;
}

void DecodeSome(kve::platform::MovieDecoder& decoder, int units) {
  kve::platform::MovieVideoFrame frame;
  kve::platform::MovieAudioChunk chunk;
  for (int i = 0; i < units; ++i) {
    if (decoder.Next(frame, chunk) == kve::platform::MovieUnit::kEnd) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::ofstream file(FilePath(), std::ios::binary | std::ios::trunc);
    file << std::string(kBefore, 'k');
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    file << std::string(37, 'e');
  }
  kve::YCArchiveStream* stream = nullptr;
  if (kve::YCArchiveStream::Create(&stream) != kve::kStreamOk) return 0;
  const std::string engine_path = kve::platform::PosixToEnginePath(FilePath());
  const std::u16string path(engine_path.begin(), engine_path.end());
  if (stream->Open(path, u"fuzz", kBefore, static_cast<std::int64_t>(size)) == kve::kStreamOk) {
    kve::platform::MovieByteSource source;
    source.read = [stream](std::uint8_t* buffer, std::int64_t bytes) -> std::int64_t {
      std::uint32_t read = 0;
      return stream->Read(buffer, static_cast<std::uint32_t>(bytes), &read) == kve::kStreamOk ? read
                                                                                              : -1;
    };
    source.seek = [stream](std::int64_t offset) -> std::int64_t {
      std::uint64_t at = 0;
      return stream->Seek(offset, 0, &at) == kve::kStreamOk ? static_cast<std::int64_t>(at) : -1;
    };
    source.size = [size] { return static_cast<std::int64_t>(size); };
    kve::platform::MovieOpenStatus status;
    std::unique_ptr<kve::platform::MovieDecoder> decoder =
        kve::platform::MovieDecoder::OpenSource(source, "fuzz", {}, status);
    if (decoder) {
      DecodeSome(*decoder, 64);
      if (decoder->Seek(0)) DecodeSome(*decoder, 16);
    }
  }
  stream->Release();
  return 0;
}
