// The scene reaches the window: the real presenter on SDL's offscreen driver, the shell's frame
// step composing the display objects into the staging surface, and the presented frame read
// back. A frame after which nothing changed composes nothing and presents nothing.
#include "display/engine/scene_presentation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "display/manager/display_object_functions.h"
#include "display/scene/object_manager.h"
#include "platform/presentation/presenter.h"
#include "platform/window/window.h"
#include "shell/display_device.h"
#include "shell/frame_presentation.h"
#include "shell/main_window.h"
#include "shell/startup_state.h"
#include "tests/display/scene_test_support.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace kve {
namespace {

using testing::PaintObject;

class ScenePresentationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    environment_.Set("XDG_RUNTIME_DIR", runtime_.path().string());
    environment_.Set("SDL_VIDEODRIVER", "offscreen");
    environment_.Set("SDL_AUDIODRIVER", "dummy");
    ResetStartupState();
    ResetMainWindowState();
    ResetFramePresentation();
    manager_ = std::make_unique<DCDspObjMngr>(0, 0, nullptr);
    SetDspObjMngr(manager_.get());
    CDspObj::AttachManager();
    SetPresentationServices(&presentation_);
    ASSERT_NE(CreateMainWindow(), 0);
    ASSERT_EQ(InitDirect3D(), 1);
    SetFrameRate(0);  // every asked-for frame is due at once
    platform::StagingSurface s = platform::GetStagingSurface();
    ASSERT_NE(s.pixels, nullptr);
    width_ = s.width;
    height_ = s.height;
  }
  void TearDown() override {
    ReleaseDirect3D();
    SetPresentationServices(nullptr);
    ResetFramePresentation();
    ResetMainWindowState();
    platform::QuitVideo();
    manager_.reset();
    objects_.clear();
    SetDspObjMngr(nullptr);
    CDspObj::AttachManager();
    ResetStartupState();
  }

  PaintObject* Paint(std::uint32_t serial, std::uint32_t colour, std::int32_t x, std::int32_t y,
                     std::uint32_t w, std::uint32_t h, bool translucent = false) {
    auto object = std::make_unique<PaintObject>(kObjectSprite, serial, colour, w, h, translucent);
    object->MoveTo(x, y);
    manager_->GetObjectManager().AddObject(object.get());
    objects_.push_back(std::move(object));
    return objects_.back().get();
  }
  // The presented frame's pixel (BGRX).
  std::uint32_t Shown(int x, int y) {
    std::vector<std::uint8_t> pixels;
    int w = 0, h = 0;
    EXPECT_TRUE(platform::ReadPresentedFrame(pixels, w, h));
    if (x >= w || y >= h) return 0xDEADBEEF;
    std::uint32_t v = 0;
    std::memcpy(&v, &pixels[(static_cast<std::size_t>(y) * w + x) * 4], 4);
    return v & 0xFFFFFF;
  }
  std::uint32_t& Staged(int x, int y) {
    platform::StagingSurface s = platform::GetStagingSurface();
    return *reinterpret_cast<std::uint32_t*>(s.pixels + static_cast<std::ptrdiff_t>(y) * s.pitch +
                                             x * 4);
  }

  testing::TempFolder runtime_;
  testing::ScopedEnvironment environment_;
  ScenePresentation presentation_;
  std::unique_ptr<DCDspObjMngr> manager_;
  std::vector<std::unique_ptr<PaintObject>> objects_;
  int width_ = 0;
  int height_ = 0;
};

TEST_F(ScenePresentationTest, ComposedSceneIsPresentedAndChangesShowInLaterFrames) {
  EXPECT_EQ(manager_->GetScreenRect().right, width_ - 1);
  PaintObject* red = Paint(1, 0x00FF0000, 10, 10, 100, 50);
  Paint(2, 0x000000FF, 60, 30, 100, 50, true);  // half over red and the black background

  EXPECT_GE(PresentFrame(), 0);  // the first frame: the whole screen
  EXPECT_EQ(Shown(5, 5), 0u);
  EXPECT_EQ(Shown(20, 20), 0x00FF0000u);
  EXPECT_EQ(Shown(70, 40), 0x007F007Fu);
  EXPECT_EQ(Shown(150, 70), 0x0000007Fu);

  // The red object moves: its old and new areas are composed and shown, the rest stays.
  red->Invalidate();
  red->MoveTo(300, 200);
  red->Invalidate();
  RequestRedraw();
  EXPECT_GE(PresentFrame(), 0);
  EXPECT_EQ(Shown(20, 20), 0u);
  EXPECT_EQ(Shown(310, 210), 0x00FF0000u);
  EXPECT_EQ(Shown(70, 40), 0x0000007Fu);
  EXPECT_EQ(Shown(150, 70), 0x0000007Fu);
}

TEST_F(ScenePresentationTest, IdleFrameRendersNothingAndLeavesTheSurfaceAlone) {
  PaintObject* object = Paint(1, 0x0000FF00, 0, 0, 40, 40);
  EXPECT_GE(PresentFrame(), 0);
  const int renders = object->renders();
  ASSERT_GT(renders, 0);

  // Guard values in the staging surface that no composition may touch.
  Staged(10, 10) = 0x00123456;
  Staged(width_ - 1, height_ - 1) = 0x00654321;
  EXPECT_EQ(PresentFrame(), -1);  // nothing asked for: nothing shown
  RequestRedraw();
  EXPECT_EQ(PresentFrame(), 0);  // asked, but nothing changed: nothing composed or shown
  EXPECT_EQ(object->renders(), renders);
  EXPECT_EQ(Staged(10, 10), 0x00123456u);
  EXPECT_EQ(Staged(width_ - 1, height_ - 1), 0x00654321u);
}

}  // namespace
}  // namespace kve
