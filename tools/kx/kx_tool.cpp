/*
 * Makes kx sound files from WAVE, raw PCM or Ogg Vorbis input, prints their headers and plays them
 * through the engine's own speakers. RunKxTool hands the arguments after the command name to Pack,
 * Info or Play, and what these return is the exit code. Packing parses the options, lets
 * ReadPackInput bring every kind of input to one PackInput, encodes or wraps that and writes the
 * file last. Playing depends on order: the diagnostics sink is set before the speaker is made, and
 * the speaker goes before the box it plays, and both before the sink is removed.
 */
#include "tools/kx/kx_tool.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "foundation/engine/msg_out.h"
#include "foundation/numeric/little_endian.h"
#include "foundation/storage/file_storage.h"
#include "media/wavelib/src/ds_static_speaker.h"
#include "media/wavelib/src/ds_stream_speaker.h"
#include "media/wavelib/src/wave_box_factory.h"
#include "platform/files/file.h"
#include "platform/files/path.h"
#include "platform/system/text.h"
#include "platform/system/time.h"
#include "tools/file_bytes.h"
#include "tools/kx/kx_writer.h"
#include "tools/kx/sound_input.h"
#include "tools/tool_usage.h"

namespace kve::tools {
namespace {

using wavelib::CTalvenWaveBoxModel;

constexpr char kUsage[] =
    "usage: kx pack-pcm16 [--rate R --channels C] [--loop-start N] IN OUT\n"
    "       kx pack-ogg [--rate R --channels C] [--loop-start N] [--quality Q] IN OUT\n"
    "       kx info FILE\n"
    "       kx play [--whole] [--speed X] [--seconds S] FILE\n";

// How often Play looks whether the sound has ended, and so roughly how far it can run past
// --seconds.
constexpr std::uint32_t kPollMilliseconds = 10;

// The options of a command: "--name value" pairs and bare flags, then the positional arguments.
struct Command {
  // A flag is stored with an empty value, so its presence is what counts. An option given twice
  // keeps the last value.
  std::map<std::string, std::string> options;
  std::vector<std::string> positional;
};

// Options and positional arguments may come in any order. The result is nullopt for an unknown
// option, a lone "--" or a valued option with nothing after it.
std::optional<Command> ParseCommand(std::span<const std::string> args,
                                    std::span<const std::string_view> valued,
                                    std::span<const std::string_view> flags) {
  Command command;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.starts_with("--")) {
      const std::string name = arg.substr(2);
      if (std::find(flags.begin(), flags.end(), name) != flags.end()) {
        command.options[name] = "";
      } else if (std::find(valued.begin(), valued.end(), name) != valued.end() &&
                 i + 1 < args.size()) {
        // The next argument is taken as the value whatever it looks like, which lets "--quality
        // -0.1" work.
        command.options[name] = args[++i];
      } else {
        return std::nullopt;
      }
    } else {
      command.positional.push_back(arg);
    }
  }
  return command;
}

// The whole text must be one number that fits the type. "44100x", "+5", an empty text and, for an
// unsigned type, "-1" all give nullopt.
template <typename T>
std::optional<T> ParseNumber(const std::string& text) {
  T value{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  auto file =
      platform::File::Open(platform::PosixToEnginePath(path), platform::OpenMode::kCreateAlways);
  if (!file || !file->Write(bytes.data(), bytes.size())) return false;
  // A failure on closing counts as a failed write too.
  return static_cast<bool>(file->Close());
}

// The sound to pack: its shape and either its samples or an Ogg Vorbis stream kept as it is.
struct PackInput {
  KxSoundShape shape;
  // Kept in 64 bits so that ReadPackInput can test the length before Pack narrows it to 32.
  std::uint64_t frames = 0;
  // Interleaved, one sample per channel in each frame; empty when ogg_stream is set.
  std::vector<std::int16_t> samples;
  std::optional<std::vector<std::uint8_t>> ogg_stream;
};

// The input file read by its kind; the shape from the file, or from --rate and --channels for
// raw PCM. The exit code when it cannot be packed.
std::variant<PackInput, int> ReadPackInput(Command& command, bool ogg, std::ostream& err) {
  // Pack has already made sure that there are two positional arguments. Each failure is reported
  // here, so the caller only passes the code on.
  const std::string& input = command.positional[0];
  std::optional<std::vector<std::uint8_t>> bytes =
      ReadFileBytes(platform::PosixToEnginePath(input));
  if (!bytes) {
    err << "kx: cannot read " << input << "\n";
    return kKxFailed;
  }
  PackInput in;
  std::optional<std::uint32_t> rate;
  std::optional<std::uint32_t> channels;
  // Whether an option was given is kept apart from its parsed value, so that "--rate abc" is not
  // mistaken for a missing --rate.
  const bool rate_given = command.options.contains("rate");
  const bool channels_given = command.options.contains("channels");
  if (rate_given) rate = ParseNumber<std::uint32_t>(command.options["rate"]);
  if (channels_given) channels = ParseNumber<std::uint32_t>(command.options["channels"]);
  switch (DetectSoundInput(*bytes)) {
    case SoundInputKind::kWave: {
      std::optional<DecodedWave> wave = ReadWave(*bytes);
      if (!wave) {
        err << "kx: " << input << " is a WAVE file that cannot be read\n";
        return kKxFailed;
      }
      in.shape.sample_rate = wave->sample_rate;
      in.shape.channels = wave->channels;
      in.samples = std::move(wave->samples);
      break;
    }
    case SoundInputKind::kOggVorbis: {
      std::string problem;
      std::optional<OggVorbisShape> shape = ReadOggVorbisShape(*bytes, problem);
      // Tested before the shape, so pack-pcm16 points to the right command even when the stream
      // itself cannot be used.
      if (!ogg) {
        err << "kx: " << input << " is an Ogg Vorbis file: pack it with pack-ogg\n";
        return kKxFailed;
      }
      if (!shape) {
        err << "kx: " << input << " " << problem << "\n";
        return kKxFailed;
      }
      in.shape.sample_rate = shape->sample_rate;
      in.shape.channels = shape->channels;
      in.frames = shape->frames;
      // The stream is stored without being encoded again, so --quality has no effect on such
      // input.
      in.ogg_stream = std::move(*bytes);
      break;
    }
    case SoundInputKind::kRaw: {
      if (!rate_given || !channels_given) {
        err << "kx: raw PCM needs --rate and --channels\n" << kUsage;
        return kKxUsage;
      }
      // Raw PCM carries no shape to check against, so the values are held to the limits here. This
      // also keeps a channel count of 0 from reaching the remainder below.
      if (!rate || *rate < wavelib::kKxMinRate || *rate > wavelib::kKxMaxRate || !channels ||
          *channels < 1 || *channels > 8) {
        err << "kx: the rate must be 1000 to 384000 and the channels 1 to 8\n" << kUsage;
        return kKxUsage;
      }
      // A frame takes two bytes per channel: in stereo that is 4, so a file of 10 bytes is
      // refused.
      if (bytes->size() % (2 * static_cast<std::size_t>(*channels)) != 0) {
        err << "kx: " << input << " does not hold whole frames of " << *channels << " channels\n";
        return kKxFailed;
      }
      in.shape.sample_rate = *rate;
      in.shape.channels = *channels;
      in.samples.resize(bytes->size() / 2);
      for (std::size_t i = 0; i < in.samples.size(); ++i) {
        // Raw samples are read as signed 16-bit little-endian, whatever the byte order of the
        // machine.
        in.samples[i] = static_cast<std::int16_t>(ReadU16Le(bytes->data() + 2 * i));
      }
      break;
    }
  }
  // For a WAVE or Ogg Vorbis file the options can only confirm what the file says. A value that
  // did not parse is nullopt, which equals no number, so it ends here as well.
  if ((rate_given && rate != in.shape.sample_rate) ||
      (channels_given && channels != in.shape.channels)) {
    err << "kx: " << input << " holds " << in.shape.channels << " channels at "
        << in.shape.sample_rate << " Hz, not as the command line says\n"
        << kUsage;
    return kKxUsage;
  }
  // Raw input has passed these limits already; this holds the shapes read from files to them, and
  // makes sure the division below has a channel count above 0.
  if (in.shape.sample_rate < wavelib::kKxMinRate || in.shape.sample_rate > wavelib::kKxMaxRate ||
      in.shape.channels < 1 || in.shape.channels > 8) {
    err << "kx: " << input << " holds " << in.shape.channels << " channels at "
        << in.shape.sample_rate << " Hz; a sound takes 1000 to 384000 Hz and 1 to 8 channels\n";
    return kKxFailed;
  }
  if (!in.ogg_stream) in.frames = in.samples.size() / in.shape.channels;
  // The frame count must fit in 31 bits, which also makes the cast to 32 bits in Pack lossless.
  if (in.frames > 0x7FFFFFFF) {
    err << "kx: " << input << " is too long for a sound\n";
    return kKxFailed;
  }
  return in;
}

int Pack(std::span<const std::string> args, bool ogg, std::ostream& out, std::ostream& err) {
  // The order matters: "quality" stands last so that pack-pcm16, which is given only the first
  // three names, refuses it as unknown.
  static constexpr std::string_view kValued[] = {"rate", "channels", "loop-start", "quality"};
  std::optional<Command> command = ParseCommand(args, std::span(kValued, ogg ? 4 : 3), {});
  if (!command || command->positional.size() != 2) {
    err << kUsage;
    return kKxUsage;
  }
  std::optional<std::uint32_t> loop_start;
  if (command->options.contains("loop-start")) {
    loop_start = ParseNumber<std::uint32_t>(command->options["loop-start"]);
    if (!loop_start) {
      err << kUsage;
      return kKxUsage;
    }
  }
  float quality = 0.4f;
  if (command->options.contains("quality")) {
    auto parsed = ParseNumber<float>(command->options["quality"]);
    if (!parsed || *parsed < -0.1f || *parsed > 1.0f) {
      err << "kx: the quality must be -0.1 to 1.0\n" << kUsage;
      return kKxUsage;
    }
    quality = *parsed;
  }
  std::variant<PackInput, int> read = ReadPackInput(*command, ogg, err);
  // An int is the exit code of a failure that has already been reported.
  if (const int* code = std::get_if<int>(&read)) return *code;
  PackInput& in = std::get<PackInput>(read);
  in.shape.loop_start = loop_start;
  // Can be tested only now that the length is known. With 1000 frames the last start allowed is
  // 999, and an empty sound allows none.
  if (loop_start && *loop_start >= in.frames) {
    err << "kx: the loop start must lie before the end (" << in.frames << " frames)\n" << kUsage;
    return kKxUsage;
  }
  std::optional<std::vector<std::uint8_t>> file;
  // Only the header is put in front of a finished Ogg Vorbis stream; samples go through one of the
  // two packers instead.
  if (in.ogg_stream) {
    file = MakeKxFile(
        MakeKxHeader(in.shape, static_cast<std::uint32_t>(in.frames), wavelib::kCodecOggVorbis),
        *in.ogg_stream);
  } else {
    file = ogg ? PackKxOgg(in.samples, in.shape, quality) : PackKxPcm16(in.samples, in.shape);
  }
  if (!file) {
    err << "kx: the Ogg Vorbis encoder refused the sound's shape\n";
    return kKxFailed;
  }
  const std::string& output = command->positional[1];
  if (!WriteWholeFile(output, *file)) {
    err << "kx: cannot write " << output << "\n";
    return kKxFailed;
  }
  out << "kx: wrote " << output << ", " << in.frames << " frames of " << in.shape.channels
      << " channels at " << in.shape.sample_rate << " Hz as " << (ogg ? "Ogg Vorbis" : "PCM16")
      << (in.shape.loop_start ? ", looping from frame " + std::to_string(*in.shape.loop_start) : "")
      << " (" << file->size() << " bytes)\n";
  return kKxDone;
}

const char* CodecName(std::uint32_t codec_id) {
  switch (codec_id) {
    case wavelib::kCodecAdpcm4:
      return "ADPCM4";
    case wavelib::kCodecPcm16:
      return "PCM16";
    case wavelib::kCodecHfAdpcm8:
      return "HFADPCM8";
    case wavelib::kCodecOggVorbis:
      return "Ogg Vorbis";
  }
  return "unknown";
}

int Info(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  if (args.size() != 1) {
    err << kUsage;
    return kKxUsage;
  }
  std::optional<std::vector<std::uint8_t>> bytes =
      ReadFileBytes(platform::PosixToEnginePath(args[0]));
  if (!bytes) {
    err << "kx: cannot read " << args[0] << "\n";
    return kKxFailed;
  }
  // The size is tested first because the magic is compared from offset 4 and the parser takes a
  // full header.
  if (bytes->size() < wavelib::kKxHeaderSize ||
      !std::equal(wavelib::kKxMagic.begin(), wavelib::kKxMagic.end(), bytes->begin() + 4)) {
    err << "kx: " << args[0] << " is not a kx sound\n";
    return kKxFailed;
  }
  const wavelib::KxHeader header = wavelib::ParseKxHeader(
      std::span<const std::uint8_t, wavelib::kKxHeaderSize>(bytes->data(), wavelib::kKxHeaderSize));
  out << "codec: " << CodecName(header.codec_id) << " (" << header.codec_id << ")\n"
      << "rate: " << header.sample_rate << " Hz\n"
      << "channels: " << header.channels << "\n"
      << "frames: " << header.frame_count;
  // A header with a rate of 0 is still shown, only without the time, which would need a division
  // by it. 66150 frames at 44100 Hz give " (1.500 s)".
  if (header.sample_rate != 0) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, " (%.3f s)",
                  static_cast<double>(header.frame_count) / header.sample_rate);
    out << seconds;
  }
  out << "\n";
  if (header.loop_flag != 0) {
    out << "loop: from frame " << header.loop_start << "\n";
  } else {
    out << "loop: none\n";
  }
  out << "data: " << header.data_size << " bytes\n";
  // These two fields are printed for this codec alone.
  if (header.codec_id == wavelib::kCodecHfAdpcm8) {
    out << "code width: " << header.code_width << "\n"
        << "loop bit position: " << header.loop_bit_position << "\n";
  }
  return kKxDone;
}

// The audio library's diagnostics, collected to be shown after the run.
class CollectedDiagnostics final : public CMsgSink {
 public:
  // Called by the audio library with UTF-16 text, which is kept as UTF-8 until ShowOn or Drop.
  void Output(std::u16string_view text) override {
    text_ += platform::FromUtf16Lossy(platform::CodePage::kUtf8, text);
  }
  // Shows what came so far, once.
  void ShowOn(std::ostream& err) {
    if (text_.empty()) return;
    err << text_;
    if (text_.back() != '\n') err << "\n";
    // Cleared so that a second call does not repeat the same messages.
    text_.clear();
  }
  // Drops what came so far, where our own message says it.
  void Drop() { text_.clear(); }

 private:
  std::string text_;
};

// A box of the codec's kind, whole or streamed. An unknown codec gets a PCM16 box, whose open
// refuses it with the code the engine's boxes give.
std::unique_ptr<CTalvenWaveBoxModel> MakeBox(std::uint32_t codec_id, bool whole) {
  auto make = whole ? wavelib::MakeWholeSoundBox : wavelib::MakeStreamedBox;
  std::unique_ptr<CTalvenWaveBoxModel> box = make(codec_id);
  return box ? std::move(box) : make(wavelib::kCodecPcm16);
}

// Returns once the sound has ended or --seconds have been rendered. Problems with the arguments or
// the file return at once, before any audio object exists; later ones go through the shared
// teardown at the end.
int Play(std::span<const std::string> args, std::ostream& err) {
  static constexpr std::string_view kValued[] = {"speed", "seconds"};
  static constexpr std::string_view kFlags[] = {"whole"};
  std::optional<Command> command = ParseCommand(args, kValued, kFlags);
  if (!command || command->positional.size() != 1) {
    err << kUsage;
    return kKxUsage;
  }
  const bool whole = command->options.contains("whole");
  double speed = 1.0;
  if (command->options.contains("speed")) {
    auto parsed = ParseNumber<double>(command->options["speed"]);
    // Speed is refused without --whole. The parser accepts "inf" and "nan" as numbers, so
    // finiteness needs its own test.
    if (!whole || !parsed || !std::isfinite(*parsed) || *parsed <= 0) {
      err << "kx: --speed takes a number above 0, with --whole\n" << kUsage;
      return kKxUsage;
    }
    speed = *parsed;
  }
  std::optional<double> seconds;
  if (command->options.contains("seconds")) {
    seconds = ParseNumber<double>(command->options["seconds"]);
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0) {
      err << "kx: --seconds takes a number of 0 or more\n" << kUsage;
      return kKxUsage;
    }
  }
  const std::string& path = command->positional[0];
  auto storage = std::make_unique<CFileStorage>();
  const std::u16string engine_path =
      platform::ToUtf16Lossy(platform::CodePage::kUtf8, platform::PosixToEnginePath(path));
  // The file is opened before any speaker is made, so an unreadable path is reported without
  // touching the audio device.
  if (storage->Open(engine_path.c_str()) == 0) {
    err << "kx: cannot read " << path << "\n";
    return kKxFailed;
  }

  CollectedDiagnostics diagnostics;
  // Set before the speaker is made, so that messages from opening the device are collected too.
  wavelib::CDSSpeakerModel::SetDiagnosticsSink(&diagnostics);
  std::unique_ptr<wavelib::CDSSpeakerModel> speaker;
  if (whole) {
    speaker = std::make_unique<wavelib::CDSStaticSpeaker>();
  } else {
    speaker = std::make_unique<wavelib::CDSStreamSpeaker>();
  }
  // From here on a failure sets the result and does not return, because the speaker, the box and
  // the sink must be taken down in order.
  int result = kKxDone;
  std::unique_ptr<CTalvenWaveBoxModel> box;
  if (!wavelib::CDSSpeakerModel::IsDeviceInitialised()) {
    diagnostics.Drop();
    err << "kx: no audio device could be opened\n";
    result = kKxNoDevice;
  } else {
    // Just enough of the file to reach the codec id, which is the 32-bit number at offset 48 and
    // so ends at byte 52.
    std::array<std::uint8_t, 52> head{};
    const std::uint32_t read = storage->Read(head.data(), head.size());
    // The box must find the sound from its first byte, so the bytes read for the codec id are
    // given back.
    storage->Seek(0);
    // A file shorter than 52 bytes has no codec id to read; it gets a PCM16 box, and that box's
    // Open decides what to report.
    box = MakeBox(read == head.size() ? ReadU32Le(head.data() + 48) : wavelib::kCodecPcm16, whole);
    // The storage moves into the box here and must not be used afterwards.
    const std::uint32_t code =
        box->Open(std::move(storage), 1.0, wavelib::CDSSpeakerModel::Get24BitFlag());
    if (code != 0) {
      char text[32];
      std::snprintf(text, sizeof text, "open failed 0x%08X\n", code);
      err << text;
      result = kKxFailed;
    } else {
      speaker->SetSpeed(speed);
      // The speaker gets a plain pointer while box keeps the ownership, so the box has to outlive
      // the speaker's use of it.
      if (const std::uint32_t speaker_code = speaker->Open(box.get()); speaker_code != 0) {
        err << "kx: the speaker refused the sound (" << speaker_code << ")\n";
        result = kKxFailed;
      }
    }
  }
  if (result == kKxDone) {
    platform::AudioDevice* device = wavelib::CDSSpeakerModel::GetAudioDevice();
    // The device's counter need not start at 0, so the time played is the difference from this
    // value.
    const std::uint64_t start = device->GetRenderedFrames();
    // The limit is in frames of the device, not of the sound: at a device rate of 48000, 2.5
    // seconds would be 120000 frames. Without --seconds it is not used.
    const std::uint64_t limit =
        seconds ? static_cast<std::uint64_t>(*seconds * platform::kAudioDeviceRate) : 0;
    // The two speakers start differently: the static one is told to play, the streaming one has
    // its pause lifted.
    if (whole) {
      speaker->Play(0);
    } else {
      speaker->Pause(0);
    }
    // With --seconds 0 the limit is 0 and the loop ends without waiting; without --seconds only
    // the speaker ends it.
    while (speaker->IsPlaying() != 0 && (!seconds || device->GetRenderedFrames() - start < limit)) {
      platform::SleepMilliseconds(kPollMilliseconds);
    }
  }
  // The speaker is closed and destroyed before the box it points to. The sink is removed last of
  // the three, so messages from the teardown are still collected, and it must be removed because
  // diagnostics is a local that dies on return.
  speaker->Close();
  speaker.reset();
  box.reset();
  wavelib::CDSSpeakerModel::SetDiagnosticsSink(nullptr);
  diagnostics.ShowOn(err);
  return result;
}

}  // namespace

// Help is recognised only as the sole argument. No command, or an unknown one, prints the usage to
// err and returns kKxUsage.
int RunKxTool(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  if (args.size() == 1 && IsHelpRequest(args[0])) {
    out << kUsage;
    return kKxDone;
  }
  if (args.empty()) {
    err << kUsage;
    return kKxUsage;
  }
  const std::string& name = args[0];
  const std::span<const std::string> rest = args.subspan(1);
  if (name == "pack-pcm16") return Pack(rest, false, out, err);
  if (name == "pack-ogg") return Pack(rest, true, out, err);
  if (name == "info") return Info(rest, out, err);
  // Play gets no output stream because it prints nothing but problems.
  if (name == "play") return Play(rest, err);
  err << kUsage;
  return kKxUsage;
}

}  // namespace kve::tools
