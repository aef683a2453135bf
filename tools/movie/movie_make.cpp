/*
 * Turns a make command line into a movie file. The arguments are parsed and checked as a whole
 * first, then all pictures and all sound are brought into memory, and only then is the encoder
 * created, so bad input is reported before that. Frames and their share of the sound are then
 * handed over in turn, the rest of the sound follows, and the encoder is finished before the
 * summary line is printed.
 */
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "platform/movies/movie_encoder.h"
#include "tools/movie/movie_commands.h"
#include "tools/movie_tool.h"
#include "tools/picture_io.h"

namespace kve::tools {
namespace {

constexpr std::uint32_t kBitmap = 0;
constexpr std::uint32_t kTickRate = 44100;
constexpr std::uint32_t kTickSamples = kTickRate / 100;  // 10 ms
// Two rows of eight blocks show the low 16 bits of the index, so frames 1 and 65537 look alike.
constexpr int kIndexBits = 16;

// The frame size in settings comes from --pattern during parsing or from the first picture later;
// a command with sound alone sets neither.
struct MakeCommand {
  platform::MovieEncoderSettings settings;
  std::uint32_t repeat = 1;
  std::optional<std::uint32_t> pattern_frames;
  std::string raw_audio;
  bool ticks = false;
  std::vector<std::string> pictures;
};

// "WxH:N" or "WxH".
bool ParseSize(const std::string& text, int& width, int& height, std::uint32_t* frames) {
  // tail catches text after the last number: "640x480:90" converts 3 fields and passes, while
  // "640x480:90s" converts 4 and is refused.
  unsigned w = 0, h = 0, n = 0;
  char tail = 0;
  if (frames != nullptr) {
    if (std::sscanf(text.c_str(), "%ux%u:%u%c", &w, &h, &n, &tail) != 3 || n == 0) return false;
    *frames = n;
  } else if (std::sscanf(text.c_str(), "%ux%u%c", &w, &h, &tail) != 2) {
    return false;
  }
  if (w == 0 || h == 0 || w > 8192 || h > 8192) return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

std::optional<MakeCommand> ParseMake(std::span<const std::string> args, std::string& problem) {
  MakeCommand command;
  std::vector<std::string> names;
  // Starts at 1 because args[0] is the command word. Options and names may be mixed in any order,
  // so rules that involve several of them wait until after the loop.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool takes_value = arg == "--video-codec" || arg == "--audio-codec" || arg == "--rate" ||
                             arg == "--repeat" || arg == "--pattern" || arg == "--audio" ||
                             arg == "--audio-rate" || arg == "--channels" ||
                             arg == "--pixel-format";
    // Checked once here, so that each args[++i] below stays in range.
    if (takes_value && i + 1 >= args.size()) {
      problem = arg + " needs a value";
      return std::nullopt;
    }
    if (arg == "--video-codec") {
      command.settings.video_codec = args[++i];
    } else if (arg == "--audio-codec") {
      command.settings.audio_codec = args[++i];
    } else if (arg == "--pixel-format") {
      command.settings.pixel_format = args[++i];
    } else if (arg == "--audio") {
      command.raw_audio = args[++i];
    } else if (arg == "--pattern") {
      std::uint32_t frames = 0;
      if (!ParseSize(args[++i], command.settings.width, command.settings.height, &frames)) {
        problem = "--pattern needs WxH:N";
        return std::nullopt;
      }
      command.pattern_frames = frames;
    } else if (arg == "--rate" || arg == "--repeat" || arg == "--audio-rate" ||
               arg == "--channels") {
      const std::optional<std::uint32_t> value = ParseToolNumber(args[++i]);
      // The frame rate and the repeat count are divisors later on, so zero must not get through.
      if (!value || *value == 0) {
        problem = arg + " needs a positive number";
        return std::nullopt;
      }
      if (arg == "--rate") command.settings.frame_rate = *value;
      if (arg == "--repeat") command.repeat = *value;
      if (arg == "--audio-rate") command.settings.sample_rate = *value;
      if (arg == "--channels") command.settings.channels = *value;
    } else if (arg == "--ticks") {
      command.ticks = true;
    } else if (arg == "--interlaced") {
      command.settings.interlaced = true;
    } else if (arg.starts_with("--")) {
      problem = "unknown option " + arg;
      return std::nullopt;
    } else {
      names.push_back(arg);
    }
  }
  if (names.empty()) {
    problem = "OUT is needed";
    return std::nullopt;
  }
  // The first plain name is the output, and the others are pictures in the order they are shown.
  command.settings.path = names[0];
  command.pictures.assign(names.begin() + 1, names.end());
  if (command.pattern_frames.has_value() && !command.pictures.empty()) {
    problem = "--pattern and pictures exclude each other";
    return std::nullopt;
  }
  if (!command.pattern_frames && command.pictures.empty() && command.raw_audio.empty()) {
    problem = "pictures, --pattern or --audio are needed";
    return std::nullopt;
  }
  if (!command.raw_audio.empty() && command.ticks) {
    problem = "--audio and --ticks exclude each other";
    return std::nullopt;
  }
  // Zero stands for "not given" here, as the option itself refuses a zero.
  if (!command.raw_audio.empty() &&
      (command.settings.sample_rate == 0 || command.settings.channels == 0)) {
    problem = "--audio needs --audio-rate and --channels";
    return std::nullopt;
  }
  if (command.raw_audio.empty()) {
    // This test has to come before the ticks fill in their own rate and channels, or --ticks would
    // be refused as well.
    if (command.settings.sample_rate != 0 || command.settings.channels != 0) {
      problem = "--audio-rate and --channels go with --audio";
      return std::nullopt;
    }
    if (command.ticks) {
      command.settings.sample_rate = kTickRate;
      command.settings.channels = 2;
    }
  }
  if (command.settings.channels > 8) {
    problem = "--channels must be 1 to 8";
    return std::nullopt;
  }
  return command;
}

// Frame `index` of the pattern: black, the index's bits as large grey blocks in two rows of
// eight (lowest bit first), or all white on each second's first frame.
std::vector<std::uint8_t> PatternFrame(int width, int height, std::uint32_t index,
                                       std::uint32_t rate) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4, 0);
  const bool white = index % rate == 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The row adds 0 or 8 and the column 0 to 7. At 640x480 the point x 100, y 300 gives 1 * 8 +
      // 800 / 640 = bit 9.
      const int bit = (y * 2 / height) * (kIndexBits / 2) + x * (kIndexBits / 2) / width;
      const std::uint8_t value = white ? 0xFF : ((index >> bit) & 1) != 0 ? 0x80 : 0x00;
      std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
      p[0] = p[1] = p[2] = value;
      p[3] = 0xFF;
    }
  }
  return pixels;
}

// A 10 ms 1 kHz tick at the start of each second, for the frames' length.
std::vector<std::int16_t> Ticks(std::uint64_t frames, std::uint32_t rate, std::uint32_t channels) {
  // Multiplied before dividing to keep part seconds: 45 frames at 30 a second give 66150 samples
  // per channel.
  const std::uint64_t samples = frames * kTickRate / rate;
  std::vector<std::int16_t> out(samples * channels, 0);
  for (std::uint64_t i = 0; i < samples; ++i) {
    const std::uint64_t in_second = i % kTickRate;
    // Only the first 441 samples of a second sound; the others keep the zero they were created
    // with.
    if (in_second >= kTickSamples) continue;
    // A square wave of 1 kHz: 22.05 samples a period at 44100 Hz, halves by the sample's phase.
    const bool high = (in_second * 2000 / kTickRate) % 2 == 0;
    // Samples 0 to 22 are high and 23 to 44 low, as 22 * 2000 / 44100 is 0 and 23 * 2000 / 44100
    // is 1. Each channel gets the same value.
    for (std::uint32_t c = 0; c < channels; ++c) out[i * channels + c] = high ? 16384 : -16384;
  }
  return out;
}

// Returns the exit code for a failure, so callers can report and leave in one statement.
int Fail(std::ostream& err, const std::string& message) {
  err << "error: " << message << "\n";
  return 1;
}

}  // namespace

int RunMovieMake(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  std::string problem;
  std::optional<MakeCommand> command = ParseMake(args, problem);
  if (!command) return ReportMovieUsageError(err, problem);
  platform::MovieEncoderSettings& settings = command->settings;

  std::vector<std::vector<std::uint8_t>> pictures;
  if (!command->pictures.empty()) {
    PictureToolSession session;
    for (const std::string& name : command->pictures) {
      if (LoadPicture(kBitmap, PictureSource{name, std::nullopt, std::nullopt}) != 0) {
        return Fail(err, "cannot load the picture " + name);
      }
      std::optional<MoviePicture> picture = TakeMoviePicture(kBitmap);
      if (!picture) return Fail(err, name + " is neither a 24-bit nor a 32-bit picture");
      // The first picture sets the frame size, and later ones must match it because they are not
      // scaled.
      if (pictures.empty()) {
        settings.width = static_cast<int>(picture->width);
        settings.height = static_cast<int>(picture->height);
      } else if (static_cast<int>(picture->width) != settings.width ||
                 static_cast<int>(picture->height) != settings.height) {
        return Fail(err, name + " differs from the first picture in size");
      }
      // Filled with 0xFF so that the fourth byte stays opaque. Only three bytes a pixel are
      // copied, which serves 24-bit and 32-bit pictures alike and drops any alpha of the source.
      std::vector<std::uint8_t> bgra(std::size_t{picture->width} * picture->height * 4, 0xFF);
      for (std::size_t i = 0; i < std::size_t{picture->width} * picture->height; ++i) {
        std::copy_n(&picture->pixels[i * picture->bytes_per_pixel], 3, &bgra[i * 4]);
      }
      pictures.push_back(std::move(bgra));
    }
  }
  // Three pictures with --repeat 5 make 15 frames. With sound alone the count is 0 and the frame
  // loop below does not run.
  const std::uint64_t frames = command->pattern_frames.value_or(
      static_cast<std::uint32_t>(pictures.size()) * command->repeat);

  std::vector<std::int16_t> sound;
  if (!command->raw_audio.empty()) {
    std::ifstream file(command->raw_audio, std::ios::binary);
    if (!file) return Fail(err, "cannot read " + command->raw_audio);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>());
    sound.resize(bytes.size() / 2);
    for (std::size_t i = 0; i < sound.size(); ++i) {
      // Each byte is made unsigned first: 80 01 must give 0x0180, but a negative low byte would
      // set all the upper bits.
      sound[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                           (static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8));
    }
    // Cuts an incomplete last frame, so 7 stereo samples become 6. ParseMake has made sure that
    // channels is not 0 here.
    sound.resize(sound.size() / settings.channels * settings.channels);
  } else if (command->ticks) {
    sound = Ticks(frames, settings.frame_rate, settings.channels);
  }

  std::string error;
  std::unique_ptr<platform::MovieEncoder> encoder = platform::MovieEncoder::Create(settings, error);
  if (!encoder) return Fail(err, error);
  // Sound is given a frame's share at a time, so that the container interleaves it.
  const std::size_t frame_sound =
      settings.channels == 0
          ? 0
          : static_cast<std::size_t>(settings.sample_rate / settings.frame_rate) *
                settings.channels;
  // Counts single samples, not sound frames. At 44100 Hz stereo and 30 frames a second, each
  // picture moves it on by 1470 * 2 = 2940.
  std::size_t sound_at = 0;
  for (std::uint64_t i = 0; i < frames; ++i) {
    const std::vector<std::uint8_t> pattern =
        pictures.empty() ? PatternFrame(settings.width, settings.height,
                                        static_cast<std::uint32_t>(i), settings.frame_rate)
                         : std::vector<std::uint8_t>{};
    // With a repeat of 3, frames 0 to 2 show picture 0 and frames 3 to 5 picture 1. The reference
    // avoids copying a stored picture for each frame.
    const std::vector<std::uint8_t>& pixels =
        pictures.empty() ? pattern : pictures[i / command->repeat];
    if (!encoder->AddFrame(pixels.data(), settings.width * 4, error)) return Fail(err, error);
    // Limited to what is left; once the sound has run out, take is 0 and the remaining frames go
    // in without sound.
    const std::size_t take = std::min(frame_sound, sound.size() - sound_at);
    if (take > 0 && !encoder->AddAudio(std::span(sound).subspan(sound_at, take), error)) {
      return Fail(err, error);
    }
    sound_at += take;
  }
  // Sends sound that outlasts the frames, all of it when there are no frames, and what the rounded
  // share left over: 44100 / 24 gives 1837, half a sample short per channel and frame.
  if (sound_at < sound.size() && !encoder->AddAudio(std::span(sound).subspan(sound_at), error)) {
    return Fail(err, error);
  }
  if (!encoder->Finish(error)) return Fail(err, error);
  out << encoder->Describe();
  if (settings.width != 0) {
    out << " " << settings.width << "x" << settings.height << " " << frames << " frames at "
        << settings.frame_rate << "/s";
  }
  if (settings.channels != 0) {
    // The comma is needed only when the picture part was printed before it. Dividing by the
    // channels turns samples into sound frames.
    out << (settings.width != 0 ? "," : "") << " " << sound.size() / settings.channels
        << " sound frames of " << settings.channels << " channels at " << settings.sample_rate
        << " Hz";
  }
  out << "\n";
  return 0;
}

}  // namespace kve::tools
