/*
 * Turns a locale name into a language id by cutting it into language and region and matching both
 * against a fixed table. The environment lookup settles on one variable and returns whatever its
 * value yields: when that names an unknown language, the later variables are not tried.
 */
#include "platform/system/system_language.h"

#include <cstdlib>
#include <string>

namespace kve::platform {
namespace {

struct LocaleLanguage {
  std::string_view language;
  std::string_view region;  // empty: the language's main id, used for regions not listed
  LanguageId id;
};

// The languages a game is likely to be played in, each with its main regions.
constexpr LocaleLanguage kLanguages[] = {
    {"en", "", 0x0409},   {"en", "US", 0x0409}, {"en", "GB", 0x0809}, {"en", "AU", 0x0C09},
    {"en", "CA", 0x1009}, {"en", "NZ", 0x1409}, {"en", "IE", 0x1809}, {"ja", "", 0x0411},
    {"ko", "", 0x0412},   {"zh", "", 0x0804},   {"zh", "CN", 0x0804}, {"zh", "TW", 0x0404},
    {"zh", "HK", 0x0C04}, {"zh", "SG", 0x1004}, {"fr", "", 0x040C},   {"fr", "BE", 0x080C},
    {"fr", "CA", 0x0C0C}, {"fr", "CH", 0x100C}, {"de", "", 0x0407},   {"de", "CH", 0x0807},
    {"de", "AT", 0x0C07}, {"es", "", 0x0C0A},   {"es", "MX", 0x080A}, {"it", "", 0x0410},
    {"pt", "", 0x0816},   {"pt", "BR", 0x0416}, {"ru", "", 0x0419},
};

// Folds ASCII letters by hand, so the result does not depend on the C library's current locale.
std::string Folded(std::string_view text, bool upper) {
  std::string out(text);
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

LanguageId LanguageIdFromLocale(std::string_view locale) {
  // Cuts at whichever mark comes first: "de_AT@euro" becomes "de_AT".
  const std::size_t end = locale.find_first_of(".@");
  if (end != std::string_view::npos) locale = locale.substr(0, end);
  const std::size_t underscore = locale.find('_');
  const std::string language = Folded(locale.substr(0, underscore), false);
  const std::string region =
      underscore == std::string_view::npos ? "" : Folded(locale.substr(underscore + 1), true);

  // For "fr_LU" the fr entry without a region sets main_id to 0x040C, no other fr entry matches
  // LU, and 0x040C is returned. An unknown language never gets past the first test and keeps this
  // default.
  LanguageId main_id = kLanguageEnglishUs;
  for (const LocaleLanguage& entry : kLanguages) {
    if (entry.language != language) continue;
    if (entry.region == region) return entry.id;
    if (entry.region.empty()) main_id = entry.id;
  }
  return main_id;
}

LanguageId UserInterfaceLanguage() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return LanguageIdFromLocale(value);
  }
  return kLanguageEnglishUs;
}

}  // namespace kve::platform
