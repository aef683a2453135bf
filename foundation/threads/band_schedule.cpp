/*
 * Divides numbered bands among workers and lets idle workers take over bands from the others. Each
 * run is one 64-bit atomic with its front in the low half and its end in the high half, so one
 * compare-exchange updates both consistently. Owners take from the front and others from the back,
 * which keeps them apart until a run is nearly empty.
 */
#include "foundation/threads/band_schedule.h"

#include <algorithm>

namespace kve {

BandSchedule::BandSchedule(std::uint32_t band_count, std::uint32_t worker_count)
    : band_count_(band_count),
      worker_count_(std::max<std::uint32_t>(worker_count, 1)),
      runs_(std::make_unique<Run[]>(worker_count_)) {
  for (std::uint32_t i = 0; i < worker_count_; ++i) {
    // The 64-bit product cannot overflow. Ten bands for four workers split at 0, 2, 5, 7 and 10,
    // without gaps or overlaps.
    const std::uint64_t front = std::uint64_t{band_count} * i / worker_count_;
    const std::uint64_t end = std::uint64_t{band_count} * (i + 1) / worker_count_;
    runs_[i].left.store(front | end << 32, std::memory_order_relaxed);
  }
}

std::uint32_t BandSchedule::TakeFront(Run& run) {
  std::uint64_t left = run.left.load(std::memory_order_relaxed);
  for (;;) {
    const auto front = static_cast<std::uint32_t>(left);
    if (front >= left >> 32) return kNoBand;
    // Adding 1 moves only the front, with no carry into the end, because front is below end here.
    // A failed exchange reloads `left`, and the emptiness test runs again.
    if (run.left.compare_exchange_weak(left, left + 1, std::memory_order_relaxed)) return front;
  }
}

std::uint32_t BandSchedule::TakeBack(Run& run) {
  std::uint64_t left = run.left.load(std::memory_order_relaxed);
  for (;;) {
    const auto front = static_cast<std::uint32_t>(left);
    const auto end = static_cast<std::uint32_t>(left >> 32);
    if (front >= end) return kNoBand;
    const std::uint64_t taken = front | std::uint64_t{end - 1} << 32;
    if (run.left.compare_exchange_weak(left, taken, std::memory_order_relaxed)) return end - 1;
  }
}

std::uint32_t BandSchedule::Next(std::uint32_t worker) {
  const std::uint32_t own = worker % worker_count_;
  std::uint32_t band = TakeFront(runs_[own]);
  // Visits each other run once, starting with the next worker's, and stops at the first band
  // found.
  for (std::uint32_t at = own + 1; band == kNoBand && at != own + worker_count_; ++at) {
    band = TakeBack(runs_[at % worker_count_]);
  }
  return band;
}

}  // namespace kve
