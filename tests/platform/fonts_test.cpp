// The fonts module: faces found by name and character set (our aliases included), metrics and
// renderings of fonts made by our own generator, private fonts from files and bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/fonts/font.h"
#include "platform/fonts/font_catalog.h"
#include "tests/support/scoped_private_font.h"
#include "tests/support/temp_folder.h"
#include "tools/truetype_writer.h"

namespace kve::platform {
namespace {

using kve::tools::SampleFontSpec;
using kve::tools::WriteTrueTypeFont;

// A generated font installed for the test's life.
class InstalledFont : public testing::ScopedPrivateFont {
 public:
  // Building the font can fail to install it, so tests check ok() before they ask for the face.
  explicit InstalledFont(const kve::tools::TestFontSpec& spec)
      : ScopedPrivateFont(WriteTrueTypeFont(spec)) {}
};

// A positive height is that of the whole cell, a negative one that of the em. Width 0 keeps the
// natural proportions of the face.
std::unique_ptr<Font> MakeFont(std::u16string face, std::int32_t height, std::int32_t width = 0,
                               std::int32_t weight = 400, bool italic = false) {
  FontRequest request;
  request.face = std::move(face);
  request.height = height;
  request.width = width;
  request.weight = weight;
  request.italic = italic;
  request.charset = kAnsiCharset;
  return Font::Create(request);
}

// Left, top, right and bottom. It is far larger than the sample text drawn with it, so nothing is
// clipped and the image shows the true bounds of the ink.
constexpr PixelWindow kEverywhere{-1000, -1000, 1000, 1000};

// Looks at the names held by the opened font itself, not at the name asked for, so a face that the
// system substituted is noticed. A font without outline names has no family.
bool HasFamily(const Font& font, std::u16string_view name) {
  const auto names = font.OutlineNames();
  return names && std::find(names->family_names.begin(), names->family_names.end(), name) !=
                      names->family_names.end();
}

TEST(FontsTest, OurAliasesResolveToTheFreeFaces) {
  // Without fonts none of the cases below could mean anything, so the test stops here.
  ASSERT_TRUE(FontsAvailable());
  struct Case {
    std::u16string alias;
    std::u16string family;
    std::u16string second;
  };
  const Case cases[] = {
      {u"MS Gothic", u"IPAGothic", u"Noto Sans CJK JP"},
      {u"ＭＳ ゴシック", u"IPAGothic", u"Noto Sans CJK JP"},
      {u"MS Mincho", u"IPAMincho", u"Noto Serif CJK JP"},
      {u"ＭＳ 明朝", u"IPAMincho", u"Noto Serif CJK JP"},
      {u"Segoe UI", u"IPAPGothic", u"DejaVu Sans"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.alias.begin(), c.alias.end()));
    // The order of the targets matters: the first one is preferred, and it is the one the created
    // font must turn out to be.
    EXPECT_EQ(FaceAliasTargets(c.alias), (std::vector<std::u16string>{c.family, c.second}));
    auto font = MakeFont(c.alias, 32);
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(HasFamily(*font, c.family));
  }
  // A face our file does not name has no alias, however the system substitutes it.
  EXPECT_TRUE(FaceAliasTargets(u"No Such Face").empty());
  EXPECT_TRUE(FaceAliasTargets(u"IPAGothic").empty());
}

TEST(FontsTest, StandInsCountUnderTheirCharsetsOnly) {
  EXPECT_EQ(FindFontFamily(u"MS Gothic", kShiftJisCharset), FontPitch::kFixed);
  EXPECT_EQ(FindFontFamily(u"ＭＳ 明朝", kAnsiCharset), FontPitch::kFixed);
  EXPECT_EQ(FindFontFamily(u"Segoe UI", kAnsiCharset), FontPitch::kVariable);
  // The charsets of an alias are its own and not those of its target: "Segoe UI" leads to
  // IPAPGothic, which does count for Shift-JIS below.
  EXPECT_FALSE(FindFontFamily(u"Segoe UI", kShiftJisCharset));
  EXPECT_FALSE(FindFontFamily(u"MS Gothic", kBig5Charset));
  // Real families by any of their names.
  EXPECT_EQ(FindFontFamily(u"IPAゴシック", kShiftJisCharset), FontPitch::kFixed);
  EXPECT_EQ(FindFontFamily(u"IPAPGothic", kShiftJisCharset), FontPitch::kVariable);
  EXPECT_FALSE(FindFontFamily(u"No Such Face", kAnsiCharset));
  const auto japanese = ListFontFamilies(kShiftJisCharset);
  for (std::u16string_view name : {u"MS Gothic", u"ＭＳ ゴシック", u"MS Mincho", u"ＭＳ 明朝"}) {
    // Exactly one entry each, so neither the spelling in Latin letters nor the full-width one is
    // missing or listed twice.
    EXPECT_EQ(std::count_if(japanese.begin(), japanese.end(),
                            [&](const FontFamily& f) { return f.name == name; }),
              1);
  }
  EXPECT_TRUE(
      std::is_sorted(japanese.begin(), japanese.end(),
                     [](const FontFamily& a, const FontFamily& b) { return a.name < b.name; }));
}

TEST(FontsTest, GeneratedFontMetricsAndRenderings) {
  InstalledFont installed(SampleFontSpec("KVE Platform Sample"));
  ASSERT_TRUE(installed.ok());
  // Cell height 64 at 1024 units: 16 units a pixel; ascent 56, descent 8.
  auto font = MakeFont(u"KVE Platform Sample", 64);
  ASSERT_NE(font, nullptr);
  EXPECT_TRUE(HasFamily(*font, u"KVE Platform Sample"));
  EXPECT_EQ(font->Ascent(), 56);
  EXPECT_EQ(font->Descent(), 8);

  // The space before, the ink and the space after add up to the advance: 8 + 16 + 8 = 32 pixels.
  const AbcWidths a = font->GetAbcWidths(U'a');
  EXPECT_FLOAT_EQ(a.a, 8);
  EXPECT_FLOAT_EQ(a.b, 16);
  EXPECT_FLOAT_EQ(a.c, 8);
  // Two advances of 32 leave 64 for the ideographic space, a full cell's width.
  EXPECT_EQ(font->GetTextExtent(U"a\u3000a"), 128);

  const BitImage image = font->DrawText(U"ab", kEverywhere);
  // 'a' at x 8..23, y 24..55; 'b' one advance (32) on at x 36..59, y 8..55.
  EXPECT_EQ(image.left, 8);
  EXPECT_EQ(image.top, 8);
  // The image is trimmed to the ink of both letters: x 8 to 59 gives 52 columns and y 8 to 55
  // gives 48 rows.
  EXPECT_EQ(image.width, 52u);
  EXPECT_EQ(image.height, 48u);
  // Inked() counts from the image's corner, not from the text's origin. 'a' starts at y 24 and the
  // image at y 8, so its first row is 16; 'b' starts at x 36, which is column 28.
  EXPECT_FALSE(image.Inked(0, 15));   // above 'a'
  EXPECT_TRUE(image.Inked(0, 16));    // 'a' top-left
  EXPECT_TRUE(image.Inked(15, 47));   // 'a' bottom-right
  EXPECT_FALSE(image.Inked(16, 47));  // the gap
  EXPECT_TRUE(image.Inked(28, 0));    // 'b' top-left
  EXPECT_TRUE(image.Inked(51, 47));

  // A window keeps exactly the pixels within it.
  const BitImage part = font->DrawText(U"ab", {20, 30, 40, 60});
  EXPECT_EQ(part.left, 20);
  EXPECT_EQ(part.top, 30);
  // The ink ends at y 55, so the loop stops there and not at the window's bottom of 60. That keeps
  // every lookup in the full image within its bounds.
  for (std::int32_t y = 30; y < 56; ++y) {
    for (std::int32_t x = 20; x < 40; ++x) {
      // The part may be smaller than its window, as it can be trimmed to the ink. A pixel outside
      // it counts as blank and is never looked up.
      const bool inside = x >= part.left && x < part.left + static_cast<std::int32_t>(part.width) &&
                          y >= part.top && y < part.top + static_cast<std::int32_t>(part.height);
      const bool inked = inside && part.Inked(x - part.left, y - part.top);
      ASSERT_EQ(inked, image.Inked(x - image.left, y - image.top)) << x << "," << y;
    }
  }

  const GreyGlyph grey = font->GetGreyGlyph(U'a', GreyLevels::k65);
  EXPECT_EQ(grey.width, 16u);
  EXPECT_EQ(grey.height, 32u);
  EXPECT_EQ(grey.origin_x, 8);
  // The origin is measured upwards from the baseline: the baseline is at y 56 and the top of 'a'
  // at y 24, which gives 32.
  EXPECT_EQ(grey.origin_y, 32);
  // k65 grades coverage from 0 to 64. The edges of 'a' fall on whole pixels at this size, so each
  // pixel is covered in full.
  EXPECT_TRUE(
      std::all_of(grey.levels.begin(), grey.levels.end(), [](std::uint8_t v) { return v == 64; }));
  auto small = MakeFont(u"KVE Platform Sample", 16);
  const GreyGlyph half = small->GetGreyGlyph(U'd', GreyLevels::k5);  // half a pixel wide
  ASSERT_EQ(half.width, 1u);
  ASSERT_EQ(half.height, 14u);
  // k5 grades coverage from 0 to 4, and a pixel covered by half gives 2.
  EXPECT_EQ(half.levels[0], 2);

  // The code lies beyond 16 bits, so a lookup that cut it short would miss the glyph. Index 0
  // stands for a character that the font lacks.
  EXPECT_NE(font->GlyphIndex(U'\U0001F600'), 0u);
  EXPECT_EQ(font->GlyphIndex(U'z'), 0u);
  const BitImage wide = font->DrawText(U"\U0001F600", kEverywhere);
  EXPECT_EQ(wide.left, 8);
  EXPECT_EQ(wide.width, 48u);
  // Characters without ink give an empty image and not a blank one of their width.
  EXPECT_TRUE(font->DrawText(U" \u3000", kEverywhere).bits.empty());
}

TEST(FontsTest, HugeGlyphsCostOnlyTheirWindow) {
  auto spec = SampleFontSpec("KVE Platform Huge");
  // A square of 30 000 units a side around the origin, so it covers any small window near the
  // text's start.
  spec.glyphs.push_back({{U'H'}, 1024, {{-15000, -15000, 15000, 15000}}});
  InstalledFont installed(spec);
  ASSERT_TRUE(installed.ok());
  auto font = MakeFont(u"KVE Platform Huge", 400);  // 11 700 pixels across
  ASSERT_NE(font, nullptr);
  const BitImage image = font->DrawText(U"H", {0, 0, 64, 32});
  ASSERT_EQ(image.width, 64u);
  ASSERT_EQ(image.height, 32u);
  // The far corner of the window is inked, so the glyph was really clipped to the window and not
  // dropped for its size.
  EXPECT_TRUE(image.Inked(63, 31));
  // Beyond what the rasteriser can place, nothing at all.
  auto larger = MakeFont(u"KVE Platform Huge", 20000);
  ASSERT_NE(larger, nullptr);
  // Only an upper bound is checked: an empty image passes, and so does one clipped to the window.
  EXPECT_LE(larger->DrawText(U"H", {0, 0, 64, 32}).width, 64u);
  // A grey glyph takes no window that could limit its cost, so the huge one gets no pixels at all.
  // An ordinary letter of the same font at the same size still does.
  EXPECT_TRUE(font->GetGreyGlyph(U'H', GreyLevels::k65).levels.empty());
  EXPECT_FALSE(font->GetGreyGlyph(U'a', GreyLevels::k65).levels.empty());
}

// A face whose ascent and descent are 3 units of a 1024-unit em (a fuzzer's find): a cell 48
// pixels high scales its em to some 16 000 pixels. Its glyphs are far larger than the size asked
// for and get no pixels, rather than a bitmap of 200 million; glyphs of a sane size still draw.
TEST(FontsTest, ATinyCellDoesNotScaleGlyphsWithoutBound) {
  const char* data = std::getenv("KVE_TEST_DATA");
  // The default is relative to the working directory; the environment variable lets the test run
  // from elsewhere.
  std::ifstream in(
      std::string(data != nullptr ? data : "tests/data") + "/platform/tiny_cell_font.ttf",
      std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  // A file that could not be opened also leaves no bytes, so a wrong data folder is reported here
  // and not as a font that failed to load.
  ASSERT_FALSE(bytes.empty());
  const auto id = AddPrivateFontMemory(bytes);
  ASSERT_TRUE(id);
  // The family name is taken from the font itself, and this check keeps the index below within the
  // list.
  ASSERT_EQ(PrivateFontFamilies(*id).size(), 1u);
  const std::u16string family = PrivateFontFamilies(*id)[0];
  for (const std::int32_t height : {9, 48}) {
    SCOPED_TRACE(height);
    auto font = MakeFont(family, height);
    ASSERT_NE(font, nullptr);
    for (const char32_t code : {U'\u3042', U'\u6F22', U'\U0001F600'}) {
      // The bound is 16 times the larger height, 768 pixels a side. A glyph that was given no
      // pixels passes as well.
      const GreyGlyph glyph = font->GetGreyGlyph(code, GreyLevels::k17);
      EXPECT_LE(glyph.width, 16u * 48) << std::hex << static_cast<std::uint32_t>(code);
      EXPECT_LE(glyph.height, 16u * 48) << std::hex << static_cast<std::uint32_t>(code);
    }
  }
  // At an em height the face draws at the size asked for.
  auto em = MakeFont(family, -48);
  ASSERT_NE(em, nullptr);
  // A negative height sets the em directly, so the tiny ascent and descent have no part in the
  // scale.
  EXPECT_GT(em->GetGreyGlyph(U'\u3042', GreyLevels::k17).width, 20u);
  // This font was added without a scoped holder, so it has to be taken out by hand.
  EXPECT_TRUE(RemovePrivateFont(*id));
}

TEST(FontsTest, EmHeightWidthScaleAndSynthesis) {
  InstalledFont installed(SampleFontSpec("KVE Platform Scaled"));
  ASSERT_TRUE(installed.ok());
  // Em height 32; average width 512 units = 16 px, asked for 8: half as wide.
  auto narrow = MakeFont(u"KVE Platform Scaled", -32, 8);
  ASSERT_NE(narrow, nullptr);
  // The width changes the horizontal scale only: 896 units at 32 pixels to 1024 units are still
  // 28.
  EXPECT_EQ(narrow->Ascent(), 28);
  const AbcWidths a = narrow->GetAbcWidths(U'a');
  // At this em the letter would measure 4, 8 and 4 pixels; half the width makes that 2, 4 and 2.
  EXPECT_FLOAT_EQ(a.a, 2);
  EXPECT_FLOAT_EQ(a.b, 4);
  EXPECT_FLOAT_EQ(a.c, 2);

  // The family has no bold or italic member: both are synthesised.
  auto plain = MakeFont(u"KVE Platform Scaled", -32);
  auto bold = MakeFont(u"KVE Platform Scaled", -32, 0, 700);
  auto italic = MakeFont(u"KVE Platform Scaled", -32, 0, 400, true);
  auto thin = MakeFont(u"KVE Platform Scaled", -32, 0, 100);
  const AbcWidths p = plain->GetAbcWidths(U'b');
  const AbcWidths b = bold->GetAbcWidths(U'b');
  const AbcWidths i = italic->GetAbcWidths(U'b');
  const AbcWidths t = thin->GetAbcWidths(U'b');
  // Made-up bold has to widen the advance along with the ink, or neighbouring letters would run
  // together.
  EXPECT_GT(b.b, p.b);
  EXPECT_GT(b.a + b.b + b.c, p.a + p.b + p.c);
  EXPECT_GT(i.b, p.b);                                // sheared
  EXPECT_FLOAT_EQ(i.a + i.b + i.c, p.a + p.b + p.c);  // same advance
  EXPECT_FLOAT_EQ(t.b, p.b);                          // 100 is the regular member
}

TEST(FontsTest, CharsetsFollowLanguageCoverage) {
  auto spec = SampleFontSpec("KVE Big5 Only");
  spec.glyphs.clear();
  // Ideographs are shared by the Japanese and Chinese character sets, yet this font may count for
  // Big5 alone. Having some ideographs is therefore not enough for the other two charsets, while
  // the default charset takes any family.
  spec.coverage = {{0x4E00, 0x9FFF}, {0xFA0C, 0xFA0D}};
  spec.code_pages = 1u << 20;
  InstalledFont installed(spec);
  ASSERT_TRUE(installed.ok());
  EXPECT_TRUE(FindFontFamily(u"KVE Big5 Only", kBig5Charset));
  EXPECT_FALSE(FindFontFamily(u"KVE Big5 Only", kShiftJisCharset));
  EXPECT_FALSE(FindFontFamily(u"KVE Big5 Only", kGb2312Charset));
  EXPECT_TRUE(FindFontFamily(u"KVE Big5 Only", kDefaultCharset));
  const auto families = ListFontFamilies(kBig5Charset);
  EXPECT_TRUE(std::any_of(families.begin(), families.end(),
                          [](const FontFamily& f) { return f.name == u"KVE Big5 Only"; }));
}

TEST(FontsTest, PrivateFontsComeAndGo) {
  testing::TempFolder folder;
  auto spec = SampleFontSpec("KVE Private File");
  // 0x0411 is the language identifier for Japanese. The font is then listed and found under both
  // of its names.
  spec.local_families = {{0x0411, "KVE 私用"}};
  const auto bytes = WriteTrueTypeFont(spec);
  folder.Write("fonts/private.ttf", std::string(bytes.begin(), bytes.end()));

  EXPECT_FALSE(AddPrivateFontFile(folder.EnginePath() + "fonts\\missing.ttf"));
  EXPECT_FALSE(AddPrivateFontMemory(std::vector<std::uint8_t>(300, 0x5A)));
  EXPECT_FALSE(AddPrivateFontMemory({}));
  // None of the three failed calls above may leave a family behind.
  EXPECT_FALSE(FindFontFamily(u"KVE Private File", kDefaultCharset));

  // The case differs from the name the file was written under, since engine paths match without
  // regard to case.
  const auto from_file = AddPrivateFontFile(folder.EnginePath() + "FONTS\\Private.TTF");
  ASSERT_TRUE(from_file);
  EXPECT_EQ(PrivateFontFamilies(*from_file),
            (std::vector<std::u16string>{u"KVE Private File", u"KVE 私用"}));
  EXPECT_TRUE(FindFontFamily(u"KVE 私用", kDefaultCharset));
  const auto from_memory =
      AddPrivateFontMemory(WriteTrueTypeFont(SampleFontSpec("KVE Private Bytes")));
  ASSERT_TRUE(from_memory);
  EXPECT_NE(*from_memory, *from_file);
  EXPECT_TRUE(FindFontFamily(u"KVE Private Bytes", kDefaultCharset));

  EXPECT_TRUE(RemovePrivateFont(*from_file));
  // An identifier is used up by its removal, so a second attempt reports failure.
  EXPECT_FALSE(RemovePrivateFont(*from_file));
  EXPECT_FALSE(FindFontFamily(u"KVE Private File", kDefaultCharset));
  EXPECT_TRUE(FindFontFamily(u"KVE Private Bytes", kDefaultCharset));  // the other stays
  EXPECT_TRUE(RemovePrivateFont(*from_memory));
  EXPECT_FALSE(FindFontFamily(u"KVE Private Bytes", kDefaultCharset));
  // A removed identifier gives an empty list, not an error.
  EXPECT_TRUE(PrivateFontFamilies(*from_memory).empty());
}

// Font files stay mapped between faces; a file written anew under the same path, or a font from
// memory after another one went, is read anew.
TEST(FontsTest, AFontFileWrittenAnewIsReadAnew) {
  testing::TempFolder folder;
  const std::string engine_path = folder.EnginePath() + "fonts\\rewritten.ttf";
  for (const bool from_memory : {false, true}) {
    // The ascent goes down and then up again, so data kept from any earlier round gives a wrong
    // number.
    for (const int ascent : {896, 768, 832}) {
      SCOPED_TRACE(ascent);
      auto spec = SampleFontSpec("KVE Rewritten");
      spec.ascent = ascent;
      // The sum stays 1024 units, so a cell of 64 pixels is 16 units a pixel in every round and
      // only the baseline moves.
      spec.descent = 1024 - ascent;
      const auto bytes = WriteTrueTypeFont(spec);
      folder.Write("fonts/rewritten.ttf", std::string(bytes.begin(), bytes.end()));
      const auto added =
          from_memory ? AddPrivateFontMemory(bytes) : AddPrivateFontFile(engine_path);
      ASSERT_TRUE(added);
      // The second pass opens the face again with nothing changed, where kept data may be reused
      // and has to give the same result.
      for (int again = 0; again < 2; ++again) {
        auto font = MakeFont(u"KVE Rewritten", 64);
        ASSERT_NE(font, nullptr);
        // 896, 768 and 832 units give 56, 48 and 52 pixels.
        EXPECT_EQ(font->Ascent(), ascent / 16);
        // 'b' rises 768 units above the baseline, so its top lies at 8, 0 and 4 pixels in the
        // three rounds.
        EXPECT_EQ(font->DrawText(U"b", kEverywhere).top, (ascent - 768) / 16);
      }
      EXPECT_TRUE(RemovePrivateFont(*added));
    }
  }
}
}  // namespace
}  // namespace kve::platform
