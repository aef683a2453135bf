// The main window's title as the window system shows it, read from a running engine under a
// virtual X display (Xvfb): the product name and the engine's version.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/engine_game.h"
#include "tools/script_assembler.h"

// Last: Xlib defines macros (None, Bool, Status) that other headers do not expect.
#include <X11/Xlib.h>

extern char** environ;

namespace kve {
namespace {

// An Xvfb server on a display number it picks itself; ended when the object goes.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string fd = std::to_string(pipe_ends[1]);
    std::vector<std::string> args = {"Xvfb", "-displayfd", fd,  "-nolisten",
                                     "tcp",  "-screen",    "0", "1280x1024x24"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_ends[1]);
    if (spawned != 0) {
      pid_ = -1;
      close(pipe_ends[0]);
      return;
    }
    // Xvfb writes the display number once it accepts clients.
    std::string number;
    char c = 0;
    while (read(pipe_ends[0], &c, 1) == 1 && c != '\n') number += c;
    close(pipe_ends[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~VirtualDisplay() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // ":N", or empty when no server runs.
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// The titles of every window on the display (UTF-8 names first, then the plain ones).
std::vector<std::string> WindowTitles(Display* display) {
  std::vector<std::string> titles;
  const Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  std::vector<Window> pending = {DefaultRootWindow(display)};
  while (!pending.empty()) {
    const Window window = pending.back();
    pending.pop_back();
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* value = nullptr;
    if (XGetWindowProperty(display, window, net_wm_name, 0, 1024, False, utf8, &type, &format,
                           &count, &after, &value) == Success &&
        value != nullptr) {
      titles.emplace_back(reinterpret_cast<char*>(value), count);
      XFree(value);
    } else if (char* name = nullptr; XFetchName(display, window, &name) && name != nullptr) {
      titles.emplace_back(name);
      XFree(name);
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int child_count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &child_count)) {
      pending.insert(pending.end(), children, children + child_count);
      if (children != nullptr) XFree(children);
    }
  }
  return titles;
}

std::optional<std::string> WaitForEngineTitle(const std::string& display_name,
                                              testing::EngineProcess& engine) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (display == nullptr) return std::nullopt;
  std::optional<std::string> found;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!found && std::chrono::steady_clock::now() < end &&
         waitpid(engine.pid(), nullptr, WNOHANG) == 0) {
    for (const std::string& title : WindowTitles(display)) {
      if (title.rfind("Palmivert - Quorvane", 0) == 0) found = title;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  XCloseDisplay(display);
  return found;
}

TEST(WindowTitleTest, TheMainWindowIsTitledWithTheEngineVersion) {
  VirtualDisplay display;
  if (display.name().empty()) GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
  tools::ScriptAssembler assembler;
  const tools::Label loop = assembler.NewLabel();
  assembler.Bind(loop);
  assembler.Emit("jump", {loop});
  testing::GameFolder game;
  game.Write("launcher._vk", tools::MakeProgramImage(assembler.Finish()));
  testing::EngineProcess engine =
      game.Start({game.path().string()}, {{"DISPLAY", display.name()}, {"SDL_VIDEODRIVER", "x11"}});
  const std::optional<std::string> title = WaitForEngineTitle(display.name(), engine);
  ASSERT_TRUE(title) << engine.Output();
  EXPECT_EQ(*title, "Palmivert - Quorvane ( " KVE_VERSION " )");
}

}  // namespace
}  // namespace kve
