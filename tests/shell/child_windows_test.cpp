// Child windows in real (offscreen) windows: their codes, their scroll bars and wheel, a picture
// read back, keys handed on to the main window and Ctrl+C copying; the clipboard in UTF-16
// units; the store of dropped paths.
#include "shell/windows/child_windows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/window/clipboard.h"
#include "platform/window/key_state.h"
#include "platform/window/surface_windows.h"
#include "platform/window/window.h"
#include "shell/main_window.h"
#include "shell/windows/clipboard.h"
#include "shell/windows/file_drop.h"
#include "tests/shell/shell_test_support.h"
#include "tests/support/pushed_input.h"
#include "tests/support/shell_engine_objects.h"

namespace kve {
namespace {

constexpr ResultCode kSizeRefused = 0x80000001;
constexpr ResultCode kNoFreeSlot = 0x80000002;
constexpr ResultCode kBadNumber = 0x8000000C;
constexpr ResultCode kBadValue = 0x8000000D;

class ChildWindowsTest : public testing::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(platform::InitVideo());
    ASSERT_EQ(CreateMainWindow(), 1);
    ClearChildWindowTable();
  }
  void TearDown() override {
    CloseAllChildWindows();
    ShellTest::TearDown();
  }

  std::uint32_t Make(std::uint32_t style = 0, int width = 64, int height = 48) {
    std::uint32_t handle = 0;
    EXPECT_EQ(CreateChildWindow(&handle, "child", 10, 10, width, height, style), 0u);
    return handle;
  }

  testing::ScopedShellEngineObjects objects_;
};

TEST_F(ChildWindowsTest, EightSlotsHandlesAndSizes) {
  std::uint32_t handle = 0;
  EXPECT_EQ(CreateChildWindow(&handle, "x", 0, 0, 31, 100, 0), kSizeRefused);
  EXPECT_EQ(CreateChildWindow(&handle, "x", 0, 0, 100, 2049, 0), kSizeRefused);
  for (std::uint32_t slot = 0; slot < kChildWindowSlotCount; ++slot) {
    EXPECT_EQ(Make(), kChildWindowBase + slot);
  }
  EXPECT_EQ(CreateChildWindow(&handle, "ninth", 0, 0, 64, 64, 0), kNoFreeSlot);
  // Handles that name no window.
  for (std::uint32_t bad : {kChildWindowBase + 8, 1u}) {
    std::uint32_t value = 0;
    EXPECT_EQ(GetChildWindowParam(bad, &value, 0), kChildWindowBadHandle);
    EXPECT_EQ(ShowChildWindow(bad, 1), 0u);
    EXPECT_EQ(DeleteChildWindow(bad), 0u);
  }
  // A deleted window's slot is the next one given.
  EXPECT_EQ(DeleteChildWindow(kChildWindowBase + 3), 1u);
  EXPECT_EQ(GetChildWindowWindow(kChildWindowBase + 3), 0u);
  EXPECT_EQ(Make(), kChildWindowBase + 3);
}

TEST_F(ChildWindowsTest, ScrollRangesPositionsAndTheWheel) {
  const std::uint32_t handle = Make(kChildVerticalBar);
  // No horizontal bar: its numbers are refused.
  EXPECT_EQ(SetChildWindowParam(handle, 0, 0x00050014), kBadNumber);
  EXPECT_EQ(SetChildWindowParam(handle, 4, 1), kBadNumber);
  // Page 5, count 20: the bar runs 0..24 and the position up to the count.
  ASSERT_EQ(SetChildWindowParam(handle, 1, 0x00050014), 0u);
  const platform::ScrollBar bar =
      platform::GetScrollBar(GetChildWindowWindow(handle), platform::ScrollAxis::kVertical);
  EXPECT_EQ(bar.maximum, 24);
  EXPECT_EQ(bar.page, 5);
  std::uint32_t value = 0;
  EXPECT_EQ(GetChildWindowParam(handle, &value, 1), 0u);
  EXPECT_EQ(value, 20u);
  EXPECT_EQ(SetChildWindowParam(handle, 3, 20), 0u);
  EXPECT_EQ(SetChildWindowParam(handle, 3, 21), kBadValue);
  EXPECT_EQ(GetChildWindowParam(handle, &value, 3), 0u);
  EXPECT_EQ(value, 20u);
  EXPECT_EQ(GetChildWindowParam(handle, &value, 4), kBadNumber);

  // The wheel moves by the step, rounded down to a multiple of it, within 0..count.
  EXPECT_EQ(SetChildWindowParam(handle, 5, 0), kBadValue);  // a step of 0 would divide
  ASSERT_EQ(SetChildWindowParam(handle, 5, 3), 0u);
  ASSERT_EQ(SetChildWindowParam(handle, 3, 7), 0u);
  const platform::WindowId window = GetChildWindowWindow(handle);
  const auto wheel = [&](int notches) {
    platform::PostWindowMessage(window, platform::kMsgMouseWheel,
                                static_cast<std::uint64_t>(static_cast<std::uint16_t>(
                                    static_cast<std::int16_t>(notches * 120)))
                                    << 16,
                                0);
    PumpMessages();
    std::uint32_t position = 0;
    GetChildWindowParam(handle, &position, 3);
    return position;
  };
  EXPECT_EQ(wheel(-1), 9u);  // 7 + 3 = 10, down to 9
  EXPECT_EQ(wheel(1), 6u);
  EXPECT_EQ(wheel(1), 3u);
  EXPECT_EQ(wheel(1), 0u);
  EXPECT_EQ(wheel(1), 0u);  // clamped at the top
  ASSERT_EQ(SetChildWindowParam(handle, 3, 19), 0u);
  EXPECT_EQ(wheel(-1), 20u);  // 22 down to 21, clamped to the count
}

TEST_F(ChildWindowsTest, APictureShowsUnscaledAndKeysGoToTheMainWindow) {
  const std::uint32_t handle = Make(0, 40, 32);
  ASSERT_EQ(ShowChildWindow(handle, 1), 1u);
  ASSERT_EQ(ClearChildWindow(handle, 0x00336699), 1u);
  RedrawChildWindows();
  std::vector<std::uint8_t> pixels;
  int width = 0;
  int height = 0;
  ASSERT_TRUE(ReadChildWindowSurface(handle, pixels, width, height));
  ASSERT_GE(width, 40);
  ASSERT_GE(height, 32);
  const std::uint8_t* corner = &pixels[(31 * static_cast<std::size_t>(width) + 39) * 4];
  EXPECT_EQ(corner[0], 0x99);  // blue, green, red
  EXPECT_EQ(corner[1], 0x66);
  EXPECT_EQ(corner[2], 0x33);

  // A key typed in the child window is the main window's: it presses the virtual button.
  kve::testing::PushKey(GetChildWindowWindow(handle), SDL_SCANCODE_X, true);
  for (int i = 0; i < 10 && services_.down.count('X') == 0; ++i) PumpMessages();
  EXPECT_EQ(services_.down.count('X'), 1u);

  // Ctrl+C copies the copy text, and the window does not close for the user.
  ASSERT_EQ(SetChildWindowCopyText(handle, "log line"), 0u);
  platform::SetVirtualKeyDown(0x11, true);
  kve::testing::PushKeyPress(GetChildWindowWindow(handle), SDL_SCANCODE_C, KMOD_LCTRL);
  for (int i = 0; i < 5; ++i) PumpMessages();
  platform::ReleaseAllVirtualKeys();
  EXPECT_EQ(platform::GetClipboardUtf8().value_or(""), "log line");
  platform::PostWindowMessage(GetChildWindowWindow(handle), platform::kMsgClose, 0, 0);
  PumpMessages();
  EXPECT_NE(GetChildWindowWindow(handle), 0u);
}

TEST_F(ChildWindowsTest, TheClipboardRoundTripsJapaneseCountedInUtf16Units) {
  ASSERT_EQ(SetClipboardText("名前は𠀋です"), 1u);
  EXPECT_EQ(GetClipboardText(nullptr, 0), 7u);  // the rare character takes two units
  char16_t buffer[4];
  EXPECT_EQ(GetClipboardText(buffer, 4), 7u);
  EXPECT_EQ(std::u16string(buffer), u"名前は");
  char16_t whole[16];
  GetClipboardText(whole, 16);
  EXPECT_EQ(std::u16string(whole), u"名前は𠀋です");
  EXPECT_EQ(SetClipboardText(nullptr), 0u);
}

TEST(FileDropTest, StoredPathsAreReadOnlyWhileDropsAreOnAndLongOnesAreRefused) {
  ResetFileDrop();
  std::string out;
  EXPECT_EQ(StoreDroppedPath("\\home\\a\\one.txt"), 1u);  // a hand-over stores while off
  EXPECT_EQ(GetDroppedPath(out), 0u);
  EnableFileDrop(true);  // switching empties the store
  EXPECT_EQ(GetDroppedPath(out), 0u);
  EXPECT_EQ(StoreDroppedPath("\\home\\a\\two.txt"), 1u);
  EXPECT_EQ(GetDroppedPath(out), 1u);
  EXPECT_EQ(out, "\\home\\a\\two.txt");
  EXPECT_EQ(GetDroppedPath(out), 1u);  // reading keeps it
  EXPECT_EQ(StoreDroppedPath(std::string(779, 'p')), 1u);
  // 780 bytes would be cut into another file's name: refused, and the old path forgotten.
  EXPECT_EQ(StoreDroppedPath(std::string(780, 'p')), 0u);
  EXPECT_EQ(GetDroppedPath(out), 0u);
  ResetFileDrop();
}

}  // namespace
}  // namespace kve
