// The manager's window operations by handle: a handle of another pool or of a deleted window is
// refused with each operation's own answer, the window's refusals come back as the manager's
// codes, drawing into a layer redraws the window and reports the drawn bitmap's failures, the
// capture holds the composed window, and clearing the text puts the text state back.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "display/manager/dsp_obj_mngr.h"
#include "display/objects/window/dsp_obj_window.h"
#include "graphics/bodies/message_text_renderer.h"
#include "tests/display/scene_test_support.h"

namespace kve {
namespace {

// These tests call the manager with window handles and compare the raw codes it gives back, so the
// numbers in the expectations are the contract being held. Failure has two forms: some operations
// answer 0, others answer kInvalid, and a result means nothing until one knows which form its
// operation uses. Where the manager shows too little, a test resolves the handle to the window
// object and reads its state directly. Pixels are checked through a captured bitmap or the
// window's text layer.
constexpr std::uint32_t kInvalid = 0xFFFFFFFF;
constexpr std::uint32_t kFill = 0xFF204060;

class WindowOperationsTest : public testing::BitmapSceneTest {
 protected:
  // Both sizes are taken as pixels here, as the capture test confirms by reading back 64 x 32.
  std::uint32_t NewWindow() {
    std::uint32_t handle = 0;
    EXPECT_EQ(manager().CreateWindow(&handle, 64, 32), 0u);
    return handle;
  }
  // The lookup result is dereferenced at once, so this is for handles of live windows only.
  CDspObjWindow& Window(std::uint32_t handle) {
    return *static_cast<CDspObjWindow*>(manager().FindWindow(handle));
  }
};

TEST_F(WindowOperationsTest, HandlesOfNoWindowAreRefusedWithEachOperationsAnswer) {
  // No window may be created after this deletion, because the pool hands a freed handle out again
  // and the number would then name a live window.
  const std::uint32_t deleted = NewWindow();
  ASSERT_EQ(manager().DeleteWindow(deleted), 1u);
  // A live sprite gives a handle that is valid in itself, so its refusal shows that the kind of
  // object is checked and not merely its existence.
  const std::uint32_t sprite = manager().CreateSprite();
  ASSERT_NE(sprite, 0u);
  DCDspObjMngr& m = manager();
  PixelRect rect;
  ScreenPoint point;
  std::uint32_t word = 0;
  const TextShadowStyle shadow;
  // The other arguments stay fixed and only the handle varies, so the answer depends on the handle
  // lookup. The lambdas write through references to the locals above, which must therefore outlive
  // the table.
  const struct {
    const char* name;
    std::function<std::uint32_t(std::uint32_t)> call;
    // Where success is also tested below, operations refused with 0 succeed with 1, and those
    // refused with kInvalid succeed with 0.
    std::uint32_t refused;
  } operations[] = {
      {"draw order", [&](std::uint32_t h) { return m.SetWindowDrawOrder(h, 1); }, kInvalid},
      {"capture", [&](std::uint32_t h) { return m.CaptureWindowImage(3, h); }, kInvalid},
      {"display state", [&](std::uint32_t h) { return m.SetWindowDisplayState(h, 1); }, 0},
      {"place", [&](std::uint32_t h) { return m.PlaceWindow(h, 1, 2, 0, 0, 5); }, 0},
      {"back bitmap", [&](std::uint32_t h) { return m.SetWindowBackBitmap(h, -1); }, kInvalid},
      {"parts merged", [&](std::uint32_t h) { return m.SetWindowPartsMerged(h, 1); }, 0},
      {"text rect", [&](std::uint32_t h) { return m.SetWindowTextRect(h, 0, 0, 4, 4); }, kInvalid},
      {"get text rect", [&](std::uint32_t h) { return m.GetWindowTextRect(&rect, h); }, kInvalid},
      {"item colours", [&](std::uint32_t h) { return m.SetWindowItemColors(h, nullptr); }, 0},
      {"font", [&](std::uint32_t h) { return m.SetWindowFont(h, "x", 16, 100, 0, 0, 0); },
       kInvalid},
      {"line gap", [&](std::uint32_t h) { return m.SetWindowLineGap(h, 10); }, kInvalid},
      {"drawing style", [&](std::uint32_t h) { return m.SetWindowDrawingStyle(h, 0); }, kInvalid},
      {"swinging style", [&](std::uint32_t h) { return m.SetWindowSwingingStyle(h, 0); }, kInvalid},
      {"cursor", [&](std::uint32_t h) { return m.SetWindowCursor(h, 1, 1); }, 0},
      {"get cursor", [&](std::uint32_t h) { return m.GetWindowCursor(&point, h); }, 0},
      {"line start", [&](std::uint32_t h) { return m.IsWindowCursorAtLineStart(&word, h); },
       kInvalid},
      {"print", [&](std::uint32_t h) { return m.PrintWindowText(h, "a", 0, 0, 0, 0, shadow); },
       kInvalid},
      {"back visible", [&](std::uint32_t h) { return m.SetWindowBackVisible(h, 1); }, 0},
      {"draw on back", [&](std::uint32_t h) { return m.DrawBitmapOnWindowBack(h, 1, 0, 0, 0, 0); },
       kInvalid},
      {"fill back", [&](std::uint32_t h) { return m.FillWindowBack(h, kFill); }, kInvalid},
      {"text visible", [&](std::uint32_t h) { return m.SetWindowTextLayerVisible(h, 1); }, 0},
      {"draw on text", [&](std::uint32_t h) { return m.DrawBitmapOnWindowText(h, 1, 0, 0, 0, 0); },
       kInvalid},
      {"clear text", [&](std::uint32_t h) { return m.ClearWindowText(h); }, 0},
      {"font size", [&](std::uint32_t h) { return m.GetWindowFontSize(&word, h); }, kInvalid},
  };
  for (const auto& operation : operations) {
    EXPECT_EQ(operation.call(deleted), operation.refused) << operation.name << ", deleted";
    EXPECT_EQ(operation.call(sprite), operation.refused) << operation.name << ", sprite";
  }
}

TEST_F(WindowOperationsTest, TheWindowsRefusalsBecomeTheManagersCodes) {
  const std::uint32_t h = NewWindow();
  DCDspObjMngr& m = manager();
  EXPECT_EQ(m.SetWindowDrawOrder(h, 5), 0u);
  // Three layers have six orders, numbered 0 to 5, so 6 is the first value refused.
  EXPECT_EQ(m.SetWindowDrawOrder(h, 6), 20u);
  // The arguments are a corner and a size: 60 + 10 - 1 = 69 lies past the last column, 63.
  EXPECT_EQ(m.SetWindowTextRect(h, 60, 0, 10, 10), 4u);
  EXPECT_EQ(m.SetWindowLineGap(h, 800), 0u);
  EXPECT_EQ(m.SetWindowLineGap(h, 801), 8u);
  EXPECT_EQ(m.SetWindowDrawingStyle(h, 2), 18u);
  EXPECT_EQ(m.SetWindowSwingingStyle(h, 3), 19u);
  EXPECT_EQ(m.SetWindowBackBitmap(h, 40), 2u);  // not registered
  const TextShadowStyle shadow;
  EXPECT_EQ(m.PrintWindowText(h, "a", 0, 0, 0, 0, shadow), 17u);  // no font
  EXPECT_EQ(m.DrawBitmapOnWindowBack(h, 40, 0, 0, 0, 0), 2u);
  EXPECT_EQ(m.DrawBitmapOnWindowText(h, 40, 0, 0, 0, 0), 2u);
  // The bitmap must exist here, since a missing one is answered with 2 and the level's own code
  // would not appear.
  MakeBitmap(7, 4, 4, 2, [](int, int) { return 0xFFC08010u; });
  EXPECT_EQ(m.DrawBitmapOnWindowBack(h, 7, 0, 0, 0, 300), 14u);  // the level is refused

  ASSERT_EQ(m.SetWindowTextRect(h, 4, 2, 30, 20), 0u);
  PixelRect rect;
  ASSERT_EQ(m.GetWindowTextRect(&rect, h), 0u);
  // The corners are inclusive: 4 + 30 - 1 = 33 and 2 + 20 - 1 = 21.
  EXPECT_EQ(std::vector<std::int32_t>({rect.left, rect.top, rect.right, rect.bottom}),
            std::vector<std::int32_t>({4, 2, 33, 21}));
}

TEST_F(WindowOperationsTest, TheCaptureHoldsTheComposedWindow) {
  const std::uint32_t h = NewWindow();
  DCDspObjMngr& m = manager();
  ASSERT_EQ(m.SetWindowBackVisible(h, 1), 1u);
  ASSERT_EQ(m.FillWindowBack(h, kFill), 0u);
  MakeBitmap(7, 4, 4, 2, [](int, int) { return 0xFFC08010u; });
  // The 4 x 4 bitmap covers columns 10 to 13 and rows 6 to 9, so (13, 9) is its last pixel and
  // (14, 9) the first beyond it.
  ASSERT_EQ(m.DrawBitmapOnWindowBack(h, 7, 10, 6, 0, 0), 0u);
  ASSERT_EQ(m.CaptureWindowImage(9, h), 0u);
  const ImageDescriptor capture = Bitmap(9);
  ASSERT_EQ(capture.width, 64u);
  ASSERT_EQ(capture.height, 32u);
  // The top byte is masked off, so these checks compare colour only and say nothing about alpha.
  const auto at = [&](std::uint32_t x, std::uint32_t y) {
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, capture.Row(y) + 4 * x, 4);
    return pixel & 0xFFFFFF;
  };
  EXPECT_EQ(at(0, 0), kFill & 0xFFFFFF);
  EXPECT_EQ(at(10, 6), 0xC08010u);
  EXPECT_EQ(at(13, 9), 0xC08010u);
  EXPECT_EQ(at(14, 9), kFill & 0xFFFFFF);
}

TEST_F(WindowOperationsTest, ClearingTheTextPutsTheTextStateBack) {
  const std::uint32_t h = NewWindow();
  DCDspObjMngr& m = manager();
  CDspObjWindow& window = Window(h);
  ASSERT_EQ(m.SetWindowTextRect(h, 4, 2, 30, 20), 0u);
  // The cursor is moved off the text rectangle's corner (4, 2), so that its return there can be
  // seen.
  ASSERT_EQ(m.SetWindowCursor(h, 20, 12), 1u);
  window.SetCharSize(40);
  window.SetInnerSpriteCount(2);
  MakeBitmap(7, 4, 4, 2, [](int, int) { return 0xFFC08010u; });
  ASSERT_EQ(m.DrawBitmapOnWindowText(h, 7, 6, 4, 0, 0), 0u);
  // Starting at 9, a value the call doesn't otherwise give here, exposes an answer that was never
  // written.
  std::uint32_t at_start = 9;
  ASSERT_EQ(m.IsWindowCursorAtLineStart(&at_start, h), 0u);
  EXPECT_EQ(at_start, 0u);

  ASSERT_EQ(m.ClearWindowText(h), 1u);
  ScreenPoint cursor;
  ASSERT_EQ(m.GetWindowCursor(&cursor, h), 1u);
  EXPECT_EQ(cursor.x, 4);
  EXPECT_EQ(cursor.y, 2);
  std::uint32_t size = 9;
  ASSERT_EQ(m.GetWindowFontSize(&size, h), 0u);
  EXPECT_EQ(size, window.GetFontSize());
  // Clearing keeps the number of inner sprite slots, though the slot read next is empty.
  EXPECT_EQ(window.GetInnerSpriteCount(), 2u);
  EXPECT_EQ(window.GetInnerSprite(0), nullptr);
  // Every byte is compared, alpha included, so the bitmap drawn above must leave no trace.
  const ImageDescriptor& text = window.GetTextLayer();
  for (std::uint32_t y = 0; y < text.height; ++y)
    for (std::uint32_t x = 0; x < text.width * 4; ++x)
      ASSERT_EQ(text.Row(y)[x], 0) << x << "," << y;
}

}  // namespace
}  // namespace kve
