/*
 * Measures composition time between BeginFrameTiming and EndFrameTiming and sums it up for
 * QueryFrameTimeStats. Times are ticks of a replaceable source, which must be set before
 * EnableFrameTimeStats, because the threshold is worked out there from its frequency.
 */
#include "shell/frame_time_stats.h"

#include "platform/system/time.h"
#include "shell/display_device.h"

namespace kve {
namespace {

constexpr std::uint64_t kNanosecondsPerSecond = 1000000000;
constexpr std::uint32_t kUnknownLine = 0xFFFFFFFF;

std::uint64_t SystemNow() { return platform::GetMonotonicNanoseconds(); }

struct Stats {
  std::uint32_t on = 0;
  std::uint64_t threshold = 0;
  std::uint64_t total = 0;
  std::uint64_t count = 0;
  std::uint64_t fast = 0;
  std::uint64_t start = 0;
  std::uint32_t start_line = kUnknownLine;
  std::uint64_t accumulated = 0;
};

Stats stats;
FrameTimeSource source{SystemNow, kNanosecondsPerSecond};

std::uint32_t CurrentLine() {
  std::uint32_t line = 0;
  return GetScanLine(line) == 0 ? line : kUnknownLine;
}

}  // namespace

void SetFrameTimeSource(FrameTimeSource s) {
  source = s.now != nullptr ? s : FrameTimeSource{SystemNow, kNanosecondsPerSecond};
}

// Switching on clears the sums; switching off keeps them readable. The threshold is 96% of a
// refresh: at 60 Hz and nanosecond ticks, 16666666 becomes 15999999.
void EnableFrameTimeStats(std::uint32_t on) {
  stats.on = on;
  if (on == 0) return;
  std::uint64_t refresh = source.frequency / GetRefreshRate();
  stats.threshold = refresh * 96 / 100;
  stats.total = stats.count = stats.fast = stats.accumulated = 0;
}

void BeginFrameTiming() {
  if (stats.on == 0) return;
  stats.start = source.now();
  stats.start_line = CurrentLine();
}

// With frame_ends 0 the time is only put aside: 3 ms paused and 5 ms after the next begin make one
// frame of 8 ms.
void EndFrameTiming(std::uint32_t frame_ends) {
  if (stats.on == 0) return;
  std::uint64_t elapsed = stats.accumulated + (source.now() - stats.start);
  if (frame_ends == 0) {
    stats.accumulated = elapsed;
    return;
  }
  stats.total += elapsed;
  std::uint32_t end_line = CurrentLine();
  ++stats.count;
  // A refresh boundary passed during the frame: counted, not judged.
  bool crossed =
      stats.start_line != kUnknownLine && end_line != kUnknownLine && end_line < stats.start_line;
  if (!crossed && elapsed < stats.threshold) ++stats.fast;
  stats.accumulated = 0;
}

std::uint32_t QueryFrameTimeStats(std::uint32_t kind) {
  switch (kind) {
    case 0:
      return static_cast<std::uint32_t>(stats.count);
    case 1:
      if (stats.count == 0 || source.frequency == 0) return 0;
      // 40 ms over 4 frames gives 10000.
      return static_cast<std::uint32_t>(static_cast<double>(stats.total) /
                                        (static_cast<double>(stats.count) * source.frequency) *
                                        1000000.0);
    case 2:
      if (stats.total == 0) return 0;
      // Half the threshold divided by the mean time, so faster frames score higher: about 8 ms
      // against a mean of 4 ms gives about 20000.
      return static_cast<std::uint32_t>(static_cast<double>(stats.threshold / 2) * stats.count /
                                        stats.total * 10000.0);
    case 3: {
      if (stats.count == 0) return 0;
      double share = static_cast<double>(stats.fast) / stats.count;
      // 3 fast frames of 4 give 0.75 squared, 5625.
      return static_cast<std::uint32_t>(share * share * 10000.0);
    }
    default:
      return 0;
  }
}

}  // namespace kve
