// The font manager's ids, cache sizes and face options, and the monochrome font.
#include "text/fonts/font_manager.h"

#include <gtest/gtest.h>

#include <cstring>

#include "graphics/glyphs/font_forwarders.h"
#include "graphics/graphic_mngr.h"
#include "interpreter/services/service_hooks.h"
#include "tests/text/font_test_support.h"
#include "text/fonts/font_services.h"
#include "text/fonts/font_table.h"
#include "text/fonts/mono_font.h"
#include "text/fonts/private_fonts.h"

namespace kve::fonts {
namespace {

using testing::FontTest;
using testing::kSampleFace;

// Each test gets a fresh manager, which is why the ids below can be given as fixed numbers
// starting at 1.
class FontManagerTest : public FontTest {
 protected:
  CFontManager manager;
};

// Fonts are equal when face, size, width rate and the last argument all agree. Starting from (16,
// 100, 0) as id 1, changing one value at a time gives (16, 100, 1) id 2, (24, 100, 0) id 3 and
// (24, 200, 0) id 4.
TEST_F(FontManagerTest, FindOrCreateReusesEqualFonts) {
  std::uint32_t id = 99;
  EXPECT_EQ(manager.FindOrCreate(&id, kSampleFace, 16, 100, 0), 0u);
  EXPECT_EQ(id, 1u);
  EXPECT_EQ(manager.FindOrCreate(&id, kSampleFace, 16, 100, 0), 0u);
  EXPECT_EQ(id, 1u);
  EXPECT_EQ(manager.FindOrCreate(&id, kSampleFace, 16, 100, 1), 0u);
  EXPECT_EQ(id, 2u);
  EXPECT_EQ(manager.FindOrCreate(&id, kSampleFace, 24, 100, 0), 0u);
  EXPECT_EQ(id, 3u);
  EXPECT_EQ(manager.FindOrCreate(&id, kSampleFace, 24, 200, 0), 0u);
  EXPECT_EQ(id, 4u);
  // Refusals pass the creation code on, with id 0, and use no id.
  EXPECT_EQ(manager.FindOrCreate(&id, kSampleFace, 300, 100, 0), kFontBadSize);
  // The variable still held 4 from the call before, so the refusal itself wrote the 0.
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(manager.FindOrCreate(&id, kSampleFace, 16, 20, 0), kFontBadWidthRate);
  EXPECT_EQ(manager.FindOrCreate(&id, std::string(96, 'f').c_str(), 16, 100, 0), kFontNotCreated);
  // Three refusals lie between this font and id 4, and it still gets 5.
  EXPECT_EQ(manager.FindOrCreate(&id, "IPAGothic", 16, 100, 0), 0u);
  EXPECT_EQ(id, 5u);

  FontRecord record;
  ASSERT_EQ(manager.GetFontInfo(&record, 3), 1u);
  EXPECT_STREQ(record.face, kSampleFace);
  EXPECT_EQ(record.size, 24);
  EXPECT_EQ(record.width_rate, 100);
  EXPECT_EQ(record.bold, 0u);
  EXPECT_EQ(record.italic, 0u);
  EXPECT_EQ(record.font, manager.GetFont(3));
  EXPECT_EQ(record.font->GetCellWidth(), 48);
  // Ids run from 1 to the number of fonts made, here 5. Both neighbours of that range, 0 and 6,
  // are answered with 0.
  EXPECT_EQ(manager.GetFontInfo(&record, 0), 0u);
  EXPECT_EQ(manager.GetFontInfo(&record, 6), 0u);
}

// Sizes are stored by face, size, width rate and last argument, before any such font exists. A
// lookup without a record of its own falls back to the default, which is 256 at first.
TEST_F(FontManagerTest, CacheSizes) {
  EXPECT_EQ(manager.GetCacheSize(kSampleFace, 16, 100, 0), 256);
  EXPECT_EQ(manager.SetCacheSize(kSampleFace, 16, 100, 0, 8), 0u);
  EXPECT_EQ(manager.SetCacheSize(kSampleFace, 16, 100, 0, 9), 0u);  // replaces
  EXPECT_EQ(manager.GetCacheSize(kSampleFace, 16, 100, 0), 9);
  EXPECT_EQ(manager.GetCacheSize(kSampleFace, 16, 100, 1), 256);
  EXPECT_EQ(manager.SetCacheSize(kSampleFace, 3, 100, 0, 8), kFontBadSize);
  EXPECT_EQ(manager.SetCacheSize(kSampleFace, 16, 201, 0, 8), kFontBadWidthRate);
  EXPECT_EQ(manager.SetCacheSize(kSampleFace, 16, 100, 0, 1), kFontBadCacheSize);
  // A null face sets the default. The size and width rate of 0 are not checked in this case,
  // although they would be refused for a named face.
  EXPECT_EQ(manager.SetCacheSize(nullptr, 0, 0, 0, 40), 0u);
  EXPECT_EQ(manager.GetCacheSize(kSampleFace, 16, 100, 1), 40);

  std::uint32_t id = 0;
  ASSERT_EQ(manager.FindOrCreate(&id, kSampleFace, 16, 100, 0), 0u);
  // The font's own record of 9 wins over the default of 40. The next font differs only in the last
  // argument, has no record and so takes the default.
  EXPECT_EQ(manager.GetFont(id)->GetCapacity(), 9);
  ASSERT_EQ(manager.FindOrCreate(&id, kSampleFace, 16, 100, 1), 0u);
  EXPECT_EQ(manager.GetFont(id)->GetCapacity(), 40);
  // Fonts keep their capacity until they are made again.
  manager.SetCacheSize(nullptr, 0, 0, 0, 12);
  EXPECT_EQ(manager.GetFont(id)->GetCapacity(), 40);
  // Here id names the second font. Without a record of its own it picks up the new default of 12
  // as it is made again.
  manager.RecreateAll();
  EXPECT_EQ(manager.GetFont(id)->GetCapacity(), 12);
}

// The advances are recorded before the font exists and handed to it on creation. Index 0 reads the
// first of the two values and index 1 the second.
TEST_F(FontManagerTest, ExtraAdvances) {
  EXPECT_EQ(manager.SetFontExtraAdvance(kSampleFace, 16, 100, 0, 2, 5), 0u);
  std::uint32_t id = 0;
  ASSERT_EQ(manager.FindOrCreate(&id, kSampleFace, 16, 100, 0), 0u);
  std::int32_t value = 0;
  manager.GetFont(id)->GetExtraAdvance(&value, 1);
  EXPECT_EQ(value, 5);
  EXPECT_EQ(manager.SetFontExtraAdvance(kSampleFace, 2, 100, 0, 2, 5), kFontBadSize);
  // They survive the fonts being made again.
  manager.RecreateAll();
  // The variable still holds 5 from the earlier read, so a 2 can only come from the font that was
  // made again.
  manager.GetFont(id)->GetExtraAdvance(&value, 0);
  EXPECT_EQ(value, 2);
}

// Scales, offsets and adjustments are fixed-point numbers with 0x10000 as 1.0: 0x18000 is 1.5 and
// 0x8000 is 0.5. What happens to existing fonts depends on whether the face already has a record
// and on which of its values change.
TEST_F(FontManagerTest, FaceOptions) {
  std::uint32_t id = 0;
  ASSERT_EQ(manager.FindOrCreate(&id, kSampleFace, 16, 100, 0), 0u);
  CFontDx* font = manager.GetFont(id);
  FaceOption option;

  EXPECT_EQ(manager.FindFaceOption(kSampleFace), nullptr);
  // An adjustment can only change a record that exists; it does not create one.
  EXPECT_EQ(manager.SetFaceAdjustment(kSampleFace, 0x8000), kFontFaceUnknown);
  EXPECT_EQ(manager.SetFaceOption(kSampleFace, {0x18000, 0x18000, 0x6000, 0, 0}), kFontBadOffset);
  EXPECT_EQ(manager.SetFaceOption(kSampleFace, {0x30000, 0x18000, 0, 0, 0}), kFontBadScale);
  EXPECT_EQ(manager.SetFaceOption(kSampleFace, {0, 0, 0, 0, 0x20000}), kFontBadAdjustment);
  // None of the three refused options left a record behind.
  EXPECT_EQ(manager.FindFaceOption(kSampleFace), nullptr);

  // A new record: fonts made before keep their layout.
  ASSERT_EQ(manager.SetFaceOption(kSampleFace, {0x18000, 0x18000, 0x5000, 0, 0}), 0u);
  ASSERT_NE(manager.FindFaceOption(kSampleFace), nullptr);
  EXPECT_EQ(manager.FindFaceOption(kSampleFace)->offset_x, 0x5000);
  font->GetOption(&option);
  EXPECT_EQ(option.scale_x, 0);

  // A changed option makes the face's fonts again under the same ids.
  ASSERT_EQ(manager.SetFaceOption(kSampleFace, {0x20000, 0x20000, 0, 0, 0}), 0u);
  FontRecord record;
  ASSERT_EQ(manager.GetFontInfo(&record, id), 1u);
  // The font is made again inside the same object, so pointers handed out earlier, such as the one
  // taken at the start of this test, stay usable.
  EXPECT_EQ(record.font, font);
  font->GetOption(&option);
  EXPECT_EQ(option.scale_x, 0x20000);
  EXPECT_TRUE(font->IsCreated());
  GlyphRecord glyph;
  font->GetGlyph(&glyph, 'a');
  EXPECT_EQ(glyph.left, 4);  // the face drawn twice as large

  // A new adjustment alone is applied without making the fonts again.
  ASSERT_EQ(manager.SetFaceOption(kSampleFace, {0x20000, 0x20000, 0, 0, 0x8000}), 0u);
  EXPECT_FLOAT_EQ(font->GetAdjustWidth(), 16);  // size 16 x 2.0 x 0.5
  // Only the adjustment is replaced. The scale of 2.0 is kept, which gives 16 x 2.0 x -1.0 = -32.
  EXPECT_EQ(manager.SetFaceAdjustment(kSampleFace, -0x10000), 0u);
  EXPECT_FLOAT_EQ(font->GetAdjustWidth(), -32);
  EXPECT_EQ(manager.FindFaceOption(kSampleFace)->adjustment, -0x10000);
  EXPECT_EQ(manager.SetFaceAdjustment(kSampleFace, 0x10001), kFontBadAdjustment);

  // New fonts of the face take the option.
  ASSERT_EQ(manager.FindOrCreate(&id, kSampleFace, 20, 100, 0), 0u);
  manager.GetFont(id)->GetOption(&option);
  EXPECT_EQ(option.scale_y, 0x20000);
}

// The curve is applied while a glyph is rasterised. 'd' covers 8 of the 16 samples of a pixel in
// column 0: the linear curve gives 255 / 2, cut to 127, and the sine curve 255 x sin(45 degrees),
// cut to 180. The index is row 10 times the pitch of 32.
TEST_F(FontManagerTest, RenderingSettingsApplyWhenFontsAreMadeAgain) {
  std::uint32_t id = 0;
  ASSERT_EQ(manager.FindOrCreate(&id, kSampleFace, 16, 100, 0), 0u);
  GlyphRecord d;
  manager.GetFont(id)->GetGlyph(&d, 'd');
  EXPECT_EQ(d.pixels[10 * 32], 127);
  ASSERT_EQ(SetGlyphAlphaCurve(1), 1u);
  manager.RecreateAll();
  // 'd' was already in the cache with the linear value. Reading 180 shows that making the fonts
  // again also discards the cached cells.
  manager.GetFont(id)->GetGlyph(&d, 'd');
  EXPECT_EQ(d.pixels[10 * 32], 180);
}

TEST_F(FontManagerTest, MonochromeFont) {
  MonoFont mono;
  // The lower limit is higher than that of CFontDx, which accepts size 4; 201 is too large for
  // both.
  EXPECT_EQ(mono.Create(kSampleFace, 7, 0), kFontBadSize);
  EXPECT_EQ(mono.Create(kSampleFace, 201, 0), kFontBadSize);
  ASSERT_EQ(mono.Create(kSampleFace, 16, 0), 0u);
  EXPECT_EQ(mono.GetSize(), 16);

  // Copies the cell, so two glyphs can be compared whatever the second GetGlyph does to the font's
  // buffer. At one bit per pixel a row of 16 pixels takes 2 bytes, and there are 16 rows.
  const auto bits_of = [&](std::uint32_t code) {
    MonoGlyph glyph;
    mono.GetGlyph(&glyph, code);
    return std::vector<std::uint8_t>(glyph.bits, glyph.bits + 2 * 16);
  };
  const auto inked = [](const std::vector<std::uint8_t>& bits) {
    return std::any_of(bits.begin(), bits.end(), [](std::uint8_t b) { return b != 0; });
  };
  // The cell is 16 pixels high with the baseline at 14: 'c' (the bottom quarter of the em) covers
  // columns 0..7 of rows 10..13.
  MonoGlyph c;
  mono.GetGlyph(&c, 'c');
  EXPECT_EQ(c.bits[10 * 2], 0xFF);
  EXPECT_EQ(c.bits[13 * 2], 0xFF);
  EXPECT_EQ(c.bits[9 * 2], 0x00);
  EXPECT_EQ(c.bits[14 * 2], 0x00);
  // The second byte of a row holds columns 8 to 15, which 'c' does not reach.
  EXPECT_EQ(c.bits[10 * 2 + 1], 0x00);
  EXPECT_EQ(c.left, 0);
  EXPECT_EQ(c.right, 9);  // widened by 16 / 8
  EXPECT_EQ(c.top, 0);
  EXPECT_EQ(c.bottom, 15);

  EXPECT_EQ(bits_of(0x1E), bits_of(0x2661));
  EXPECT_EQ(bits_of(0x1F), bits_of(0x2665));
  EXPECT_EQ(bits_of(0xEF43), bits_of(0x2606));
  EXPECT_TRUE(inked(bits_of(0xEF40)));
  EXPECT_TRUE(inked(bits_of(0x2015)));
  EXPECT_FALSE(inked(bits_of(0xEF44)));  // no U+2015 in the monochrome font
  EXPECT_FALSE(inked(bits_of(0x05)));
  MonoGlyph empty;
  mono.GetGlyph(&empty, 0xD800);
  EXPECT_EQ(empty.left, 0);
  // A code that cannot be drawn gets a blank box of half the size, 0 to 7, without the widening
  // that 'c' received.
  EXPECT_EQ(empty.right, 7);

  mono.Free();
  EXPECT_EQ(mono.GetSize(), 0);
}

// The graphics manager makes its font manager through the provider that the text subsystem
// installs, and the forwarders reach it.
TEST_F(FontManagerTest, GraphicsManagerOwnsTheFontManager) {
  EngineObjects local;
  // The provider has to be in place before the graphics manager is constructed, or it could not
  // obtain its font manager from it.
  InstallFontServices(local);
  ASSERT_NE(InitMonoFont(), nullptr);
  auto graphics = std::make_unique<DCGraphicMngr>();
  ASSERT_NE(graphics->GetFontManager(), nullptr);
  // Registers a bare pointer; ownership stays with the unique_ptr.
  SetGraphicMngr(graphics.get());

  std::uint32_t id = 0;
  EXPECT_EQ(graphics->FindOrCreateFont(&id, kSampleFace, 16, 100, 0), 0u);
  EXPECT_EQ(id, 1u);
  EXPECT_EQ(SetFontSizeValue(kSampleFace, 16, 100, 0, 1), kFontBadCacheSize);
  // The last two arguments arrive as the font's extra advances: the 6 is read back below at index
  // 1.
  EXPECT_EQ(CreateFontWithColors(kSampleFace, 16, 100, 0, 4, 6), 0u);
  EXPECT_EQ(SetFontFaceOptions(kSampleFace, 0x10000, 0x10000, 0, 0, 0), 0u);
  // Works only because the call before created the face's record.
  EXPECT_EQ(SetFontFaceOption(kSampleFace, 0x8000), 0u);
  EXPECT_EQ(FindFontFaceOption(kSampleFace)->adjustment, 0x8000);
  RecreateAllFonts();
  FontRecord record;
  ASSERT_EQ(graphics->GetFontInfo(&record, id), 1u);
  std::int32_t value = 0;
  // The record gives the font through a more general type; the cast relies on the object being a
  // CFontDx.
  static_cast<CFontDx*>(record.font)->GetExtraAdvance(&value, 1);
  EXPECT_EQ(value, 6);

  // Resetting the fonts with replacement starts a new, empty font manager.
  ResetFonts(1);
  EXPECT_EQ(graphics->GetFontInfo(&record, id), 0u);
  EXPECT_EQ(FindFontFaceOption(kSampleFace), nullptr);
  EXPECT_STREQ(GetFontFaceName(0), "MS Gothic");

  // The registered pointer is cleared before the object it refers to is destroyed, and the
  // provider is withdrawn last.
  SetGraphicMngr(nullptr);
  graphics.reset();
  SetFontProvider(nullptr);
}

TEST_F(FontManagerTest, StartFontsResetsTheTableAndUnloadingEmptiesIt) {
  EngineObjects local;
  InstallFontServices(local);
  EXPECT_EQ(GetFontFaceName(0), nullptr);
  StartFonts();
  EXPECT_STREQ(GetFontFaceName(1), "MS Mincho");
  // The qualification matters: inside this namespace the plain name means the table's own
  // function, which returns a pointer, null for an unused number. The interpreter's version
  // reports that case as an empty optional.
  EXPECT_EQ(kve::GetFontFaceName(0), "MS Gothic");  // the interpreter's service reaches the table
  EXPECT_EQ(kve::GetFontFaceName(2), std::nullopt);
  EXPECT_FALSE(IsOutlineMode());
  // Unloading the private fonts clears the font table too, defaults included.
  UnloadPrivateFonts();
  EXPECT_EQ(GetFontFaceName(0), nullptr);
  SetFontProvider(nullptr);
}

}  // namespace
}  // namespace kve::fonts
