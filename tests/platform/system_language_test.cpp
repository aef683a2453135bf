/*
 * Checks how a locale name becomes a numeric language id and which environment variable supplies
 * the name. The first test feeds names directly to the mapping, where encoding and modifier
 * suffixes do not matter and unknown names fall back to 0x0409. The second sets the variables and
 * asks for the user interface language, which takes LC_ALL before LC_MESSAGES before LANG.
 */
#include "platform/system/system_language.h"

#include <gtest/gtest.h>

#include "tests/support/scoped_environment.h"

namespace kve::platform {
namespace {

TEST(SystemLanguage, LocaleNamesMapToLanguageIds) {
  struct Case {
    const char* locale;
    LanguageId id;
  };
  const Case cases[] = {
      {"ja_JP.UTF-8", 0x0411},
      {"ja", 0x0411},
      {"en_US.UTF-8", 0x0409},
      {"en_GB.UTF-8", 0x0809},
      {"en_gb.utf8", 0x0809},  // letter case does not matter
      {"EN_GB", 0x0809},
      {"de_DE.UTF-8@euro", 0x0407},
      {"de_AT@euro", 0x0C07},
      {"fr_CA", 0x0C0C},
      {"zh_TW.Big5", 0x0404},
      {"pt_BR", 0x0416},
      {"ja_US", 0x0411},  // an unlisted region gives the language's main id
      {"en_ZA.UTF-8", 0x0409},
      {"C", 0x0409},
      {"C.UTF-8", 0x0409},
      {"POSIX", 0x0409},
      {"", 0x0409},
      {"xx_YY", 0x0409},  // unknown language
      {"_JP", 0x0409},
  };
  for (const Case& c : cases) EXPECT_EQ(LanguageIdFromLocale(c.locale), c.id) << c.locale;
}

TEST(SystemLanguage, TheFirstSetVariableWins) {
  struct Case {
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    LanguageId id;
  };
  // A null pointer means the variable is removed, while "" means it is set but empty. The last row
  // shows that "C" counts as set: it gives 0x0409 and hides the Japanese LANG.
  const Case cases[] = {
      {nullptr, nullptr, nullptr, 0x0409},
      {nullptr, nullptr, "ja_JP.UTF-8", 0x0411},
      {nullptr, "en_GB.UTF-8", "ja_JP.UTF-8", 0x0809},
      {"ja_JP.UTF-8", "en_GB.UTF-8", "fr_FR.UTF-8", 0x0411},
      {"", "", "en_GB.UTF-8", 0x0809},  // empty values count as unset
      {"C", nullptr, "ja_JP.UTF-8", 0x0409},
  };
  for (const Case& c : cases) {
    // A fresh object for each row, with all three variables set or removed below, so no row
    // depends on the one before.
    testing::ScopedEnvironment environment;
    const std::pair<const char*, const char*> variables[] = {
        {"LC_ALL", c.lc_all}, {"LC_MESSAGES", c.lc_messages}, {"LANG", c.lang}};
    for (const auto& [name, value] : variables) {
      if (value) {
        environment.Set(name, value);
      } else {
        environment.Unset(name);
      }
    }
    EXPECT_EQ(UserInterfaceLanguage(), c.id)
        << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_messages ? c.lc_messages : "-") << " "
        << (c.lang ? c.lang : "-");
  }
}

}  // namespace
}  // namespace kve::platform
