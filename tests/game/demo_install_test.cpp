// The demo's installation medium, as the build makes it, through the whole cycle a player goes
// through, headless in a private home: `setup` starts the engine as a launcher, whose script
// installs the game into the program folder, registers it and writes its desktop entries; the
// installed game runs; `TNZC` checks the installed files against the demo's hash list; the
// installed `uninstaller` removes what was installed and keeps the saved game. The files, the
// desktop entries and the registry file are checked after each step.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/files/desktop_entry.h"
#include "tests/game/demo_frames.h"
#include "tests/support/build_paths.h"
#include "tests/support/engine_game.h"

namespace kve {
namespace {

namespace fs = std::filesystem;
using testing::ReadText;

const char* const kMediumFiles[] = {"setup",       "KVEForInstalling", "kve",    "TNZC",
                                    "uninstaller", "installer.arc",    "KVE.hvl"};

// The medium's files in the folder: linked where the file system allows, else copied.
void PlaceMedium(const fs::path& folder) {
  const fs::path medium = fs::path(KVE_DEMO_DIR) / "medium";
  for (const char* name : kMediumFiles) {
    std::error_code linked;
    fs::create_hard_link(medium / name, folder / name, linked);
    if (linked) fs::copy_file(medium / name, folder / name);
  }
}

// The registry file keeps names and texts as hexadecimal digits.
std::string Hex(std::string_view text) {
  std::string hex;
  for (const char c : text) {
    static constexpr char kDigits[] = "0123456789abcdef";
    hex += kDigits[static_cast<unsigned char>(c) >> 4];
    hex += kDigits[static_cast<unsigned char>(c) & 15];
  }
  return hex;
}

const std::string kUninstallKey =
    " " + Hex("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Brindlecove") + "\n";
const std::string kProductKey = " " + Hex("Software\\Quorvane\\Brindlecove") + "\n";

std::string EnginePath(const fs::path& path) {
  std::string engine = path.string();
  std::replace(engine.begin(), engine.end(), '/', '\\');
  return engine;
}

std::set<std::string> NamesIn(const fs::path& folder) {
  std::set<std::string> names;
  if (!fs::exists(folder)) return names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

std::uint32_t ModeOf(const fs::path& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 0777;
}

// The program the desktop entry starts, with its arguments.
std::vector<std::string> DesktopEntryCommand(const fs::path& entry) {
  const auto parsed = platform::ParseDesktopEntryText(ReadText(entry));
  if (!parsed) return {};
  return parsed->arguments;
}

// Whether the process holds the file open.
bool HoldsOpen(int pid, const fs::path& file) {
  std::error_code error;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    std::error_code unreadable;
    if (fs::read_symlink(fd.path(), unreadable) == file) return true;
  }
  return false;
}

class DemoInstallTest : public ::testing::Test {
 protected:
  fs::path Target() const { return medium_.home() / "data" / "Quorvane" / "Brindlecove"; }
  fs::path DesktopEntry() const { return medium_.home() / "Desktop" / "Brindlecove.desktop"; }
  fs::path Group() const {
    return medium_.home() / "data" / "applications" / "Quorvane" / "Brindlecove";
  }
  fs::path Registry() const { return medium_.home() / "config" / "kve" / "registry"; }
  std::vector<fs::path> PrivateFolders() const {
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(medium_.home() / "runtime")) {
      if (entry.is_directory()) folders.push_back(entry.path());
    }
    return folders;
  }

  // Runs a program with the arguments in the medium's private home.
  testing::EngineRun RunProgram(const fs::path& program, std::vector<std::string> arguments,
                                const testing::Environment& environment = {}) {
    testing::GameFolder& medium = medium_;
    medium.UseProgram(program.string());
    return medium.Run(std::move(arguments), environment, std::chrono::seconds(120));
  }

  testing::GameFolder medium_;
};

TEST_F(DemoInstallTest, InstallsRunsChecksAndUninstallsLikeAShippedGame) {
  PlaceMedium(medium_.path());
  fs::create_directories(medium_.home() / "runtime");
  const std::vector<fs::path> idle = PrivateFolders();

  // setup: the engine, started as a launcher on the medium, installs the game.
  testing::EngineRun run = RunProgram(medium_.path() / "setup", {});
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(medium_.ErrorReport(), "");
  EXPECT_EQ(PrivateFolders(), idle) << "setup left its copy of the engine";
  const std::set<std::string> medium_files(std::begin(kMediumFiles), std::end(kMediumFiles));
  EXPECT_EQ(NamesIn(medium_.path()), medium_files) << "the medium changed";

  const fs::path target = Target();
  const std::set<std::string> installed{"installer.arc", "kve",         "TNZC",
                                        "KVE.hvl",       "uninstaller", "uninst.lst"};
  ASSERT_EQ(NamesIn(target), installed) << run.output;
  for (const char* name : {"installer.arc", "kve", "TNZC", "KVE.hvl"}) {
    EXPECT_EQ(ReadText(target / name), ReadText(medium_.path() / name)) << name;
  }
  for (const char* program : {"kve", "TNZC", "uninstaller"}) {
    EXPECT_EQ(ModeOf(target / program) & 0111, 0111u) << program << " is no program";
  }
  using namespace std::string_literals;
  EXPECT_EQ(ReadText(target / "uninst.lst"),
            "uninstaller\nuninst.lst\n@kveerror.txt\n@kve.gdb\n@kve0000.cad\n@kve0001.cad\n"
            "kve.hvl\ntnzc\nkve\ninstaller.arc\n\0"s);
  EXPECT_EQ(DesktopEntryCommand(DesktopEntry()), std::vector<std::string>{target / "kve"});
  EXPECT_EQ(NamesIn(Group()),
            (std::set<std::string>{"Brindlecove.desktop", "Uninstall Brindlecove.desktop"}));
  EXPECT_EQ(DesktopEntryCommand(Group() / "Brindlecove.desktop"),
            std::vector<std::string>{target / "kve"});
  EXPECT_EQ(DesktopEntryCommand(Group() / "Uninstall Brindlecove.desktop"),
            std::vector<std::string>{target / "uninstaller"});
  // The uninstall entry and the product's key with its installation folder.
  const std::string registry = ReadText(Registry());
  EXPECT_NE(registry.find(kUninstallKey), std::string::npos) << registry;
  EXPECT_NE(registry.find(kProductKey), std::string::npos) << registry;
  EXPECT_NE(registry.find(Hex("\"" + EnginePath(target) + "\"")), std::string::npos) << registry;

  // TNZC finds every installed file as the hash list gives it, and a damaged one.
  run = RunProgram(target / "TNZC", {target.string()});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  const std::string archive = ReadText(target / "installer.arc");
  std::string damaged = archive;
  damaged[damaged.size() / 2] ^= 0x40;
  std::ofstream(target / "installer.arc", std::ios::binary | std::ios::trunc) << damaged;
  run = RunProgram(target / "TNZC", {target.string()});
  EXPECT_EQ(run.exit_code, -4 & 0xFF) << run.output;
  std::ofstream(target / "installer.arc", std::ios::binary | std::ios::trunc) << archive;

  // The installed game runs as its desktop entry starts it, from its own folder: its title
  // comes up over the sky, with the music playing from the archive.
  const fs::path shot = medium_.home() / "title.png";
  medium_.UseProgram((target / "kve").string());
  testing::EngineProcess game = medium_.Start({}, {{"KVE_SCREENSHOT", shot.string()}});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!HoldsOpen(game.pid(), target / "installer.arc") &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));
  game.Signal(SIGTERM);
  run = game.Wait(std::chrono::seconds(60));
  EXPECT_EQ(run.exit_code, 0) << run.output;
  const testing::LibraryImage title = testing::ReadPng(shot);
  ASSERT_EQ(title.width, 800u) << run.output;
  const testing::Rgb sky = testing::PixelAt(title, 10, 10);
  EXPECT_NEAR(sky.r, 25, 3);
  EXPECT_NEAR(sky.g, 37, 3);
  EXPECT_NEAR(sky.b, 93, 3);
  EXPECT_EQ(ReadText(target / "kveerror.txt"), "");
  EXPECT_EQ(NamesIn(medium_.path()), medium_files);

  // The player saved a game; the uninstaller keeps it, as its dialog offers by default.
  std::ofstream(target / "KVE0001.cad") << "saved";
  run = RunProgram(target / "uninstaller", {});
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(run.exit_code, 0) << run.output;
  // The clone goes on after the starter ended; it is done once its private folder went.
  const auto clone_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (PrivateFolders() != idle && std::chrono::steady_clock::now() < clone_deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(PrivateFolders(), idle);
  std::set<std::string> kept = NamesIn(target);
  kept.erase("kve.gdb");  // the engine's global data, user data as the saves are
  EXPECT_EQ(kept, std::set<std::string>{"KVE0001.cad"});
  EXPECT_EQ(ReadText(target / "KVE0001.cad"), "saved");
  EXPECT_FALSE(fs::exists(DesktopEntry()));
  EXPECT_FALSE(fs::exists(Group().parent_path()));
  const std::string after = ReadText(Registry());
  EXPECT_EQ(after.find(kUninstallKey), std::string::npos) << after;
  EXPECT_EQ(after.find(kProductKey), std::string::npos) << after;
  EXPECT_EQ(NamesIn(medium_.path()), medium_files);
}

}  // namespace
}  // namespace kve
