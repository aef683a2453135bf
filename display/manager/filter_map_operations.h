// What the display-object manager asks of the colour filters and chip maps that their pools
// make: the classes implement these operations, and the manager's per-type rows reach a filter or
// map only through them. Each answers 0 or its refusal (0x80000000 | n, n the manager's code).
#pragma once

#include <cstdint>
#include <span>

namespace kve {

class FilterOperations {
 public:
  virtual ~FilterOperations() = default;
  // Filter type, colour, level and priority (the filter drops its mask first).
  virtual std::uint32_t SetFilter(std::uint32_t type, std::uint32_t colour, std::uint32_t level,
                                  std::uint32_t priority) = 0;
  // A screen-size 8-bit grey-scale mask with its value: 1 no bitmap; 2 not grey-scale; 3 not the
  // screen's size.
  virtual std::uint32_t SetMask(std::uint32_t bitmap, std::uint32_t value) = 0;
};

class MapOperations {
 public:
  virtual ~MapOperations() = default;
  // The chip sheet and the placement: 1 the sheet does not fit the chip size.
  virtual std::uint32_t Place(std::uint32_t bitmap, std::int32_t x, std::int32_t y,
                              std::uint32_t mode, std::uint32_t level, std::uint32_t priority) = 0;
  // 2 bad view size; 3 bad chip size.
  virtual std::uint32_t SetChipSize(std::uint32_t view_width, std::uint32_t view_height,
                                    std::uint32_t chip_width, std::uint32_t chip_height) = 0;
  // Copies width x height chip numbers: 4 a size is 0.
  virtual std::uint32_t SetTerrain(std::uint32_t width, std::uint32_t height,
                                   std::span<const std::uint16_t> chips) = 0;
  // 5 outside the map.
  virtual std::uint32_t SetView(std::int32_t map_x, std::int32_t map_y, std::int32_t chip_x,
                                std::int32_t chip_y, std::uint32_t wrap) = 0;
  // Redraws every cell that shows the chip: 6 not set up.
  virtual std::uint32_t RefreshChip(std::uint32_t chip) = 0;
};

}  // namespace kve
