// The movie graph's video renderers: type checks, the size mode, the frame copy of each RGB kind
// in both row orders into larger, smaller and upward-going destinations, the fitting to the
// screen's proportions, the texture renderer in an offscreen window, and the image sender's
// failures, each leaving the bitmap's slot free.
#include "media/movies/dc_video_renderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "graphics/graphic_mngr.h"
#include "platform/presentation/presenter.h"
#include "shell/screen_size_table.h"
#include "shell/startup_state.h"
#include "tests/support/scoped_environment.h"

namespace kve {
namespace {

// A renderer whose frames go nowhere, for the base class's parts.
class PlainRenderer final : public DCVideoRenderer {
 public:
  // Accepts each frame without looking at it, so tests can call CopySample themselves with a
  // destination of their own.
  HResult DoRenderSample(const VideoSample*) override { return kHrOk; }
};

// The size mode is static and shared by all renderers. Resetting it in a destructor also works
// when an ASSERT leaves the test early, where a call at the end would be skipped.
class SizeModeGuard {
 public:
  ~SizeModeGuard() { DCVideoRenderer::SetVideoSizeMode(0); }
};

// Builds a type that passes the check unless a test spoils one field. The sign of the height
// carries the row order: negative means the top row comes first in memory, positive the bottom
// row.
VideoMediaType Type(MediaSubtype subtype, std::int32_t width, std::int32_t height) {
  VideoMediaType type;
  type.subtype = subtype;
  type.width = width;
  type.height = height;
  type.average_frame_time = 400000;
  return type;
}

// Each refused type differs from a good one in a single field, so the code returned can only come
// from that field.
TEST(VideoRenderer, CheckMediaTypeAcceptsOnlyRgbVideoInfo) {
  PlainRenderer renderer;
  EXPECT_EQ(renderer.CheckMediaType(nullptr), kHrPointer);
  VideoMediaType audio = Type(MediaSubtype::kRgb32, 4, 4);
  audio.major = MediaMajorType::kAudio;
  EXPECT_EQ(renderer.CheckMediaType(&audio), kVfwInvalidMediaType);
  VideoMediaType other = Type(MediaSubtype::kOther, 4, 4);
  EXPECT_EQ(renderer.CheckMediaType(&other), kVfwInvalidSubtype);
  VideoMediaType format = Type(MediaSubtype::kRgb24, 4, 4);
  format.format = MediaFormatType::kOther;
  EXPECT_EQ(renderer.CheckMediaType(&format), kVfwInvalidFormatType);
  const struct {
    MediaSubtype subtype;
    VideoPixelKind kind;
    // The pitch rounds up to four bytes: five pixels take 20, 15 and 10 bytes, giving 20, 16 and
    // 12.
    std::ptrdiff_t pitch;  // of a 5-pixel row
  } kinds[] = {{MediaSubtype::kRgb32, VideoPixelKind::kRgb32, 20},
               {MediaSubtype::kRgb24, VideoPixelKind::kRgb24, 16},
               {MediaSubtype::kRgb555, VideoPixelKind::kRgb555, 12},
               {MediaSubtype::kRgb565, VideoPixelKind::kRgb565, 12}};
  for (const auto& k : kinds) {
    // A negative height has to be reported as 3 with IsBottomUp false, so the sign is turned into
    // the flag and not lost.
    const VideoMediaType type = Type(k.subtype, 5, -3);
    ASSERT_EQ(renderer.CheckMediaType(&type), kHrOk);
    ASSERT_EQ(renderer.SetMediaType(type), kHrOk);
    EXPECT_EQ(renderer.GetPixelKind(), k.kind);
    EXPECT_EQ(renderer.GetSourcePitch(), k.pitch);
    EXPECT_EQ(renderer.GetVideoWidth(), 5);
    EXPECT_EQ(renderer.GetVideoHeight(), 3);
    EXPECT_FALSE(renderer.IsBottomUp());
    EXPECT_EQ(renderer.GetAverageFrameTime(), 400000);
  }
  const VideoMediaType bottom_up = Type(MediaSubtype::kRgb32, 5, 3);
  ASSERT_EQ(renderer.SetMediaType(bottom_up), kHrOk);
  EXPECT_TRUE(renderer.IsBottomUp());
}

TEST(VideoRenderer, SizeModeChoosesTheProposedOrConnectedSize) {
  SizeModeGuard guard;
  PlainRenderer renderer;
  const VideoMediaType type = Type(MediaSubtype::kRgb32, 6, -4);
  ASSERT_EQ(renderer.CheckMediaType(&type), kHrOk);
  ASSERT_EQ(renderer.SetMediaType(type), kHrOk);
  // Mode 1 reports the height with its sign, -4, and mode 0 reports 4. The refused values 2 and 7
  // come after different modes, which shows that a refusal keeps whichever mode was set.
  const struct {
    std::uint32_t set;
    std::uint32_t result;
    std::uint32_t mode;
    int height;
  } steps[] = {{1, 1, 1, -4}, {2, 0, 1, -4}, {0, 1, 0, 4}, {7, 0, 0, 4}};
  for (const auto& step : steps) {
    EXPECT_EQ(DCVideoRenderer::SetVideoSizeMode(step.set), step.result) << step.set;
    EXPECT_EQ(DCVideoRenderer::GetVideoSizeMode(), step.mode) << step.set;
    EXPECT_EQ(renderer.GetVideoWidth(), 6);
    EXPECT_EQ(renderer.GetVideoHeight(), step.height) << step.set;
  }
}

// Without a function the answer is 1, the value that lets a frame go on, so a renderer needs no
// callback. With one, its own result is passed through unchanged.
TEST(VideoRenderer, CallSampleCallbackGivesOneWithoutAFunction) {
  EXPECT_EQ(CallSampleCallback({}), 1u);
  int calls = 0;
  // The lambda captures nothing, so it converts to a plain function pointer; the counter reaches
  // it through the context pointer.
  const MovieFrameCallback callback{[](void* c) {
                                      ++*static_cast<int*>(c);
                                      return 7u;
                                    },
                                    &calls};
  EXPECT_EQ(CallSampleCallback(callback), 7u);
  EXPECT_EQ(calls, 1);
}

// A frame of the kind whose pixel (x, y) of the picture has the value x + 16 y in every field the
// kind has (top row first in memory unless bottom-up).
std::vector<std::uint8_t> Frame(VideoPixelKind kind, int width, int height, bool bottom_up) {
  const std::ptrdiff_t pitch = VideoSourcePitch(kind, width);
  // Row padding keeps the value 0xEE, so a copy that steps by the wrong pitch picks up visible
  // rubbish.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(pitch) * height, 0xEE);
  for (int y = 0; y < height; ++y) {
    const int row = bottom_up ? height - 1 - y : y;
    for (int x = 0; x < width; ++x) {
      // Values change along both axes, so a shifted column or a swapped row changes the result.
      // For 21 x 5 the largest is 20 + 64 = 84, which fits a byte.
      const auto v = static_cast<std::uint8_t>(x + 16 * y);
      std::uint8_t* p = &bytes[static_cast<std::size_t>(row * pitch)];
      switch (kind) {
        case VideoPixelKind::kRgb32:
          p += x * 4;
          p[0] = p[1] = p[2] = v;
          // The unused fourth byte is not zero, while the expected pixel has a zero top byte, so
          // copying it along would fail the comparison.
          p[3] = 0x99;
          break;
        case VideoPixelKind::kRgb24:
          p += x * 3;
          p[0] = p[1] = p[2] = v;
          break;
        case VideoPixelKind::kRgb555:
        case VideoPixelKind::kRgb565: {
          p += x * 2;
          const std::uint16_t f = v & 0x1F;
          // Green starts at bit 5 in both kinds, but for 565 the value goes in at bit 6, so the
          // six-bit field holds twice f and its lowest bit stays clear.
          const std::uint16_t value =
              kind == VideoPixelKind::kRgb555 ? (f << 10 | f << 5 | f) : (f << 11 | f << 6 | f);
          p[0] = value & 0xFF;
          p[1] = value >> 8;
          break;
        }
      }
    }
  }
  return bytes;
}

// What the pixel (x, y) of the picture reads after the copy.
std::uint32_t Expected(VideoPixelKind kind, int x, int y) {
  const std::uint32_t v = static_cast<std::uint32_t>(x + 16 * y) & 0xFF;
  if (kind == VideoPixelKind::kRgb32 || kind == VideoPixelKind::kRgb24) {
    return v | v << 8 | v << 16;
  }
  const std::uint32_t f = v & 0x1F;
  const std::uint32_t c = f << 3 | f >> 2;
  if (kind == VideoPixelKind::kRgb555) return c | c << 8 | c << 16;
  const std::uint32_t g6 = f << 1;  // the green field holds f shifted by one
  return c | (g6 << 2 | g6 >> 4) << 8 | c << 16;
}

// The sample holds only a pointer to the frame, so the vector has to stay alive and unchanged for
// the length of the call.
HResult Render(DCVideoRenderer& renderer, const std::vector<std::uint8_t>& frame) {
  const VideoSample sample{frame.data()};
  return renderer.DoRenderSample(&sample);
}

// The table follows the order of VideoPixelKind and is indexed by its number; reordering the
// enumeration would pair kinds with the wrong subtypes.
MediaSubtype SubtypeOf(VideoPixelKind kind) {
  static constexpr MediaSubtype kSubtypes[] = {MediaSubtype::kRgb32, MediaSubtype::kRgb24,
                                               MediaSubtype::kRgb555, MediaSubtype::kRgb565};
  return kSubtypes[static_cast<int>(kind)];
}

// Runs each kind and row order into destinations 17 or 24 wide and 3 or 6 high, going down or up.
// The copy must cover exactly the overlap of frame and destination and leave the rest alone.
TEST(VideoRenderer, CopySampleOfEachKindOrderAndDestination) {
  constexpr int kWidth = 21;  // past one 16-pixel step
  constexpr int kHeight = 5;
  for (VideoPixelKind kind : {VideoPixelKind::kRgb32, VideoPixelKind::kRgb24,
                              VideoPixelKind::kRgb555, VideoPixelKind::kRgb565}) {
    for (bool bottom_up : {false, true}) {
      PlainRenderer renderer;
      const VideoMediaType type = Type(SubtypeOf(kind), kWidth, bottom_up ? kHeight : -kHeight);
      ASSERT_EQ(renderer.CheckMediaType(&type), kHrOk);
      ASSERT_EQ(renderer.SetMediaType(type), kHrOk);
      const std::vector<std::uint8_t> frame = Frame(kind, kWidth, kHeight, bottom_up);
      const VideoSample sample{frame.data()};
      for (int destination_width : {kWidth - 4, kWidth + 3}) {
        for (int destination_height : {kHeight - 2, kHeight + 1}) {
          for (bool upwards : {false, true}) {
            const std::string label =
                std::to_string(static_cast<int>(kind)) + " bottom-up " + std::to_string(bottom_up) +
                " " + std::to_string(destination_width) + "x" + std::to_string(destination_height) +
                " upwards " + std::to_string(upwards);
            // Copied pixels have a zero top byte, so this filler cannot be mistaken for one, and
            // any untouched pixel is recognised exactly.
            std::vector<std::uint32_t> pixels(
                static_cast<std::size_t>(destination_width) * destination_height, 0xABCDEF01);
            ImageDescriptor d;
            d.width = static_cast<std::uint32_t>(destination_width);
            d.height = static_cast<std::uint32_t>(destination_height);
            d.format = kVideoBitmapFormat;
            d.bytes_per_pixel = 4;
            d.pitch = destination_width * 4;
            d.pixels = reinterpret_cast<std::uint8_t*>(pixels.data());
            // The image sender's rule for bottom-up frames: the last row first, going up.
            const bool reverse = upwards != bottom_up;
            if (reverse) {
              // The pointer moves to the start of the last row before the pitch is negated, so
              // every row the copy steps to stays inside the buffer.
              d.pixels += static_cast<std::ptrdiff_t>(destination_height - 1) * d.pitch;
              d.pitch = -d.pitch;
            }
            ASSERT_EQ(renderer.CopySample(d, sample), 0u) << label;
            // The overlap limits the copy: a 17-pixel destination cuts four columns, and a
            // 24-pixel one leaves three untouched.
            const int columns = std::min(destination_width, kWidth);
            const int rows = std::min(destination_height, kHeight);
            for (int row = 0; row < destination_height; ++row) {
              for (int x = 0; x < destination_width; ++x) {
                // Destination row `row` got the sample's memory row r (or nothing).
                const int r = reverse ? destination_height - 1 - row : row;
                const int y = bottom_up ? kHeight - 1 - r : r;
                const std::uint32_t got =
                    pixels[static_cast<std::size_t>(row) * destination_width + x];
                if (x < columns && r < rows) {
                  ASSERT_EQ(got, Expected(kind, x, y)) << label << " at " << x << "," << row;
                } else {
                  ASSERT_EQ(got, 0xABCDEF01u) << label << " at " << x << "," << row;
                }
              }
            }
          }
        }
      }
    }
  }
}

TEST(VideoRenderer, CopySampleRefusesAFormatOtherThanOne) {
  PlainRenderer renderer;
  const VideoMediaType type = Type(MediaSubtype::kRgb32, 2, 2);
  ASSERT_EQ(renderer.CheckMediaType(&type), kHrOk);
  ASSERT_EQ(renderer.SetMediaType(type), kHrOk);
  std::vector<std::uint8_t> frame(16, 0x55);
  std::vector<std::uint8_t> pixels(16, 0);
  // Size, pitch and bytes per pixel all fit the frame, so only the format can be the reason for
  // the refusal. Nothing may be written in that case.
  ImageDescriptor d{pixels.data(), 8, 2, 2, kPixel32, 4};
  EXPECT_EQ(renderer.CopySample(d, VideoSample{frame.data()}), 0x80000001u);
  EXPECT_EQ(pixels, std::vector<std::uint8_t>(16, 0));
}

// The type checked is 8 x 8 but the type set is 2 x 2, and mode 1 is on. The copy has to follow
// the 16 bytes the frame really has; an 8 x 8 copy would read 256.
TEST(VideoRenderer, SizeModeOneNeverCopiesPastTheFrame) {
  SizeModeGuard guard;
  PlainRenderer renderer;
  const VideoMediaType proposed = Type(MediaSubtype::kRgb32, 8, -8);
  ASSERT_EQ(renderer.CheckMediaType(&proposed), kHrOk);
  ASSERT_EQ(renderer.SetMediaType(Type(MediaSubtype::kRgb32, 2, -2)), kHrOk);
  ASSERT_EQ(DCVideoRenderer::SetVideoSizeMode(1), 1u);
  std::vector<std::uint8_t> frame(16, 0x44);
  std::vector<std::uint32_t> pixels(64, 1);
  ImageDescriptor d{reinterpret_cast<std::uint8_t*>(pixels.data()), 32, 8, 8, 1, 4};
  ASSERT_EQ(renderer.CopySample(d, VideoSample{frame.data()}), 0u);
  EXPECT_EQ(pixels[0], 0x444444u);
  // Index 9 is row 1, column 1, the last pixel of the 2 x 2 frame. Index 2 is the first column
  // past it and index 16 the first row below it.
  EXPECT_EQ(pixels[9], 0x444444u);
  EXPECT_EQ(pixels[2], 1u);
  EXPECT_EQ(pixels[16], 1u);
}

// The video keeps its size and one side of the region grows to the screen's shape. On 1280 x 720,
// a height of 480 needs a width of 853.3, rounded to 853, and the spare 213 columns give an offset
// of 106. For 321 x 100 on 800 x 600, the height 240.75 rounds up to 241.
TEST(VideoRenderer, FittingToTheScreensProportions) {
  const struct {
    int screen_width, screen_height, width, height;
    VideoFit fit;
  } cases[] = {
      {1280, 720, 640, 480, {853, 480, 106, 0}},
      {640, 480, 640, 480, {640, 480, 0, 0}},
      {640, 480, 640, 360, {640, 480, 0, 60}},
      {800, 600, 321, 100, {321, 241, 0, 70}},
  };
  for (const auto& c : cases) {
    const VideoFit fit = FitVideoToScreen(c.screen_width, c.screen_height, c.width, c.height);
    EXPECT_EQ(fit.width, c.fit.width) << c.width << "x" << c.height;
    EXPECT_EQ(fit.height, c.fit.height) << c.width << "x" << c.height;
    EXPECT_EQ(fit.column, c.fit.column) << c.width << "x" << c.height;
    EXPECT_EQ(fit.row, c.fit.row) << c.width << "x" << c.height;
  }
}

// The texture renderer in an offscreen window whose engine screen is 64 x 36.
class TraditionalRenderer : public ::testing::Test {
 protected:
  // The presenter's textures are deliberately not created here, because one test needs to start
  // without them. The screen size entry is saved before it is overwritten, so that TearDown can
  // restore it.
  void SetUp() override {
    environment_.Set("SDL_VIDEODRIVER", "offscreen");
    ASSERT_TRUE(platform::InitVideo());
    window_ = platform::CreateTopWindow("movie", 0, 0, 128, 72);
    ASSERT_NE(window_, 0u);
    ASSERT_EQ(platform::OpenPresenter(window_, false), platform::PresenterResult::kOk);
    index_ = GetScreenSizeIndexSetting();
    GetScreenSizeTableEntry(index_, old_width_, old_height_);
    ASSERT_EQ(SetScreenSizeTableEntry(index_, 64, 36), 0u);
    platform::SetFrameCapture(true);
  }
  void TearDown() override {
    SetScreenSizeTableEntry(index_, static_cast<std::uint32_t>(old_width_),
                            static_cast<std::uint32_t>(old_height_));
    platform::ClosePresenter();
    platform::DestroyTopWindow(window_);
    platform::QuitVideo();
  }

  // Uses EXPECT, since a fatal assertion cannot be used in a function that returns a value. The
  // row is found through the texture's own pitch, which may exceed its width in bytes, and the top
  // byte is masked off.
  std::uint32_t TexturePixel(int x, int y) {
    platform::StagingSurface texture;
    EXPECT_TRUE(platform::LockVideoTexture(texture));
    std::uint32_t value = 0;
    std::memcpy(&value, texture.pixels + y * texture.pitch + x * 4, 4);
    platform::UnlockVideoTexture();
    return value & 0xFFFFFF;
  }

  testing::ScopedEnvironment environment_;
  platform::WindowId window_ = 0;
  std::uint32_t index_ = 0;
  int old_width_ = 0;
  int old_height_ = 0;
};

// The same type fails without a texture and succeeds once one exists, so setting it can be tried
// again on the same renderer.
TEST_F(TraditionalRenderer, NeedsAVideoTexture) {
  DCTraditionalVR renderer;
  const VideoMediaType type = Type(MediaSubtype::kRgb32, 16, -9);
  ASSERT_EQ(renderer.CheckMediaType(&type), kHrOk);
  EXPECT_EQ(renderer.SetMediaType(type), kHrFail);
  ASSERT_EQ(platform::CreatePresenterTextures(64, 36), platform::PresenterResult::kOk);
  EXPECT_EQ(renderer.SetMediaType(type), kHrOk);
  EXPECT_EQ(renderer.DoRenderSample(nullptr), kHrPointer);
}

TEST_F(TraditionalRenderer, LetterboxesEachFrameAndRefusesOnesLargerThanTheScreen) {
  ASSERT_EQ(platform::CreatePresenterTextures(64, 36), platform::PresenterResult::kOk);
  {
    platform::StagingSurface texture;
    ASSERT_TRUE(platform::LockVideoTexture(texture));
    // Fills the texture with a visible grey, so the black read further down proves that setting a
    // type clears it.
    std::memset(texture.pixels, 0x77, static_cast<std::size_t>(texture.pitch) * texture.height);
    platform::UnlockVideoTexture();
  }
  // One column wider than the screen. The type is still accepted, and the refusal comes only when
  // a frame arrives, without asking for a present.
  DCTraditionalVR large;
  const VideoMediaType too_wide = Type(MediaSubtype::kRgb32, 65, -4);
  ASSERT_EQ(large.CheckMediaType(&too_wide), kHrOk);
  ASSERT_EQ(large.SetMediaType(too_wide), kHrOk);
  std::vector<std::uint8_t> wide_frame(65 * 4 * 4, 0x10);
  EXPECT_EQ(Render(large, wide_frame), kHrFail);
  EXPECT_EQ(TexturePixel(0, 0), 0u);  // cleared when the type was set
  EXPECT_FALSE(platform::IsVideoPresentPending());

  // 32 x 32 on a 64 x 36 screen: a region of 57 x 32 (rounded from 56.9) with the video at
  // column 12, bottom-up rows flipped.
  DCTraditionalVR renderer;
  const VideoMediaType type = Type(MediaSubtype::kRgb24, 32, 32);
  ASSERT_EQ(renderer.CheckMediaType(&type), kHrOk);
  ASSERT_EQ(renderer.SetMediaType(type), kHrOk);
  std::vector<std::uint8_t> frame(32 * 96, 0);
  for (int x = 0; x < 32; ++x) {
    // The height is positive, so the first row in memory is the picture's bottom one. Byte 2 of a
    // pixel is red and byte 1 green.
    frame[static_cast<std::size_t>(x) * 3 + 2] = 0xFF;            // the bottom row red
    frame[static_cast<std::size_t>(31 * 96 + x * 3 + 1)] = 0xFF;  // the top row green
  }
  // Each frame must ask for its own present, and running it must clear the request, or later
  // rounds could pass on an old one.
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(Render(renderer, frame), kHrOk) << i;
    EXPECT_TRUE(platform::IsVideoPresentPending());
    EXPECT_TRUE(platform::RunPendingVideoPresent());
  }
  // The video covers columns 12 to 43, so both ends are checked along with their neighbours 11 and
  // 44, which belong to the bars and must be black.
  EXPECT_EQ(TexturePixel(12, 31), 0xFF0000u);
  EXPECT_EQ(TexturePixel(43, 31), 0xFF0000u);
  EXPECT_EQ(TexturePixel(12, 0), 0x00FF00u);
  EXPECT_EQ(TexturePixel(11, 31), 0u);
  EXPECT_EQ(TexturePixel(44, 31), 0u);
  // The region 57 x 32 fills the 128 x 72 window: the video's bottom row at its foot, red.
  std::vector<std::uint8_t> shown;
  int width = 0;
  int height = 0;
  ASSERT_TRUE(platform::ReadPresentedFrame(shown, width, height));
  ASSERT_EQ(width, 128);
  ASSERT_EQ(height, 72);
  // The region is enlarged about 2.25 times, so window row 71 falls in video row 31 and column 64
  // near its middle. Limits are used in place of exact colours because scaling may blend
  // neighbouring rows.
  const std::uint8_t* foot = &shown[(71 * 128 + 64) * 4];
  EXPECT_GT(foot[2], 0xC0);
  EXPECT_LT(foot[1], 0x40);
  const std::uint8_t* top = &shown[(0 * 128 + 64) * 4];
  EXPECT_LT(top[2], 0x40);
  EXPECT_GT(top[1], 0xC0);
  // A refused frame does not stop later ones.
  EXPECT_EQ(Render(large, wide_frame), kHrFail);
  EXPECT_EQ(Render(renderer, frame), kHrOk);
}

// Makes its own graphics manager the global one for the test and clears the global pointer
// afterwards, so it never points at a destroyed fixture.
class ImageSender : public ::testing::Test {
 protected:
  void SetUp() { SetGraphicMngr(&manager_); }
  void TearDown() { SetGraphicMngr(nullptr); }

  // The slot's lock is free: another thread takes it.
  bool SlotIsFree(std::int32_t bitmap) {
    bool taken = false;
    // The attempt is made from another thread, because a lock that admits its owner again would
    // look free to the thread that had rendered. The join comes before the flag is read, so the
    // two never touch it at once.
    std::thread other([&] {
      BitmapSlot* slot = manager_.GetSlot(bitmap);
      if (slot->lock.TryLock()) {
        taken = true;
        slot->lock.Unlock();
      }
    });
    other.join();
    return taken;
  }

  DCGraphicMngr manager_;
};

// Follows one frame through the sender: the target bitmap is made from the type set, rows are
// turned upright, the callback runs once and the slot's lock is given back.
TEST_F(ImageSender, CopiesBottomUpFramesIntoItsBitmapAndCallsBack) {
  int calls = 0;
  DCVideoImageSender sender(&manager_, 5,
                            {[](void* c) {
                               ++*static_cast<int*>(c);
                               return 1u;
                             },
                             &calls});
  const VideoMediaType type = Type(MediaSubtype::kRgb32, 3, 2);
  ASSERT_EQ(sender.CheckMediaType(&type), kHrOk);
  ASSERT_EQ(sender.SetMediaType(type), kHrOk);
  ASSERT_EQ(sender.CreateTargetBitmap(), kHrOk);
  ImageDescriptor d;
  // The descriptor is taken before any frame and read after one, so it also shows that the sender
  // draws into the existing bitmap and does not replace it.
  ASSERT_EQ(manager_.GetBitmapDescriptor(&d, 5), 1u);
  EXPECT_EQ(d.width, 3u);
  EXPECT_EQ(d.height, 2u);
  EXPECT_EQ(d.format, 1u);
  const std::vector<std::uint8_t> frame = {1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0,   // bottom
                                           9, 9, 9, 0, 9, 9, 9, 0, 9, 9, 9, 0};  // top
  EXPECT_EQ(sender.DoRenderSample(nullptr), kHrPointer);
  ASSERT_EQ(Render(sender, frame), kHrOk);
  // The null sample was refused before the callback, so only the real frame has been counted.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(d.Row(0)[0], 9);
  EXPECT_EQ(d.Row(1)[0], 1);
  EXPECT_TRUE(SlotIsFree(5));
}

// Three ways for a frame to fail: the callback answers 0, the bitmap has been freed, or it was
// replaced by one of another format. The lock must be free after each, or the next user of the
// slot would wait for ever.
TEST_F(ImageSender, FailuresLeaveTheSlotFree) {
  const std::vector<std::uint8_t> frame(16, 3);
  const VideoMediaType type = Type(MediaSubtype::kRgb32, 2, -2);
  DCVideoImageSender refusing(&manager_, 6, {[](void*) { return 0u; }, nullptr});
  ASSERT_EQ(refusing.CheckMediaType(&type), kHrOk);
  ASSERT_EQ(refusing.SetMediaType(type), kHrOk);
  ASSERT_EQ(refusing.CreateTargetBitmap(), kHrOk);
  EXPECT_EQ(Render(refusing, frame), kHrFail);
  EXPECT_TRUE(SlotIsFree(6));

  DCVideoImageSender emptied(&manager_, 7, {});
  ASSERT_EQ(emptied.CheckMediaType(&type), kHrOk);
  ASSERT_EQ(emptied.SetMediaType(type), kHrOk);
  ASSERT_EQ(emptied.CreateTargetBitmap(), kHrOk);
  // A successful frame first, so that the failure after freeing can only come from the missing
  // bitmap.
  ASSERT_EQ(Render(emptied, frame), kHrOk);
  manager_.FreeBitmap(7);
  EXPECT_EQ(Render(emptied, frame), kHrFail);
  EXPECT_TRUE(SlotIsFree(7));

  // A bitmap of another format made in its place is not written.
  ASSERT_EQ(manager_.CreateBitmap(7, 2, 2, kPixel32), 1u);
  EXPECT_EQ(Render(emptied, frame), kHrFail);
  EXPECT_TRUE(SlotIsFree(7));
}

TEST(ImageSenderManager, RefusesFramesWhileTheManagerIsBeingDestroyed) {
  // Held by pointer so that the test can destroy the manager at a chosen moment while the sender
  // still exists.
  auto manager = std::make_unique<DCGraphicMngr>();
  DCVideoImageSender sender(manager.get(), 1, {});
  const VideoMediaType type = Type(MediaSubtype::kRgb32, 2, -2);
  ASSERT_EQ(sender.CheckMediaType(&type), kHrOk);
  ASSERT_EQ(sender.SetMediaType(type), kHrOk);
  ASSERT_EQ(sender.CreateTargetBitmap(), kHrOk);
  const std::vector<std::uint8_t> frame(16, 3);
  ASSERT_EQ(Render(sender, frame), kHrOk);
  // The manager's destruction begins by marking it; a movie thread still running sees that.
  struct Watcher final : BitmapMovieLinks {
    // Called from inside the manager's destructor, which lets the test render at exactly that
    // moment on one thread, with no race to arrange.
    void DestroyMovieRecord(std::uint32_t) override { result = Render(*sender, *frame); }
    DCVideoImageSender* sender = nullptr;
    const std::vector<std::uint8_t>* frame = nullptr;
    // Starts as success, so the final check also fails if the destructor never makes the call.
    HResult result = kHrOk;
  } watcher;
  watcher.sender = &sender;
  watcher.frame = &frame;
  manager->SetMovieLinks(&watcher);
  // Gives the slot a movie link, so that destroying the manager has a movie record to report to
  // the watcher.
  manager->GetSlot(1)->movie_link = 0x40000000;
  manager.reset();
  EXPECT_EQ(watcher.result, kHrFail);
}

}  // namespace
}  // namespace kve
