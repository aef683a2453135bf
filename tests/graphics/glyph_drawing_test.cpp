// Glyph and text drawing into bitmaps, on fonts of our own whose cells are known exactly: each
// glyph of the fake font is a band of ink over chosen columns of every row.
#include "graphics/glyphs/glyph_drawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "graphics/compose.h"
#include "graphics/demat_image.h"
#include "graphics/glyphs/text_drawing.h"
#include "graphics/graphic_mngr.h"
#include "graphics/image_library.h"
#include "graphics/pictures/bitmap_table_forwarders.h"
#include "interpreter/services/instruction_services.h"
#include "interpreter/services/service_hooks.h"
#include "tests/graphics/font_manager_stub.h"

namespace kve {
namespace {

// A font whose glyph for a code inks columns first..last of the cell with one value; codes it
// does not know ink columns 1..8. It records the codes asked for.
class FakeFont final : public GlyphFont {
 public:
  // The columns are inclusive, and value is the coverage from 0 to 255 written to every inked
  // pixel.
  struct Ink {
    std::int32_t first;
    std::int32_t last;
    std::uint8_t value;
  };

  // CellBytes calls the virtual size getters during construction. That works because the class is
  // final and both sizes are already set when cell_ is made.
  FakeFont(std::int32_t size, std::int32_t width_rate)
      : size_(size), width_rate_(width_rate), cell_(CellBytes()) {}

  // Draws into the font's one shared cell and hands out a pointer to it, so a glyph's pixels hold
  // only until the next call on the same font.
  void GetGlyph(GlyphRecord* glyph, std::uint32_t code) override {
    codes.push_back(code);
    const auto found = inks.find(code);
    const Ink ink = found != inks.end() ? found->second : Ink{1, 8, 255};
    // The cell still holds the previous glyph, whose columns would otherwise show through.
    std::fill(cell_.begin(), cell_.end(), 0);
    for (std::int32_t y = 0; y < GetCellHeight(); ++y) {
      // Ink is cut at the cell's edge: in a 4-column cell the default band 1..8 fills columns
      // 1..3. The record below still reports the uncut last column.
      for (std::int32_t x = ink.first; x <= std::min(ink.last, GetCellWidth() - 1); ++x) {
        cell_[y * GetGlyphPitch() + x] = ink.value;
      }
    }
    *glyph = GlyphRecord{};
    glyph->code = code;
    glyph->pixels = cell_.data();
    glyph->left = ink.first;
    glyph->right = ink.last;
    glyph->bottom = GetCellHeight() - 1;
  }
  std::int32_t GetSize() const override { return size_; }
  std::int32_t GetWidthRate() const override { return width_rate_; }
  // The cell is twice the size wide at a rate of 100 and one and a half times as high: size 16
  // gives 32 x 24, size 2 gives 4 x 3.
  std::int32_t GetCellWidth() const override { return size_ * width_rate_ * 2 / 100; }
  std::int32_t GetCellHeight() const override { return size_ * 3 / 2; }
  std::int32_t GetGlyphPitch() const override { return GetCellWidth(); }

  // A test sets a band here before drawing; codes grows with every glyph request, so tests clear
  // it before the part they check.
  std::map<std::uint32_t, Ink> inks;
  std::vector<std::uint32_t> codes;

 private:
  std::size_t CellBytes() const {
    return static_cast<std::size_t>(GetCellWidth()) * GetCellHeight();
  }

  // The order of these members matters: cell_ is sized from the two above it, and members are
  // initialised in the order of declaration.
  std::int32_t size_;
  std::int32_t width_rate_;
  std::vector<std::uint8_t> cell_;
};

// A font manager of fake fonts: the size is the font id's tens (id 16 is a font of size 16).
class FakeFontManager final : public testing::FontManagerStub {
 public:
  // Gives out the size itself as the id, so font 16 is the font of size 16, and tests can look it
  // up by that number.
  std::uint32_t FindOrCreate(std::uint32_t* id, const char* face, std::int32_t size,
                             std::int32_t width_rate, std::uint32_t bold) override {
    (void)bold;
    // The size is checked before the face, so a size such as 300 is reported as bad whether or not
    // a face was found.
    if (size < 4 || size > 200) return kFontBadSize;
    if (face == nullptr) return kFontNotCreated;
    *id = static_cast<std::uint32_t>(size);
    // Keeps the last face asked for at each size, so that a test can see which name reached the
    // manager.
    faces[*id] = face;
    Font(*id, width_rate);
    return 0;
  }
  // An unknown id returns 0 and leaves the record as it was. The font pointer in the record is
  // borrowed; the map keeps ownership.
  std::uint32_t GetFontInfo(FontRecord* record, std::uint32_t id) override {
    const auto found = fonts.find(id);
    if (found == fonts.end()) return 0;
    *record = FontRecord{};
    record->size = found->second->GetSize();
    record->width_rate = found->second->GetWidthRate();
    record->font = found->second.get();
    return 1;
  }

  // Makes the font on first use, so merely asking for one adds it to the map. width_rate counts
  // only at that moment; later calls return the existing font whatever rate they pass. The
  // reference survives growth of the map, because the font lives behind a pointer.
  FakeFont& Font(std::uint32_t id, std::int32_t width_rate = 100) {
    auto& font = fonts[id];
    if (!font) font = std::make_unique<FakeFont>(static_cast<std::int32_t>(id), width_rate);
    return *font;
  }

  std::map<std::uint32_t, std::unique_ptr<FakeFont>> fonts;
  std::map<std::uint32_t, std::string> faces;
};

class FakeProvider final : public FontProvider {
 public:
  std::unique_ptr<FontManager> MakeFontManager() override {
    return std::make_unique<FakeFontManager>();
  }
  std::unique_ptr<MonoGlyphFont> MakeMonoFont() override { return nullptr; }
};

// An image of our own, freed at the end.
struct Image {
  // Clearing the image lets the tests take any non-zero pixel as drawn. A constructor cannot use
  // the fatal assertions, hence EXPECT here.
  Image(std::uint32_t width, std::uint32_t height, std::uint32_t format) {
    EXPECT_EQ(AllocImage(&descriptor, width, height, format), 1u);
    ClearRect(descriptor, nullptr);
  }
  // The descriptor owns the pixels, so an Image has to stay in one place: a copy would share them
  // and free them again.
  ~Image() { FreeImage(&descriptor); }
  // Serves the 24-bit images as well, whose pixels are also spaced four bytes apart.
  std::uint32_t Pixel32(std::uint32_t x, std::uint32_t y) const {
    std::uint32_t value = 0;
    std::memcpy(&value, descriptor.Row(y) + 4 * x, 4);
    return value;
  }
  std::uint16_t Pixel16(std::uint32_t x, std::uint32_t y) const {
    std::uint16_t value = 0;
    std::memcpy(&value, descriptor.Row(y) + 2 * x, 2);
    return value;
  }
  ImageDescriptor descriptor;
};

// Checks how coverage and colour combine in each format, then that an 8-bit destination gets no
// pixels.
TEST(GlyphDrawingTest, DrawGlyphPerFormat) {
  FakeFont font(2, 100);  // a 4 x 3 cell
  font.inks['v'] = {0, 3, 255};
  font.inks['h'] = {0, 3, 128};
  struct Case {
    std::uint32_t format;
    std::uint32_t code;
    std::uint32_t colour;
    // In 32 bits the coverage becomes the alpha and the colour's own alpha is dropped. In 24 bits
    // each channel is scaled: for 0x80FF40 at 128, 128 x 128 >> 8 = 0x40, 255 x 128 >> 8 = 0x7F
    // and 64 x 128 >> 8 = 0x20.
    std::uint32_t pixel;
  } cases[] = {
      {kPixel32, 'v', 0x123456, 0xFF123456},
      {kPixel32, 'h', 0xFFABCDEF, 0x80ABCDEF},
      {kPixel24, 'v', 0xFF0000, 0x00FE0000},  // (255 x 255) >> 8 = 254
      {kPixel24, 'h', 0x80FF40, 0x00407F20},
      {kPixel555, 'v', 0xFFFFFF, 0x7FFF},
      {kPixel555, 'h', 0xC8C8C8, 12 << 10 | 12 << 5 | 12},  // (128 x 200) >> 11 = 12
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format * 1000 + c.code);
    // The two spare columns show that drawing stops at the cell's right edge, and the lost third
    // row that it stops at the image's bottom.
    Image image(6, 2, c.format);  // wider and lower than the cell
    GlyphRecord glyph;
    DrawGlyph(image.descriptor, &glyph, c.code, &font, c.colour);
    EXPECT_EQ(glyph.code, c.code);
    const auto pixel = [&](std::uint32_t x, std::uint32_t y) {
      return c.format == kPixel555 ? image.Pixel16(x, y) : image.Pixel32(x, y);
    };
    EXPECT_EQ(pixel(0, 0), c.pixel);
    EXPECT_EQ(pixel(3, 1), c.pixel);
    EXPECT_EQ(pixel(4, 0), 0u);  // beyond the cell
  }
  Image mask(4, 3, kPixel8);
  GlyphRecord glyph;
  DrawGlyph(mask.descriptor, &glyph, 'v', &font, 0xFFFFFF);
  // Nothing is drawn into an 8-bit image, yet the glyph record is still filled in, as the next
  // check shows.
  EXPECT_EQ(mask.descriptor.pixels[0], 0);
  EXPECT_EQ(glyph.code, static_cast<std::uint32_t>('v'));
}

// 0x82A0 is the Shift-JIS code of the character and 0x3042 its Unicode code point, which is what
// the font must be asked for. A single-byte code is refused before the font is asked at all.
TEST(GlyphDrawingTest, DrawCharGlyphConvertsTheCode) {
  FakeFont font(2, 100);
  Image image(4, 3, kPixel32);
  GlyphRecord glyph;
  EXPECT_EQ(DrawCharGlyph(image.descriptor, &glyph, 0x82A0, &font, 0x00FF00), 1u);  // あ
  EXPECT_EQ(glyph.code, 0x3042u);
  font.codes.clear();
  EXPECT_EQ(DrawCharGlyph(image.descriptor, &glyph, 'A', &font, 0x00FF00), 0u);
  EXPECT_TRUE(font.codes.empty());
}

TEST(GlyphDrawingTest, ProportionalHelpers) {
  // Pairs of ink width and expected side margin at size 16: narrow ink gets 4 columns on each
  // side, and from 8 columns on the margin stays at 1.
  const std::pair<std::int32_t, std::int32_t> margins[] = {{1, 4}, {2, 4}, {3, 3},  {6, 3},
                                                           {7, 2}, {8, 1}, {16, 1}, {40, 1}};
  for (const auto& [ink, margin] : margins) {
    GlyphRecord glyph;
    glyph.left = 5;
    glyph.right = 5 + ink - 1;
    EXPECT_EQ(ProportionalSideMargin(glyph, 16), margin) << ink;
  }
  // The quotient is cut toward zero: -3.5 gives -3, not -4.
  EXPECT_EQ(ScalePercent(-7, 50), -3);
  EXPECT_EQ(ScalePercent(16, 150), 24);
  // The product 10,000,000,000 does not fit in 32 bits, though the result does, so the
  // multiplication has to be done wider.
  EXPECT_EQ(ScalePercent(100000, 100000), 100000000);

  Image image(10, 2, kPixel32);
  struct Case {
    std::int32_t left;
    std::int32_t right;
    std::uint32_t width;
    // moved is how many pixels the start advances. Ink 8..12 in a 10-column image keeps columns 8
    // and 9; ink 12..14 lies wholly outside, so the width is 0 and the start stops at column 10.
    std::uint32_t moved;
  } crops[] = {{3, 6, 4, 3}, {8, 12, 2, 8}, {0, 9, 10, 0}, {12, 14, 0, 10}};
  for (const Case& c : crops) {
    // Each case narrows a fresh copy, so that the crops do not build on one another.
    ImageDescriptor narrowed = image.descriptor;
    GlyphRecord glyph;
    glyph.left = c.left;
    glyph.right = c.right;
    CropGlyphColumns(&narrowed, glyph);
    EXPECT_EQ(narrowed.width, c.width) << c.left;
    EXPECT_EQ(narrowed.pixels, image.descriptor.pixels + 4 * c.moved) << c.left;
  }
}

// The outline sum of one destination pixel, taken as the rules state it.
std::uint32_t ReferenceOutline(const std::vector<std::uint8_t>& cell, int cell_width,
                               int cell_height, int x, int y, int rx, int ry) {
  // Works backwards from one destination pixel and gathers every cell pixel whose disc reaches it,
  // where drawing could equally spread each cell pixel outwards.
  std::uint32_t sum = 0;
  for (int dy = -ry; dy <= ry; ++dy) {
    for (int dx = -rx; dx <= rx; ++dx) {
      // The cell sits rx columns and ry rows into the destination, leaving room for the outline on
      // all sides. At x = 0 the only column that can fall inside the cell is cx = 0, for dx = rx.
      const int cx = x - rx + dx;
      const int cy = y - ry + dy;
      const std::uint32_t v = cx >= 0 && cx < cell_width && cy >= 0 && cy < cell_height
                                  ? cell[cy * cell_width + cx]
                                  : 0;
      // Equal radii up to 5 use the kernel tables, numbered from 0 for radius 1. The rows hold 2 x
      // rx + 1 weights: at radius 2 the centre is 2 x 5 + 2 = 12.
      if (rx == ry && rx <= 5) {
        const std::uint32_t* kernel = OutlineDiscKernel(static_cast<std::uint32_t>(rx - 1));
        // Weights are 16.16. Each product is cut to an integer before it is added, so shifting the
        // total once at the end would give other values.
        sum += (kernel[(dy + ry) * (2 * rx + 1) + dx + rx] * v) >> 16;
      } else {
        // Other pairs, and the equal pair 6, stretch dx so that the ellipse becomes a circle of
        // radius ry. With rx 2 and ry 4, dx = 2 becomes 4, so d is 0 and the pixel counts in full.
        const double scaled = static_cast<double>(dx) * ry / rx;
        const double d = std::sqrt(scaled * scaled + static_cast<double>(dy) * dy) - ry;
        if (d <= 0) {
          sum += v;
        } else if (d < 1) {
          sum += static_cast<std::uint32_t>(std::trunc(v * d));
        }
      }
    }
  }
  // Overlapping discs easily add up to more than 255, and the sum has to fit the eight alpha bits.
  return std::min<std::uint32_t>(sum, 255);
}

// A cell with a varied pattern, so that partial weights show.
class PatternFont final : public GlyphFont {
 public:
  PatternFont() : cell_(static_cast<std::size_t>(GetCellWidth()) * GetCellHeight()) {
    for (std::size_t i = 0; i < cell_.size(); ++i) {
      // Mixes empty pixels with many levels: i = 1 gives 37 % 5 = 2 and so the value 53, while i =
      // 7 gives (259 + 11) % 5 = 0 and so an empty pixel.
      cell_[i] = static_cast<std::uint8_t>((i * 37 + i / 7 * 11) % 5 == 0 ? 0 : (i * 53) % 256);
    }
  }
  void GetGlyph(GlyphRecord* glyph, std::uint32_t code) override {
    *glyph = GlyphRecord{};
    glyph->code = code;
    glyph->pixels = cell_.data();
  }
  std::int32_t GetSize() const override { return 6; }
  std::int32_t GetWidthRate() const override { return 100; }
  // The cell keeps the proportions of FakeFont: for size 6, 12 columns by 9 rows.
  std::int32_t GetCellWidth() const override { return 12; }
  std::int32_t GetCellHeight() const override { return 9; }
  std::int32_t GetGlyphPitch() const override { return 12; }
  const std::vector<std::uint8_t>& cell() const { return cell_; }

 private:
  std::vector<std::uint8_t> cell_;
};

TEST(GlyphDrawingTest, OutlinedGlyphMatchesTheRulesForEveryRadiusPair) {
  BuildImageTables();
  PatternFont font;
  // Radius 6 is one past the largest kernel, so the loop covers both ways of weighing, for equal
  // and for unequal radii.
  for (int rx = 1; rx <= 6; ++rx) {
    for (int ry = 1; ry <= 6; ++ry) {
      SCOPED_TRACE(rx * 10 + ry);
      // One pixel short of the whole outline on the right, to show the edge is cut.
      const auto width = static_cast<std::uint32_t>(12 + 2 * rx - 1);
      const auto height = static_cast<std::uint32_t>(9 + 2 * ry);
      Image image(width, height, kPixel32);
      DrawOutlinedGlyph(image.descriptor, 'x', &font, rx, ry, 0xFF102030);
      for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
          // The sum becomes the alpha, and the colour is written even where it is 0: an untouched
          // corner is expected to read 0x00102030, not 0.
          const std::uint32_t expected =
              ReferenceOutline(font.cell(), 12, 9, static_cast<int>(x), static_cast<int>(y), rx, ry)
                  << 24 |
              0x102030;
          ASSERT_EQ(image.Pixel32(x, y), expected) << x << "," << y;
        }
      }
    }
  }
  // An outline is drawn only into 32-bit images; a 24-bit one stays clear.
  Image other(4, 4, kPixel24);
  DrawOutlinedGlyph(other.descriptor, 'x', &font, 1, 1, 0xFFFFFF);
  EXPECT_EQ(other.Pixel32(0, 0), 0u);
}

TEST(GlyphDrawingTest, DematImage) {
  Image image(4, 1, kPixel32);
  // Alphas of 128, 0, 255 and 1: one pixel that changes and two that must not, then a dark, nearly
  // transparent pixel.
  const std::uint32_t pixels[4] = {0x80C83264, 0x00C83264, 0xFFC83264, 0x01000000};
  std::memcpy(image.descriptor.pixels, pixels, sizeof pixels);
  // A matte of 0 means there is nothing to take out, so the call returns 0 and leaves the pixels
  // alone.
  SetMatteColor(0);
  EXPECT_EQ(DematImage(image.descriptor), 0u);
  EXPECT_EQ(image.Pixel32(0, 0), 0x80C83264u);

  SetMatteColor(0x204060);
  EXPECT_EQ(DematImage(image.descriptor), 1u);
  // Alpha 128: q = m x 127 / 255 = 31, 15, 47 for blue 0x60, green 0x40, red 0x20 ... per channel:
  // c' = clamp((c - q) x 255 / 128).
  const auto channel = [](int c, int m, int a) {
    // Removes the matte's share, then scales the rest up by the alpha, with integer division at
    // both steps. For red, 32 x 127 / 255 = 15 and 185 x 255 / 128 = 368, clamped to 255; green
    // comes to 37 and blue to 105.
    return std::clamp((c - m * (255 - a) / 255) * 255 / a, 0, 255);
  };
  const std::uint32_t expected = 0x80000000u | channel(0xC8, 0x20, 128) << 16 |
                                 channel(0x32, 0x40, 128) << 8 | channel(0x64, 0x60, 128);
  EXPECT_EQ(image.Pixel32(0, 0), expected);
  EXPECT_EQ(image.Pixel32(1, 0), 0x00C83264u);  // alpha 0 and 255 stay
  EXPECT_EQ(image.Pixel32(2, 0), 0xFFC83264u);
  // At alpha 1 nearly the whole matte is subtracted from black, which would go far below zero.
  EXPECT_EQ(image.Pixel32(3, 0), 0x01000000u);  // clamped at 0
  Image opaque(1, 1, kPixel24);
  EXPECT_EQ(DematImage(opaque.descriptor), 0u);
  // The matte is global, so it is put back to 0 for the tests that follow.
  SetMatteColor(0);
}

class TextDrawingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come before the graphics manager is made, so that its font manager comes from this
    // provider; the static_cast below depends on that.
    SetFontProvider(&provider_);
    SetScreenPixelFormat(kPixel24);
    graphics_ = std::make_unique<DCGraphicMngr>();
    SetGraphicMngr(graphics_.get());
    fonts_ = static_cast<FakeFontManager*>(graphics_->GetFontManager());
    std::uint32_t id = 0;
    ASSERT_EQ(graphics_->FindOrCreateFont(&id, "Fake", 16, 100, 0), 0u);
  }
  void TearDown() override {
    // Line-start rules are global and one test sets them, so they are cleared for all.
    SetLineStartRules(nullptr, nullptr);
    // The manager is unregistered before it is freed. After the reset fonts_ points to nothing and
    // must not be used.
    SetGraphicMngr(nullptr);
    graphics_.reset();
    SetFontProvider(nullptr);
  }

  FakeFont& font() { return fonts_->Font(16); }

  // Returns what DrawText reports: the width of the widest line without wrapping, the number of
  // lines with it. The -1 shows whether the result was written at all.
  std::int32_t Draw(const ImageDescriptor& destination, const char* text, bool wrap,
                    bool proportional = false, std::int32_t spacing = 0) {
    std::int32_t out = -1;
    EXPECT_EQ(graphics_->DrawText(destination, &out, 0, 0, text, 16, 0xFFFFFF, kComposeDraw,
                                  proportional, wrap, spacing),
              1u);
    return out;
  }

  std::unique_ptr<DCGraphicMngr> graphics_;
  FakeFontManager* fonts_ = nullptr;

 private:
  // Members are destroyed in reverse order, so the provider would go before graphics_; TearDown
  // has already freed the manager by then.
  FakeProvider provider_;
};

TEST_F(TextDrawingTest, LinesWidthsAndLineCounts) {
  Image image(200, 100, kPixel32);
  // Half-width characters advance by half of the full advance 16.
  EXPECT_EQ(Draw(image.descriptor, "AB\nC", false), 16);
  // The widest line counts, not the last or the sum: three characters x 8 = 24.
  EXPECT_EQ(Draw(image.descriptor, "AB\nCDE", false), 24);
  EXPECT_EQ(Draw(image.descriptor, "AB\nC", true), 2);
  EXPECT_EQ(Draw(image.descriptor, "あ", false), 16);
  // The glyph of 'C' lands one line step (the size) down.
  Image lines(200, 100, kPixel32);
  Draw(lines.descriptor, "A\nC", false);
  EXPECT_EQ(lines.Pixel32(1, 0), 0xFFFFFFFFu);
  EXPECT_EQ(lines.Pixel32(1, 16), 0xFFFFFFFFu);
  Image spaced(200, 100, kPixel32);
  Draw(spaced.descriptor, "A\nC", false, false, 50);  // a step of 16 + 8
  // The cell is 24 rows high, yet row 23 stays empty: a glyph covers only the 16 rows of its size,
  // and rows 16..23 are the extra spacing.
  EXPECT_EQ(spaced.Pixel32(1, 23), 0u);
  EXPECT_EQ(spaced.Pixel32(1, 24), 0xFFFFFFFFu);
  // The second line starts at row 24 and ends after its 16 rows, at 39.
  EXPECT_EQ(spaced.Pixel32(1, 40), 0u);

  // Proportional: the ink width plus a margin on each side.
  font().inks['I'] = {4, 5, 255};  // 2 of 16: margin 4
  EXPECT_EQ(Draw(image.descriptor, "II", false, true), 2 * (2 + 8));
  Image proportional(200, 100, kPixel32);
  Draw(proportional.descriptor, "II", false, true);
  EXPECT_EQ(proportional.Pixel32(3, 0), 0u);
  EXPECT_EQ(proportional.Pixel32(4, 0), 0xFFFFFFFFu);  // margin 4, then the cropped ink
  EXPECT_EQ(proportional.Pixel32(5, 0), 0xFFFFFFFFu);
  EXPECT_EQ(proportional.Pixel32(6, 0), 0u);
  // Each 'I' advances by 4 + 2 + 4 = 10, so the second one's ink starts at 10 + 4.
  EXPECT_EQ(proportional.Pixel32(14, 0), 0xFFFFFFFFu);

  std::int32_t out = -1;
  // No font has the id 99: the call returns 0 and leaves the result untouched.
  EXPECT_EQ(graphics_->DrawText(image.descriptor, &out, 0, 0, "A", 99, 0, 0, false, false, 0), 0u);
  EXPECT_EQ(out, -1);
}

TEST_F(TextDrawingTest, WrappingAndTheLineStartAllowance) {
  // Width 48 leaves a right limit of 32: four half-width characters fill a line.
  SetLineStartRules([](std::uint32_t code) { return code == 0x3002; }, nullptr);
  Image kept(48, 64, kPixel32);
  EXPECT_EQ(Draw(kept.descriptor, "AAAA。B", true), 2);
  // The four characters end at column 32, and the fake ink starts one column into the glyph.
  EXPECT_EQ(kept.Pixel32(33, 0), 0xFFFFFFFFu);  // 。 stays at the end of the first line
  EXPECT_EQ(kept.Pixel32(1, 16), 0xFFFFFFFFu);  // B starts the second
  // Had the full-width stop moved down, B would start at column 16 and ink column 17.
  EXPECT_EQ(kept.Pixel32(17, 16), 0u);
  // The allowance serves once a line: a second forbidden character wraps.
  Image twice(48, 64, kPixel32);
  EXPECT_EQ(Draw(twice.descriptor, "AAAA。。", true), 2);
  // The first stop used up the allowance, so the second one starts the next line at column 0.
  EXPECT_EQ(twice.Pixel32(1, 16), 0xFFFFFFFFu);

  SetLineStartRules(nullptr, nullptr);
  Image wrapped(48, 64, kPixel32);
  EXPECT_EQ(Draw(wrapped.descriptor, "AAAA。B", true), 2);
  EXPECT_EQ(wrapped.Pixel32(33, 0), 0u);
  EXPECT_EQ(wrapped.Pixel32(1, 16), 0xFFFFFFFFu);   // 。 begins the second line
  EXPECT_EQ(wrapped.Pixel32(17, 16), 0xFFFFFFFFu);  // then B
}

TEST_F(TextDrawingTest, DrawingStopsAtAGlyphOutsideTheDestination) {
  Image image(64, 20, kPixel32);
  font().codes.clear();
  // The third line starts below the image: its glyph stops the text.
  EXPECT_EQ(Draw(image.descriptor, "AB\nA\nABCD", false), 16);
  // The fourth code is the first 'A' of the third line: its glyph is fetched before it is found to
  // lie outside, and B, C and D are never asked for.
  EXPECT_EQ(font().codes, (std::vector<std::uint32_t>{'A', 'B', 'A', 'A'}));
  std::int32_t width = 0;
  // 'A' at column 60 is only partly visible but still counts with its advance of 8. Stopping early
  // is still reported as success.
  EXPECT_EQ(graphics_->DrawTextLine(image.descriptor, &width, 60, 0, "AB", 16, 0, 0, false), 1u);
  EXPECT_EQ(width, 8);  // 'B' at 68 lies outside
}

TEST_F(TextDrawingTest, HexDump) {
  Image image(500, 40, kPixel32);
  std::vector<std::uint8_t> data(20);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 13);
  font().codes.clear();
  EXPECT_EQ(DrawHexDump(image.descriptor, 4, 2, data.data(), data.size(), 16, 0xFFFFFF), 0u);
  // The recorded codes are the text in drawing order, so the dump can be compared without reading
  // pixels.
  std::string text(font().codes.begin(), font().codes.end());
  EXPECT_EQ(text,
            "0000 : 00 0D 1A 27 34 41 4E 5B 68 75 82 8F 9C A9 B6 C3 "
            "0010 : D0 DD EA F7 ");
  // Each line on a translucent strip, 16 x 54 / 2 = 432 pixels wide and 16 high, from
  // (4, 2 + 16 n); the glyph of '0' inks columns 1..8.
  EXPECT_EQ(image.Pixel32(3, 2), 0u);
  // Column 0 of the '0' has no ink, so the strip itself shows here.
  EXPECT_EQ(image.Pixel32(4, 2), 0xA0000000u);
  EXPECT_EQ(image.Pixel32(5, 2), 0xFFFFFFFFu);  // the '0' of the first line
  // The strip keeps its full width on the short second line, whose 19 characters end at column
  // 156, and row 33 is its last.
  EXPECT_EQ(image.Pixel32(4 + 431, 33), 0xA0000000u);
  EXPECT_EQ(image.Pixel32(4 + 432, 33), 0u);
  EXPECT_EQ(image.Pixel32(5, 18), 0xFFFFFFFFu);  // the '0' of the second line
  EXPECT_EQ(image.Pixel32(5, 34), 0u);

  font().codes.clear();
  // An unknown font id draws nothing, and the call still returns 0.
  EXPECT_EQ(DrawHexDump(image.descriptor, 0, 0, data.data(), data.size(), 99, 0), 0u);
  EXPECT_TRUE(font().codes.empty());
}

TEST_F(TextDrawingTest, HexDumpAtASizeUsesTheFaceOfFontZero) {
  SetFontFaceNameSource([](std::int32_t number) -> std::optional<std::string> {
    return number == 0 ? std::optional<std::string>("Gothic") : std::nullopt;
  });
  Image image(500, 40, kPixel32);
  const std::uint8_t data[3] = {1, 2, 3};
  EXPECT_EQ(DrawHexDumpAtSize(image.descriptor, 0, 0, data, 3, 20, 0xFFFFFF), 0u);
  EXPECT_EQ(fonts_->faces[20], "Gothic");
  // The font's id is its size, 20 here. The text is 7 characters of address and 3 for each byte.
  EXPECT_EQ(fonts_->Font(20).codes.size(), 16u);  // "0000 : 01 02 03 "
  // A size the font manager refuses does give an error code, unlike a face that cannot be found.
  EXPECT_EQ(DrawHexDumpAtSize(image.descriptor, 0, 0, data, 3, 300, 0xFFFFFF), 0x80000001u);
  SetFontFaceNameSource(nullptr);
  // Without a face for font 0 the font cannot be made: nothing is drawn, and that is no error.
  fonts_->fonts.clear();
  EXPECT_EQ(DrawHexDumpAtSize(image.descriptor, 0, 0, data, 3, 20, 0xFFFFFF), 0u);
  // Looks at the map itself, because calling Font(20) would create the font it is checking for.
  EXPECT_TRUE(fonts_->fonts.empty());
}

TEST_F(TextDrawingTest, MemoryDumpDrawsIntoTheBitmap) {
  SetFontFaceNameSource([](std::int32_t number) -> std::optional<std::string> {
    return number == 0 ? std::optional<std::string>("Gothic") : std::nullopt;
  });
  ASSERT_EQ(graphics_->CreateBitmap(6, 400, 40, kPixel32), 1u);
  // A reference to the manager's own descriptor, so the reads below see what the dump drew into
  // bitmap 6.
  const ImageDescriptor& image = *graphics_->GetDescriptorPtr(6);
  ClearRect(image, nullptr);
  const std::uint8_t data[2] = {0xAB, 0x01};
  EXPECT_EQ(DumpMemoryToBitmap(6, 4, 2, data, 2, 12, 0xFFFFFF), kResultOk);
  const std::vector<std::uint32_t>& codes = fonts_->Font(12).codes;
  EXPECT_EQ(std::string(codes.begin(), codes.end()), "0000 : AB 01 ");
  // The line's translucent strip from (4, 2), 12 x 54 / 2 pixels wide.
  const auto pixel = [&](std::uint32_t x, std::uint32_t y) {
    std::uint32_t v;
    std::memcpy(&v, image.Row(y) + 4 * x, 4);
    return v;
  };
  EXPECT_EQ(pixel(3, 2), 0u);
  // The strip is 12 x 54 / 2 = 324 pixels wide and 12 high, so this is its last column and last
  // row, 2 + 11.
  EXPECT_EQ(pixel(4 + 323, 13), 0xA0000000u);
  EXPECT_EQ(pixel(4 + 324, 13), 0u);
  // A size the font manager refuses draws nothing; a missing bitmap is reported.
  EXPECT_EQ(DumpMemoryToBitmap(6, 0, 20, data, 2, 300, 0xFFFFFF), kDumpSizeRefused);
  // The refused dump would have started at row 20, so its strip would cover this pixel.
  EXPECT_EQ(pixel(0, 25), 0u);
  // Bitmap 7 was never created.
  EXPECT_EQ(DumpMemoryToBitmap(7, 0, 0, data, 2, 12, 0xFFFFFF), kDumpBitmapEmpty);
  // The name source is global, so it is removed for the tests that follow.
  SetFontFaceNameSource(nullptr);
}

}  // namespace
}  // namespace kve
