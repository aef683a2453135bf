// The display-object list and inspector: the list's lines in drawing order through the list
// dialog, and the inspector tab of a sprite or window in a real script tool window (offscreen),
// its codes, its items in order with their kinds, edits through the manager's setters, and items
// of a deleted sprite whose slot was reused reading as gone.
#include "display/engine/display_debug_views.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "display/manager/display_object_functions.h"
#include "display/manager/dsp_obj_mngr.h"
#include "foundation/threads/main_thread.h"
#include "graphics/graphic_mngr.h"
#include "interpreter/services/instruction_services.h"
#include "platform/dialogs/dialogs.h"
#include "platform/window/window.h"
#include "shell/dialogs/tool_windows.h"
#include "shell/main_window.h"
#include "shell/startup_state.h"
#include "tests/display/scene_test_support.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/shell_engine_objects.h"
#include "tests/support/temp_folder.h"

namespace kve {
namespace {

// The fixture runs the engine on SDL's offscreen and dummy drivers, so tool windows need no real
// screen. The list dialog is replaced by a recorder, and the edit dialogs are answered by a
// responder that the tests install.
class DisplayDebugViewsTest : public testing::BitmapSceneTest {
 protected:
  void SetUp() override {
    SetMainThread();
    // The XDG base directory rules want the runtime folder to be accessible to its owner alone,
    // hence mode 0700.
    chmod(runtime_.path().c_str(), 0700);
    environment_.Set("XDG_RUNTIME_DIR", runtime_.path().string());
    // SDL reads its driver names when a subsystem starts, so they are set before the scene and the
    // tool windows.
    environment_.Set("SDL_VIDEODRIVER", "offscreen");
    environment_.Set("SDL_AUDIODRIVER", "dummy");
    ResetStartupState();
    ResetMainWindowState();
    platform::SetDialogDriving(platform::DialogDriving::kScripted);
    BitmapSceneTest::SetUp();
    MakeBitmap(1, 8, 8, kPixel24, [](int, int) { return 0x102030; });
    SetListSelectionDialog([this](std::string_view title, std::string_view prompt,
                                  std::string_view items) -> std::optional<std::string> {
      shown_.push_back({std::string(title), std::string(prompt), std::string(items)});
      return std::string("chosen");
    });
  }
  void TearDown() override {
    // The replacement dialog captures this, so it is taken out before the fixture goes. Tool
    // windows are then destroyed while the scene and the video subsystem still exist.
    SetListSelectionDialog(nullptr);
    DestroyAllToolWindows();
    platform::SetDialogResponder(nullptr);
    platform::SetDialogDriving(platform::DialogDriving::kAutomatic);
    BitmapSceneTest::TearDown();
    ResetMainWindowState();
    platform::QuitVideo();
    ResetStartupState();
  }
  std::uint32_t Sprite(std::int32_t x, std::int32_t y, std::uint32_t priority) {
    const std::uint32_t h = manager().CreateSprite();
    EXPECT_EQ(manager().SetSpriteBitmap(h, 1, x, y, 0, 0, priority), 0);
    return h;
  }
  std::uint32_t ToolWindow() {
    std::uint32_t id = 0;
    EXPECT_EQ(CreateToolWindow(&id, "inspect", nullptr, nullptr, 100, 100), 0u);
    return id;
  }
  struct Item {
    std::uint32_t value;
    std::string text;
    std::uint32_t kind;
  };
  Item Read(std::uint32_t id, std::uint32_t tab, std::uint32_t index) {
    Item item{};
    EXPECT_EQ(GetToolWindowItem(&item.value, &item.text, &item.kind, id, tab, index), 0u);
    return item;
  }
  // Probes the indexes upwards from 0 until a read is refused, so the count is right only while a
  // tab's items have no gaps.
  std::uint32_t ItemCount(std::uint32_t id, std::uint32_t tab) {
    std::uint32_t count = 0;
    Item item{};
    while (GetToolWindowItem(&item.value, &item.text, &item.kind, id, tab, count) == 0) ++count;
    return count;
  }
  // Types the value into the edit dialog of an item.
  ResultCode Edit(std::uint32_t id, std::uint32_t tab, std::uint32_t index,
                  const std::string& text) {
    // The responder stays installed after Edit returns, so the text is captured by value.
    platform::SetDialogResponder([text](platform::DialogUser& user) {
      user.Type(1096, text);
      user.PressEnter();
    });
    return EditToolWindowItem(id, tab, index);
  }

  struct Shown {
    std::string title, prompt, items;
  };
  // Members are destroyed in reverse order: views_ goes before the engine objects, and
  // environment_ before runtime_, whose path it holds.
  testing::TempFolder runtime_;
  testing::ScopedEnvironment environment_;
  testing::ScopedShellEngineObjects objects_;
  std::vector<Shown> shown_;
  DisplayDebugViews views_;
};

TEST_F(DisplayDebugViewsTest, TheListShowsEveryObjectInDrawingOrder) {
  manager().SetObjectPriority(0, 0);
  // The sprites are created against their drawing order, so a list in creation order would fail.
  // 0x123 is 256 + 32 + 3 = 291, the decimal in the brackets.
  Sprite(0, 0, 0x123);
  Sprite(0, 0, 7);
  views_.ShowDisplayObjectList();
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].title, GetEngineTitle());
  EXPECT_EQ(shown_[0].prompt, "表示オブジェクト一覧");
  EXPECT_EQ(shown_[0].items,
            "BG - $00000000( 0 )\n"
            "Sprite - $00000007( 7 )\n"
            "Sprite - $00000123( 291 )\n");
}

TEST_F(DisplayDebugViewsTest, InspectorCodesAndItems) {
  const std::uint32_t id = ToolWindow();
  const std::uint32_t sprite = Sprite(12, 34, 5);
  std::uint32_t filter = manager().CreateFilter();
  // Starts at 99 so that the later check for 0 proves the call wrote it.
  std::uint32_t tab = 99;
  struct Case {
    std::uint32_t window, handle;
    std::int32_t code;
  } cases[] = {
      {id, 0, 8},            // the background
      {id, 0x80000555, 7},   // no object
      {id, filter, 8},       // neither sprite nor window
      {id + 1, sprite, -1},  // no such tool window
      {id, sprite, 0},
  };
  // The four refused cases run before the accepted one. The sprite's tab still gets index 0, so a
  // refusal adds no tab.
  for (const Case& c : cases)
    EXPECT_EQ(views_.InspectDisplayObject(tab, c.window, c.handle, "ignored"), c.code) << c.handle;
  EXPECT_EQ(tab, 0u);
  // Item indexes follow this table, counted from 0: 5 is the priority, 6 and 7 the position, 13
  // the Effect Mode and 14 the effect level. The reads and edits below use these numbers, so an
  // item added in front of them shifts them.
  struct Expected {
    std::uint32_t kind;
    std::uint32_t value;
  } expected[] = {{2, sprite}, {5, 0}, {4, 0}, {4, 1}, {4, 0}, {2, 5}, {0, 12}, {0, 34}, {0, 0},
                  {0, 0},      {0, 0}, {0, 0}, {0, 1}, {1, 0}, {1, 0}, {1, 0},  {1, 256}};
  // The sprite was set up with Effect Mode 0.
  ASSERT_EQ(ItemCount(id, 0), std::size(expected));  // no logical items for this kind
  for (std::uint32_t i = 0; i < std::size(expected); ++i) {
    const Item item = Read(id, 0, i);
    EXPECT_EQ(item.kind, expected[i].kind) << i;
    if (expected[i].kind != 5) {
      EXPECT_EQ(item.value, expected[i].value) << i;
    }
  }
  EXPECT_EQ(Read(id, 0, 1).text, "Sprite");
  // Edits go through the setters; the live fields show at the next refresh.
  EXPECT_EQ(Edit(id, 0, 6, "40"), 0u);  // Position X
  EXPECT_EQ(manager().FindSprite(sprite)->GetPosition().x, 40);
  // Editing X alone must leave Y at its old value.
  EXPECT_EQ(manager().FindSprite(sprite)->GetPosition().y, 34);
  platform::SetDialogResponder([](platform::DialogUser& user) {
    user.Select(1097, 1);  // TRUE
    user.PressEnter();
  });
  EXPECT_EQ(EditToolWindowItem(id, 0, 2), 0u);  // Display State
  EXPECT_EQ(manager().FindSprite(sprite)->GetDisplayState(), 1u);
  // The level is changed past the inspector, so the tab has to fetch it from the live sprite on
  // the refresh.
  manager().SetObjectEffectLevel(sprite, 99);
  RefreshToolWindowItems(id);
  EXPECT_EQ(Read(id, 0, 14).value, 99u);
  EXPECT_EQ(Edit(id, 0, 13, "1"), 0u);  // Effect Mode
  EXPECT_EQ(manager().FindSprite(sprite)->GetEffectMode(), 1u);
  // A window gets its tab too, without the sprite's items.
  std::uint32_t window = 0;
  ASSERT_EQ(manager().CreateWindow(&window, 40, 30), 0u);
  EXPECT_EQ(views_.InspectDisplayObject(tab, id, window, ""), 0);
  EXPECT_EQ(tab, 1u);
  EXPECT_EQ(Read(id, 1, 1).text, "Window");
  // A window has 16 items, one fewer than the sprite's 17.
  EXPECT_EQ(ItemCount(id, 1), std::size(expected) - 1);
}

TEST_F(DisplayDebugViewsTest, LogicalSpritesGetTheLogicalItems) {
  const std::uint32_t id = ToolWindow();
  const std::uint32_t sprite = Sprite(0, 0, 1);
  const std::array<std::int32_t, 16> logical = {10 << 16, 10 << 16, 0,   1, -1, 0, -1, 0,
                                                0,        0,        256, 0, 1,  2, 9,  3};
  ASSERT_EQ(manager().SetSpriteLogical(sprite, logical), 0);
  std::uint32_t tab = 0;
  ASSERT_EQ(views_.InspectDisplayObject(tab, id, sprite, ""), 0);
  ASSERT_EQ(ItemCount(id, tab), 26u);
  // In this tab index 13 is Logical X, while in a plain sprite's tab it is Effect Mode, so the
  // meaning of an index depends on the kind of sprite. The 26 items are 9 more than the plain 17.
  EXPECT_EQ(Read(id, tab, 13).kind, 3u);  // Logical X, 16.16
  EXPECT_EQ(Read(id, tab, 13).value,
            static_cast<std::uint32_t>(manager().FindSprite(sprite)->GetLogicalPosition().x));
}

TEST_F(DisplayDebugViewsTest, ItemsOfADeletedSpriteReadAsGoneThoughItsSlotIsReused) {
  const std::uint32_t id = ToolWindow();
  const std::uint32_t sprite = Sprite(12, 34, 5);
  std::uint32_t tab = 0;
  ASSERT_EQ(views_.InspectDisplayObject(tab, id, sprite, ""), 0);
  ASSERT_EQ(manager().DeleteSprite(sprite), 1u);
  const std::uint32_t reused = Sprite(77, 88, 9);
  // The same handle is the premise of the test: without the reuse, a lookup by handle would find
  // nothing and the checks below would prove little.
  ASSERT_EQ(reused, sprite);
  RefreshToolWindowItems(id);
  EXPECT_EQ(Read(id, tab, 6).value, 12u);  // the last value seen, not the new sprite's
  // The result of the edit is not compared; what counts is that the new sprite keeps its x of 77
  // instead of taking 5.
  Edit(id, tab, 6, "5");
  EXPECT_EQ(manager().FindSprite(reused)->GetPosition().x, 77);
  Edit(id, tab, 13, "1");
  EXPECT_EQ(manager().FindSprite(reused)->GetEffectMode(), 0u);
}

}  // namespace
}  // namespace kve
