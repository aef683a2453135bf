// $9000-$900F: the screen as a whole (redraw requests, frame rate, file cache, font quality, the
// projection centre, the activity threshold, captures of the screen into bitmaps).
#include "foundation/files/file_cache.h"
#include "graphics/glyphs/font_forwarders.h"
#include "graphics/image_library.h"
#include "graphics/pictures/bitmap_table_forwarders.h"
#include "graphics/pictures/load_hold_window.h"
#include "instructions/display/display_arguments.h"
#include "instructions/display/display_instruction_rows.h"
#include "instructions/display/display_messages.h"
#include "instructions/display/display_services.h"
#include "interpreter/run/procedure.h"
#include "interpreter/vm/argument_validators.h"
#include "interpreter/vm/fatal_error.h"
#include "shell/frame_presentation.h"
#include "text/fonts/font_table.h"
#include "text/fonts/rendering_settings.h"

namespace kve {
namespace {

// Handlers here pop their arguments from the calling thread, stop the script with a fatal message
// when a value is refused, and pass the rest to the frame, font, file cache or display manager
// calls that do the work. They keep no state of their own, and none makes the thread wait: a
// handler that succeeds returns kHandlerNext. kRows ties the handlers to their codes and
// ScreenInstructionRows hands that table out. The limit below is inclusive and equals 536870912
// bytes.
constexpr std::uint32_t kLargestFileCache = 0x20000000;

std::uint32_t Redraw(CThread& t) {
  const auto [full] = PopArguments<Word>(t);
  // Zero asks for the ordinary redraw; any other value, not just 1, asks for the full one.
  if (full == 0) {
    RequestRedraw();
  } else {
    RequestFullRedraw();
  }
  return kHandlerNext;
}

std::uint32_t SetScreenUpdateInstruction(CThread& t) {
  const auto [on] = PopArguments<Word>(t);
  SetScreenUpdate(on);
  return kHandlerNext;
}

std::uint32_t SetFrameRateInstruction(CThread& t) {
  const auto [fps] = PopArguments<Int>(t);
  // The setter judges the range itself and answers 0 for a rate it refuses. The cast hands it -1
  // as 4294967295, while the message still prints the signed number the script gave.
  if (SetFrameRate(static_cast<std::uint32_t>(fps)) == 0)
    ReportFatalScriptErrorF(t, display_messages::kFrameRate, fps);
  return kHandlerNext;
}

std::uint32_t SetFileCache(CThread& t) {
  const auto [bytes] = PopArguments<Word>(t);
  // The compare is unsigned, so -1 from a script arrives as 0xFFFFFFFF and is refused before the
  // cache is created; the cast in the message shows it as -1 again. Exactly 0x20000000 passes, and
  // so does 0.
  if (bytes > kLargestFileCache)
    ReportFatalScriptErrorF(t, "無効なキャッシュサイズ [ %d ] が指定されました",
                            static_cast<std::int32_t>(bytes));
  CreateFileCache(bytes);
  return kHandlerNext;
}

std::uint32_t CopyScreen(CThread& t) {
  const auto [bitmap] = PopArguments<Bitmap>(t);
  CheckBitmapNumber(bitmap, t);
  DisplayManager(t).CopyScreenToNewBitmap(static_cast<std::int32_t>(bitmap));
  return kHandlerNext;
}

std::uint32_t CaptureScene(CThread& t) {
  const auto [bitmap, priority] = PopArguments<Bitmap, Word>(t);
  // The priority is checked before the bitmap number, so its message is the one shown when both
  // are wrong.
  CheckPriority(priority, t);
  CheckBitmapNumber(bitmap, t);
  DisplayManager(t).CaptureSceneToNewBitmap(static_cast<std::int32_t>(bitmap), priority);
  return kHandlerNext;
}

std::uint32_t SetProjectionCentre(CThread& t) {
  const auto [x, y] = PopArguments<Int, Int>(t);
  DisplayManager(t).SetProjectionCentre(x, y);
  return kHandlerNext;
}

std::uint32_t SetLoadHoldTimeInstruction(CThread& t) {
  const auto [ms] = PopArguments<Word>(t);
  SetLoadHoldTime(ms);
  return kHandlerNext;
}

std::uint32_t InvalidateScreen(CThread& t) {
  // The value has no effect, but it must still be popped, or it would stay on the stack and be
  // taken as an argument by a later instruction.
  PopArguments<Word>(t);
  DisplayManager(t).InvalidateAll();
  return kHandlerNext;
}

std::uint32_t SetActivityThreshold(CThread& t) {
  const auto [priority] = PopArguments<Word>(t);
  CheckPriority(priority, t);
  DisplayManager(t).SetActivityThreshold(priority);
  return kHandlerNext;
}

std::uint32_t SetRedrawOnChangeInstruction(CThread& t) {
  const auto [enable, request] = PopArguments<Word, Word>(t);
  SetRedrawOnChange(enable, request);
  return kHandlerNext;
}

std::uint32_t SetKeepBitmapStampsInstruction(CThread& t) {
  const auto [flag] = PopArguments<Word>(t);
  SetKeepBitmapStamps(flag);
  return kHandlerNext;
}

std::uint32_t SetAllWindowsVisibility(CThread& t) {
  const auto [visible, level] = PopArguments<Word, Word>(t);
  CheckEffectLevel(level, t);
  DisplayManager(t).SetAllWindowsVisibility(visible, level);
  return kHandlerNext;
}

std::uint32_t SetAntiAliasLevelInstruction(CThread& t) {
  const auto [level] = PopArguments<Word>(t);
  if (fonts::SetAntiAliasLevel(level) == 0)
    ReportFatalScriptErrorF(t, "無効なアンチエイリアスレベル [ %d ] が指定されました",
                            static_cast<std::int32_t>(level));
  // Reached only with an accepted level, because the fatal report does not return. The level has
  // to be set first so that the fonts are made again under it.
  RecreateAllFonts();
  return kHandlerNext;
}

std::uint32_t SetFontCacheSize(CThread& t) {
  const auto [font, size, width, bold, cache] = PopArguments<Int, Int, Int, Word, Int>(t);
  const char* face = fonts::GetFontFaceName(font);
  // A font number without a face name ends the script here, which keeps a null name out of
  // SetFontSizeValue.
  if (face == nullptr)
    ReportFatalScriptErrorF(t, "無効なフォント番号 [ %d ] が指定されました", font);
  // The three codes tell which argument was refused: cache amount, size or width. The cases need
  // no break because the fatal report does not come back. Any other code counts as success.
  switch (SetFontSizeValue(face, size, width, bold, cache)) {
    case 0x80000001:
      ReportFatalScriptErrorF(t, "無効なキャッシュ量 [ %d ] が指定されました", cache);
    case 0x80000002:
      ReportFatalScriptErrorF(t, "無効なフォントサイズ [ %d ] が指定されました", size);
    case 0x80000003:
      ReportFatalScriptErrorF(t, "無効なフォント幅 [ %d ] が指定されました", width);
    default:
      return kHandlerNext;
  }
}

std::uint32_t SetMatteColorInstruction(CThread& t) {
  const auto [colour] = PopArguments<Word>(t);
  SetMatteColor(colour);
  return kHandlerNext;
}

// The first column is the low byte of the instruction code, so 0x0E stands for $900E.
constexpr InstructionRow kRows[] = {
    {0x00, Redraw, "REDRAW"},
    {0x01, SetScreenUpdateInstruction, "SET_SCREEN_UPDATE"},
    {0x02, SetFrameRateInstruction, "SET_FRAME_RATE"},
    {0x03, SetFileCache, "SET_FILE_CACHE"},
    {0x04, CopyScreen, "COPY_SCREEN"},
    {0x05, CaptureScene, "CAPTURE_SCENE"},
    {0x06, SetProjectionCentre, "SET_PROJECTION_CENTRE"},
    {0x07, SetLoadHoldTimeInstruction, "SET_LOAD_HOLD_TIME"},
    {0x08, InvalidateScreen, "INVALIDATE_SCREEN"},
    {0x09, SetActivityThreshold, "SET_ACTIVITY_THRESHOLD"},
    {0x0A, SetRedrawOnChangeInstruction, "SET_REDRAW_ON_CHANGE"},
    {0x0B, SetKeepBitmapStampsInstruction, "SET_KEEP_BITMAP_STAMPS"},
    {0x0C, SetAllWindowsVisibility, "SET_ALL_WINDOWS_VISIBILITY"},
    {0x0D, SetAntiAliasLevelInstruction, "SET_ANTI_ALIAS_LEVEL"},
    {0x0E, SetFontCacheSize, "SET_FONT_CACHE_SIZE"},
    {0x0F, SetMatteColorInstruction, "SET_MATTE_COLOR"},
};

}  // namespace

// The span points at a constant with static storage, so it stays valid for the whole run.
std::span<const InstructionRow> ScreenInstructionRows() { return kRows; }

}  // namespace kve
