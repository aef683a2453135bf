// Font settings ($910E, $910F, $920E, $920F) and text drawn into bitmaps ($921C-$921E). The
// text bodies take the font number, size, width rate and boldness in that order.
#include "graphics/bodies/mono_text.h"
#include "graphics/bodies/text_bodies.h"
#include "graphics/glyphs/font_forwarders.h"
#include "graphics/glyphs/font_interface.h"
#include "instructions/display/display_arguments.h"
#include "instructions/display/display_instruction_rows.h"
#include "instructions/display/display_messages.h"
#include "instructions/display/knobs_and_maps/failure_messages.h"
#include "interpreter/memory/script_memory.h"
#include "interpreter/vm/argument_validators.h"
#include "text/fonts/font_table.h"

namespace kve {
namespace {

// Each handler here pops a script's font arguments, calls one font or text body and turns its
// result code into a fatal script error or into kHandlerNext. The face settings share
// EndOnFaceOptionFailure. The drawing handlers gather bitmap, font, size and width rate in a
// TextFont, run CheckTextTarget on it before the body, and hand the same record to
// EndOnTextFailure so that the message can quote the refused number. Drawing pushes one measured
// value for the script, while the settings push nothing. The two tables near the end bind the
// handlers to their instruction numbers.
constexpr char kBadScale[] = "無効な倍率 [ 0x%05X , 0x%05X ] が指定されました";
constexpr char kBadOffset[] = "無効な座標 [ 0x%05X , 0x%05X ] が指定されました";

// Failure entries carry unsigned words, so a signed argument is cast with its bits kept: -1
// travels as 0xFFFFFFFF.
std::uint32_t U(std::int32_t value) { return static_cast<std::uint32_t>(value); }

// The spacing adjustment is 16.16, printed with three decimals.
[[noreturn]] void ReportBadAdjustment(std::int32_t adjustment, CThread& t) {
  // Dividing by a double keeps the fraction: 32768 is shown as 0.500 and -65536 as -1.000.
  ReportFatalScriptErrorF(t, "無効な文字間隔の調整値 [ %.03f ] が指定されました",
                          adjustment / 65536.0);
}

// The array must hold scale x, scale y, offset x, offset y and adjustment in that order, because
// the messages pick their numbers by index. The adjustment is handled apart from the other two
// since it is printed as a fraction, not as a word.
void EndOnFaceOptionFailure(std::uint32_t code, const std::int32_t (&values)[5], CThread& t) {
  EndOnFailure(code,
               {{kFontBadScale, kBadScale, U(values[0]), U(values[1])},
                {kFontBadOffset, kBadOffset, U(values[2]), U(values[3])}},
               t);
  if (code == kFontBadAdjustment) ReportBadAdjustment(values[4], t);
}

// The spacing adjustment is always 0 here.
std::uint32_t SetFontFaceOptionsRow(CThread& t) {
  const auto [face, scale_x, scale_y, x, y] = PopArguments<Text, Int, Int, Int, Int>(t);
  // Slot 4 repeats the 0 passed as the adjustment below, so the shared failure check can index all
  // five values.
  const std::int32_t values[5] = {scale_x, scale_y, x, y, 0};
  EndOnFaceOptionFailure(SetFontFaceOptions(face, scale_x, scale_y, x, y, 0), values, t);
  return kHandlerNext;
}

// The two values are the font's extra advances for upright and italic text.
std::uint32_t CreateFontWithColorsRow(CThread& t) {
  const auto [font, size, width, bold, upright, italic] =
      PopArguments<Word, Int, Int, Word, Int, Int>(t);
  // A font number without a face name never reaches the body. It takes the code kFontNotCreated,
  // so an unknown number and a font that could not be made end with the same message, which quotes
  // the number.
  const char* face = fonts::GetFontFaceName(static_cast<std::int32_t>(font));
  const std::uint32_t code = face != nullptr
                                 ? CreateFontWithColors(face, size, width, bold, upright, italic)
                                 : kFontNotCreated;
  EndOnFailure(code,
               {{kFontBadSize, "無効なフォントサイズ [ %d ] が指定されました", U(size)},
                {kFontBadWidthRate, "無効なフォント幅 [ %d ] が指定されました", U(width)},
                {kFontNotCreated, "無効なフォント番号 [ %d ] が指定されました", font}},
               t);
  return kHandlerNext;
}

// The count is checked before the values are read or any face option changes.
std::uint32_t SetFontFaceOptionsEx(CThread& t) {
  const auto [face, count, pointer] = PopArguments<Text, Word, Word>(t);
  // This test also bounds the copy loop below, which writes into an array of exactly five values.
  if (count != 4 && count != 5)
    ReportFatalScriptErrorF(t, "無効なパラメータ数 [ %d ] が指定されました",
                            static_cast<std::int32_t>(count));
  // Four bytes per value: 16 bytes for a count of 4 and 20 for a count of 5, checked as one range
  // before the first read.
  const std::uint8_t* record = AccessScriptMemory(pointer, std::uint64_t{4} * count, t);
  // With a count of 4 the fifth value stays 0, which gives the same adjustment as
  // SetFontFaceOptionsRow.
  std::int32_t values[5] = {0, 0, 0, 0, 0};
  for (std::uint32_t i = 0; i < count; ++i)
    values[i] = static_cast<std::int32_t>(ReadWord(record, i));
  EndOnFaceOptionFailure(
      SetFontFaceOptions(face, values[0], values[1], values[2], values[3], values[4]), values, t);
  return kHandlerNext;
}

// Changes only the spacing adjustment of a face. The two codes tested here end the script; other
// results let it go on.
std::uint32_t SetFontFaceSpacing(CThread& t) {
  const auto [face, adjustment] = PopArguments<Text, Int>(t);
  const std::uint32_t code = SetFontFaceOption(face, adjustment);
  if (code == kFontBadAdjustment) ReportBadAdjustment(adjustment, t);
  // The message formats the face with %s, which needs a real string, so a null name is shown as an
  // empty one.
  if (code == kFontFaceUnknown)
    ReportFatalScriptErrorF(t, "指定されたフォント [ %s ] の拡張情報は登録されていません",
                            face != nullptr ? face : "");
  return kHandlerNext;
}

// The numbers a refusal may have to quote. EndOnTextFailure chooses one of them by the code it
// gets.
struct TextFont {
  std::uint32_t bitmap;
  std::uint32_t font;
  std::int32_t size;
  std::int32_t width_rate;
};

// Runs before the body is called, so the numbers are checked before anything is drawn. The bitmap
// comes first, then the font.
void CheckTextTarget(const TextFont& request, CThread& t) {
  CheckBitmapNumber(request.bitmap, t);
  CheckFontNumber(request.font, t);
}

// The text failures; a font object that cannot be made is no failure here (nothing was drawn).
void EndOnTextFailure(std::uint32_t code, const TextFont& request, CThread& t) {
  // Each code is paired with the one number that its message quotes. A code without an entry
  // returns to the handler, which then pushes its result as usual.
  EndOnFailure(code,
               {{kTextSizeRefused, display_messages::kFontSize, U(request.size)},
                {kTextWidthRateRefused, display_messages::kFontWidth, U(request.width_rate)},
                {kTextFontRefused, display_messages::kFontNumber, request.font},
                {kTextBitmapMissing, display_messages::kBitmapMissing, request.bitmap}},
               t);
}

// Keeps a null text from reaching the drawing bodies; it is treated as an empty string.
const char* TextOrEmpty(const char* text) { return text != nullptr ? text : ""; }

// The body reports the drawn width through its last parameter, and that width is what the script
// receives.
std::uint32_t DrawTextToBitmapRow(CThread& t) {
  const auto [bitmap, x, y, text, font, size, width_rate, bold, proportional, colour] =
      PopArguments<Bitmap, Int, Int, Text, Word, Int, Int, Word, Word, Word>(t);
  const TextFont request{bitmap, font, size, width_rate};
  CheckTextTarget(request, t);
  // Starting from 0 gives the script a defined answer when the body draws nothing and leaves the
  // width alone.
  std::int32_t width = 0;
  EndOnTextFailure(
      DrawTextToBitmap(bitmap, x, y, TextOrEmpty(text), static_cast<std::int32_t>(font), size,
                       width_rate, bold, proportional != 0, colour, &width),
      request, t);
  t.Push(static_cast<std::uint32_t>(width));
  return kHandlerNext;
}

// Takes the same path as DrawTextToBitmapRow with one more argument, the spacing after the colour,
// and pushes the number of lines instead of a width.
std::uint32_t DrawWrappedTextToBitmapRow(CThread& t) {
  const auto [bitmap, x, y, text, font, size, width_rate, bold, proportional, colour, spacing] =
      PopArguments<Bitmap, Int, Int, Text, Word, Int, Int, Word, Word, Word, Int>(t);
  const TextFont request{bitmap, font, size, width_rate};
  CheckTextTarget(request, t);
  std::int32_t lines = 0;
  EndOnTextFailure(
      DrawWrappedTextToBitmap(bitmap, x, y, TextOrEmpty(text), static_cast<std::int32_t>(font),
                              size, width_rate, bold, proportional != 0, colour, spacing, &lines),
      request, t);
  t.Push(static_cast<std::uint32_t>(lines));
  return kHandlerNext;
}

// The monochrome font has no width rate; the value is the spacing after each character.
std::uint32_t DrawMonoTextToBitmapRow(CThread& t) {
  const auto [bitmap, x, y, text, font, size, bold, colour, spacing] =
      PopArguments<Bitmap, Int, Int, Text, Word, Int, Word, Word, Int>(t);
  // The 0 only fills the width rate field. It is never quoted, because the code that would print
  // it is kept from EndOnTextFailure below.
  const TextFont request{bitmap, font, size, 0};
  CheckTextTarget(request, t);
  std::int32_t advance = 0;
  // The body takes spacing before colour, while the script's arguments have colour before spacing.
  // Both are integers, so swapping them by mistake is easy to overlook.
  const std::uint32_t code =
      DrawMonoTextToBitmap(bitmap, x, y, TextOrEmpty(text), static_cast<std::int32_t>(font), size,
                           bold, spacing, colour, &advance);
  // Failing to get this font is fatal, unlike the font object of the other two drawing handlers,
  // whose absence merely leaves nothing drawn.
  if (code == kMonoFontFailed) ReportFatalScriptError("文字フォントの取得に失敗しました", t);
  if (code != kTextWidthRateRefused) EndOnTextFailure(code, request, t);
  t.Push(static_cast<std::uint32_t>(advance));
  return kHandlerNext;
}

// The first column is the low byte of the instruction number within group $91, so 0x0E stands for
// $910E.
constexpr InstructionRow kGroup91Rows[] = {
    {0x0E, SetFontFaceOptionsRow, "SET_FONT_FACE_OPTIONS"},
    {0x0F, CreateFontWithColorsRow, "CREATE_FONT_WITH_COLORS"},
};

// This is group $92, which reuses the low bytes 0x0E and 0x0F for other handlers, so its rows
// cannot be merged with the table above.
constexpr InstructionRow kGroup92Rows[] = {
    {0x0E, SetFontFaceOptionsEx, "SET_FONT_FACE_OPTIONS_EX"},
    {0x0F, SetFontFaceSpacing, "SET_FONT_FACE_SPACING"},
    {0x1C, DrawTextToBitmapRow, "DRAW_TEXT_TO_BITMAP"},
    {0x1D, DrawWrappedTextToBitmapRow, "DRAW_WRAPPED_TEXT_TO_BITMAP"},
    {0x1E, DrawMonoTextToBitmapRow, "DRAW_MONO_TEXT_TO_BITMAP"},
};

}  // namespace

// The span refers to a table with static storage, so it stays valid for the whole run.
std::span<const InstructionRow> FontSettingInstructionRows() { return kGroup91Rows; }
std::span<const InstructionRow> FontTextInstructionRows() { return kGroup92Rows; }

}  // namespace kve
