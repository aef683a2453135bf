/*
 * Joins seconds and nanoseconds into one FileTime count and breaks such a count down into calendar
 * fields. For the breakdown, Seconds and FromTm split the count by the same floor rule, so the
 * whole seconds and the milliseconds still fit together before 1970.
 */
#include "platform/files/file_time.h"

#include <ctime>
#include <limits>

namespace kve::platform {
namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

FileDateTime FromTm(const std::tm& fields, FileTime time) {
  // The remainder takes the sign of time, so a negative one is lifted into 0 to 999'999'999. A
  // time of -1'000'000 gives 999'000'000, hence millisecond 999, while Seconds gives -1:
  // 23:59:59.999 on 1969-12-31 in UTC.
  std::int64_t remainder = time % kNanosecondsPerSecond;
  if (remainder < 0) remainder += kNanosecondsPerSecond;
  FileDateTime result;
  result.year = fields.tm_year + 1900;
  result.month = fields.tm_mon + 1;
  result.day = fields.tm_mday;
  result.hour = fields.tm_hour;
  result.minute = fields.tm_min;
  result.second = fields.tm_sec;
  result.millisecond = static_cast<int>(remainder / 1'000'000);
  result.day_of_week = fields.tm_wday;
  return result;
}

std::time_t Seconds(FileTime time) {
  // Floor division, so that times before 1970 keep a non-negative fraction.
  std::int64_t seconds = time / kNanosecondsPerSecond;
  if (time % kNanosecondsPerSecond < 0) --seconds;
  return static_cast<std::time_t>(seconds);
}

}  // namespace

FileTime MakeFileTime(std::int64_t seconds, std::int64_t nanoseconds) {
  constexpr FileTime kMax = std::numeric_limits<FileTime>::max();
  constexpr FileTime kMin = std::numeric_limits<FileTime>::min();
  FileTime total;
  if (__builtin_mul_overflow(seconds, kNanosecondsPerSecond, &total)) {
    // The factor is positive, so the sign of seconds tells which end was passed.
    return seconds < 0 ? kMin : kMax;
  }
  if (__builtin_add_overflow(total, nanoseconds, &total)) return nanoseconds < 0 ? kMin : kMax;
  return total;
}

FileDateTime ToLocalDateTime(FileTime time) {
  std::time_t seconds = Seconds(time);
  std::tm fields{};
  tzset();  // follow changes of TZ made after start
  localtime_r(&seconds, &fields);
  return FromTm(fields, time);
}

FileDateTime ToUtcDateTime(FileTime time) {
  std::time_t seconds = Seconds(time);
  std::tm fields{};
  gmtime_r(&seconds, &fields);
  return FromTm(fields, time);
}

}  // namespace kve::platform
