// Time stamps of files: a 64-bit count that orders and compares like the times themselves (for
// change detection), and its breakdown into calendar fields.
#pragma once

#include <cstdint>

namespace kve::platform {

// Nanoseconds since 1970-01-01 00:00:00 UTC. Times outside the range a 64-bit count can hold
// (years 1678 to 2262) are clamped to its ends.
using FileTime = std::int64_t;

// The time seconds + nanoseconds after 1970-01-01 00:00:00 UTC, clamped to the range.
FileTime MakeFileTime(std::int64_t seconds, std::int64_t nanoseconds);

struct FileDateTime {
  int year = 1970;
  int month = 1;  // 1 to 12
  int day = 1;    // 1 to 31
  int hour = 0;
  int minute = 0;
  int second = 0;  // 0 to 60 (a leap second)
  int millisecond = 0;
  int day_of_week = 4;  // 0 Sunday to 6 Saturday
};

// The time in the local time zone (TZ, else the system's zone) or in UTC.
FileDateTime ToLocalDateTime(FileTime time);
FileDateTime ToUtcDateTime(FileTime time);

}  // namespace kve::platform
