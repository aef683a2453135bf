// The procedures that register ZEL movies and decode their frames for scripts: a whole movie file
// loaded into memory, only its header and frame index (the frames are read from the file later),
// and one frame decoded into a bitmap on the registry's decoding thread. The movie's id and
// header values are written to script memory when registration has succeeded; the pointers are
// translated only then.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graphics/movies/movie_service_hooks.h"
#include "interpreter/procedures/load_procedure.h"

namespace kve {

// Registration results for the script.
inline constexpr std::uint32_t kMovieLoadOk = 0;
inline constexpr std::uint32_t kMovieLoadNoMemory = 1;  // also: the file does not exist
inline constexpr std::uint32_t kMovieLoadFailed = 2;

// Writes the id (4 bytes) and the five header values (20 bytes) where the pointers say; a null
// pointer is skipped.
struct MovieResultPointers {
  std::uint32_t id = 0;
  std::uint32_t values = 0;
};

// Loads the whole movie file and registers it from memory. Pushes 0, 1 (no memory, or no such
// file) or 2 (not a movie).
class DCProcLoadTalvenMV : public CProcLoadPlain {
 public:
  DCProcLoadTalvenMV(CThread* owner, MovieResultPointers results, const char* archive,
                     const char* file);
  ~DCProcLoadTalvenMV() override;

 protected:
  std::uint32_t Decode() override;

 private:
  MovieResultPointers results_;
};

// Reads the 64-byte header, then the quantisation block and frame index after it, and registers
// them with the file as the frames' source. Pushes 0, 1 (no file name) or 2 (a read came short,
// the header is not a block-transform movie's, or registration failed).
class DCProcLoadZELHeader : public CProcUsingThread {
 public:
  DCProcLoadZELHeader(CThread* owner, MovieResultPointers results, const char* archive,
                      const char* file);
  ~DCProcLoadZELHeader() override;
  std::int32_t Step() override;

 private:
  // Queues the read of length bytes at offset into the block after what it holds.
  void QueueRead(std::uint32_t offset, std::uint32_t length);
  std::int32_t End(std::uint32_t result);

  MovieResultPointers results_;
  std::optional<std::string> archive_;
  std::string file_;
  std::vector<std::uint8_t> block_;
  // Written by the loader: the byte count read, or kLoadFailed.
  std::uint32_t read_ = 0;
  std::uint32_t expected_ = 0;
  std::uint32_t file_size_ = 0;
  bool header_read_ = false;
  std::uint32_t result_ = kMovieLoadFailed;
};

// Decodes a frame of a registered movie into a bitmap. Pushes 0 once decoded, 8 when decoding
// failed, 3 for an unknown movie or 5 for a missing bitmap. A busy decoder is asked again in the
// next frame.
class DCProcDecodeZEL : public CProcUsingThread {
 public:
  DCProcDecodeZEL(CThread* owner, std::uint32_t bitmap, std::uint32_t movie, std::uint32_t frame);
  ~DCProcDecodeZEL() override;
  std::int32_t Step() override;

 private:
  std::uint32_t bitmap_;
  std::uint32_t movie_;
  std::uint32_t frame_;
  std::shared_ptr<ZelFrameJob> job_;
};

}  // namespace kve
