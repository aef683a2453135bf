// Bitmaps drawn and copied into a child window (offscreen) and read back from what it shows.
#include "graphics/child_window_drawing.h"

#include <gtest/gtest.h>

#include <vector>

#include "graphics/bodies/bitmap_management.h"
#include "graphics/graphics_startup.h"
#include "graphics/image_library.h"
#include "platform/window/window.h"
#include "shell/windows/child_windows.h"
#include "tests/graphics/picture_test_support.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/shell_engine_objects.h"

namespace kve {
namespace {

class ChildWindowDrawingTest : public testing::BitmapTableTest {
 protected:
  void SetUp() override {
    BitmapTableTest::SetUp();
    environment_.Set("SDL_VIDEODRIVER", "offscreen");
    InitImageOperations();
    ASSERT_TRUE(platform::InitVideo());
    ClearChildWindowTable();
    InstallChildWindowDrawing();
  }
  void TearDown() override {
    CloseAllChildWindows();
    SetChildWindowGraphics(nullptr);
    platform::QuitVideo();
    BitmapTableTest::TearDown();
  }

  // The pixel (blue, green, red) the child window shows at (x, y).
  std::vector<int> Shown(std::uint32_t handle, int x, int y) {
    std::vector<std::uint8_t> pixels;
    int width = 0;
    int height = 0;
    EXPECT_TRUE(ReadChildWindowSurface(handle, pixels, width, height));
    if (x >= width || y >= height) return {};
    const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
    return {p[0], p[1], p[2]};
  }

  testing::ScopedEnvironment environment_;
  testing::ScopedShellEngineObjects objects_;
};

TEST_F(ChildWindowDrawingTest, BitmapsAreDrawnAndCopiedUnscaled) {
  std::uint32_t handle = 0;
  ASSERT_EQ(CreateChildWindow(&handle, "picture", 0, 0, 64, 48, 0), 0u);
  ASSERT_EQ(ShowChildWindow(handle, 1), 1u);
  // A 4 x 4 opaque bitmap: blue 0x10, green 0x80, red 0xF0.
  ASSERT_EQ(CreateBitmap(3, 4, 4, 2), 0u);
  ASSERT_EQ(ClearBitmap(3, 0xFFF08010), 1u);

  EXPECT_EQ(DrawBitmapToChildWindow(handle, 10, 20, 9, 0, 256), 0x80000003u);  // no bitmap
  EXPECT_EQ(DrawBitmapToChildWindow(handle, 10, 20, 3, 2, 300), 0x80000006u);  // level
  ASSERT_EQ(DrawBitmapToChildWindow(handle, 10, 20, 3, 0, 256), 0u);
  EXPECT_EQ(Shown(handle, 10, 20), (std::vector<int>{0x10, 0x80, 0xF0}));
  EXPECT_EQ(Shown(handle, 13, 23), (std::vector<int>{0x10, 0x80, 0xF0}));
  EXPECT_EQ(Shown(handle, 14, 23), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(Shown(handle, 9, 20), (std::vector<int>{0, 0, 0}));

  // A part of the bitmap, copied.
  EXPECT_EQ(CopyBitmapToChildWindow(handle, 0, 0, 3, 2, 2, 3, 1), 0x8000000Eu);
  EXPECT_EQ(CopyBitmapToChildWindow(handle, 0, 0, 3, -1, 0, 1, 1), 0x8000000Eu);
  EXPECT_EQ(CopyBitmapToChildWindow(handle, 0, 0, 3, 0, 0, 0, 1), 0x80000008u);
  ASSERT_EQ(CopyBitmapToChildWindow(handle, 30, 5, 3, 1, 1, 2, 2), 0u);
  EXPECT_EQ(Shown(handle, 31, 6), (std::vector<int>{0x10, 0x80, 0xF0}));
  EXPECT_EQ(Shown(handle, 32, 6), (std::vector<int>{0, 0, 0}));

  // A font number without a face makes no font.
  EXPECT_EQ(DrawChildWindowText(handle, 0, 0, "text", 99, 16, {}), 0x80000009u);
}

}  // namespace
}  // namespace kve
