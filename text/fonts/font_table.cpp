/*
 * Maps font numbers to face names through a vector whose index is the number. AddFontFace appends
 * or finds an entry, GetFontFaceName reads one, and ClearFontTable drops them all, which makes
 * earlier numbers meaningless. ResetFonts ties this to the private fonts and the graphics manager.
 */
#include "text/fonts/font_table.h"

#include "foundation/engine/engine_objects.h"
#include "foundation/text/text_conversion.h"
#include "graphics/graphic_mngr.h"
#include "shell/system_info.h"
#include "text/fonts/face_settings.h"
#include "text/fonts/private_fonts.h"

namespace kve::fonts {
namespace {

FontTable* Table() { return EngineObjects::Instance().Get<FontTable>(EngineObject::kFontTable); }

void AddDefaultFace(std::u16string_view face) {
  // The conversion takes a NUL-terminated pointer, which a view does not promise, hence the copy.
  const std::u16string text(face);
  const auto multibyte = ToMultiByteString(text.c_str(), kEncodingUnspecified);
  if (multibyte) AddFontFace(multibyte->c_str(), kDetectCharset);
}

}  // namespace

std::u16string_view DefaultGothicFace() { return IsJapaneseUi() ? u"ＭＳ ゴシック" : u"MS Gothic"; }
std::u16string_view DefaultMinchoFace() { return IsJapaneseUi() ? u"ＭＳ 明朝" : u"MS Mincho"; }

std::uint32_t AddFontFace(const char* face, std::uint32_t kind) {
  constexpr std::uint32_t kKindCharsets[] = {128, 0, 134, 136};
  // This comes before the table is looked up, so the charset is set even when no number can be
  // given.
  if (kind < 4) SetFaceCharset(face, kKindCharsets[kind]);
  FontTable* table = Table();
  if (table == nullptr || face == nullptr) return 0;
  const std::u16string wide = MixedToWideString(face);
  for (std::size_t i = 0; i < table->entries.size(); ++i) {
    // Spellings that decode to the same UTF-16 text share a number, and the entry keeps the
    // multibyte text of the first.
    if (table->entries[i].wide == wide) return static_cast<std::uint32_t>(i);
  }
  table->entries.push_back({wide, face});
  return static_cast<std::uint32_t>(table->entries.size() - 1);
}

// The pointer leads into the entry, so copy the name before adding faces or clearing the table.
const char* GetFontFaceName(std::int32_t number) {
  const FontTable* table = Table();
  if (table == nullptr || number < 0 || static_cast<std::size_t>(number) >= table->entries.size()) {
    return nullptr;
  }
  return table->entries[static_cast<std::size_t>(number)].multibyte.c_str();
}

void ClearFontTable() {
  if (FontTable* table = Table()) table->entries.clear();
  FreeFaceSettings();
}

void ResetFonts(std::uint32_t replace_manager) {
  if (replace_manager != 0) {
    if (DCGraphicMngr* manager = GetGraphicMngr()) manager->ReplaceFontManager();
  }
  // This empties the table, so it must come before the two additions; they then start numbering at
  // 0.
  UnloadPrivateFonts();
  AddDefaultFace(DefaultGothicFace());
  AddDefaultFace(DefaultMinchoFace());
}

}  // namespace kve::fonts
