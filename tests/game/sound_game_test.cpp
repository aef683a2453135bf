// The real engine program plays music and effect sounds made by our sound tool: what the scripts
// read back, the samples the disk driver wrote, and the messages that end a script when a sound
// cannot be set up.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/game/game_script.h"
#include "tests/support/engine_game.h"
#include "tools/archive_writer.h"
#include "tools/kx/kx_writer.h"

namespace kve {
namespace {

using testing::kResults;
using testing::ReadWords;
using testing::Script;

constexpr std::uint32_t kRate = 44100;
constexpr std::uint32_t kMusicFrames = 44100;
constexpr std::uint32_t kEffectFrames = 11025;
// A script pointer that no memory lies behind.
constexpr std::int64_t kBadPointer = 0x7FFFFFF0;

// A tone whose samples are never 0, at an amplitude that leaves room for a second one.
std::vector<std::int16_t> Tone(std::uint32_t frames, std::uint32_t channels, std::uint32_t period,
                               std::int16_t amplitude) {
  std::vector<std::int16_t> samples(static_cast<std::size_t>(frames) * channels);
  for (std::uint32_t f = 0; f < frames; ++f) {
    for (std::uint32_t c = 0; c < channels; ++c) {
      const std::int32_t step = static_cast<std::int32_t>((f * (c + 1)) % period);
      samples[f * channels + c] =
          static_cast<std::int16_t>(amplitude / 2 + step * amplitude / (2 * period) + 1);
    }
  }
  return samples;
}

const std::vector<std::int16_t> kMusic = Tone(kMusicFrames, 2, 441, 8000);
const std::vector<std::int16_t> kEffect = Tone(kEffectFrames, 1, 100, -8000);

void WriteSounds(const testing::GameFolder& game) {
  game.Write("bgm.kx", tools::PackKxPcm16(kMusic, {kRate, 2, 0}));
  game.Write("se.kx", tools::PackKxPcm16(kEffect, {kRate, 1, {}}));
}

// The sound instructions.
void Sound(Script& s, std::uint8_t sub) { s.assembler().EmitGroup(0xA0, sub); }
void WaitMs(Script& s, std::int64_t ms) {
  s.Value(ms), s.Value(0), s.Value(0), s.System(0x5C);
  s.Keep(0x3FC);  // the wait's own result, out of the way
}
void WriteResults(Script& s, std::int64_t bytes) {
  s.Text("result.bin"), s.Value(kResults), s.Value(bytes), s.System(0x32);
}

std::vector<float> ReadFloats(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::vector<float> floats(bytes.size() / sizeof(float));
  std::memcpy(floats.data(), bytes.data(), floats.size() * sizeof(float));
  return floats;
}

TEST(SoundGameTest, MusicAndAnEffectReachTheDiskDriverSampleForSample) {
  testing::GameFolder game;
  WriteSounds(game);
  Script s;
  s.Value(0), s.Value(0), s.Text("bgm.kx"), s.Value(128), s.Value(64), Sound(s, 0x11);
  s.Value(0), s.Value(1), Sound(s, 0x14);
  WaitMs(s, 300);
  s.Value(5), s.Value(0), s.Text("se.kx"), Sound(s, 0x20);
  s.Value(5), s.Value(128), s.Value(64), Sound(s, 0x24), s.Keep(0);
  s.Value(0), s.Value(kResults + 16), Sound(s, 0x15), s.Keep(4);  // with the loop count
  s.Value(0), s.Value(0), Sound(s, 0x15), s.Keep(8);
  WaitMs(s, 700);
  WriteResults(s, 20);
  game.Write("launcher._vk", s.Image());
  const std::filesystem::path disk = game.path() / "played.raw";
  const testing::EngineRun run =
      game.RunGame({{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", disk.string()}});
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(game.ErrorReport(), "");
  const std::vector<std::uint32_t> words = ReadWords(game.path() / "result.bin");
  ASSERT_EQ(words.size(), 5u) << run.output;
  EXPECT_EQ(words[0], 250u);  // the effect's length in ms
  EXPECT_EQ(words[1], 1u);    // the music plays
  EXPECT_EQ(words[2], 1u);    // also asked without a loop count

  // The music starts the output alone: each frame from the first sound on is the music's, until
  // the effect adds its own samples on both sides.
  const std::vector<float> played = ReadFloats(disk);
  std::size_t first = 0;
  while (first < played.size() && played[first] == 0.0f) ++first;
  first -= first % 2;
  ASSERT_LT(first, played.size()) << "nothing was played";
  const std::size_t frames = (played.size() - first) / 2;
  auto residual = [&](std::size_t i, std::size_t side) {
    const std::size_t m = i % kMusicFrames;
    return played[first + 2 * i + side] - kMusic[2 * m + side] / 32768.0f;
  };
  std::size_t effect_start = 0;
  while (effect_start < frames && residual(effect_start, 0) == 0.0f &&
         residual(effect_start, 1) == 0.0f) {
    ++effect_start;
  }
  ASSERT_GT(effect_start, kRate / 10) << "the music alone was not heard";
  ASSERT_LE(effect_start + kEffectFrames, frames) << "the effect was not heard";
  for (std::size_t k = 0; k < kEffectFrames; ++k) {
    ASSERT_EQ(residual(effect_start + k, 0), kEffect[k] / 32768.0f) << k;
    ASSERT_EQ(residual(effect_start + k, 1), kEffect[k] / 32768.0f) << k;
  }
}

// Effect sounds loaded through the background loader and from script memory, the lengths the
// scripts read at their speeds, and the instructions that answer 0.
TEST(SoundGameTest, EffectLoadsAndRegistrationsGiveTheirLengths) {
  testing::GameFolder game;
  WriteSounds(game);
  game.Write("short.kx", tools::PackKxPcm16(Tone(1000, 1, 50, 4000), {kRate, 1, {}}));
  tools::ArchiveWriter archive(tools::ArchiveFormat::kArc20);
  // 100 s at 1000 Hz: its length in ms does not fit 32 bits as a 16.16 value.
  ASSERT_TRUE(archive.Add("long.kx", tools::PackKxPcm16(Tone(100000, 1, 10, 4000), {1000, 1, {}})));
  ASSERT_TRUE(archive.WriteFile(game.EnginePath() + "sounds.arc"));
  std::vector<unsigned char> ding(44 + 200);
  const std::uint32_t words[] = {0x46464952, 36 + 200,  0x45564157, 0x20746D66, 16, 0x00010001,
                                 kRate,      2 * kRate, 0x00100002, 0x61746164, 200};
  std::memcpy(ding.data(), words, sizeof words);
  game.Write("ding.wav", ding);
  const std::uint32_t short_size = 64 + 2000;

  Script s;
  // Speed 2.0 through the loader: half the length.
  s.Value(1), s.Value(0), s.Text("se.kx"), s.Value(0), s.Value(0x10000), s.Value(0x20000);
  Sound(s, 0x27);
  s.Value(1), Sound(s, 0x2F), s.Keep(0);
  s.Value(1), s.Value(128), s.Value(64), Sound(s, 0x24), s.Keep(52);
  s.Value(2), s.Value(128), s.Value(64), Sound(s, 0x24), s.Keep(4);  // an empty slot
  s.Value(3), s.Text("sounds.arc"), s.Text("long.kx"), Sound(s, 0x20);
  s.Value(3), Sound(s, 0x2F), s.Keep(8);
  // The image in script memory.
  s.Value(kResults + 0x400), s.Value(0), s.Text("short.kx"), s.Value(0), s.Value(short_size);
  s.System81(0x30), s.Keep(12);
  s.Value(4), s.Value(kResults + 0x400), s.Value(0), s.Value(0x10000), s.Value(0x10000);
  Sound(s, 0x28);
  s.Value(4), Sound(s, 0x2F), s.Keep(16);
  s.Value(4), s.Value(128), s.Value(64), Sound(s, 0x24), s.Keep(20);
  s.Value(4), Sound(s, 0x22);
  s.Value(4), Sound(s, 0x2F), s.Keep(24);              // freed
  s.Value(0), s.Value(0), Sound(s, 0x15), s.Keep(28);  // no music
  Sound(s, 0x80);
  s.Value(1), s.Value(0), Sound(s, 0x84), s.Keep(32);
  s.Value(kResults + 0x300), Sound(s, 0x86), s.Keep(36);
  s.Text("ding.wav"), Sound(s, 0xC0), s.Keep(40);
  s.Text("none.wav"), Sound(s, 0xC0), s.Keep(44);
  Sound(s, 0x00), s.Keep(48);
  WriteResults(s, 56);
  game.Write("launcher._vk", s.Image());
  const testing::EngineRun run = game.RunGame();
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(game.ErrorReport(), "");
  const std::vector<std::uint32_t> got = ReadWords(game.path() / "result.bin");
  // The effect at speed 2.0 plays for half its length, as its length and its play both say.
  const std::vector<std::uint32_t> expected = {125, 0, 100000, 0, 22, 22, 0,
                                               0,   0, 0,      1, 0,  20, 125};
  EXPECT_EQ(got, expected) << run.output;
}

// The ends of scripts whose sounds cannot be set up, and of those that break the group's rules.
TEST(SoundGameTest, SoundsThatCannotBeSetUpEndTheScriptWithTheirMessages) {
  struct Case {
    const char* what;
    std::function<void(Script&)> body;
    std::string message;
    testing::Environment environment;
  };
  const std::vector<Case> cases = {
      {"a cut file through the loader",
       [](Script& s) { s.Value(0), s.Value(0), s.Text("cut.kx"), Sound(s, 0x20); },
       "指定されたファイル [  : cut.kx ] の登録中に致命的なエラーが発生しました",
       {}},
      {"an image whose header promises more than the memory holds",
       [](Script& s) {
         s.Value(kResults + 0x400), s.Value(0), s.Text("liar.kx"), s.Value(0), s.Value(164);
         s.System81(0x30), s.Keep(0);
         s.Value(0), s.Value(kResults + 0x400), s.Value(0), s.Value(0x10000), s.Value(0x10000);
         Sound(s, 0x28);
       },
       "指定されたKX形式のデータの登録中に致命的なエラーが発生ました",
       {}},
      {"a sound of a codec nobody decodes",
       [](Script& s) { s.Value(0), s.Value(0), s.Text("odd.kx"), Sound(s, 0x20); },
       "指定されたファイル [  : odd.kx ] はKXファイルではないようです",
       {}},
      {"music that is nowhere, opened in the background",
       [](Script& s) {
         s.System(0x53);
         s.Value(0), s.Text("music.arc"), s.Text("none.kx"), s.Value(128), s.Value(64);
         Sound(s, 0x11);
       },
       "指定されたKXファイル [ music.arc : none.kx ] は存在しません",
       {}},
      {"a volume above 128, checked before the channel",
       [](Script& s) { s.Value(99), s.Value(129), s.Value(64), Sound(s, 0x24); },
       "無効なボリューム（音量） [ 129 ] が指定されました",
       {}},
      // The validators come before any pointer is read: a bad value is reported, not the bad
      // pointer beside it.
      {"music from a file at a bad pointer with a bad volume",
       [](Script& s) { s.Value(0), s.Value(kBadPointer), s.Value(129), Sound(s, 0x10); },
       "無効なボリューム（音量） [ 129 ] が指定されました",
       {}},
      {"music from an archive at a bad pointer on a bad channel",
       [](Script& s) {
         s.Value(16), s.Value(kBadPointer), s.Value(kBadPointer), s.Value(128), s.Value(64);
         Sound(s, 0x11);
       },
       "無効な音楽チャンネル番号 [ 16 ] が指定されました",
       {}},
      {"a music pair at bad pointers with a bad pan",
       [](Script& s) {
         s.Value(0), s.Value(kBadPointer), s.Value(kBadPointer), s.Value(kBadPointer), s.Value(1);
         s.Value(128), s.Value(129), Sound(s, 0x12);
       },
       "無効なパンポット（定位） [ 129 ] が指定されました",
       {}},
      {"an effect load from bad pointers into a bad effect",
       [](Script& s) { s.Value(128), s.Value(kBadPointer), s.Value(kBadPointer), Sound(s, 0x20); },
       "無効な効果音番号 [ 128 ] が指定されました",
       {}},
      {"an effect registered from a bad pointer into a bad effect",
       [](Script& s) {
         s.Value(128), s.Value(kBadPointer), s.Value(0), s.Value(0x10000), s.Value(0x10000);
         Sound(s, 0x28);
       },
       "無効な効果音番号 [ 128 ] が指定されました",
       {}},
      {"a good effect from a bad pointer",
       [](Script& s) { s.Value(1), s.Value(0), s.Value(kBadPointer), Sound(s, 0x20); },
       "無効なポインタ [ $7FFFFFF0 ] にアクセスしようとしました",
       {}},
      {"an undefined sub-opcode",
       [](Script& s) { Sound(s, 0x01); },
       "未定義のサウンド制御命令 $A001 を検出しました",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::GameFolder game;
    WriteSounds(game);
    std::vector<std::uint8_t> cut = tools::PackKxPcm16(kEffect, {kRate, 1, {}});
    cut.resize(cut.size() - 2);
    game.Write("cut.kx", cut);
    std::vector<std::uint8_t> liar = tools::PackKxPcm16(Tone(50, 1, 10, 100), {kRate, 1, {}});
    const std::uint32_t promised = 0x10000000;
    std::memcpy(liar.data() + 8, &promised, 4);
    game.Write("liar.kx", liar);
    std::vector<std::uint8_t> odd = tools::PackKxPcm16(kEffect, {kRate, 1, {}});
    odd[48] = 9;
    game.Write("odd.kx", odd);
    Script s;
    c.body(s);
    game.Write("launcher._vk", s.Image());
    const testing::EngineRun run = game.RunGame(c.environment);
    ASSERT_FALSE(run.timed_out) << run.output;
    EXPECT_NE(game.ErrorReport().find(c.message), std::string::npos) << game.ErrorReport();
  }
}

// Without a sound device the game plays on unheard: music plays and loops in real time, a sound
// that does not loop ends in its time, fades and effects work as with a device; one line says
// why nothing is heard, and the sound library's own lines stay out of the output.
TEST(SoundGameTest, WithoutASoundDeviceSoundsPlayUnheardInRealTime) {
  testing::GameFolder game;
  WriteSounds(game);
  Script s;
  s.Value(0), s.Value(0), s.Text("bgm.kx"), s.Value(128), s.Value(64), Sound(s, 0x11);
  s.Value(0), s.Value(1), Sound(s, 0x14);
  s.Value(1), s.Value(0), s.Text("se.kx"), s.Value(128), s.Value(64), Sound(s, 0x11);
  s.Value(1), s.Value(1), Sound(s, 0x14);
  s.Value(0), s.Value(0), Sound(s, 0x15), s.Keep(0);  // playing at once
  s.Value(1), s.Value(0), Sound(s, 0x15), s.Keep(4);
  s.Value(0), s.Value(0), s.Text("se.kx"), Sound(s, 0x20);
  s.Value(0), s.Value(128), s.Value(64), Sound(s, 0x24), s.Keep(8);
  s.Value(0), s.Value(200), Sound(s, 0x18);  // a fade-in on the way
  WaitMs(s, 2500);  // the one-second music has looped twice, the quarter-second one ended
  s.Value(0), s.Value(kResults + 12), Sound(s, 0x15), s.Keep(16);
  s.Value(1), s.Value(0), Sound(s, 0x15), s.Keep(20);
  s.Value(0), s.Value(200), Sound(s, 0x19);
  WriteResults(s, 24);
  game.Write("launcher._vk", s.Image());
  std::vector<std::string> drivers = {"kve_no_such_driver"};
  // ALSA, which prints lines of its own when it finds no card, where there is none.
  if (!std::filesystem::exists("/dev/snd")) drivers.push_back("alsa");
  for (const std::string& driver : drivers) {
    SCOPED_TRACE(driver);
    const testing::EngineRun run = game.RunGame({{"SDL_AUDIODRIVER", driver}});
    ASSERT_FALSE(run.timed_out) << run.output;
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(game.ErrorReport(), "");
    const std::vector<std::uint32_t> words = ReadWords(game.path() / "result.bin");
    ASSERT_EQ(words.size(), 6u) << run.output;
    EXPECT_EQ(words[0], 1u);
    EXPECT_EQ(words[1], 1u);
    EXPECT_EQ(words[2], 250u);
    EXPECT_GE(words[3], 2u) << "loops counted";
    EXPECT_EQ(words[4], 1u);
    EXPECT_EQ(words[5], 0u) << "the sound that does not loop ended";
    const std::string line = "no sound device could be opened";
    const std::size_t at = run.output.find(line);
    EXPECT_NE(at, std::string::npos) << run.output;
    EXPECT_EQ(run.output.find(line, at + 1), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("ALSA"), std::string::npos) << run.output;
  }
}

}  // namespace
}  // namespace kve
