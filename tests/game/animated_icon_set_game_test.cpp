// The real engine program runs a script with two animated icon sets: a kind-1 set whose unit
// shows two frame bitmaps in turn, and a kind-2 set whose unit is given a motion and sent along
// it by a message. The script captures the windows before and after and writes them out with the
// rows' results; the test reads the units' pixels and places. On a virtual X display the main
// window shows the kind-1 set, and the server's picture of it shows the first frame and then
// the second.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/game/captured_picture.h"
#include "tests/game/game_script.h"
#include "tests/support/engine_game.h"
#include "tests/support/virtual_display.h"

namespace kve {
namespace {

using testing::kResults;
using testing::ReadWords;
using testing::Script;

constexpr std::int32_t kWidth = 96;
constexpr std::int32_t kHeight = 32;
constexpr std::uint32_t kFill = 0xFF203040;
constexpr std::uint32_t kColours[] = {0xFF0000C0, 0xFF00C000, 0xFFC00000};  // bitmaps 1 to 3
constexpr std::uint32_t kSide = 16;
constexpr std::uint32_t kInterval = 1000;  // ms per frame of the kind-1 unit
constexpr std::int32_t kFrameUnitX = 40;
constexpr std::int32_t kFrameUnitY = 8;
constexpr std::int32_t kPathFirstX = 4;
constexpr std::int32_t kPathLastX = 70;
constexpr std::int32_t kPathY = 10;
constexpr std::uint32_t kNone = 0xFFFFFFFF;

// Save-data offsets (from kResults). The results file holds the first 8 words.
constexpr std::int64_t kSetupA = 0x00;   // $91BA on the kind-1 set
constexpr std::int64_t kSetupB = 0x04;   // $91BA on the kind-2 set
constexpr std::int64_t kMotion = 0x08;   // $91BD
constexpr std::int64_t kQueued = 0x0C;   // $80AC of the motion message
constexpr std::int64_t kBadUnit = 0x10;  // $91BB of a unit that is not there
constexpr std::int64_t kOnPlain = 0x14;  // $91BD on a plain set
constexpr std::int64_t kWindowA = 0x40;
constexpr std::int64_t kWindowB = 0x44;
constexpr std::int64_t kIdA = 0x48;
constexpr std::int64_t kIdB = 0x4C;
constexpr std::int64_t kIdPlain = 0x50;
constexpr std::int64_t kStart = 0x54;
constexpr std::int64_t kMessage = 0x60;       // 5 words
constexpr std::int64_t kSetupRecords = 0x80;  // per set: set-up 10, group 16 and unit 49 words
constexpr std::int64_t kSetSize = 0x140;      // 300 bytes
constexpr std::int64_t kPoints = 0x380;       // 2 x 4 words
constexpr std::int64_t kPixels = 0x400;
constexpr std::int64_t kFrame = 0x1000;
constexpr std::int64_t kFrameBytes = 0x2000;

void Words(Script& s, std::int64_t offset, const std::vector<std::uint32_t>& words) {
  for (std::size_t i = 0; i < words.size(); ++i) s.Value(words[i]), s.Keep(offset + 4 * i);
}

void Load(Script& s, std::int64_t offset) {
  s.Value(kResults + offset);
  s.assembler().Emit("load", {std::int64_t{2}});
}

// An extended set-up record of one group with one unit at (x, y) showing `bitmap` (and `frames`
// bitmaps from it), in script memory at the set's records.
void PutSetup(Script& s, std::int64_t at, std::uint32_t x, std::uint32_t y, std::uint32_t bitmap,
              std::uint32_t frames) {
  const std::int64_t group = at + 40;
  const std::int64_t unit = group + 64;
  Words(s, at, {1, static_cast<std::uint32_t>(kResults + group), 0, 0, 0, 0, 0, 0, 0, 0});
  std::vector<std::uint32_t> g(16, 0);
  g[0] = 1;
  g[2] = static_cast<std::uint32_t>(kResults + unit);
  g[3] = kNone;
  g[8] = kNone;
  g[11] = g[14] = kNone;
  Words(s, group, g);
  std::vector<std::uint32_t> u(49, 0);
  u[0] = u[1] = 1;
  u[2] = x;
  u[3] = y;
  u[6] = frames;
  u[7] = kInterval;
  u[8] = bitmap;
  u[9] = u[10] = u[11] = u[12] = kNone;
  u[44] = u[47] = kNone;
  Words(s, unit, u);
}

// Ends the thread's turn until the engine clock is `ms` past the time kept at kStart.
void WaitSinceStart(Script& s, std::uint32_t ms) {
  tools::ScriptAssembler& a = s.assembler();
  const tools::Label wait = a.NewLabel();
  a.Bind(wait);
  s.System(0x5F);
  s.System(0x04);
  Load(s, kStart);
  a.Emit("sub");
  s.Value(ms);
  a.Emit("lt");
  a.Emit("branch_if_to", {std::int64_t{0}, wait});
}

void CaptureTo(Script& s, std::int64_t window, const std::string& file) {
  s.Value(9), Load(s, window), s.Graphics(0x90, 0x83);
  s.Values({kResults + kFrame + 4, kResults + kFrame, 9, 0, 0}), s.Graphics(0x90, 0xCE);
  s.Text(file), s.Value(kResults + kFrame), s.Value(kFrameBytes), s.System(0x32);
}

std::vector<std::uint8_t> AnimatedSetScript(bool shown) {
  Script s;
  tools::ScriptAssembler& a = s.assembler();
  if (shown) {
    s.Value(1), s.System(0x64);
    s.Values({1, 0}), s.Graphics(0x90, 0x0C);
  }
  for (std::uint32_t b = 0; b < 3; ++b) {
    for (std::uint32_t i = 0; i < kSide * kSide; ++i) s.Value(kColours[b]), s.Keep(kPixels + 4 * i);
    s.Values({1 + b, kSide, kSide, 2}), s.Graphics(0x90, 0x11);
    s.Values({1 + b, kSide, kSide, 2, kResults + kPixels}), s.Graphics(0x90, 0x14);
  }
  const std::int64_t windows[] = {kWindowA, kWindowB};
  for (std::uint32_t w = 0; w < 2; ++w) {
    s.Values({kWidth, kHeight}), s.Graphics(0x90, 0x80), s.Keep(windows[w]);
    Load(s, windows[w]), s.Value(1), s.Graphics(0x90, 0x84);
    Load(s, windows[w]), s.Values({0, 40 * w, 0, 0, 0, 10}), s.Graphics(0x90, 0x85);
    Load(s, windows[w]), s.Value(1), s.Graphics(0x92, 0x88);
    Load(s, windows[w]), s.Value(kFill), s.Graphics(0x92, 0x8A);
  }
  // Kind 1: frames of bitmaps 1 and 2. Kind 2: bitmap 3 with a motion.
  PutSetup(s, kSetupRecords, kFrameUnitX, kFrameUnitY, 1, 2);
  PutSetup(s, kSetupRecords + kSetSize, kPathFirstX, kPathY, 3, 0);
  Load(s, kWindowA), s.Graphics(0x91, 0xB8), s.Keep(kIdA);
  Load(s, kWindowB), s.Graphics(0x91, 0xBC), s.Keep(kIdB);
  Load(s, kWindowB), s.Graphics(0x90, 0xB8), s.Keep(kIdPlain);
  Load(s, kIdA), s.Value(kResults + kSetupRecords), s.Graphics(0x91, 0xBA), s.Keep(kSetupA);
  s.System(0x04), s.Keep(kStart);
  Load(s, kIdB), s.Value(kResults + kSetupRecords + kSetSize), s.Graphics(0x91, 0xBA),
      s.Keep(kSetupB);
  Load(s, kIdA), s.Values({0, 3, 0}), s.Graphics(0x91, 0xBB), s.Keep(kBadUnit);
  Words(s, kPoints, {kPathFirstX, kPathY, 0, 0, kPathLastX, kPathY, 0, 0});
  // Resting at the first point, at level 0 (drawn as it is) all the way.
  Load(s, kIdB), s.Values({0, 0, 2, kResults + kPoints, 0, 0, 0, 0, 200, 1}),
      s.Graphics(0x91, 0xBD), s.Keep(kMotion);
  Load(s, kIdPlain), s.Values({0, 0, 2, kResults + kPoints, 256, 256, 0, 0, 200, 1}),
      s.Graphics(0x91, 0xBD), s.Keep(kOnPlain);
  CaptureTo(s, kWindowA, "first_frame.bin");
  CaptureTo(s, kWindowB, "at_first_point.bin");
  if (shown) {
    const tools::Label hold = a.NewLabel();
    a.Bind(hold);
    s.System(0x5F);
    a.Emit("jump", {hold});
  }
  // Toward the last point: message 0x30000000 {group 0, unit 0, direction 0, no delay}.
  Words(s, kMessage, {0x30000000, 0, 0, 0, 0});
  Load(s, kIdB), s.Values({5, kResults + kMessage}), s.System(0xAC), s.Keep(kQueued);
  WaitSinceStart(s, kInterval + kInterval / 4);
  CaptureTo(s, kWindowA, "second_frame.bin");
  CaptureTo(s, kWindowB, "at_last_point.bin");
  s.Text("results.bin"), s.Value(kResults), s.Value(32), s.System(0x32);
  return s.Image();
}

TEST(AnimatedIconSetGameTest, FramesChangeAndAMotionCarriesItsUnit) {
  testing::GameFolder game;
  game.Write("launcher._vk", AnimatedSetScript(false));
  const testing::EngineRun run = game.RunGame();
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(game.ErrorReport(), "");
  const std::vector<std::uint32_t> words = ReadWords(game.path() / "results.bin");
  ASSERT_EQ(words.size(), 8u) << run.output;
  EXPECT_EQ(std::vector<std::uint32_t>(words.begin(), words.begin() + 6),
            (std::vector<std::uint32_t>{0, 0, 0, 1, 3, 4}));

  const auto picture = [&](const char* name) {
    std::optional<testing::CapturedPicture> frame =
        testing::ReadCapturedPicture(game.path() / name, kFrameBytes);
    EXPECT_TRUE(frame) << name << run.output;
    return frame.value_or(testing::CapturedPicture{});
  };
  const testing::CapturedPicture first = picture("first_frame.bin");
  const testing::CapturedPicture second = picture("second_frame.bin");
  const testing::CapturedPicture before = picture("at_first_point.bin");
  const testing::CapturedPicture after = picture("at_last_point.bin");
  ASSERT_EQ(first.width, static_cast<std::uint32_t>(kWidth));
  const std::int32_t mid = kSide / 2;
  EXPECT_EQ(first.at(kFrameUnitX + mid, kFrameUnitY + mid), kColours[0] & 0xFFFFFF);
  EXPECT_EQ(first.at(kFrameUnitX + kSide, kFrameUnitY + mid), kFill & 0xFFFFFF);
  EXPECT_EQ(second.at(kFrameUnitX + mid, kFrameUnitY + mid), kColours[1] & 0xFFFFFF);
  EXPECT_EQ(second.at(kFrameUnitX, kFrameUnitY), kColours[1] & 0xFFFFFF);
  EXPECT_EQ(before.at(kPathFirstX, kPathY), kColours[2] & 0xFFFFFF);
  EXPECT_EQ(before.at(kPathLastX + mid, kPathY + mid), kFill & 0xFFFFFF);
  EXPECT_EQ(after.at(kPathFirstX + mid, kPathY + mid), kFill & 0xFFFFFF);
  EXPECT_EQ(after.at(kPathLastX, kPathY), kColours[2] & 0xFFFFFF);
  EXPECT_EQ(after.at(kPathLastX + kSide - 1, kPathY + kSide - 1), kColours[2] & 0xFFFFFF);
  EXPECT_EQ(after.at(kPathLastX - 1, kPathY), kFill & 0xFFFFFF);
}

std::uint32_t PixelAt(const testing::WindowPixels& pixels, std::int32_t x, std::int32_t y) {
  const std::size_t at = (static_cast<std::size_t>(y) * pixels.width + x) * 3;
  return (std::uint32_t{pixels.rgb[at]} << 16) | (std::uint32_t{pixels.rgb[at + 1]} << 8) |
         pixels.rgb[at + 2];
}

TEST(AnimatedIconSetGameTest, TheServerShowsTheFirstFrameAndThenTheSecond) {
  testing::VirtualDisplay display;
  if (!display.available()) GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
  testing::GameFolder game;
  game.Write("launcher._vk", AnimatedSetScript(true));
  testing::EngineProcess engine =
      game.Start({game.path().string()}, {{"DISPLAY", display.name()}, {"SDL_VIDEODRIVER", "x11"}});
  const std::uint64_t window =
      display.WaitForViewableWindow("Palmivert - Quorvane", std::chrono::seconds(60));
  ASSERT_NE(window, 0u) << engine.Output();
  // The frames alternate every second: the first is seen, then the second.
  std::vector<std::uint32_t> seen;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  const std::uint32_t wanted[] = {kColours[0] & 0xFFFFFF, kColours[1] & 0xFFFFFF};
  while (seen.size() < 2 && std::chrono::steady_clock::now() < end) {
    if (const std::optional<testing::WindowPixels> pixels = display.ReadWindowPixels(window);
        pixels && pixels->width > kFrameUnitX + kSide) {
      const std::uint32_t pixel =
          PixelAt(*pixels, kFrameUnitX + kSide / 2, kFrameUnitY + kSide / 2);
      if (pixel == wanted[seen.size()]) seen.push_back(pixel);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(seen, std::vector<std::uint32_t>(std::begin(wanted), std::end(wanted)))
      << engine.Output();
}

}  // namespace
}  // namespace kve
