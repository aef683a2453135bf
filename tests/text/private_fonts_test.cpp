// Fonts that a game installs from its data folder or its archives.
#include "text/fonts/private_fonts.h"

#include <gtest/gtest.h>

#include "foundation/archives/archive_chain.h"
#include "platform/fonts/font_catalog.h"
#include "tests/foundation/archive_test_support.h"
#include "tests/foundation/file_services_test_support.h"
#include "tests/text/font_test_support.h"
#include "text/fonts/font_table.h"
#include "tools/dsc_encoder.h"

namespace kve::fonts {
namespace {

using tools::SampleFontSpec;
using tools::WriteTrueTypeFont;

// Installs generated fonts from a data folder and from an archive, then checks the result code,
// whether the platform finds the family and how many fonts the registry holds. The registry is an
// engine object, so it can be used only between Build and Destroy, and the fixture unloads the
// fonts before it destroys the objects. A load returns 0 both when it installs a font and when the
// same font is already there, which is why the tests look at the registry size as well.
std::string FontBytes(const std::string& family) {
  const auto bytes = WriteTrueTypeFont(SampleFontSpec(family));
  return std::string(bytes.begin(), bytes.end());
}

// Looks a font up by the family name inside its data, which the tests keep different from the file
// name.
bool Installed(const char16_t* family) {
  return platform::FindFontFamily(family, platform::kDefaultCharset).has_value();
}

std::size_t RegistrySize() {
  return EngineObjects::Instance()
      .Get<PrivateFontRegistry>(EngineObject::kPrivateFonts)
      ->fonts.size();
}

// A container that says it decodes to more bytes than its data gives.
std::string ShortContainer(const std::string& data) {
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(data.data()),
                                            data.size());
  const auto tokens = tools::DscFindTokens(bytes);
  // The code lengths are built from how often each symbol occurs, so the tokens must be found and
  // counted before the container is written.
  std::array<std::uint64_t, 512> counts{};
  for (const tools::DscToken& token : tokens) ++counts[token.symbol];
  // The tokens describe the data in full, but the stated size is 64 bytes larger, so decoding ends
  // 64 bytes early.
  const auto container =
      tools::DscWriteContainer(tools::DscBuildCodeLengths(counts, tools::kDscEncoderMaxCodeLength),
                               tokens, static_cast<std::uint32_t>(data.size() + 64), 7);
  return std::string(container.begin(), container.end());
}

class PrivateFontsTest : public testing::GameFolders {
 protected:
  void SetUp() override {
    GameFolders::SetUp();
    EngineObjects& objects = EngineObjects::Instance();
    // Both types have to be registered before Build, which creates the objects.
    objects.Register<FontTable>(EngineObject::kFontTable);
    objects.Register<PrivateFontRegistry>(EngineObject::kPrivateFonts);
    ASSERT_TRUE(objects.Build());
  }
  void TearDown() override {
    UnloadPrivateFonts();
    EngineObjects::Instance().Destroy();
    GameFolders::TearDown();
  }
};

TEST_F(PrivateFontsTest, FromTheDataFolderOnce) {
  data.Write("fonts/Plain.ttf", FontBytes("KVE Plain File"));
  EXPECT_EQ(LoadPrivateFont(nullptr, "fonts\\Plain.ttf"), 0u);
  EXPECT_TRUE(Installed(u"KVE Plain File"));
  // Differs from the first name in letter case alone, so a registry size of 1 shows that the key
  // ignores case.
  EXPECT_EQ(LoadPrivateFont(nullptr, "FONTS\\plain.TTF"), 0u);  // the same key: nothing loaded
  EXPECT_EQ(RegistrySize(), 1u);

  // Resetting the fonts also takes the private ones out of the platform and empties the registry.
  ResetFonts(0);
  EXPECT_FALSE(Installed(u"KVE Plain File"));
  EXPECT_EQ(RegistrySize(), 0u);
  EXPECT_STREQ(GetFontFaceName(0), "MS Gothic");
}

TEST_F(PrivateFontsTest, FromAnArchive) {
  // One good font and three entries that fail in different ways: bytes that are no font, no bytes,
  // and a container that decodes short.
  testing::WriteTestArchive(data, "fonts.arc", tools::ArchiveFormat::kArc20,
                            {{"archived.ttf", FontBytes("KVE Archived")},
                             {"garbage.ttf", std::string(400, '\x5A')},
                             {"empty.ttf", ""},
                             {"short.ttf", ShortContainer(FontBytes("KVE Short"))}});
  EXPECT_EQ(LoadPrivateFont("fonts.arc", "archived.ttf"), 0u);
  EXPECT_TRUE(Installed(u"KVE Archived"));
  EXPECT_EQ(LoadPrivateFont("fonts.arc", "archived.ttf"), 0u);
  EXPECT_EQ(RegistrySize(), 1u);

  // The same missing name gives different results: an archive without the entry reports missing
  // data, while a loose file that is not there is reported as refused. The archive itself, loaded
  // as a loose file, exists but is no font and is refused too.
  struct Case {
    const char* archive;
    const char* name;
    std::uint32_t result;
  } cases[] = {
      {"fonts.arc", "missing.ttf", kFontDataMissing},
      {"fonts.arc", "empty.ttf", kFontDataMissing},
      {"fonts.arc", "garbage.ttf", kFontRefused},
      {"fonts.arc", "short.ttf", kFontDataShort},
      {nullptr, "missing.ttf", kFontRefused},
      {nullptr, "fonts.arc", kFontRefused},
      {nullptr, "", kFontDataMissing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LoadPrivateFont(c.archive, c.name), c.result);
  }
  // None of the failed loads leaves an entry behind; the one left is the archived font.
  EXPECT_EQ(RegistrySize(), 1u);
  EXPECT_FALSE(Installed(u"KVE Short"));

  UnloadPrivateFonts();
  EXPECT_FALSE(Installed(u"KVE Archived"));
}

TEST_F(PrivateFontsTest, NamesOutsideTheDataFolderAreRefused) {
  testing::TempFolder outside;
  // A valid font, so a failure below comes from the name and not from the contents.
  outside.Write("outside.ttf", FontBytes("KVE Outside"));
  data.Write("sub/inside.ttf", FontBytes("KVE Inside"));
  const std::string absolute = outside.EnginePath() + "outside.ttf";
  // The third name would resolve to a file inside the data folder and is still turned down: a
  // parent step is not resolved first.
  for (const std::string& name :
       {absolute, std::string("..\\outside.ttf"), std::string("sub\\..\\sub\\inside.ttf"),
        std::string("sub/../../outside.ttf"), std::string("Z:outside.ttf")}) {
    SCOPED_TRACE(name);
    // A missing loose file gives kFontRefused, so this other code shows that the name itself was
    // rejected.
    EXPECT_EQ(LoadPrivateFont(nullptr, name.c_str()), kFontDataMissing);
  }
  EXPECT_FALSE(Installed(u"KVE Outside"));
  // The same inside file loads under its plain name, which proves that the file was good all
  // along.
  EXPECT_EQ(LoadPrivateFont(nullptr, "sub\\inside.ttf"), 0u);
}

}  // namespace
}  // namespace kve::fonts
