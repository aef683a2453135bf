// $9050-$905D: sprites. A handle of another pool is no sprite: the row ends with the
// invalid-sprite message and nothing changes.
#include <array>

#include "display/engine/watched_sprites.h"
#include "display/manager/dsp_obj_mngr.h"
#include "display/objects/dsp_obj.h"
#include "instructions/display/display_arguments.h"
#include "instructions/display/display_instruction_rows.h"
#include "instructions/display/display_messages.h"
#include "instructions/display/display_services.h"
#include "instructions/display/pool_rows.h"
#include "interpreter/vm/argument_validators.h"
#include "interpreter/vm/fatal_error.h"

namespace kve {
namespace {

// An array and not a pointer like the texts below, because it serves as a template argument of
// CreateRow, where a string literal is not allowed.
constexpr char kSpritesFull[] = "これ以上、スプライトオブジェクトを生成する事は出来ません";
constexpr const char* kInvalidBitmap = "無効なビットマップ [ %d ] が指定されました";
constexpr const char* kBitmapUnusable = "指定されたビットマップ [ %d ] は無効です";
constexpr const char* kEitherBitmapUnusable =
    "指定されたビットマップ [ %d , %d ] のいずれかが無効です";

// The messages print with %d, so a word is turned into a signed number first: 0xFFFFFFFF shows as
// -1.
std::int32_t S(std::uint32_t value) { return static_cast<std::int32_t>(value); }

[[noreturn]] void ReportSpriteHandle(CThread& t) {
  ReportFatalScriptError(display_messages::kSpriteHandle, t);
}

// The setters of the display manager share -1 for a handle that is no sprite. Any other code
// returns to the caller, which tests its own refusals afterwards.
void EndOnInvalidSprite(std::int32_t code, CThread& t) {
  if (code == -1) ReportSpriteHandle(t);
}

// The sprite leaves the watched list first, even when a refusal follows; the manager's deletion
// unlinks it from every other list that holds it.
std::uint32_t DeleteSprite(CThread& t) {
  const auto [handle] = PopArguments<Handle>(t);
  GetWatchedSprites().UnwatchAll(handle);
  DCDspObjMngr& manager = DisplayManager(t);
  // For an unknown handle this is null. Both refusals below are then skipped, and the deletion
  // itself reports the handle.
  const CDspObj* sprite = manager.FindSprite(handle);
  // This test comes before the owner's, so a sprite with both a cooperating procedure and an owner
  // is refused for the procedure.
  if (sprite != nullptr && sprite->GetCooperatingProcedure() != nullptr)
    ReportFatalScriptError("指定されたスプライトには協調しているプロシージャが存在します", t);
  if (sprite != nullptr && manager.HasOwner(handle) != 0)
    ReportFatalScriptError("指定されたスプライトにはオーナーが存在します", t);
  // 0 means the manager deleted nothing, which is reported as an invalid handle.
  if (manager.DeleteSprite(handle) == 0) ReportSpriteHandle(t);
  return kHandlerNext;
}

std::uint32_t SetSpriteUpdateRect(CThread& t) {
  const auto [handle, x, y, width, height] = PopArguments<Handle, Int, Int, Int, Int>(t);
  const std::int32_t code = DisplayManager(t).SetSpriteUpdateRect(handle, x, y, width, height);
  // The common -1 is dealt with first; 10 is this setter's own code for a bad rectangle.
  EndOnInvalidSprite(code, t);
  if (code == 10) ReportFatalScriptError("無効な更新領域情報が指定されました", t);
  return kHandlerNext;
}

std::uint32_t SetSpriteScreenMask(CThread& t) {
  const auto [handle, bitmap] = PopArguments<Handle, Bitmap>(t);
  // The bitmap number is not checked beforehand here. The manager judges it and answers 1 for an
  // invalid bitmap and 2 for one that is not greyscale at screen size.
  const std::int32_t code = DisplayManager(t).SetSpriteScreenMask(handle, bitmap);
  EndOnInvalidSprite(code, t);
  if (code == 1) ReportFatalScriptErrorF(t, kInvalidBitmap, S(bitmap));
  if (code == 2)
    ReportFatalScriptErrorF(
        t, "ビットマップ [ %d ] はスクリーンサイズのグレイスケールではありません", S(bitmap));
  return kHandlerNext;
}

std::uint32_t SetSpriteBitmap(CThread& t) {
  const auto [handle, x, y, bitmap, mode, level, priority] =
      PopArguments<Handle, Int, Int, Bitmap, Word, Word, Word>(t);
  // The checks run before the manager is called, so a bad argument leaves the sprite unchanged.
  // Their order decides the message when several are wrong: a bad priority is named before a bad
  // level or mode.
  CheckPriority(priority, t);
  CheckEffectLevel(level, t);
  CheckEffectMode(mode, t);
  CheckBitmapNumber(bitmap, t);
  const std::int32_t code =
      DisplayManager(t).SetSpriteBitmap(handle, S(bitmap), x, y, mode, level, priority);
  EndOnInvalidSprite(code, t);
  if (code == 1) ReportFatalScriptErrorF(t, kBitmapUnusable, S(bitmap));
  return kHandlerNext;
}

std::uint32_t ChangeSpriteBitmap(CThread& t) {
  const auto [handle, bitmap] = PopArguments<Handle, Bitmap>(t);
  CheckBitmapNumber(bitmap, t);
  // Position, effect and priority are not part of this call; the row brings in just another bitmap
  // number.
  const std::int32_t code = DisplayManager(t).ChangeSpriteBitmap(handle, S(bitmap));
  EndOnInvalidSprite(code, t);
  if (code == 1) ReportFatalScriptErrorF(t, kBitmapUnusable, S(bitmap));
  return kHandlerNext;
}

// The manager reports sizes that differ as 9.
std::uint32_t SetSpriteBitmapPair(CThread& t) {
  const auto [handle, x, y, first, second, fade, level, priority, drive] =
      PopArguments<Handle, Int, Int, Bitmap, Bitmap, Word, Word, Word, Int>(t);
  // Both numbers are checked before the manager sees them, so code 1 below speaks of bitmaps that
  // passed this check and still cannot be used.
  CheckBitmapNumber(first, t);
  CheckBitmapNumber(second, t);
  CheckMixRatio(fade, t);
  CheckTransparency(level, t);
  CheckPriority(priority, t);
  // The braces fill the parameters by position, in the order in which the script gives them;
  // swapping two would still compile, as they are nearly all plain integers.
  const std::int32_t code = DisplayManager(t).SetSpriteBitmapPair(
      handle, {x, y, S(first), S(second), S(fade), S(level), S(priority), drive});
  EndOnInvalidSprite(code, t);
  if (code == 1) ReportFatalScriptErrorF(t, kEitherBitmapUnusable, S(first), S(second));
  if (code == 9)
    ReportFatalScriptErrorF(t, "ビットマップ [ %d , %d ] のサイズが一致しません", S(first),
                            S(second));
  return kHandlerNext;
}

std::uint32_t SetSpriteTransformed(CThread& t) {
  const auto [handle, x, y, bitmap, cx, cy, angle, sx, sy, interpolate, mode, level, priority] =
      PopArguments<Handle, Int, Int, Int, Int, Int, Int, Int, Int, Word, Word, Word, Word>(t);
  // The bitmap is popped as a plain Int and gets no check here, so a bad number comes back from
  // the manager as code 1.
  CheckPriority(priority, t);
  CheckEffectLevel(level, t);
  CheckEffectMode(mode, t);
  const std::int32_t code = DisplayManager(t).SetSpriteTransformed(
      handle,
      {x, y, bitmap, cx, cy, angle, sx, sy, S(interpolate), S(mode), S(level), S(priority)});
  EndOnInvalidSprite(code, t);
  if (code == 1) ReportFatalScriptErrorF(t, kInvalidBitmap, bitmap);
  // Code 8 refuses the two scale factors together, and the message shows both.
  if (code == 8) ReportFatalScriptErrorF(t, "無効な伸縮倍率 [ %d , %d ] が指定されました", sx, sy);
  return kHandlerNext;
}

std::uint32_t SetSpriteMasked(CThread& t) {
  const auto [handle, x, y, bitmap, mask, softness, threshold, mode, level, priority] =
      PopArguments<Handle, Int, Int, Int, Int, Word, Word, Word, Word, Word>(t);
  CheckPriority(priority, t);
  CheckEffectLevel(level, t);
  CheckEffectMode(mode, t);
  // The threshold is held to the same range as the effect level. Softness has no check in this row
  // and goes to the manager as it came.
  CheckEffectLevel(threshold, t);
  const std::int32_t code = DisplayManager(t).SetSpriteMasked(
      handle, {x, y, bitmap, mask, S(softness), S(threshold), S(mode), S(level), S(priority)});
  EndOnInvalidSprite(code, t);
  // Code 1 leaves open which of the two bitmaps is at fault, so both are printed; code 2 concerns
  // the mask alone.
  if (code == 1) ReportFatalScriptErrorF(t, kEitherBitmapUnusable, bitmap, mask);
  if (code == 2)
    ReportFatalScriptErrorF(t, "指定されたフィルタリング用ビットマップ [ %d  ] は不適切です", mask);
  return kHandlerNext;
}

std::uint32_t SetSpriteRipple(CThread& t) {
  const auto [handle, x, y, bitmap, map, count, slot, level, transparency, priority] =
      PopArguments<Handle, Int, Int, Bitmap, Bitmap, Word, Word, Word, Word, Word>(t);
  // Bitmap, map, transparency and priority are checked here. The count and the slot are left to
  // the manager, which refuses them through codes 5, 6 and 7.
  CheckBitmapNumber(bitmap, t);
  CheckBitmapNumber(map, t);
  CheckTransparency(transparency, t);
  CheckPriority(priority, t);
  const std::int32_t code = DisplayManager(t).SetSpriteRipple(
      handle, {x, y, S(bitmap), S(map), S(count), S(slot), S(level), S(transparency), S(priority)});
  EndOnInvalidSprite(code, t);
  // The cases have no break and rely on the report not returning. The numbers follow each text:
  // code 4 prints the map before the bitmap, code 7 the slot before the map.
  switch (code) {
    case 1:
      ReportFatalScriptErrorF(t, kInvalidBitmap, S(bitmap));
    case 2:
      ReportFatalScriptErrorF(t, "ビットマップ [ %d ] はスプライトとしては表示できません",
                              S(bitmap));
    case 3:
      ReportFatalScriptErrorF(
          t, "ベクトル＆ディスタンスマップとして指定されたビットマップ [ %d ] は無効です", S(map));
    case 4:
      ReportFatalScriptErrorF(
          t,
          "指定されたビットマップ [ %d ] はベクトル＆ディスタンスマップではない、"
          "\n\n或いはビットマップ [ %d ] とサイズが一致していません",
          S(map), S(bitmap));
    case 5:
      ReportFatalScriptErrorF(t, "無効なディスタンスの最大値 [ %d ] が指定されました", S(count));
    case 6:
      ReportFatalScriptErrorF(t, "指定された波紋 [ %d ] は登録されていません", S(slot));
    case 7:
      ReportFatalScriptErrorF(
          t, "指定された波紋 [ %d ] はベクトル＆ディスタンスマップ [ %d ] に適合しません", S(slot),
          S(map));
    default:
      return kHandlerNext;
  }
}

// The refusals of the two logical kinds.
void ReportLogicalCodes(CThread& t, std::int32_t code, std::uint32_t first, std::uint32_t second,
                        std::uint32_t distance) {
  // Has to come first, as the tests below know nothing of -1 and would let an invalid handle pass
  // as success.
  EndOnInvalidSprite(code, t);
  if (code == 1) ReportFatalScriptErrorF(t, kEitherBitmapUnusable, S(first), S(second));
  if (code == 9)
    ReportFatalScriptErrorF(
        t, "指定されたビットマップ [ %d , %d ] のサイズ／ピクセルモードが一致しません", S(first),
        S(second));
  if (code == 8)
    ReportFatalScriptErrorF(t, "無効な投射スケール [ %d ] が指定されました", S(distance));
}

// Logical x, y, z, bitmap 1, bitmap 2, cross-fade level, drive, centre x, centre y, angle,
// distance, positioning, interpolate, mode, level, priority.
std::uint32_t SetSpriteLogical(CThread& t) {
  std::array<std::int32_t, 16> v{};
  // The last argument lies on top of the stack, so the array is filled from its end: v[15], the
  // priority, comes off first and v[0], x, last. Counting i from 16 down to 1 keeps the unsigned
  // index from running below zero.
  for (std::size_t i = v.size(); i > 0; --i) v[i - 1] = static_cast<std::int32_t>(t.Pop());
  // The handle was pushed before the 16 values, so it can be popped only after they are off the
  // stack.
  const std::uint32_t handle = t.Pop();
  // The indices follow the list above the function: 3 is bitmap 1, 5 the cross-fade level, 13 the
  // mode, 14 the level and 15 the priority. Bitmap 2 in v[4] is not checked here; the manager's
  // codes 1 and 9 cover the pair.
  CheckBitmapNumber(static_cast<std::uint32_t>(v[3]), t);
  CheckMixRatio(static_cast<std::uint32_t>(v[5]), t);
  CheckEffectMode(static_cast<std::uint32_t>(v[13]), t);
  CheckEffectLevel(static_cast<std::uint32_t>(v[14]), t);
  CheckPriority(static_cast<std::uint32_t>(v[15]), t);
  // v[10] is the distance, shown when code 8 refuses the projection scale.
  ReportLogicalCodes(t, DisplayManager(t).SetSpriteLogical(handle, v), v[3], v[4], v[10]);
  return kHandlerNext;
}

// As SET_SPRITE_LOGICAL with three angles and their rotation order in place of the angle.
std::uint32_t SetSpriteLogicalPair(CThread& t) {
  // Four values replace one, which makes 16 + 3 = 19. The angles and their order take v[9] to
  // v[12], and what follows moves up by three: the distance from 10 to 13, the mode from 13 to 16.
  std::array<std::int32_t, 19> v{};
  for (std::size_t i = v.size(); i > 0; --i) v[i - 1] = static_cast<std::int32_t>(t.Pop());
  const std::uint32_t handle = t.Pop();
  // The checks are those of SET_SPRITE_LOGICAL. The indices up to 5 are unchanged, while mode,
  // level and priority are read three places higher.
  CheckBitmapNumber(static_cast<std::uint32_t>(v[3]), t);
  CheckMixRatio(static_cast<std::uint32_t>(v[5]), t);
  CheckEffectMode(static_cast<std::uint32_t>(v[16]), t);
  CheckEffectLevel(static_cast<std::uint32_t>(v[17]), t);
  CheckPriority(static_cast<std::uint32_t>(v[18]), t);
  // The distance is v[13] here, against v[10] in the single-angle form.
  ReportLogicalCodes(t, DisplayManager(t).SetSpriteLogicalPair(handle, v), v[3], v[4], v[13]);
  return kHandlerNext;
}

// Creation and display state use the shared templates, given the manager's method and the message
// for its failure. 0x52 has no row in this table.
constexpr InstructionRow kRows[] = {
    {0x50, CreateRow<&DCDspObjMngr::CreateSprite, kSpritesFull>, "CREATE_SPRITE"},
    {0x51, DeleteSprite, "DELETE_SPRITE"},
    {0x53, SetSpriteUpdateRect, "SET_SPRITE_UPDATE_RECT"},
    {0x54, DisplayStateRow<&DCDspObjMngr::SetSpriteDisplayState, display_messages::kSpriteHandle>,
     "SET_SPRITE_DISPLAY_STATE"},
    {0x55, SetSpriteScreenMask, "SET_SPRITE_SCREEN_MASK"},
    {0x56, SetSpriteBitmap, "SET_SPRITE_BITMAP"},
    {0x57, ChangeSpriteBitmap, "CHANGE_SPRITE_BITMAP"},
    {0x58, SetSpriteBitmapPair, "SET_SPRITE_BITMAP_PAIR"},
    {0x59, SetSpriteTransformed, "SET_SPRITE_TRANSFORMED"},
    {0x5A, SetSpriteMasked, "SET_SPRITE_MASKED"},
    {0x5B, SetSpriteRipple, "SET_SPRITE_RIPPLE"},
    {0x5C, SetSpriteLogical, "SET_SPRITE_LOGICAL"},
    {0x5D, SetSpriteLogicalPair, "SET_SPRITE_LOGICAL_PAIR"},
};

}  // namespace

std::span<const InstructionRow> SpriteInstructionRows() { return kRows; }

}  // namespace kve
