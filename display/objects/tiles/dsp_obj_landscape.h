// CDspObjLandscape: a quarter-view landscape of staggered rows of cells. Each cell holds a pillar
// (a stack of part images cut from a bitmap, bottom first) with up to four floor images on top.
// Every visible cell gets its own sort key from its row and its pillar's height, and the object
// is drawn once for each distinct key, so sprites can stand between rows and behind tall
// pillars. A cell whose pillar is fully hidden by the pillars in front gets key 0 and is not
// drawn. Sizes and positions are computed in 64 bits; refused lists leave the previous state and
// record the failing entry (or -1) in the error index.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "display/objects/dsp_obj.h"
#include "graphics/image_descriptor.h"

namespace kve {

// The values of one part or floor rectangle: x, y, width, height, open flag.
inline constexpr std::size_t kLandscapePartValues = 5;
// The values of one pillar: part count, 32 part indices (bottom first, -1 an empty level), top
// level.
inline constexpr std::size_t kLandscapeLevels = 32;
inline constexpr std::size_t kLandscapePillarValues = kLandscapeLevels + 2;
inline constexpr std::size_t kLandscapeFloorSlots = 4;

class CDspObjLandscape : public CDspObj {
 public:
  static constexpr std::uint32_t kEmptyCell = 14;
  static constexpr std::uint32_t kBadBitmap = 0x80000001;
  static constexpr std::uint32_t kBadPart = 0x80000002;
  static constexpr std::uint32_t kBadPillarEntry = 0x80000003;
  static constexpr std::uint32_t kNoPillars = 0x80000004;
  static constexpr std::uint32_t kBadSize = 0x80000005;
  static constexpr std::uint32_t kBadCell = 0x80000006;
  static constexpr std::uint32_t kBadPriority = 0x80000007;
  static constexpr std::uint32_t kBadTargetPart = 0x80000008;
  static constexpr std::uint32_t kBadSourcePart = 0x80000009;
  static constexpr std::uint32_t kBadPillar = 0x8000000A;
  static constexpr std::uint32_t kBadRow = 0x8000000B;
  static constexpr std::uint32_t kBadColumn = 0x8000000C;
  static constexpr std::uint32_t kNoCells = 0x8000000D;
  static constexpr std::uint32_t kBitmapNotMade = 0x8000000F;
  static constexpr std::uint32_t kBadSlot = 0x80000010;
  static constexpr std::uint32_t kBadFloor = 0x80000011;
  static constexpr std::uint32_t kBadSilhouetteMode = 0x80000012;
  static constexpr std::uint32_t kBadSilhouetteLevel = 0x80000013;

  // A cell width of 0 or odd becomes 64, zero row and block heights 16, a zero base height the
  // row height x 35.
  CDspObjLandscape(std::uint32_t serial, std::uint32_t cell_width, std::uint32_t row_height,
                   std::uint32_t block_height, std::uint32_t base_height,
                   std::uint32_t row_key_step, std::uint32_t height_key_step);
  ~CDspObjLandscape() override;

  // Parts: five values each; pillars: kLandscapePillarValues each. The cells are laid out again;
  // a cell whose pillar no longer exists becomes empty.
  std::uint32_t SetParts(const ImageDescriptor& bitmap, std::uint32_t part_count,
                         std::span<const std::int32_t> parts, std::int32_t base,
                         std::uint32_t pillar_count, std::span<const std::int32_t> pillars);
  // Five values each, the fifth ignored.
  std::uint32_t SetFloors(const ImageDescriptor& bitmap, std::uint32_t count,
                          std::span<const std::int32_t> floors);
  // A pillar (or -1) per cell, row by row.
  std::uint32_t SetCells(std::uint32_t columns, std::uint32_t rows,
                         std::span<const std::int32_t> cells);
  std::uint32_t SetCellPillar(std::uint32_t row, std::uint32_t column, std::int32_t pillar);
  std::uint32_t SetCellFloor(std::uint32_t row, std::uint32_t column, std::uint32_t slot,
                             std::int32_t floor, std::uint32_t level);
  std::uint32_t SetCellSilhouette(std::uint32_t row, std::uint32_t column, std::uint32_t mode,
                                  std::uint32_t level, std::uint32_t colour);
  // The source's pixels into the part (same size and format); the pillars using the part are
  // drawn again.
  std::uint32_t CopyPartImage(std::uint32_t part, const ImageDescriptor& source);
  // The bitmap made with the size and format of the cell pillar's top part, holding that part.
  std::uint32_t CopyCellImage(std::int32_t bitmap, std::uint32_t row, std::uint32_t column);
  // The upper half of the cell's key.
  std::uint32_t GetCellPriority(std::uint32_t* out, std::uint32_t row, std::uint32_t column) const;
  // The cell under a point in object coordinates, front rows first: 0, 14 or no cells.
  std::uint32_t GetCellAt(std::uint32_t* column, std::uint32_t* row, std::int32_t x, std::int32_t y,
                          bool use_top_mask) const;
  std::uint32_t Place(std::int32_t x, std::int32_t y, std::uint32_t mode, std::uint32_t level,
                      std::uint32_t priority);
  bool KeyFits(std::uint32_t priority, std::uint32_t rows) const;

  // Inspection.
  bool IsReady() const { return ready_; }
  std::uint32_t GetColumns() const { return columns_; }
  std::uint32_t GetRows() const { return rows_; }
  std::uint32_t GetPillarCount() const { return static_cast<std::uint32_t>(pillars_.size()); }
  std::uint32_t GetPartCount() const { return static_cast<std::uint32_t>(parts_.size()); }
  std::uint32_t GetCellWidth() const { return cell_width_; }
  std::uint32_t GetRowHeight() const { return row_height_; }
  std::uint32_t GetBlockHeight() const { return block_height_; }
  std::uint32_t GetBaseHeight() const { return base_height_; }
  std::uint32_t GetCellKey(std::uint32_t row, std::uint32_t column) const;
  PixelRect GetCellRect(std::uint32_t row, std::uint32_t column) const;
  // The pillar's image and its front height and head room; null image for none.
  const ImageDescriptor* GetPillarImage(std::uint32_t pillar) const;
  const ImageDescriptor* GetPillarTopMask(std::uint32_t pillar) const;
  std::int32_t GetPillarFrontHeight(std::uint32_t pillar) const;
  std::int32_t GetPillarHeadRoom(std::uint32_t pillar) const;

  // Slots 4, 6, 11 and 21.
  bool IsMultiDepth() const override { return true; }
  void Render(const ImageDescriptor& view, const PixelRect& local,
              std::uint32_t depth_key) const override;
  void MoveTo(std::int32_t x, std::int32_t y) override;
  std::uint32_t SetPriority(std::uint32_t priority) override;

 private:
  struct Part {
    ImageDescriptor image;
    std::uint32_t open = 0;
    bool users_listed = false;
    std::vector<std::uint32_t> users;
  };
  struct Pillar {
    std::uint32_t count = 0;
    std::array<std::int32_t, kLandscapeLevels> parts = {};
    std::uint32_t top_level = 1;
    std::int32_t x_offset = 0;
    std::int32_t front_height = 0;
    ImageDescriptor image;
    ImageDescriptor top_mask;
    std::int32_t head_room = 1;
  };
  struct Cell {
    std::int32_t pillar = -1;
    PixelRect rect{0, 0, -1, -1};
    std::uint32_t key = 0;
    std::array<std::int32_t, kLandscapeFloorSlots> floors = {-1, -1, -1, -1};
    std::array<std::uint32_t, kLandscapeFloorSlots> floor_levels = {};
    std::uint32_t silhouette_mode = 0;
    std::uint32_t silhouette_level = 0;
    std::uint32_t silhouette_colour = 0;
  };
  // The cells of a depth key: Render draws keyed_cells_[first, end), row by row.
  struct KeyCells {
    std::uint32_t key;
    std::uint32_t first;
    std::uint32_t end;
  };

  static void FreeParts(std::vector<Part>& parts);
  static void FreePillars(std::vector<Pillar>& pillars);
  // Cuts rectangles of five values out of the bitmap: the failing entry, or -1 when all fit.
  static std::int32_t CutImages(const ImageDescriptor& bitmap, std::uint32_t count,
                                std::span<const std::int32_t> rects, std::vector<Part>& out);
  bool BuildPillarImage(Pillar& pillar, std::int32_t base) const;
  void DrawPillarImage(Pillar& pillar) const;
  std::uint32_t CheckCell(std::uint32_t row, std::uint32_t column) const;
  Cell& CellAt(std::uint32_t row, std::uint32_t column) {
    return cells_[std::size_t{row} * columns_ + column];
  }
  const Cell& CellAt(std::uint32_t row, std::uint32_t column) const {
    return cells_[std::size_t{row} * columns_ + column];
  }
  std::int32_t FrontHeight(std::int64_t row, std::int64_t column) const;
  void LayoutCell(std::uint32_t row, std::uint32_t column);
  void LayoutAllCells();
  // The keys of the visible cells, each with its cells and the rows their pillars and floors
  // cover.
  void RebuildDepthKeys();
  // The index of the key in key_cells_, or its size.
  std::uint32_t KeyIndex(std::uint32_t key) const;
  // The rows of the cell's pillar and floors.
  DepthRows CellRows(const Cell& cell) const;
  // The cell's pillar and floors, on the screen.
  void InvalidateCell(std::uint32_t row, std::uint32_t column) const;
  PixelRect FloorRect(const Cell& cell, const Pillar& pillar, const ImageDescriptor& floor) const;
  void RenderCell(const ImageDescriptor& view, const PixelRect& local, const Cell& cell,
                  std::uint32_t level) const;

  std::uint32_t cell_width_;
  std::uint32_t row_height_;
  std::uint32_t block_height_;
  std::uint32_t half_cell_width_;
  std::uint32_t base_height_;
  std::uint32_t row_key_step_;
  std::uint32_t height_key_step_;
  std::vector<Part> parts_;
  std::vector<Pillar> pillars_;
  std::uint32_t columns_ = 0;
  std::uint32_t rows_ = 0;
  std::vector<KeyCells> key_cells_;  // ascending keys
  std::vector<std::uint32_t> keyed_cells_;
  std::vector<Cell> cells_;
  bool ready_ = false;
  std::vector<Part> floors_;
};

}  // namespace kve
