// Services and subsystems that record what the shell asks of them, and a fixture that gives
// each test a headless video driver and a private runtime folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "shell/engine_steps.h"
#include "shell/shell_services.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace kve::testing {

struct PostedEvent {
  std::uint32_t code;
  std::uint64_t a;
  std::uint64_t b;
  bool operator==(const PostedEvent&) const = default;
};

class RecordingServices : public ShellServices {
 public:
  void PostScriptEvent(std::uint32_t code, std::uint64_t a, std::uint64_t b) override {
    events.push_back({code, a, b});
  }
  void PauseClock() override { calls.push_back("PauseClock"); }
  void ResumeClock() override { calls.push_back("ResumeClock"); }
  void MuteAll() override { calls.push_back("MuteAll"); }
  void UnmuteAll() override { calls.push_back("UnmuteAll"); }
  void MuteMovies(bool mute) override { calls.push_back(mute ? "MuteMovies" : "UnmuteMovies"); }
  bool IsMoviePlayerPlaying() override { return movie_player_playing; }
  void SetMoviePlayerVideoSize(int width, int height) override {
    calls.push_back("MovieSize " + std::to_string(width) + "x" + std::to_string(height));
  }
  void RequestDisplayStyleToggle() override { calls.push_back("Toggle"); }
  void CountInputEvent() override { ++input_events; }
  bool OnVirtualButtonDown(std::uint32_t key) override { return down.insert(key).second; }
  void OnVirtualButtonUp(std::uint32_t key) override { down.erase(key); }
  void SetInstallerSource(std::string_view source, std::string_view launcher) override {
    installer_source = source;
    launcher_name = launcher;
  }
  std::string GetDataFolder() override { return data_folder; }
  std::string GetInstallerArchiveName() override { return archive_name; }
  void StoreDroppedPath(std::string_view path) override { dropped_path = path; }
  bool IsFileDropEnabled() override { return drop_enabled; }
  void ScheduleScreenModeReapply(bool recreate) override {
    calls.push_back(recreate ? "Reapply recreate" : "Reapply");
  }
  void RescanControllers() override { calls.push_back("RescanControllers"); }
  int RescanMonitors() override { return monitors; }
  std::uint32_t RunExternalProgram(const ExternalProgramStart& start,
                                   std::uint32_t* exit_code) override {
    calls.push_back("Run " + start.folder.value_or("") + " " + start.command_line);
    started.push_back(start);
    if (exit_code != nullptr) *exit_code = 42;
    return 1;
  }

  std::vector<PostedEvent> events;
  std::vector<std::string> calls;
  bool movie_player_playing = false;
  std::vector<ExternalProgramStart> started;
  std::set<std::uint32_t> down;
  int input_events = 0;
  int monitors = 1;
  std::string installer_source;
  std::string launcher_name;
  std::string data_folder = ".\\";
  std::string archive_name = "installer.arc";
  std::string dropped_path;
  bool drop_enabled = true;
};

// Services of the given kind that keep the script events posted to them.
template <typename Base>
class EventRecordingServices final : public Base {
 public:
  void PostScriptEvent(std::uint32_t code, std::uint64_t a, std::uint64_t b) override {
    events.push_back({code, a, b});
  }
  std::vector<PostedEvent> events;
};

// A script run in a fresh VM thread: what it left on the evaluation stack, the text of the last
// box it showed (a fatal error's report), and the last handler result.
struct ScriptOutcome {
  std::vector<std::uint32_t> stack;
  std::string fatal_message;
  std::uint32_t result = 0;
};
// One instruction of a group with the values it pops, pushed in order.
struct ScriptStep {
  std::uint8_t group;
  std::uint8_t sub;
  std::vector<std::int64_t> pushed;
};
// Runs the instructions; the save-data area serves as script memory (pointers are offsets).
ScriptOutcome RunScriptSteps(const std::vector<ScriptStep>& steps);

bool EndsWith(const std::string& text, const std::string& end);
// Puts a text with its NUL, or words, at an offset of the save-data area; the script pointer.
std::uint32_t PutText(std::uint32_t offset, const std::string& text);
std::uint32_t PutWords(std::uint32_t offset, const std::vector<std::uint32_t>& words);
std::uint32_t WordAt(std::uint32_t offset);

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  TempFolder runtime_;
  ScopedEnvironment environment_;
  RecordingServices services_;
};

// The shell's rows of the script groups registered, the save-data area made, and input and the
// screen put back afterwards.
class ShellRowsTest : public ShellTest {
 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace kve::testing
