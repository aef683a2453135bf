// $9194-$919E, $9294, $9297-$929F: the ruby dictionary, ruby and link styles, image characters,
// the message functions, measuring texts and drawing styled text into bitmaps.
//
// The out areas without a size in their rows (the ruby listing, link texts, link records and
// layout results) are sized by asking the operation first; an area too small for what it would
// write ends the script with the invalid-pointer message before anything is written.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "foundation/text/text_mode.h"
#include "graphics/bodies/text_bodies.h"
#include "graphics/image_library.h"
#include "instructions/display/display_arguments.h"
#include "instructions/display/display_instruction_rows.h"
#include "instructions/display/display_messages.h"
#include "instructions/display/shadow_styles.h"
#include "interpreter/vm/argument_validators.h"
#include "interpreter/vm/fatal_error.h"
#include "text/fonts/font_table.h"
#include "text/layout/glyph_records.h"
#include "text/layout/layout_results.h"
#include "text/layout/tagged_text_layout.h"
#include "text/messages/image_characters.h"
#include "text/messages/message_settings.h"
#include "text/messages/ruby_dictionary.h"

namespace kve {
namespace {

// Marks a character code as a UTF-16 value. SetMessageImageCharRow sets this bit while the
// engine's text is UTF-8, so 0x3042 is passed on as 0x80003042.
constexpr std::uint32_t kUtf16Code = 0x80000000;
// A link record as a script reads it: the UTF-8 text in 96 bytes, then x and y.
constexpr std::size_t kLinkRecordBytes = 104;

// Script words arrive unsigned. This gives the same bits a signed reading for font numbers and the
// %d messages, so 0xFFFFFFFF becomes -1.
std::int32_t S(std::uint32_t value) { return static_cast<std::int32_t>(value); }

// The null pointers select the operation, and the word is tested first: a null word clears the
// whole dictionary even when a reading is given, and a word with a null reading removes that word.
std::uint32_t SetRubyWord(CThread& t) {
  const auto [word, reading] = PopArguments<Text, Text>(t);
  if (word == nullptr) {
    messages::ClearRubyDictionary();
  } else if (reading == nullptr) {
    messages::RemoveRubyWord(word);
  } else {
    messages::AddRubyWord(word, reading);
  }
  return kHandlerNext;
}

// Finding a one-time word uses it up, so the listing is measured on a copy first.
std::uint32_t FindRubyWords(CThread& t) {
  const auto [out, text] = PopArguments<OutArea, Text>(t);
  // This has to be a copy by value. Through a reference, the measuring search would spend the
  // one-time words before the real search could list them.
  messages::RubyDictionary probe = messages::GetRubyDictionary();
  std::size_t needed = 0;
  // The empty output area makes this a sizing pass whose result is the byte count left in needed.
  probe.FindWords({}, text, &needed);
  const std::span<std::uint8_t> listing = out.Reserve(needed, t);
  // This search runs on the real dictionary and spends its one-time words. It comes after Reserve,
  // so an area that is too small ends the script with the dictionary untouched. The size is
  // already known, hence the null third argument.
  t.Push(messages::FindRubyWords({reinterpret_cast<char*>(listing.data()), listing.size()}, text,
                                 nullptr));
  return kHandlerNext;
}

std::uint32_t AddRubyWords(CThread& t) {
  const auto [text] = PopArguments<Text>(t);
  t.Push(messages::AddRubyWordsFromText(text));
  return kHandlerNext;
}

// A font number without a face passes no face, which clears the ruby face.
std::uint32_t SetRubyFont(CThread& t) {
  const auto [font, size, width_rate, x, y] = PopArguments<Word, Int, Int, Int, Int>(t);
  // This form takes no colours from the script and passes 0xFFFFFFFF for both. SetRubyFontEx
  // passes the script's own two values in the same places.
  messages::SetRubyFont(fonts::GetFontFaceName(S(font)), size, width_rate, x, y, 0xFFFFFFFF,
                        0xFFFFFFFF);
  return kHandlerNext;
}

// Same path as SetRubyFont, with the text and shadow colours popped as two further arguments.
std::uint32_t SetRubyFontEx(CThread& t) {
  const auto [font, size, width_rate, x, y, text_colour, shadow_colour] =
      PopArguments<Word, Int, Int, Int, Int, Word, Word>(t);
  messages::SetRubyFont(fonts::GetFontFaceName(S(font)), size, width_rate, x, y, text_colour,
                        shadow_colour);
  return kHandlerNext;
}

std::uint32_t SetMessageTypesetting(CThread& t) {
  const auto [interval, fade, spacing, rate, margin, indent] =
      PopArguments<Word, Word, Int, Word, Int, Word>(t);
  // The fatal reports do not return, so the cases need no break. Codes other than these two count
  // as done.
  switch (messages::SetMessageTypesetting(interval, fade, spacing, rate, margin, indent)) {
    case 0x80000001:
      // The rate is popped as an unsigned word and turned signed for the message, so a script that
      // passed -1 reads -1 and not 4294967295. The margin is already signed.
      ReportFatalScriptErrorF(t, "無効な読み仮名のサイズレート [ %d ] が指定されました", S(rate));
    case 0x80000002:
      ReportFatalScriptErrorF(t, "無効な読み仮名の為の余白サイズ [ %d ] が指定されました", margin);
    default:
      return kHandlerNext;
  }
}

std::uint32_t SetReciprocalScaleRow(CThread& t) {
  const auto [n] = PopArguments<Word>(t);
  // The answer goes to the script as it is; this row has no refusal of its own that would end the
  // script.
  t.Push(SetReciprocalScale(n));
  return kHandlerNext;
}

std::uint32_t SetMessageFunction(CThread& t) {
  const auto [number, value] = PopArguments<Word, Int>(t);
  // The two refusals name different arguments: the first shows the function number, the second the
  // value given for it. Other codes let the script go on.
  switch (messages::SetMessageFunction(number, value)) {
    case 0x80000007:
      ReportFatalScriptErrorF(t, "無効なファンクション番号 [ %d ] が指定されました", S(number));
    case 0x80000008:
      ReportFatalScriptErrorF(t, "無効なファンクションパラメータ [ %d ] が指定されました", value);
    default:
      return kHandlerNext;
  }
}

std::uint32_t MeasureTextExtentRow(CThread& t) {
  const auto [out, text, size, width_rate, font, bold, option] =
      PopArguments<Record<4>, Text, Int, Int, Word, Word, Word>(t);
  std::uint32_t extent = 0;
  // The font is popped after the size and width rate but passed before them, so the two argument
  // orders must not be aligned by mistake.
  const ResultCode code = MeasureTextExtent(&extent, text, S(font), size, width_rate, bold, option);
  // On a refusal the script's word keeps its old content. The pushed code tells the script whether
  // the extent may be read.
  if (code == kResultOk) WriteWord(out, 0, extent);
  t.Push(code);
  return kHandlerNext;
}

// Three words per UTF-16 unit of the text, as many units as the boxes area holds; the text's
// bytes bound its units.
std::uint32_t MeasureTextGlyphsRow(CThread& t) {
  const auto [boxes, count, text, size, width_rate, font, bold] =
      PopArguments<Area, Record<4>, Text, Int, Int, Word, Word>(t);
  // A null text has no units, which makes the metrics buffer below empty.
  const std::size_t units = text != nullptr ? std::strlen(text) : 0;
  // Counted in words, three to a unit. A 60-byte area with a 10-byte text gives min(15, 30) = 15
  // words, room for 5 units. A 4000-byte area with the same text gives min(1000, 30) = 30, so the
  // allocation follows the text and not a huge area.
  std::vector<std::uint32_t> metrics(std::min(boxes.size() / 4, 3 * units));
  std::uint32_t measured = 0;
  // A null boxes area is passed on as a null pointer instead of the local buffer, so the operation
  // sees what the script gave.
  const ResultCode code =
      MeasureTextGlyphs(boxes.data() != nullptr ? metrics.data() : nullptr, metrics.size(),
                        &measured, text, S(font), size, width_rate, bold);
  if (code == kResultOk) {
    // Three words of four bytes for a unit: 5 measured units copy 60 bytes. The boxes and the
    // count are written on success alone, while the code is pushed either way.
    if (measured > 0) std::memcpy(boxes.data(), metrics.data(), 3 * std::size_t{measured} * 4);
    WriteWord(count, 0, measured);
  }
  t.Push(code);
  return kHandlerNext;
}

// The request that the three drawing rows build for DrawStyledText. They fill it by position, and
// several neighbours share a type, so reordering the fields would compile and still mix up values.
struct StyledText {
  std::uint32_t bitmap;
  // May be null; DrawStyledText then draws an empty text.
  const char* text;
  std::uint32_t font;
  std::int32_t size;
  std::int32_t width_rate;
  std::uint32_t bold;
  // The rows fill this by position too: x, y, ruby, dictionary, glyph fit, line rules, gap, text
  // colour, ruby colour, shadow.
  StyledTextLayout layout;
};

// The line count, or the text failures.
std::uint32_t DrawStyledText(const StyledText& request, CThread& t) {
  // The numbers are checked before anything is drawn. The drawing can still refuse the font or
  // find no bitmap, and those cases are reported below.
  CheckBitmapNumber(request.bitmap, t);
  CheckFontNumber(request.font, t);
  // Starts at 0, so a code without a case below pushes 0 unless the drawing has set a count.
  std::int32_t lines = 0;
  switch (DrawStyledTextToBitmap(request.bitmap, &lines,
                                 request.text != nullptr ? request.text : "", S(request.font),
                                 request.size, request.width_rate, request.bold, request.layout)) {
    case kTextSizeRefused:
      ReportFatalScriptErrorF(t, display_messages::kFontSize, request.size);
    case kTextWidthRateRefused:
      ReportFatalScriptErrorF(t, display_messages::kFontWidth, request.width_rate);
    case kTextFontRefused:
      ReportFatalScriptErrorF(t, display_messages::kFontNumber, S(request.font));
    case kTextBitmapMissing:
      ReportFatalScriptErrorF(t, display_messages::kBitmapMissing, S(request.bitmap));
    default:
      t.Push(static_cast<std::uint32_t>(lines));
      return kHandlerNext;
  }
}

std::uint32_t DrawStyledTextToBitmapRow(CThread& t) {
  const auto [bitmap, x, y, text, ruby, dictionary, font, size, width_rate, bold, glyph_fit,
              line_rules, gap, colour] =
      PopArguments<Bitmap, Int, Int, Text, Word, Text, Word, Int, Int, Word, Word, Word, Int, Word>(
          t);
  // The single colour argument is passed twice, so the ruby takes the text's colour. The shadow is
  // the global message shadow at the time of the call.
  return DrawStyledText(
      {bitmap,
       text,
       font,
       size,
       width_rate,
       bold,
       {x, y, ruby, dictionary, glyph_fit, line_rules, gap, colour, colour, GlobalMessageShadow()}},
      t);
}

// With no shadow set, an all-zero shadow.
std::uint32_t DrawStyledTextToBitmapFlat(CThread& t) {
  const auto [bitmap, x, y, text, ruby, dictionary, font, size, width_rate, bold, glyph_fit,
              line_rules, gap, colour, no_shadow] =
      PopArguments<Bitmap, Int, Int, Text, Word, Text, Word, Int, Int, Word, Word, Word, Int, Word,
                   Word>(t);
  // Differs from the plain row in the shadow alone: a no_shadow of 0 keeps the global one, and any
  // other value selects the value-initialised style.
  return DrawStyledText({bitmap,
                         text,
                         font,
                         size,
                         width_rate,
                         bold,
                         {x, y, ruby, dictionary, glyph_fit, line_rules, gap, colour, colour,
                          no_shadow == 0 ? GlobalMessageShadow() : TextShadowStyle{}}},
                        t);
}

// The last argument is not used.
std::uint32_t DrawStyledTextToBitmapShadowed(CThread& t) {
  // Text and ruby have separate colours here, and the shadow is built from the script's own five
  // values, so the global message shadow plays no part.
  const auto [bitmap, x, y, text, text_colour, ruby, dictionary, ruby_colour, font, size,
              width_rate, bold, glyph_fit, line_rules, gap, mode, shadow_x, shadow_y, shadow_colour,
              density, unused] =
      PopArguments<Bitmap, Int, Int, Text, Word, Word, Text, Word, Word, Int, Int, Word, Word, Word,
                   Int, Word, Word, Word, Word, Word, Word>(t);
  // The word still has to be popped, or it would stay on the stack for the next instruction. The
  // cast keeps the compiler from warning about the unused name.
  static_cast<void>(unused);
  return DrawStyledText(
      {bitmap,
       text,
       font,
       size,
       width_rate,
       bold,
       {x, y, ruby, dictionary, glyph_fit, line_rules, gap, text_colour, ruby_colour,
        BuildShadow(mode, shadow_x, shadow_y, shadow_colour, density)}},
      t);
}

// Without an area only the count.
std::uint32_t ExtractLinkTexts(CThread& t) {
  const auto [out, text] = PopArguments<OutArea, Text>(t);
  // The first pass has no output and yields the count, which sizes the area below and is pushed in
  // both cases.
  const std::uint32_t count = layout::ExtractLinkTexts({}, text);
  if (!out.IsNull()) {
    // The product is taken in 64 bits, so a large count cannot wrap round to a small size and pass
    // the area check.
    const std::span<std::uint8_t> slots =
        out.Reserve(std::uint64_t{count} * layout::kLinkSlotBytes, t);
    // The second pass reads the same text, so it finds the number of links the area was reserved
    // for.
    layout::ExtractLinkTexts({reinterpret_cast<char*>(slots.data()), slots.size()}, text);
  }
  t.Push(count);
  return kHandlerNext;
}

// Without an area only the count, and the result stays.
std::uint32_t TakeLayoutResult(CThread& t) {
  const auto [out, id] = PopArguments<OutArea, Word>(t);
  // A null target asks for the number of lines and leaves the result in place for the call below.
  const std::uint32_t lines = layout::TakeLayoutResult(nullptr, id);
  if (!out.IsNull()) {
    // One word for a line: 3 lines need 12 bytes. Reserving before the taking call means that an
    // area that is too small ends the script before the result is taken.
    const std::span<std::uint8_t> area = out.Reserve(std::uint64_t{lines} * 4, t);
    std::vector<std::uint32_t> heights;
    layout::TakeLayoutResult(&heights, id);
    // The copy is bounded by both sizes, and the empty case is skipped because an empty vector may
    // have a null data pointer, which memcpy must not be given.
    if (!heights.empty())
      std::memcpy(area.data(), heights.data(), std::min(area.size(), heights.size() * 4));
  }
  t.Push(lines);
  return kHandlerNext;
}

// While the engine's text is UTF-8 the code is a UTF-16 value.
std::uint32_t SetMessageImageCharRow(CThread& t) {
  const auto [code, bitmap, x, y, width, height] =
      PopArguments<Word, Bitmap, Int, Int, Int, Int>(t);
  // The bit is added to the passed value alone; code itself stays unchanged, so the message below
  // shows the number the script gave.
  switch (messages::SetMessageImageChar(IsUtf8Mode() ? code | kUtf16Code : code, bitmap, x, y,
                                        width, height)) {
    case 0x80000002:
      ReportFatalScriptErrorF(t, "無効なビットマップ [ %d ] が指定されました", S(bitmap));
    case 0x80000006:
      ReportFatalScriptErrorF(t, "無効な文字コード [ %d ] が指定されました", S(code));
    case 0x80000007:
      ReportFatalScriptErrorF(t, "無効なイメージサイズ [ %d , %d ] が指定されました", width,
                              height);
    default:
      return kHandlerNext;
  }
}

// 256: the last text position (two words); 257: the text colour (one word).
std::uint32_t GetMessageParamRow(CThread& t) {
  const auto [out, number] = PopArguments<OutArea, Word>(t);
  // Room for the widest parameter, two words, zeroed beforehand.
  std::array<std::uint32_t, 2> values{};
  // An unknown number ends the script here, before the out area is touched.
  if (messages::GetMessageParam(&values, number) != 0)
    ReportFatalScriptErrorF(t, "無効なパラメータ番号 [ %d ] が指定されました", S(number));
  // Number 256 needs 8 bytes; the other accepted number fits in 4. The copy below takes its length
  // from the reserved area, so a one-word parameter leaves the second value out.
  const std::span<std::uint8_t> area = out.Reserve(number == 256 ? 8 : 4, t);
  std::memcpy(area.data(), values.data(), area.size());
  return kHandlerNext;
}

// 0 done, 1 no such face (also a face too long), 2 bad size, 3 bad width rate, 0xFFFFFFFF
// another refusal.
std::uint32_t SetLinkFontRow(CThread& t) {
  const auto [font, size, width_rate, bold, italic] = PopArguments<Word, Int, Int, Word, Word>(t);
  const char* face = fonts::GetFontFaceName(S(font));
  // The missing face is answered here, so SetLinkFont is not called with a null name. Unlike the
  // ruby font rows, this one hands refusals to the script as numbers.
  if (face == nullptr) {
    t.Push(1);
    return kHandlerNext;
  }
  switch (messages::SetLinkFont(face, size, width_rate, bold, italic)) {
    case 0:
      t.Push(0);
      break;
    // Shares its answer with the missing face above, so the script cannot tell the two apart.
    case 0x80000004:
      t.Push(1);
      break;
    case 0x80000005:
      t.Push(2);
      break;
    case 0x80000006:
      t.Push(3);
      break;
    default:
      t.Push(0xFFFFFFFF);
  }
  return kHandlerNext;
}

std::uint32_t TakeLinkRecordsRow(CThread& t) {
  const auto [out] = PopArguments<OutArea>(t);
  // The records are counted and the area reserved before TakeLinkRecords runs, so an area that is
  // too small ends the script before any record is taken.
  const std::span<std::uint8_t> area =
      out.Reserve(std::uint64_t{layout::CountLinkRecords()} * kLinkRecordBytes, t);
  // A local buffer of the largest possible size; the loop then writes the records out in the
  // script's layout.
  std::array<layout::LinkRecord, layout::kMaxLinkRecords> links;
  const std::uint32_t count = layout::TakeLinkRecords(links);
  for (std::size_t i = 0; i < count; ++i) {
    // Records lie back to back: the one with index 2 starts at byte 208. Its x is at byte 304 and
    // its y at byte 308, after the 96 bytes of text.
    std::uint8_t* record = area.data() + i * kLinkRecordBytes;
    std::memcpy(record, links[i].text.data(), links[i].text.size());
    WriteWord(record + links[i].text.size(), 0, static_cast<std::uint32_t>(links[i].x));
    WriteWord(record + links[i].text.size(), 1, static_cast<std::uint32_t>(links[i].y));
  }
  t.Push(count);
  return kHandlerNext;
}

std::uint32_t SetLinkTextColor(CThread& t) {
  const auto [colour] = PopArguments<Word>(t);
  messages::SetLinkTextColor(colour);
  return kHandlerNext;
}

// The first column is the low byte of the instruction number: 0x94 here is $9194. The handler pops
// the arguments and the name identifies the row.
constexpr InstructionRow kTextRows[] = {
    {0x94, SetRubyWord, "SET_RUBY_WORD"},
    {0x95, FindRubyWords, "FIND_RUBY_WORDS"},
    {0x96, AddRubyWords, "ADD_RUBY_WORDS"},
    {0x97, SetRubyFont, "SET_RUBY_FONT"},
    {0x98, SetMessageTypesetting, "SET_MESSAGE_TYPESETTING"},
    {0x99, SetReciprocalScaleRow, "SET_RECIPROCAL_SCALE"},
    {0x9A, SetMessageFunction, "SET_MESSAGE_FUNCTION"},
    {0x9B, MeasureTextExtentRow, "MEASURE_TEXT_EXTENT"},
    {0x9C, DrawStyledTextToBitmapRow, "DRAW_STYLED_TEXT_TO_BITMAP"},
    {0x9D, DrawStyledTextToBitmapFlat, "DRAW_STYLED_TEXT_TO_BITMAP_FLAT"},
    {0x9E, ExtractLinkTexts, "EXTRACT_LINK_TEXTS"},
};

// The rows of the $92 group. They reuse low bytes of the table above for other operations: 0x97 is
// SetRubyFont there and SetRubyFontEx here, so a row put in the wrong table would answer a
// different instruction.
constexpr InstructionRow kTextExRows[] = {
    {0x94, TakeLayoutResult, "TAKE_LAYOUT_RESULT"},
    {0x97, SetRubyFontEx, "SET_RUBY_FONT_EX"},
    {0x98, SetMessageImageCharRow, "SET_MESSAGE_IMAGE_CHAR"},
    {0x99, MeasureTextGlyphsRow, "MEASURE_TEXT_GLYPHS"},
    {0x9B, GetMessageParamRow, "GET_MESSAGE_PARAM"},
    {0x9C, DrawStyledTextToBitmapShadowed, "DRAW_STYLED_TEXT_TO_BITMAP_SHADOWED"},
    {0x9D, SetLinkFontRow, "SET_LINK_FONT"},
    {0x9E, TakeLinkRecordsRow, "TAKE_LINK_RECORDS"},
    {0x9F, SetLinkTextColor, "SET_LINK_TEXT_COLOR"},
};

}  // namespace

// The spans view constant tables that live as long as the program, so callers may keep them.
std::span<const InstructionRow> TextInstructionRows() { return kTextRows; }
std::span<const InstructionRow> TextExInstructionRows() { return kTextExRows; }

}  // namespace kve
