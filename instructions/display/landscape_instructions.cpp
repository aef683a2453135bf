// $9170-$917F: landscapes. A refused part or pillar list names the failing record, which the
// landscape answers through property 0xFFFFFFFF.
#include <array>
#include <cstring>
#include <vector>

#include "display/manager/dsp_obj_mngr.h"
#include "display/objects/tiles/dsp_obj_landscape.h"
#include "instructions/display/display_arguments.h"
#include "instructions/display/display_instruction_rows.h"
#include "instructions/display/display_messages.h"
#include "instructions/display/display_services.h"
#include "instructions/display/pool_rows.h"
#include "interpreter/vm/argument_validators.h"
#include "interpreter/vm/fatal_error.h"
#include "shell/pointer_input.h"

namespace kve {
namespace {

// These handlers create landscapes, fill them with parts, pillars and a map, place them, and read
// or change single cells. Tables are copied out of script memory by ReadTable before the manager
// is called, and the manager's code is then turned into a message or a result. The manager refuses
// a map while the landscape has no pillars, and cell operations while it has no map, so scripts
// set pillars, then the map, then work on cells. This property number asks a landscape which
// record made it refuse a list; FailedEntry reads it for the message.
constexpr std::uint32_t kErrorIndexProperty = 0xFFFFFFFF;
// The largest number of columns and of lines whose cell table SetLandscapeMap will read.
constexpr std::uint32_t kMaxGrid = 256;
constexpr char kLandscapesFull[] = "これ以上、ランドスケープオブジェクトを生成する事は出来ません";
constexpr char kNoMap[] = "指定されたランドスケープオブジェクトにはマップが設定されていません";
constexpr char kNoPillars[] = "指定されたランドスケープオブジェクトには柱が設定されていません";
constexpr char kBadPart[] = "部品番号 [ %d ] に無効な情報が指定されています";
constexpr char kBadPillar[] = "柱番号 [ %d ] に無効な情報が指定されています";

// The messages print with %d and some manager calls take signed numbers, so words are cast with
// their bits kept: 0xFFFFFFFF becomes -1.
std::int32_t S(std::uint32_t value) { return static_cast<std::int32_t>(value); }

// Being noreturn, it can stand as the last statement of a switch case without a break or a return
// after it.
[[noreturn]] void ReportLandscapeHandle(CThread& t) {
  ReportFatalScriptError(display_messages::kLandscapeHandle, t);
}

// The codes of the rows that address one cell: 11 bad line, 12 bad column, 13 no map.
void EndOnCellCode(std::int32_t code, std::uint32_t line, std::uint32_t column, CThread& t) {
  // The reporting calls do not return, so no case falls into the next. Other codes go back to the
  // caller, which must deal with those that belong to its own instruction.
  switch (code) {
    case 11:
      ReportFatalScriptErrorF(t, "無効なライン番号 [ %d ] が指定されました", S(line));
    case 12:
      ReportFatalScriptErrorF(t, "無効なカラム番号 [ %d ] が指定されました", S(column));
    case 13:
      ReportFatalScriptError(kNoMap, t);
    case -1:
      ReportLandscapeHandle(t);
    default:
      return;
  }
}

// count x values 32-bit words behind the pointer, read through the script's memory bounds.
std::vector<std::int32_t> ReadTable(std::uint32_t pointer, std::uint64_t count,
                                    std::uint64_t values, CThread& t) {
  // The product is formed in 64 bits so that a large count cannot wrap: 0x80000000 records of 2
  // words give 0x100000000 words, which 32 bits would turn into 0.
  const std::uint64_t words = count * values;
  // An empty table returns before the pointer is looked at, so a count of 0 is accepted here with
  // whatever pointer comes with it.
  if (words == 0) return {};
  // The range is checked before the vector is allocated, so an oversized count ends the script
  // instead of asking for that much memory.
  const std::uint8_t* memory = AccessScriptMemory(pointer, words * 4, t);
  std::vector<std::int32_t> table(static_cast<std::size_t>(words));
  // Copying bytes puts no alignment demand on the script's pointer, and the result no longer
  // depends on script memory.
  std::memcpy(table.data(), memory, table.size() * 4);
  return table;
}

// The failing record's number, as the landscape recorded it.
std::int32_t FailedEntry(std::uint32_t handle, CThread& t) {
  // Starts zeroed, so the number reported is 0 if the property call fills nothing in. Call this
  // right after the refusal, while the landscape still holds the record it names.
  PropertyValues values = {};
  DisplayManager(t).GetObjectProperty(values, handle, kErrorIndexProperty);
  return static_cast<std::int32_t>(values[0]);
}

// The six words are passed on in the order given. A handle of 0 means none could be created and is
// never pushed.
std::uint32_t CreateLandscape(CThread& t) {
  const auto [a, b, c, d, e, f] = PopArguments<Word, Word, Word, Word, Word, Word>(t);
  const std::uint32_t handle = DisplayManager(t).CreateLandscape({a, b, c, d, e, f});
  if (handle == 0) ReportFatalScriptError(kLandscapesFull, t);
  t.Push(handle);
  return kHandlerNext;
}

// The pointer, less the landscape's screen position, picks a cell: 1 with line and column
// written, 0 when no cell is there.
std::uint32_t GetLandscapeCellAtPointer(CThread& t) {
  // The record is room for two words in script memory, filled only when a cell is found.
  const auto [cell, handle, mode] = PopArguments<Record<8>, Handle, Word>(t);
  DCDspObjMngr& manager = DisplayManager(t);
  ScreenPoint position;
  // GetObjectPosition answers 0 on success, the reverse of the knob operations. The second test is
  // needed because other kinds of object have a position too, and only a landscape has cells.
  if (manager.GetObjectPosition(&position, handle) != 0 || manager.FindLandscape(handle) == nullptr)
    ReportLandscapeHandle(t);
  std::int32_t x = 0;
  std::int32_t y = 0;
  GetPointerPosition(x, y);
  // The cell is received here first, so the script's record stays unchanged when nothing is found.
  std::uint32_t found[2] = {};
  // The subtraction is done on unsigned values, where wrapping is defined, and cast back. A
  // pointer at x 300 over a landscape at x 420 gives -120.
  const std::int32_t code =
      manager.GetLandscapeCellAt(found, handle,
                                 static_cast<std::int32_t>(static_cast<std::uint32_t>(x) -
                                                           static_cast<std::uint32_t>(position.x)),
                                 static_cast<std::int32_t>(static_cast<std::uint32_t>(y) -
                                                           static_cast<std::uint32_t>(position.y)),
                                 mode);
  if (code == 13) ReportFatalScriptError(kNoMap, t);
  if (code == -1) ReportLandscapeHandle(t);
  // No map and a bad handle have been dealt with above; what remains is an ordinary miss, answered
  // with 0.
  if (code != 0) {
    t.Push(0);
    return kHandlerNext;
  }
  WriteWord(cell, 0, found[0]);
  WriteWord(cell, 1, found[1]);
  t.Push(1);
  return kHandlerNext;
}

// A priority the landscape refuses (its rows would not fit the keys) ends the script as the
// priority validator does.
std::uint32_t PlaceLandscape(CThread& t) {
  const auto [handle, x, y, mode, level, priority] =
      PopArguments<Handle, Int, Int, Word, Word, Word>(t);
  // The three validators run before the manager is called, so a bad value is reported without
  // moving the landscape.
  CheckPriority(priority, t);
  CheckEffectLevel(level, t);
  CheckEffectMode(mode, t);
  switch (DisplayManager(t).PlaceLandscape(handle, x, y, mode, level, priority)) {
    case 65535:
      ReportFatalScriptErrorF(t, "無効なプライオリティ [ %d ] が指定されました", S(priority));
    case -1:
      ReportLandscapeHandle(t);
    default:
      return kHandlerNext;
  }
}

// The line, column, map and handle refusals go through EndOnCellCode. Codes 18 and 19 belong to
// this instruction alone and quote the type and the level.
std::uint32_t SetLandscapeCellSilhouette(CThread& t) {
  const auto [handle, line, column, type, level, colour] =
      PopArguments<Handle, Word, Word, Word, Word, Word>(t);
  const std::int32_t code =
      DisplayManager(t).SetLandscapeCellSilhouette(handle, line, column, type, level, colour);
  EndOnCellCode(code, line, column, t);
  if (code == 18)
    ReportFatalScriptErrorF(t, "無効なシルエットタイプ [ %d ] が指定されました", S(type));
  if (code == 19)
    ReportFatalScriptErrorF(t, "無効なシルエットレベル [ %d ] が指定されました", S(level));
  return kHandlerNext;
}

// Both tables are read before the manager is called, so a bad pointer in either one ends the
// script with the landscape unchanged. Codes 2 and 3 tell which list was refused, and FailedEntry
// supplies the number of the failing record.
std::uint32_t SetLandscapePillars(CThread& t) {
  const auto [handle, bitmap, part_count, parts_pointer, pillar_count, base, pillars_pointer] =
      PopArguments<Handle, Word, Word, Word, Word, Int, Word>(t);
  // The count is in records. The constant gives the words in each, so the two lists are read with
  // different record sizes.
  const std::vector<std::int32_t> parts =
      ReadTable(parts_pointer, part_count, kLandscapePartValues, t);
  const std::vector<std::int32_t> pillars =
      ReadTable(pillars_pointer, pillar_count, kLandscapePillarValues, t);
  switch (DisplayManager(t).SetLandscapePillars(handle, S(bitmap), part_count, parts, pillar_count,
                                                base, pillars)) {
    case 1:
      ReportFatalScriptErrorF(t, display_messages::kBitmapMissing, S(bitmap));
    case 2:
      ReportFatalScriptErrorF(t, kBadPart, FailedEntry(handle, t));
    case 3:
      ReportFatalScriptErrorF(t, kBadPillar, FailedEntry(handle, t));
    case -1:
      ReportLandscapeHandle(t);
    default:
      return kHandlerNext;
  }
}

// The cell table is read only for a size the landscape can take.
std::uint32_t SetLandscapeMap(CThread& t) {
  const auto [handle, columns, lines, cells_pointer] = PopArguments<Handle, Word, Word, Word>(t);
  // One unsigned comparison tests both ends: 1 to 256 pass, 0 wraps to 0xFFFFFFFF and fails, and
  // 257 gives 256 and fails.
  const bool sized = columns - 1 < kMaxGrid && lines - 1 < kMaxGrid;
  // A size out of range skips the read and passes an empty table. The manager is still called, so
  // that it chooses the refusal, whether for the handle, the pillars or the size. An accepted size
  // reads at most 65536 words.
  const std::vector<std::int32_t> cells =
      sized ? ReadTable(cells_pointer, columns, lines, t) : std::vector<std::int32_t>();
  switch (DisplayManager(t).SetLandscapeMap(handle, columns, lines, cells)) {
    case 4:
      ReportFatalScriptError(kNoPillars, t);
    case 5:
      ReportFatalScriptErrorF(t, "無効なマップサイズ [ %d , %d ] が指定されました", S(columns),
                              S(lines));
    case 6:
      ReportFatalScriptError("無効なマップ情報が指定されました", t);
    case -1:
      ReportLandscapeHandle(t);
    default:
      return kHandlerNext;
  }
}

// Replaces the parts without touching the pillar list in the call. The records have the same
// layout size as the parts in SetLandscapePillars, and a bad one is reported in the same way.
std::uint32_t SetLandscapeParts(CThread& t) {
  const auto [handle, bitmap, count, pointer] = PopArguments<Handle, Word, Word, Word>(t);
  const std::vector<std::int32_t> parts = ReadTable(pointer, count, kLandscapePartValues, t);
  switch (DisplayManager(t).SetLandscapeParts(handle, S(bitmap), count, parts)) {
    case 1:
      ReportFatalScriptErrorF(t, display_messages::kBitmapMissing, S(bitmap));
    case 2:
      ReportFatalScriptErrorF(t, kBadPart, FailedEntry(handle, t));
    case -1:
      ReportLandscapeHandle(t);
    default:
      return kHandlerNext;
  }
}

std::uint32_t SetLandscapeFloors(CThread& t) {
  const auto [handle, count, pointer, layer, guide, level] =
      PopArguments<Handle, Word, Word, Word, Word, Word>(t);
  CheckEffectLevel(level, t);
  // Two words for each floor entry, so a count of 3 reads 6 words, or 24 bytes.
  const std::vector<std::int32_t> table = ReadTable(pointer, count, 2, t);
  // ReadTable returns signed values while this manager call takes unsigned ones. The conversion
  // keeps the bits, so -1 becomes 0xFFFFFFFF.
  const std::vector<std::uint32_t> cells(table.begin(), table.end());
  switch (DisplayManager(t).SetLandscapeFloors(handle, count, cells, layer, guide, level)) {
    // EndOnCellCode is not used because its messages quote one line or column. Here the bad number
    // is somewhere inside the list, so the texts name only the kind of error.
    case 11:
      ReportFatalScriptError(
          "指定されたフロア情報の中に無効なライン番号が設定されているものが検出されました", t);
    case 12:
      ReportFatalScriptError(
          "指定されたフロア情報の中に無効なカラム番号が設定されているものが検出されました", t);
    case 13:
      ReportFatalScriptError(kNoMap, t);
    case 16:
      ReportFatalScriptErrorF(t, "無効なレイヤー番号 [ %d ] が指定されました", S(layer));
    case 17:
      ReportFatalScriptErrorF(t, "無効なガイド番号 [ %d ] が指定されました", S(guide));
    case -1:
      ReportLandscapeHandle(t);
    default:
      return kHandlerNext;
  }
}

// The script gives the target part before the source, but the manager takes the source first. Code
// 9 means that the two images are not compatible, and its message names both numbers.
std::uint32_t CopyLandscapePartImage(CThread& t) {
  const auto [handle, target, source] = PopArguments<Handle, Word, Word>(t);
  switch (DisplayManager(t).CopyLandscapePartImage(handle, S(source), target)) {
    case 1:
      ReportFatalScriptErrorF(t, display_messages::kBitmapMissing, S(source));
    case 4:
      ReportFatalScriptError(kNoPillars, t);
    case 8:
      ReportFatalScriptErrorF(t, "無効な部品番号 [ %d ] が指定されました", S(target));
    case 9:
      ReportFatalScriptErrorF(t,
                              "指定された転送元部品 [ %d ] のイメージは転送先部品 [ %d ] "
                              "のイメージと互換性がありません",
                              S(source), S(target));
    case -1:
      ReportLandscapeHandle(t);
    default:
      return kHandlerNext;
  }
}

// Code 10, the pillar number, is specific to this instruction; the refusals about the cell itself
// go through the shared check.
std::uint32_t SetLandscapeCellPillar(CThread& t) {
  const auto [handle, line, column, pillar] = PopArguments<Handle, Word, Word, Word>(t);
  const std::int32_t code = DisplayManager(t).SetLandscapeCellPillar(handle, line, column, pillar);
  if (code == 10) ReportFatalScriptErrorF(t, "無効な柱番号 [ %d ] が指定されました", S(pillar));
  EndOnCellCode(code, line, column, t);
  return kHandlerNext;
}

// The shared cell refusals end the script. Any other non-zero code pushes 0 and leaves the record
// unwritten, so the script must look at the answer before using the priority.
std::uint32_t GetLandscapeCellPriority(CThread& t) {
  const auto [out, handle, line, column] = PopArguments<Record<4>, Handle, Word, Word>(t);
  std::uint32_t priority = 0;
  const std::int32_t code =
      DisplayManager(t).GetLandscapeCellPriority(&priority, handle, line, column);
  EndOnCellCode(code, line, column, t);
  if (code == 0) WriteWord(out, 0, priority);
  t.Push(code == 0 ? 1 : 0);
  return kHandlerNext;
}

// Code 15, a missing output bitmap, is fatal. Codes not reported here leave the script running
// with an answer of 0, and 1 means that the image was copied.
std::uint32_t CopyLandscapeCellImage(CThread& t) {
  const auto [bitmap, handle, line, column] = PopArguments<Word, Handle, Word, Word>(t);
  const std::int32_t code =
      DisplayManager(t).CopyLandscapeCellImage(S(bitmap), handle, line, column);
  EndOnCellCode(code, line, column, t);
  if (code == 15)
    ReportFatalScriptErrorF(t, "指定された出力先ビットマップ [ %d ] は存在しません", S(bitmap));
  t.Push(code == 0 ? 1 : 0);
  return kHandlerNext;
}

// Low bytes within group $91, so 0x70 stands for $9170. Deleting and the display state need only
// the handle message, so they are built from the shared pool rows.
constexpr InstructionRow kRows[] = {
    {0x70, CreateLandscape, "CREATE_LANDSCAPE"},
    {0x71, DeleteRow<&DCDspObjMngr::DeleteLandscape, display_messages::kLandscapeHandle>,
     "DELETE_LANDSCAPE"},
    {0x73, GetLandscapeCellAtPointer, "GET_LANDSCAPE_CELL_AT_POINTER"},
    {0x74,
     DisplayStateRow<&DCDspObjMngr::SetLandscapeDisplayState, display_messages::kLandscapeHandle>,
     "SET_LANDSCAPE_DISPLAY_STATE"},
    {0x75, PlaceLandscape, "PLACE_LANDSCAPE"},
    {0x76, SetLandscapeCellSilhouette, "SET_LANDSCAPE_CELL_SILHOUETTE"},
    {0x78, SetLandscapePillars, "SET_LANDSCAPE_PILLARS"},
    {0x79, SetLandscapeMap, "SET_LANDSCAPE_MAP"},
    {0x7A, SetLandscapeParts, "SET_LANDSCAPE_PARTS"},
    {0x7B, SetLandscapeFloors, "SET_LANDSCAPE_FLOORS"},
    {0x7C, CopyLandscapePartImage, "COPY_LANDSCAPE_PART_IMAGE"},
    {0x7D, SetLandscapeCellPillar, "SET_LANDSCAPE_CELL_PILLAR"},
    {0x7E, GetLandscapeCellPriority, "GET_LANDSCAPE_CELL_PRIORITY"},
    {0x7F, CopyLandscapeCellImage, "COPY_LANDSCAPE_CELL_IMAGE"},
};

}  // namespace

std::span<const InstructionRow> LandscapeInstructionRows() { return kRows; }

}  // namespace kve
