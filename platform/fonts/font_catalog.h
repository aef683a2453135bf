// The font catalogue: which font families this process can use, under which character sets,
// which faces our own font configuration stands in for, and fonts that the process installs for
// itself from a file or from bytes (private fonts, which no other program sees).
//
// Families come from fontconfig with the engine's configuration file (a built-in resource) added
// to the system's; nothing is started: the first call initialises fontconfig and FreeType once.
// A character set is a Windows charset number and stands for a language: 128 ja, 136 zh-tw,
// 134 zh-cn, 0 en, 129 ko, 204 ru, 161 el, 222 th, 177 he, 178 ar; 1 (the default charset) and
// any other number stand for Japanese when a font is chosen, and 1 lists the families of every
// language. A family belongs to a character set when it covers that language's characters.
// The faces our configuration stands in for ("MS Gothic", "ＭＳ ゴシック", "MS Mincho", "ＭＳ 明朝"
// under 128 and 0, "Segoe UI" under 0) count as families of those character sets, as they are on
// the systems that games were made for; fontconfig's generic substitutes never do.
//
// Every function is thread safe. Without fontconfig or FreeType (FontsAvailable() false) there
// are no families and nothing can be installed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kve::platform {

inline constexpr std::uint32_t kAnsiCharset = 0;
inline constexpr std::uint32_t kDefaultCharset = 1;
inline constexpr std::uint32_t kShiftJisCharset = 128;
inline constexpr std::uint32_t kGb2312Charset = 134;
inline constexpr std::uint32_t kBig5Charset = 136;

// Pitch as the low two bits of a Windows pitch-and-family value.
enum class FontPitch : std::uint32_t { kDefault = 0, kFixed = 1, kVariable = 2 };

struct FontFamily {
  std::u16string name;
  FontPitch pitch = FontPitch::kVariable;
};

// False when fontconfig or FreeType could not start (then no font can be made).
bool FontsAvailable();

// The families of a character set, each once, sorted by name. A family is named in the user
// interface's language when it has a name in it, else by its first name.
std::vector<FontFamily> ListFontFamilies(std::uint32_t charset);
// The version of the font engine ("2.12.1"), which decides the exact pixels of every glyph;
// empty when no font system is available.
std::string FontEngineVersion();

// The pitch of the family that has exactly this name (in any of its languages) under the
// character set; nullopt when there is none.
std::optional<FontPitch> FindFontFamily(std::u16string_view name, std::uint32_t charset);
// The families that our configuration file puts in place of a face name, most preferred first;
// empty for a name it does not alias.
std::vector<std::u16string> FaceAliasTargets(std::u16string_view name);

// Private fonts. An id names one installation; ids are never reused.
using PrivateFontId = std::uint64_t;
// Installs the font file at an engine path; nullopt when it does not open or holds no font that
// FreeType reads. The file must stay in place while installed.
std::optional<PrivateFontId> AddPrivateFontFile(std::string_view engine_path);
// Installs a font from bytes, of which the layer keeps its own copy; nullopt when they hold no
// font.
std::optional<PrivateFontId> AddPrivateFontMemory(std::span<const std::uint8_t> bytes);
// False for an id that is not installed.
bool RemovePrivateFont(PrivateFontId id);
// The family names (every language) of the fonts of an installation; empty for an unknown id.
std::vector<std::u16string> PrivateFontFamilies(PrivateFontId id);

}  // namespace kve::platform
