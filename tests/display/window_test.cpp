// Message windows: creation through the window pool, the layers in every draw order with parts
// merged or not (checked by pixels), pieces recomposed like the whole, the text rectangle,
// cursor and font state, scrolling and drawing within the text rectangle widened by the hang,
// saving the text layer, printing through installed text services, and drawing only while
// windows are shown.
#include "display/objects/window/dsp_obj_window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "display/objects/dsp_obj_sprite.h"
#include "display/objects/window/window_text_services.h"
#include "graphics/compose.h"
#include "tests/display/scene_test_support.h"
#include "tests/graphics/font_manager_stub.h"

namespace kve {
namespace {

// Windows are checked mostly by pixels: a test changes the layers, parts or inner sprites, then
// reads the composed surface, the text layer or the finished scene. Some setters bring the surface
// up to date themselves, as the checks right after them show; elsewhere a test calls Recompose
// before reading. Fonts come from a counting stub that the fixture puts behind the graphics
// manager, and text layout from SquareLayout, which a test installs when it needs one. Both are
// registered globally, so TearDown has to withdraw them. Rectangles throughout include their right
// and bottom pixels.
constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kGreen = 0xFF00FF00;
constexpr std::uint32_t kBlue = 0xFF0000FF;

// Fonts of any face: sizes 1..200 are made, with ids counted from 1.
class CountingFontManager : public testing::FontManagerStub {
 public:
  // The face and rate are ignored and nothing is looked up, so asking twice for the same font
  // gives two ids. The id is zeroed first, which leaves a failed request with 0, the value a
  // window without a font reports.
  std::uint32_t FindOrCreate(std::uint32_t* id, const char*, std::int32_t size, std::int32_t,
                             std::uint32_t) override {
    *id = 0;
    if (size < 1 || size > 200) return kFontBadSize;
    *id = ++made_;
    return 0;
  }
  // Reports success without touching the record, so the caller keeps whatever it had put there.
  std::uint32_t GetFontInfo(FontRecord*, std::uint32_t) override { return 0; }

 private:
  std::uint32_t made_ = 0;
};

// The counter belongs to the manager, not the provider, so each manager made here starts again at
// id 1.
class CountingFontProvider : public FontProvider {
 public:
  std::unique_ptr<FontManager> MakeFontManager() override {
    return std::make_unique<CountingFontManager>();
  }
  std::unique_ptr<MonoGlyphFont> MakeMonoFont() override { return nullptr; }
};

// A layout that paints a 10 x 10 square of the text colour at the cursor and moves it on.
class SquareLayout : public WindowTextServices {
 public:
  // The margin moves the line start: with the text rectangle's left edge at 10, a line begins at
  // 15.
  std::int32_t GetRubyMargin() override { return 5; }
  // The answer is the same for any text, so a test can recognise it when it arrives in the print
  // job.
  std::string FindRubyWords(const char*) override { return "word\\reading\n"; }
  // The job carries data both ways. It is copied before anything changes, so last shows what the
  // window passed in, while the cursor, counts and largest size written afterwards are what the
  // window takes back.
  std::uint32_t LayoutText(WindowPrintJob* job, bool vertical) override {
    last = *job;
    // The text is copied into a string because the job holds only a pointer, which need not stay
    // valid after the call. Tests read this copy rather than the pointer in last.
    dictionary = job->dictionary_text != nullptr ? job->dictionary_text : "(none)";
    was_vertical = vertical;
    // Inclusive corners make the side 10: from a cursor at (30, 40) the square covers 30 to 39 and
    // 40 to 49.
    const PixelRect square{job->cursor_x, job->cursor_y, job->cursor_x + 9, job->cursor_y + 9};
    FillImageRect(job->target, &square, job->text_colour);
    job->rectangles[0] = square;
    job->record_count = 1;
    job->cursor_x += 10;
    // These two results come from fields the test sets, which lets it steer how the window updates
    // its character size after printing.
    job->line_count = lines;
    job->largest_size = largest;
    return 1;
  }

  WindowPrintJob last;
  std::string dictionary;
  bool was_vertical = false;
  std::uint32_t lines = 1;
  std::uint32_t largest = 0;
};

class WindowTest : public testing::BitmapSceneTest {
 protected:
  // The provider has to be set before the font manager is replaced, or the replacement would not
  // come from the stub.
  void SetUp() override {
    BitmapSceneTest::SetUp();
    SetFontProvider(&fonts_);
    graphics_.ReplaceFontManager();
  }
  void TearDown() override {
    // A SquareLayout is a local of the test body and is already destroyed by now, so its pointer
    // is withdrawn before any other teardown can reach it.
    SetWindowTextServices(nullptr);
    BitmapSceneTest::TearDown();
    // The font manager is replaced once more after the provider is cleared, so that the stub's
    // manager does not remain in use beyond the test.
    SetFontProvider(nullptr);
    graphics_.ReplaceFontManager();
  }

  // The window stays in the manager's pool, so the reference is good only until the window is
  // deleted or the manager is reset. Tests that need the handle ask the window for it.
  CDspObjWindow& NewWindow(std::uint32_t width, std::uint32_t height) {
    std::uint32_t handle = 0;
    EXPECT_EQ(manager().CreateWindow(&handle, width, height), 0u);
    auto* window = static_cast<CDspObjWindow*>(manager().FindWindow(handle));
    EXPECT_NE(window, nullptr);
    return *window;
  }
  // The offset assumes four bytes per pixel, and the value returned includes alpha.
  static std::uint32_t At(const ImageDescriptor& image, std::uint32_t x, std::uint32_t y) {
    std::uint32_t value = 0;
    std::memcpy(&value, image.Row(y) + 4 * x, 4);
    return value;
  }
  static std::uint32_t SurfaceAt(const CDspObjWindow& window, std::uint32_t x, std::uint32_t y) {
    return At(window.GetSurface(), x, y);
  }
  // Rows are copied one at a time through Row, so any padding between them stays out of the
  // comparison.
  static std::vector<std::uint8_t> SurfaceBytes(const CDspObjWindow& window) {
    const ImageDescriptor& surface = window.GetSurface();
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t y = 0; y < surface.height; ++y)
      bytes.insert(bytes.end(), surface.Row(y), surface.Row(y) + surface.width * 4);
    return bytes;
  }
  // This writes straight into the layer's pixels behind the window's back; the surface shows the
  // change only after a recomposition.
  static void FillText(const CDspObjWindow& window, const PixelRect& rect, std::uint32_t colour) {
    FillImageRect(window.GetTextLayer(), &rect, colour);
  }
  static std::uint32_t Red(std::uint32_t p) { return (p >> 16) & 0xFF; }
  static std::uint32_t Green(std::uint32_t p) { return (p >> 8) & 0xFF; }

  CountingFontProvider fonts_;
};

TEST_F(WindowTest, CreateCountsSmallSizesInCellsAndRefusesOversizedWindows) {
  // Small sizes are multiplied by 32 on both axes: 20 x 10 gives 640 x 320, and 31 x 100 gives 992
  // x 3200, whereas 32 x 20 is taken as pixels. In the wrapping case 0x08000001 * 32 is
  // 0x100000020, whose low 32 bits are just 32, so an unchecked product would pass as a valid
  // height.
  const struct {
    std::uint32_t width, height;
    std::uint32_t code, made_width, made_height;
  } cases[] = {
      {20, 10, 0, 640, 320}, {32, 20, 0, 32, 20},       {31, 100, 0, 992, 3200},
      {9000, 100, 10, 0, 0}, {0, 5, 10, 0, 0},          {8192, 20, 0, 8192, 20},
      {8193, 20, 10, 0, 0},  {1, 0x08000001, 10, 0, 0},  // the cells would wrap 32 bits
  };
  for (const auto& c : cases) {
    // The window is built outside the pool, so an object remains to be probed after Create has
    // refused.
    CDspObjWindow window(0);
    const std::uint32_t ready = window.Create(c.width, c.height);
    // Create itself answers only 1 or 0, so the code column counts here merely as zero or not; the
    // manager's code 10 is checked in the pool test.
    EXPECT_EQ(ready, c.code == 0 ? 1u : 0u) << c.width << " x " << c.height;
    EXPECT_EQ(window.IsSurfaceReady(), ready != 0);
    if (ready != 0) {
      EXPECT_EQ(window.GetSurface().width, c.made_width);
      EXPECT_EQ(window.GetSurface().height, c.made_height);
      const PixelRect text = window.GetTextRect();
      EXPECT_EQ(text.right, static_cast<std::int32_t>(c.made_width) - 1);
      EXPECT_EQ(text.bottom, static_cast<std::int32_t>(c.made_height) - 1);
    }
    // A window that is not ready composes and draws nothing and refuses the layer operations.
    if (ready == 0) {
      EXPECT_EQ(window.FillBack(kRed), kWindowNoSurface);
      EXPECT_EQ(window.SetBackBitmap(-1), kWindowNoSurface);
      EXPECT_EQ(window.CopySurfaceTo(ImageDescriptor{}), 0u);
    }
  }
}

TEST_F(WindowTest, ThePoolMakesSixteenWindowsOfType3) {
  std::uint32_t handle = 0;
  EXPECT_EQ(manager().CreateWindow(&handle, 9000, 100), 10u);
  // A refused creation must not use up a slot: the count stays 0 and the first success below still
  // gets the first handle.
  EXPECT_EQ(manager().GetObjectCount(5), 0);
  for (std::uint32_t i = 0; i < 16; ++i) {
    ASSERT_EQ(manager().CreateWindow(&handle, 40, 30), 0u);
    EXPECT_EQ(handle, 0xB0000000u + i);
    const CDspObj* window = manager().FindWindow(handle);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetObjectType(), kObjectWindow);
    EXPECT_EQ(window->GetEffectMode(), kComposeTransparent);
  }
  // The seventeenth window is refused with 9, a different code from the one for bad sizes.
  EXPECT_EQ(manager().CreateWindow(&handle, 40, 30), 9u);
  EXPECT_EQ(manager().DeleteWindow(0xB0000003), 1u);
  EXPECT_EQ(manager().CreateWindow(&handle, 40, 30), 0u);
  // A freed slot is reused with the same handle, so a handle kept after deletion can come to name
  // another window.
  EXPECT_EQ(handle, 0xB0000003u);
}

TEST_F(WindowTest, LayersFollowTheDrawOrder) {
  CDspObjWindow& window = NewWindow(40, 30);
  ASSERT_EQ(window.FillBack(kRed), kWindowDone);
  window.SetBackVisible(1);
  window.SetTextLayerVisible(1);
  // The text covers only columns and rows 0 to 9, so both layers lie at (5, 5) and the back layer
  // alone at (20, 20).
  FillText(window, {0, 0, 9, 9}, kGreen);
  // Whether the text is drawn after the back layer, by order.
  const bool text_on_top[] = {true, true, false, false, true, false};
  for (std::uint32_t order = 0; order < 6; ++order) {
    EXPECT_EQ(window.SetDrawOrder(order), 1u);
    window.Recompose();
    EXPECT_EQ(SurfaceAt(window, 5, 5), text_on_top[order] ? kGreen : kRed) << order;
    EXPECT_EQ(SurfaceAt(window, 20, 20), kRed) << order;
  }
  // Another order changes nothing.
  EXPECT_EQ(window.SetDrawOrder(6), 1u);
  // Order 5, left by the loop's last pass, is still in force. The window answers 1 even for the
  // bad value, while the manager's call reports 20 for it.
  EXPECT_EQ(window.GetDrawOrder(), (std::array<std::uint32_t, 3>{2, 1, 0}));
  // Without the back layer its area is cleared, even over the text drawn before it.
  window.SetBackVisible(0);
  // Order 5 handles the back layer after the text, so the clearing wipes the green square too.
  // Under order 0 the clearing comes first and the text survives it.
  EXPECT_EQ(SurfaceAt(window, 5, 5), 0u);
  window.SetDrawOrder(0);
  window.Recompose();
  EXPECT_EQ(SurfaceAt(window, 5, 5), kGreen);
  EXPECT_EQ(SurfaceAt(window, 20, 20), 0u);
  // A hidden text layer is not drawn.
  window.SetTextLayerVisible(0);
  window.Recompose();
  EXPECT_EQ(SurfaceAt(window, 5, 5), 0u);
}

TEST_F(WindowTest, MergedPartsPunchTheirShapesOutOfTheText) {
  CDspObjWindow& window = NewWindow(40, 30);
  window.FillBack(kRed);
  window.SetBackVisible(1);
  window.SetTextLayerVisible(1);
  FillText(window, {0, 0, 39, 29}, kGreen);
  MakeBitmap(3, 4, 4, kPixel32, [](int, int) { return kBlue; });
  ASSERT_EQ(window.SetPartImage(2, Bitmap(3)), kWindowDone);
  // The part covers pixels 10 to 13 on both axes, and level 128 lets about half of what lies
  // beneath show through.
  window.SetPartPlacement(2, 10, 10, 128);
  window.SetPartVisible(2, 1);
  // Unmerged: the half-transparent part over the text; merged: over the back layer.
  const std::uint32_t over_text = SurfaceAt(window, 11, 11);
  // The limits are loose to allow for rounding in the blend. Blue over green text leaves almost no
  // red and about half the green.
  EXPECT_LT(Red(over_text), 0x10u);
  EXPECT_GT(Green(over_text), 0x70u);
  window.SetPartsMerged(1);
  const std::uint32_t over_back = SurfaceAt(window, 11, 11);
  // Merging has removed the text under the part, so the red back layer now shows through instead
  // of green.
  EXPECT_GT(Red(over_back), 0x70u);
  EXPECT_LT(Green(over_back), 0x10u);
  // Outside the part's area the text is untouched, so the cut is limited to the part.
  EXPECT_EQ(SurfaceAt(window, 20, 20), kGreen);
  // Parts are drawn also while the text layer is hidden.
  window.SetTextLayerVisible(0);
  window.Recompose();
  // Hiding the text changes nothing at this pixel, because merging had already taken the text away
  // there.
  EXPECT_EQ(SurfaceAt(window, 11, 11), over_back);
  // A hidden part is gone from its area at once.
  window.SetPartVisible(2, 0);
  EXPECT_EQ(SurfaceAt(window, 11, 11), kRed);
}

TEST_F(WindowTest, PiecesRecomposeLikeTheWhole) {
  CDspObjWindow& window = NewWindow(40, 30);
  // Red grows with x up to 39 * 6 = 234 and blue with y up to 29 * 8 = 232, so a piece fetched
  // from the wrong place gives different bytes.
  MakeBitmap(1, 40, 30, kPixel32, [](int x, int y) {
    return 0xFF000000u | static_cast<std::uint32_t>(x * 6) << 16 |
           static_cast<std::uint32_t>(y * 8);
  });
  // Alpha runs from 40 to 40 + 6 * 30 = 220. Partly transparent pixels make a repeated or skipped
  // blend visible, which opaque ones could hide.
  MakeBitmap(2, 7, 5, kPixel32, [](int x, int y) {
    return static_cast<std::uint32_t>(40 + x * 30) << 24 | static_cast<std::uint32_t>(y * 50) << 8;
  });
  ASSERT_EQ(window.SetBackBitmap(1), kWindowDone);
  window.SetTextLayerVisible(1);
  window.SetTextLayerLevel(64);
  FillText(window, {3, 4, 30, 20}, 0x8000FFFF);
  for (std::uint32_t part = 0; part < 3; ++part) {
    window.SetPartImage(part, Bitmap(2));
    // The three parts land at (-2, 0), (9, 9) and (20, 18) with levels 0, 60 and 120, so the first
    // hangs over the left edge.
    window.SetPartPlacement(part, static_cast<std::int32_t>(part * 11) - 2,
                            static_cast<std::int32_t>(part * 9), part * 60);
    window.SetPartVisible(part, 1);
  }
  for (const std::uint32_t merged : {0u, 1u}) {
    window.SetPartsMerged(merged);
    const std::vector<std::uint8_t> whole = SurfaceBytes(window);
    // The surface is overwritten with an arbitrary colour first, so a pixel that no piece reaches
    // keeps it and fails the comparison.
    FillImageRect(window.GetSurface(), nullptr, 0x12345678);
    // The 9 x 7 pieces meet without gaps from (-5, -3) onwards. Those at the top and left edges
    // are cut, and the last column, starting at x = 40, and last row, at y = 32, lie wholly
    // outside, so clipping is exercised as well.
    for (std::int32_t y = -3; y < 33; y += 7) {
      for (std::int32_t x = -5; x < 45; x += 9) window.RecomposeRect({x, y, x + 8, y + 6});
    }
    EXPECT_EQ(SurfaceBytes(window), whole) << merged;
  }
}

TEST_F(WindowTest, BackLayerOperationsAndTheirCodes) {
  CDspObjWindow& window = NewWindow(40, 30);
  // A position other than the origin makes screen coordinates differ from window coordinates in
  // the rectangles checked below.
  window.MoveTo(5, 6);
  MakeBitmap(1, 10, 8, kPixel32, [](int, int) { return kBlue; });
  EXPECT_EQ(window.SetBackBitmap(7), kWindowBitmapEmpty);
  EXPECT_EQ(window.GetBackVisible(), 0u);
  ASSERT_EQ(window.SetBackBitmap(1), kWindowDone);
  EXPECT_EQ(window.GetBackVisible(), 1u);
  EXPECT_EQ(SurfaceAt(window, 9, 7), kBlue);
  // The bitmap is 10 x 8, so column 10 is the first it doesn't cover, and the rest of the back
  // layer is empty.
  EXPECT_EQ(SurfaceAt(window, 10, 7), 0u);

  PixelRect out{};
  EXPECT_EQ(window.DrawBitmapOnBack(&out, 0, 0, 7, kComposeCopy, 0), kWindowBitmapEmpty);
  EXPECT_EQ(window.DrawBitmapOnBack(&out, 50, 0, 1, kComposeCopy, 0), 7u);  // no overlap
  EXPECT_EQ(window.DrawBitmapOnBack(&out, 0, 0, 1, 77, 0), 5u);             // unknown operation
  EXPECT_EQ(window.DrawBitmapOnBack(&out, 0, 0, 1, kComposeTransparent, 300), 6u);
  // Placed at (35, 25), the bitmap would reach (44, 32); cut to the window it ends at (39, 29).
  // Adding the window's position (5, 6) gives 40, 31, 44 and 35.
  ASSERT_EQ(window.DrawBitmapOnBack(&out, 35, 25, 1, kComposeCopy, 0), kWindowDone);
  // The covered area, cut to the window, in screen coordinates.
  EXPECT_EQ(out.left, 40);
  EXPECT_EQ(out.top, 31);
  EXPECT_EQ(out.right, 44);
  EXPECT_EQ(out.bottom, 35);
  EXPECT_EQ(SurfaceAt(window, 39, 29), kBlue);

  EXPECT_EQ(window.SetBackBitmap(-1), kWindowDone);
  EXPECT_EQ(window.GetBackVisible(), 0u);
  EXPECT_EQ(SurfaceAt(window, 39, 29), 0u);
  window.SetBackVisible(1);
  EXPECT_EQ(SurfaceAt(window, 39, 29), 0u);  // the layer was cleared

  // The target is wider and shorter than the window, so only the shared 40 x 20 pixels are copied
  // and column 45 stays empty.
  ASSERT_EQ(graphics_.CreateBitmap(4, 50, 20, kPixel32), 1u);
  EXPECT_EQ(window.FillBack(kGreen), kWindowDone);
  EXPECT_EQ(window.CopySurfaceTo(Bitmap(4)), 1u);
  EXPECT_EQ(At(Bitmap(4), 39, 19), kGreen);
  EXPECT_EQ(At(Bitmap(4), 45, 19), 0u);
}

TEST_F(WindowTest, TextRectangleAndHangingPunctuation) {
  CDspObjWindow& window = NewWindow(400, 100);
  // SetTextRect takes inclusive corners, so 399 is the last column allowed and 400 is one too
  // many. SetTextArea below takes a corner and a size instead: 10 + 300 - 1 = 309.
  EXPECT_EQ(window.SetTextRect(0, 0, 400, 99), 0u);
  EXPECT_EQ(window.SetTextRect(-1, 0, 10, 10), 0u);
  EXPECT_EQ(window.SetTextRect(0, 0, 10, 100), 0u);
  // Corners past the 32-bit range are refused.
  EXPECT_EQ(window.SetTextArea(0, 0, std::numeric_limits<std::int32_t>::min(), 10), 0u);
  // The right corner would be the largest 32-bit value plus 1, which would wrap to a negative
  // number if it were computed in 32 bits.
  EXPECT_EQ(window.SetTextArea(std::numeric_limits<std::int32_t>::max(), 0, 2, 10), 0u);
  EXPECT_EQ(window.SetTextArea(10, 20, 300, 50), 1u);
  EXPECT_EQ(window.GetTextRect().right, 309);
  // Setting the area also puts the cursor at its top-left corner.
  EXPECT_EQ(window.GetCursor().x, 10);
  EXPECT_EQ(window.GetCursor().y, 20);
  ASSERT_EQ(window.SetTextRect(0, 0, 399, 99), 1u);

  // The font's error changes nothing.
  EXPECT_EQ(window.SetFont("face", 0, 100, 0), kFontBadSize);
  EXPECT_EQ(window.GetFontId(), 0u);
  window.SetHangingPunctuation(1);
  ASSERT_EQ(window.SetFont("face", 24, 100, 0), 0u);
  EXPECT_NE(window.GetFontId(), 0u);
  EXPECT_EQ(window.GetCharSize(), 24u);
  EXPECT_EQ(window.GetCharWidth(), 24);
  // Setting the font makes room for one hanging character: 399 - 24 = 375. Widened by the hang,
  // the rectangle reaches 399 again.
  EXPECT_EQ(window.GetTextRect().right, 375);
  EXPECT_EQ(window.GetHangWidth(), 24);
  EXPECT_EQ(window.GetTextRectWithHang().right, 399);
  // A narrower font pulls in less; a rectangle already inside stays.
  ASSERT_EQ(window.SetTextRect(0, 0, 399, 99), 1u);
  ASSERT_EQ(window.SetFont("face", 24, 50, 0), 0u);
  // At width rate 50 a character is 12 wide, so the edge moves in to 399 - 12 = 387.
  EXPECT_EQ(window.GetTextRect().right, 387);
  ASSERT_EQ(window.SetTextRect(0, 0, 200, 99), 1u);
  ASSERT_EQ(window.SetFont("face", 24, 100, 0), 0u);
  // There is already room, as 200 + 24 stays below 399, so the edge is left alone.
  EXPECT_EQ(window.GetTextRect().right, 200);
  window.SetHangingPunctuation(0);
  EXPECT_EQ(window.GetHangWidth(), 0);
}

TEST_F(WindowTest, CursorLinesAndStyles) {
  CDspObjWindow& window = NewWindow(400, 100);
  EXPECT_EQ(window.GetLinesPerPage(), 0);  // no font: no pitch
  ASSERT_EQ(window.SetTextArea(10, 5, 200, 90), 1u);
  ASSERT_EQ(window.SetFont("face", 20, 100, 0), 0u);
  EXPECT_EQ(window.SetLineGapPercent(801), 0u);
  EXPECT_EQ(window.SetLineGapPercent(55), 1u);
  // The gap is 55 percent of 20, which is 11, and the pitch 20 + 11 = 31. Two lines take 62 of the
  // 90 rows, and the 28 left over are too few for a third.
  EXPECT_EQ(window.GetLineGap(), 11);
  EXPECT_EQ(window.GetLinePitch(), 31);
  EXPECT_EQ(window.GetLinesPerPage(), 2);

  EXPECT_TRUE(window.FitsInLine(200));
  EXPECT_FALSE(window.FitsInLine(201));
  window.AdvanceCursor(150);
  // The line spans columns 10 to 209. From 160 there are 50 left, so a width of exactly 50 still
  // fits.
  EXPECT_EQ(window.GetCursor().x, 160);
  EXPECT_TRUE(window.FitsInLine(50));
  EXPECT_FALSE(window.FitsInLine(51));
  EXPECT_EQ(window.NewLine(), 1u);
  EXPECT_EQ(window.GetCursor().x, 10);
  // The cursor goes back to the left edge and down one pitch: 5 + 31 = 36.
  EXPECT_EQ(window.GetCursor().y, 36);

  // The line start lies past the reading margin, once the message display tells it.
  window.HomeCursor();
  EXPECT_TRUE(window.IsCursorAtLineStart());
  SquareLayout layout;
  // Installing the layout brings in its margin of 5, so the same cursor at 10 no longer counts as
  // a line start and 15 does.
  SetWindowTextServices(&layout);
  EXPECT_FALSE(window.IsCursorAtLineStart());
  window.SetCursor(15, 5);
  EXPECT_TRUE(window.IsCursorAtLineStart());

  EXPECT_EQ(window.SetDrawingStyle(2), 0u);
  // A refused style leaves the cursor alone, whereas an accepted one sends it to the start of the
  // first line.
  EXPECT_EQ(window.GetCursor().x, 15);
  EXPECT_EQ(window.SetDrawingStyle(1), 1u);
  // Style 1 writes downwards from the right edge, 10 + 200 - 1 = 209. Advancing then moves y, and
  // from 45 to the bottom row 94 there are 50 pixels left.
  EXPECT_EQ(window.GetCursor().x, 209);
  EXPECT_EQ(window.GetCursor().y, 5);
  window.AdvanceCursor(40);
  EXPECT_EQ(window.GetCursor().y, 45);
  EXPECT_TRUE(window.FitsInLine(50));
  EXPECT_FALSE(window.FitsInLine(51));
  EXPECT_EQ(window.NewLine(), 1u);
  // A new line now lies one pitch to the left, 209 - 31 = 178, and starts again at the top.
  EXPECT_EQ(window.GetCursor().x, 178);
  EXPECT_EQ(window.GetCursor().y, 5);
  EXPECT_FALSE(window.IsCursorAtLineStart());
  // In this style the margin applies to y, so the line start is 5 + 5 = 10.
  window.SetCursor(178, 10);
  EXPECT_TRUE(window.IsCursorAtLineStart());

  EXPECT_EQ(window.SetSwingingStyle(3), 0u);
  EXPECT_EQ(window.SetSwingingStyle(2), 1u);
  EXPECT_EQ(window.GetSwingingStyle(), 2u);

  std::uint32_t colours[16];
  // With no table set the call returns false, and passing null later brings that state back.
  EXPECT_FALSE(window.GetItemColors(colours));
  std::uint32_t table[16];
  for (std::uint32_t i = 0; i < 16; ++i) table[i] = i * 3;
  window.SetItemColors(table);
  ASSERT_TRUE(window.GetItemColors(colours));
  EXPECT_EQ(colours[15], 45u);
  window.SetItemColors(nullptr);
  EXPECT_FALSE(window.GetItemColors(colours));
}

TEST_F(WindowTest, ScrollingMovesTheWidenedTextRectangleInsideTheLayer) {
  CDspObjWindow& window = NewWindow(400, 100);
  const ImageDescriptor& text = window.GetTextLayer();
  // Each row is filled with its number plus one, so a pixel's value tells which row it came from.
  auto fill_rows = [&] {
    for (std::int32_t y = 0; y < 100; ++y) FillText(window, {0, y, 399, y}, 0xFF000000u + y + 1);
  };
  fill_rows();
  EXPECT_EQ(window.ScrollTextUp(0), 0u);
  EXPECT_EQ(At(text, 0, 0), 0xFF000001u);

  // At width rate 50 the hang widens the rectangle past the layer's right edge.
  window.SetHangingPunctuation(1);
  ASSERT_EQ(window.SetFont("face", 24, 50, 0), 0u);
  // The text edge was pulled in by the 12-pixel character width, but the hang adds the full size:
  // 387 + 24 = 411, past the last column, 399.
  ASSERT_EQ(window.GetTextRectWithHang().right, 411);
  // Row 0 now holds row 10, value 0x0B, and row 89 holds row 99, value 0x64, while the ten rows
  // below are emptied. Columns 387 and 399 confirm that the widened part scrolls too.
  EXPECT_EQ(window.ScrollTextUp(10), 1u);
  for (const std::uint32_t x : {0u, 387u, 399u}) {
    EXPECT_EQ(At(text, x, 0), 0xFF00000Bu) << x;
    EXPECT_EQ(At(text, x, 89), 0xFF000064u) << x;
    EXPECT_EQ(At(text, x, 90), 0u) << x;
  }

  // Rows reaching the height clear the rectangle only.
  fill_rows();
  window.SetHangingPunctuation(0);
  ASSERT_EQ(window.SetTextRect(10, 10, 50, 50), 1u);
  // The rectangle from 10 to 50 is 41 rows high, so nothing remains to be moved. The neighbours
  // checked below keep their own row values, for example 0x34 in row 51.
  EXPECT_EQ(window.ScrollTextUp(41), 1u);
  EXPECT_EQ(At(text, 10, 10), 0u);
  EXPECT_EQ(At(text, 50, 50), 0u);
  EXPECT_EQ(At(text, 9, 10), 0xFF00000Bu);
  EXPECT_EQ(At(text, 51, 50), 0xFF000033u);
  EXPECT_EQ(At(text, 10, 51), 0xFF000034u);
}

TEST_F(WindowTest, DrawingInTheTextAreaStaysInsideTheLayer) {
  CDspObjWindow& window = NewWindow(400, 100);
  window.MoveTo(3, 4);
  window.SetTextLayerVisible(1);
  window.SetHangingPunctuation(1);
  ASSERT_EQ(window.SetFont("face", 24, 50, 0), 0u);
  MakeBitmap(1, 30, 10, kPixel32, [](int, int) { return kGreen; });
  PixelRect out{};
  EXPECT_EQ(window.DrawBitmapInTextArea(&out, 0, 0, 9, kComposeCopy, 0), kWindowBitmapEmpty);
  // The bitmap would cover 380 to 409 and 95 to 104, and the layer cuts it at (399, 99). With the
  // window at (3, 4) the reported area is 383, 99, 402 and 103.
  ASSERT_EQ(window.DrawBitmapInTextArea(&out, 380, 95, 1, kComposeCopy, 0), kWindowDone);
  EXPECT_EQ(out.left, 383);
  EXPECT_EQ(out.top, 99);
  EXPECT_EQ(out.right, 402);
  EXPECT_EQ(out.bottom, 103);
  EXPECT_EQ(At(window.GetTextLayer(), 399, 99), kGreen);
  EXPECT_EQ(SurfaceAt(window, 399, 99), kGreen);
  // Outside the text rectangle nothing is drawn.
  ASSERT_EQ(window.SetTextRect(100, 10, 200, 50), 1u);
  EXPECT_EQ(window.DrawBitmapInTextArea(&out, 0, 0, 1, kComposeCopy, 0), 7u);
  // The bitmap starts above and left of the text rectangle, so only the part from (100, 10) is
  // drawn and reported, as (103, 14) on the screen.
  ASSERT_EQ(window.DrawBitmapInTextArea(&out, 90, 5, 1, kComposeCopy, 0), kWindowDone);
  EXPECT_EQ(At(window.GetTextLayer(), 99, 10), 0u);
  EXPECT_EQ(At(window.GetTextLayer(), 100, 10), kGreen);
  EXPECT_EQ(At(window.GetTextLayer(), 100, 9), 0u);
  EXPECT_EQ(out.left, 103);
  EXPECT_EQ(out.top, 14);
}

TEST_F(WindowTest, SavedTextLayerComesBack) {
  CDspObjWindow& window = NewWindow(40, 30);
  // Nothing has been saved yet, and that is reported as a difference in size rather than by a code
  // of its own.
  EXPECT_EQ(window.RestoreTextLayer(), kWindowSavedSizeDiffers);
  FillText(window, {0, 0, 39, 29}, kGreen);
  ASSERT_EQ(window.SaveTextLayer(), kWindowDone);
  window.ClearTextLayer();
  EXPECT_EQ(At(window.GetTextLayer(), 20, 20), 0u);
  EXPECT_EQ(window.RestoreTextLayer(), kWindowDone);
  EXPECT_EQ(At(window.GetTextLayer(), 20, 20), kGreen);
  CDspObjWindow unready(0);
  EXPECT_EQ(unready.SaveTextLayer(), kWindowNoSurface);
  // A window without a surface gives the same answer on restoring, although saving reports the
  // missing surface.
  EXPECT_EQ(unready.RestoreTextLayer(), kWindowSavedSizeDiffers);
}

TEST_F(WindowTest, PartsAndTheirScreenRectangles) {
  CDspObjWindow& window = NewWindow(40, 30);
  window.MoveTo(10, 20);
  MakeBitmap(1, 4, 3, kPixel32, [](int, int) { return kBlue; });
  ASSERT_EQ(graphics_.CreateBitmap(2, 4, 3, kPixel555), 1u);
  // A 16-bit bitmap is refused as a part, and index 8 gets the same code even with a usable image.
  EXPECT_EQ(window.SetPartImage(0, Bitmap(2)), kWindowImageUnusable);
  EXPECT_EQ(window.SetPartImage(8, Bitmap(1)), kWindowImageUnusable);
  ASSERT_EQ(window.SetPartImage(0, Bitmap(1)), kWindowDone);
  PixelRect rect{};
  EXPECT_EQ(window.GetPartScreenRect(&rect, 0), 0u);  // hidden
  window.SetPartPlacement(0, 5, 6, 0);
  window.SetPartVisible(0, 1);
  ASSERT_EQ(window.GetPartScreenRect(&rect, 0), 1u);
  // Window position, part position and size add up: 10 + 5 = 15 and 20 + 6 = 26, then 15 + 4 - 1 =
  // 18 and 26 + 3 - 1 = 28.
  EXPECT_EQ(rect.left, 15);
  EXPECT_EQ(rect.top, 26);
  EXPECT_EQ(rect.right, 18);
  EXPECT_EQ(rect.bottom, 28);
  EXPECT_EQ(SurfaceAt(window, 5, 6), kBlue);
  // Moving a part redraws where it was and where it is.
  window.SetPartPlacement(0, 20, 6, 0);
  EXPECT_EQ(SurfaceAt(window, 5, 6), 0u);
  EXPECT_EQ(SurfaceAt(window, 20, 6), kBlue);
  window.HideAllParts();
  EXPECT_EQ(window.GetPartScreenRect(&rect, 0), 0u);
  EXPECT_EQ(SurfaceAt(window, 20, 6), 0u);
  const PixelRect layer = window.GetTextLayerScreenRect();
  EXPECT_EQ(layer.left, 10);
  EXPECT_EQ(layer.bottom, 49);
}

TEST_F(WindowTest, PrintingGoesThroughTheInstalledLayouts) {
  CDspObjWindow& window = NewWindow(200, 100);
  ASSERT_EQ(window.SetFont("face", 20, 100, 0), 0u);
  window.SetGlyphFit(1);
  window.SetLineGapPercent(30);
  window.SetSwingingStyle(1);
  MakeBitmap(1, 4, 3, kPixel32, [](int, int) { return kBlue; });
  // The part is shown beforehand so that printing has something to hide.
  window.SetPartImage(0, Bitmap(1));
  window.SetPartPlacement(0, 100, 50, 0);
  window.SetPartVisible(0, 1);
  window.SetCursor(30, 40);
  TextShadowStyle shadow{1, 10, 20, 0x123456, 128};
  // Until the message display installs its layouts, printing fails and draws nothing.
  EXPECT_EQ(window.PrintText("text", true, true, kGreen, kRed, shadow), 0u);
  EXPECT_EQ(window.GetCursor().x, 30);

  SquareLayout layout;
  SetWindowTextServices(&layout);
  layout.largest = 30;
  // A level other than 0 is set so that its reset by printing can be seen.
  window.SetTextLayerLevel(200);
  ASSERT_EQ(window.PrintText("text", true, true, kGreen, kRed, shadow), 1u);
  EXPECT_EQ(layout.dictionary, "word\\reading\n");
  EXPECT_FALSE(layout.was_vertical);
  EXPECT_EQ(layout.last.font_id, window.GetFontId());
  EXPECT_TRUE(layout.last.glyph_fit);
  EXPECT_TRUE(layout.last.line_rules);
  EXPECT_EQ(layout.last.alignment, 1u);
  EXPECT_EQ(layout.last.line_gap_percent, 30u);
  EXPECT_EQ(layout.last.ruby_colour, kRed);
  EXPECT_EQ(layout.last.shadow.y_percent, 20);
  EXPECT_EQ(layout.last.shadow.density, 128u);
  EXPECT_EQ(layout.last.rectangles.size(), 20u);
  EXPECT_EQ(layout.last.text_rect.right, 199);
  // The text layer is shown at level 0, the parts hidden, the square composed.
  EXPECT_EQ(window.GetTextLayerVisible(), 1u);
  EXPECT_EQ(window.GetTextLayerLevel(), 0u);
  PixelRect part{};
  EXPECT_EQ(window.GetPartScreenRect(&part, 0), 0u);
  EXPECT_EQ(SurfaceAt(window, 35, 45), kGreen);
  EXPECT_EQ(SurfaceAt(window, 100, 50), 0u);
  EXPECT_EQ(window.GetCursor().x, 40);
  EXPECT_EQ(window.GetCursor().y, 40);
  // The layout reported a size of 30, larger than the font's 20, and the window takes the larger
  // one.
  EXPECT_EQ(window.GetCharSize(), 30u);

  // Without the ruby flag no dictionary goes with the text; a smaller size on the same line
  // keeps the character size, on a new line it takes it.
  layout.largest = 25;
  ASSERT_EQ(window.PrintText("more", false, false, kGreen, kRed, shadow), 1u);
  EXPECT_EQ(layout.dictionary, "(none)");
  EXPECT_EQ(window.GetCharSize(), 30u);
  layout.lines = 2;
  ASSERT_EQ(window.PrintText("more", false, false, kGreen, kRed, shadow), 1u);
  // The layout now reports two lines, so the size starts afresh with the new line and may shrink
  // from 30 to 25.
  EXPECT_EQ(window.GetCharSize(), 25u);

  // Vertical writing lays out with the vertical layout and keeps the character size.
  window.SetDrawingStyle(1);
  layout.largest = 40;
  ASSERT_EQ(window.PrintText("tate", false, false, kGreen, kRed, shadow), 1u);
  EXPECT_TRUE(layout.was_vertical);
  EXPECT_EQ(window.GetCharSize(), 25u);
}

TEST_F(WindowTest, WindowsAreDrawnOnlyWhileShownAndFadeTogether) {
  CDspObjWindow& window = NewWindow(40, 30);
  manager().SetObjectDisplayState(window.GetHandle(), 1);
  window.MoveTo(8, 8);
  window.FillBack(kRed);
  window.SetBackVisible(1);
  manager().InvalidateAll();
  Compose();
  // The window's own display state is on, but the switch shared by all windows is still off, so
  // the screen stays black.
  EXPECT_EQ(Pixel(10, 10) & 0xFFFFFF, 0u);

  manager().SetAllWindowsVisibility(1, 0);
  EXPECT_EQ(manager().GetAllWindowsVisible(), 1u);
  // The tests don't invalidate the scene again from here on, so changing the shared switch or
  // level must itself cause the redraw.
  Compose();
  EXPECT_EQ(Pixel(10, 10) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(Pixel(7, 7) & 0xFFFFFF, 0u);
  // Half faded over black: the surface composed at level 128.
  manager().SetAllWindowsVisibility(1, 128);
  EXPECT_EQ(manager().GetAllWindowsLevel(), 128u);
  Compose();
  // The expected value is made by the same blend on single pixels, so the check doesn't depend on
  // how the blend rounds.
  ScratchImage red, black;
  AllocImage(&red.image, 1, 1, kPixel32);
  AllocImage(&black.image, 1, 1, kPixel24);
  FillImageRect(red.image, nullptr, kRed);
  ClearRect(black.image, nullptr);
  ComposeBitmap(black.image, red.image, kComposeTransparent, 128, false);
  EXPECT_EQ(Pixel(10, 10) & 0xFFFFFF, At(black.image, 0, 0) & 0xFFFFFF);
  EXPECT_NE(Pixel(10, 10) & 0xFFFFFF, 0u);
  // Level 256 is the fully faded end, where nothing of the window remains even though windows are
  // still switched on.
  manager().SetAllWindowsVisibility(1, 256);
  Compose();
  EXPECT_EQ(Pixel(10, 10) & 0xFFFFFF, 0u);

  manager().SetAllWindowsVisibility(1, 0);
  manager().Reset();
  // The switch and the level are static, so without this reset they would carry over into windows
  // made later.
  EXPECT_EQ(CDspObjWindow::GetWindowsShown(), 0u);
  EXPECT_EQ(CDspObjWindow::GetWindowFadeLevel(), 0u);
}

TEST_F(WindowTest, InnerSpriteOperationsNeedASpriteAtTheIndex) {
  CDspObjWindow& window = NewWindow(40, 30);
  MakeBitmap(1, 8, 8, kPixel32, [](int, int) { return kBlue; });
  PixelRect out{};
  // There are no slots until a count is set, so even index 0 is refused.
  EXPECT_EQ(window.SetInnerSprite(0, 1, 0, 0, 0, 0, 0, 0, 0), kWindowNoInnerSprite);
  window.SetInnerSpriteCount(3);
  EXPECT_EQ(window.GetInnerSpriteCount(), 3u);
  EXPECT_EQ(window.SetInnerSprite(3, 1, 0, 0, 0, 0, 0, 0, 0), kWindowNoInnerSprite);
  EXPECT_EQ(window.SetInnerSprite(2, 9, 0, 0, 0, 0, 0, 0, 0), kWindowBitmapEmpty);
  // A missing bitmap is refused without leaving a half-made sprite in the slot.
  EXPECT_EQ(window.GetInnerSprite(2), nullptr);
  // Index 2 is within the count but its slot is empty, which gives the same code as index 3, past
  // the end.
  EXPECT_EQ(window.SetInnerSpritePosition(2, 1, 2, 0), kWindowNoInnerSprite);
  EXPECT_EQ(window.SetInnerSpritePriority(3, 1), kWindowNoInnerSprite);
  EXPECT_EQ(window.SetInnerSpriteAngle(0, 1), kWindowNoInnerSprite);
  EXPECT_EQ(window.SetInnerSpriteLevel(0, 1), kWindowNoInnerSprite);
  EXPECT_EQ(window.ChangeInnerSpriteBitmap(0, 1), kWindowNoInnerSprite);
  EXPECT_EQ(window.SetInnerSpriteVisible(0, 1), kWindowNoInnerSprite);
  EXPECT_EQ(window.RedrawInnerSprite(&out, 0), kWindowNoInnerSprite);
  EXPECT_EQ(window.RefreshInnerSprite(&out, 0), kWindowNoInnerSprite);

  ASSERT_EQ(window.SetInnerSprite(1, 1, 4, 5, 0, 0, 0, 0, 7), kWindowDone);
  const CDspObjSprite* sprite = window.GetInnerSprite(1);
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->GetSerial(), 1u);
  EXPECT_EQ(sprite->GetPriority(), 7u);
  EXPECT_EQ(sprite->GetEffectMode(), kComposeTransparentAlt);
  EXPECT_EQ(sprite->GetFollowDisplayOffset(), 0u);
  EXPECT_EQ(sprite->GetDisplayState(), 1u);
  EXPECT_EQ(window.ChangeInnerSpriteBitmap(1, 9), kWindowBitmapEmpty);
  EXPECT_EQ(window.ChangeInnerSpriteBitmap(1, 1), kWindowDone);
  // Reducing the count removes the sprites, so the pointer taken above must not be used after
  // this.
  window.SetInnerSpriteCount(0);
  EXPECT_EQ(window.GetInnerSpriteCount(), 0u);
  EXPECT_EQ(window.GetInnerSprite(1), nullptr);
}

TEST_F(WindowTest, InnerSpritesTakePartInEveryDrawOrder) {
  CDspObjWindow& window = NewWindow(40, 30);
  window.MoveTo(2, 3);
  window.FillBack(kRed);
  window.SetBackVisible(1);
  window.SetTextLayerVisible(1);
  FillText(window, {0, 0, 39, 9}, kGreen);
  MakeBitmap(1, 8, 8, kPixel32, [](int, int) { return kBlue; });
  window.SetInnerSpriteCount(2);
  // The centre (0, 0) of the sprite at window pixel (4, 5).
  ASSERT_EQ(window.SetInnerSprite(0, 1, 4, 5, 0, 0, 0, 0, 0), kWindowDone);
  window.Recompose();
  EXPECT_EQ(SurfaceAt(window, 4, 5), kBlue);
  // The 8 x 8 sprite covers columns 4 to 11 and rows 5 to 12; the points just outside show the
  // text at row 5 and the back layer at row 12.
  EXPECT_EQ(SurfaceAt(window, 11, 12), kBlue);
  EXPECT_EQ(SurfaceAt(window, 3, 5), kGreen);
  EXPECT_EQ(SurfaceAt(window, 12, 12), kRed);
  // The top one of the three layers shows where all three lie.
  const std::uint32_t top[] = {kBlue, kGreen, kBlue, kRed, kGreen, kRed};
  // Sprite, text and back layer all cover (6, 6), so that one pixel tells which of them was drawn
  // last.
  for (std::uint32_t order = 0; order < 6; ++order) {
    window.SetDrawOrder(order);
    window.Recompose();
    EXPECT_EQ(SurfaceAt(window, 6, 6), top[order]) << order;
  }
  window.SetDrawOrder(0);

  // Moved, the sprite's new area is recomposed and given in screen coordinates.
  ASSERT_EQ(window.SetInnerSpritePosition(0, 20, 15, 0), kWindowDone);
  PixelRect out{};
  // The sprite at (20, 15) in a window at (2, 3) starts at (22, 18) on the screen and ends 7
  // pixels further on each axis.
  ASSERT_EQ(window.RedrawInnerSprite(&out, 0), kWindowDone);
  EXPECT_EQ(out.left, 22);
  EXPECT_EQ(out.top, 18);
  EXPECT_EQ(out.right, 29);
  EXPECT_EQ(out.bottom, 25);
  EXPECT_EQ(SurfaceAt(window, 20, 15), kBlue);
  // Refreshing draws its area without it, then shows it again for the next recomposition.
  ASSERT_EQ(window.RefreshInnerSprite(&out, 0), kWindowDone);
  EXPECT_EQ(SurfaceAt(window, 20, 15), kRed);
  // The sprite is missing from the surface, yet its display state is on again, so the next full
  // recomposition brings it back.
  EXPECT_EQ(window.GetInnerSprite(0)->GetDisplayState(), 1u);
  window.Recompose();
  EXPECT_EQ(SurfaceAt(window, 20, 15), kBlue);
  ASSERT_EQ(window.SetInnerSpriteVisible(0, 0), kWindowDone);
  window.Recompose();
  EXPECT_EQ(SurfaceAt(window, 20, 15), kRed);
}

TEST_F(WindowTest, InnerSpritesKeepTheirPlacesWhenTheScreenChanges) {
  CDspObjWindow& window = NewWindow(40, 30);
  MakeBitmap(1, 16, 16, kPixel32, [](int, int) { return kBlue; });
  window.SetInnerSpriteCount(1);
  ASSERT_EQ(window.SetInnerSprite(0, 1, 10, 6, 0, 0, 0, 0, 0), kWindowDone);
  // At depth 32 and the distance of half the 64-pixel screen, the sprite shows at half size.
  ASSERT_EQ(window.SetInnerSpritePosition(0, 10, 6, 32), kWindowDone);
  const CDspObjSprite& sprite = *window.GetInnerSprite(0);
  // Positions are kept relative to the screen's centre with 16 fraction bits. On the 64-pixel
  // screen, x = 10 is stored as 10 - 32 = -22, shifted.
  EXPECT_EQ(sprite.GetLogicalPosition().x, (10 - 32) << 16);
  EXPECT_EQ(sprite.GetBoundingWidth(), 8u);
  const PixelRect before = sprite.GetScreenRect(nullptr);

  // The centre moves to (64, 48), so the stored position must change for the sprite to keep its
  // place in the window.
  manager().SetScreenFormat(128, 96, kPixel24, 0);
  EXPECT_EQ(sprite.GetLogicalPosition().x, (10 - 64) << 16);
  EXPECT_EQ(sprite.GetLogicalPosition().y, (6 - 48) << 16);
  // The new distance, 64, shows the same depth larger: as a sprite made at that distance.
  CDspObjSprite made(0, 0);
  // The comparison sprite shares the depth, the bitmap and the new distance. Its position differs,
  // which doesn't matter since only the widths are compared.
  ASSERT_EQ(made.SetupLogical(0, 0, 32 << 16, 1, -1, 0, kDriveNone, 0, 0, 0, 64, 0, 1,
                              kComposeTransparentAlt, 0, 0),
            0u);
  EXPECT_GT(sprite.GetBoundingWidth(), 8u);
  EXPECT_EQ(sprite.GetBoundingWidth(), made.GetBoundingWidth());
  EXPECT_EQ(sprite.GetScreenRect(nullptr).left, before.left);
  EXPECT_EQ(sprite.GetScreenRect(nullptr).top, before.top);
}

}  // namespace
}  // namespace kve
