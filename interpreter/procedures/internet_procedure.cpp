/*
 * Reads a file from a URL into script memory. The first Step starts the job, later ones poll it,
 * and the last copies the bytes, or only the size when the length is 0. The destructor pushes the
 * result however the procedure ends.
 */
#include "interpreter/procedures/internet_procedure.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "interpreter/memory/script_memory.h"
#include "interpreter/vm/vm_thread.h"

namespace kve {

DCProcReadFileFromInternet::DCProcReadFileFromInternet(CThread* owner, std::uint32_t destination,
                                                       std::string url, std::uint32_t offset,
                                                       std::uint32_t length)
    : CProcUsingThread(owner),
      destination_(destination),
      url_(std::move(url)),
      offset_(offset),
      length_(length) {
  IncrementThreadedProcedureCount();
}

DCProcReadFileFromInternet::~DCProcReadFileFromInternet() {
  // A job still running ends by itself; its record outlives this procedure.
  if (job_ && !job_->IsDone()) job_->CancelInternetRead();
  DecrementThreadedProcedureCount();
  GetOwner()->Push(result_);
}

std::int32_t DCProcReadFileFromInternet::Step() {
  if (!job_) {
    job_ = StartInternetReadJob(url_, offset_, length_);
    if (!job_) return -1;
  }
  if (!job_->IsDone()) {
    // Cancelling is requested once; the steps still wait for the job to finish.
    if (GetWaitsPermitted() == 0 && !cancelled_) {
      cancelled_ = true;
      job_->CancelInternetRead();
    }
    return 0;
  }
  result_ = job_->result;
  if (length_ == 0) {
    if (result_ != 0) return 1;
    // Clamped to 32 bits: 5 GiB is stored as 0xFFFFFFFF instead of wrapping to 1 GiB.
    const auto measured =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(job_->measured_size, 0xFFFFFFFF));
    std::memcpy(AccessScriptMemory(destination_, 4, *GetOwner()), &measured, 4);
    return 1;
  }
  // What arrived: all of it, or the part before a read came short.
  const std::size_t got =
      static_cast<std::size_t>(std::min<std::uint64_t>(job_->measured_size, job_->output.size()));
  // With nothing received the destination is not even translated.
  if (got != 0) {
    std::memcpy(AccessScriptMemory(destination_, got, *GetOwner()), job_->output.data(), got);
  }
  return 1;
}

}  // namespace kve
