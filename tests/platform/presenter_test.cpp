/*
 * Presents frames on SDL's offscreen video driver and compares the pixels read back with those
 * that were staged. The fixture gives each of its tests a 64 x 48 window and a 32 x 32 staging
 * surface. Staged pixels reach the window in two ways: uploaded to a frame texture that is then
 * drawn, or through DrawStagedFrame, which picks its own route. After the first frame, changes
 * have to be marked dirty to be sure of being shown. The PNG test at the end needs no window.
 */
#include "platform/presentation/presenter.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace kve::platform {
namespace {

constexpr int kTargetWidth = 64;
constexpr int kTargetHeight = 48;

// Gives neighbouring pixels different colours, so that a shift or swapped axes show up; (1, 2)
// becomes 0x00101F03. The offsets 7 and 5 keep (0, 0) from being black like the cleared target.
// Channels stay within a byte up to x = 27 and y = 19, beyond which they would spill into the next
// one.
std::uint32_t Pattern(int x, int y) {
  return 0x00000000u | static_cast<std::uint32_t>(x * 9 + 7) << 16 |
         static_cast<std::uint32_t>(y * 13 + 5) << 8 | static_cast<std::uint32_t>(x ^ y);
}

class PresenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come before InitVideo, because SDL chooses its driver when video starts.
    environment_.Set("SDL_VIDEODRIVER", "offscreen");
    ASSERT_TRUE(InitVideo());
    window_ = CreateTopWindow("presenter", 0, 0, kTargetWidth, kTargetHeight);
    ASSERT_NE(window_, 0u);
    ASSERT_EQ(OpenPresenter(window_, false), PresenterResult::kOk);
    ASSERT_EQ(CreatePresenterTextures(32, 32), PresenterResult::kOk);
    SetFrameCapture(true);
  }
  // Undoes SetUp in reverse, closing the presenter before the window it draws to. One test has
  // already closed the presenter itself, so a second close must do no harm.
  void TearDown() override {
    ClosePresenter();
    DestroyTopWindow(window_);
    QuitVideo();
  }

  // Writes to the staging surface only and marks nothing dirty; tests do that themselves or leave
  // it out on purpose. Rows lie s.pitch bytes apart, which may be more than width * 4.
  void Put(int x, int y, std::uint32_t value) {
    StagingSurface s = GetStagingSurface();
    std::memcpy(s.pixels + y * s.pitch + x * 4, &value, 4);
  }

  // Draws source (0, 0)-(20, 10) unscaled at (dx, dy) and reads the window back.
  std::vector<std::uint8_t> PresentAt(float dx, float dy) {
    EXPECT_TRUE(UploadStaging());
    EXPECT_TRUE(ClearTarget());
    EXPECT_TRUE(DrawFrameTexture({0, 0, 20, 10}, {dx, dy, 20, 10}, TextureFilter::kPoint));
    EXPECT_TRUE(PresentTarget());
    std::vector<std::uint8_t> frame;
    int w = 0, h = 0;
    EXPECT_TRUE(ReadPresentedFrame(frame, w, h));
    EXPECT_EQ(w, kTargetWidth);
    EXPECT_EQ(h, kTargetHeight);
    return frame;
  }

  // The frame read back has no padding, so a row is kTargetWidth * 4 bytes. The top byte carries
  // no colour and is masked off, so its value can't upset a comparison.
  static std::uint32_t At(const std::vector<std::uint8_t>& frame, int x, int y) {
    std::uint32_t v;
    std::memcpy(&v, frame.data() + (y * kTargetWidth + x) * 4, 4);
    return v & 0x00FFFFFFu;
  }

  testing::ScopedEnvironment environment_;
  WindowId window_ = 0;
};

TEST_F(PresenterTest, StagingSurfaceIsBlackAndKeepsItsPitch) {
  StagingSurface s = GetStagingSurface();
  ASSERT_NE(s.pixels, nullptr);
  EXPECT_EQ(s.width, 32);
  EXPECT_EQ(s.height, 32);
  EXPECT_GE(s.pitch, 32 * 4);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32 * 4; ++x) ASSERT_EQ(s.pixels[y * s.pitch + x], 0);
}

TEST_F(PresenterTest, PatternPresentedWithAnOffsetReadsBackInPlace) {
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) Put(x, y, Pattern(x, y));
  std::vector<std::uint8_t> frame = PresentAt(7, 5);
  for (int y = 0; y < kTargetHeight; ++y) {
    for (int x = 0; x < kTargetWidth; ++x) {
      // A 20 x 10 source placed at (7, 5) covers x 7 to 26 and y 5 to 14; every other pixel must
      // be black.
      bool inside = x >= 7 && x < 27 && y >= 5 && y < 15;
      std::uint32_t want = inside ? Pattern(x - 7, y - 5) : 0;
      ASSERT_EQ(At(frame, x, y), want) << x << "," << y;
    }
  }
}

TEST_F(PresenterTest, OnlyDirtyRectanglesAreUploaded) {
  PresentAt(0, 0);  // the first upload takes the whole surface
  Put(1, 1, 0x00FF0000u);
  Put(10, 2, 0x0000FF00u);
  // Dirty rectangles are left, top, right, bottom, with the last two exclusive, so this one covers
  // just the pixel (10, 2). The draw calls take x, y, width and height instead.
  MarkStagingDirty({10, 2, 11, 3});
  MarkStagingDirty({-5, -5, 0, 40});  // clipped away entirely
  std::vector<std::uint8_t> frame = PresentAt(0, 0);
  EXPECT_EQ(At(frame, 1, 1), 0u);
  EXPECT_EQ(At(frame, 10, 2), 0x0000FF00u);
  // The earlier write to (1, 1) is still in the staging surface, so marking it late delays it but
  // doesn't lose it.
  MarkStagingDirty({0, 0, 32, 32});
  frame = PresentAt(0, 0);
  EXPECT_EQ(At(frame, 1, 1), 0x00FF0000u);
}

// Presents the staged 32 x 32 frame one to one at (x, y) of the window and reads it back.
std::vector<std::uint8_t> PresentStaged(int x, int y) {
  // Neither UploadStaging nor ClearTarget is called first: DrawStagedFrame must itself bring over
  // what is staged and blacken the surroundings.
  EXPECT_TRUE(DrawStagedFrame({0, 0, 32, 32},
                              {static_cast<float>(x), static_cast<float>(y), 32, 32},
                              TextureFilter::kPoint));
  EXPECT_TRUE(PresentTarget());
  std::vector<std::uint8_t> frame;
  int w = 0, h = 0;
  EXPECT_TRUE(ReadPresentedFrame(frame, w, h));
  return frame;
}

// Headless, the renderer draws in software: after a whole first frame only the dirty rectangles
// are copied to the window, which keeps the rest of the last frame.
TEST_F(PresenterTest, StagedFramesShowWhatIsMarkedAndKeepTheRest) {
  Put(0, 0, 0x00010203u);
  std::vector<std::uint8_t> frame = PresentStaged(7, 5);
  EXPECT_EQ(At(frame, 7, 5), 0x00010203u);
  EXPECT_EQ(At(frame, 6, 5), 0u);
  // Placed at (7, 5), the frame covers x 7 to 38 and y 5 to 36, so this is the first pixel past
  // its lower right corner.
  EXPECT_EQ(At(frame, 39, 37), 0u);  // beside the frame, black

  // Window positions are the staged ones plus (7, 5): (1, 1) is looked for at (8, 6) and (10, 2)
  // at (17, 7).
  Put(1, 1, 0x00FF0000u);  // not marked
  Put(10, 2, 0x0000FF00u);
  MarkStagingDirty({10, 2, 11, 3});
  frame = PresentStaged(7, 5);
  EXPECT_EQ(At(frame, 8, 6), 0u);
  EXPECT_EQ(At(frame, 17, 7), 0x0000FF00u);
  EXPECT_EQ(At(frame, 7, 5), 0x00010203u);

  frame = PresentStaged(7, 5);  // nothing marked: nothing new
  EXPECT_EQ(At(frame, 8, 6), 0u);
  EXPECT_EQ(At(frame, 17, 7), 0x0000FF00u);

  // Placed elsewhere, the frame is drawn whole, and the old place turns black.
  frame = PresentStaged(0, 0);
  // Never marked since it was staged, this pixel appears now because a new position draws the
  // whole frame.
  EXPECT_EQ(At(frame, 1, 1), 0x00FF0000u);
  EXPECT_EQ(At(frame, 10, 2), 0x0000FF00u);
  EXPECT_EQ(At(frame, 35, 35), 0u);
}

TEST_F(PresenterTest, AStagedFrameAfterOtherDrawingIsDrawnWhole) {
  PresentStaged(0, 0);
  // Blue, green, red and an unused byte, which make 0x00FF0000 on a little-endian machine.
  const std::uint8_t red[4] = {0, 0, 255, 0};
  ASSERT_TRUE(DrawPixels(red, 1, 1, 4, 4, {0, 0, 4, 4}, {0, 0, kTargetWidth, kTargetHeight}));
  ASSERT_TRUE(PresentTarget());
  std::vector<std::uint8_t> frame;
  int w = 0, h = 0;
  ASSERT_TRUE(ReadPresentedFrame(frame, w, h));
  EXPECT_EQ(At(frame, 2, 2), 0x00FF0000u);

  Put(20, 20, 0x00000077u);  // not marked, yet the whole frame is drawn again
  frame = PresentStaged(0, 0);
  // Copying only marked rectangles would have left the red square standing here.
  EXPECT_EQ(At(frame, 2, 2), 0u);
  EXPECT_EQ(At(frame, 20, 20), 0x00000077u);
}

// A frame that is scaled goes through the frame texture, which the direct copies had left behind.
TEST_F(PresenterTest, AScaledStagedFrameShowsEverythingStaged) {
  PresentStaged(0, 0);
  Put(3, 3, 0x00445566u);
  MarkStagingDirty({3, 3, 4, 4});
  // Shows the marked pixel at its own size, and nothing is marked afterwards. The scaled draw
  // below must notice without a mark that the texture is behind.
  PresentStaged(0, 0);
  ASSERT_TRUE(DrawStagedFrame({0, 0, 32, 32}, {0, 0, 64, 48}, TextureFilter::kPoint));
  ASSERT_TRUE(PresentTarget());
  std::vector<std::uint8_t> frame;
  int w = 0, h = 0;
  ASSERT_TRUE(ReadPresentedFrame(frame, w, h));
  // The source pixel spans x 6 to 8 and y 4.5 to 6 in the window; the centre of (7, 5), at (7.5,
  // 5.5), lies inside that.
  EXPECT_EQ(At(frame, 7, 5), 0x00445566u);  // source (3, 3) scaled by 2 and 1.5
}

TEST_F(PresenterTest, ManyDirtyRectanglesStillReachTheTexture) {
  PresentAt(0, 0);
  // A hundred rectangles of one pixel each fill a 20 x 5 block; i = 47, for instance, is (7, 2).
  // However the marks are stored or merged, none may get lost.
  for (int i = 0; i < 100; ++i) {
    int x = i % 20, y = i / 20;
    Put(x, y, Pattern(x, y));
    MarkStagingDirty({x, y, x + 1, y + 1});
  }
  std::vector<std::uint8_t> frame = PresentAt(0, 0);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(At(frame, i % 20, i / 20), Pattern(i % 20, i / 20));
}

TEST_F(PresenterTest, TexturesAreRemadeAfterAResetWithTheSurfaceKept) {
  Put(3, 4, 0x00123456u);
  std::uint8_t* before = GetStagingSurface().pixels;
  ASSERT_EQ(ResetPresenterTextures(), PresenterResult::kOk);
  // The address must survive too, so a pointer to the surface held across a reset stays usable.
  EXPECT_EQ(GetStagingSurface().pixels, before);
  EXPECT_EQ(At(PresentAt(0, 0), 3, 4), 0x00123456u);
}

TEST_F(PresenterTest, LostRenderTargetsAskForAResetThatMendsThem) {
  // No event loop runs here: pushing the event and asking for the state must be enough to notice
  // the loss. Each round ends usable again, so the second event is tested on its own.
  for (Uint32 type : {SDL_RENDER_TARGETS_RESET, SDL_RENDER_DEVICE_RESET}) {
    SDL_Event event{};
    event.type = type;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    EXPECT_EQ(GetPresenterState(), PresenterState::kNeedsReset);
    ASSERT_EQ(ResetPresenterTextures(), PresenterResult::kOk);
    EXPECT_EQ(GetPresenterState(), PresenterState::kUsable);
  }
  Put(0, 0, 0x00ABCDEFu);
  EXPECT_EQ(At(PresentAt(0, 0), 0, 0), 0x00ABCDEFu);
}

TEST_F(PresenterTest, ForcedStatesAreReportedUntilCleared) {
  EXPECT_EQ(GetPresenterState(), PresenterState::kUsable);
  SetPresenterStateForTesting(PresenterState::kLost);
  EXPECT_EQ(GetPresenterState(), PresenterState::kLost);
  SetPresenterStateForTesting(PresenterState::kUsable);
  EXPECT_EQ(GetPresenterState(), PresenterState::kUsable);
  ClosePresenter();
  EXPECT_EQ(GetPresenterState(), PresenterState::kNoPresenter);
  // A closed presenter hands out a surface with null pixels, which callers must check before
  // writing.
  EXPECT_EQ(GetStagingSurface().pixels, nullptr);
}

TEST_F(PresenterTest, VideoTextureIsDrawnWhereAsked) {
  // Held from filling the video texture until the frame is presented, so that the steps form one
  // unit towards others taking the same lock.
  LockPresenter();
  StagingSurface video;
  ASSERT_TRUE(LockVideoTexture(video));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      std::uint32_t v = 0x000000FFu;
      std::memcpy(video.pixels + y * video.pitch + x * 4, &v, 4);
    }
  // Must come before the draw, as SDL only guarantees that written pixels reach a texture once it
  // is unlocked.
  UnlockVideoTexture();
  ASSERT_TRUE(ClearTarget());
  ASSERT_TRUE(DrawVideoTexture({0, 0, 4, 4}, {2, 2, 8, 8}, TextureFilter::kPoint));
  ASSERT_TRUE(PresentTarget());
  UnlockPresenter();
  std::vector<std::uint8_t> frame;
  int w = 0, h = 0;
  ASSERT_TRUE(ReadPresentedFrame(frame, w, h));
  // The 4 x 4 source is enlarged to 8 x 8 at (2, 2) and covers 2 to 9 both ways. The checks take
  // its two opposite corners and the pixels diagonally just outside.
  EXPECT_EQ(At(frame, 2, 2), 0x000000FFu);
  EXPECT_EQ(At(frame, 9, 9), 0x000000FFu);
  EXPECT_EQ(At(frame, 10, 10), 0u);
  EXPECT_EQ(At(frame, 1, 1), 0u);
}

TEST(PresenterPngTest, WritesAnRgbPngOfTheGivenSize) {
  testing::TempFolder folder;
  std::vector<std::uint8_t> pixels(3 * 2 * 4, 0x80);
  std::string path = folder.EnginePath() + "shot.png";
  ASSERT_TRUE(WritePng(path, pixels.data(), 3, 2, 12));
  std::ifstream in(folder.path() / "shot.png", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The 8-byte signature and the 25-byte IHDR chunk make 33 bytes, so a real file must be longer.
  // Width sits in bytes 16 to 19 and height in 20 to 23; for sizes this small the last byte of
  // each is enough.
  ASSERT_GT(bytes.size(), 33u);
  EXPECT_EQ(bytes.substr(1, 3), "PNG");
  EXPECT_EQ(bytes.substr(12, 4), "IHDR");
  EXPECT_EQ(static_cast<unsigned char>(bytes[19]), 3);  // width, big-endian
  EXPECT_EQ(static_cast<unsigned char>(bytes[23]), 2);  // height
  EXPECT_EQ(bytes[25], 2);                              // colour type RGB
  // A missing folder is not created on the way, and null pixels are refused.
  EXPECT_FALSE(WritePng(folder.EnginePath() + "missing\\folder\\x.png", pixels.data(), 3, 2, 12));
  EXPECT_FALSE(WritePng(path, nullptr, 3, 2, 12));
}

}  // namespace
}  // namespace kve::platform
