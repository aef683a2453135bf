// The text entry box over a real (offscreen) presented frame: its result codes, typing and keys
// pushed as the system's events, the text drawn over the frame before it is presented, and drops
// while the script has them switched off.
#include "shell/windows/text_entry_box.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "interpreter/services/service_hooks.h"
#include "platform/presentation/presenter.h"
#include "platform/window/clipboard.h"
#include "platform/window/window.h"
#include "shell/display_device.h"
#include "shell/frame_presentation.h"
#include "shell/main_window.h"
#include "shell/presentation_services.h"
#include "tests/shell/shell_test_support.h"
#include "tests/support/pushed_input.h"

namespace kve {
namespace {

// The shell state these tests touch is global, so SetUp and TearDown both reset it and no test
// inherits a box, a setting or a frame from the one before. `services_` comes from the base
// fixture.
class TextEntryBoxTest : public testing::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ResetFramePresentation();
    ResetTextEntryBox();
    DisplayDeviceHooks hooks;
    hooks.probe_device = [] { return 0; };
    // The sleep hook returns at once, so a wait the display device code makes through it costs no
    // real time.
    hooks.sleep = [](std::uint32_t) {};
    SetDisplayDeviceHooks(hooks);
    SetPresentationServices(&composer_);
    // Only font 0 has a face name. Any other number gives nothing, which is how the result-code
    // test gets its code 2 with font 3.
    SetFontFaceNameSource([](std::int32_t font) -> std::optional<std::string> {
      if (font != 0) return std::nullopt;
      return "MS Gothic";
    });
    // A failed assertion here makes gtest skip the test body, but TearDown still runs, so its
    // calls have to cope with a setup that stopped halfway.
    ASSERT_NE(CreateMainWindow(), 0);
    ASSERT_EQ(InitDirect3D(), 1);
    platform::SetFrameCapture(true);
  }
  // The box is closed first, while its window and device still exist. The services pointer must be
  // cleared here because `composer_` dies with the fixture right after.
  void TearDown() override {
    CloseTextEntryBox();
    ResetTextEntryBox();
    platform::SetFrameCapture(false);
    ReleaseDirect3D();
    SetPresentationServices(nullptr);
    SetFontFaceNameSource(nullptr);
    ResetDisplayDeviceHooks();
    ResetFramePresentation();
    ShellTest::TearDown();
  }

  // The staging surface stays black: whatever is light in the frame is the box's text.
  struct Composer : PresentationServices {
    bool RedrawScreen() override { return true; }
    void AttachScreenTexture(std::uint8_t* p, int pitch, int, int height) override {
      // Whole rows are cleared by pitch, padding included. The cast comes before the
      // multiplication, so the product is computed in size_t and not in int.
      if (p != nullptr) std::memset(p, 0, static_cast<std::size_t>(pitch) * height);
    }
  };

  std::string Text() {
    char buffer[64] = "";
    const std::int32_t length = GetTextEntryText(buffer, sizeof buffer);
    return length < 0 ? "<none>" : buffer;
  }

  void Pump() {
    // Messages posted while one round is handled still get delivered in a later round, before the
    // test looks at the result.
    for (int i = 0; i < 5; ++i) PumpMessages();
  }

  // Light pixels of the presented frame inside the box.
  int InkInBox() {
    // A new frame is rendered first. Without it the count would describe the text as it was at the
    // previous frame.
    RenderFrame(0, nullptr, 0, 0);
    std::vector<std::uint8_t> pixels;
    int width = 0;
    int height = 0;
    EXPECT_TRUE(platform::ReadPresentedFrame(pixels, width, height));
    InclusiveRect r;
    if (!GetTextEntryRect(r)) return 0;
    int ink = 0;
    // The rectangle's right and bottom edges belong to it, hence `<=`; the second condition keeps
    // the scan inside the frame.
    for (int y = r.top; y <= r.bottom && y < height; ++y) {
      for (int x = r.left; x <= r.right && x < width; ++x) {
        // Rows are packed at four bytes per pixel and the second byte is tested: in a frame 800
        // wide, pixel (2, 1) is number 802 and its byte is 3209.
        if (pixels[(static_cast<std::size_t>(y) * width + x) * 4 + 1] > 128) ++ink;
      }
    }
    return ink;
  }

  Composer composer_;
};

// Each failing call has one argument out of line with the call that succeeds further down, so its
// code can come from that argument alone.
TEST_F(TextEntryBoxTest, ResultCodesInTheOrderOfTheChecks) {
  EXPECT_EQ(OpenTextEntryBox(0, 0, 7, 30, 0, 16, 10, 0), 1u);
  EXPECT_EQ(OpenTextEntryBox(0, 0, 100, 601, 0, 16, 10, 0), 1u);
  EXPECT_EQ(OpenTextEntryBox(0, 0, 100, 30, 3, 16, 10, 0), 2u);
  EXPECT_EQ(OpenTextEntryBox(0, 0, 100, 30, 0, 7, 10, 0), 3u);
  EXPECT_EQ(OpenTextEntryBox(0, 0, 100, 30, 0, 65, 10, 0), 3u);
  EXPECT_EQ(OpenTextEntryBox(0, 0, 100, 30, 0, 16, 257, 0), 4u);
  EXPECT_FALSE(IsTextEntryBoxOpen());
  EXPECT_EQ(GetTextEntryText(nullptr, 0), -1);
  EXPECT_EQ(SetTextEntryAlign(3), 0u);
  EXPECT_EQ(SetTextEntryWidthRatio(24), 0u);
  // The setters answer 1 for success and 0 for a refused value, the reverse of opening and
  // closing, where 0 is success.
  EXPECT_EQ(SetTextEntryWidthRatio(200), 1u);

  SetTextEntryPreset("preset");
  ASSERT_EQ(OpenTextEntryBox(10, 20, 100, 30, 0, 16, 10, 0), 0u);
  EXPECT_TRUE(IsTextEntryBoxOpen());
  EXPECT_TRUE(IsTextEntryBoxShown());
  InclusiveRect r;
  ASSERT_TRUE(GetTextEntryRect(r));
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 20);
  // Inclusive edges: 10 + 100 - 1 = 109 here and 20 + 30 - 1 = 49 for the bottom.
  EXPECT_EQ(r.right, 109);
  EXPECT_EQ(r.bottom, 49);
  EXPECT_EQ(Text(), "preset");
  EXPECT_EQ(CloseTextEntryBox(), 0u);
  EXPECT_FALSE(IsTextEntryBoxOpen());
}

TEST_F(TextEntryBoxTest, TypingAndKeysChangeTheTextThatShowsInTheFrame) {
  ASSERT_EQ(OpenTextEntryBox(100, 100, 300, 40, 0, 32, 10, 1), 0u);
  // The baseline holds whatever an empty box already draws, so only ink added by the typed text
  // counts below.
  const int empty = InkInBox();
  const std::uint32_t window = GetMainWindow();
  kve::testing::PushText(window, "abc");
  kve::testing::PushText(window, "名前");
  Pump();
  EXPECT_EQ(Text(), "abc\x96\xBC\x91\x4F");  // the engine's code page 932
  EXPECT_GT(InkInBox(), empty + 50);

  // Width 3 + 4 = 7 of 10: of two more full-width characters only the first fits.
  kve::testing::PushText(window, "ああ");
  Pump();
  // The length counts characters, not bytes: three narrow and three full-width ones make 6, though
  // they take 9 bytes. A second full-width character would have brought the width to 11 of 10.
  EXPECT_EQ(GetTextEntryText(nullptr, 0), 6);
  // Backspace takes away the one character that fitted, and Home moves the insertion point so that
  // the x lands in front.
  kve::testing::PushKeyPress(window, SDL_SCANCODE_BACKSPACE);
  kve::testing::PushKeyPress(window, SDL_SCANCODE_HOME);
  kve::testing::PushText(window, "x");
  Pump();
  EXPECT_EQ(Text(), "xabc\x96\xBC\x91\x4F");

  // Ctrl+V pastes the whole clipboard text or nothing.
  ASSERT_TRUE(platform::SetClipboardUtf8("12345"));
  // The text is 8 wide now (x, abc and two full-width characters), so five more would make 13 and
  // the paste is dropped whole.
  kve::testing::PushKeyPress(window, SDL_SCANCODE_V, KMOD_LCTRL);
  Pump();
  EXPECT_EQ(Text(), "xabc\x96\xBC\x91\x4F");
  ASSERT_TRUE(platform::SetClipboardUtf8("12"));
  // Two more make exactly 10, which still fits. They go in after the x, where the insertion point
  // was left.
  kve::testing::PushKeyPress(window, SDL_SCANCODE_V, KMOD_LCTRL);
  Pump();
  EXPECT_EQ(Text(), "x12abc\x96\xBC\x91\x4F");

  // Enter selects everything and gives the keyboard back; with close-on-Enter it hides the box.
  SetTextEntryCloseOnEnter(1);
  kve::testing::PushKeyPress(window, SDL_SCANCODE_RETURN);
  Pump();
  EXPECT_FALSE(IsTextEntryBoxShown());
  EXPECT_EQ(GetKeyboardFocusWindow(), 0u);
  EXPECT_EQ(InkInBox(), 0);
}

TEST_F(TextEntryBoxTest, TheAsciiBlockKeepsOnlyTheInputMethodsText) {
  SetTextEntryAsciiBlock(1);
  ASSERT_EQ(OpenTextEntryBox(100, 100, 300, 40, 0, 32, 20, 1), 0u);
  const std::uint32_t window = GetMainWindow();
  kve::testing::PushText(window, "ab");
  Pump();
  EXPECT_EQ(Text(), "");
  // A composition committed by the input method passes.
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  // The editing event ahead of the text marks it as input-method text, so even the plain "a" in
  // the committed string is kept.
  e.type = SDL_TEXTEDITING;
  e.edit.windowID = window;
  std::strcpy(e.edit.text, "na");
  SDL_PushEvent(&e);
  kve::testing::PushText(window, "なa");
  Pump();
  // The literal is split because a hex escape takes in every hex digit that follows: joined, the
  // "a" would become part of `\xC8`.
  EXPECT_EQ(Text(),
            "\x82\xC8"
            "a");
}

TEST_F(TextEntryBoxTest, ADropWhileDropsAreOffStoresAndPostsNothing) {
  services_.drop_enabled = false;
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = SDL_DROPFILE;
  e.drop.windowID = GetMainWindow();
  // SDL expects the receiver of a drop event to release the path with SDL_free, so it must be an
  // SDL allocation and the test must not free it.
  e.drop.file = SDL_strdup("/home/a/save.dat");
  SDL_PushEvent(&e);
  Pump();
  EXPECT_TRUE(services_.events.empty());
  EXPECT_EQ(services_.dropped_path, "");
}

}  // namespace
}  // namespace kve
