// CDspObjMap: a flat chip map. A map of 16-bit chip indices is shown through a view of whole
// chips plus a pixel offset; the map keeps a surface one chip larger than the view on each axis
// and redraws only the surface cells whose chip changed. Chips are cut from a chip sheet (a
// bitmap of the table) in a grid; each redraw takes the sheet's current pixels, so a sheet that
// was re-created keeps no dangling pointers, and a chip outside the current sheet is cleared.
// The redraw runs inside Render under the map's own lock: the first band that draws the map
// brings the surface up to date and the other bands find it clean.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "display/manager/filter_map_operations.h"
#include "display/objects/dsp_obj.h"
#include "graphics/image_descriptor.h"

namespace kve {

class CDspObjMap : public CDspObj, public MapOperations {
 public:
  static constexpr std::uint16_t kNoChip = 0xFFFF;
  static constexpr std::uint32_t kMaxChips = 65535;

  explicit CDspObjMap(std::uint32_t serial);
  ~CDspObjMap() override;

  // 0x80000003 a chip side outside 1..256; 0x80000002 a bad view size; else the surface is made
  // and cleared and the old chips and view are dropped.
  std::uint32_t Create(std::uint32_t columns, std::uint32_t rows, std::uint32_t chip_width,
                       std::uint32_t chip_height);
  // False for a zero size or too few indices; the view is dropped and every cell redrawn.
  bool SetMapData(std::uint32_t width, std::uint32_t height,
                  std::span<const std::uint16_t> indices);
  // False without surface, for an empty or missing sheet, a sheet without a whole chip across or
  // down, or a format the surface cannot take.
  bool SetChips(std::int32_t bitmap);
  void InvalidateAllChips();
  // Every surface cell showing the chip is drawn again.
  void RefreshSurfaceChip(std::uint32_t chip);

  // What the surface cell (column, row) shows and wants; for checks.
  std::uint16_t ShownChip(std::uint32_t column, std::uint32_t row) const;
  std::uint16_t WantedChip(std::uint32_t column, std::uint32_t row) const;
  std::uint32_t GetChipCount() const { return chip_count_; }

  void Render(const ImageDescriptor& view, const PixelRect& local,
              std::uint32_t depth_key) const override;

  // MapOperations.
  std::uint32_t Place(std::uint32_t bitmap, std::int32_t x, std::int32_t y, std::uint32_t mode,
                      std::uint32_t level, std::uint32_t priority) override;
  std::uint32_t SetChipSize(std::uint32_t view_width, std::uint32_t view_height,
                            std::uint32_t chip_width, std::uint32_t chip_height) override;
  std::uint32_t SetTerrain(std::uint32_t width, std::uint32_t height,
                           std::span<const std::uint16_t> chips) override;
  // 0x80000005 when the map x, y or an offset lies outside (compared unsigned, so negative
  // values are refused).
  std::uint32_t SetView(std::int32_t map_x, std::int32_t map_y, std::int32_t chip_x,
                        std::int32_t chip_y, std::uint32_t wrap) override;
  std::uint32_t RefreshChip(std::uint32_t chip) override;

 private:
  void FreeSurface();
  // Runs under the lock.
  void RedrawChips() const;
  void RefillWanted(bool wrap);
  void MarkAllChips();

  bool surface_ready_ = false;
  std::uint32_t columns_ = 0;
  std::uint32_t rows_ = 0;
  std::uint32_t chip_width_ = 0;
  std::uint32_t chip_height_ = 0;
  mutable ImageDescriptor surface_;
  mutable std::vector<std::uint16_t> shown_;
  // The chips of one row of cells that RedrawChips copies, kept to spare allocations.
  struct ChipCopy {
    const std::uint8_t* source;
    std::uint8_t* target;
  };
  mutable std::vector<ChipCopy> row_copies_;
  std::vector<std::uint16_t> wanted_;

  bool map_ready_ = false;
  std::uint32_t map_width_ = 0;
  std::uint32_t map_height_ = 0;
  std::vector<std::uint16_t> map_;

  bool view_ready_ = false;
  std::uint32_t view_x_ = 0;
  std::uint32_t view_y_ = 0;
  bool view_wrap_ = false;
  PixelRect visible_;
  mutable bool dirty_ = false;

  bool chips_ready_ = false;
  std::int32_t chip_bitmap_ = -1;
  std::uint32_t chip_stamp_ = 0;
  std::uint32_t chip_columns_ = 0;
  std::uint32_t chip_count_ = 0;

  mutable std::mutex redraw_mutex_;
};

}  // namespace kve
