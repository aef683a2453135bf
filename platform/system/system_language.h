// The language of the user interface as a Windows language id (LANGID: primary language in the
// low 10 bits, sub-language above), the form in which the engine and its data name languages.
// On Linux it comes from the locale environment.
#pragma once

#include <cstdint>
#include <string_view>

namespace kve::platform {

using LanguageId = std::uint32_t;

inline constexpr LanguageId kLanguageEnglishUs = 0x0409;
inline constexpr LanguageId kLanguageJapanese = 0x0411;

// The language id of a locale name "language[_REGION][.codeset][@modifier]" ("ja_JP.UTF-8",
// "en_GB", "fr"). Letter case does not matter. A region the table does not know gives the
// language's main id; "C", "POSIX", an empty name or an unknown language give English (US).
LanguageId LanguageIdFromLocale(std::string_view locale);

// The user-interface language: the first of LC_ALL, LC_MESSAGES and LANG that is set and not
// empty, read through LanguageIdFromLocale; English (US) when none is. Read afresh on each call.
LanguageId UserInterfaceLanguage();

}  // namespace kve::platform
