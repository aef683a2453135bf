// The movie renderer on the movie graph, with movies our encoder writes, in an offscreen window
// that receives the graph's notify messages: the slice kinds the demuxers read and the one they
// do not, the RGB kinds passed to the bitmap unchanged, the renderer's flags and codes, its event
// ids, and the bitmap-movie registry again with real movies.
#include "media/movies/dc_graph_movie_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "graphics/bitmap_read_scope.h"
#include "graphics/graphic_mngr.h"
#include "media/movies/bitmap_movies.h"
#include "media/wavelib/src/ds_speaker_model.h"
#include "media/wavelib/src/ds_static_speaker.h"
#include "platform/presentation/presenter.h"
#include "shell/main_window.h"
#include "shell/shell_services.h"
#include "tests/media/movies/movie_fixtures.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace kve {
namespace {

using movie_test::MovieSpec;
using movie_test::WriteMovie;

// Counts frame events per bitmap: the first event value is the key and other codes are dropped.
// The mutex guards the map, so an event may be posted on one thread while a test reads the count
// on another.
class FrameEvents final : public ShellServices {
 public:
  void PostScriptEvent(std::uint32_t code, std::uint64_t a, std::uint64_t) override {
    std::lock_guard lock(mutex);
    if (code == kBitmapMovieFrameEvent) ++frames[a];
  }
  std::uint32_t Frames(std::uint64_t bitmap) {
    std::lock_guard lock(mutex);
    // A bitmap with no event yet gets an entry of 0, so a test may ask before the first frame.
    return frames[bitmap];
  }
  std::mutex mutex;
  std::map<std::uint64_t, std::uint32_t> frames;
};

// One colour entry is one frame, so the frame count sets the length: at 25 frames a second each
// lasts 40 ms, and Spec(50) gives the 2000 ms that later tests compare with.
MovieSpec Spec(std::uint32_t frames, std::uint32_t colour = 0x808080) {
  MovieSpec spec;
  spec.width = 32;
  spec.height = 16;
  spec.rate = 25;
  spec.colours.assign(frames, colour);
  return spec;
}

// Call it once the colours and rate are final, as the sound's length is worked out from them. Six
// frames at rate 25 give 6 * 44100 / 25 = 10584 samples a channel, times 2 channels = 21168
// values.
void AddSound(MovieSpec& spec) {
  spec.sample_rate = 44100;
  spec.channels = 2;
  spec.sound.assign(static_cast<std::size_t>(spec.colours.size()) * 44100 / spec.rate * 2, 1000);
}

// Sets up the global services that the registry and the renderer work with, and takes them down
// again. Tests either play through the registry, with PlayMovieIntoBitmap and StartBitmapMovie, or
// open a DCGraphMovieRenderer of their own. In the second case the test itself calls
// ProcessEvents, since no registry record exists for that renderer.
class GraphMovieRenderer : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both driver variables have to be set before InitVideo, because SDL picks its driver when it
    // is initialised.
    environment_.Set("SDL_VIDEODRIVER", "offscreen");
    environment_.Set("SDL_AUDIODRIVER", "dummy");
    ASSERT_TRUE(platform::InitVideo());
    window_ = platform::CreateTopWindow("movie", 0, 0, 64, 48);
    ASSERT_NE(window_, 0u);
    // Drops what creating the window may have queued, so the first Pump starts with an empty
    // queue.
    platform::ClearMessageQueue();
    SetGraphicMngr(&manager_);
    manager_.SetMovieLinks(&GetBitmapMovieLinks());
    InitBitmapMovieRegistry(window_, kBitmapMovieMessage);
    SetShellServices(&events_);
    InstallGraphMovieRenderer();
  }
  void TearDown() override {
    // The movies go first, while the manager, the services and the window they use are still in
    // place. The Pump further down takes out messages already posted before the window is
    // destroyed.
    DestroyAllBitmapMovies();
    InitBitmapMovieRegistry(0, 0);
    SetMovieRendererFactory(nullptr);
    SetShellServices(nullptr);
    SetGraphicMngr(nullptr);
    Pump();
    platform::DestroyTopWindow(window_);
    platform::QuitVideo();
  }

  // The movie's engine path.
  std::string Movie(const std::string& name, const MovieSpec& spec) {
    WriteMovie((folder_.path() / name).string(), spec);
    // Joined with no separator between, so the engine path has to end in one.
    return folder_.EnginePath() + name;
  }

  // The movie after 777 bytes of something else in one file: its offset and length.
  std::string Slice(const std::string& name, const MovieSpec& spec, std::uint64_t* length) {
    // The plain copy stays in the folder beside the slice: the MP4 test plays it whole, and the
    // damaged-slice test reads its bytes.
    WriteMovie((folder_.path() / ("plain-" + name)).string(), spec);
    std::ifstream in(folder_.path() / ("plain-" + name), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    *length = bytes.size();
    std::ofstream out(folder_.path() / name, std::ios::binary);
    // Foreign bytes stand on both sides, so a reader that ignores the offset or runs past the
    // length meets data that is not the movie. A movie of 1000 bytes gives a file of 2077, with
    // the movie at 777 to 1776.
    out << std::string(kSliceOffset, '\x47') << bytes << std::string(300, '\x11');
    return folder_.EnginePath() + name;
  }

  // Hands the notify messages to the registry; the event ids they carried.
  std::vector<std::int64_t> Pump() {
    std::vector<std::int64_t> ids;
    platform::WindowMessage message;
    while (platform::PeekWindowMessage(message)) {
      // Other window messages are taken off the queue and dropped. The ids keep their order of
      // arrival.
      if (message.message == kBitmapMovieMessage) {
        ids.push_back(message.lparam);
        HandleMovieGraphEvent(message.lparam);
      }
    }
    return ids;
  }

  // Pumps until the condition holds. The number of rounds is limited and each wait has a bound, so
  // a condition that never comes true returns false and does not hang the test.
  bool PumpUntil(const std::function<bool()>& condition, std::vector<std::int64_t>* ids = nullptr) {
    for (int i = 0; i < 1500; ++i) {
      for (std::int64_t id : Pump()) {
        // Stored before the condition is tested, so a condition that looks at the same list sees
        // this round's ids.
        if (ids != nullptr) ids->push_back(id);
      }
      if (condition()) return true;
      platform::WaitForWindowMessage(5);
    }
    return condition();
  }

  DCGraphMovieRenderer* Renderer(std::uint32_t bitmap) {
    // The cast holds because SetUp installs the graph renderer as the factory, so the registry's
    // records are of this class. Call it only while the bitmap has a movie: it goes from the
    // slot's link to the record.
    return static_cast<DCGraphMovieRenderer*>(
        FindMovieRecord(manager_.GetSlot(static_cast<std::int32_t>(bitmap))->movie_link));
  }

  // Read as drawing reads, so never while a frame is being copied in.
  std::uint32_t Pixel(std::uint32_t bitmap, int x, int y) {
    const BitmapReadScope reading;
    ImageDescriptor d;
    EXPECT_EQ(manager_.GetBitmapDescriptor(&d, static_cast<std::int32_t>(bitmap)), 1u);
    std::uint32_t value = 0;
    // Four bytes a pixel are assumed: x = 31 lies 124 bytes into its row. The mask below drops the
    // fourth byte, so the result compares directly with a spec's colour.
    std::memcpy(&value, d.Row(static_cast<std::uint32_t>(y)) + x * 4, 4);
    return value & 0xFFFFFF;
  }

  // Shared by Slice and the calls that open its files. The value is odd, so the movie starts on no
  // even boundary in the file.
  static constexpr std::uint64_t kSliceOffset = 777;
  testing::ScopedEnvironment environment_;
  testing::TempFolder folder_;
  platform::WindowId window_ = 0;
  DCGraphicMngr manager_;
  FrameEvents events_;
};

// Compares the three colour bytes one by one and ignores the top byte; the tolerance itself still
// passes. 0x2080C0 and 0x2890B0 differ by 8, 16 and 16, so they are near at 24 but not at 15.
bool Near(std::uint32_t a, std::uint32_t b, int tolerance) {
  for (int shift : {0, 8, 16}) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

TEST_F(GraphMovieRenderer, SlicesOfEachDemuxersKindPlayAndAnMp4SliceLeavesNothing) {
  const struct {
    const char* name;
    const char* video;
    const char* audio;  // null: no sound
  } kinds[] = {
      {"program.mpg", "mpeg1video", "mp2"},   {"program-silent.mpg", "mpeg1video", nullptr},
      {"video.m1v", "mpeg1video", nullptr},   {"mjpeg.avi", "mjpeg", "pcm_s16le"},
      {"mjpeg-silent.avi", "mjpeg", nullptr}, {"wmv.asf", "wmv2", "wmav2"},
      {"wmv-silent.asf", "wmv2", nullptr},
  };
  // Each kind gets a bitmap number of its own, so its frame count starts at 0 and is not met by an
  // earlier movie's events.
  std::uint32_t bitmap = 10;
  for (const auto& kind : kinds) {
    MovieSpec spec = Spec(6, 0x2080C0);
    spec.video_codec = kind.video;
    if (kind.audio != nullptr) {
      spec.audio_codec = kind.audio;
      AddSound(spec);
    }
    std::uint64_t length = 0;
    const std::string path = Slice(kind.name, spec, &length);
    ASSERT_EQ(PlayMovieIntoBitmap(bitmap, path, kSliceOffset, length, false, 128), kBitmapMovieOk)
        << kind.name;
    EXPECT_EQ(Renderer(bitmap)->GetGraph()->HasAudio(), false) << kind.name;  // no sound device
    ASSERT_EQ(StartBitmapMovie(nullptr, bitmap), kBitmapMovieOk) << kind.name;
    ASSERT_TRUE(PumpUntil([&] { return events_.Frames(bitmap) >= 2; })) << kind.name;
    // The middle pixel of a 32 by 16 frame. These codecs are lossy, so the colour is only required
    // to be near.
    EXPECT_TRUE(Near(Pixel(bitmap, 16, 8), 0x2080C0, 24))
        << kind.name << " " << std::hex << Pixel(bitmap, 16, 8);
    ++bitmap;
  }

  MovieSpec mp4 = Spec(6, 0x2080C0);
  mp4.video_codec = "libx264";
  std::uint64_t length = 0;
  const std::string sliced = Slice("h264.mp4", mp4, &length);
  EXPECT_EQ(PlayMovieIntoBitmap(bitmap, sliced, kSliceOffset, length, false, 128),
            kBitmapMovieFailed);
  // A failed open leaves the slot as if nothing had been tried: no bitmap and no movie link. The
  // same number is therefore used again below.
  EXPECT_FALSE(manager_.GetSlot(static_cast<std::int32_t>(bitmap))->owner);
  EXPECT_EQ(manager_.GetSlot(static_cast<std::int32_t>(bitmap))->movie_link, 0xFFFFFFFFu);

  // The same movie bytes, opened as a whole file with offset and length 0. That it plays shows the
  // refusal above comes from the slice and not from the codec.
  const std::string plain = folder_.EnginePath() + "plain-h264.mp4";
  ASSERT_EQ(PlayMovieIntoBitmap(bitmap, plain, 0, 0, false, 128), kBitmapMovieOk);
  ASSERT_EQ(StartBitmapMovie(nullptr, bitmap), kBitmapMovieOk);
  ASSERT_TRUE(PumpUntil([&] { return events_.Frames(bitmap) >= 2; }));
  EXPECT_TRUE(Near(Pixel(bitmap, 16, 8), 0x2080C0, 24));

  EXPECT_EQ(PlayMovieIntoBitmap(bitmap, folder_.EnginePath() + "missing.avi", 0, 0, false, 128),
            kBitmapMovieNotFound);
}

TEST_F(GraphMovieRenderer, RawFramesOfEachRgbKindReachTheBitmapUnchanged) {
  const struct {
    const char* format;
    VideoPixelKind kind;
    std::uint32_t colour;  // exact in every kind
  } kinds[] = {
      {"bgr0", VideoPixelKind::kRgb32, 0xFF0000},
      {"bgr24", VideoPixelKind::kRgb24, 0x00FF00},
      {"rgb555le", VideoPixelKind::kRgb555, 0x0000FF},
      {"rgb565le", VideoPixelKind::kRgb565, 0xFFFFFF},
  };
  std::uint32_t bitmap = 20;
  for (const auto& kind : kinds) {
    // Channels are all 0 or 255, which survive the narrow kinds: white in 565 is 31, 63, 31 and
    // comes back as 0xFFFFFF. A middle value would be rounded, and the exact comparison below
    // would fail.
    MovieSpec spec = Spec(3, kind.colour);
    spec.pixel_format = kind.format;
    const std::string path = Movie(std::string(kind.format) + ".nut", spec);
    ASSERT_EQ(PlayMovieIntoBitmap(bitmap, path, 0, 0, false, 128), kBitmapMovieOk) << kind.format;
    EXPECT_EQ(Renderer(bitmap)->GetGraph()->GetRenderer()->GetPixelKind(), kind.kind)
        << kind.format;
    ImageDescriptor d;
    // The bitmap already exists before Start, with the same format for all four source kinds.
    ASSERT_EQ(manager_.GetBitmapDescriptor(&d, static_cast<std::int32_t>(bitmap)), 1u);
    EXPECT_EQ(d.width, 32u);
    EXPECT_EQ(d.height, 16u);
    EXPECT_EQ(d.format, 1u);
    ASSERT_EQ(StartBitmapMovie(nullptr, bitmap), kBitmapMovieOk);
    ASSERT_TRUE(PumpUntil([&] { return events_.Frames(bitmap) >= 1; })) << kind.format;
    // The first and the last pixel: a wrong row length or row order in the copy would have to get
    // both right to go unseen.
    EXPECT_EQ(Pixel(bitmap, 0, 0), kind.colour) << kind.format;
    EXPECT_EQ(Pixel(bitmap, 31, 15), kind.colour) << kind.format;
    ++bitmap;
  }
}

TEST_F(GraphMovieRenderer, FlagsAndCodes) {
  const std::string path = Movie("flags.avi", Spec(50));
  // Opened directly with an empty callback, so no frame events are counted. Before Open there is
  // no graph, and Start and SuspendGraph both fail.
  DCGraphMovieRenderer renderer;
  EXPECT_EQ(renderer.Start(nullptr), DCGraphMovieRenderer::kFailed);
  EXPECT_EQ(renderer.SuspendGraph(), DCGraphMovieRenderer::kFailed);
  ASSERT_EQ(renderer.Open(&manager_, 3, {}, path, 0, 0, false, 64), 0u);
  MovieGraph* graph = renderer.GetGraph();
  EXPECT_EQ(renderer.Pause(1), DCGraphMovieRenderer::kNotStarted);

  // Started while suspended: the graph runs only once resumed.
  ASSERT_EQ(renderer.SuspendGraph(), 0u);
  EXPECT_EQ(renderer.SuspendGraph(), DCGraphMovieRenderer::kAlreadySuspended);
  std::uint32_t remaining = 0;
  ASSERT_EQ(renderer.Start(&remaining), 0u);
  // 50 frames of 40 ms: nothing has played yet, so the whole length remains.
  EXPECT_EQ(remaining, 2000u);
  EXPECT_TRUE(renderer.IsStarted());
  EXPECT_EQ(graph->GetState(), MovieGraphState::kStopped);
  renderer.Resume();
  EXPECT_FALSE(renderer.IsSuspended());
  EXPECT_EQ(graph->GetState(), MovieGraphState::kRunning);

  // Pause(1) twice, Pause(0) once: running again.
  const struct {
    std::uint32_t flag;
    bool paused;
    MovieGraphState state;
  } pauses[] = {{1, true, MovieGraphState::kPaused},
                {1, true, MovieGraphState::kPaused},
                {0, false, MovieGraphState::kRunning},
                {0, false, MovieGraphState::kRunning}};
  // Pause sets a state and does not count calls, and repeating a state is still a success.
  for (const auto& step : pauses) {
    EXPECT_EQ(renderer.Pause(step.flag), 0u);
    EXPECT_EQ(renderer.IsPaused(), step.paused) << step.flag;
    EXPECT_EQ(graph->GetState(), step.state) << step.flag;
  }
  // Suspended while paused by the script: the graph stays paused and so does Resume.
  ASSERT_EQ(renderer.Pause(1), 0u);
  ASSERT_EQ(renderer.SuspendGraph(), 0u);
  renderer.Resume();
  EXPECT_EQ(graph->GetState(), MovieGraphState::kPaused);
  // Running again, as the wait after Seek needs the position to move on.
  ASSERT_EQ(renderer.Pause(0), 0u);

  // Volumes: above 128 refused; without sound nothing to set.
  EXPECT_EQ(renderer.SetVolume(129), DCGraphMovieRenderer::kVolumeRefused);
  for (std::uint32_t volume : {0u, 64u, 128u}) EXPECT_EQ(renderer.SetVolume(volume), 0u);

  EXPECT_EQ(renderer.Seek(500), 0u);
  std::uint32_t position = 0;
  // The upper bound tells a seek to 500 ms from a movie that is simply near its end at 2000.
  ASSERT_TRUE(PumpUntil(
      [&] { return renderer.GetPosition(&position) == 0 && position >= 500 && position < 1500; }));
  std::uint32_t frame = 0;
  ASSERT_TRUE(renderer.GetCurrentFrame(&frame));
  // 500 / 40 is 12 whole frames. The movie runs on between the two calls, so a later frame is also
  // right.
  EXPECT_GE(frame, 12u);  // 25 frames a second

  // Seek(-1) without looping: the end, and the end event clears the started flag. The event is
  // queued before its notify message is posted: both are waited for.
  std::vector<std::int64_t> ids;
  ASSERT_EQ(renderer.Seek(0xFFFFFFFF), 0u);
  ASSERT_TRUE(PumpUntil(
      [&] {
        renderer.ProcessEvents();
        return !renderer.IsStarted() && !ids.empty();
      },
      &ids));
  EXPECT_FALSE(renderer.IsPlaying());
  ASSERT_FALSE(ids.empty());
  for (std::int64_t id : ids) EXPECT_EQ(id, renderer.GetEventId());
  ASSERT_EQ(renderer.GetPosition(&position), 0u);
  EXPECT_EQ(position, 2000u);
}

TEST_F(GraphMovieRenderer, ALoopingMovieAtItsEndIsRewoundAndPlaysOn) {
  const std::string path = Movie("loop.avi", Spec(50));
  DCGraphMovieRenderer renderer;
  ASSERT_EQ(renderer.Open(&manager_, 4, {}, path, 0, 0, true, 128), 0u);
  ASSERT_EQ(renderer.Start(nullptr), 0u);
  // Wait for a real frame first, so the seek to the end acts on a movie that is already playing.
  ASSERT_TRUE(PumpUntil([&] { return renderer.GetDeliveredFrames() >= 1; }));
  ASSERT_EQ(renderer.Seek(0xFFFFFFFF), 0u);
  std::uint32_t position = 0;
  std::vector<std::int64_t> ids;
  ASSERT_TRUE(PumpUntil(
      [&] { return !ids.empty() && renderer.GetPosition(&position) == 0 && position == 2000; },
      &ids));
  EXPECT_TRUE(renderer.IsPlaying());
  // Taken before the rewind. At the end no more frames come, so three further ones show that the
  // movie plays again from an earlier place.
  const std::uint32_t delivered = renderer.GetDeliveredFrames();
  renderer.RewindIfLooping();
  ASSERT_TRUE(PumpUntil([&] { return renderer.GetDeliveredFrames() > delivered + 2; }));
  ASSERT_EQ(renderer.GetPosition(&position), 0u);
  EXPECT_LT(position, 2000u);
  EXPECT_TRUE(renderer.IsStarted());
  EXPECT_TRUE(renderer.IsPlaying());
}

TEST_F(GraphMovieRenderer, EachOpenTakesTheNextEventIdAndEachEndPostsIt) {
  const std::string path = Movie("short.avi", Spec(3));
  DCGraphMovieRenderer first;
  DCGraphMovieRenderer second;
  EXPECT_EQ(first.GetEventId(), -1);
  // A failed Open takes no id and leaves the renderer fit for another Open, which the next lines
  // rely on.
  EXPECT_EQ(first.Open(&manager_, 5, {}, folder_.EnginePath() + "none.avi", 0, 0, false, 0),
            DCGraphMovieRenderer::kNotRendered);
  EXPECT_EQ(first.GetEventId(), -1);
  ASSERT_EQ(first.Open(&manager_, 5, {}, path, 0, 0, false, 0), 0u);
  ASSERT_EQ(second.Open(&manager_, 6, {}, path, 0, 0, false, 0), 0u);
  EXPECT_EQ(second.GetEventId(), first.GetEventId() + 1);
  ASSERT_EQ(first.Start(nullptr), 0u);
  ASSERT_EQ(second.Start(nullptr), 0u);
  std::vector<std::int64_t> ids;
  ASSERT_TRUE(PumpUntil(
      [&] {
        first.ProcessEvents();
        second.ProcessEvents();
        return !first.IsStarted() && !second.IsStarted();
      },
      &ids));
  // The two movies may end in either order. Comparing the whole list also shows that each posted
  // its id exactly once.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::int64_t>{first.GetEventId(), second.GetEventId()}));
  EXPECT_EQ(first.GetDeliveredFrames(), 3u);
  EXPECT_EQ(second.GetDeliveredFrames(), 3u);
}

TEST_F(GraphMovieRenderer, VolumeOfAMovieWithSound) {
  // Declared before the renderer, so it is destroyed after it and the device outlasts the movie's
  // sound.
  wavelib::CDSStaticSpeaker speaker;  // opens the sound library's device
  ASSERT_NE(wavelib::CDSSpeakerModel::GetAudioDevice(), nullptr);
  MovieSpec spec = Spec(10);
  AddSound(spec);
  const std::string path = Movie("sound.avi", spec);
  DCGraphMovieRenderer renderer;
  ASSERT_EQ(renderer.Open(&manager_, 7, {}, path, 0, 0, false, 64), 0u);
  ASSERT_TRUE(renderer.GetGraph()->HasAudio());
  for (std::uint32_t volume : {0u, 1u, 64u, 128u}) EXPECT_EQ(renderer.SetVolume(volume), 0u);
  EXPECT_EQ(renderer.SetVolume(129), DCGraphMovieRenderer::kVolumeRefused);
  // The graph has a scale of its own, from -10000 to 0, unlike the renderer's 0 to 128. The values
  // one step outside each end are refused.
  EXPECT_EQ(renderer.GetGraph()->PutVolume(-10001), kHrInvalidArgument);
  EXPECT_EQ(renderer.GetGraph()->PutVolume(1), kHrInvalidArgument);
  EXPECT_EQ(renderer.GetGraph()->PutVolume(-2400), kHrOk);
}

// Random bytes and cut movies as slices: each either fails to open or plays to its end.
TEST_F(GraphMovieRenderer, DamagedSlicesFailOrPlayWithoutHarm) {
  std::uint64_t length = 0;
  MovieSpec spec = Spec(4);
  spec.video_codec = "mpeg1video";
  Slice("whole.mpg", spec, &length);  // writes the plain movie beside the slice
  std::ifstream in(folder_.path() / "plain-whole.mpg", std::ios::binary);
  const std::string movie((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A fixed seed gives the same bytes on every run, so a failing round can be repeated. The
  // unsigned product wraps, and the top byte is used because the low bits of such a generator
  // repeat quickly.
  std::uint32_t seed = 12345;
  std::uint32_t bitmap = 40;
  for (int i = 0; i < 16; ++i) {
    std::string bytes;
    if (i % 2 == 0) {
      bytes.resize(64 + 97 * static_cast<std::size_t>(i));
      for (char& c : bytes) {
        seed = seed * 1103515245 + 12345;
        c = static_cast<char>(seed >> 24);
      }
    } else {
      // Odd rounds keep i sixteenths of the movie, from 1/16 to 15/16. The first 40 bytes stay
      // whole and then every 211th byte is changed, so the damage lies behind an intact beginning.
      bytes = movie.substr(0, movie.size() * static_cast<std::size_t>(i) / 16);
      for (std::size_t at = 40; at < bytes.size(); at += 211) bytes[at] ^= 0x5A;
    }
    const std::string name = "damaged" + std::to_string(i) + ".bin";
    {
      // The inner block closes the stream, so all bytes are in the file before the movie is
      // opened.
      std::ofstream out(folder_.path() / name, std::ios::binary);
      out << std::string(kSliceOffset, 'k') << bytes;
    }
    const std::uint32_t result = PlayMovieIntoBitmap(bitmap, folder_.EnginePath() + name,
                                                     kSliceOffset, bytes.size(), false, 128);
    if (result != kBitmapMovieOk) {
      EXPECT_EQ(result, kBitmapMovieFailed) << i;
      // The bitmap number is not advanced, as a failed open leaves it free for the next round.
      continue;
    }
    ASSERT_EQ(StartBitmapMovie(nullptr, bitmap), kBitmapMovieOk) << i;
    PumpUntil([&] {
      StopFinishedBitmapMovies();
      return manager_.GetSlot(static_cast<std::int32_t>(bitmap))->movie_link == 0xFFFFFFFF;
    });
    // Called whether or not the wait saw the movie end, so none is left running into the next
    // round.
    StopBitmapMovie(&manager_, bitmap);
    ++bitmap;
  }
}

// The registry with real movies: a frame event per frame with each bitmap, a movie that ended is
// stopped with its last frame kept.
TEST_F(GraphMovieRenderer, TheRegistryPostsEachFrameAndStopsEndedMovies) {
  const std::string path = Movie("registry.avi", Spec(5));
  ASSERT_EQ(PlayMovieIntoBitmap(30, path, 0, 0, false, 128), kBitmapMovieOk);
  ASSERT_EQ(PlayMovieIntoBitmap(31, path, 0, 0, false, 128), kBitmapMovieOk);
  std::uint32_t frame = 0;
  ASSERT_TRUE(GetBitmapMovieFrame(&frame, 30));
  // Before Start there is no current frame, and the call still succeeds with this value.
  EXPECT_EQ(frame, 0xFFFFFFFFu);
  ASSERT_EQ(StartBitmapMovie(nullptr, 30), kBitmapMovieOk);
  ASSERT_EQ(StartBitmapMovie(nullptr, 31), kBitmapMovieOk);
  ASSERT_TRUE(PumpUntil([&] {
    StopFinishedBitmapMovies();
    return manager_.GetSlot(30)->movie_link == 0xFFFFFFFF &&
           manager_.GetSlot(31)->movie_link == 0xFFFFFFFF;
  }));
  // The counts are exact: two movies from one file each post their five frames under their own
  // bitmap's number.
  EXPECT_EQ(events_.Frames(30), 5u);
  EXPECT_EQ(events_.Frames(31), 5u);
  ASSERT_TRUE(GetBitmapMovieFrame(&frame, 30));
  // The position is still known after the stop: 200 ms / 40 ms = 5, one past the last frame's
  // index of 4.
  EXPECT_EQ(frame, 5u);  // the end position over the frame time
  EXPECT_EQ(Pixel(30, 3, 3), 0x808080u);
  EXPECT_EQ(PauseBitmapMovie(30, 1), kBitmapMovieNone);
}

}  // namespace
}  // namespace kve
