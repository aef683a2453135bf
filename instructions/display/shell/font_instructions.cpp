// $B0C0-$B0CF: the font table, private fonts and the face settings; $B0F0: the desktop wallpaper,
// which this system has no one service for, so the row takes its arguments and does nothing.
#include "instructions/display/display_arguments.h"
#include "instructions/display/display_instruction_rows.h"
#include "instructions/display/shell/shell_row_support.h"
#include "text/fonts/face_settings.h"
#include "text/fonts/font_families.h"
#include "text/fonts/font_table.h"
#include "text/fonts/private_fonts.h"

namespace kve {
namespace {

// The charset used by ENUM_FONT_FACES, whose script arguments hold none.
constexpr std::uint32_t kShiftJisCharset = 128;

std::uint32_t AddFontFaceRow(CThread& t) {
  const auto [face] = PopArguments<Text>(t);
  // The script names no charset here, so the detect constant stands in for it; the row below
  // passes the script's own value. Both push what AddFontFace returns.
  t.Push(fonts::AddFontFace(face, fonts::kDetectCharset));
  return kHandlerNext;
}

std::uint32_t AddFontFaceWithCharset(CThread& t) {
  const auto [face, kind] = PopArguments<Text, Word>(t);
  t.Push(fonts::AddFontFace(face, kind));
  return kHandlerNext;
}

std::uint32_t LoadPrivateFontFile(CThread& t) {
  const auto [file] = PopArguments<Text>(t);
  // A null archive marks a font file named on its own. The result code becomes 1 for success and 0
  // for any failure.
  t.Push(fonts::LoadPrivateFont(nullptr, file) == kResultOk ? 1 : 0);
  return kHandlerNext;
}

std::uint32_t LoadPrivateFontRow(CThread& t) {
  const auto [archive, file] = PopArguments<Text, Text>(t);
  t.Push(fonts::LoadPrivateFont(archive, file) == kResultOk ? 1 : 0);
  return kHandlerNext;
}

// Whole names while they fit the area; without one, the bytes that all of them need.
std::uint32_t EnumFaces(CThread& t, const TextOutArea& out, std::uint32_t charset) {
  // The area is passed as a bare pointer and size, not through TextOutArea::Write, so a null
  // pointer does not end the script here. It arrives as size 0, and the value pushed tells the
  // script how large an area to bring.
  t.Push(fonts::EnumFontFaces(out.data(), out.size(), charset));
  return kHandlerNext;
}

std::uint32_t EnumFontFacesRow(CThread& t) {
  const auto [out] = PopArguments<TextOut>(t);
  // Differs from the next row just in the fixed charset; both end in EnumFaces, which pushes the
  // result.
  return EnumFaces(t, out, kShiftJisCharset);
}

std::uint32_t EnumFontFacesWithCharset(CThread& t) {
  const auto [out, charset] = PopArguments<TextOut, Word>(t);
  return EnumFaces(t, out, charset);
}

std::uint32_t GetFacePitchAndFamilyRow(CThread& t) {
  const auto [out, face] = PopArguments<Record<4>, Text>(t);
  std::uint32_t pitch = 0;
  const std::uint32_t found = fonts::GetFacePitchAndFamily(&pitch, face);
  // An unknown face leaves the script's record untouched, so the pushed value must be tested
  // before the record is read.
  if (found != 0) WriteWord(out, 0, pitch);
  t.Push(found);
  return kHandlerNext;
}

std::uint32_t SetFallbackFaceRow(CThread& t) {
  const auto [face, fallback] = PopArguments<Text, Text>(t);
  // Nothing is pushed by this row, nor by the alias and reset rows below; a script that expected a
  // result would take another value off the stack.
  fonts::SetFallbackFace(face, fallback);
  return kHandlerNext;
}

std::uint32_t SetFaceAliasRow(CThread& t) {
  const auto [face, alias] = PopArguments<Text, Text>(t);
  fonts::SetFaceAlias(face, alias);
  return kHandlerNext;
}

std::uint32_t ResetFontsRow(CThread&) {
  fonts::ResetFonts(1);
  return kHandlerNext;
}

std::uint32_t SetWallpaper(CThread& t) {
  // The three words must still come off the stack. Left there, they would be taken by the next
  // instruction as its own arguments.
  PopArguments<Word, Word, Word>(t);
  return kHandlerNext;
}

// 0xC9 to 0xCE have no row in this table, and 0xF0 stands apart from the font run as $B0F0.
constexpr InstructionRow kRows[] = {
    {0xC0, AddFontFaceRow, "ADD_FONT_FACE"},
    {0xC1, AddFontFaceWithCharset, "ADD_FONT_FACE_WITH_CHARSET"},
    {0xC2, LoadPrivateFontFile, "LOAD_PRIVATE_FONT_FILE"},
    {0xC3, LoadPrivateFontRow, "LOAD_PRIVATE_FONT"},
    {0xC4, EnumFontFacesRow, "ENUM_FONT_FACES"},
    {0xC5, EnumFontFacesWithCharset, "ENUM_FONT_FACES_WITH_CHARSET"},
    {0xC6, GetFacePitchAndFamilyRow, "GET_FACE_PITCH_AND_FAMILY"},
    {0xC7, SetFallbackFaceRow, "SET_FALLBACK_FACE"},
    {0xC8, SetFaceAliasRow, "SET_FACE_ALIAS"},
    {0xCF, ResetFontsRow, "RESET_FONTS"},
    {0xF0, SetWallpaper, "SET_WALLPAPER"},
};

}  // namespace

std::span<const InstructionRow> FontTableInstructionRows() { return kRows; }

}  // namespace kve
