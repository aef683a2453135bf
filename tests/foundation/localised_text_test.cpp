/*
 * Exercises the localised text functions: text is parsed into sections, a UI language is chosen,
 * and a key is looked up in the sections that apply to that language. Texts, language and decoder
 * live outside the fixture, so it pins the locale variables before a test and clears texts and
 * decoder after it. Loading resets the language from the environment, so a test that wants a
 * particular language sets it after loading and before the lookup. The later tests load the
 * engine's own resource and a replacement that must pass through a decoder.
 */
#include "foundation/text/localised_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "foundation/text/group_text.h"
#include "platform/system/resources.h"
#include "tests/support/scoped_environment.h"

namespace kve {
namespace {

class LocalisedTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // LC_ALL and LC_MESSAGES take precedence over LANG, so a value inherited from the shell would
    // decide the default language instead of the one set here.
    environment_.Unset("LC_ALL");
    environment_.Unset("LC_MESSAGES");
    environment_.Set("LANG", "en_US.UTF-8");
  }
  void TearDown() override {
    // Neither the texts nor the decoder belongs to the fixture object. A decoder left set would
    // break the compressed resource test, whose first load must fail for want of one.
    FreeLocalisedTexts();
    SetLocalisedTextDecoder(nullptr);
  }

  // Loads the text and looks the key up with that UI language; "<null>" when absent.
  static std::string Lookup(const std::string& text, std::uint32_t language, const char* key) {
    ParseLocalisedTexts(text);
    // The language must be set after parsing, because parsing puts it back to the user default. In
    // the other order the lookups would run as 0x0409, taken from LANG.
    SetUiLanguage(language);
    return Find(key);
  }
  static std::string Find(const char* key) {
    const char* text = FindLocalisedText(key);
    // The marker keeps an absent key apart from a key with an empty value, and keeps a null
    // pointer out of the std::string constructor.
    return text ? text : "<null>";
  }

  testing::ScopedEnvironment environment_;
};

TEST_F(LocalisedTextTest, ASectionWithIdsAppliesOnlyToAnExactMatch) {
  // Ids are hexadecimal and need no leading zero: 411 matches 0x0411. 0x0409 and 0x0809 are both
  // English but distinct ids, and neither matches, so they read the lines before the directive.
  const std::string text =
      "QUIT=Quit?\n"
      "HELLO=Hello\n"
      "@languageid 411\n"
      "QUIT=\xE7\xB5\x82\xE4\xBA\x86\xEF\xBC\x9F\n";
  EXPECT_EQ(Lookup(text, 0x0411, "QUIT"), "\xE7\xB5\x82\xE4\xBA\x86\xEF\xBC\x9F");
  EXPECT_EQ(Lookup(text, 0x0411, "HELLO"), "Hello");  // falls back to the section for all
  EXPECT_EQ(Lookup(text, 0x0409, "QUIT"), "Quit?");
  EXPECT_EQ(Lookup(text, 0x0809, "QUIT"), "Quit?");
  EXPECT_EQ(Lookup(text, 0x0011, "QUIT"), "Quit?");  // the primary language alone is no match
  EXPECT_EQ(Lookup(text, 0x0411, "MISSING"), "<null>");
}

TEST_F(LocalisedTextTest, LanguageIdDirectives) {
  struct Case {
    const char* directive;
    std::uint32_t language;
    bool applies;
  };
  // The directive name matches in any letter case, and blanks, tabs, commas and an equals sign may
  // separate it from its ids. 0 means every language only when it stands alone: after 409 it is
  // one more id, which 0x0411 does not match.
  const Case cases[] = {
      {"@LANGUAGEID 0409, 0411", 0x0409, true},
      {"@LANGUAGEID 0409, 0411", 0x0411, true},
      {"@LANGUAGEID 0409, 0411", 0x0809, false},
      {"@languageid\t411", 0x0411, true},
      {"@LanguageId=0809", 0x0809, true},
      {"@LanguageId=0809", 0x0409, false},
      {"@languageid 409,\t\t411", 0x0411, true},
      {"@languageid 0x411", 0x0411, true},
      {"@languageid 0", 0x0409, true},  // 0 alone: every language
      {"@languageid 0", 0x0411, true},
      {"@languageid 409,0", 0x0411, false},
      {"@languageid", 0x0411, true},  // no ids read as 0
  };
  for (const Case& c : cases) {
    // The base line gives the lookup something to fall back to, so a section that does not apply
    // shows as "base". One that applies comes later in the text and wins over it.
    const std::string text = std::string("K=base\n") + c.directive + "\nK=section\n";
    EXPECT_EQ(Lookup(text, c.language, "K"), c.applies ? "section" : "base")
        << c.directive << " with " << std::hex << c.language;
  }
}

TEST_F(LocalisedTextTest, OtherDirectivesAreIgnored) {
  // A line with an unknown directive is consumed, not stored as a key, and the line after it still
  // applies to the current language.
  const std::string text = "K=base\n@version 2\nK=replaced\n";
  EXPECT_EQ(Lookup(text, 0x0409, "K"), "replaced");
  EXPECT_EQ(Find("version"), "<null>");
  EXPECT_EQ(Find("@version"), "<null>");
}

TEST_F(LocalisedTextTest, KeysAndValues) {
  struct Case {
    const char* line;
    const char* key;
    const char* value;
  };
  // The whole run of blanks, tabs, commas and equals signs after a key is skipped, so "KEY,,= \t
  // x" gives "x". From its first character on, the value is kept as written up to the line end,
  // including later equals signs and trailing blanks; only the carriage return goes. Keys are
  // case-sensitive, and the later of two equal keys wins.
  const Case cases[] = {
      {"KEY=value text, more", "KEY", "value text, more"},
      {"KEY = spaced", "KEY", "spaced"},
      {"KEY,,= \t x", "KEY", "x"},
      {"KEY\tvalue = with = signs", "KEY", "value = with = signs"},
      {"KEY=trailing  ", "KEY", "trailing  "},
      {"   KEY=indented", "KEY", "indented"},
      {"KEY=crlf\r\nNEXT=n", "KEY", "crlf"},
      {"KEY=crlf\r\nNEXT=n", "NEXT", "n"},
      {"KEY", "KEY", ""},
      {"KEY=", "KEY", ""},
      {"KEY\nVALUE", "VALUE", ""},  // a key ends with its line
      {"=odd", "", "odd"},
      {"KEY=1\nKEY=2", "KEY", "2"},
      {"Key=mixed\nKEY=upper", "Key", "mixed"},
      {"Key=mixed\nKEY=upper", "KEY", "upper"},
      {"Key=mixed\nKEY=upper", "key", "<null>"},
      {"SJIS=\x82\xA0\x82\xA2", "SJIS", "\x82\xA0\x82\xA2"},  // kept in its encoding
  };
  for (const Case& c : cases) EXPECT_EQ(Lookup(c.line, 0x0409, c.key), c.value) << c.line;
}

TEST_F(LocalisedTextTest, ACommentDoesNotEndTheSection) {
  const std::string text =
      "@languageid 411\n"
      "A=1\n"
      "  // B=commented out\n"
      "//C=also\n"
      "D=4\n";
  EXPECT_EQ(Lookup(text, 0x0411, "A"), "1");
  // Find goes on with the texts and the language that the Lookup above has set.
  EXPECT_EQ(Find("D"), "4");
  EXPECT_EQ(Find("B"), "<null>");
  EXPECT_EQ(Find("//C"), "<null>");
  // The leading directive turned the empty first section into the Japanese one.
  SetUiLanguage(0x0409);
  EXPECT_EQ(Find("A"), "<null>");
  EXPECT_EQ(Find("D"), "<null>");
}

TEST_F(LocalisedTextTest, TheLastSectionThatHoldsTheKeyWins) {
  // For 0x0411 three sections hold K and the last one wins. The ids "409, 411" never receive a
  // text before the next directive replaces them, so 0x0409 sees only the first line and finds no
  // L.
  const std::string text =
      "K=all\n"
      "@languageid 411\n"
      "K=first japanese\n"
      "@languageid 409, 411\n"
      "@languageid 411\n"  // no texts yet: replaces the ids just given
      "K=second japanese\n"
      "L=only here\n";
  EXPECT_EQ(Lookup(text, 0x0411, "K"), "second japanese");
  EXPECT_EQ(Lookup(text, 0x0409, "K"), "all");
  EXPECT_EQ(Find("L"), "<null>");
}

TEST_F(LocalisedTextTest, IdsBeyondTheLimitAreDropped) {
  std::string ids;
  // Repeated ids are not merged: 1024 copies of 1000 fill the list, and the 409 that follows no
  // longer fits.
  for (int i = 1; i <= 1024; ++i) ids += "1000,";
  const std::string text = "K=base\n@languageid " + ids + "409\nK=section\n";
  EXPECT_EQ(Lookup(text, 0x1000, "K"), "section");
  EXPECT_EQ(Lookup(text, 0x0409, "K"), "base");  // the 1025th id
}

TEST_F(LocalisedTextTest, TheTextEndsAtItsFirstNul) {
  // The length 7 counts "A=1", the NUL and "B=2". Without it the string would already end at the
  // NUL and B would never reach the parser.
  EXPECT_EQ(Lookup(std::string("A=1\0B=2", 7), 0x0409, "A"), "1");
  EXPECT_EQ(Find("B"), "<null>");
}

TEST_F(LocalisedTextTest, LoadingSetsTheUserDefaultLanguage) {
  environment_.Set("LANG", "ja_JP.UTF-8");
  // Set before parsing to show that loading overwrites an earlier choice with the default from
  // LANG.
  SetUiLanguage(0x0409);
  ParseLocalisedTexts("K=v");
  EXPECT_EQ(GetUiLanguage(), 0x0411u);
  EXPECT_EQ(SetUiLanguage(0x0809), 0x0809u);
  EXPECT_EQ(GetUiLanguage(), 0x0809u);
  // 0 selects the user default again, and the call returns the language now in force, not its
  // argument.
  EXPECT_EQ(SetUiLanguage(0), 0x0411u);
}

TEST_F(LocalisedTextTest, ReloadingFreesTheGroupTextsToo) {
  const unsigned char block[] = {1, 0, 0, 0, 'g', 0, 1, 0, 0, 0, 'k', 0, 'v', 0};
  ASSERT_TRUE(LoadGroupTextTable(block, sizeof block));
  // Shows that the block was loaded; otherwise the null after parsing would prove nothing.
  ASSERT_NE(FindGroupText("g", "k"), nullptr);
  // Parsing drops the group table as well, so group texts have to be loaded after the localised
  // texts.
  ParseLocalisedTexts("K=v");
  EXPECT_EQ(FindGroupText("g", "k"), nullptr);
}

// Every key the engine asks for has an English and a Japanese text in the built-in resource.
TEST_F(LocalisedTextTest, TheEngineResourceHoldsEveryKeyInBothLanguages) {
  ASSERT_TRUE(LoadLocalisedTexts());
  EXPECT_EQ(GetUiLanguage(), 0x0409u);
  const char* keys[] = {
      "DIRECT3DINITIALIZINGFAILED",
      "DIRECT3DINITIALIZINGFAILEDDOYOUWANTTOTRYAGAIN",
      "COULDNOTGETTHEDESKTOPRESOLUTION",
      "COULDNOTGETTHEINFORMATIONOFDISPLAYADAPTOR",
      "DISPLAYADAPTORDOESNOTSUPPORTREQUISITEFUNCTION",
      "DISPLAYADAPTORDOESNOTSUPPORTREQUISITEPIXELFORMAT",
      "DISPLAYADAPTORDOESNOTSUPPORTREQUISITESURFACEFORMAT",
      "AREYOUSUREYOUWANTTOQUIT",
      "UNABLETOCREATEFILE",
      "FILESAVINGFAILED",
      "FILEREADINGFAILED",
      "INSTALLATIONFILEISCORRUPTED",
      "PLEASESELECTTHEFOLDER",
  };
  for (const char* key : keys) {
    SetUiLanguage(0x0409);
    const std::string us = Find(key);
    SetUiLanguage(0x0809);
    const std::string gb = Find(key);
    SetUiLanguage(0x0411);
    const std::string ja = Find(key);
    EXPECT_NE(us, "<null>") << key;
    EXPECT_EQ(gb, us) << key;
    EXPECT_NE(ja, "<null>") << key;
    // A Japanese lookup can fall back to a section for all languages, so a text being found does
    // not prove a translation. Being different from the English one does.
    EXPECT_NE(ja, us) << key;
  }
  // The installer formats this one with the part's name.
  for (std::uint32_t language : {0x0409u, 0x0411u}) {
    SetUiLanguage(language);
    const std::string format = Find("INSTALLATIONFILEISCORRUPTED");
    EXPECT_NE(format.find("%s"), std::string::npos);
    // The first and the last percent sign being the same one means there is a single conversion. A
    // second would make the formatting read an argument that is not passed.
    EXPECT_EQ(format.find('%'), format.rfind('%'));
  }
  EXPECT_EQ(Find("MAINMESSAGE"), "<null>");
}

TEST_F(LocalisedTextTest, ACompressedResourceGoesThroughTheDecoder) {
  static const unsigned char container[] = "DSC FORMAT 1.00\0K=ignored";
  const platform::ResourceRegistration replacement("TEXT", 131, container, sizeof container);

  EXPECT_FALSE(LoadLocalisedTexts());  // no decoder yet: as if missing
  // The built-in resource has this key, so its absence shows that the failed load did not fall
  // back to the built-in texts.
  EXPECT_EQ(Find("AREYOUSUREYOUWANTTOQUIT"), "<null>");

  SetLocalisedTextDecoder([](std::span<const unsigned char> bytes) -> std::optional<std::string> {
    // The size is 26: 15 characters, a NUL, 9 characters and the literal's closing NUL. The
    // decoder must get the whole resource, not a string cut at the first NUL.
    if (bytes.size() != sizeof container) return std::nullopt;
    return "K=decoded";
  });
  ASSERT_TRUE(LoadLocalisedTexts());
  EXPECT_EQ(Find("K"), "decoded");

  SetLocalisedTextDecoder(
      [](std::span<const unsigned char>) -> std::optional<std::string> { return std::nullopt; });
  // A failed load also discards the texts of the load before it: K no longer reads "decoded".
  EXPECT_FALSE(LoadLocalisedTexts());
  EXPECT_EQ(Find("K"), "<null>");
}

}  // namespace
}  // namespace kve
