// The operations that only the animated icon sets (kinds 1 and 2) have, beside the virtual
// operations they share with the plain set. The animated sets implement them; the icon-set rows
// reach them through the set they look up. Main thread only.
#pragma once

#include <cstdint>
#include <span>

#include "display/icon_sets/icon_records.h"

namespace kve {

// A point of a unit's motion path, in window pixels.
struct IconMotionPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t z = 0;
};

// A unit's motion path and how it is run (the script passes the same values in this order).
struct IconMotionRequest {
  std::int32_t group = 0;
  std::int32_t unit = 0;
  // The path's length as the script gave it; points holds at most the first 100.
  std::uint32_t count = 0;
  std::span<const IconMotionPoint> points;
  std::uint32_t level_a = 0;
  std::uint32_t level_b = 0;
  std::uint32_t curve_to_first = 0;
  std::uint32_t curve_to_last = 0;
  std::uint32_t duration = 0;
  std::uint32_t start_at_first = 0;
};

class ExtendedIconOperations {
 public:
  virtual ~ExtendedIconOperations() = default;
  // Replaces all groups and units: 0, 0x80000001 (group count) or 0x80000002 (a unit count).
  virtual std::uint32_t SetupEx(const IconSetupRecordEx& setup) = 0;
};

// What only kind 2 adds.
class IconMotionOperations {
 public:
  virtual ~IconMotionOperations() = default;
  // 0, or 0x80000001 to 0x80000006 (bad group, no such unit, fewer than 2 points, ..., duration
  // below 2).
  virtual std::uint32_t SetUnitMotion(const IconMotionRequest& request) = 0;
};

}  // namespace kve
