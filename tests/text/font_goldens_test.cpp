// Goldens of the Japanese faces found through fontconfig: the IPA faces that stand in for the
// faces games name, rasterised in both modes. The pixels are FreeType's and the font's: the
// recorded values hold for FreeType 2.12.1 with fonts-ipafont-gothic 00303 (ipag.ttf of MD5
// a30bfdf4ccba9161e6b0cc1be21e2137) and are skipped with any other.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/fonts/font.h"
#include "platform/fonts/font_catalog.h"
#include "tests/text/file_digest.h"
#include "tests/text/font_test_support.h"
#include "text/fonts/font_dx.h"
#include "text/fonts/rendering_settings.h"

namespace kve::fonts {
namespace {

// The expected values depend on the rasteriser build and on the exact outlines of the font file,
// so the version and the digest are checked together before any test of this fixture runs.
constexpr const char* kFreeTypeVersion = "2.12.1";
constexpr const char* kGothicFile = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
constexpr const char* kGothicDigest = "a30bfdf4ccba9161e6b0cc1be21e2137";

using testing::FileDigest;

// 64-bit FNV-1a over the cell. Each byte is xored in before the multiplication, which wraps modulo
// 2^64, so the result depends on the position of a value as well as on the value itself.
std::uint64_t CellHash(const CFontDx& font, const GlyphRecord& glyph) {
  std::uint64_t hash = 0xCBF29CE484222325;
  // The loop covers the full pitch and height, not just the columns from left to right. Stray ink
  // outside the glyph's box therefore changes the hash, and so does a different cell size.
  for (std::int32_t i = 0; i < font.GetGlyphPitch() * font.GetCellHeight(); ++i) {
    hash = (hash ^ glyph.pixels[i]) * 0x100000001B3;
  }
  return hash;
}

class FontGoldensTest : public testing::FontTest {
 protected:
  // The base set-up runs first. GTEST_SKIP then returns from SetUp and GoogleTest leaves out the
  // test body, so the glyph index test is skipped along with the pixel comparison.
  void SetUp() override {
    FontTest::SetUp();
    // The font file is read and digested only when the engine version already matches.
    if (platform::FontEngineVersion() != kFreeTypeVersion ||
        FileDigest(kGothicFile) != kGothicDigest) {
      GTEST_SKIP() << "goldens recorded with FreeType " << kFreeTypeVersion << " and "
                   << kGothicFile << " of MD5 " << kGothicDigest << "; here FreeType "
                   << platform::FontEngineVersion();
    }
  }
};

// Glyph index 0 is the missing-glyph box of a font, so a non-zero index shows that the matched
// font really covers the character.
TEST_F(FontGoldensTest, JapaneseCharactersHaveRealGlyphs) {
  for (const char16_t* face : {u"MS Gothic", u"ＭＳ 明朝", u"Segoe UI"}) {
    platform::FontRequest request;
    request.face = face;
    request.height = 24;
    request.charset = 128;
    const auto font = platform::Font::Create(request);
    // A fatal check: it leaves the test before the null font would be dereferenced below.
    ASSERT_NE(font, nullptr);
    for (char32_t code : {U'漢', U'か', U'。'}) EXPECT_NE(font->GlyphIndex(code), 0u);
  }
}

// The first three fields say what was drawn, the others what came out. The floats are compared
// exactly, which works because nine significant digits are enough to identify any float:
// 21.6679688f reads back as 21.66796875, or 21 + 171/256.
struct Golden {
  bool outline;
  std::int32_t size;
  std::uint32_t code;
  std::int32_t left;
  std::int32_t right;
  float a;
  float b;
  float c;
  std::uint64_t hash;
};

// "漢か。Ag" at sizes 16, 24 and 32 in text-out mode (level 1) and in outline mode (level 1).
const Golden kGoldens[] = {
    {false, 16, 0x6F22, 0, 14, 0.75f, 14.4453125f, 0.8046875f, 0xCCDAB89D20748653},
    {false, 16, 0x304B, 1, 15, 1.6484375f, 13.5546875f, 0.796875f, 0xCB43EB353DB94DAB},
    {false, 16, 0x3002, 0, 4, 0.765625f, 4.2578125f, 10.9765625f, 0x98A5AE4639622ABC},
    {false, 16, 0x41, 0, 7, 0.3359375f, 7.328125f, 0.3359375f, 0x1BF0A81CB1CED7E5},
    {false, 16, 0x67, 0, 6, 0.796875f, 6.046875f, 1.15625f, 0x2222214B776018AB},
    {false, 24, 0x6F22, 1, 22, 1.125f, 21.6679688f, 1.20703125f, 0x28E1DAFD1AF212A5},
    {false, 24, 0x304B, 2, 22, 2.47265625f, 20.3320312f, 1.1953125f, 0xB5C7A4B9C1310FEE},
    {false, 24, 0x3002, 1, 7, 1.1484375f, 6.38671875f, 16.4648438f, 0x2E9D2C1AFA808332},
    {false, 24, 0x41, 0, 11, 0.50390625f, 10.9921875f, 0.50390625f, 0x12110D7DFDC0672B},
    {false, 24, 0x67, 1, 10, 1.1953125f, 9.0703125f, 1.734375f, 0xD5F579AAFF12F10D},
    {false, 32, 0x6F22, 1, 30, 1.5f, 28.890625f, 1.609375f, 0xFF1BCAED3E8F98D8},
    {false, 32, 0x304B, 3, 30, 3.296875f, 27.109375f, 1.59375f, 0x6FC5CC8FF9611727},
    {false, 32, 0x3002, 1, 9, 1.53125f, 8.515625f, 21.953125f, 0xA53A54DAACCBB86C},
    {false, 32, 0x41, 0, 15, 0.671875f, 14.65625f, 0.671875f, 0x7156689085DA37B7},
    {false, 32, 0x67, 1, 13, 1.59375f, 12.09375f, 2.3125f, 0x9FCB2D2FA8314B68},
    {true, 16, 0x6F22, 0, 14, 0.75f, 14.453125f, 0.796875f, 0x8B98CAFAC13C45AB},
    {true, 16, 0x304B, 0, 14, 1.65625f, 13.546875f, 0.796875f, 0xB02EF9428D240ABD},
    {true, 16, 0x3002, 0, 4, 0.765625f, 4.265625f, 10.96875f, 0x3E575D70D840B496},
    {true, 16, 0x41, 0, 7, 0.34375f, 7.328125f, 0.328125f, 0x451A2AB8FBCCCFC5},
    {true, 16, 0x67, 0, 6, 0.796875f, 6.046875f, 1.15625f, 0x4677248FE2E3F435},
    {true, 24, 0x6F22, 0, 21, 1.125f, 21.671875f, 1.203125f, 0x2FE41ED913A62B5A},
    {true, 24, 0x304B, 0, 20, 2.46875f, 20.34375f, 1.1875f, 0x93BA3513A0ABDDB4},
    {true, 24, 0x3002, 0, 6, 1.15625f, 6.375f, 16.46875f, 0x2FFC656E76823A73},
    {true, 24, 0x41, 0, 11, 0.5f, 11.0f, 0.5f, 0x7FA99771A8E81DEB},
    {true, 24, 0x67, 0, 9, 1.203125f, 9.0625f, 1.734375f, 0x6C2BAB34164A40AE},
    {true, 32, 0x6F22, 0, 29, 1.5f, 28.890625f, 1.609375f, 0x71D8274D348AA0EF},
    {true, 32, 0x304B, 0, 27, 3.296875f, 27.109375f, 1.59375f, 0x36F4DA856B12B358},
    {true, 32, 0x3002, 0, 8, 1.53125f, 8.515625f, 21.953125f, 0x664AD988B83A8857},
    {true, 32, 0x41, 0, 15, 0.671875f, 14.65625f, 0.671875f, 0x8F7D29A4631A9B33},
    {true, 32, 0x67, 0, 12, 1.59375f, 12.09375f, 2.3125f, 0x70D589C090E859E5},
};

// The table is walked by position, so its order must match these loops: mode, then size, then
// character, giving 2 x 3 x 5 = 30 rows. For example, U+304B at size 24 in text-out mode is row 0
// + 5 + 1 = 6.
TEST_F(FontGoldensTest, FixedStringInBothModes) {
  std::string recorded;
  std::size_t index = 0;
  for (bool outline : {false, true}) {
    // Nothing in this test switches anti-aliasing back on, so the text-out pass has to come first.
    // The switch also has to precede Create, because the fonts are made under the mode then in
    // force.
    if (outline) DisableAntiAlias();
    for (std::int32_t size : {16, 24, 32}) {
      CFontDx font;
      ASSERT_EQ(font.Create("MS Gothic", size, 100, 0, 0, nullptr, 8, true), 0u);
      // Going through a string object leaves out the literal's terminating zero, which would
      // otherwise be drawn as a sixth character.
      for (char32_t code : std::u32string(U"漢か。Ag")) {
        GlyphRecord glyph;
        font.GetGlyph(&glyph, code);
        char row[200];
        std::snprintf(
            row, sizeof row, "    {%s, %d, 0x%X, %d, %d, %.9gf, %.9gf, %.9gf, 0x%016llX},\n",
            outline ? "true" : "false", size, static_cast<unsigned>(code), glyph.left, glyph.right,
            glyph.a, glyph.b, glyph.c, static_cast<unsigned long long>(CellHash(font, glyph)));
        recorded += row;
        // Running past the table's end gives null, which the condition below tests before it reads
        // any field. Mode, size and code are compared too, so a misplaced row fails instead of
        // being measured against another character.
        const Golden* golden = index < std::size(kGoldens) ? &kGoldens[index] : nullptr;
        ++index;
        if (golden == nullptr || golden->outline != outline || golden->size != size ||
            golden->code != code || golden->left != glyph.left || golden->right != glyph.right ||
            golden->a != glyph.a || golden->b != glyph.b || golden->c != glyph.c ||
            golden->hash != CellHash(font, glyph)) {
          // This failure is not fatal, so one run reports every differing row.
          ADD_FAILURE() << "differs from its golden: " << row;
        }
      }
    }
  }
  // Prints all rows, including those that matched, so the new results can be seen as a whole.
  if (HasFailure()) std::printf("Rasterised:\n%s", recorded.c_str());
}

}  // namespace
}  // namespace kve::fonts
