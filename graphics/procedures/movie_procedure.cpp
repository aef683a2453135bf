/*
 * Starts a movie on the first successful Step and then keeps the script waiting, by returning 0,
 * until the player reports its open status. Step just records the outcome in result_; the
 * destructor pushes it, so the script gets exactly one value however the procedure ends.
 */
#include "graphics/procedures/movie_procedure.h"

#include "graphics/movies/movie_service_hooks.h"
#include "interpreter/vm/vm_thread.h"

namespace kve {
namespace {

constexpr std::int32_t kMovieNotFound = -3;

}  // namespace

DCProcPlayMovieByMF::DCProcPlayMovieByMF(CThread* owner, const char* archive, const char* file,
                                         std::uint32_t volume)
    : CProcedure(owner), volume_(volume) {
  if (archive != nullptr) archive_ = archive;
  if (file != nullptr) file_ = file;
}

DCProcPlayMovieByMF::~DCProcPlayMovieByMF() {
  GetOwner()->Push(static_cast<std::uint32_t>(result_));
}

std::int32_t DCProcPlayMovieByMF::Step() {
  if (!started_) {
    if (!file_) {
      result_ = kMovieNotFound;
      return 1;
    }
    switch (PlayMovieByMF(archive_ ? archive_->c_str() : nullptr, file_->c_str(), volume_)) {
      case 0:
        started_ = true;
        break;
      case kMovieFileNotFound:
        result_ = kMovieNotFound;
        return 1;
      case kMovieSliceNotOpened:
        result_ = -4;
        return 1;
      default:
        result_ = -1;
        return 1;
    }
  }
  const std::uint32_t status = GetMoviePlayerOpenStatus();
  // A player that is gone also ends the wait, with result 0, as it would never report itself
  // opened.
  if (status != kMoviePlayerOpened && status != kMovieNoPlayer) return 0;
  result_ = 0;
  return 1;
}

}  // namespace kve
