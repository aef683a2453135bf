// The landscape rows of the display-object manager: each finds its landscape in the landscape
// pool and turns the class's code into the row's small code. A class code 0x80000000 | n the row
// lists becomes n, one it does not list 65535; a plain 14 is an empty cell.
#include <initializer_list>

#include "display/manager/dsp_obj_mngr.h"
#include "display/manager/redraw_rules.h"
#include "display/objects/tiles/dsp_obj_landscape.h"
#include "graphics/graphic_mngr.h"

namespace kve {
namespace {

// Means that the handle finds no landscape. RowCode never returns it, so callers can tell a
// missing object from a refusal.
constexpr std::int32_t kInvalid = -1;
constexpr std::int32_t kUnlisted = 65535;

// With the list {11, 12, 13}, 0x8000000C gives 12, 0x80000005 gives 65535 and 0 stays 0. An empty
// list turns every refusal into 65535. A row that should report a further class code must add it
// to its list, or callers will see only 65535.
std::int32_t RowCode(std::uint32_t class_code, std::initializer_list<std::uint32_t> listed) {
  // The empty cell is tested before the top bit, because it is a plain code and would otherwise
  // end as unlisted.
  if (class_code == 0 || class_code == CDspObjLandscape::kEmptyCell)
    return static_cast<std::int32_t>(class_code);
  const std::uint32_t small = class_code & 0x7FFFFFFF;
  // A plain code other than 0 and the empty cell is unlisted even if its number is in the list: a
  // plain 11 gives 65535, while 0x8000000B gives 11.
  if ((class_code & 0x80000000) == 0) return kUnlisted;
  for (std::uint32_t code : listed) {
    if (code == small) return static_cast<std::int32_t>(small);
  }
  return kUnlisted;
}

}  // namespace

// The shared lookup of the landscape rows. It returns null both for an unknown handle and for an
// object of another class, so the rows need a single test.
CDspObjLandscape* DCDspObjMngr::FindLandscapeObject(std::uint32_t h) const {
  return dynamic_cast<CDspObjLandscape*>(FindLandscape(h));
}

// Never fails: without a bitmap table, or when the table refuses the number, the caller gets a
// default descriptor. Callers that must tell the difference look at its pixels, as
// CopyLandscapePartImage does.
ImageDescriptor DCDspObjMngr::BitmapOrEmpty(std::int32_t bitmap) const {
  ImageDescriptor image;
  // The failure path returns a fresh descriptor instead of the local one, so nothing the table may
  // have written before refusing gets out.
  if (bitmap_table_ == nullptr || bitmap_table_->GetBitmapDescriptor(&image, bitmap) == 0)
    return {};
  return image;
}

// Writes two values to out, but only when a cell was found. On an empty cell (14) or a refusal out
// keeps its old content, so the result must be checked first.
std::int32_t DCDspObjMngr::GetLandscapeCellAt(std::uint32_t* out, std::uint32_t h, std::int32_t x,
                                              std::int32_t y, std::uint32_t use_top_mask) {
  const CDspObjLandscape* land = FindLandscapeObject(h);
  if (land == nullptr) return kInvalid;
  std::uint32_t column = 0;
  std::uint32_t line = 0;
  const std::uint32_t code = land->GetCellAt(&column, &line, x, y, use_top_mask != 0);
  if (code == 0) {
    out[0] = line;
    out[1] = column;
  }
  return RowCode(code, {13});
}

std::uint32_t DCDspObjMngr::SetLandscapeDisplayState(std::uint32_t h, std::uint32_t state) {
  return SetVisibilityIn(PoolKind::kLandscape, h, state);
}

std::int32_t DCDspObjMngr::PlaceLandscape(std::uint32_t h, std::int32_t x, std::int32_t y,
                                          std::uint32_t mode, std::uint32_t level,
                                          std::uint32_t priority) {
  CDspObjLandscape* land = FindLandscapeObject(h);
  if (land == nullptr) return kInvalid;
  // The empty list lets no refusal number through, so a refused placement is reported as 65535.
  return RowCode(redraw_rules::Place(*land, *object_manager_,
                                     [&] { return land->Place(x, y, mode, level, priority); }),
                 {});
}

std::int32_t DCDspObjMngr::SetLandscapeCellSilhouette(std::uint32_t h, std::uint32_t line,
                                                      std::uint32_t column, std::uint32_t type,
                                                      std::uint32_t level, std::uint32_t colour) {
  CDspObjLandscape* land = FindLandscapeObject(h);
  if (land == nullptr) return kInvalid;
  // The class judges line, column, type and level, and the five listed refusals keep their
  // numbers. This row applies no redraw rule of its own.
  return RowCode(land->SetCellSilhouette(line, column, type, level, colour), {11, 12, 13, 18, 19});
}

std::int32_t DCDspObjMngr::SetLandscapePillars(std::uint32_t h, std::int32_t bitmap,
                                               std::uint32_t part_count,
                                               std::span<const std::int32_t> parts,
                                               std::uint32_t pillar_count, std::int32_t base,
                                               std::span<const std::int32_t> pillars) {
  CDspObjLandscape* land = FindLandscapeObject(h);
  if (land == nullptr) return kInvalid;
  // The row takes the pillar count before the base, while SetParts takes the base first. Keep the
  // swap when changing either list: both are integers, so the compiler need not complain about a
  // mix-up.
  return RowCode(redraw_rules::Place(*land, *object_manager_,
                                     [&] {
                                       return land->SetParts(BitmapOrEmpty(bitmap), part_count,
                                                             parts, base, pillar_count, pillars);
                                     }),
                 {1, 2, 3});
}

// Columns come before lines here, whereas the rows for a single cell take the line first.
std::int32_t DCDspObjMngr::SetLandscapeMap(std::uint32_t h, std::uint32_t columns,
                                           std::uint32_t lines,
                                           std::span<const std::int32_t> cells) {
  CDspObjLandscape* land = FindLandscapeObject(h);
  if (land == nullptr) return kInvalid;
  return RowCode(redraw_rules::Place(*land, *object_manager_,
                                     [&] { return land->SetCells(columns, lines, cells); }),
                 {4, 5, 6});
}

std::int32_t DCDspObjMngr::SetLandscapeParts(std::uint32_t h, std::int32_t bitmap,
                                             std::uint32_t count,
                                             std::span<const std::int32_t> rectangles) {
  CDspObjLandscape* land = FindLandscapeObject(h);
  if (land == nullptr) return kInvalid;
  // The rectangles go to the class's floors, while the parts proper are set by SetLandscapePillars
  // through SetParts. An unknown bitmap number is not stopped here; it reaches SetFloors as an
  // empty descriptor.
  return RowCode(land->SetFloors(BitmapOrEmpty(bitmap), count, rectangles), {1, 2});
}

std::int32_t DCDspObjMngr::SetLandscapeFloors(std::uint32_t h, std::uint32_t count,
                                              std::span<const std::uint32_t> cells,
                                              std::uint32_t layer, std::uint32_t guide,
                                              std::uint32_t level) {
  CDspObjLandscape* land = FindLandscapeObject(h);
  if (land == nullptr) return kInvalid;
  // Cells are pairs, and the second half of a pair must lie inside the span. With count 3 and five
  // values, i = 0 uses values 0 and 1, i = 1 uses 2 and 3, and i = 2 would need value 5, so the
  // loop ends and the row still returns 0. The index is widened before doubling so that the
  // product is not cut to 32 bits where size_t is wider.
  for (std::uint32_t i = 0; i < count && std::size_t{i} * 2 + 1 < cells.size(); ++i) {
    const std::uint32_t code =
        land->SetCellFloor(cells[std::size_t{i} * 2], cells[std::size_t{i} * 2 + 1], layer,
                           static_cast<std::int32_t>(guide), level);
    // The first refused cell ends the row. Cells before it in the list keep their new floor, and
    // those after it are not tried.
    if (code != 0) return RowCode(code, {11, 12, 13, 16, 17});
  }
  return 0;
}

std::int32_t DCDspObjMngr::CopyLandscapePartImage(std::uint32_t h, std::int32_t source,
                                                  std::uint32_t target) {
  CDspObjLandscape* land = FindLandscapeObject(h);
  if (land == nullptr) return kInvalid;
  const ImageDescriptor image = BitmapOrEmpty(source);
  // Codes 1 and 4 are the row's own, 8 and 9 come from the class. A missing source picture is
  // reported before missing parts or pillars, so 1 wins when both apply.
  if (image.pixels == nullptr) return 1;
  if (land->GetPartCount() == 0 || land->GetPillarCount() == 0) return 4;
  return RowCode(land->CopyPartImage(target, image), {8, 9});
}

std::int32_t DCDspObjMngr::SetLandscapeCellPillar(std::uint32_t h, std::uint32_t line,
                                                  std::uint32_t column, std::uint32_t pillar) {
  CDspObjLandscape* land = FindLandscapeObject(h);
  if (land == nullptr) return kInvalid;
  const std::uint32_t code = land->SetCellPillar(line, column, static_cast<std::int32_t>(pillar));
  // Only an accepted pillar sorts the landscape again in the drawing order; after a refusal its
  // place stays as it was.
  if (code == 0) object_manager_->ResortObject(land);
  return RowCode(code, {10, 11, 12, 13});
}

std::int32_t DCDspObjMngr::GetLandscapeCellPriority(std::uint32_t* out, std::uint32_t h,
                                                    std::uint32_t line, std::uint32_t column) {
  const CDspObjLandscape* land = FindLandscapeObject(h);
  if (land == nullptr) return kInvalid;
  // The class fills out itself, and the row neither sets nor clears it beforehand.
  return RowCode(land->GetCellPriority(out, line, column), {11, 12, 13});
}

std::int32_t DCDspObjMngr::CopyLandscapeCellImage(std::int32_t bitmap, std::uint32_t h,
                                                  std::uint32_t line, std::uint32_t column) {
  CDspObjLandscape* land = FindLandscapeObject(h);
  if (land == nullptr) return kInvalid;
  // The bitmap goes over as a number and is not turned into a descriptor first, unlike in
  // CopyLandscapePartImage. Codes outside the list, apart from 0 and the empty cell, come back as
  // 65535.
  return RowCode(land->CopyCellImage(bitmap, line, column), {11, 12, 13, 15});
}

}  // namespace kve
