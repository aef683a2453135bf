// The font table: the faces that scripts name by font number (the index of an entry), each held
// as UTF-16 and as the multibyte text it was given in. Font 0 is the default gothic face and
// font 1 the default mincho face after every reset. The table lives in the engine-wide object
// place EngineObject::kFontTable; while that place is empty the table has no entries and keeps
// none. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kve::fonts {

class FontTable {
 public:
  struct Entry {
    std::u16string wide;
    std::string multibyte;
  };
  std::vector<Entry> entries;
};

// "MS Gothic" and "MS Mincho", or "ＭＳ ゴシック" and "ＭＳ 明朝" on a Japanese user interface.
std::u16string_view DefaultGothicFace();
std::u16string_view DefaultMinchoFace();

// Kind 0, 1, 2 and 3 set the face's charset to 128, 0, 134 and 136; other kinds leave it. The
// font number of the face: the entry whose UTF-16 name is the face's, or a new last entry.
std::uint32_t AddFontFace(const char* face, std::uint32_t kind);
// The multibyte face name of a font number; null when the table has no such entry.
const char* GetFontFaceName(std::int32_t number);
// Empties the table and forgets the face settings.
void ClearFontTable();
// Back to the start: replaces the graphics manager's font manager when asked (and a manager
// exists), removes the private fonts (which clears the table), then adds the two default faces.
void ResetFonts(std::uint32_t replace_manager);

}  // namespace kve::fonts
