// $9060-$9066 colour filters and $9070-$907A chip maps.
#include <cstring>
#include <vector>

#include "display/manager/dsp_obj_mngr.h"
#include "instructions/display/display_arguments.h"
#include "instructions/display/display_instruction_rows.h"
#include "instructions/display/display_messages.h"
#include "instructions/display/display_services.h"
#include "instructions/display/pool_rows.h"
#include "interpreter/vm/argument_validators.h"
#include "interpreter/vm/fatal_error.h"

namespace kve {
namespace {

// Passed as the mask number by the colour-only row, which has no bitmap to name.
constexpr std::uint32_t kNoMask = 0xFFFFFFFF;
// Named arrays, since they are handed to CreateRow as template arguments, where a string literal
// is not allowed.
constexpr char kFiltersFull[] = "これ以上、フィルターオブジェクトを生成する事は出来ません";
constexpr char kMapsFull[] = "これ以上、マップオブジェクトを生成する事は出来ません";

// Signed view of a popped word for the %d messages, so that 0xFFFFFFFF prints as -1.
std::int32_t S(std::uint32_t value) { return static_cast<std::int32_t>(value); }

// Both handle reports are [[noreturn]], which lets the switches below end a case with them without
// falling through to the next one.
[[noreturn]] void ReportFilterHandle(CThread& t) {
  ReportFatalScriptError(display_messages::kFilterHandle, t);
}
[[noreturn]] void ReportMapHandle(CThread& t) {
  ReportFatalScriptError(display_messages::kMapHandle, t);
}

// Filter kind 0 without a mask; any refusal is an invalid filter.
std::uint32_t SetFilterColor(CThread& t) {
  const auto [handle, colour, level, priority] = PopArguments<Handle, Word, Word, Word>(t);
  CheckPriority(priority, t);
  CheckEffectLevel(level, t);
  // The mask-related codes 1 to 3 have no message here, because the script gave no mask; every
  // nonzero answer is therefore reported as a bad handle.
  if (DisplayManager(t).SetFilter(handle, 0, colour, kNoMask, 0, level, priority) != 0)
    ReportFilterHandle(t);
  return kHandlerNext;
}

// The general form: the script chooses the kind, the mask bitmap and an extra value that the
// colour-only row fixes at 0. The mask number is not checked beforehand; the manager's codes 1, 2
// and 3 tell a bad number, a bitmap that is not grey-scale and one that is not screen-sized apart.
std::uint32_t SetFilter(CThread& t) {
  const auto [handle, kind, colour, mask, value, level, priority] =
      PopArguments<Handle, Word, Word, Bitmap, Word, Word, Word>(t);
  CheckPriority(priority, t);
  CheckEffectLevel(level, t);
  switch (DisplayManager(t).SetFilter(handle, kind, colour, mask, value, level, priority)) {
    case 1:
      ReportFatalScriptErrorF(t, "無効なビットマップ番号 [ %d ] が指定されました", S(mask));
    case 2:
      ReportFatalScriptErrorF(t, "指定されたビットマップ [ %d ] はグレイスケールではありません",
                              S(mask));
    case 3:
      ReportFatalScriptErrorF(t, "指定されたビットマップ [ %d ] はスクリーンサイズではありません",
                              S(mask));
    case -1:
      ReportFilterHandle(t);
    default:
      return kHandlerNext;
  }
}

// Priority, level, mode and bitmap number are checked in this order before the manager is asked,
// so with several bad values the first in that order is the one reported.
std::uint32_t PlaceMap(CThread& t) {
  const auto [handle, x, y, bitmap, mode, level, priority] =
      PopArguments<Handle, Int, Int, Bitmap, Word, Word, Word>(t);
  CheckPriority(priority, t);
  CheckEffectLevel(level, t);
  CheckEffectMode(mode, t);
  CheckBitmapNumber(bitmap, t);
  // The manager takes the bitmap before the position, while the script's order is position, then
  // bitmap. Both orders are plain integers, so a mix-up would compile.
  switch (DisplayManager(t).PlaceMap(handle, bitmap, x, y, mode, level, priority)) {
    case 1:
      ReportFatalScriptErrorF(t, "ビットマップ [ %d ] は指定されたマップオブジェクトに適合しません",
                              S(bitmap));
    case -1:
      ReportMapHandle(t);
    default:
      return kHandlerNext;
  }
}

// Codes 2 and 3 tell the view size from the chip size. Each message prints width and height
// together, whichever of the two was refused.
std::uint32_t SetMapChipSize(CThread& t) {
  const auto [handle, view_width, view_height, chip_width, chip_height] =
      PopArguments<Handle, Word, Word, Word, Word>(t);
  switch (
      DisplayManager(t).SetMapChipSize(handle, view_width, view_height, chip_width, chip_height)) {
    case 2:
      ReportFatalScriptErrorF(t, "無効なビューサイズ [ %d , %d ] が指定されました", S(view_width),
                              S(view_height));
    case 3:
      ReportFatalScriptErrorF(t, "無効なチップサイズ [ %d , %d ] が指定されました", S(chip_width),
                              S(chip_height));
    case -1:
      ReportMapHandle(t);
    default:
      return kHandlerNext;
  }
}

// width x height 16-bit chip numbers, computed in 64 bits, must lie behind the pointer.
std::uint32_t SetMapTerrain(CThread& t) {
  // The pointer is popped raw and on its own, because the number of bytes it must cover is known
  // only once width and height have been popped as well.
  const std::uint32_t pointer = t.Pop();
  const auto [handle, width, height] = PopArguments<Handle, Word, Word>(t);
  // Widening width first makes the product 64 bits wide. In 32 bits, 65536 x 65536 would wrap to 0
  // and the memory check would cover nothing.
  const std::uint64_t count = std::uint64_t{width} * height;
  const std::uint8_t* chips = AccessScriptMemory(pointer, count * 2, t);
  // The chips are copied into a vector of 16-bit values, so the manager gets properly aligned
  // numbers whatever the alignment of the script's pointer.
  std::vector<std::uint16_t> copied(count);
  // An empty vector may give a null data pointer, which memcpy must not receive even for 0 bytes.
  if (count != 0) std::memcpy(copied.data(), chips, count * 2);
  switch (DisplayManager(t).SetMapTerrain(handle, width, height, copied)) {
    case 4:
      ReportFatalScriptErrorF(t, "無効な地形情報幅 [ %d , %d ] が指定されました", S(width),
                              S(height));
    case -1:
      ReportMapHandle(t);
    default:
      return kHandlerNext;
  }
}

// Code 5 refuses the position as a whole, so the message prints all four coordinates, the map pair
// first and the chip pair second. The wrap value is passed on but not printed.
std::uint32_t SetMapViewPosition(CThread& t) {
  const auto [handle, map_x, map_y, chip_x, chip_y, wrap] =
      PopArguments<Handle, Int, Int, Int, Int, Word>(t);
  switch (DisplayManager(t).SetMapViewPosition(handle, map_x, map_y, chip_x, chip_y, wrap)) {
    case 5:
      ReportFatalScriptErrorF(t,
                              "無効なマップ表示座標が指定されました\n\nマップ座標 [ %d , %d ] , "
                              "チップ座標 [ %d , %d ]",
                              map_x, map_y, chip_x, chip_y);
    case -1:
      ReportMapHandle(t);
    default:
      return kHandlerNext;
  }
}

// Code 6 means that the map exists but its set-up is not complete; a handle that names no map
// gives -1 instead.
std::uint32_t RefreshMapChip(CThread& t) {
  const auto [handle, chip] = PopArguments<Handle, Word>(t);
  switch (DisplayManager(t).RefreshMapChip(handle, chip)) {
    case 6:
      ReportFatalScriptError("指定されたオブジェクトは初期化が完了していません", t);
    case -1:
      ReportMapHandle(t);
    default:
      return kHandlerNext;
  }
}

// Filters and maps share one table. The numbers are the low bytes of the $90 group, so 0x66 is
// $9066 and 0x78 is $9078.
constexpr InstructionRow kRows[] = {
    {0x60, CreateRow<&DCDspObjMngr::CreateFilter, kFiltersFull>, "CREATE_FILTER"},
    {0x61, DeleteRow<&DCDspObjMngr::DeleteFilter, display_messages::kFilterHandle>,
     "DELETE_FILTER"},
    {0x64, DisplayStateRow<&DCDspObjMngr::SetFilterDisplayState, display_messages::kFilterHandle>,
     "SET_FILTER_DISPLAY_STATE"},
    {0x65, SetFilterColor, "SET_FILTER_COLOR"},
    {0x66, SetFilter, "SET_FILTER"},
    {0x70, CreateRow<&DCDspObjMngr::CreateMap, kMapsFull>, "CREATE_MAP"},
    {0x71, DeleteRow<&DCDspObjMngr::DeleteMap, display_messages::kMapHandle>, "DELETE_MAP"},
    {0x74, DisplayStateRow<&DCDspObjMngr::SetMapDisplayState, display_messages::kMapHandle>,
     "SET_MAP_DISPLAY_STATE"},
    {0x75, PlaceMap, "PLACE_MAP"},
    {0x76, SetMapChipSize, "SET_MAP_CHIP_SIZE"},
    {0x78, SetMapTerrain, "SET_MAP_TERRAIN"},
    {0x79, SetMapViewPosition, "SET_MAP_VIEW_POSITION"},
    {0x7A, RefreshMapChip, "REFRESH_MAP_CHIP"},
};

}  // namespace

// The span points at the constant table, which lives as long as the program, so callers may keep
// it.
std::span<const InstructionRow> FilterMapInstructionRows() { return kRows; }

}  // namespace kve
