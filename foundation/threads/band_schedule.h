// BandSchedule: hands out the bands 0 .. N - 1 of one pool run to its workers. Each worker takes
// the bands of a fixed contiguous run of its own from the front, in order (worker i of n starts
// at band i x N / n), so that a job repeated run after run writes the same memory from the same
// core, as a static schedule does; a worker whose run is used up then takes bands from the back
// of the other workers' runs. Taking a band is one atomic step on a word that only the run's
// owner touches until stealing starts, so workers never wait for each other or for a lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace kve {

class BandSchedule {
 public:
  static constexpr std::uint32_t kNoBand = 0xFFFFFFFF;

  // band_count bands over worker_count workers (0 counts as 1).
  BandSchedule(std::uint32_t band_count, std::uint32_t worker_count);
  BandSchedule(const BandSchedule&) = delete;
  BandSchedule& operator=(const BandSchedule&) = delete;

  // The next band for a worker (taken modulo the worker count), or kNoBand once every band has
  // been handed out. Any number of threads may call it at once; each band is handed out once.
  std::uint32_t Next(std::uint32_t worker);

  std::uint32_t band_count() const { return band_count_; }

 private:
  // The bands not yet handed out: the front in the low half, the end in the high half.
  struct alignas(64) Run {
    std::atomic<std::uint64_t> left{0};
  };

  static std::uint32_t TakeFront(Run& run);
  static std::uint32_t TakeBack(Run& run);

  std::uint32_t band_count_;
  std::uint32_t worker_count_;
  std::unique_ptr<Run[]> runs_;
};

}  // namespace kve
