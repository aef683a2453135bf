// The ZEL movie procedures and the movie play procedure against recording movie services: what
// they load and register, what they write to script memory and push, how they wait, and what
// they answer while no movie subsystem is registered.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "foundation/loader/background_loader.h"
#include "foundation/saves/save_data_area.h"
#include "graphics/movies/movie_service_hooks.h"
#include "graphics/movies/zel_header.h"
#include "graphics/procedures/movie_procedure.h"
#include "graphics/procedures/zel_procedures.h"
#include "interpreter/run/script_exit.h"
#include "interpreter/services/service_hooks.h"
#include "interpreter/vm/vm_thread.h"
#include "tests/foundation/file_services_test_support.h"
#include "tools/zel_writer.h"

namespace kve {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Script addresses handed to the load procedures, which here equal offsets into the save data
// area. The id takes one word, the values five, from 0x110 up to 0x124.
constexpr std::uint32_t kIdAt = 0x100;
constexpr std::uint32_t kValuesAt = 0x110;

// Copied rather than read through a cast pointer, so the offset needs no alignment.
std::uint32_t WordAt(std::uint32_t offset) {
  std::uint32_t word;
  std::memcpy(&word, GetSaveDataArea().data() + offset, 4);
  return word;
}

// Frame bodies grow by a byte each (5, 6 and so on), so no two frames have the same size.
// First-generation movies are written without a quantisation block.
Bytes Movie(std::uint32_t version, std::uint32_t frames) {
  std::vector<Bytes> bodies;
  for (std::uint32_t i = 0; i < frames; ++i) bodies.push_back(Bytes(5 + i, 0x40));
  return tools::MakeZelFile(MakeZelHeader(version, 16, 8, 32, 2, 0x55, frames),
                            version == kZelFirstGeneration ? Bytes{} : tools::QuantisationBlock(50),
                            bodies);
}

// Stands in for the movie subsystem: the hooks record their arguments and answer what a test has
// set in the members below, so no real decoder or player runs.
class MovieProceduresTest : public testing::GameFolders {
 protected:
  void SetUp() override {
    GameFolders::SetUp();
    // The work buffers outlive a single test, so they are allocated once and cleared each time. A
    // word that is still 0 afterwards was not written.
    if (GetSaveDataArea().empty()) AllocateWorkBuffers();
    ClearSaveDataArea();
    head_ = new CThread(nullptr, 0, 0, 0, false, 0);
    thread_ = CreateScriptThread(head_, 64, 0x1000, 0x1000);
    SetMessageBoxHandler([this](std::string_view text, std::string_view, std::uint32_t) {
      box_ = text;
      return 1;
    });
    movie_ = Movie(kZelDct, 2);
    data.Write("movie.zel", std::string(movie_.begin(), movie_.end()));
    MovieServiceHooks hooks;
    // The block is copied because the span need not stay valid after the call. The id and the
    // values are filled in even when the answer is an error, so a test can tell whether the
    // procedure passes them on to the script regardless.
    hooks.register_zel_movie = [this](std::uint32_t* id, ZelMovieValues* values,
                                      std::span<const std::uint8_t> block,
                                      const ZelFileSource* source) {
      registered_.assign(block.begin(), block.end());
      source_ = source != nullptr ? std::optional<ZelFileSource>(*source) : std::nullopt;
      *id = 7;
      *values = {16, 8, 2, 0x55, 2};
      return register_result_;
    };
    // Takes one prepared answer per call; a test must queue as many as the procedure will ask for,
    // since reading the front of an empty deque is undefined. The job is handed over only with
    // kZelOk.
    hooks.start_zel_frame_decode = [this](std::shared_ptr<ZelFrameJob>* job, std::uint32_t bitmap,
                                          std::uint32_t movie, std::uint32_t frame) {
      starts_.push_back({bitmap, movie, frame});
      const std::uint32_t code = start_results_.front();
      start_results_.pop_front();
      if (code == kZelOk) *job = job_;
      return code;
    };
    hooks.withdraw_zel_frame_decode = [this](std::uint32_t movie) { withdrawn_.push_back(movie); };
    // Joins the arguments into one string, with "-" for a null archive, so an empty string means
    // the player was not called.
    hooks.play_movie_by_mf = [this](const char* archive, const char* file, std::uint32_t volume) {
      played_ = (archive != nullptr ? std::string(archive) : "-") + ":" + file + ":" +
                std::to_string(volume);
      return play_result_;
    };
    // One prepared status is used up per poll, so an empty deque afterwards shows how often the
    // procedure asked.
    hooks.get_movie_player_open_status = [this] {
      const std::uint32_t status = open_statuses_.front();
      open_statuses_.pop_front();
      return status;
    };
    SetMovieServiceHooks(std::move(hooks));
    ASSERT_TRUE(StartLoaderThread());
  }
  void TearDown() override {
    StopLoaderThread();
    // The hooks and the message handler capture this fixture, so both are taken out before it goes
    // away.
    SetMovieServiceHooks({});
    SetMessageBoxHandler(nullptr);
    head_->DeleteFollowingThreads();
    delete head_;
    GameFolders::TearDown();
  }

  // Steps until done and deletes the procedure; what it pushed.
  std::vector<std::uint32_t> Finish(std::unique_ptr<CProcedure> procedure) {
    // Only values above this mark belong to the procedure; popping stops there, so whatever was on
    // the stack before stays.
    const std::uint32_t before = thread_->GetEvaluationIndex();
    std::int32_t result = 0;
    while ((result = procedure->Step()) == 0) {
    }
    EXPECT_EQ(result, 1);
    procedure.reset();
    EXPECT_EQ(GetThreadedProcedureCount(), 0u);
    // Values come off the stack last first; inserting each at the front restores the order in
    // which they were pushed.
    std::vector<std::uint32_t> pushed;
    while (thread_->GetEvaluationIndex() > before) pushed.insert(pushed.begin(), thread_->Pop());
    return pushed;
  }

  std::vector<std::uint32_t> LoadWhole(const char* file) {
    return Finish(std::make_unique<DCProcLoadTalvenMV>(
        thread_, MovieResultPointers{kIdAt, kValuesAt}, nullptr, file));
  }
  std::vector<std::uint32_t> LoadHeader(const char* file) {
    return Finish(std::make_unique<DCProcLoadZELHeader>(
        thread_, MovieResultPointers{kIdAt, kValuesAt}, nullptr, file));
  }
  // Decodes frame 1 of movie 7 into bitmap 3.
  std::vector<std::uint32_t> Decode() {
    return Finish(std::make_unique<DCProcDecodeZEL>(thread_, 3, 7, 1));
  }
  std::vector<std::uint32_t> Play(const char* archive, const char* file) {
    return Finish(std::make_unique<DCProcPlayMovieByMF>(thread_, archive, file, 100));
  }

  struct Start {
    std::uint32_t bitmap;
    std::uint32_t movie;
    std::uint32_t frame;
  };

  CThread* head_ = nullptr;
  CThread* thread_ = nullptr;
  std::string box_;
  Bytes movie_;
  Bytes registered_;
  std::optional<ZelFileSource> source_;
  std::uint32_t register_result_ = kZelOk;
  std::deque<std::uint32_t> start_results_;
  std::vector<Start> starts_;
  // Shared with the procedure under test: a test sets its flags by hand where a decoder thread
  // would do so.
  std::shared_ptr<ZelFrameJob> job_ = std::make_shared<ZelFrameJob>();
  std::vector<std::uint32_t> withdrawn_;
  std::string played_;
  std::uint32_t play_result_ = 0;
  std::deque<std::uint32_t> open_statuses_;
};

TEST_F(MovieProceduresTest, WholeMoviesAreRegisteredFromMemory) {
  EXPECT_EQ(LoadWhole("MOVIE.ZEL"), std::vector<std::uint32_t>{0});
  EXPECT_EQ(registered_, movie_);
  // A movie held whole in memory is registered without a file to read frames from.
  EXPECT_FALSE(source_);
  EXPECT_EQ(WordAt(kIdAt), 7u);
  const std::vector<std::uint32_t> values = {WordAt(kValuesAt), WordAt(kValuesAt + 4),
                                             WordAt(kValuesAt + 8), WordAt(kValuesAt + 12),
                                             WordAt(kValuesAt + 16)};
  EXPECT_EQ(values, (std::vector<std::uint32_t>{16, 8, 2, 0x55, 2}));

  // Cleared so that the zero id checked after the failures below proves that none of them wrote
  // one.
  ClearSaveDataArea();
  registered_.clear();
  EXPECT_EQ(LoadWhole("missing.zel"), std::vector<std::uint32_t>{1});
  EXPECT_TRUE(registered_.empty());
  // Running out of memory pushes 1, the same as a missing file, while data that is no movie pushes
  // 2.
  register_result_ = kZelNoMemory;
  EXPECT_EQ(LoadWhole("movie.zel"), std::vector<std::uint32_t>{1});
  register_result_ = kZelNotAMovie;
  EXPECT_EQ(LoadWhole("movie.zel"), std::vector<std::uint32_t>{2});
  EXPECT_EQ(WordAt(kIdAt), 0u);
  // With no subsystem registered the script gets the same 2 as for data that is no movie.
  SetMovieServiceHooks({});
  EXPECT_EQ(LoadWhole("movie.zel"), std::vector<std::uint32_t>{2});
}

TEST_F(MovieProceduresTest, HeadersAreRegisteredWithTheirFile) {
  EXPECT_EQ(LoadHeader("movie.zel"), std::vector<std::uint32_t>{0});
  // Only the front of the file is handed over: 64 bytes of header, 128 of quantisation and four
  // for each of the two frames, 200 in all.
  EXPECT_EQ(registered_, Bytes(movie_.begin(), movie_.begin() + 64 + 128 + 2 * 4));
  ASSERT_TRUE(source_);
  EXPECT_FALSE(source_->archive);
  EXPECT_EQ(source_->file, "movie.zel");
  // The size is that of the whole file, although only its front was registered.
  EXPECT_EQ(source_->file_size, movie_.size());
  EXPECT_EQ(WordAt(kIdAt), 7u);

  const Bytes first = Movie(kZelFirstGeneration, 2);
  data.Write("first.zel", std::string(first.begin(), first.end()));
  // Cut at 100 bytes: the 64-byte header is complete, but what follows it is not.
  data.Write("short.zel", std::string(movie_.begin(), movie_.begin() + 100));
  // Longer than a header, so it is the content and not the length that gets it refused.
  data.Write("text.zel", std::string(80, 'x'));
  // A frame count far beyond what the file holds.
  std::string huge(movie_.begin(), movie_.end());
  huge[43] = 0x40;
  data.Write("huge.zel", huge);
  registered_.clear();
  // A null or empty name pushes 1 and everything wrong with the file itself 2. A missing file is
  // therefore 2 here, but 1 when whole movies are loaded.
  const std::vector<std::pair<const char*, std::uint32_t>> cases = {
      {nullptr, 1},     {"", 1},         {"missing.zel", 2},
      {"short.zel", 2}, {"text.zel", 2}, {"first.zel", 2}};
  for (const auto& [file, result] : cases) {
    SCOPED_TRACE(file != nullptr ? file : "null");
    EXPECT_EQ(LoadHeader(file), std::vector<std::uint32_t>{result});
  }
  EXPECT_TRUE(registered_.empty());
  register_result_ = kZelNotAMovie;
  EXPECT_EQ(LoadHeader("movie.zel"), std::vector<std::uint32_t>{2});
}

TEST_F(MovieProceduresTest, FrameDecodesWaitForTheDecoder) {
  // Two busy answers and then the decoder: the first three of the five steps ask for a start, the
  // last two only wait for the job. That is why three starts are recorded.
  start_results_ = {kZelDecoderBusy, kZelDecoderBusy, kZelOk};
  auto procedure = std::make_unique<DCProcDecodeZEL>(thread_, 3, 7, 1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(procedure->Step(), 0);
  ASSERT_EQ(starts_.size(), 3u);
  EXPECT_EQ(starts_[2].bitmap, 3u);
  EXPECT_EQ(starts_[2].movie, 7u);
  EXPECT_EQ(starts_[2].frame, 1u);
  job_->decoded = true;
  job_->finished = true;
  EXPECT_EQ(Finish(std::move(procedure)), std::vector<std::uint32_t>{0});
  EXPECT_TRUE(withdrawn_.empty());  // it had the decoder
  // A procedure that ends while its movie waits for the decoder takes the movie out of the line.
  start_results_ = {kZelDecoderBusy};
  auto waiting = std::make_unique<DCProcDecodeZEL>(thread_, 4, 9, 0);
  EXPECT_EQ(waiting->Step(), 0);
  waiting.reset();
  EXPECT_EQ(withdrawn_, std::vector<std::uint32_t>{9});

  // Finished but not decoded, which is how a failed frame looks: a start that went well then
  // pushes 8.
  job_ = std::make_shared<ZelFrameJob>();
  job_->finished = true;
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> cases = {
      {kZelOk, 8}, {kZelNoSuchMovie, 3}, {kZelNoSuchBitmap, 5}};
  for (const auto& [start, result] : cases) {
    start_results_ = {start};
    EXPECT_EQ(Decode(), std::vector<std::uint32_t>{result});
  }
  // This code is not pushed for the script; Step itself answers -1. Finish expects 1, so the
  // procedure is stepped directly.
  start_results_ = {0x80000001};
  EXPECT_EQ(std::make_unique<DCProcDecodeZEL>(thread_, 3, 7, 1)->Step(), -1);
  start_results_ = {kZelThreadNotStarted};
  EXPECT_THROW(std::make_unique<DCProcDecodeZEL>(thread_, 3, 7, 1)->Step(), FatalScriptExit);
  EXPECT_NE(box_.find("タルヴェンムービーデコーディング用スレッドの作成に失敗しました"),
            std::string::npos);
  EXPECT_EQ(GetThreadedProcedureCount(), 0u);
  SetMovieServiceHooks({});
  // Without a subsystem the answer is the same 3 as for an unknown movie.
  EXPECT_EQ(Decode(), std::vector<std::uint32_t>{3});
}

TEST_F(MovieProceduresTest, MoviesPlayOnceOpened) {
  // Two polls find the player not yet open and the third ends the wait, using up the list.
  open_statuses_ = {0, 0, kMoviePlayerOpened};
  EXPECT_EQ(Play("movies.arc", "opening.mp4"), std::vector<std::uint32_t>{0});
  EXPECT_EQ(played_, "movies.arc:opening.mp4:100");
  EXPECT_TRUE(open_statuses_.empty());
  // A player that is already gone ends the wait as well, and still counts as success.
  open_statuses_ = {kMovieNoPlayer};
  EXPECT_EQ(Play(nullptr, "ended.mp4"), std::vector<std::uint32_t>{0});
  played_.clear();
  // Pushes -3, the value for a file that is not found, without calling the player: played_ stays
  // empty.
  EXPECT_EQ(Play(nullptr, nullptr), std::vector<std::uint32_t>{0xFFFFFFFD});
  EXPECT_EQ(played_, "");
  // No open status is queued for these, so a failed start has to end the procedure before it
  // polls. The script stack holds unsigned words, hence the cast: -1 is popped as 0xFFFFFFFF.
  const std::vector<std::pair<std::uint32_t, std::int32_t>> cases = {
      {kMoviePlayerNotCreated, -1}, {kMovieFileNotFound, -3}, {kMovieSliceNotOpened, -4}};
  for (const auto& [code, result] : cases) {
    play_result_ = code;
    EXPECT_EQ(Play(nullptr, "movie.mp4"),
              std::vector<std::uint32_t>{static_cast<std::uint32_t>(result)});
  }
  SetMovieServiceHooks({});
  EXPECT_EQ(Play(nullptr, "movie.mp4"), std::vector<std::uint32_t>{0xFFFFFFFF});
}

}  // namespace
}  // namespace kve
