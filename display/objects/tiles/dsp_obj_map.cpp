/*
 * Shows a scrolling grid of map chips by keeping them drawn on an off-screen surface and composing
 * a part of that surface into the caller's image. Two arrays with one entry per surface cell drive
 * this: wanted_ holds what the map and view ask for, shown_ what the pixels hold, and RedrawChips
 * draws where they differ. The setters only change these arrays and set dirty_; the drawing waits
 * for Render. Create has to come first, then the chips and the map data in either order, then
 * SetView, because Create drops chips and view and new map data drops the view.
 */
#include "display/objects/tiles/dsp_obj_map.h"

#include <algorithm>
#include <cstring>

#include "display/objects/bitmap_lookup.h"
#include "graphics/compose.h"

namespace kve {
namespace {

constexpr std::uint32_t kMaxChipSide = 256;
// These two bound the view of whole chips; the surface itself is one chip wider and higher.
constexpr std::uint32_t kMaxViewWidth = 1024;
constexpr std::uint32_t kMaxViewHeight = 768;

constexpr std::uint32_t kPlaceRefused = 0x80000001;
constexpr std::uint32_t kBadViewSize = 0x80000002;
constexpr std::uint32_t kBadChipSize = 0x80000003;
constexpr std::uint32_t kBadMapSize = 0x80000004;
constexpr std::uint32_t kBadView = 0x80000005;
constexpr std::uint32_t kNotSetUp = 0x80000006;

}  // namespace

CDspObjMap::CDspObjMap(std::uint32_t serial) : CDspObj(kObjectMap, serial, 1) {}

CDspObjMap::~CDspObjMap() { FreeSurface(); }

// Takes no lock itself: Create calls it with redraw_mutex_ held, the destructor without. Emptying
// shown_ also leaves the marking loops nothing to walk until Create sizes the arrays again.
void CDspObjMap::FreeSurface() {
  FreeImage(&surface_);
  surface_ready_ = false;
  shown_.clear();
  wanted_.clear();
}

std::uint32_t CDspObjMap::Create(std::uint32_t columns, std::uint32_t rows,
                                 std::uint32_t chip_width, std::uint32_t chip_height) {
  // The unsigned subtraction turns a side of 0 into 0xFFFFFFFF, so one comparison refuses both 0
  // and anything above 256, and the divisions below never meet a zero.
  if (chip_width - 1 >= kMaxChipSide || chip_height - 1 >= kMaxChipSide) return kBadChipSize;
  // Dividing the limit avoids an overflowing product: chips 32 wide and high allow 1024 / 32 = 32
  // columns and 768 / 32 = 24 rows. SetSize stands last so that it sees only sizes that passed.
  if (columns == 0 || columns > kMaxViewWidth / chip_width || rows == 0 ||
      rows > kMaxViewHeight / chip_height || SetSize(columns * chip_width, rows * chip_height) == 0)
    return kBadViewSize;
  std::scoped_lock lock(redraw_mutex_);
  FreeSurface();
  chips_ready_ = false;
  view_ready_ = false;
  columns_ = columns;
  rows_ = rows;
  chip_width_ = chip_width;
  chip_height_ = chip_height;
  // The extra column and row supply the pixels that come into view when SetView shifts by part of
  // a chip. If this fails, surface_ready_ is still false from FreeSurface.
  if (AllocScreenImage(&surface_, (columns + 1) * chip_width, (rows + 1) * chip_height, true) == 0)
    return kBadViewSize;
  ClearRect(surface_, nullptr);
  const std::size_t cells = std::size_t{columns + 1} * (rows + 1);
  // kNoChip matches the surface just cleared. The zeros in wanted_ are only placeholders, as
  // Render draws nothing until SetView has filled them in.
  shown_.assign(cells, kNoChip);
  wanted_.assign(cells, 0);
  row_copies_.reserve(columns + 1);
  surface_ready_ = true;
  return 0;
}

bool CDspObjMap::SetMapData(std::uint32_t width, std::uint32_t height,
                            std::span<const std::uint16_t> indices) {
  // Division keeps width * height from overflowing: 10 indices at width 4 give 2 full rows, so a
  // height of 3 is refused.
  if (width == 0 || height == 0 || indices.size() / width < height) return false;
  std::scoped_lock lock(redraw_mutex_);
  // wanted_ still holds indices of the old map. Dropping the view stops Render and makes the next
  // SetView refill even at an unchanged position.
  view_ready_ = false;
  map_.assign(indices.begin(), indices.begin() + std::size_t{width} * height);
  map_width_ = width;
  map_height_ = height;
  map_ready_ = true;
  MarkAllChips();
  return true;
}

bool CDspObjMap::SetChips(std::int32_t bitmap) {
  if (!surface_ready_) return false;
  ImageDescriptor sheet;
  std::uint32_t stamp = 0;
  // The stamp is kept beside the bitmap number because RedrawChips looks the sheet up again by
  // both; the descriptor found here serves only for the checks and the grid.
  if (!FindStampedBitmap(bitmap, &sheet, &stamp) || sheet.pixels == nullptr) return false;
  const std::uint32_t across = sheet.width / chip_width_;
  const std::uint32_t down = sheet.height / chip_height_;
  if (across == 0 || down == 0 || !AreFormatsCompatible(sheet, surface_)) return false;
  std::scoped_lock lock(redraw_mutex_);
  chip_bitmap_ = bitmap;
  chip_stamp_ = stamp;
  chip_columns_ = across;
  // Multiplied in 64 bits and capped at 65535, so index 0xFFFF, which is kNoChip, lies outside
  // every sheet: a grid of 256 by 256 gives 65535 chips, not 65536.
  chip_count_ =
      static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{across} * down, kMaxChips));
  chips_ready_ = true;
  // The cells show chips of the sheet that was replaced.
  MarkAllChips();
  return true;
}

std::uint32_t CDspObjMap::SetView(std::int32_t x, std::int32_t y, std::int32_t chip_x,
                                  std::int32_t chip_y, std::uint32_t wrap_flag) {
  const auto map_x = static_cast<std::uint32_t>(x);
  const auto map_y = static_cast<std::uint32_t>(y);
  const auto offset_x = static_cast<std::uint32_t>(chip_x);
  const auto offset_y = static_cast<std::uint32_t>(chip_y);
  const bool wrap = wrap_flag != 0;
  if (!surface_ready_ || !map_ready_ || map_x >= map_width_ || map_y >= map_height_ ||
      offset_x >= chip_width_ || offset_y >= chip_height_)
    return kBadView;
  std::scoped_lock lock(redraw_mutex_);
  // A change of the pixel offset alone leaves wanted_ and dirty_ as they are, so scrolling within
  // a chip moves visible_ without redrawing cells.
  if (!view_ready_ || map_x != view_x_ || map_y != view_y_ || wrap != view_wrap_) {
    view_x_ = map_x;
    view_y_ = map_y;
    view_wrap_ = wrap;
    RefillWanted(wrap);
    dirty_ = true;
  }
  view_ready_ = true;
  // Right and bottom are inclusive: 10 columns of 32 pixels at offset 5 show 5..324 of a surface
  // 352 wide.
  visible_ = {static_cast<std::int32_t>(offset_x), static_cast<std::int32_t>(offset_y),
              static_cast<std::int32_t>(columns_ * chip_width_ - 1 + offset_x),
              static_cast<std::int32_t>(rows_ * chip_height_ - 1 + offset_y)};
  return 0;
}

// Needs the caller's lock and a map that is set, since the wrap divides by the map size.
void CDspObjMap::RefillWanted(bool wrap) {
  for (std::uint32_t i = 0; i <= rows_; ++i) {
    for (std::uint32_t j = 0; j <= columns_; ++j) {
      std::uint64_t x = std::uint64_t{view_x_} + j;
      std::uint64_t y = std::uint64_t{view_y_} + i;
      std::uint16_t chip = kNoChip;
      // With wrap, column 3 of a view at 8 on a map 10 wide reads map column 11 % 10 = 1. Without
      // it the cell lies outside and stays kNoChip, which is drawn as cleared.
      if (wrap) {
        x %= map_width_;
        y %= map_height_;
      }
      if (x < map_width_ && y < map_height_) chip = map_[y * map_width_ + x];
      wanted_[std::size_t{i} * (columns_ + 1) + j] = chip;
    }
  }
}

// For callers that do not hold the lock. SetMapData and SetChips already hold it and call
// MarkAllChips directly, as a std::mutex cannot be locked twice by one thread.
void CDspObjMap::InvalidateAllChips() {
  std::scoped_lock lock(redraw_mutex_);
  MarkAllChips();
}

void CDspObjMap::MarkAllChips() {
  // The complement can never equal the value it is taken from: a wanted 5 is marked as 0xFFFA.
  for (std::size_t i = 0; i < shown_.size(); ++i)
    shown_[i] = static_cast<std::uint16_t>(~wanted_[i]);
  dirty_ = true;
}

void CDspObjMap::RefreshSurfaceChip(std::uint32_t chip) {
  std::scoped_lock lock(redraw_mutex_);
  for (std::size_t i = 0; i < shown_.size(); ++i) {
    if (shown_[i] == chip) shown_[i] = static_cast<std::uint16_t>(~wanted_[i]);
  }
  dirty_ = true;
}

std::uint16_t CDspObjMap::ShownChip(std::uint32_t column, std::uint32_t row) const {
  std::scoped_lock lock(redraw_mutex_);
  return shown_[std::size_t{row} * (columns_ + 1) + column];
}

std::uint16_t CDspObjMap::WantedChip(std::uint32_t column, std::uint32_t row) const {
  return wanted_[std::size_t{row} * (columns_ + 1) + column];
}

void CDspObjMap::RedrawChips() const {
  ImageDescriptor sheet;
  // Without its sheet the whole surface is cleared and recorded as kNoChip, so the arrays still
  // describe the pixels. dirty_ goes down too, or each following Render would clear again.
  if (!FindCurrentBitmap(chip_bitmap_, chip_stamp_, &sheet) || sheet.pixels == nullptr) {
    ClearRect(surface_, nullptr);
    std::fill(shown_.begin(), shown_.end(), kNoChip);
    dirty_ = false;
    return;
  }
  const PixelRect whole{0, 0, static_cast<std::int32_t>(sheet.width) - 1,
                        static_cast<std::int32_t>(sheet.height) - 1};
  const auto cw = static_cast<std::int32_t>(chip_width_);
  const auto ch = static_cast<std::int32_t>(chip_height_);
  const std::size_t line = std::size_t{chip_width_} * surface_.bytes_per_pixel;
  for (std::uint32_t i = 0; i <= rows_; ++i) {
    row_copies_.clear();
    for (std::uint32_t j = 0; j <= columns_; ++j) {
      const std::size_t cell = std::size_t{i} * (columns_ + 1) + j;
      const std::uint16_t chip = wanted_[cell];
      if (shown_[cell] == chip) continue;
      const PixelRect target{static_cast<std::int32_t>(j) * cw, static_cast<std::int32_t>(i) * ch,
                             static_cast<std::int32_t>(j + 1) * cw - 1,
                             static_cast<std::int32_t>(i + 1) * ch - 1};
      ImageDescriptor cell_view = surface_;
      ClipDescriptorToRect(&cell_view, target);
      // Chip 10 on a sheet of 8 chips across lies in column 2, row 1; with sides of 32 that is
      // 64..95 by 32..63, both ends inclusive.
      const PixelRect source{static_cast<std::int32_t>(chip % chip_columns_) * cw,
                             static_cast<std::int32_t>(chip / chip_columns_) * ch,
                             static_cast<std::int32_t>(chip % chip_columns_ + 1) * cw - 1,
                             static_cast<std::int32_t>(chip / chip_columns_ + 1) * ch - 1};
      // chip_count_ dates from SetChips, while the sheet was looked up just now and may be
      // smaller, so the rectangle is also tested against its present size.
      if (chip >= chip_count_ || !IsRectInside(source, whole)) {
        ClearRect(cell_view, nullptr);
      } else {
        ImageDescriptor chip_view = sheet;
        ClipDescriptorToRect(&chip_view, source);
        // A sheet in the surface's format is copied below; another is converted.
        if (chip_view.format == cell_view.format) {
          row_copies_.push_back({chip_view.pixels, cell_view.pixels});
        } else {
          ComposeBitmap(cell_view, chip_view, kComposeCopy, 0, false);
        }
      }
      // Recorded for cleared cells as well, so a missing chip is not cleared again at each redraw.
      shown_[cell] = chip;
    }
    // Line by line across the row of cells, so that the surface is written in order.
    for (std::int32_t y = 0; y < ch; ++y) {
      const std::ptrdiff_t from = std::ptrdiff_t{y} * sheet.pitch;
      const std::ptrdiff_t to = std::ptrdiff_t{y} * surface_.pitch;
      for (const ChipCopy& copy : row_copies_)
        std::memcpy(copy.target + to, copy.source + from, line);
    }
  }
  dirty_ = false;
}

void CDspObjMap::Render(const ImageDescriptor& view, const PixelRect& local, std::uint32_t) const {
  std::scoped_lock lock(redraw_mutex_);
  if (!view_ready_ || !chips_ready_ || !surface_ready_) return;
  if (dirty_) RedrawChips();
  PixelRect part = local;
  // Moves the requested area from object to surface coordinates: 0..319 at offset 5 becomes
  // 5..324. Cutting it by visible_ afterwards keeps the rest of the spare chip hidden.
  OffsetPixelRect(&part, visible_.left, visible_.top);
  if (IntersectPixelRect(&part, visible_) == 0) return;
  ImageDescriptor source = surface_;
  if (ClipDescriptorToRect(&source, part) == 0) return;
  ComposeBitmap(view, source, GetEffectMode(), ComputeEffectiveLevel(), false);
}

std::uint32_t CDspObjMap::Place(std::uint32_t bitmap, std::int32_t x, std::int32_t y,
                                std::uint32_t mode, std::uint32_t level, std::uint32_t priority) {
  // The sheet is tried first, so a refusal leaves position, mode, level and priority unchanged.
  if (!SetChips(static_cast<std::int32_t>(bitmap))) return kPlaceRefused;
  MoveTo(x, y);
  SetEffectMode(mode);
  SetEffectLevel(level);
  SetPriority(priority);
  return 0;
}

// The view size counts chips, not pixels, as Create takes columns and rows.
std::uint32_t CDspObjMap::SetChipSize(std::uint32_t view_width, std::uint32_t view_height,
                                      std::uint32_t chip_width, std::uint32_t chip_height) {
  return Create(view_width, view_height, chip_width, chip_height);
}

std::uint32_t CDspObjMap::SetTerrain(std::uint32_t width, std::uint32_t height,
                                     std::span<const std::uint16_t> chips) {
  return SetMapData(width, height, chips) ? 0 : kBadMapSize;
}

std::uint32_t CDspObjMap::RefreshChip(std::uint32_t chip) {
  if (!surface_ready_) return kNotSetUp;
  RefreshSurfaceChip(chip);
  return 0;
}

}  // namespace kve
