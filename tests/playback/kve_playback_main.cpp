// The engine program under a test's control, for playback tests: the same engine as `kve`, but
// its clock moves only with the main loop (one frame of 1/60 s per pass), and a playback script
// named by KVE_PLAYBACK pushes input and takes pictures of the presented frame at chosen frames.
// The movies play on the same clock: before and after each move of it the main loop waits until
// they have caught up (started, shown each frame that is due, reported their end), so that a
// frame shows the same movie frame in every run, however busy the machine.
// Each line of the script is "FRAME ACTION ARGUMENTS" (frames count main-loop passes from 1):
//   FRAME click X Y          a left click at the window position
//   FRAME move X Y           the pointer moved to the window position
//   FRAME press X Y          the pointer moved there and the left button pressed (held); the
//                            window takes the focus first, as a click on it gives it
//   FRAME release X Y        the pointer moved there and the left button released
//   FRAME key NAME           a key press and release (an SDL scancode name, such as Return;
//                            Left Alt+Return holds Left Alt around the press of Return)
//   FRAME shot FILE          the last presented frame as a PNG picture
//   0 touch-device           a touch device the engine finds at start-up
//   FRAME pad-attach         a virtual game pad plugged in (pads are numbered from 0)
//   FRAME pad-button N B 1|0 button B of pad N (the pad layout: 0 A, 1 B, 2 X, 3 Y ...) down or up
//   FRAME pad-axis N A V     axis A of pad N (0 left stick X, 1 Y, 2 right stick X, 3 Y) to V
//                            (-32768..32767)
//   FRAME pad-detach N       pad N unplugged
//   FRAME finger down|move|up ID X Y   a finger at a window position
//   FRAME await-file FILE N  stops the clock and the frame count until FILE holds N bytes (such
//                            as the disk audio driver's output); the frames meanwhile go on, so
//                            that what loads in the background is ready when time goes on
//   FRAME hold-file FILE     holds the main loop until FILE exists (at most 30 s): no frame is
//                            composed meanwhile, so the screen keeps the last presented frame
// Lines starting with # are comments. Without KVE_PLAYBACK the program runs as `kve` does.
// For the benchmarks, KVE_PLAYBACK_SCREEN names a screen size (an index of the engine's table)
// the screen takes when the main loop begins, and KVE_PLAYBACK_TIMES a file that receives, at the
// end, the time of each frame that presented (composing and presenting it), one a line: the
// microseconds and the frame count of the clock then.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "interpreter/run/main_loop.h"
#include "interpreter/run/main_loop_services.h"
#include "platform/files/path.h"
#include "platform/input/game_controllers.h"
#include "platform/input/touch.h"
#include "platform/movies/movie_session.h"
#include "platform/presentation/presenter.h"
#include "platform/system/time.h"
#include "program/engine_program.h"
#include "shell/frame_presentation.h"
#include "shell/main_window.h"
#include "shell/shell_services.h"
#include "tests/support/pushed_input.h"

namespace {

constexpr std::uint64_t kFramesPerSecond = 60;
constexpr std::int64_t kHundredNanosecondsPerMillisecond = 10000;

struct Step {
  std::uint64_t frame = 0;
  std::string action;
  std::vector<std::string> arguments;
};

std::vector<Step> ReadScript(const char* path) {
  std::vector<Step> steps;
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "kve_playback: cannot read %s\n", path);
    std::exit(2);
  }
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    Step step;
    words >> step.frame >> step.action;
    for (std::string word; words >> word;) step.arguments.push_back(word);
    steps.push_back(std::move(step));
  }
  // Steps of one frame run in the order written.
  std::stable_sort(steps.begin(), steps.end(),
                   [](const Step& a, const Step& b) { return a.frame < b.frame; });
  return steps;
}

class Playback {
 public:
  explicit Playback(std::vector<Step> steps) : steps_(std::move(steps)) {}

  void RecordFrameTime(std::uint64_t nanoseconds) {
    frame_times_.push_back({nanoseconds / 1000, frame_});
  }

  void WriteFrameTimes(const char* file) const {
    std::ofstream out(file);
    for (const FrameTime& time : frame_times_) out << time.us << " " << time.frame << "\n";
  }

  // Runs after each pass of the main loop has presented (or not) its frame.
  void AfterFrame() {
    // What this pass started counts from the time it ran at.
    kve::platform::CatchUpMovieSessionsForTesting();
    if (!awaited_file_.empty()) {
      if (!FileReached()) return;
      awaited_file_.clear();
    }
    ++frame_;
    tick_.Set(start_ + static_cast<std::uint32_t>(frame_ * 1000 / kFramesPerSecond));
    kve::platform::CatchUpMovieSessionsForTesting();
    while (next_ < steps_.size() && steps_[next_].frame <= frame_ && awaited_file_.empty()) {
      Run(steps_[next_++]);
    }
  }

  // The steps of frame 0 prepare the machine before the engine starts.
  void BeforeStart() {
    while (next_ < steps_.size() && steps_[next_].frame == 0) {
      if (steps_[next_].action == "touch-device") kve::platform::DeclareTouchDevice(true);
      ++next_;
    }
  }

  // From here on the clock moves only with the frames. Start-up, which waits on the system's
  // tick, has run by then.
  void TakeClock() {
    if (const char* screen = std::getenv("KVE_PLAYBACK_SCREEN")) {
      kve::SetScreenMode(static_cast<std::uint32_t>(std::atoi(screen)), 1, 0, nullptr, 0);
    }
    start_ = kve::platform::GetTickMilliseconds();
    tick_.Set(start_);
    kve::platform::SetTickSourceForTesting(&tick_);
    kve::platform::SetMovieTimeSourceForTesting([this] {
      return std::int64_t{tick_.Milliseconds() - start_} * kHundredNanosecondsPerMillisecond;
    });
  }

 private:
  void Run(const Step& step) {
    const std::uint32_t window = kve::GetMainWindow();
    const auto argument = [&step](std::size_t i) {
      return i < step.arguments.size() ? step.arguments[i] : std::string();
    };
    if (step.action == "click") {
      kve::testing::PushClick(window, std::stoi(argument(0)), std::stoi(argument(1)));
    } else if (step.action == "move" || step.action == "press" || step.action == "release") {
      const int x = std::stoi(argument(0));
      const int y = std::stoi(argument(1));
      if (step.action == "press") kve::testing::PushFocus(window);
      kve::testing::PushMotion(window, x, y);
      if (step.action != "move") kve::testing::PushButton(window, x, y, step.action == "press");
    } else if (step.action == "key") {
      // Key names may hold blanks.
      std::string keys = argument(0);
      for (std::size_t i = 1; i < step.arguments.size(); ++i) keys += " " + step.arguments[i];
      PushKeys(window, keys);
    } else if (step.action == "pad-attach") {
      pads_.push_back(kve::platform::AttachVirtualController({}));
    } else if (step.action == "pad-button") {
      kve::platform::SetVirtualControllerButton(Pad(argument(0)), std::stoi(argument(1)),
                                                argument(2) == "1");
    } else if (step.action == "pad-axis") {
      kve::platform::SetVirtualControllerAxis(Pad(argument(0)), std::stoi(argument(1)),
                                              static_cast<std::int16_t>(std::stoi(argument(2))));
    } else if (step.action == "pad-detach") {
      kve::platform::DetachVirtualController(Pad(argument(0)));
    } else if (step.action == "finger") {
      PushFinger(window, argument(0), std::stoll(argument(1)), std::stoi(argument(2)),
                 std::stoi(argument(3)));
    } else if (step.action == "shot") {
      Shot(argument(0));
    } else if (step.action == "hold-file") {
      Hold(argument(0));
    } else if (step.action == "await-file") {
      awaited_file_ = argument(0);
      awaited_bytes_ = std::stoull(argument(1));
      await_end_ = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    } else {
      std::fprintf(stderr, "kve_playback: unknown action %s\n", step.action.c_str());
    }
  }

  std::uint32_t Pad(const std::string& number) const {
    const auto index = static_cast<std::size_t>(std::stoul(number));
    return index < pads_.size() ? pads_[index] : 0;
  }

  static void PushFinger(std::uint32_t window, const std::string& what, SDL_FingerID id, int x,
                         int y) {
    SDL_Window* sdl = SDL_GetWindowFromID(window);
    int width = 1;
    int height = 1;
    if (sdl != nullptr) SDL_GetWindowSize(sdl, &width, &height);
    SDL_Event e{};
    e.type = what == "down" ? SDL_FINGERDOWN : what == "up" ? SDL_FINGERUP : SDL_FINGERMOTION;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = id;
    e.tfinger.windowID = window;
    e.tfinger.x = static_cast<float>(x) / static_cast<float>(width);
    e.tfinger.y = static_cast<float>(y) / static_cast<float>(height);
    SDL_PushEvent(&e);
  }

  // NAME or MODIFIER+...+NAME: the modifiers are held down around the key's press.
  static void PushKeys(std::uint32_t window, const std::string& keys) {
    std::vector<SDL_Scancode> held;
    std::size_t from = 0;
    for (std::size_t plus = keys.find('+'); plus != std::string::npos;
         from = plus + 1, plus = keys.find('+', from)) {
      held.push_back(SDL_GetScancodeFromName(keys.substr(from, plus - from).c_str()));
    }
    for (SDL_Scancode code : held) kve::testing::PushKey(window, code, true);
    kve::testing::PushKeyPress(window, SDL_GetScancodeFromName(keys.substr(from).c_str()));
    for (auto code = held.rbegin(); code != held.rend(); ++code) {
      kve::testing::PushKey(window, *code, false);
    }
  }

  static void Shot(const std::string& file) {
    std::vector<std::uint8_t> pixels;
    int width = 0;
    int height = 0;
    if (!kve::platform::ReadPresentedFrame(pixels, width, height) ||
        !kve::platform::WritePng(kve::platform::PosixToEnginePath(file), pixels.data(), width,
                                 height, width * 4)) {
      std::fprintf(stderr, "kve_playback: no frame for %s\n", file.c_str());
    }
  }

  static void Hold(const std::string& file) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(file)) {
      if (std::chrono::steady_clock::now() >= end) {
        std::fprintf(stderr, "kve_playback: %s did not appear\n", file.c_str());
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // Whether the awaited file holds its bytes (or the wait has gone on too long); the frames
  // meanwhile go on without time passing, with a pause that leaves the processor to the others.
  bool FileReached() {
    std::error_code error;
    const std::uint64_t size = std::filesystem::file_size(awaited_file_, error);
    if (!error && size >= awaited_bytes_) return true;
    if (std::chrono::steady_clock::now() >= await_end_) {
      std::fprintf(stderr, "kve_playback: %s did not reach %llu bytes\n", awaited_file_.c_str(),
                   static_cast<unsigned long long>(awaited_bytes_));
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return false;
  }

  std::vector<Step> steps_;
  std::vector<std::uint32_t> pads_;
  std::size_t next_ = 0;
  std::uint64_t frame_ = 0;
  std::uint32_t start_ = 0;
  std::string awaited_file_;
  std::uint64_t awaited_bytes_ = 0;
  std::chrono::steady_clock::time_point await_end_;
  struct FrameTime {
    std::uint64_t us = 0;
    std::uint64_t frame = 0;
  };
  std::vector<FrameTime> frame_times_;
  kve::platform::ManualTickSource tick_;
};

}  // namespace

int main(int argc, char** argv) {
  const char* script = std::getenv("KVE_PLAYBACK");
  if (script == nullptr) return kve::RunEngineProgram(argc, argv);
  Playback playback(ReadScript(script));
  playback.BeforeStart();
  kve::SetMainLoopEntry([&playback] {
    playback.TakeClock();
    // Presented frames are kept for the pictures, also in a window.
    kve::platform::SetFrameCapture(true);
    kve::MainLoopServices& services = kve::GetMainLoopServices();
    services.present_frame = [&playback, present = services.present_frame] {
      const std::uint64_t start = kve::platform::GetMonotonicNanoseconds();
      const std::int32_t presented = present ? present() : 0;
      if (presented >= 0)
        playback.RecordFrameTime(kve::platform::GetMonotonicNanoseconds() - start);
      playback.AfterFrame();
      return presented;
    };
    // Time passes only with the frames: a frame that shows nothing does not wait for the next.
    services.wait_for_messages = nullptr;
    services.frame_interval = nullptr;
    kve::MainLoop();
  });
  const int code = kve::RunEngineProgram(argc, argv);
  kve::platform::SetMovieTimeSourceForTesting(nullptr);
  kve::platform::SetTickSourceForTesting(nullptr);
  if (const char* times = std::getenv("KVE_PLAYBACK_TIMES")) playback.WriteFrameTimes(times);
  return code;
}
