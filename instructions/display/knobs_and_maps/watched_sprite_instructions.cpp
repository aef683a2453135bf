// $90F8-$90FD: the watched sprites, which scripts hit-test as a set and whose left-button state
// the main loop refreshes each frame.
#include "display/engine/watched_sprites.h"
#include "instructions/display/display_arguments.h"
#include "instructions/display/display_instruction_rows.h"
#include "instructions/display/knobs_and_maps/value_rows.h"
#include "interpreter/vm/fatal_error.h"

namespace kve {
namespace {

// These handlers add a sprite to the shared watched set, remove it, hit-test the set or read the
// state kept for one target. They hold nothing themselves: each call goes to the object behind
// GetWatchedSprites, and an answer of 0 from adding, removing or reading a state ends the script.
std::uint32_t WatchSprite(CThread& t) {
  const auto [sprite] = PopArguments<Handle>(t);
  if (GetWatchedSprites().WatchSprite(sprite) == 0)
    ReportFatalScriptError("指定されたハンドルは無効、若しくはスプライトハンドルではありません", t);
  return kHandlerNext;
}

// Removing a sprite that is not in the set is an error for the script, not a silent success.
std::uint32_t UnwatchSprite(CThread& t) {
  const auto [sprite] = PopArguments<Handle>(t);
  if (GetWatchedSprites().UnwatchSprite(sprite) == 0)
    ReportFatalScriptError("指定されたハンドルが示すオブジェクトは登録されていません", t);
  return kHandlerNext;
}

// Gives ReadRow a plain function to call, since the real work is a member of the shared set.
std::uint32_t HitTestWatchedSprites() { return GetWatchedSprites().HitTestWatchedSprites(); }

// The argument is a target number, not a sprite handle, so it is popped as a plain word. The state
// is pushed only when the set accepts that number.
std::uint32_t GetWatchedSpriteState(CThread& t) {
  const auto [target] = PopArguments<Word>(t);
  std::uint32_t state = 0;
  if (GetWatchedSprites().GetWatchedSpriteState(&state, target) == 0)
    ReportFatalScriptError("無効なターゲット番号が指定されました", t);
  t.Push(state);
  return kHandlerNext;
}

// Clearing needs no argument and cannot be refused, so CallRow is enough for it.
constexpr InstructionRow kRows[] = {
    {0xF8, CallRow<ClearWatchedHandles>, "CLEAR_WATCHED_SPRITES"},
    {0xFA, WatchSprite, "WATCH_SPRITE"},
    {0xFB, UnwatchSprite, "UNWATCH_SPRITE"},
    {0xFC, ReadRow<HitTestWatchedSprites>, "HIT_TEST_WATCHED_SPRITES"},
    {0xFD, GetWatchedSpriteState, "GET_WATCHED_SPRITE_STATE"},
};

}  // namespace

std::span<const InstructionRow> WatchedSpriteInstructionRows() { return kRows; }

}  // namespace kve
