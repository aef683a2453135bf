// $9040-$904D: the background object. Each set-up row makes the background of its kind (when
// it is of another kind) and configures it; the messages name the values the script gave.
#include <algorithm>
#include <array>
#include <string>

#include "display/manager/dsp_obj_mngr.h"
#include "instructions/display/display_arguments.h"
#include "instructions/display/display_instruction_rows.h"
#include "instructions/display/display_messages.h"
#include "instructions/display/display_services.h"
#include "interpreter/vm/argument_validators.h"
#include "interpreter/vm/fatal_error.h"

namespace kve {
namespace {

// Takes background arguments off the script thread's stack, passes them to the display manager and
// turns the answer into kHandlerNext or a fatal script error. The handlers keep no state of their
// own: the background is reached through DisplayManager(t), and where a level is checked, that
// happens before the manager is called. SetBackgroundN and SetBackgroundB read a 0 answer as
// refusal, while the handlers with a switch treat a code they do not list, 0 included, as success.
// Their case labels need no break because the fatal reports do not return. The table at the end
// ties the handlers to instruction bytes.
constexpr std::uint32_t kLargestFrameCount = 32;
// Shared by the DST, GRD and RPL rows; its single %d takes the bitmap number as a signed value.
constexpr const char* kNotScreenSize =
    "指定されたビットマップ [ %d ] はスクリーンサイズと一致していません";
// Serves both vector maps of the DST row: code 4 fills in the first map's number, code 6 the
// second's.
constexpr const char* kNotVectorMap =
    "指定されたビットマップ [ %d ] "
    "はベクトルマップではない、\n\n或いはスクリーンサイズと一致していません";

// Being noreturn, this can stand as the last statement of a case without falling into the next
// one. If it ever returned, code 1 of a switch would run on into the report for code 2.
[[noreturn]] void ReportBitmapMissing(CThread& t, std::int32_t bitmap) {
  ReportFatalScriptErrorF(t, display_messages::kBitmapMissing, bitmap);
}

std::uint32_t SetBackgroundN(CThread& t) {
  const auto [bitmap] = PopArguments<Int>(t);
  // The answer is a success flag here, not an error code: 0 is the refusal. Copying the switch
  // pattern of the later handlers would turn the meaning round.
  if (DisplayManager(t).SetBackgroundN(bitmap) == 0)
    ReportFatalScriptErrorF(
        t, "指定されたビットマップ [ %d ] は存在しないか、背景には使用できません", bitmap);
  return kHandlerNext;
}

std::uint32_t SetBackgroundB(CThread& t) {
  const auto [bitmap, second, level] = PopArguments<Int, Int, Word>(t);
  // The level is checked before the manager is called, so the check comes ahead of any complaint
  // about the bitmaps.
  CheckEffectLevel(level, t);
  if (DisplayManager(t).SetBackgroundB(bitmap, second, level) == 0)
    ReportFatalScriptErrorF(
        t, "指定されたビットマップ [ %d , %d ] のいずれかは存在しないか、背景には使用できません",
        bitmap, second);
  return kHandlerNext;
}

std::uint32_t SetBackgroundS(CThread& t) {
  const auto [b1, b2, b3, b4, x, y] = PopArguments<Int, Int, Int, Int, Int, Int>(t);
  // Code 2 does not tell which of the four bitmaps was refused, so the message lists them all in
  // script order. Code 1 concerns only the coordinates.
  switch (DisplayManager(t).SetBackgroundS({b1, b2, b3, b4}, x, y)) {
    case 1:
      ReportFatalScriptErrorF(
          t, "背景（Sモード）に対して無効な表示座標 [ %d , %d ] が指定されました", x, y);
    case 2:
      ReportFatalScriptErrorF(
          t,
          "指定されたビットマップ [ %d , %d , %d , %d ] のいずれかは存在しないか、"
          "背景には使用できません",
          b1, b2, b3, b4);
    default:
      return kHandlerNext;
  }
}

std::uint32_t SetBackgroundF(CThread& t) {
  const auto [ix, iy, image, bx, by, back, grey, shift, level] =
      PopArguments<Int, Int, Int, Int, Int, Int, Int, Int, Word>(t);
  CheckEffectLevel(level, t);
  // The braces fill the manager's parameter positionally, so the order of the values matters. The
  // level needs its cast because brace initialisation refuses an implicit narrowing from unsigned
  // to signed. Codes 1, 2 and 3 name the missing image, back and grey bitmap in turn; 4 and 5 both
  // concern grey.
  switch (DisplayManager(t).SetBackgroundF(
      {ix, iy, image, bx, by, back, grey, shift, static_cast<std::int32_t>(level)})) {
    case 1:
      ReportBitmapMissing(t, image);
    case 2:
      ReportBitmapMissing(t, back);
    case 3:
      ReportBitmapMissing(t, grey);
    case 4:
      ReportFatalScriptErrorF(t, "指定されたビットマップ [ %d ] はグレイスケールではありません",
                              grey);
    case 5:
      ReportFatalScriptErrorF(t, "指定されたグレイスケールビットマップ [ %d ] は相応しくありません",
                              grey);
    default:
      return kHandlerNext;
  }
}

// "指定されたビットマップ [ a , b , ... z ] の中に…": each number the script's array holds, as
// many as the report can show.
[[noreturn]] void ReportUnusableFrames(CThread& t, std::uint32_t count, std::uint32_t pointer) {
  // A number takes at least one digit and its separator three more bytes, so a quarter of the
  // buffer size in numbers is already enough to fill the report. The clipping also bounds the
  // script memory that is read, however large the script's count is.
  const std::uint64_t shown = std::min<std::uint64_t>(count, kErrorReportBufferSize / 4);
  const std::uint8_t* numbers = AccessScriptMemory(pointer, shown * 4, t);
  std::string message = "指定されたビットマップ [ ";
  for (std::uint64_t i = 0; i < shown; ++i) {
    message += std::to_string(static_cast<std::int32_t>(ReadWord(numbers, i)));
    // The comparison is with the full count, not with the clipped one. With count 3 the first two
    // numbers are followed by a comma and the third by the closing text; when the list was
    // clipped, the closing text is not added.
    message +=
        i + 1 < count ? " , " : " ] の中に無効もしくは背景として表示できないものが含まれています";
  }
  // The text is complete at this point, so it goes to the plain report and not to the formatting
  // one.
  ReportFatalScriptError(message, t);
}

std::uint32_t SetBackgroundD(CThread& t) {
  // Taken by hand, last argument first, because the pointer can only be checked once the count is
  // known. Changing the order of these three pops would swap the arguments.
  const std::uint32_t level = t.Pop();
  const std::uint32_t pointer = t.Pop();
  const std::uint32_t count = t.Pop();
  // Limits the copy to what the local array holds. A count of 40 reads 32 numbers, or 128 bytes,
  // yet the manager is still given 40, so that code 1 can name the number the script really
  // passed.
  const std::uint32_t copied = std::min(count, kLargestFrameCount);
  // Zero-filled, so with a count below 32 the entries behind the copied ones are 0 and not
  // indeterminate.
  std::array<std::int32_t, kLargestFrameCount> bitmaps{};
  const std::uint8_t* numbers = AccessScriptMemory(pointer, std::uint64_t{copied} * 4, t);
  for (std::uint32_t i = 0; i < copied; ++i)
    bitmaps[i] = static_cast<std::int32_t>(ReadWord(numbers, i));
  switch (DisplayManager(t).SetBackgroundD(count, bitmaps.data(), level)) {
    case 1:
      ReportFatalScriptErrorF(t, "無効なビットマップ数 [ %d ] が指定されました",
                              static_cast<std::int32_t>(count));
    case 2:
      // The numbers are read again from script memory through the original pointer, since the
      // local array holds no more than 32 of them.
      ReportUnusableFrames(t, count, pointer);
    default:
      return kHandlerNext;
  }
}

std::uint32_t SetBackgroundDST(CThread& t) {
  const auto [bitmap, map1, map2, level, flag] = PopArguments<Int, Int, Int, Word, Word>(t);
  CheckEffectLevel(level, t);
  // The codes come in pairs, missing and then unsuitable: 1 and 2 for the bitmap, 3 and 4 for the
  // first map, 5 and 6 for the second. The flag is passed on without a check here.
  switch (DisplayManager(t).SetBackgroundDST(
      {bitmap, map1, map2, static_cast<std::int32_t>(level), static_cast<std::int32_t>(flag)})) {
    case 1:
      ReportBitmapMissing(t, bitmap);
    case 2:
      ReportFatalScriptErrorF(t, kNotScreenSize, bitmap);
    case 3:
      ReportBitmapMissing(t, map1);
    case 4:
      ReportFatalScriptErrorF(t, kNotVectorMap, map1);
    case 5:
      ReportBitmapMissing(t, map2);
    case 6:
      ReportFatalScriptErrorF(t, kNotVectorMap, map2);
    default:
      return kHandlerNext;
  }
}

std::uint32_t SetBackgroundGRD(CThread& t) {
  const auto [bitmap, type, level] = PopArguments<Int, Word, Word>(t);
  CheckEffectLevel(level, t);
  switch (DisplayManager(t).SetBackgroundGRD(bitmap, type, level)) {
    case 1:
      ReportBitmapMissing(t, bitmap);
    case 2:
      ReportFatalScriptErrorF(t, kNotScreenSize, bitmap);
    case 3:
      ReportFatalScriptErrorF(t, "無効なグラデーションタイプ [ %d ] が指定されました",
                              static_cast<std::int32_t>(type));
    default:
      return kHandlerNext;
  }
}

std::uint32_t SetBackgroundRPL(CThread& t) {
  const auto [bitmap, map, type, ripple, level] = PopArguments<Int, Int, Int, Int, Word>(t);
  CheckEffectLevel(level, t);
  // The bitmap is a separate argument and the other four values form the braced group. Codes 1 and
  // 2 concern the bitmap, 3 and 4 the map, 5 the type and 6 the ripple; 7 means that ripple and
  // map do not fit each other, so that message takes both numbers, ripple first.
  switch (DisplayManager(t).SetBackgroundRPL(
      bitmap, {map, type, ripple, static_cast<std::int32_t>(level)})) {
    case 1:
      ReportBitmapMissing(t, bitmap);
    case 2:
      ReportFatalScriptErrorF(t, kNotScreenSize, bitmap);
    case 3:
      ReportFatalScriptErrorF(t, "指定されたベクトル＆ディスタンスマップ [ %d ] は存在しません",
                              map);
    case 4:
      ReportFatalScriptErrorF(
          t,
          "指定されたビットマップ [ %d ] はベクトル＆ディスタンスマップではない、"
          "或いはスクリーンサイズとピクセル数が一致していません",
          map);
    case 5:
      ReportFatalScriptErrorF(t, "無効なグラデーションタイプ [ %d ] が指定されました", type);
    case 6:
      ReportFatalScriptErrorF(t, "指定された波紋 [ %d ] は登録されていません", ripple);
    case 7:
      ReportFatalScriptErrorF(
          t, "指定された波紋 [ %d ] はベクトル＆ディスタンスマップ [ %d ] に適合しません", ripple,
          map);
    default:
      return kHandlerNext;
  }
}

std::uint32_t SetBackgroundSTR(CThread& t) {
  const auto [bitmap, x, y, width, height] = PopArguments<Int, Int, Int, Int, Int>(t);
  // Code 2 is about the extent of the range, so the message shows width and height and leaves out
  // x and y.
  switch (DisplayManager(t).SetBackgroundSTR(bitmap, x, y, width, height)) {
    case 1:
      ReportBitmapMissing(t, bitmap);
    case 2:
      ReportFatalScriptErrorF(t, "無効な参照範囲 [ %d , %d ] が指定されました", width, height);
    default:
      return kHandlerNext;
  }
}

std::uint32_t SetBackgroundRTT(CThread& t) {
  const auto [bitmap, ratio, angle] = PopArguments<Int, Int, Int>(t);
  switch (DisplayManager(t).SetBackgroundRTT(bitmap, ratio, angle)) {
    case 1:
      ReportBitmapMissing(t, bitmap);
    case 2:
      ReportFatalScriptErrorF(t, "無効な伸縮倍率 [ %d ] が指定されました", ratio);
    default:
      return kHandlerNext;
  }
}

std::uint32_t SetBackgroundMSC(CThread& t) {
  const auto [front, back, style, level, linkage] = PopArguments<Int, Int, Word, Word, Word>(t);
  // The front and back bitmaps have separate codes, so the message can say which side was refused.
  // Style and linkage are unsigned words and are cast to match %d.
  switch (DisplayManager(t).SetBackgroundMSC(front, back, style, level, linkage)) {
    case 1:
      ReportFatalScriptErrorF(
          t, "指定された表側ビットマップ [ %d ] は存在しないか、背景には使用できません", front);
    case 2:
      ReportFatalScriptErrorF(
          t, "指定された裏側ビットマップ [ %d ] は存在しないか、背景には使用できません", back);
    case 3:
      ReportFatalScriptErrorF(t, "無効なスタイル [ %d ] が指定されました",
                              static_cast<std::int32_t>(style));
    case 4:
      ReportFatalScriptErrorF(t, "無効な連動状態 [ %d ] が指定されました",
                              static_cast<std::int32_t>(linkage));
    default:
      return kHandlerNext;
  }
}

std::uint32_t SetBackgroundState(CThread& t) {
  const auto [state, enabled] = PopArguments<Word, Word>(t);
  // No answer is looked at: this row has no failure message of its own.
  DisplayManager(t).SetBackgroundState(state, enabled);
  return kHandlerNext;
}

std::uint32_t GetBackgroundKind(CThread& t) {
  // Pushes exactly one word, which the script has to take off the stack.
  t.Push(DisplayManager(t).GetBackgroundKind());
  return kHandlerNext;
}

// The first column is the low byte of the instruction number, so 0x40 stands for $9040. There is
// no row for 0x4B.
constexpr InstructionRow kRows[] = {
    {0x40, SetBackgroundN, "SET_BACKGROUND_N"},
    {0x41, SetBackgroundB, "SET_BACKGROUND_B"},
    {0x42, SetBackgroundS, "SET_BACKGROUND_S"},
    {0x43, SetBackgroundF, "SET_BACKGROUND_F"},
    {0x44, SetBackgroundD, "SET_BACKGROUND_D"},
    {0x45, SetBackgroundDST, "SET_BACKGROUND_DST"},
    {0x46, SetBackgroundGRD, "SET_BACKGROUND_GRD"},
    {0x47, SetBackgroundRPL, "SET_BACKGROUND_RPL"},
    {0x48, SetBackgroundSTR, "SET_BACKGROUND_STR"},
    {0x49, SetBackgroundRTT, "SET_BACKGROUND_RTT"},
    {0x4A, SetBackgroundMSC, "SET_BACKGROUND_MSC"},
    {0x4C, SetBackgroundState, "SET_BACKGROUND_STATE"},
    {0x4D, GetBackgroundKind, "GET_BACKGROUND_KIND"},
};

}  // namespace

// The span points at a constant table with static lifetime, so callers may keep it.
std::span<const InstructionRow> BackgroundInstructionRows() { return kRows; }

}  // namespace kve
