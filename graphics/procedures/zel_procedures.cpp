/*
 * Registers movies and decodes their frames without blocking the script: Step returns 0 while a
 * read or a decode is still running. The whole-file and the header-only load both end in Register,
 * which differs for them just in the source it is given. The header load makes two reads into one
 * growing block, first the fixed header, then the part whose length that header gives. Both loads
 * push their result in the destructor, the frame decode in Step.
 */
#include "graphics/procedures/zel_procedures.h"

#include <cstring>
#include <span>

#include "foundation/engine/result_word.h"
#include "foundation/files/data_files.h"
#include "foundation/loader/background_loader.h"
#include "graphics/movies/zel_header.h"
#include "graphics/movies/zel_movie.h"
#include "interpreter/memory/script_memory.h"
#include "interpreter/vm/fatal_error.h"
#include "interpreter/vm/vm_thread.h"

namespace kve {
namespace {

constexpr std::uint32_t kFrameDecoded = 0;
constexpr std::uint32_t kFrameNotDecoded = 8;
constexpr std::uint32_t kFrameNoMovie = 3;
constexpr std::uint32_t kFrameNoBitmap = 5;
// The same value as kMovieLoadNoMemory. Step can still test for it, because a registration result
// is set in the very step that ends the procedure.
constexpr std::uint32_t kNoFileName = 1;

// Registers the block and writes the id and values for the script: the script's result.
std::uint32_t Register(CThread& thread, const MovieResultPointers& results,
                       std::span<const std::uint8_t> block, const ZelFileSource* source) {
  std::uint32_t id = 0;
  ZelMovieValues values;
  switch (RegisterZelMovie(&id, &values, block, source)) {
    case kZelOk:
      break;
    case kZelNoMemory:
      return kMovieLoadNoMemory;
    default:
      return kMovieLoadFailed;
  }
  // Script memory is touched only after registration has succeeded, so a failed load leaves the
  // script's variables as they were.
  if (results.id != 0) std::memcpy(AccessScriptMemory(results.id, 4, thread), &id, 4);
  if (results.values != 0) {
    const std::uint32_t words[5] = {values.width, values.height, values.pixel_format,
                                    values.movie_value, values.frame_count};
    std::memcpy(AccessScriptMemory(results.values, sizeof words, thread), words, sizeof words);
  }
  return kMovieLoadOk;
}

}  // namespace

DCProcLoadTalvenMV::DCProcLoadTalvenMV(CThread* owner, MovieResultPointers results,
                                       const char* archive, const char* file)
    : CProcLoadPlain(owner, archive, file, true), results_(results) {}

DCProcLoadTalvenMV::~DCProcLoadTalvenMV() {
  // status_ holds either the load's own outcome or what Decode got from Register; a failed load is
  // turned into the script's number for it.
  GetOwner()->Push(status_ == kLoadStatusFailed ? kMovieLoadFailed : status_);
}

std::uint32_t DCProcLoadTalvenMV::Decode() {
  // No file source is given: the frames are in the block itself.
  status_ = Register(*GetOwner(), results_, {data_.buffer, LoadedSize()}, nullptr);
  return 1;
}

DCProcLoadZELHeader::DCProcLoadZELHeader(CThread* owner, MovieResultPointers results,
                                         const char* archive, const char* file)
    : CProcUsingThread(owner), results_(results) {
  // Counted before the early return below, because the destructor takes the count back in every
  // case.
  IncrementThreadedProcedureCount();
  if (file == nullptr || *file == '\0') {
    result_ = kNoFileName;
    return;
  }
  if (archive != nullptr) archive_ = archive;
  file_ = file;
  QueueRead(0, kZelHeaderSize);
}

DCProcLoadZELHeader::~DCProcLoadZELHeader() {
  // The loader must write nothing into the block once it goes.
  CancelLoaderRequests(&read_);
  DecrementThreadedProcedureCount();
  GetOwner()->Push(result_);
}

void DCProcLoadZELHeader::QueueRead(std::uint32_t offset, std::uint32_t length) {
  const std::size_t start = block_.size();
  // Growing the vector can move it, so a read may be queued only when no earlier one is still
  // writing into it.
  block_.resize(start + length);
  expected_ = length;
  // Cleared before the queueing: Step would take the first read's count for the second's, and a
  // later store could wipe out the loader's answer.
  StoreResultWord(&read_, 0);
  QueueFileRangeRead(block_.data() + start, &read_, archive_ ? archive_->c_str() : nullptr,
                     file_.c_str(), offset, length);
}

std::int32_t DCProcLoadZELHeader::End(std::uint32_t result) {
  result_ = result;
  return 1;
}

std::int32_t DCProcLoadZELHeader::Step() {
  ProcessMessages();
  if (result_ == kNoFileName) return 1;
  const std::uint32_t read = LoadResultWord(&read_);
  if (read == 0) return 0;
  // A failed read and a short one both differ from the length asked for.
  if (read != expected_) return End(kMovieLoadFailed);
  if (!header_read_) {
    header_read_ = true;
    const ZelHeader header = *ReadZelHeader(block_);
    const std::uint64_t rest = MovieHeaderSize(header);
    // Kept for the source handed over after the second read. In a file of 1000 bytes at most 936
    // may follow the header; a file below 64 bytes is refused first, so the subtraction cannot
    // wrap.
    file_size_ = GetDataFileSize(archive_ ? archive_->c_str() : nullptr, file_.c_str());
    // A frame count beyond what the file can hold is refused before the block is allocated.
    if (MovieHeaderCheck(header) != kMovieHeaderOk || file_size_ < kZelHeaderSize ||
        rest > file_size_ - kZelHeaderSize) {
      return End(kMovieLoadFailed);
    }
    // The cast loses nothing, as rest is no larger than the 32-bit file size. The block then
    // matches the start of the file byte for byte.
    QueueRead(kZelHeaderSize, static_cast<std::uint32_t>(rest));
    return 0;
  }
  ZelFileSource source;
  source.archive = archive_;
  source.file = file_;
  source.file_size = file_size_;
  return End(Register(*GetOwner(), results_, block_, &source));
}

DCProcDecodeZEL::DCProcDecodeZEL(CThread* owner, std::uint32_t bitmap, std::uint32_t movie,
                                 std::uint32_t frame)
    : CProcUsingThread(owner), bitmap_(bitmap), movie_(movie), frame_(frame) {
  IncrementThreadedProcedureCount();
}

DCProcDecodeZEL::~DCProcDecodeZEL() {
  // Without the decoder the movie may still wait for it; it must not hold up the others.
  if (!job_) WithdrawZelFrameDecode(movie_);
  DecrementThreadedProcedureCount();
}

std::int32_t DCProcDecodeZEL::Step() {
  ProcessMessages();
  // job_ stays null until the decoder accepts the frame, so a busy decoder leads back here on the
  // next Step.
  if (!job_) {
    switch (StartZelFrameDecode(&job_, bitmap_, movie_, frame_)) {
      case kZelOk:
        break;
      case kZelNoSuchMovie:
        GetOwner()->Push(kFrameNoMovie);
        return 1;
      case kZelNoSuchBitmap:
        GetOwner()->Push(kFrameNoBitmap);
        return 1;
      // The fatal report must not return, or this case would run on into the busy one and wait.
      case kZelThreadNotStarted:
        ReportFatalScriptError("タルヴェンムービーデコーディング用スレッドの作成に失敗しました",
                               *GetOwner());
      case kZelDecoderBusy:
        return 0;
      default:
        // Ends with nothing pushed, unlike the refusals above.
        return -1;
    }
    if (!job_) return -1;
  }
  // decoded has a meaning only once finished is set. The acquire load keeps the reads after it
  // from being moved ahead of it.
  if (!job_->finished.load(std::memory_order_acquire)) return 0;
  GetOwner()->Push(job_->decoded.load(std::memory_order_acquire) ? kFrameDecoded
                                                                 : kFrameNotDecoded);
  return 1;
}

}  // namespace kve
