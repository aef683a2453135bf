// Face settings, charset detection, the family list and the font table.
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/text/text_mode.h"
#include "tests/support/scoped_environment.h"
#include "tests/text/font_test_support.h"
#include "text/fonts/face_settings.h"
#include "text/fonts/font_families.h"
#include "text/fonts/font_table.h"

namespace kve::fonts {
namespace {

using testing::FontTest;
using testing::InTextCodePage;
using testing::ScopedPrivateFont;
using tools::SampleFontSpec;
using tools::WriteTrueTypeFont;

// Settings, fallback and font table are reached through free functions and shared by the whole
// process. The tests below count on starting without records and with an empty table.
class FontServicesTest : public FontTest {};

TEST_F(FontServicesTest, SettingsRecordsAndTheDefaultFallback) {
  EXPECT_EQ(GetFaceSettings("Face"), nullptr);
  EXPECT_EQ(GetFallbackFace("Face"), "Segoe UI");
  SetFallbackFace(nullptr, "Other Default");
  EXPECT_EQ(GetFallbackFace("Face"), "Other Default");

  // Both calls fill the same record, each leaving the other's field alone. The charset, set by
  // neither, stays at the value that asks for detection.
  SetFallbackFace("Face", "Face Fallback");
  SetFaceAlias("Face", "Face Alias");
  const FaceSettings* settings = GetFaceSettings("Face");
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->alias, "Face Alias");
  EXPECT_EQ(settings->fallback, "Face Fallback");
  EXPECT_EQ(settings->charset, kDetectCharset);
  EXPECT_EQ(GetFallbackFace("Face"), "Face Fallback");

  SetFaceCharset("Charset Face", 136);
  EXPECT_EQ(GetFaceSettings("Charset Face")->charset, 136u);
  EXPECT_FALSE(GetFaceSettings("Charset Face")->alias);
  // A newer record of the same face comes first.
  AddFaceSettings("Face", nullptr, "Newer", 0);
  EXPECT_EQ(GetFallbackFace("Face"), "Newer");

  // Freeing the records also undoes the changed default, which goes back to the built-in face.
  FreeFaceSettings();
  EXPECT_EQ(GetFaceSettings("Face"), nullptr);
  EXPECT_EQ(GetFallbackFace("Face"), "Segoe UI");
}

// A charset set for a face wins over detection, and detection looks at the font that is found. A
// face that is not found, or one that covers no language, gives 1.
TEST_F(FontServicesTest, CharsetAndPitchOfFaces) {
  auto big5 = SampleFontSpec("KVE Big5");
  // The Latin sample glyphs are removed, so only the ideograph ranges and the code page bit are
  // left to identify the font.
  big5.glyphs.clear();
  big5.coverage = {{0x4E00, 0x9FFF}, {0xFA0C, 0xFA0D}};
  big5.code_pages = 1u << 20;
  // A named object, so the font stays registered while the cases below look it up.
  ScopedPrivateFont big5_font(WriteTrueTypeFont(big5));
  ASSERT_TRUE(big5_font.ok());

  struct Case {
    const char* face;
    std::uint32_t charset;
  } cases[] = {
      {"KVE Big5", 136},  {"No Such Face", 1}, {"MS Gothic", 128}, {"Segoe UI", 0},
      {"IPAGothic", 128}, {"DejaVu Sans", 0},  {"KVE Sample", 1},  // covers no language
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.face);
    EXPECT_EQ(GetFaceCharset(c.face), c.charset);
  }
  SetFaceCharset("No Such Face", 134);
  EXPECT_EQ(GetFaceCharset("No Such Face"), 134u);
  // Storing the detect value hands the face back to detection, and the answer is 1 again.
  SetFaceCharset("No Such Face", kDetectCharset);
  EXPECT_EQ(GetFaceCharset("No Such Face"), 1u);

  // Pitch 1 stands for a fixed-width face and 2 for a proportional one, as IPAGothic and
  // IPAPGothic show. An unknown face is reported by the return value of 0.
  std::uint32_t pitch = 0;
  EXPECT_EQ(GetFacePitchAndFamily(&pitch, "IPAGothic"), 1u);
  EXPECT_EQ(pitch, 1u);
  EXPECT_EQ(GetFacePitchAndFamily(&pitch, "IPAPGothic"), 1u);
  EXPECT_EQ(pitch, 2u);
  EXPECT_EQ(GetFacePitchAndFamily(&pitch, "Segoe UI"), 1u);
  EXPECT_EQ(pitch, 2u);
  EXPECT_EQ(GetFacePitchAndFamily(&pitch, "No Such Face"), 0u);
}

// The names lie one after another, each with its terminating zero: "AB", 0, "C", 0 is read at
// offsets 0 and 3. The count must be the one returned for this buffer, since nothing else stops
// the loop.
std::vector<std::string> SplitNames(const std::vector<char>& buffer, std::uint32_t count) {
  std::vector<std::string> names;
  const char* p = buffer.data();
  for (std::uint32_t i = 0; i < count; ++i) {
    names.emplace_back(p);
    p += names.back().size() + 1;
  }
  return names;
}

// The return value has two meanings: with a null buffer it is the number of bytes needed, with a
// real one the number of names written.
TEST_F(FontServicesTest, EnumerationSizesItsBufferExactly) {
  const std::uint32_t bytes = EnumFontFaces(nullptr, 0, 128);
  // Also protects the code below, where bytes - 1 would wrap around for an empty list.
  ASSERT_GT(bytes, 0u);
  // Eight spare bytes after the announced size show any write beyond it.
  std::vector<char> buffer(bytes + 8, '#');
  const std::uint32_t count = EnumFontFaces(buffer.data(), bytes, 128);
  const std::vector<std::string> names = SplitNames(buffer, count);
  EXPECT_EQ(names, ListFontFaces(128));
  std::size_t used = 0;
  for (const std::string& name : names) used += name.size() + 1;
  EXPECT_EQ(used, bytes);
  EXPECT_EQ(std::string(buffer.data() + bytes, 8), "########");

  // A buffer that became too small takes what fits and not a byte more.
  std::vector<char> small(bytes, '#');
  // One byte short, the last name no longer fits with its terminator. It is left out whole instead
  // of being cut.
  const std::uint32_t fitted = EnumFontFaces(small.data(), bytes - 1, 128);
  EXPECT_EQ(fitted, count - 1);
  EXPECT_EQ(small[bytes - 1], '#');
}

TEST_F(FontServicesTest, DefaultFacesAppearForShiftJis) {
  for (const char* locale : {"en_US.UTF-8", "ja_JP.UTF-8"}) {
    SCOPED_TRACE(locale);
    // Created inside the loop, so each locale is undone before the next one is set.
    testing::ScopedEnvironment environment;
    environment.Set("LC_ALL", locale);
    const std::vector<std::string> names = ListFontFaces(128);
    for (std::u16string_view face : {DefaultGothicFace(), DefaultMinchoFace()}) {
      // The copy supplies the terminating zero that a string view does not promise.
      const std::string text = InTextCodePage(std::u16string(face).c_str());
      // Exactly one: a default that is also found among the installed families must not be listed
      // twice.
      EXPECT_EQ(std::count(names.begin(), names.end(), text), 1) << text;
    }
  }
}

TEST_F(FontServicesTest, NamesComeInTheTextCodePage) {
  testing::ScopedEnvironment environment;
  environment.Set("LC_ALL", "ja_JP.UTF-8");
  const auto contains = [](const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  // Mode 0 returns names in Shift-JIS, two bytes for each of the four kana, and mode 1 in UTF-8,
  // three bytes each. The Japanese locale is set first so that the family appears under its
  // Japanese name.
  ASSERT_TRUE(SetTextMode(0));
  EXPECT_TRUE(contains(ListFontFaces(128), "IPA\x83\x53\x83\x56\x83\x62\x83\x4E"));  // IPAゴシック
  ASSERT_TRUE(SetTextMode(1));
  EXPECT_TRUE(contains(ListFontFaces(128), "IPAゴシック"));
  // The text mode is global, so it is put back to 0.
  SetTextMode(0);
}

TEST_F(FontServicesTest, FontTableKeepsNumbersAndResets) {
  EXPECT_EQ(GetFontFaceName(0), nullptr);
  ResetFonts(0);
  ASSERT_NE(GetFontFaceName(0), nullptr);
  EXPECT_STREQ(GetFontFaceName(0), "MS Gothic");
  EXPECT_STREQ(GetFontFaceName(1), "MS Mincho");
  EXPECT_EQ(GetFontFaceName(2), nullptr);
  EXPECT_EQ(GetFontFaceName(-1), nullptr);

  // The two defaults hold numbers 0 and 1, so the first face added gets 2.
  EXPECT_EQ(AddFontFace("KVE Sample", 4), 2u);
  // A face already in the table keeps its number but takes the charset of its kind.
  EXPECT_EQ(AddFontFace("KVE Sample", 3), 2u);
  EXPECT_EQ(GetFaceCharset("KVE Sample"), 136u);
  // Adding a default again returns its old number and adds no entry, so the next new face gets 3.
  EXPECT_EQ(AddFontFace("MS Gothic", 0), 0u);
  EXPECT_EQ(GetFaceCharset("MS Gothic"), 128u);
  // The same UTF-16 name in the other encoding is the same face.
  const std::string sjis = "IPA\x83\x53\x83\x56\x83\x62\x83\x4E";
  EXPECT_EQ(AddFontFace(sjis.c_str(), 4), 3u);
  EXPECT_EQ(AddFontFace("IPAゴシック", 4), 3u);

  // Clearing the table also drops the face settings, including the charset stored with the added
  // face.
  ClearFontTable();
  EXPECT_EQ(GetFontFaceName(0), nullptr);
  EXPECT_EQ(GetFaceSettings("KVE Sample"), nullptr);
  ResetFonts(0);
  EXPECT_STREQ(GetFontFaceName(0), "MS Gothic");
  EXPECT_EQ(GetFontFaceName(2), nullptr);
}

// The default names are chosen when the table is reset, so the locale has to be set before that
// call.
TEST_F(FontServicesTest, JapaneseUserInterfaceNamesTheDefaultsInJapanese) {
  testing::ScopedEnvironment environment;
  environment.Set("LC_ALL", "ja_JP.UTF-8");
  ResetFonts(0);
  EXPECT_EQ(GetFontFaceName(0), InTextCodePage(u"ＭＳ ゴシック"));
  EXPECT_EQ(GetFontFaceName(1), InTextCodePage(u"ＭＳ 明朝"));
}

}  // namespace
}  // namespace kve::fonts
