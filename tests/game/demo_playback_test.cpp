// The bundled demo game played on the disk driver: what the output file holds is the demo's
// music, sample for sample, until its effect sound joins in.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/engine_game.h"

namespace kve {
namespace {

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(DemoPlaybackTest, TheOutputHoldsTheDemosMusic) {
  const std::filesystem::path demo = KVE_DEMO_DIR;
  testing::GameFolder game;
  for (const char* name : {"launcher._vk", "bgm.kx", "se.kx"}) {
    game.Write(name, ReadBytes(demo / name));
  }
  const std::filesystem::path disk = game.path() / "played.raw";
  const testing::EngineRun run =
      game.RunGame({{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", disk.string()}});
  ASSERT_FALSE(run.timed_out) << run.output;
  ASSERT_EQ(game.ErrorReport(), "");

  // The music's PCM follows its 64-byte header: stereo 16-bit frames.
  const std::string music = ReadBytes(demo / "bgm.kx").substr(64);
  std::vector<std::int16_t> frames(music.size() / 2);
  std::memcpy(frames.data(), music.data(), 2 * frames.size());
  const std::string bytes = ReadBytes(disk);
  std::vector<float> played(bytes.size() / sizeof(float));
  std::memcpy(played.data(), bytes.data(), sizeof(float) * played.size());
  // The music starts from silence: line its first sound up with the output's.
  std::size_t lead = 0;
  while (lead < frames.size() && frames[lead] == 0) ++lead;
  std::size_t first = 0;
  while (first < played.size() && played[first] == 0.0f) ++first;
  ASSERT_GE(first, lead);
  first -= lead;
  // The effect starts half a second after the music; the first 0.4 s are the music alone.
  const std::size_t compared = 2 * 17640;
  ASSERT_GE(played.size(), first + compared) << "the music was not heard";
  for (std::size_t i = 0; i < compared; ++i) {
    ASSERT_EQ(played[first + i], frames[i] / 32768.0f) << i;
  }
}

}  // namespace
}  // namespace kve
