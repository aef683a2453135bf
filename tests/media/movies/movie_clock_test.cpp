// A movie graph on the clock a test moves (the playback program's seam): once the sessions have
// caught up with the clock, the renderer has had exactly the frames whose time the clock has
// reached, and the end is reported at the last frame's time, however late the session's threads
// ran.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/movies/dc_movie_graph.h"
#include "platform/files/path.h"
#include "platform/movies/movie_session.h"
#include "tests/media/movies/movie_fixtures.h"
#include "tests/support/temp_folder.h"

namespace kve {
namespace {

constexpr std::int64_t kMillisecond = 10000;  // in the movie clock's 100 ns units

// The colour of each frame it was given, in order (on the session's pacing thread).
class RecordingRenderer final : public DCVideoRenderer {
 public:
  HResult DoRenderSample(const VideoSample* sample) override {
    std::lock_guard guard(lock_);
    colours_.push_back(movie_test::PixelColour(sample->buffer));
    return kHrOk;
  }
  std::vector<std::uint32_t> Colours() {
    std::lock_guard guard(lock_);
    return colours_;
  }

 private:
  std::mutex lock_;
  std::vector<std::uint32_t> colours_;
};

TEST(MovieClockTest, CaughtUpSessionsHaveShownTheFramesTheClockReachedAndEndedOnTime) {
  const std::vector<std::uint32_t> colours = {0x100000, 0x200000, 0x300000, 0x400000, 0x500000};
  testing::TempFolder folder;
  movie_test::MovieSpec spec;
  spec.colours = colours;  // ten frames a second
  spec.pixel_format = "bgra";
  const std::string path = (folder.path() / "clip.avi").string();
  movie_test::WriteMovie(path, spec);

  std::atomic<std::int64_t> now{0};
  platform::SetMovieTimeSourceForTesting([&now] { return now.load(); });
  MovieGraph graph;
  auto recording = std::make_unique<RecordingRenderer>();
  RecordingRenderer& renderer = *recording;
  graph.AddRenderer(std::move(recording));
  const std::string engine_path = platform::PosixToEnginePath(path);
  const HResult rendered = graph.RenderFile(std::u16string(engine_path.begin(), engine_path.end()));
  // The session keeps the clock it was made with.
  platform::SetMovieTimeSourceForTesting(nullptr);
  ASSERT_EQ(rendered, kHrOk);
  ASSERT_EQ(graph.Run(), kHrOk);

  // Steps of 30 ms, which fall before, on and after the frames' times (every 100 ms).
  for (std::int64_t ms = 0; ms <= 600; ms += 30) {
    SCOPED_TRACE("at " + std::to_string(ms) + " ms");
    now = ms * kMillisecond;
    platform::CatchUpMovieSessionsForTesting();
    const std::size_t due = std::min<std::size_t>(colours.size(), ms / 100 + 1);
    EXPECT_EQ(renderer.Colours(),
              std::vector<std::uint32_t>(colours.begin(), colours.begin() + due));
    // The end comes with the last frame, at 400 ms.
    std::int32_t code = 0;
    if (ms >= 400 && ms - 30 < 400) {
      EXPECT_TRUE(graph.GetEvent(&code)) << "no end";
      EXPECT_EQ(code, kEventComplete);
    } else {
      EXPECT_FALSE(graph.GetEvent(&code)) << "an end too early or twice";
    }
  }
}

}  // namespace
}  // namespace kve
