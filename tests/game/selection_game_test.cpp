// The real engine program runs a script that shows a message in a window with a font, then lets
// the player choose there: an item choice moved by a key and chosen by a click, then an icon
// choice chosen by its shortcut key. A child thread plays the player: the engine cannot be handed
// keyboard events from outside headless, so the script gives the down action and the second
// icon's shortcut the extra mouse buttons' virtual keys and presses them through the click
// instruction, which travels the main window's message path like any press; the click comes where
// the pointer stands. The window is captured after the message, after the key move and after the
// icon choice; the test checks the pushed results, the event the child saw and the captured
// frames' pixels and hashes.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/game/captured_picture.h"
#include "tests/game/game_script.h"
#include "tests/support/engine_game.h"

namespace kve {
namespace {

using testing::kResults;
using testing::ReadWords;
using testing::Script;

constexpr std::uint32_t kWindow = 0xB0000000;  // the first slot of the window pool
constexpr std::int32_t kWidth = 128;
constexpr std::int32_t kHeight = 64;
// The pointer stays at (0, 0) (a headless engine's window is never active, so automatic pointer
// moves do not run): the window stands so that item 1 (rows 16 to 31) lies under it.
constexpr std::int32_t kWindowX = 0;
constexpr std::int32_t kWindowY = -16;
constexpr std::uint32_t kFill = 0xFF203040;
constexpr std::uint32_t kHighlight = 0xFF0000;
constexpr std::uint32_t kIconColours[] = {0xFF00C000, 0xFF0000C0};
constexpr std::uint32_t kIconSide = 16;
constexpr std::int32_t kIconY = 30;
constexpr std::int32_t kIconX[] = {20, 60};
constexpr std::uint32_t kX1 = 5;  // the first extra mouse button's virtual key
constexpr std::uint32_t kX2 = 6;
constexpr std::uint32_t kDownAction = 0x2000;

// Save-data offsets (from kResults).
constexpr std::int64_t kItemTexts = 0x40;    // three pointers
constexpr std::int64_t kIconRecords = 0x60;  // two 16-byte records
constexpr std::int64_t kShortcuts = 0x80;    // two keys
constexpr std::int64_t kKeyList = 0x90;      // the down action's keys, 0-terminated
constexpr std::int64_t kItemFlag = 0xA0;
constexpr std::int64_t kIconFlag = 0xA4;
constexpr std::int64_t kEvent = 0xB0;  // {code, a, b}
constexpr std::int64_t kPixels = 0x100;
constexpr std::int64_t kItemFrame = 0x1000;  // size, then the encoded capture
constexpr std::int64_t kIconFrame = 0x6000;
constexpr std::int64_t kMessageFrame = 0x6000;  // written before the icons use the place
constexpr std::int64_t kFrameBytes = 0x5000;

// Ends the thread's turn until the word at the offset is not 0.
void WaitForFlag(Script& s, std::int64_t offset) {
  tools::ScriptAssembler& a = s.assembler();
  const tools::Label wait = a.NewLabel();
  a.Bind(wait);
  s.System(0x5F);
  s.Value(kResults + offset);
  a.Emit("load", {std::int64_t{2}});
  a.Emit("branch_if_to", {std::int64_t{1}, wait});
}

// Ends the thread's turn until a script event of the code arrives; it stays at kEvent.
void WaitForEvent(Script& s, std::uint32_t code) {
  tools::ScriptAssembler& a = s.assembler();
  const tools::Label wait = a.NewLabel();
  a.Bind(wait);
  s.System(0x5F);
  s.Value(kResults + kEvent), s.System(0xA0);
  a.Emit("branch_if_to", {std::int64_t{1}, wait});
  s.Value(kResults + kEvent);
  a.Emit("load", {std::int64_t{2}});
  s.Value(code);
  a.Emit("sub");
  a.Emit("branch_if_to", {std::int64_t{0}, wait});
}

// Captures the window into bitmap 9, encodes it and writes it to the file.
void WriteFrame(Script& s, std::int64_t offset, const char* file) {
  s.Values({9, kWindow}), s.Graphics(0x90, 0x83);
  s.Values({kResults + offset + 4, kResults + offset, 9, 0, 0}), s.Graphics(0x90, 0xCE);
  s.Text(file), s.Value(kResults + offset), s.Value(kFrameBytes), s.System(0x32);
}

// Results: the item choice's two words, the icon choice's three, the b of the selection event
// the child saw after the key, then the message's result.
std::vector<std::uint8_t> ChoosingScript() {
  Script s;
  tools::ScriptAssembler& a = s.assembler();
  const tools::Label player = a.NewLabel();

  // Two icon bitmaps of one colour each, 16 x 16 with alpha.
  for (std::uint32_t icon = 0; icon < 2; ++icon) {
    for (std::uint32_t i = 0; i < kIconSide * kIconSide; ++i) {
      s.Value(kIconColours[icon]);
      s.Keep(kPixels + 4 * i);
    }
    s.Values({1 + icon, kIconSide, kIconSide, 2}), s.Graphics(0x90, 0x11);
    s.Values({1 + icon, kIconSide, kIconSide, 2, kResults + kPixels}), s.Graphics(0x90, 0x14);
  }
  // The window, shown over a filled back, with font 0 at 16 pixels.
  s.Values({kWidth, kHeight}), s.Graphics(0x90, 0x80);
  s.Keep(0x20);
  s.Values({kWindow, 1}), s.Graphics(0x90, 0x84);
  s.Values({kWindow, kWindowX, kWindowY, 0, 0, 0, 10}), s.Graphics(0x90, 0x85);
  s.Values({kWindow, 1}), s.Graphics(0x92, 0x88);
  s.Values({kWindow, kFill}), s.Graphics(0x92, 0x8A);
  s.Values({kWindow, 0, 16, 100, 0, 0, 0}), s.Graphics(0x91, 0x88);
  // One highlight colour and a long blink, so that the frames do not depend on time.
  s.Values({kHighlight, kHighlight}), s.Graphics(0x90, 0xA4);
  s.Values({60000}), s.Graphics(0x90, 0xA5);
  // The down action also answers the first extra button.
  s.Values({40, kX1, 0});
  for (std::int64_t i = 2; i >= 0; --i) s.Keep(kKeyList + 4 * i);
  s.Values({kDownAction, kResults + kKeyList}), s.System(0x1B);

  s.Text("One"), s.Keep(kItemTexts);
  s.Text("Two"), s.Keep(kItemTexts + 4);
  s.Text("Three"), s.Keep(kItemTexts + 8);
  const std::uint32_t records[8] = {static_cast<std::uint32_t>(kIconX[0]), kIconY, 1, 0xFFFFFFFF,
                                    static_cast<std::uint32_t>(kIconX[1]), kIconY, 2, 0xFFFFFFFF};
  for (std::size_t i = 0; i < 8; ++i) s.Value(records[i]), s.Keep(kIconRecords + 4 * i);
  s.Values({0x41, kX2}), s.Keep(kShortcuts + 4), s.Keep(kShortcuts);

  // The player.
  s.Values({64, 0x100, 0x100});
  a.Emit("push_code_offset", {player});
  s.System81(0x44), s.Keep(0x24);

  // A message first, ended by the auto mode.
  s.Values({1}), s.Graphics(0x90, 0x94);       // a character wait of 1 ms
  s.Values({1, 100}), s.Graphics(0x90, 0x97);  // auto mode after 100 ms
  s.Value(kWindow), s.Text("Choose"), s.Values({0xFFFFFF, 0, 1, 1}), s.Graphics(0x90, 0x90);
  s.Keep(24);
  WriteFrame(s, kMessageFrame, "message.bin");

  s.Value(1), s.Keep(kItemFlag);
  s.Values({kWindow, 3, kResults + kItemTexts, 1, 0, 0xFFFFFF, 0, 1}), s.Graphics(0x90, 0xA0);
  s.Keep(4), s.Keep(0);
  s.Value(1), s.Keep(kIconFlag);
  s.Values({kWindow, 2, kResults + kIconRecords, kResults + kShortcuts, 0, 0, 0}),
      s.Graphics(0x90, 0xB0);
  s.Keep(16), s.Keep(12), s.Keep(8);
  WriteFrame(s, kIconFrame, "icons.bin");
  s.Text("results.bin"), s.Value(kResults), s.Value(28), s.System(0x32);
  a.Emit("ret");

  a.Bind(player);
  WaitForFlag(s, kItemFlag);
  // Down by key: item 1 is selected, the highlight moves there.
  s.Value(kX1), s.System81(0x1E), s.Keep(0x28);
  WaitForEvent(s, 0x10000001);
  s.Value(kResults + kEvent + 8);
  a.Emit("load", {std::int64_t{2}});
  s.Keep(20);
  WriteFrame(s, kItemFrame, "item.bin");
  // A click where the pointer stands, on item 1, chooses it.
  s.Value(1), s.System81(0x1E), s.Keep(0x28);
  WaitForFlag(s, kIconFlag);
  // The second icon's shortcut.
  s.Value(kX2), s.System81(0x1E), s.Keep(0x28);
  a.Emit("ret");
  return s.Image();
}

std::uint64_t Hash(const testing::CapturedPicture& picture) {
  std::uint64_t hash = 0xCBF29CE484222325;
  for (std::uint32_t pixel : picture.rgb) {
    for (int i = 0; i < 3; ++i) hash = (hash ^ ((pixel >> (8 * i)) & 0xFF)) * 0x100000001B3;
  }
  return hash;
}

// Whether a pixel of the colour lies in rows top..bottom.
bool RowsHold(const testing::CapturedPicture& frame, std::int32_t top, std::int32_t bottom,
              std::uint32_t colour) {
  for (std::int32_t y = top; y <= bottom; ++y) {
    for (std::int32_t x = 0; x < kWidth; ++x) {
      if (frame.at(x, y) == colour) return true;
    }
  }
  return false;
}

TEST(SelectionGameTest, AnItemChoiceByKeyAndClickThenAnIconChoiceByShortcut) {
  testing::GameFolder game;
  game.Write("launcher._vk", ChoosingScript());
  const testing::EngineRun run = game.RunGame();
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(game.ErrorReport(), "");

  const std::vector<std::uint32_t> words = ReadWords(game.path() / "results.bin");
  ASSERT_EQ(words.size(), 7u) << run.output;
  EXPECT_EQ(words[6], 0u);  // the message ended by the auto mode
  EXPECT_EQ(std::vector<std::uint32_t>(words.begin(), words.begin() + 2),
            (std::vector<std::uint32_t>{1, 1}));  // the item clicked
  EXPECT_EQ(std::vector<std::uint32_t>(words.begin() + 2, words.begin() + 5),
            (std::vector<std::uint32_t>{0, 0, 1}));  // by shortcut: no pointer offset
  EXPECT_EQ(words[5], 1u);                           // the key moved the selection to item 1

  // The message in white on the first line, before the items replaced it.
  const std::optional<testing::CapturedPicture> message =
      testing::ReadCapturedPicture(game.path() / "message.bin", kFrameBytes);
  ASSERT_TRUE(message) << run.output;
  EXPECT_TRUE(RowsHold(*message, 0, 15, 0xFFFFFF));
  EXPECT_FALSE(RowsHold(*message, 16, kHeight - 1, 0xFFFFFF));
  // After the key: the highlight stands on item 1 (rows 16..31) and nowhere else.
  const std::optional<testing::CapturedPicture> item =
      testing::ReadCapturedPicture(game.path() / "item.bin", kFrameBytes);
  ASSERT_TRUE(item) << run.output;
  EXPECT_EQ(item->at(kWidth - 1, kHeight - 1), kFill & 0xFFFFFF);
  EXPECT_TRUE(RowsHold(*item, 16, 31, kHighlight));
  EXPECT_FALSE(RowsHold(*item, 0, 15, kHighlight));
  EXPECT_FALSE(RowsHold(*item, 32, kHeight - 1, kHighlight));
  EXPECT_TRUE(RowsHold(*item, 0, 15, 0xFFFFFF));  // "One" in white
  // After the icon choice: the icons replaced the items.
  const std::optional<testing::CapturedPicture> icons =
      testing::ReadCapturedPicture(game.path() / "icons.bin", kFrameBytes);
  ASSERT_TRUE(icons) << run.output;
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(icons->at(kIconX[i], kIconY), kIconColours[i] & 0xFFFFFF);
    EXPECT_EQ(icons->at(kIconX[i] + kIconSide - 1, kIconY + kIconSide - 1),
              kIconColours[i] & 0xFFFFFF);
  }
  EXPECT_FALSE(RowsHold(*icons, 0, kHeight - 1, 0xFFFFFF));
  EXPECT_FALSE(RowsHold(*icons, 0, kHeight - 1, kHighlight));
  // The frames as a whole, with the text of font 0 as this system's fonts draw it.
  EXPECT_EQ(Hash(*message), 15767919535830800893u);
  EXPECT_EQ(Hash(*item), 6698247960234357494u);
  EXPECT_EQ(Hash(*icons), 8886894505024482085u);
}

}  // namespace
}  // namespace kve
