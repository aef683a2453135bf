/*
 * Builds small BMP files in memory and checks the icons and cursors that the window layer makes of
 * them, where an id of 0 means failure. MakeBmp supplies a readable picture, and PutLe spoils one
 * header field at a time for the cases that must be refused. The fixture brings the video system
 * up on SDL's offscreen driver; the last test does without the fixture, because it needs that
 * system down.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/window.h"
#include "tests/support/scoped_environment.h"

namespace kve::platform {
namespace {

using Bytes = std::vector<unsigned char>;

// Writes the low byte first on any machine, as BMP wants: 0x00FF0000 in 4 bytes becomes 00 00 FF
// 00. There is no bounds check, so at + count must not exceed the size.
void PutLe(Bytes& bytes, std::size_t at, std::uint32_t value, int count) {
  for (int i = 0; i < count; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// A 32-bit BMP with an alpha mask, bottom-up, every pixel the same ARGB value.
Bytes MakeBmp(int width, int height, std::uint32_t argb = 0x80FF8000) {
  // A 14-byte file header and a 108-byte info header, so the pixels begin at 122.
  constexpr std::size_t kHeaders = 14 + 108;
  // Rows of 4-byte pixels need no padding. An 8 by 8 picture has 256 bytes of pixels and 378 in
  // all.
  std::size_t pixels = static_cast<std::size_t>(width) * height * 4;
  Bytes bmp(kHeaders + pixels);
  bmp[0] = 'B';
  bmp[1] = 'M';
  PutLe(bmp, 2, static_cast<std::uint32_t>(bmp.size()), 4);
  PutLe(bmp, 10, kHeaders, 4);
  PutLe(bmp, 14, 108, 4);
  PutLe(bmp, 18, static_cast<std::uint32_t>(width), 4);
  PutLe(bmp, 22, static_cast<std::uint32_t>(height), 4);
  PutLe(bmp, 26, 1, 2);
  PutLe(bmp, 28, 32, 2);
  PutLe(bmp, 30, 3, 4);  // bit fields
  PutLe(bmp, 34, static_cast<std::uint32_t>(pixels), 4);
  // Masks for red, green, blue and alpha: the default 0x80FF8000 is alpha 0x80, red 0xFF, green
  // 0x80, blue 0.
  PutLe(bmp, 54, 0x00FF0000, 4);
  PutLe(bmp, 58, 0x0000FF00, 4);
  PutLe(bmp, 62, 0x000000FF, 4);
  PutLe(bmp, 66, 0xFF000000, 4);
  for (std::size_t at = kHeaders; at < bmp.size(); at += 4) PutLe(bmp, at, argb, 4);
  return bmp;
}

class WindowPicturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    environment_.Set("SDL_VIDEODRIVER", "offscreen");
    ASSERT_TRUE(InitVideo());
  }
  void TearDown() override { QuitVideo(); }

  testing::ScopedEnvironment environment_;
};

TEST_F(WindowPicturesTest, BlobsThatAreNoReadableBmpGiveNoIconAndNoCursor) {
  const Bytes good = MakeBmp(8, 8);
  struct Case {
    std::string name;
    Bytes bytes;
  };
  std::vector<Case> cases = {{"empty", {}}, {"magic only", {'B', 'M'}}};
  cases.push_back({"headers only", Bytes(good.begin(), good.begin() + 122)});
  cases.push_back({"last pixel cut", Bytes(good.begin(), good.end() - 1)});
  // Starts from a fresh copy of the good blob each time, so a case has just the one fault.
  auto patched = [&](const char* name, std::size_t at, std::uint32_t value, int count) {
    Bytes bytes = good;
    PutLe(bytes, at, value, count);
    cases.push_back({name, bytes});
  };
  patched("wrong magic", 0, 'P' | ('K' << 8), 2);
  patched("pixels past the end", 10, 0xFFFFFF00, 4);
  patched("header larger than the blob", 14, 0x10000, 4);
  patched("zero width", 18, 0, 4);
  patched("negative width", 18, 0xFFFFFFF8, 4);
  // At 32 bytes a row this size does not fit in 32 bits, so a reader that multiplies in 32 bits
  // gets a wrong total.
  patched("huge height", 22, 0x7FFFFFFF, 4);
  patched("odd bit count", 28, 7, 2);
  patched("run-length coded", 30, 1, 4);
  Bytes noise(300);
  // A fixed pattern, so a failure repeats; 37 is odd, so the first 256 bytes are all different.
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<unsigned char>(i * 37);
  noise[0] = 'B';
  noise[1] = 'M';
  cases.push_back({"noise", noise});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CreateIconFromBmp(c.bytes, 16), 0u);
    EXPECT_EQ(CreateCursorFromBmp(c.bytes, 0, 0), 0u);
  }
  // The untouched blob reads, so each failure above is the patch's doing.
  EXPECT_NE(CreateIconFromBmp(good, 16), 0u);
  EXPECT_NE(CreateCursorFromBmp(good, 0, 0), 0u);
}

TEST_F(WindowPicturesTest, IconsAreScaledToTheirSizeAndFreedWithTheVideoSystem) {
  const Bytes bmp = MakeBmp(32, 32);
  const IconId small = CreateIconFromBmp(bmp, 16);
  const IconId large = CreateIconFromBmp(bmp, 32);
  const IconId wide = CreateIconFromBmp(MakeBmp(20, 10), 24);  // any shape becomes a square
  ASSERT_NE(small, 0u);
  ASSERT_NE(large, 0u);
  EXPECT_NE(small, large);
  EXPECT_EQ(GetIconSize(small), 16);
  EXPECT_EQ(GetIconSize(large), 32);
  EXPECT_EQ(GetIconSize(wide), 24);
  EXPECT_EQ(CreateIconFromBmp(bmp, 0), 0u);
  EXPECT_EQ(GetIconSize(0), 0);

  const WindowId window = CreateTopWindow("icon", 0, 0, 64, 64);
  ASSERT_NE(window, 0u);
  SetWindowIcon(window, large);
  SetWindowIcon(window, 12345);  // no such icon: nothing happens
  DestroyTopWindow(window);

  // TearDown calls this again, so a second call has to be harmless.
  QuitVideo();
  EXPECT_EQ(GetIconSize(small), 0);
  EXPECT_EQ(GetIconSize(large), 0);
}

TEST_F(WindowPicturesTest, TheActiveCursorChangesOnlyToCursorsThatExist) {
  const CursorId arrow = LoadArrowCursor();
  ASSERT_NE(arrow, 0u);  // a driver without cursors still has its arrow
  EXPECT_EQ(LoadArrowCursor(), arrow);
  const Bytes bmp = MakeBmp(32, 32);
  // 31 is the last column and row of a 32-pixel picture; 32 is already outside.
  const CursorId own = CreateCursorFromBmp(bmp, 31, 31);
  ASSERT_NE(own, 0u);
  EXPECT_NE(own, arrow);
  EXPECT_EQ(CreateCursorFromBmp(bmp, 32, 0), 0u);  // hot spot outside the picture
  EXPECT_EQ(CreateCursorFromBmp(bmp, 0, -1), 0u);

  // Loading or creating a cursor does not make it active.
  EXPECT_EQ(GetActiveCursor(), 0u);
  SetActiveCursor(own);
  EXPECT_EQ(GetActiveCursor(), own);
  SetActiveCursor(own);
  EXPECT_EQ(GetActiveCursor(), own);
  SetActiveCursor(arrow);
  EXPECT_EQ(GetActiveCursor(), arrow);
  // An id that was never given out leaves the arrow active.
  SetActiveCursor(own + 100);
  EXPECT_EQ(GetActiveCursor(), arrow);

  FreeCursors();
  EXPECT_EQ(GetActiveCursor(), 0u);
  SetActiveCursor(own);  // freed ids name nothing, and new cursors get new ids
  EXPECT_EQ(GetActiveCursor(), 0u);
  const CursorId again = LoadArrowCursor();
  EXPECT_NE(again, 0u);
  EXPECT_NE(again, arrow);
  EXPECT_NE(again, own);
}

TEST(WindowPicturesWithoutVideo, CursorsNeedTheVideoSystem) {
  // Brings the video system down whatever ran before in this process.
  QuitVideo();
  EXPECT_EQ(LoadArrowCursor(), 0u);
  EXPECT_EQ(CreateCursorFromBmp(MakeBmp(4, 4), 0, 0), 0u);
}

}  // namespace
}  // namespace kve::platform
