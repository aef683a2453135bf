// The kx tool: packing raw PCM into "kx  " files, showing their headers, and playing them
// through the engine's boxes, speakers and mixer on SDL's dummy driver.
#include "tools/kx/kx_tool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "foundation/storage/memory_storage.h"
#include "media/wavelib/src/static_talven_wave_box.h"
#include "platform/audio/ogg_vorbis_encoder.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"
#include "tools/wave_writer.h"

namespace kve::tools {
namespace {

using kve::testing::ScopedEnvironment;
using kve::testing::TempFolder;

// One finished run. The two streams are kept apart so that a test can check that a message went to
// the error stream and not to the output.
struct KxRun {
  int code;
  std::string out;
  std::string err;
};

// Runs the tool inside the test process with fresh streams, so no text carries over between runs,
// and the environment variables a test has set are the ones the tool sees.
KxRun Kx(std::vector<std::string> args) {
  std::ostringstream out;
  std::ostringstream err;
  const int code = RunKxTool(args, out, err);
  return {code, out.str(), err.str()};
}

// A path that cannot be opened gives an empty vector and no error, so callers check the size, or
// the tool's exit code, before they index into the result.
std::vector<std::uint8_t> Contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Takes the first 64 bytes unchecked: the fixed-size span would run past the end of a shorter
// vector, so a caller must know that the file holds at least a whole header.
wavelib::KxHeader HeaderOf(const std::vector<std::uint8_t>& file) {
  return wavelib::ParseKxHeader(std::span<const std::uint8_t, 64>(file.data(), 64));
}

// Raw stereo 16-bit PCM of a slow ramp.
std::string RawStereo(std::uint32_t frames) {
  std::string raw;
  // Counts samples, not frames: two for each stereo frame, so 3000 frames become 6000 samples and
  // 12000 bytes.
  for (std::uint32_t i = 0; i < 2 * frames; ++i) {
    // The arithmetic is unsigned, so subtracting 10000 wraps for small remainders, and the
    // narrowing to 16 bits brings the negative value back. Sample 0 is -10000; sample 541 gives
    // 20017, which folds to 17 and becomes -9983.
    const auto sample = static_cast<std::int16_t>((i * 37) % 20000 - 10000);
    // Low byte first, the order in which the packed file keeps its samples too; PackedSamples
    // reads them back that way.
    raw.push_back(static_cast<char>(sample & 0xFF));
    raw.push_back(static_cast<char>((sample >> 8) & 0xFF));
  }
  return raw;
}

TEST(KxTool, PacksPcm16WithItsLoopAndShowsTheHeader) {
  TempFolder folder;
  const auto raw = folder.Write("in.raw", RawStereo(3000));
  const auto kx = folder.path() / "out.kx";
  // Raw PCM carries no description of itself, so the rate and channel count have to come from the
  // command line.
  const KxRun pack = Kx({"pack-pcm16", "--rate", "22050", "--channels", "2", "--loop-start", "1000",
                         raw.string(), kx.string()});
  ASSERT_EQ(pack.code, kKxDone);
  // The byte count is the 64-byte header plus 3000 frames of 2 channels at 2 bytes: 64 + 12000 =
  // 12064.
  EXPECT_EQ(pack.out, "kx: wrote " + kx.string() +
                          ", 3000 frames of 2 channels at 22050 Hz as PCM16, looping from frame "
                          "1000 (12064 bytes)\n");
  const std::vector<std::uint8_t> file = Contents(kx);
  // Has to be an ASSERT: HeaderOf and the comparison of the samples below read the file without
  // checking its length.
  ASSERT_EQ(file.size(), 64u + 12000u);
  const wavelib::KxHeader header = HeaderOf(file);
  EXPECT_EQ(header.codec_id, wavelib::kCodecPcm16);
  EXPECT_EQ(header.frame_count, 3000u);
  EXPECT_EQ(header.sample_rate, 22050u);
  EXPECT_EQ(header.channels, 2u);
  // The flag is held apart from the start frame, because a start of 0 is a valid loop and could
  // not by itself be told from no loop.
  EXPECT_EQ(header.loop_flag, 1u);
  EXPECT_EQ(header.loop_start, 1000u);
  EXPECT_EQ(header.data_size, 12000u);
  const std::vector<std::uint8_t> data = Contents(raw);
  // PCM16 is stored unchanged, so the bytes after the header must equal the input exactly.
  EXPECT_TRUE(std::equal(data.begin(), data.end(), file.begin() + 64));
  const KxRun info = Kx({"info", kx.string()});
  EXPECT_EQ(info.code, kKxDone);
  EXPECT_NE(info.out.find("codec: PCM16 (1)"), std::string::npos);
  // 3000 frames at 22050 Hz last 0.13605 seconds, shown to three places.
  EXPECT_NE(info.out.find("frames: 3000 (0.136 s)"), std::string::npos);
  EXPECT_NE(info.out.find("loop: from frame 1000"), std::string::npos);
}

// Packs with the tool but reads back through the engine's own box, so that the writer is checked
// against the reader that will play its files and not against itself.
TEST(KxTool, PacksOggVorbisThatDecodesToTheInputLength) {
  TempFolder folder;
  const auto raw = folder.Write("in.raw", RawStereo(5000));
  const auto kx = folder.path() / "out.kx";
  const KxRun pack = Kx({"pack-ogg", "--rate", "44100", "--channels", "2", "--quality", "0.2",
                         raw.string(), kx.string()});
  ASSERT_EQ(pack.code, kKxDone);
  const std::vector<std::uint8_t> file = Contents(kx);
  // The compressed size depends on the encoder, so the expected text takes it from the file
  // itself. Without --loop-start the message has no loop part.
  EXPECT_EQ(pack.out, "kx: wrote " + kx.string() +
                          ", 5000 frames of 2 channels at 44100 Hz as Ogg Vorbis (" +
                          std::to_string(file.size()) + " bytes)\n");
  auto storage = std::make_unique<CMemoryStorage>(static_cast<std::uint32_t>(file.size()));
  storage->SetAccess(kStorageReadable | kStorageWritable);
  storage->Write(file.data(), static_cast<std::uint32_t>(file.size()));
  // Back to the start, so that the box finds the header first.
  storage->Seek(0);
  wavelib::CStaticTalvenWaveBoxOGG box;
  const std::uint32_t use_16_bit = 0;
  // Zero means success here. The box takes over the storage, which must not be used through this
  // pointer afterwards.
  ASSERT_EQ(box.Open(std::move(storage), 1.0, &use_16_bit), 0u);
  // Vorbis codes in blocks, so the exact count shows that the padding in the last block is not
  // taken for sound.
  EXPECT_EQ(box.GetLength(), 5000u);
  EXPECT_EQ(box.GetLoopFlag(), 0u);
  std::vector<std::uint8_t> pcm(5000 * 4);
  EXPECT_EQ(box.Read(pcm.data(), 5000), 5000u);
  EXPECT_NE(Kx({"info", kx.string()}).out.find("codec: Ogg Vorbis (3)"), std::string::npos);
}

TEST(KxTool, AnswersTwoForBadUsage) {
  TempFolder folder;
  const std::string raw = folder.Write("in.raw", RawStereo(10)).string();
  const std::string out = (folder.path() / "o.kx").string();
  // Each row breaks one rule. A loop start of 10 is refused because the input has 10 frames, so 9
  // is the last valid one; --quality does not go with pack-pcm16, nor --speed with play unless
  // --whole is given. Nothing creates the output file beforehand, so the play rows also show that
  // the arguments are judged before the file is opened.
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"squash"},
      {"pack-pcm16", "--channels", "2", raw, out},
      {"pack-pcm16", "--rate", "999", "--channels", "2", raw, out},
      {"pack-pcm16", "--rate", "44100", "--channels", "9", raw, out},
      {"pack-pcm16", "--rate", "44100", "--channels", "2", "--quality", "0.5", raw, out},
      {"pack-pcm16", "--rate", "44100", "--channels", "2", "--loop-start", "10", raw, out},
      {"pack-ogg", "--rate", "44100", "--channels", "2", "--quality", "2", raw, out},
      {"pack-ogg", "--rate", "44100", "--channels", "2", raw},
      {"info"},
      {"play"},
      {"play", "--speed", "2", out},
      {"play", "--whole", "--speed", "0", out},
      {"play", "--seconds", "-1", out},
      {"play", "--loud", out},
  };
  for (const auto& args : bad) {
    const KxRun run = Kx(args);
    // The empty row has no first argument to print. The argument count helps to tell apart rows
    // that share a command.
    EXPECT_EQ(run.code, kKxUsage) << (args.empty() ? "" : args[0]) << " " << args.size();
    EXPECT_NE(run.err.find("usage: kx"), std::string::npos);
  }
}

// Samples are interleaved and given in the file's own range: 0 to 255 at 8 bits, signed at 16
// bits.
std::vector<std::uint8_t> WaveFile(std::uint16_t bits, std::uint16_t channels, std::uint32_t rate,
                                   const std::vector<std::int32_t>& samples) {
  return MakeWaveFile(bits, channels, rate, samples);
}

// Reads the samples behind the 64-byte header, low byte first: 0x10 0x27 gives 0x2710, which is
// 10000. The input must hold at least the header, or the unsigned subtraction wraps to a huge
// size.
std::vector<std::int16_t> PackedSamples(const std::vector<std::uint8_t>& kx) {
  std::vector<std::int16_t> samples((kx.size() - 64) / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<std::int16_t>(kx[64 + 2 * i] | kx[65 + 2 * i] << 8);
  }
  return samples;
}

TEST(KxTool, PacksWaveFilesOfEachSampleWidthChannelCountAndRate) {
  TempFolder folder;
  const struct {
    std::uint16_t bits;
    std::uint16_t channels;
    std::uint32_t rate;
  } cases[] = {{8, 1, 11025}, {8, 2, 8000}, {16, 1, 44100}, {16, 2, 22050}, {16, 2, 48000}};
  for (const auto& c : cases) {
    std::vector<std::int32_t> samples;
    std::vector<std::int16_t> expected;
    // Scaled by the channel count so that each case has 600 frames, whether mono or stereo.
    for (std::int32_t i = 0; i < 600 * c.channels; ++i) {
      // 8-bit WAVE samples are unsigned with silence at 128, while 16-bit ones are signed, hence
      // the two formulas.
      const std::int32_t value = c.bits == 8 ? (i * 7) % 256 : (i * 997) % 65536 - 32768;
      samples.push_back(value);
      // Widening moves silence to zero and fills the high byte: 0 becomes -32768, 128 becomes 0
      // and 255 becomes 32512.
      expected.push_back(static_cast<std::int16_t>(c.bits == 8 ? (value - 128) * 256 : value));
    }
    const std::string name =
        std::to_string(c.bits) + "_" + std::to_string(c.channels) + "_" + std::to_string(c.rate);
    const auto wav = folder.Write(name + ".wav", WaveFile(c.bits, c.channels, c.rate, samples));
    const auto kx = folder.path() / (name + ".kx");
    // No --rate or --channels here: a WAVE file states both, and the header checks below show that
    // they were taken from it.
    const KxRun run = Kx({"pack-pcm16", "--loop-start", "100", wav.string(), kx.string()});
    ASSERT_EQ(run.code, kKxDone) << name << run.err;
    const std::vector<std::uint8_t> file = Contents(kx);
    const wavelib::KxHeader header = HeaderOf(file);
    EXPECT_EQ(header.sample_rate, c.rate) << name;
    EXPECT_EQ(header.channels, c.channels) << name;
    EXPECT_EQ(header.frame_count, 600u) << name;
    EXPECT_EQ(header.loop_start, 100u) << name;
    // 8-bit samples widen through the platform's converter, to within one step of the exact value.
    const std::vector<std::int16_t> packed = PackedSamples(file);
    ASSERT_EQ(packed.size(), expected.size()) << name;
    for (std::size_t i = 0; i < packed.size(); ++i) {
      ASSERT_LE(std::abs(packed[i] - expected[i]), c.bits == 8 ? 1 : 0) << name << " " << i;
    }
    // Encoded, it decodes to the same length.
    const auto ogg = folder.path() / (name + ".ogg.kx");
    ASSERT_EQ(Kx({"pack-ogg", wav.string(), ogg.string()}).code, kKxDone) << name;
    // The space after the number keeps a longer count such as 6000 from matching.
    EXPECT_NE(Kx({"info", ogg.string()}).out.find("frames: 600 "), std::string::npos) << name;
  }
}

TEST(KxTool, PackOggKeepsAnOggVorbisStreamAsItIs) {
  TempFolder folder;
  std::vector<std::int16_t> samples;
  for (int i = 0; i < 2 * 3000; ++i) samples.push_back(static_cast<std::int16_t>((i * 37) % 9000));
  const std::optional<std::vector<std::uint8_t>> stream =
      platform::EncodeOggVorbis(samples, 2, 32000, 0.3f);
  // The stream is dereferenced from here on, so a failed encoding has to end the test.
  ASSERT_TRUE(stream);
  const auto ogg = folder.Write("music.ogg", *stream);
  const auto kx = folder.path() / "music.kx";
  const KxRun run = Kx({"pack-ogg", "--loop-start", "500", ogg.string(), kx.string()});
  ASSERT_EQ(run.code, kKxDone) << run.err;
  const std::vector<std::uint8_t> file = Contents(kx);
  // The size and the bytes must match the stream exactly, which rules out a second lossy encoding
  // on the way into the file.
  ASSERT_EQ(file.size(), 64 + stream->size());
  EXPECT_TRUE(std::equal(stream->begin(), stream->end(), file.begin() + 64));
  const wavelib::KxHeader header = HeaderOf(file);
  EXPECT_EQ(header.codec_id, wavelib::kCodecOggVorbis);
  EXPECT_EQ(header.sample_rate, 32000u);
  EXPECT_EQ(header.channels, 2u);
  // The rate, channel count and length were not given on the command line, so they can only have
  // come from the stream.
  EXPECT_EQ(header.frame_count, 3000u);
  EXPECT_EQ(header.loop_start, 500u);
  EXPECT_EQ(header.data_size, stream->size());

  // Files that cannot be packed so.
  std::vector<std::uint8_t> cut(stream->begin(), stream->end() - 10);
  std::vector<std::uint8_t> tail = *stream;
  // One spare byte after the last complete page: the stream itself is whole, but what follows it
  // does not begin a page.
  tail.push_back('x');
  std::vector<std::uint8_t> unknown_format = WaveFile(16, 1, 8000, {1, 2});
  // Byte 20 is the low byte of the format tag when the format chunk comes first: 12 bytes of RIFF
  // header, then 8 of chunk header.
  unknown_format[20] = 0x7F;
  // Bad input files answer kKxFailed, but options that contradict a readable stream answer
  // kKxUsage, since there the command line is at fault. Building the table also writes the damaged
  // files, so they exist before the first run.
  const struct {
    std::vector<std::string> args;
    int code;
    std::string message;
  } refusals[] = {
      {{"pack-pcm16", ogg.string(), kx.string()}, kKxFailed, "pack it with pack-ogg"},
      {{"pack-ogg", folder.Write("cut.ogg", cut).string(), kx.string()},
       kKxFailed,
       "ends inside an Ogg page"},
      {{"pack-ogg", folder.Write("tail.ogg", tail).string(), kx.string()},
       kKxFailed,
       "no Ogg page at byte"},
      {{"pack-ogg", "--rate", "44100", ogg.string(), kx.string()},
       kKxUsage,
       "holds 2 channels at 32000 Hz, not as the command line says"},
      {{"pack-pcm16", folder.Write("bad.wav", unknown_format).string(), kx.string()},
       kKxFailed,
       "is a WAVE file that cannot be read"},
  };
  for (const auto& r : refusals) {
    const KxRun refused = Kx(r.args);
    EXPECT_EQ(refused.code, r.code) << r.message;
    EXPECT_NE(refused.err.find(r.message), std::string::npos) << refused.err;
  }
}

// Gives each test a looping PCM16 file and an Ogg Vorbis file that ends by itself. Both hold 4410
// frames at 44100 Hz, a tenth of a second, which keeps the playing tests short.
class KxPlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    raw_ = folder_.Write("in.raw", RawStereo(4410)).string();
    looping_ = (folder_.path() / "loop.kx").string();
    once_ = (folder_.path() / "once.kx").string();
    // A loop from frame 0 has no end of its own, so tests that play this file must limit it with
    // --seconds. A failed ASSERT in SetUp keeps the test body from running on missing files.
    ASSERT_EQ(Kx({"pack-pcm16", "--rate", "44100", "--channels", "2", "--loop-start", "0", raw_,
                  looping_})
                  .code,
              kKxDone);
    ASSERT_EQ(Kx({"pack-ogg", "--rate", "44100", "--channels", "2", raw_, once_}).code, kKxDone);
    environment_.Set("SDL_AUDIODRIVER", "dummy");
  }

  TempFolder folder_;
  ScopedEnvironment environment_;
  std::string raw_;
  std::string looping_;
  std::string once_;
};

TEST_F(KxPlayTest, PlaysAStreamUntilItEndsOrForTheSecondsGiven) {
  // Three times the length of the file, so the loop point is passed before the time runs out.
  EXPECT_EQ(Kx({"play", "--seconds", "0.3", looping_}).code, kKxDone);
  EXPECT_EQ(Kx({"play", once_}).code, kKxDone);
  EXPECT_EQ(Kx({"play", "--whole", "--speed", "1.5", once_}).code, kKxDone);
  // Zero seconds is a valid limit, unlike the -1 refused as bad usage, and it ends a loop that
  // would otherwise go on.
  EXPECT_EQ(Kx({"play", "--whole", "--seconds", "0", looping_}).code, kKxDone);
}

TEST_F(KxPlayTest, AnswersOneWithTheOpenCodeForAFileTheBoxRefuses) {
  // 400 bytes, longer than a header, so the box refuses it for its contents. The two-byte file
  // below is too short to hold a header and gets a different code.
  const std::string raw_as_kx = folder_.Write("raw.kx", RawStereo(100)).string();
  KxRun run = Kx({"play", raw_as_kx});
  EXPECT_EQ(run.code, kKxFailed);
  EXPECT_NE(run.err.find("open failed 0x11000001"), std::string::npos);
  const std::string short_file = folder_.Write("short.kx", "kx").string();
  run = Kx({"play", "--whole", short_file});
  EXPECT_EQ(run.code, kKxFailed);
  EXPECT_NE(run.err.find("open failed 0x10000003"), std::string::npos);
  EXPECT_EQ(Kx({"play", (folder_.path() / "missing.kx").string()}).code, kKxFailed);
  EXPECT_EQ(Kx({"info", raw_}).code, kKxFailed);
}

TEST_F(KxPlayTest, AnswersThreeWithoutAnAudioDevice) {
  // Replaces the dummy driver chosen in SetUp. The file played is a good one, so the missing
  // device is the only thing left to fail.
  environment_.Set("SDL_AUDIODRIVER", "no-such-driver");
  const KxRun run = Kx({"play", once_});
  EXPECT_EQ(run.code, kKxNoDevice);
  // Our own line alone: the library's fatal line would only repeat it.
  EXPECT_EQ(run.err, "kx: no audio device could be opened\n");
}

}  // namespace
}  // namespace kve::tools

namespace kve::tools {
namespace {

// A packed WAVE file played as a stream on SDL's disk driver: the mix it wrote (stereo float at
// the device rate) holds the file's samples in order.
TEST(KxPlayDiskTest, PlaysAPackedWaveFileAsItsSamples) {
  TempFolder folder;
  constexpr int kFrames = 4410;
  std::vector<std::int32_t> samples;
  for (int i = 0; i < kFrames; ++i) {
    const std::int32_t ramp = (i * 13) % 16000 - 8000;
    samples.push_back(ramp);
    // The right channel is the left one inverted and halved, so swapped, merged or dropped
    // channels cannot pass. The first pair is -8000 and 4000.
    samples.push_back(-ramp / 2);
  }
  const auto wav = folder.Write("in.wav", WaveFile(16, 2, 44100, samples));
  const auto kx = folder.path() / "in.kx";
  ASSERT_EQ(Kx({"pack-pcm16", wav.string(), kx.string()}).code, kKxDone);
  const auto played_path = folder.path() / "played.raw";
  ScopedEnvironment environment;
  // Both variables must be set before the tool opens the device: SDL reads there which driver to
  // use and which file to write.
  environment.Set("SDL_AUDIODRIVER", "disk");
  environment.Set("SDL_DISKAUDIOFILE", played_path.string());
  ASSERT_EQ(Kx({"play", kx.string()}).code, kKxDone);
  const std::vector<std::uint8_t> bytes = Contents(played_path);
  std::vector<float> played(bytes.size() / sizeof(float));
  std::memcpy(played.data(), bytes.data(), played.size() * sizeof(float));
  // Skips the silence mixed before the sound. This finds the true beginning only because the first
  // sample, -8000, is not zero.
  std::size_t start = 0;
  while (start < played.size() && played[start] == 0.0f) ++start;
  // Also guards the reads below: without it a silent or short recording would be indexed past its
  // end.
  ASSERT_LE(start + 2 * kFrames, played.size()) << "the sound was not played whole";
  // The first sample is the first that sounds; the ratio of played to source holds throughout.
  const double scale = played[start] / static_cast<double>(samples[0]);
  // The ratio is measured, not assumed, so the volume does not matter. A negative one would mean
  // inverted sound.
  ASSERT_GT(scale, 0.0);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Compares sample for sample, which works only if the device runs at the file's 44100 Hz, as
    // resampling would shift the values. The tolerance is about three 16-bit steps at full scale.
    ASSERT_NEAR(played[start + i], samples[i] * scale, 1e-4) << i;
  }
}

}  // namespace
}  // namespace kve::tools
