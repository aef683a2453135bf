/*
 * Serves the angles of short cell vectors from a 21 by 21 table and computes all others. The table
 * is used only while a flag is up, which BuildAngleCache raises once every entry is written.
 */
#include "strategy/fields/field_angles.h"

#include <array>
#include <atomic>
#include <cstdint>

#include "foundation/numeric/vector_math.h"

namespace kve {
namespace {

constexpr std::int32_t kReach = 10;
constexpr std::int32_t kSide = 2 * kReach + 1;

std::array<std::uint32_t, kSide * kSide> angles;
std::atomic<bool> cached{false};

}  // namespace

void BuildAngleCache() {
  for (std::int32_t y = -kReach; y <= kReach; ++y) {
    for (std::int32_t x = -kReach; x <= kReach; ++x)
      angles[(y + kReach) * kSide + (x + kReach)] = VectorAngleFixed(x, y);
  }
  // The release store pairs with the acquire load in HasAngleCache: a reader that sees true also
  // sees the filled table.
  cached.store(true, std::memory_order_release);
}

void FreeAngleCache() { cached.store(false, std::memory_order_release); }

bool HasAngleCache() { return cached.load(std::memory_order_acquire); }

std::uint32_t CellVectorAngle(std::int64_t x, std::int64_t y) {
  // Row by row, (-10, -10) is entry 0 and (10, 10) entry 440.
  if (x >= -kReach && x <= kReach && y >= -kReach && y <= kReach && HasAngleCache())
    return angles[static_cast<std::size_t>((y + kReach) * kSide + (x + kReach))];
  while (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) {
    x /= 2;
    y /= 2;
  }
  return VectorAngleFixed(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
}

}  // namespace kve
