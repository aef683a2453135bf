// Drives a landscape and a chip map with arbitrary values taken from the input: constructor
// values, part, pillar, floor and cell tables, cell operations and points, map sizes, terrain,
// chip sheets and views; then composes a frame of each. Whatever it is given, it must stay
// inside its tables and images and end without leaks.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "display/objects/dsp_obj.h"
#include "display/objects/tiles/dsp_obj_landscape.h"
#include "display/objects/tiles/dsp_obj_map.h"
#include "fuzz/fuzz_input.h"
#include "graphics/graphic_mngr.h"
#include "graphics/image_library.h"

namespace {

using kve::fuzz::Input;

// Small sizes and indices most of the time, anything now and then.
std::int32_t Small(Input& in, std::uint32_t bound) {
  // Eight of the 256 byte values, about one draw in 32, give a full-range number.
  const std::uint8_t pick = in.Byte();
  if (pick < 8) return in.I32();
  // Picks 8 to 23 shift the drawn number down by one, so a drawn 0 becomes -1, the value just
  // before the first valid index.
  return static_cast<std::int32_t>(in.Below(bound)) - (pick < 24 ? 1 : 0);
}

// Builds count records of values numbers each as one flat list. Its length fits the count the
// caller passes on, but the numbers come from Small and may lie outside the bound. A count of 0
// gives an empty list.
std::vector<std::int32_t> Table(Input& in, std::size_t count, std::size_t values,
                                std::uint32_t bound) {
  std::vector<std::int32_t> table(count * values);
  for (std::int32_t& v : table) v = Small(in, bound);
  return table;
}

// A bitmap of the table filled from the input, in format 2 or 1.
void MakeBitmap(kve::DCGraphicMngr& graphics, std::int32_t number, Input& in) {
  // Both sides come out as 1 to 48 and are never zero: a byte of 100 gives 100 % 48 + 1 = 5.
  const std::int32_t width = in.Byte() % 48 + 1;
  const std::int32_t height = in.Byte() % 48 + 1;
  const std::uint32_t format = in.Byte() % 3 == 0 ? kve::kPixel24 : kve::kPixel32;
  // After a failed creation there is no image to fill. The callers are not told and carry on with
  // the number.
  if (graphics.CreateBitmap(number, width, height, format) == 0) return;
  kve::ImageDescriptor image;
  graphics.GetBitmapDescriptor(&image, number);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width * image.bytes_per_pixel; ++x)
      image.Row(y)[x] = in.Byte();
  }
}

// The result of the lookup is not checked, so the caller gets whatever descriptor comes back, also
// after MakeBitmap has given up early.
kve::ImageDescriptor Bitmap(kve::DCGraphicMngr& graphics, std::int32_t number) {
  kve::ImageDescriptor image;
  graphics.GetBitmapDescriptor(&image, number);
  return image;
}

// Draws the object into a fresh 96 by 64 frame, at a position that is usually near the origin but
// may be far outside it.
void Compose(const kve::CDspObj& object, Input& in) {
  kve::ScratchImage frame;
  kve::AllocImage(&frame.image, 96, 64, kve::kPixel24);
  kve::ClearRect(frame.image, nullptr);
  const kve::PixelRect local{Small(in, 64), Small(in, 64), 0, 0};
  // The right and bottom edges are inclusive: a left of 10 gives a right of 105, which is 96
  // columns.
  const kve::PixelRect rect{local.left, local.top, local.left + 95, local.top + 63};
  // The first call, with a null buffer, only yields the number of keys. The one extra element
  // holds the key 0 set below, so Render runs at least once even for an object that reports no
  // keys.
  std::vector<std::uint32_t> keys(object.CopyDepthKeys(nullptr) + 1);
  object.CopyDepthKeys(keys.data());
  keys.back() = 0;
  for (std::uint32_t key : keys) object.Render(frame.image, rect, key);
}

void DriveLandscape(kve::DCGraphicMngr& graphics, Input& in) {
  kve::CDspObjLandscape land(0, in.U32() % 80, in.U32() % 24, in.U32() % 24, in.U32() % 200,
                             in.U32() % 600, in.U32() % 40);
  // The input is tested only between operations, so one operation may still draw values after the
  // last byte is used up.
  for (int op = 0; op < 32 && !in.empty(); ++op) {
    // These two are drawn before the operation byte and for every operation, even those that
    // ignore them. A -1 from Small turns into 0xFFFFFFFF here. Moving these draws would change
    // what existing inputs mean.
    const auto row = static_cast<std::uint32_t>(Small(in, 6));
    const auto column = static_cast<std::uint32_t>(Small(in, 6));
    switch (in.Byte() % 11) {
      case 0: {
        MakeBitmap(graphics, 1, in);
        const std::uint32_t parts = in.Byte() % 5;
        const std::uint32_t pillars = in.Byte() % 5;
        const std::vector<std::int32_t> part_table =
            Table(in, parts, kve::kLandscapePartValues, 40);
        const std::vector<std::int32_t> pillar_table =
            Table(in, pillars, kve::kLandscapePillarValues, 6);
        // The bitmap was re-created just above, so the landscape is handed its new descriptor in
        // the same step.
        land.SetParts(Bitmap(graphics, 1), parts, part_table, Small(in, 4), pillars, pillar_table);
        break;
      }
      case 1: {
        MakeBitmap(graphics, 2, in);
        const std::uint32_t count = in.Byte() % 4;
        land.SetFloors(Bitmap(graphics, 2), count, Table(in, count, 5, 40));
        break;
      }
      case 2: {
        // Usually 0 to 5 columns, but a zero in the second byte adds 300, so 3 becomes 303. With
        // at most 5 rows the table stays below 1,600 cells.
        const std::uint32_t columns = in.Byte() % 6 + (in.Byte() == 0 ? 300 : 0);
        const std::uint32_t rows = in.Byte() % 6;
        land.SetCells(columns, rows, Table(in, std::size_t{columns} * rows, 1, 5));
        break;
      }
      case 3:
        land.SetCellPillar(row, column, Small(in, 5));
        break;
      case 4:
        land.SetCellFloor(row, column, in.Byte() % 5, Small(in, 4), in.Below(300));
        break;
      case 5:
        land.SetCellSilhouette(row, column, in.Byte() % 4, in.Below(300), in.U32());
        break;
      case 6:
        MakeBitmap(graphics, 3, in);
        land.CopyPartImage(in.Byte() % 5, Bitmap(graphics, 3));
        break;
      case 7:
        // No case here creates bitmap 4 with MakeBitmap, unlike the numbers 1, 2 and 3, so the
        // first such call starts without one.
        land.CopyCellImage(4, row, column);
        break;
      case 8: {
        std::uint32_t a = 0, b = 0;
        // The values in a and b are not looked at; the calls are made for the table reads behind
        // them.
        land.GetCellPriority(&a, row, column);
        land.GetCellAt(&a, &b, Small(in, 200), Small(in, 200), in.Byte() % 2 != 0);
        break;
      }
      case 9:
        // The remainder by 70000 lets the last argument go past 65535, the 16-bit limit.
        land.Place(Small(in, 50), Small(in, 50), in.Byte() % 2, in.Below(257), in.U32() % 70000);
        break;
      default:
        Compose(land, in);
        break;
    }
  }
  // Even an input that ends at once gets one drawing, and the state left by the last operation is
  // drawn too.
  Compose(land, in);
}

// Works like DriveLandscape, but the map refers to its sheet by bitmap number instead of receiving
// a descriptor.
void DriveMap(kve::DCGraphicMngr& graphics, Input& in) {
  kve::CDspObjMap map(0);
  for (int op = 0; op < 32 && !in.empty(); ++op) {
    switch (in.Byte() % 7) {
      case 0:
        map.Create(in.Byte() % 8, in.Byte() % 8, in.Byte() % 20, in.Byte() % 20);
        break;
      case 1: {
        const std::uint32_t width = in.Byte() % 9;
        const std::uint32_t height = in.Byte() % 9;
        // Either side may be 0, which makes the list empty. Otherwise it holds exactly width times
        // height chips.
        std::vector<std::uint16_t> chips(std::size_t{width} * height);
        for (std::uint16_t& chip : chips) chip = static_cast<std::uint16_t>(in.Below(12));
        map.SetTerrain(width, height, chips);
        break;
      }
      case 2:
        MakeBitmap(graphics, 5, in);
        map.Place(5, Small(in, 40), Small(in, 40), 128, 0, 0);
        break;
      case 3:
        map.SetView(Small(in, 9), Small(in, 9), Small(in, 20), Small(in, 20), in.Byte() % 2);
        break;
      case 4:
        map.RefreshChip(in.Below(12));
        break;
      case 5:
        // The sheet re-created under its stamp or a new one.
        graphics.SetKeepStamp(in.Byte() % 2);
        // The map is not told of this change. The sheet may now differ in size and format from the
        // one it was placed with, and later refreshes and drawings meet the new one.
        MakeBitmap(graphics, 5, in);
        // Set back so that the sheets made by case 2 do not depend on an earlier case 5.
        graphics.SetKeepStamp(0);
        break;
      default:
        Compose(map, in);
        break;
    }
  }
  Compose(map, in);
}

}  // namespace

// Each run sets up its own graphics manager and takes it down again, so that no bitmap of one
// input reaches the next. The bitmap table is attached again after each change of manager.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kve::BuildImageTables();
  kve::SetScreenPixelFormat(kve::kPixel24);
  kve::DCGraphicMngr graphics;
  kve::SetGraphicMngr(&graphics);
  kve::CDspObj::AttachBitmapTable();
  Input in(data, size);
  // An even first byte drives the landscape and an odd one the map; the driver reads on from the
  // second byte.
  if (in.Byte() % 2 == 0) {
    DriveLandscape(graphics, in);
  } else {
    DriveMap(graphics, in);
  }
  // The driven object has already been destroyed with its function. The global pointer must be
  // cleared before graphics goes out of scope, or it would point to a dead local when the next
  // input runs in this process.
  kve::SetGraphicMngr(nullptr);
  kve::CDspObj::AttachBitmapTable();
  return 0;
}
