/*
 * Plays one movie in a window of its own. ParsePlay turns the arguments into a PlayCommand,
 * PlayWindow brings up video and the presenter, and OpenMovie gives the player a whole file or a
 * slice of an archive. RunMoviePlay then passes window messages to the player until it closes, the
 * window quits or the time is up, and can save the presented frame as a PNG. The player is global:
 * it gets its window before it is created, and it is cleared before the presenter and window go.
 */
#include <cstdio>
#include <optional>

#include "foundation/archives/archive_chain.h"
#include "media/movies/yc_mf_player.h"
#include "media/wavelib/src/ds_static_speaker.h"
#include "platform/files/path.h"
#include "platform/presentation/presenter.h"
#include "platform/system/text.h"
#include "platform/system/time.h"
#include "platform/window/window.h"
#include "tools/movie/movie_commands.h"
#include "tools/movie_tool.h"

namespace kve::tools {
namespace {

// seconds stays empty unless given, which means play to the end; an empty screenshot or archive
// means that the option is off.
struct PlayCommand {
  int width = 640;
  int height = 480;
  std::uint32_t volume = 128;
  std::optional<std::uint32_t> seconds;
  std::string screenshot;
  std::string archive;
  std::string file;
};

std::optional<PlayCommand> ParsePlay(std::span<const std::string> args, std::string& problem) {
  PlayCommand command;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool takes_value = arg == "--size" || arg == "--volume" || arg == "--seconds" ||
                             arg == "--screenshot" || arg == "--archive";
    // Checked once here, so that each ++i below stays inside args.
    if (takes_value && i + 1 >= args.size()) {
      problem = arg + " needs a value";
      return std::nullopt;
    }
    if (arg == "--size") {
      unsigned w = 0, h = 0;
      char tail = 0;
      // The %c is there to catch trailing text: "640x480" converts two items and passes,
      // "640x480p" converts three and "640x" only one, so both are refused.
      if (std::sscanf(args[++i].c_str(), "%ux%u%c", &w, &h, &tail) != 2 || w == 0 || h == 0 ||
          w > 8192 || h > 8192) {
        problem = "--size needs WxH";
        return std::nullopt;
      }
      command.width = static_cast<int>(w);
      command.height = static_cast<int>(h);
    } else if (arg == "--volume" || arg == "--seconds") {
      // arg still refers to the option after ++i, so the message and the two tests below name the
      // option and not its value.
      const std::optional<std::uint32_t> value = ParseToolNumber(args[++i]);
      if (!value) {
        problem = arg + " needs a number";
        return std::nullopt;
      }
      if (arg == "--volume") command.volume = *value;
      if (arg == "--seconds") command.seconds = *value;
    } else if (arg == "--screenshot") {
      command.screenshot = args[++i];
    } else if (arg == "--archive") {
      command.archive = args[++i];
    } else if (arg.starts_with("--") || !command.file.empty()) {
      // Reached by an unknown option and by a second FILE alike: "a b" reports "unexpected b".
      problem = "unexpected " + arg;
      return std::nullopt;
    } else {
      command.file = arg;
    }
  }
  if (command.file.empty()) {
    problem = "FILE is needed";
    return std::nullopt;
  }
  return command;
}

// Opens the movie on the global player: the file, or the archive's entry as a slice.
HResult OpenMovie(const PlayCommand& command) {
  using platform::CodePage;
  if (command.archive.empty()) {
    return MoviePlayerOpenFile(
        platform::ToUtf16Lossy(CodePage::kUtf8, platform::PosixToEnginePath(command.file)));
  }
  const std::string archive = platform::PosixToEnginePath(command.archive);
  // The chain serves only the lookup and ends with this function; the player gets the archive's
  // own path with a position and a size.
  CArchive chain;
  ArchiveEntryRecord record{};
  std::uint32_t data_base = 0;
  if (chain.ChainFindEntry(&record, archive.c_str(), command.file.c_str()) == 0 ||
      chain.ChainGetDataBase(&data_base, archive.c_str()) == 0) {
    return kHrFileNotFound;
  }
  const std::u16string archive16 = platform::ToUtf16Lossy(CodePage::kUtf8, archive);
  // The entry's offset counts from the archive's data base: base 4096 and offset 512 open at 4608.
  // The base is widened to 64 bits first, so the sum cannot wrap at 32 bits.
  return MoviePlayerOpen(GetMoviePlayer(), &archive16,
                         platform::ToUtf16Lossy(CodePage::kUtf8, command.file),
                         std::int64_t{data_base} + record.offset, record.size);
}

// Holds the video system, the window and the presenter for one run. The destructor also runs after
// an Open that stopped halfway, so window_ at 0 has to mean that there is no window to destroy.
class PlayWindow {
 public:
  bool Open(const PlayCommand& command) {
    if (!platform::InitVideo()) return false;
    window_ = platform::CreateTopWindow("movie", 0, 0, command.width, command.height);
    if (window_ == 0) return false;
    platform::ShowTopWindow(window_, true);
    if (platform::OpenPresenter(window_, false) != platform::PresenterResult::kOk) return false;
    // Set before playback starts, because ReadPresentedFrame is asked for a frame only after it
    // has ended.
    platform::SetFrameCapture(!command.screenshot.empty());
    return true;
  }
  ~PlayWindow() {
    // The player goes first, while the window it was given and the presenter still exist.
    SetMoviePlayer(nullptr);
    platform::ReleaseMovieTexture();
    platform::ClosePresenter();
    if (window_ != 0) platform::DestroyTopWindow(window_);
    platform::QuitVideo();
  }
  platform::WindowId Window() const { return window_; }

 private:
  platform::WindowId window_ = 0;
};

}  // namespace

int RunMoviePlay(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  std::string problem;
  const std::optional<PlayCommand> command = ParsePlay(args, problem);
  if (!command) return ReportMovieUsageError(err, problem);

  PlayWindow window;
  if (!window.Open(*command)) {
    err << "error: no window\n";
    return 1;
  }
  wavelib::CDSStaticSpeaker speaker;  // holds the sound device open
  SetMoviePlayerWindow(window.Window());
  HResult result = MoviePlayerCreate();
  if (!Failed(result)) {
    MoviePlayerSetVolume(GetMoviePlayer(), static_cast<std::int32_t>(command->volume));
    result = OpenMovie(*command);
  }
  // Covers both steps: when the player could not be created, OpenMovie was skipped and the
  // creation's result is reported.
  if (Failed(result)) {
    char text[64];
    std::snprintf(text, sizeof text, "open failed 0x%08X\n", result);
    err << text;
    return 1;
  }

  const std::uint64_t start = platform::GetMonotonicNanoseconds();
  // In nanoseconds: 5 seconds give 5000000000. The multiplication is 64-bit, and even the largest
  // 32-bit number of seconds, about 4.3e18 ns, fits. Without --seconds the limit is out of
  // practical reach.
  const std::uint64_t limit =
      command->seconds ? std::uint64_t{*command->seconds} * 1000000000ull : UINT64_MAX;
  bool quit = false;
  while (!quit && GetMoviePlayer()->GetState() != kPlayerClosed &&
         platform::GetMonotonicNanoseconds() - start < limit) {
    platform::WaitForWindowMessage(10);
    platform::WindowMessage message;
    // Empties the queue before the loop conditions are tested again. A quit does not stop this
    // inner loop, so player messages queued behind it are still delivered.
    while (platform::PeekWindowMessage(message)) {
      if (message.message == kMoviePlayerMessage) {
        OnMoviePlayerMessage(message.wparam, message.lparam);
      } else if (message.message == platform::kMsgQuit || message.message == platform::kMsgClose) {
        quit = true;
      }
    }
  }
  MoviePlayerCloseSession(GetMoviePlayer());
  // Carries out a present that is still waiting, before the frame is read back below.
  platform::RunPendingVideoPresent();

  if (!command->screenshot.empty()) {
    std::vector<std::uint8_t> pixels;
    int width = 0;
    int height = 0;
    // The stride given to WritePng is 4 bytes per pixel without padding: 2560 for a width of 640.
    if (!platform::ReadPresentedFrame(pixels, width, height) ||
        !platform::WritePng(platform::PosixToEnginePath(command->screenshot), pixels.data(), width,
                            height, width * 4)) {
      err << "error: no frame was presented to save\n";
      return 1;
    }
  }
  out << "played " << command->file << "\n";
  return 0;
}

}  // namespace kve::tools
