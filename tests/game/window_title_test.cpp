// The main window's title as the window system shows it, read from a running engine under a
// virtual X display (Xvfb): the product name and the engine's version.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/engine_game.h"
#include "tests/support/virtual_display.h"
#include "tools/script_assembler.h"

namespace kve {
namespace {

// The engine runs a script that never ends while the test polls the display for a window title
// with the product prefix, then compares that title in full. Polling stops at the first match,
// after 60 seconds, or once the engine exits.
std::optional<std::string> WaitForEngineTitle(const testing::VirtualDisplay& display,
                                              testing::EngineProcess& engine) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // With WNOHANG, waitpid returns 0 only while the child is still running, so an engine that ends
  // early stops the wait at once.
  while (std::chrono::steady_clock::now() < end && waitpid(engine.pid(), nullptr, WNOHANG) == 0) {
    for (const std::string& title : display.WindowTitles()) {
      // Matching just the prefix lets a wrong version reach the exact comparison in the test,
      // which then prints it.
      if (title.rfind("Palmivert - Quorvane", 0) == 0) return title;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

TEST(WindowTitleTest, TheMainWindowIsTitledWithTheEngineVersion) {
  testing::VirtualDisplay display;
  if (!display.available()) GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
  tools::ScriptAssembler assembler;
  // The script jumps to itself, so the engine stays up while its windows are read.
  const tools::Label loop = assembler.NewLabel();
  assembler.Bind(loop);
  assembler.Emit("jump", {loop});
  testing::GameFolder game;
  game.Write("launcher._vk", tools::MakeProgramImage(assembler.Finish()));
  testing::EngineProcess engine =
      game.Start({game.path().string()}, {{"DISPLAY", display.name()}, {"SDL_VIDEODRIVER", "x11"}});
  const std::optional<std::string> title = WaitForEngineTitle(display, engine);
  ASSERT_TRUE(title) << engine.Output();
  EXPECT_EQ(*title, "Palmivert - Quorvane ( " KVE_VERSION " )");
}

}  // namespace
}  // namespace kve
