// The text bodies on fonts of our own: monochrome text with fixed bit patterns (half- and
// full-width advances, the line height of byte 3, the wrap of byte 4, the cached font kept when a
// new one cannot be made), and the font selection and glyph measuring of the anti-aliased text.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graphics/bodies/mono_text.h"
#include "graphics/bodies/text_bodies.h"
#include "interpreter/services/service_hooks.h"
#include "tests/graphics/bodies/body_test_support.h"
#include "tests/graphics/font_manager_stub.h"

namespace kve {
namespace {

constexpr std::uint32_t kInk = 0xFF336699;
constexpr std::uint32_t kColour = 0x336699;

// A monochrome font whose glyphs are full boxes but for the top row, which inks only the first
// column (so the bit order shows).
class BoxMonoFont final : public MonoGlyphFont {
 public:
  explicit BoxMonoFont(std::vector<std::string>* created) : created_(created) {}
  std::uint32_t Create(const char* face, std::int32_t size, std::uint32_t bold) override {
    if (size < 8 || size > 200) return kFontBadSize;
    if (std::string(face) == "broken") return kFontNotCreated;
    size_ = size;
    created_->push_back(std::string(face) + "/" + std::to_string(size) + "/" +
                        std::to_string(bold));
    const std::size_t row = (static_cast<std::size_t>(size) + 7) / 8;
    bits_.assign(row * static_cast<std::size_t>(size), 0xFF);
    std::fill(bits_.begin(), bits_.begin() + static_cast<std::ptrdiff_t>(row), 0);
    bits_[0] = 0x80;
    return 0;
  }
  void GetGlyph(MonoGlyph* glyph, std::uint32_t code) override {
    glyph->code = code;
    glyph->bits = bits_.data();
  }
  std::int32_t GetSize() const override { return size_; }
  void Free() override { bits_.clear(); }

 private:
  std::vector<std::string>* created_;
  std::int32_t size_ = 0;
  std::vector<std::uint8_t> bits_;
};

// Anti-aliased glyphs with fixed metrics: a = 0.4, b = the code's value mod 10 + 0.5, c = 2.6.
class MetricFont final : public GlyphFont {
 public:
  explicit MetricFont(std::int32_t size) : size_(size) {}
  void GetGlyph(GlyphRecord* glyph, std::uint32_t code) override {
    *glyph = GlyphRecord{};
    glyph->code = code;
    glyph->a = 0.4f;
    glyph->b = static_cast<float>(code % 10) + 0.5f;
    glyph->c = 2.6f;
  }
  std::int32_t GetSize() const override { return size_; }
  std::int32_t GetWidthRate() const override { return 100; }
  std::int32_t GetCellWidth() const override { return size_; }
  std::int32_t GetCellHeight() const override { return size_; }
  std::int32_t GetGlyphPitch() const override { return size_; }

 private:
  std::int32_t size_;
};

// Fonts of sizes 4 to 200; the width rate 7 stands for a refused one, the face "cache" for a
// font manager's cache-size refusal.
class MetricFontManager final : public testing::FontManagerStub {
 public:
  std::uint32_t FindOrCreate(std::uint32_t* id, const char* face, std::int32_t size,
                             std::int32_t width_rate, std::uint32_t) override {
    if (size < 4 || size > 200) return kFontBadSize;
    if (width_rate == 7) return kFontBadWidthRate;
    if (std::string(face) == "broken") return kFontNotCreated;
    if (std::string(face) == "cache") return kFontBadCacheSize;
    *id = static_cast<std::uint32_t>(size);
    auto& font = fonts_[*id];
    if (!font) font = std::make_unique<MetricFont>(size);
    return 0;
  }
  std::uint32_t GetFontInfo(FontRecord* record, std::uint32_t id) override {
    const auto found = fonts_.find(id);
    if (found == fonts_.end()) return 0;
    *record = FontRecord{};
    record->size = found->second->GetSize();
    record->font = found->second.get();
    return 1;
  }

 private:
  std::map<std::uint32_t, std::unique_ptr<MetricFont>> fonts_;
};

class FakeProvider final : public FontProvider {
 public:
  std::unique_ptr<FontManager> MakeFontManager() override {
    return std::make_unique<MetricFontManager>();
  }
  std::unique_ptr<MonoGlyphFont> MakeMonoFont() override {
    return std::make_unique<BoxMonoFont>(&created);
  }
  std::vector<std::string> created;
};

// Font numbers 0 to 2 name the faces "gothic", "broken" and "cache".
class TextBodiesTest : public testing::BodyTest {
 protected:
  void SetUp() override {
    SetFontProvider(&provider_);
    manager_ = std::make_unique<DCGraphicMngr>();
    BodyTest::SetUp();
    SetFontFaceNameSource([](std::int32_t font) -> std::optional<std::string> {
      static const char* const kFaces[] = {"gothic", "broken", "cache"};
      if (font < 0 || font > 2) return std::nullopt;
      return kFaces[font];
    });
  }
  void TearDown() override {
    FreeMonoFontCache();
    SetFontFaceNameSource(nullptr);
    BodyTest::TearDown();
    manager_.reset();
    SetFontProvider(nullptr);
  }

  // Whether the glyph box of an n-pixel font whose cell shows w columns lies at (x, y): its top
  // row inked at the first column only, the rows below over all w columns.
  void ExpectGlyph(std::uint32_t bitmap, std::uint32_t x, std::uint32_t y, std::uint32_t w,
                   std::uint32_t n) {
    EXPECT_EQ(Get(bitmap, x, y), kInk) << x << ", " << y;
    EXPECT_EQ(Get(bitmap, x + 1, y), 0u) << x << ", " << y;
    EXPECT_EQ(Get(bitmap, x, y + n - 1), kInk) << x << ", " << y;
    EXPECT_EQ(Get(bitmap, x + w - 1, y + 1), kInk) << x << ", " << y;
  }

  FakeProvider provider_;
};

TEST_F(TextBodiesTest, MonoTextAdvancesLineHeightsAndWraps) {
  Make(1, 40, 40, kPixel32);
  BoxMonoFont font(&provider_.created);
  ASSERT_EQ(font.Create("gothic", 8, 0), 0u);
  std::int32_t advance = -1;

  // Half-width characters advance by half the size, plus the spacing; the columns beyond the
  // half cell are not drawn.
  DrawMonoText(View(1), 2, 3, "ab", font, 1, kColour, &advance);
  EXPECT_EQ(advance, 10);
  ExpectGlyph(1, 2, 3, 4, 8);
  EXPECT_EQ(Get(1, 6, 5), 0u);
  ExpectGlyph(1, 7, 3, 4, 8);

  // A full-width character takes the whole cell.
  Make(1, 40, 40, kPixel32);
  DrawMonoText(View(1), 0, 0, "\xE3\x81\x82x", font, 0, kColour, &advance);
  EXPECT_EQ(advance, 12);
  ExpectGlyph(1, 0, 0, 8, 8);
  ExpectGlyph(1, 8, 0, 4, 8);

  // Byte 3 with 150 draws what follows as before; the next break moves down by 12.
  Make(1, 40, 40, kPixel32);
  DrawMonoText(View(1), 5, 1,
               "a\x03\x96"
               "b\nc",
               font, 0, kColour, &advance);
  EXPECT_EQ(advance, 12);
  ExpectGlyph(1, 5, 1, 4, 8);
  ExpectGlyph(1, 9, 1, 4, 8);
  ExpectGlyph(1, 5, 13, 4, 8);
  // A byte 3 at the very end ends the text.
  DrawMonoText(View(1), 0, 30, "a\x03", font, 0, kColour, &advance);
  EXPECT_EQ(advance, 4);

  // From byte 4 on, a glyph that would pass the right edge starts a new line.
  Make(2, 20, 20, kPixel32);
  DrawMonoText(View(2), 0, 0,
               "\x04"
               "aaaaaa",
               font, 0, kColour, &advance);
  EXPECT_EQ(advance, 24);
  ExpectGlyph(2, 16, 0, 4, 8);
  ExpectGlyph(2, 0, 8, 4, 8);
  // Without it, the sixth glyph lies wholly outside and ends the drawing.
  Make(2, 20, 20, kPixel32);
  DrawMonoText(View(2), 0, 0, "aaaaaab", font, 0, kColour, &advance);
  EXPECT_EQ(advance, 20);
  EXPECT_EQ(Get(2, 0, 8), 0u);
}

TEST_F(TextBodiesTest, MonoGlyphsPerFormat) {
  BoxMonoFont font(&provider_.created);
  ASSERT_EQ(font.Create("gothic", 8, 0), 0u);
  struct Case {
    std::uint32_t format;
    std::uint32_t ink;
  };
  for (const Case& c :
       {Case{kPixel555, 6 << 10 | 12 << 5 | 19}, Case{kPixel24, kColour}, Case{kPixel32, kInk}}) {
    Make(1, 8, 8, c.format);
    RenderMonoGlyph(View(1), font, 'a', kColour);
    const std::uint32_t mask = c.format == kPixel555 ? 0xFFFFu : 0xFFFFFFFFu;
    EXPECT_EQ(Get(1, 0, 0) & mask, c.ink) << c.format;
    EXPECT_EQ(Get(1, 1, 0) & mask, 0u) << c.format;
    EXPECT_EQ(Get(1, 7, 7) & mask, c.ink) << c.format;
  }
}

TEST_F(TextBodiesTest, TheMonoFontIsCachedAndKeptWhenANewOneFails) {
  Make(1, 64, 16, kPixel32);
  std::int32_t advance = 0;
  EXPECT_EQ(DrawMonoTextToBitmap(1, 0, 0, "a", 0, 8, 0, 0, kColour, &advance), kResultOk);
  EXPECT_EQ(DrawMonoTextToBitmap(1, 0, 0, "a", 0, 8, 0, 0, kColour, &advance), kResultOk);
  // Both bold flags non-zero count as the same.
  EXPECT_EQ(DrawMonoTextToBitmap(1, 0, 0, "a", 0, 10, 1, 0, kColour, &advance), kResultOk);
  EXPECT_EQ(DrawMonoTextToBitmap(1, 0, 0, "a", 0, 10, 5, 0, kColour, &advance), kResultOk);
  EXPECT_EQ(provider_.created, (std::vector<std::string>{"gothic/8/0", "gothic/10/1"}));
  EXPECT_EQ(advance, 5);

  // Failed creations leave the cached font in place: the next call with its values makes none.
  EXPECT_EQ(DrawMonoTextToBitmap(1, 0, 0, "a", 0, 300, 1, 0, kColour, &advance), 0x80000001u);
  EXPECT_EQ(DrawMonoTextToBitmap(1, 0, 0, "a", 1, 10, 1, 0, kColour, &advance), 0x80000000u);
  EXPECT_EQ(DrawMonoTextToBitmap(1, 0, 0, "a", 9, 10, 1, 0, kColour, &advance), 0x80000003u);
  EXPECT_EQ(DrawMonoTextToBitmap(1, 0, 0, "a", 0, 10, 1, 0, kColour, &advance), kResultOk);
  EXPECT_EQ(provider_.created.size(), 2u);

  // Once freed, the same values make the font again.
  FreeMonoFontCache();
  EXPECT_EQ(DrawMonoTextToBitmap(1, 0, 0, "a", 0, 10, 1, 0, kColour, &advance), kResultOk);
  EXPECT_EQ(provider_.created.size(), 3u);
}

TEST_F(TextBodiesTest, FontSelectionCodes) {
  std::uint32_t id = 0;
  EXPECT_EQ(SelectTextFont(&id, 0, 24, 100, 0), kResultOk);
  EXPECT_EQ(id, 24u);
  struct Case {
    std::int32_t font, size, width_rate;
    ResultCode code;
  };
  const Case cases[] = {
      {0, 300, 100, 0x80000001}, {0, 24, 7, 0x80000002},   {1, 24, 100, 0x80000003},
      {9, 24, 100, 0x80000003},  {2, 24, 100, 0x80000000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SelectTextFont(&id, c.font, c.size, c.width_rate, 0), c.code) << c.font;
    EXPECT_EQ(MeasureTextGlyphs(nullptr, 0, nullptr, "a", c.font, c.size, c.width_rate, 0), c.code)
        << c.font;
  }
}

TEST_F(TextBodiesTest, GlyphMetrics) {
  std::uint32_t metrics[7];
  std::fill(std::begin(metrics), std::end(metrics), 0xEEEEEEEEu);
  std::uint32_t count = 99;
  // Room for two glyphs of three: the third is not measured.
  EXPECT_EQ(MeasureTextGlyphs(metrics, 7, &count, "123", 0, 16, 100, 0), kResultOk);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(std::vector<std::uint32_t>(metrics, metrics + 7),
            (std::vector<std::uint32_t>{0, 10, 3, 0, 1, 3, 0xEEEEEEEE}));
  // Without an array nothing is measured.
  count = 99;
  EXPECT_EQ(MeasureTextGlyphs(nullptr, 0, &count, "123", 0, 16, 100, 0), kResultOk);
  EXPECT_EQ(count, 0u);
  // Until the message display measures texts, every extent is 0.
  std::uint32_t width = 99;
  EXPECT_EQ(MeasureTextExtent(&width, "123", 0, 16, 100, 0, 0), kResultOk);
  EXPECT_EQ(width, 0u);
}

}  // namespace
}  // namespace kve
