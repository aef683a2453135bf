/*
 * Cuts part and floor images out of bitmaps, stacks parts into pillar images, and draws a
 * staggered grid of them sorted by depth. SetParts has to succeed before SetCells, which refuses a
 * grid while there are no pillars, and Render draws nothing until SetCells has succeeded.
 * LayoutCell turns a cell's pillar and its neighbours in front into a rectangle and a sort key;
 * RebuildDepthKeys then groups the cells by key and hands the keys to the base class. Render looks
 * up one key and draws its cells. A change to pillars, grid or priority therefore needs layout
 * first and the key rebuild after it.
 */
#include "display/objects/tiles/dsp_obj_landscape.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "graphics/compose.h"
#include "graphics/graphic_mngr.h"
#include "graphics/kernels/channel_kernels.h"

namespace kve {
namespace {

constexpr std::uint32_t kDefaultCellWidth = 64;
constexpr std::uint32_t kDefaultHeight = 16;
constexpr std::uint32_t kBaseRows = 35;
// Keeps rows within 0 to 255, so that a row number fits the eight key bits, 5 to 12, where
// LayoutCell stores it.
constexpr std::uint32_t kMaxGrid = 256;
// A pillar image side beyond this is refused: no screen shows it.
constexpr std::int64_t kMaxPillarSide = 32767;
constexpr std::int64_t kMaxCoordinate = std::numeric_limits<std::int32_t>::max();

// Rectangles here include their right and bottom edges: a 640 x 480 image gives 0, 0, 639, 479.
PixelRect WholeRect(const ImageDescriptor& image) {
  return {0, 0, static_cast<std::int32_t>(image.width) - 1,
          static_cast<std::int32_t>(image.height) - 1};
}

bool IsEmpty(const ImageDescriptor& image) {
  return image.pixels == nullptr || image.width == 0 || image.height == 0;
}

}  // namespace

CDspObjLandscape::CDspObjLandscape(std::uint32_t serial, std::uint32_t cell_width,
                                   std::uint32_t row_height, std::uint32_t block_height,
                                   std::uint32_t base_height, std::uint32_t row_key_step,
                                   std::uint32_t height_key_step)
    : CDspObj(kObjectMap, serial, 1),
      cell_width_(cell_width == 0 || cell_width % 2 != 0 ? kDefaultCellWidth : cell_width),
      row_height_(row_height == 0 ? kDefaultHeight : row_height),
      block_height_(block_height == 0 ? kDefaultHeight : block_height),
      half_cell_width_(cell_width_ / 2),
      base_height_(base_height),
      row_key_step_(row_key_step),
      height_key_step_(height_key_step) {
  // The multiplication is done in 64 bits and capped, so a huge row height cannot wrap to a small
  // base. The default row height of 16 gives 16 x 35 = 560.
  if (base_height_ == 0) {
    const std::uint64_t base = std::uint64_t{row_height_} * kBaseRows;
    base_height_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(base, 0xFFFFFFFF));
  }
}

CDspObjLandscape::~CDspObjLandscape() {
  FreeParts(parts_);
  FreePillars(pillars_);
  FreeParts(floors_);
}

// The images are released by hand before the vector is cleared, because clearing it drops the
// descriptors that lead to the pixels.
void CDspObjLandscape::FreeParts(std::vector<Part>& parts) {
  for (Part& part : parts) FreeImage(&part.image);
  parts.clear();
}

void CDspObjLandscape::FreePillars(std::vector<Pillar>& pillars) {
  for (Pillar& pillar : pillars) {
    FreeImage(&pillar.image);
    FreeImage(&pillar.top_mask);
  }
  pillars.clear();
}

// Gives each rectangle its own copy of the pixels, so the parts do not depend on the bitmap
// afterwards. On the first failure the images already cut are freed and out is left empty. A
// failed allocation is reported the same way as a bad rectangle, by its index.
std::int32_t CDspObjLandscape::CutImages(const ImageDescriptor& bitmap, std::uint32_t count,
                                         std::span<const std::int32_t> rects,
                                         std::vector<Part>& out) {
  const PixelRect whole = WholeRect(bitmap);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::int32_t* r = rects.data() + std::size_t{i} * kLandscapePartValues;
    // The edges are summed in 64 bits because x + width can pass the 32-bit range. With x 10 and
    // width 5 the right edge is 14. The casts below are reached only once both edges are known to
    // lie within the bitmap's right and bottom.
    const std::int64_t right = std::int64_t{r[0]} + r[2] - 1;
    const std::int64_t bottom = std::int64_t{r[1]} + r[3] - 1;
    Part part;
    part.open = static_cast<std::uint32_t>(r[4]);
    if (r[2] <= 0 || r[3] <= 0 || right > whole.right || bottom > whole.bottom ||
        !IsRectInside(
            {r[0], r[1], static_cast<std::int32_t>(right), static_cast<std::int32_t>(bottom)},
            whole) ||
        AllocImage(&part.image, static_cast<std::uint32_t>(r[2]), static_cast<std::uint32_t>(r[3]),
                   bitmap.format) == 0) {
      FreeParts(out);
      return static_cast<std::int32_t>(i);
    }
    ImageDescriptor source = bitmap;
    ClipDescriptorToRect(
        &source, {r[0], r[1], static_cast<std::int32_t>(right), static_cast<std::int32_t>(bottom)});
    ComposeBitmap(part.image, source, kComposeCopy, 0, false);
    out.push_back(std::move(part));
  }
  return -1;
}

// Works out the size, offset, image, front height and head room of one pillar from parts_, so the
// new parts must already be installed. The count and top level must be 1 to 32. On failure the
// pillar may already own an image, which the caller has to free.
bool CDspObjLandscape::BuildPillarImage(Pillar& pillar, std::int32_t base) const {
  std::int64_t width = 0;
  std::int64_t height = 0;
  for (std::uint32_t level = 0; level < pillar.count; ++level) {
    const std::int32_t index = pillar.parts[level];
    if (index < 0) continue;
    const ImageDescriptor& part = parts_[static_cast<std::size_t>(index)].image;
    width = std::max<std::int64_t>(width, part.width);
    // Levels are block_height_ apart but a part may be taller than a block. With blocks of 16, a
    // 40 pixel part at level 2 needs 2 x 16 + 40 = 72 pixels.
    height = std::max<std::int64_t>(height, std::int64_t{block_height_} * level + part.height);
  }
  if (width > kMaxPillarSide || height > kMaxPillarSide) return false;
  // Centres the image on the cell. The offset is negative for an image wider than the cell: 64 -
  // 100 = -36 gives -18.
  pillar.x_offset = static_cast<std::int32_t>((std::int64_t{cell_width_} - width) >> 1);
  // A pillar whose levels are all -1 has no width. It is still valid, but keeps a null image, and
  // LayoutCell then leaves its cells without a key.
  if (width > 0) {
    const std::uint32_t format = parts_[0].image.format;
    if (AllocImage(&pillar.image, static_cast<std::uint32_t>(width),
                   static_cast<std::uint32_t>(height), format) == 0)
      return false;
    // The top level may lie above the count, and then there is no top part and no mask is made.
    const std::int32_t top = pillar.parts[pillar.top_level - 1];
    if (pillar.top_level <= pillar.count && top >= 0 &&
        AllocImage(&pillar.top_mask, pillar.image.width, pillar.image.height, kPixel8) == 0)
      return false;
    DrawPillarImage(pillar);
  }
  // Counts how far up the pillar is closed, stopping at the first empty or open level. The top
  // level counts as base steps instead of one. Three closed levels with top level 3 and base 2
  // give 1 + 1 + 2 = 4 steps, which is 64 pixels with blocks of 16.
  std::int64_t steps = 0;
  for (std::uint32_t level = 0; level < pillar.count; ++level) {
    const std::int32_t index = pillar.parts[level];
    if (index < 0 || parts_[static_cast<std::size_t>(index)].open != 0) break;
    steps += level + 1 == pillar.top_level ? base : 1;
  }
  // A pillar narrower than the cell leaves gaps at its sides, so it counts as hiding nothing
  // behind it. The clamp also turns a negative sum, possible with a negative base, into 0.
  pillar.front_height = width < cell_width_ ? 0
                                            : static_cast<std::int32_t>(std::clamp<std::int64_t>(
                                                  steps * block_height_, 0, kMaxPillarSide));
  // The blocks the image rises above the top level, less two, but at least 1. An image 160 high
  // with blocks of 16 and top level 3 gives 10 - 3 - 2 = 5. LayoutCell adds this to the height
  // part of the key.
  pillar.head_room = static_cast<std::int32_t>(
      std::max<std::int64_t>(height / block_height_ - pillar.top_level - 2, 1));
  return true;
}

// Repaints the image in place at its existing size, so CopyPartImage can use it again after a
// part's pixels change. The image is cleared first, since the parts are composed transparently and
// old pixels would show through.
void CDspObjLandscape::DrawPillarImage(Pillar& pillar) const {
  ClearRect(pillar.image, nullptr);
  const std::int64_t height = pillar.image.height;
  for (std::uint32_t level = 0; level < pillar.count; ++level) {
    const std::int32_t index = pillar.parts[level];
    if (index < 0) continue;
    const ImageDescriptor& part = parts_[static_cast<std::size_t>(index)].image;
    // Parts are centred and placed from the bottom up, higher levels over lower ones. In an image
    // 72 high with blocks of 16, a 40 pixel part lands at y 32 on level 0 and at y 0 on level 2.
    const auto x = static_cast<std::int32_t>((std::int64_t{pillar.image.width} - part.width) >> 1);
    const auto y =
        static_cast<std::int32_t>(height - std::int64_t{block_height_} * level - part.height);
    ComposeAt(pillar.image, x, y, part, kComposeTransparent, 0, false);
  }
  // The mask is made again with every repaint, so that hit tests in GetCellAt follow the new
  // pixels.
  if (pillar.top_mask.pixels != nullptr) ExtractAlphaTo8(pillar.top_mask, pillar.image);
}

std::uint32_t CDspObjLandscape::SetParts(const ImageDescriptor& bitmap, std::uint32_t part_count,
                                         std::span<const std::int32_t> parts, std::int32_t base,
                                         std::uint32_t pillar_count,
                                         std::span<const std::int32_t> pillars) {
  // -1 means that no single entry is to blame; it stays so when a list is too short or the bitmap
  // is empty.
  SetErrorIndex(-1);
  if (part_count == 0 || parts.size() / kLandscapePartValues < part_count) return kBadPart;
  if (pillar_count == 0 || pillars.size() / kLandscapePillarValues < pillar_count)
    return kBadPillarEntry;
  if (IsEmpty(bitmap)) return kBadBitmap;
  std::vector<Part> new_parts;
  if (const std::int32_t failed = CutImages(bitmap, part_count, parts, new_parts); failed >= 0) {
    SetErrorIndex(failed);
    return kBadPart;
  }
  // BuildPillarImage reads parts_, so the new parts go in before the pillars are built. The old
  // ones are kept aside until every pillar has succeeded, and are put back if one fails; pillars_
  // is not touched before that.
  std::vector<Part> old_parts = std::move(parts_);
  parts_ = std::move(new_parts);
  std::vector<Pillar> new_pillars;
  for (std::uint32_t i = 0; i < pillar_count; ++i) {
    const std::int32_t* values = pillars.data() + std::size_t{i} * kLandscapePillarValues;
    Pillar pillar;
    pillar.count = static_cast<std::uint32_t>(values[0]);
    pillar.top_level = static_cast<std::uint32_t>(values[kLandscapeLevels + 1]);
    // Subtracting 1 from an unsigned value refuses 0 and values above 32 in one test, as 0 wraps
    // to 4294967295. A negative input is refused too, because it becomes a huge unsigned number.
    bool valid = pillar.count - 1 < kLandscapeLevels && pillar.top_level - 1 < kLandscapeLevels;
    for (std::uint32_t level = 0; level < kLandscapeLevels; ++level) {
      pillar.parts[level] = values[1 + level];
      // Only levels below the count are checked. -1 marks an empty level; other negative values
      // become large unsigned indices and are refused.
      if (level < pillar.count && pillar.parts[level] != -1 &&
          static_cast<std::uint32_t>(pillar.parts[level]) >= part_count)
        valid = false;
    }
    if (valid) valid = BuildPillarImage(pillar, base);
    // Added before the test on purpose: FreePillars then also releases the images of the pillar
    // that failed halfway.
    new_pillars.push_back(pillar);
    if (!valid) {
      FreePillars(new_pillars);
      FreeParts(parts_);
      parts_ = std::move(old_parts);
      SetErrorIndex(static_cast<std::int32_t>(i));
      return kBadPillarEntry;
    }
  }
  FreeParts(old_parts);
  FreePillars(pillars_);
  pillars_ = std::move(new_pillars);
  // Rectangles, keys and covered rows all derive from the pillars, so an existing grid is laid out
  // again. Indices past the new list are cleared first, since LayoutCell uses them without a range
  // check.
  if (!cells_.empty()) {
    for (Cell& cell : cells_) {
      if (cell.pillar >= static_cast<std::int32_t>(pillars_.size())) cell.pillar = -1;
    }
    LayoutAllCells();
    RebuildDepthKeys();
  }
  return 0;
}

std::uint32_t CDspObjLandscape::SetFloors(const ImageDescriptor& bitmap, std::uint32_t count,
                                          std::span<const std::int32_t> floors) {
  SetErrorIndex(-1);
  if (count == 0 || floors.size() / kLandscapePartValues < count) return kBadPart;
  if (IsEmpty(bitmap)) return kBadBitmap;
  std::vector<Part> new_floors;
  if (const std::int32_t failed = CutImages(bitmap, count, floors, new_floors); failed >= 0) {
    SetErrorIndex(failed);
    return kBadPart;
  }
  // Cells keep their floor indices even if the new list is shorter. That is why the code that
  // draws or measures floors compares each index with floors_.size().
  FreeParts(floors_);
  floors_ = std::move(new_floors);
  // The keys stay the same, but floor images of another size change the rows that a key covers.
  RebuildDepthKeys();
  return 0;
}

// Checks everything before changing the grid, so a refused call keeps the old cells. An accepted
// one starts afresh: the floors and silhouettes of the earlier cells are reset.
std::uint32_t CDspObjLandscape::SetCells(std::uint32_t columns, std::uint32_t rows,
                                         std::span<const std::int32_t> cells) {
  SetErrorIndex(-1);
  if (pillars_.empty()) return kNoPillars;
  if (columns - 1 >= kMaxGrid || rows - 1 >= kMaxGrid || !KeyFits(GetPriority(), rows))
    return kBadSize;
  // The extra half cell holds the shifted odd rows. Ten columns of 64 give 640 + 32 = 672; twenty
  // rows of 16 on a base of 560 give 19 x 16 + 560 = 864.
  const std::int64_t width = std::int64_t{cell_width_} * columns + half_cell_width_;
  const std::int64_t height = std::int64_t{row_height_} * (rows - 1) + base_height_;
  if (width * 4 > kMaxCoordinate || height > kMaxCoordinate) return kBadSize;
  const std::size_t total = std::size_t{columns} * rows;
  if (cells.size() < total) return kBadCell;
  for (std::size_t i = 0; i < total; ++i) {
    if (cells[i] != -1 && static_cast<std::uint32_t>(cells[i]) >= pillars_.size()) {
      SetErrorIndex(static_cast<std::int32_t>(i));
      return kBadCell;
    }
  }
  columns_ = columns;
  rows_ = rows;
  cells_.assign(total, Cell{});
  for (std::size_t i = 0; i < total; ++i) cells_[i].pillar = cells[i];
  LayoutAllCells();
  RebuildDepthKeys();
  SetSize(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
  ready_ = true;
  return 0;
}

std::uint32_t CDspObjLandscape::CheckCell(std::uint32_t row, std::uint32_t column) const {
  if (cells_.empty()) return kNoCells;
  if (row >= rows_) return kBadRow;
  if (column >= columns_) return kBadColumn;
  return 0;
}

// Takes signed positions so that callers can ask for neighbours beyond the edge; those, like empty
// cells, hide nothing and give 0.
std::int32_t CDspObjLandscape::FrontHeight(std::int64_t row, std::int64_t column) const {
  if (row < 0 || column < 0 || row >= rows_ || column >= columns_) return 0;
  const std::int32_t pillar =
      cells_[static_cast<std::size_t>(row) * columns_ + static_cast<std::size_t>(column)].pillar;
  return pillar < 0 ? 0 : pillars_[static_cast<std::size_t>(pillar)].front_height;
}

// Computes the cell's rectangle in object coordinates and its key. It starts from key 0 and an
// empty rectangle, which remain if the cell is empty, has no image or is fully hidden. It reads
// the pillars one and two rows further down, so those must be set before it runs.
void CDspObjLandscape::LayoutCell(std::uint32_t row, std::uint32_t column) {
  Cell& cell = CellAt(row, column);
  cell.key = 0;
  cell.rect = {0, 0, -1, -1};
  if (cell.pillar < 0) return;
  const Pillar& pillar = pillars_[static_cast<std::size_t>(cell.pillar)];
  if (pillar.image.pixels == nullptr) return;
  const std::int64_t rh = row_height_;
  // Odd rows are shifted right by half a cell. The two cells in front of an even row's column c
  // are therefore c - 1 and c in the next row, and c and c + 1 for an odd row.
  const std::int64_t left_column = std::int64_t{column} - (row % 2 == 0 ? 1 : 0);
  const std::int64_t left = FrontHeight(std::int64_t{row} + 1, left_column) - rh;
  const std::int64_t right = FrontHeight(std::int64_t{row} + 1, left_column + 1) - rh;
  std::int64_t hidden = 0;
  // Each neighbour in front covers one half of the cell, so only what both cover counts as hidden.
  // With rows of 16 and front heights 64 and 48, the neighbours reach 48 and 32 pixels up, and 32
  // is taken.
  if (left > 0 && right > 0) hidden = std::min(left, right);
  const std::int64_t below = FrontHeight(std::int64_t{row} + 2, column) - 2 * rh;
  if (below > 0) hidden = std::min(hidden, below);
  const std::int64_t visible = std::int64_t{pillar.image.height} - hidden;
  if (visible <= 0) return;
  const std::int64_t x =
      std::int64_t{cell_width_} * column + (row % 2 != 0 ? half_cell_width_ : 0) + pillar.x_offset;
  // The bottom of the full image sits at row height x row + base height, whatever its height. Row
  // 3 with rows of 16, base 560 and an image 72 high starts at 48 + 560 - 72 = 536.
  const std::int64_t y = rh * row + base_height_ - pillar.image.height;
  // Hidden pixels are cut only from the bottom. Left and top still match the image's first pixel,
  // which RenderCell, FloorRect and GetCellAt rely on.
  cell.rect = {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
               static_cast<std::int32_t>(x + pillar.image.width - 1),
               static_cast<std::int32_t>(y + visible - 1)};
  // Taller pillars get larger keys. Top level 3, head room 5 and a height step of 2 give (3 - 1 +
  // 5) x 2 = 14.
  const std::uint64_t height_term =
      (std::uint64_t{pillar.top_level} - 1 + static_cast<std::uint64_t>(pillar.head_room)) *
      height_key_step_;
  const std::uint64_t upper = height_term + std::uint64_t{row_key_step_} * row;
  // Shifting by 11 and then multiplying by 32 puts the upper term at bit 16 and the row at bits 5
  // to 12. The mask 0x1FE0 clears just those row bits in the object's own sort key. With an upper
  // term of 94 and row 10, 94 is added to the upper half and 320 to the lower.
  const std::uint64_t key = (((upper << 11) + row) * 32) + (GetSortKey() & ~0x1FE0u);
  // A key past 32 bits would wrap and draw a tall pillar behind everything: it stays on top.
  cell.key = (key >> 16) > 0xFFFF ? static_cast<std::uint32_t>(0xFFFF0000 | (key & 0xFFFF))
                                  : static_cast<std::uint32_t>(key);
}

void CDspObjLandscape::LayoutAllCells() {
  for (std::uint32_t row = 0; row < rows_; ++row)
    for (std::uint32_t column = 0; column < columns_; ++column) LayoutCell(row, column);
}

// Turns the cells' keys into ranges over one flat list. The pairs (5, 2), (5, 7) and (9, 1) give
// the cells 2, 7, 1, with range 0 to 2 for key 5 and 2 to 3 for key 9. It reads the finished
// rectangles and keys, so it runs after layout.
void CDspObjLandscape::RebuildDepthKeys() {
  // Sorted with the cell indices, a key's cells stay in row and column order.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> keyed;
  for (std::uint32_t i = 0; i < cells_.size(); ++i) {
    if (cells_[i].pillar >= 0 && cells_[i].key != 0) keyed.emplace_back(cells_[i].key, i);
  }
  std::sort(keyed.begin(), keyed.end());
  key_cells_.clear();
  keyed_cells_.clear();
  std::vector<std::uint32_t> keys;
  std::vector<DepthRows> rows;
  for (const auto& [key, cell] : keyed) {
    if (keys.empty() || keys.back() != key) {
      const auto at = static_cast<std::uint32_t>(keyed_cells_.size());
      key_cells_.push_back({key, at, at});
      keys.push_back(key);
      rows.emplace_back();
    }
    ++key_cells_.back().end;
    keyed_cells_.push_back(cell);
    const DepthRows covered = CellRows(cells_[cell]);
    // A key covers the union of the rows of its cells, floors included, as a floor can reach
    // outside the pillar's rectangle.
    rows.back().Widen(covered.top, covered.bottom);
  }
  SetDepthKeys(static_cast<std::uint32_t>(keys.size()), keys.data(), rows.data());
}

// A binary search, which depends on the ascending order that RebuildDepthKeys leaves.
std::uint32_t CDspObjLandscape::KeyIndex(std::uint32_t key) const {
  const auto at = std::partition_point(key_cells_.begin(), key_cells_.end(),
                                       [key](const KeyCells& keyed) { return keyed.key < key; });
  return at != key_cells_.end() && at->key == key
             ? static_cast<std::uint32_t>(at - key_cells_.begin())
             : static_cast<std::uint32_t>(key_cells_.size());
}

// The cell must have a pillar, because its index is used unchecked.
DepthRows CDspObjLandscape::CellRows(const Cell& cell) const {
  DepthRows rows;
  rows.Widen(cell.rect.top, cell.rect.bottom);
  const Pillar& pillar = pillars_[static_cast<std::size_t>(cell.pillar)];
  for (const std::int32_t floor : cell.floors) {
    if (floor >= 0 && static_cast<std::size_t>(floor) < floors_.size()) {
      const PixelRect rect =
          FloorRect(cell, pillar, floors_[static_cast<std::size_t>(floor)].image);
      rows.Widen(rect.top, rect.bottom);
    }
  }
  return rows;
}

// Centres the floor on the pillar image and puts its bottom edge top_level blocks above the
// image's bottom. The full image height is used because the cell's rectangle may be cut short.
// With image height 72, blocks of 16, top level 2, floor height 20 and rectangle top 100, y is 72
// - 32 - 20 + 100 = 120.
PixelRect CDspObjLandscape::FloorRect(const Cell& cell, const Pillar& pillar,
                                      const ImageDescriptor& floor) const {
  const std::int64_t x =
      ((std::int64_t{pillar.image.width} - floor.width) >> 1) + std::int64_t{cell.rect.left};
  const std::int64_t y = std::int64_t{pillar.image.height} -
                         std::int64_t{block_height_} * pillar.top_level - floor.height +
                         cell.rect.top;
  return {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
          static_cast<std::int32_t>(x + floor.width - 1),
          static_cast<std::int32_t>(y + floor.height - 1)};
}

void CDspObjLandscape::InvalidateCell(std::uint32_t row, std::uint32_t column) const {
  const Cell& cell = CellAt(row, column);
  // A cell without a key is not drawn, so there is nothing on the screen to refresh.
  if (cell.pillar < 0 || cell.key == 0) return;
  ScreenPoint at;
  GetAbsolutePosition(&at);
  auto mark = [&](PixelRect rect) {
    OffsetPixelRect(&rect, at.x, at.y);
    InvalidateScreenArea(rect);
  };
  mark(cell.rect);
  const Pillar& pillar = pillars_[static_cast<std::size_t>(cell.pillar)];
  for (std::int32_t floor : cell.floors) {
    if (floor >= 0 && static_cast<std::size_t>(floor) < floors_.size())
      mark(FloorRect(cell, pillar, floors_[static_cast<std::size_t>(floor)].image));
  }
}

std::uint32_t CDspObjLandscape::SetCellPillar(std::uint32_t row, std::uint32_t column,
                                              std::int32_t pillar) {
  if (const std::uint32_t code = CheckCell(row, column); code != 0) return code;
  if (pillar != -1 && static_cast<std::uint32_t>(pillar) >= pillars_.size()) return kBadPillar;
  // The reverse of the neighbour rule in LayoutCell: these are the cells whose hidden part depends
  // on this pillar's front height, two in the row behind and one two rows behind.
  const std::int64_t left = std::int64_t{column} - (row % 2 == 0 ? 1 : 0);
  const std::array<std::array<std::int64_t, 2>, 4> affected = {{{row, column},
                                                                {std::int64_t{row} - 1, left},
                                                                {std::int64_t{row} - 1, left + 1},
                                                                {std::int64_t{row} - 2, column}}};
  auto each = [&](auto&& action) {
    for (const auto& [r, c] : affected) {
      if (r >= 0 && c >= 0 && r < rows_ && c < columns_)
        action(static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(c));
    }
  };
  // The old areas are marked while the old rectangles still exist, and the new ones after layout.
  // With one pass missing, a pillar that shrinks or grows would leave stale pixels.
  each([&](std::uint32_t r, std::uint32_t c) { InvalidateCell(r, c); });
  CellAt(row, column).pillar = pillar;
  each([&](std::uint32_t r, std::uint32_t c) { LayoutCell(r, c); });
  each([&](std::uint32_t r, std::uint32_t c) { InvalidateCell(r, c); });
  RebuildDepthKeys();
  return 0;
}

std::uint32_t CDspObjLandscape::SetCellFloor(std::uint32_t row, std::uint32_t column,
                                             std::uint32_t slot, std::int32_t floor,
                                             std::uint32_t level) {
  if (const std::uint32_t code = CheckCell(row, column); code != 0) return code;
  if (slot >= kLandscapeFloorSlots) return kBadSlot;
  if (floor != -1 && static_cast<std::uint32_t>(floor) >= floors_.size()) return kBadFloor;
  // Marked before and after the change, since the old and the new floor may cover different areas.
  InvalidateCell(row, column);
  Cell& cell = CellAt(row, column);
  cell.floors[slot] = floor;
  cell.floor_levels[slot] = level;
  // A floor does not affect the key, only the rows it covers, so widening the rows of the existing
  // key replaces a full rebuild.
  if (cell.pillar >= 0) {
    const DepthRows covered = CellRows(cell);
    WidenDepthRows(KeyIndex(cell.key), covered.top, covered.bottom);
  }
  InvalidateCell(row, column);
  return 0;
}

// Changes only how the pillar is drawn, so one invalidation is enough and neither rectangle nor
// key is recomputed.
std::uint32_t CDspObjLandscape::SetCellSilhouette(std::uint32_t row, std::uint32_t column,
                                                  std::uint32_t mode, std::uint32_t level,
                                                  std::uint32_t colour) {
  if (const std::uint32_t code = CheckCell(row, column); code != 0) return code;
  if (mode > 2) return kBadSilhouetteMode;
  if (level > 256) return kBadSilhouetteLevel;
  Cell& cell = CellAt(row, column);
  cell.silhouette_mode = mode;
  cell.silhouette_level = level;
  cell.silhouette_colour = colour;
  InvalidateCell(row, column);
  return 0;
}

// The size and format must match exactly, so pillar sizes, cell rectangles and keys all stay valid
// and only pixels need redrawing.
std::uint32_t CDspObjLandscape::CopyPartImage(std::uint32_t index, const ImageDescriptor& source) {
  if (index >= parts_.size()) return kBadTargetPart;
  Part& part = parts_[index];
  if (IsEmpty(source) || source.width != part.image.width || source.height != part.image.height ||
      source.format != part.image.format)
    return kBadSourcePart;
  CopyRows(part.image, source);
  // The list of pillars using the part is built on the first copy and kept. It cannot go stale, as
  // SetParts replaces parts and pillars together and new parts start unlisted. A pillar that uses
  // the part on several levels is listed once.
  if (!part.users_listed) {
    for (std::uint32_t p = 0; p < pillars_.size(); ++p) {
      const Pillar& pillar = pillars_[p];
      if (std::find(pillar.parts.begin(), pillar.parts.begin() + pillar.count,
                    static_cast<std::int32_t>(index)) != pillar.parts.begin() + pillar.count)
        part.users.push_back(p);
    }
    part.users_listed = true;
  }
  for (std::uint32_t user : part.users) DrawPillarImage(pillars_[user]);
  for (std::uint32_t row = 0; row < rows_; ++row) {
    for (std::uint32_t column = 0; column < columns_; ++column) {
      const std::int32_t pillar = CellAt(row, column).pillar;
      if (pillar >= 0 && std::find(part.users.begin(), part.users.end(),
                                   static_cast<std::uint32_t>(pillar)) != part.users.end())
        InvalidateCell(row, column);
    }
  }
  return 0;
}

std::uint32_t CDspObjLandscape::CopyCellImage(std::int32_t bitmap, std::uint32_t row,
                                              std::uint32_t column) {
  if (const std::uint32_t code = CheckCell(row, column); code != 0) return code;
  const Cell& cell = CellAt(row, column);
  if (cell.pillar < 0) return kEmptyCell;
  const Pillar& pillar = pillars_[static_cast<std::size_t>(cell.pillar)];
  // A top level above the count, or an empty top level, has no part to copy and is reported as an
  // empty cell.
  const std::int32_t top =
      pillar.top_level <= pillar.count ? pillar.parts[pillar.top_level - 1] : -1;
  if (top < 0) return kEmptyCell;
  const ImageDescriptor& part = parts_[static_cast<std::size_t>(top)].image;
  DCGraphicMngr* graphics = GetBitmapTable();
  ImageDescriptor target;
  if (graphics == nullptr ||
      graphics->CreateBitmap(bitmap, static_cast<std::int32_t>(part.width),
                             static_cast<std::int32_t>(part.height), part.format) == 0 ||
      graphics->GetBitmapDescriptor(&target, bitmap) == 0)
    return kBitmapNotMade;
  CopyRows(target, part);
  return 0;
}

std::uint32_t CDspObjLandscape::GetCellPriority(std::uint32_t* out, std::uint32_t row,
                                                std::uint32_t column) const {
  if (const std::uint32_t code = CheckCell(row, column); code != 0) return code;
  const Cell& cell = CellAt(row, column);
  if (cell.pillar < 0) return kEmptyCell;
  *out = cell.key >> 16;
  return 0;
}

// Searches from the front row backwards and returns the first cell with a solid pixel at the
// point, so a nearer pillar wins. Transparent pixels let the search go on to the rows behind.
std::uint32_t CDspObjLandscape::GetCellAt(std::uint32_t* out_column, std::uint32_t* out_row,
                                          std::int32_t x, std::int32_t y, bool use_top_mask) const {
  if (cells_.empty()) return kNoCells;
  if (x < 0) return kEmptyCell;
  const std::int64_t cw = cell_width_;
  const std::int64_t base_column = x / cw;
  const bool left_half = x % cw < half_cell_width_;
  const std::int64_t above = std::int64_t{y} - base_height_;
  // Rows whose pillars end above the point cannot match; the first that can is found by dividing,
  // and 32 blocks of height are added to reach the frontmost candidate. With y 600, base 560 and
  // rows and blocks of 16: 40 / 16 = 2, plus 1, plus 32 gives row 35. Negative distances already
  // round toward zero, so they need no extra 1.
  std::int64_t first = above / std::int64_t{row_height_} + (above >= 0 ? 1 : 0) +
                       std::int64_t{block_height_} * kLandscapeLevels / row_height_;
  first = std::min<std::int64_t>(first, std::int64_t{rows_} - 1);
  for (std::int64_t row = first; row >= 0; --row) {
    // In a shifted row the left half of a cell width belongs to the previous column. With cells of
    // 64, x 70 is in column 1 of an even row but in column 0 of an odd one, which spans 32 to 95.
    const std::int64_t column = base_column - (row % 2 != 0 && left_half ? 1 : 0);
    // Goes on instead of stopping, because the next row has the other shift and may have a valid
    // column here.
    if (column < 0 || column >= columns_) continue;
    const Cell& cell = CellAt(static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(column));
    if (cell.pillar < 0 || cell.key == 0 || x < cell.rect.left || x > cell.rect.right ||
        y < cell.rect.top || y > cell.rect.bottom)
      continue;
    const Pillar& pillar = pillars_[static_cast<std::size_t>(cell.pillar)];
    const auto px = static_cast<std::uint32_t>(x - cell.rect.left);
    const auto py = static_cast<std::uint32_t>(y - cell.rect.top);
    bool solid = false;
    if (use_top_mask && pillar.top_mask.pixels != nullptr) {
      solid = pillar.top_mask.Row(py)[px] != 0;
    } else if (pillar.image.format == kPixel32) {
      solid = pillar.image.Row(py)[px * 4 + 3] != 0;
    } else if (pillar.image.format == kPixel8) {
      solid = pillar.image.Row(py)[px] != 0;
    }
    if (!solid) continue;
    *out_column = static_cast<std::uint32_t>(column);
    *out_row = static_cast<std::uint32_t>(row);
    return 0;
  }
  return kEmptyCell;
}

std::uint32_t CDspObjLandscape::Place(std::int32_t x, std::int32_t y, std::uint32_t mode,
                                      std::uint32_t level, std::uint32_t priority) {
  // The priority is the one value that can be refused here, so it goes first; a refusal leaves
  // position and effect as they were.
  if (SetPriority(priority) == 0) return kBadPriority;
  MoveTo(x, y);
  SetEffectMode(mode);
  SetEffectLevel(level);
  return 0;
}

// Checks that the priority plus the last row's step stays below 65536. With 100 rows, a step of 8
// and priority 100 the sum is 99 x 8 + 100 = 892. Zero rows count as one, so the priority can be
// checked before there is a grid.
bool CDspObjLandscape::KeyFits(std::uint32_t priority, std::uint32_t rows) const {
  const std::uint32_t counted = rows == 0 ? 1 : rows;
  return (counted - 1) * row_key_step_ + priority < 65536;
}

// The row and column must lie inside the grid; unlike GetCellPriority, this does not check them.
std::uint32_t CDspObjLandscape::GetCellKey(std::uint32_t row, std::uint32_t column) const {
  return CellAt(row, column).key;
}

PixelRect CDspObjLandscape::GetCellRect(std::uint32_t row, std::uint32_t column) const {
  return CellAt(row, column).rect;
}

const ImageDescriptor* CDspObjLandscape::GetPillarImage(std::uint32_t pillar) const {
  return pillar < pillars_.size() && pillars_[pillar].image.pixels != nullptr
             ? &pillars_[pillar].image
             : nullptr;
}

const ImageDescriptor* CDspObjLandscape::GetPillarTopMask(std::uint32_t pillar) const {
  return pillar < pillars_.size() && pillars_[pillar].top_mask.pixels != nullptr
             ? &pillars_[pillar].top_mask
             : nullptr;
}

// The index must be below GetPillarCount, as it is not checked here.
std::int32_t CDspObjLandscape::GetPillarFrontHeight(std::uint32_t pillar) const {
  return pillars_[pillar].front_height;
}

std::int32_t CDspObjLandscape::GetPillarHeadRoom(std::uint32_t pillar) const {
  return pillars_[pillar].head_room;
}

void CDspObjLandscape::MoveTo(std::int32_t x, std::int32_t y) {
  // Whole pixels become the upper 16 bits of a fixed-point value. Shifting as unsigned keeps the
  // bit pattern of negative numbers: -3 becomes 0xFFFD0000, which is -3 x 65536.
  MoveLogicalTo(static_cast<std::int32_t>(static_cast<std::uint32_t>(x) << 16),
                static_cast<std::int32_t>(static_cast<std::uint32_t>(y) << 16));
}

std::uint32_t CDspObjLandscape::SetPriority(std::uint32_t priority) {
  // KeyFits comes first, so a priority too large for the current rows never reaches the base
  // class.
  if (!KeyFits(priority, rows_) || CDspObj::SetPriority(priority) == 0) return 0;
  // Every cell key contains the object's sort key, so all of them are computed again once the base
  // class has taken the priority.
  LayoutAllCells();
  RebuildDepthKeys();
  return 1;
}

// Draws the visible part of one pillar, then its floors. The cell must come from the key list,
// which guarantees a valid pillar with an image. Rectangles are in object coordinates, and local
// is the piece of the object that view shows.
void CDspObjLandscape::RenderCell(const ImageDescriptor& view, const PixelRect& local,
                                  const Cell& cell, std::uint32_t level) const {
  const Pillar& pillar = pillars_[static_cast<std::size_t>(cell.pillar)];
  PixelRect overlap = cell.rect;
  if (IntersectPixelRect(&overlap, local) != 0) {
    ImageDescriptor source = pillar.image;
    PixelRect inside = overlap;
    // The same overlap is needed twice: relative to the pillar image for the source, and relative
    // to local for the target. Both views then have equal size.
    OffsetPixelRect(&inside, -cell.rect.left, -cell.rect.top);
    ClipDescriptorToRect(&source, inside);
    ImageDescriptor target = view;
    PixelRect at = overlap;
    OffsetPixelRect(&at, -local.left, -local.top);
    ClipDescriptorToRect(&target, at);
    // The silhouette is blended into a temporary copy because many cells may share the pillar
    // image. If either temporary image cannot be allocated, the pillar is left out of this drawing
    // but its floors still follow.
    if (cell.silhouette_mode != 0 && source.format == kPixel32) {
      ScratchImage copy;
      ScratchImage cover;
      if (AllocImage(&copy.image, source.width, source.height, kPixel32) != 0 &&
          AllocImage(&cover.image, source.width, source.height, kPixel32) != 0) {
        CopyRows(copy.image, source);
        CopyAlphaWithColor(cover.image, source, cell.silhouette_colour);
        ComposeBitmap(
            copy.image, cover.image,
            cell.silhouette_mode == 2 ? kComposeTransparentAlt + 1 : kComposeTransparentAlt,
            256 - cell.silhouette_level, false);
        ComposeBitmap(target, copy.image, GetEffectMode(), level, false);
      }
    } else {
      ComposeBitmap(target, source, GetEffectMode(), level, false);
    }
  }
  for (std::size_t slot = 0; slot < kLandscapeFloorSlots; ++slot) {
    const std::int32_t floor = cell.floors[slot];
    if (floor < 0 || static_cast<std::size_t>(floor) >= floors_.size()) continue;
    const ImageDescriptor& image = floors_[static_cast<std::size_t>(floor)].image;
    const PixelRect rect = FloorRect(cell, pillar, image);
    if (!RectsOverlap(rect, local)) continue;
    // Combines the floor's level with the object's by multiplying what each leaves of 256. Levels
    // 128 and 64 leave 128 and 192; 128 x 192 / 256 = 96, so the result is 160. If either level is
    // 256, the result is 256.
    const std::uint32_t floor_level =
        256 - ((256 - std::min<std::uint32_t>(cell.floor_levels[slot], 256)) * (256 - level) >> 8);
    ComposeAt(view, rect.left - local.left, rect.top - local.top, image, GetEffectMode(),
              floor_level, false);
  }
}

void CDspObjLandscape::Render(const ImageDescriptor& view, const PixelRect& local,
                              std::uint32_t depth_key) const {
  if (!ready_) return;
  // A key that no cell has at present draws nothing.
  const std::uint32_t index = KeyIndex(depth_key);
  if (index == key_cells_.size()) return;
  // The cap at 256 keeps the unsigned 256 - level in RenderCell from wrapping.
  const std::uint32_t level = std::min<std::uint32_t>(ComputeEffectiveLevel(), 256);
  const KeyCells& keyed = key_cells_[index];
  for (std::uint32_t i = keyed.first; i < keyed.end; ++i)
    RenderCell(view, local, cells_[keyed_cells_[i]], level);
}

}  // namespace kve
