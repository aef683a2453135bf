/*
 * Holds both areas as function-local vectors and hands out spans over them. Resizing or freeing an
 * area leaves its earlier spans dangling, so they must be fetched again.
 */
#include "foundation/saves/save_data_area.h"

#include <algorithm>
#include <vector>

namespace kve {
namespace {

std::vector<std::uint8_t>& SaveData() {
  static std::vector<std::uint8_t> area;
  return area;
}

std::vector<std::uint8_t>& SystemData() {
  static std::vector<std::uint8_t> area;
  return area;
}

}  // namespace

void AllocateWorkBuffers() {
  SetSaveSlotPayloadSize(kDefaultSaveSlotPayloadShift);
  SystemData().assign(kSystemDataAreaSize, 0);
}

void FreeWorkBuffers() {
  std::vector<std::uint8_t>().swap(SaveData());
  std::vector<std::uint8_t>().swap(SystemData());
}

std::uint32_t SetSaveSlotPayloadSize(std::uint32_t n) {
  if (n > kMaxSaveSlotPayloadShift) return 0;
  // Swapping releases the old memory before the new area is made; the system part is lost too.
  std::vector<std::uint8_t>().swap(SaveData());
  SaveData().assign(std::size_t{4096} << n, 0);
  return 1;
}

std::span<std::uint8_t> GetSaveDataArea() { return SaveData(); }

void ClearSaveDataArea() { std::ranges::fill(SaveData(), 0); }

std::span<std::uint8_t> GetSystemDataArea() { return SystemData(); }

}  // namespace kve
