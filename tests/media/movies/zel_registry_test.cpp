// The ZEL movie registry on movies made by our own writers: registration and its refusals, second
// ids, every code of the frame decodes, the decoded pixels of whole and header-only movies (from a
// plain file and from an archive entry) at once and on the decoding thread, the decoder's
// waiting list, and decodes that unregistering and shutdown wait for.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "foundation/threads/worker_pool.h"
#include "graphics/graphic_mngr.h"
#include "graphics/movies/zel_first_generation.h"
#include "graphics/movies/zel_movie.h"
#include "media/movies/zel_registry.h"
#include "platform/system/thread.h"
#include "tests/foundation/file_services_test_support.h"
#include "tools/archive_writer.h"
#include "tools/zel_writer.h"

namespace kve {
namespace {

using Bytes = std::vector<std::uint8_t>;
using zel::kZelAlreadyDuplicated;
using zel::kZelFrameNotDecoded;
using zel::kZelNoSuchFrame;
using zel::kZelUnknownFormat;

constexpr std::uint32_t kWidth = 24;
constexpr std::uint32_t kHeight = 16;

// Frame i of a 32-bit picture sequence: a gradient that moves with i.
tools::MoviePicture Picture(std::uint32_t i) {
  tools::MoviePicture picture{kWidth, kHeight, 4, {}};
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      picture.pixels.push_back(static_cast<std::uint8_t>(x * 9 + i * 30));
      picture.pixels.push_back(static_cast<std::uint8_t>(y * 13));
      picture.pixels.push_back(static_cast<std::uint8_t>((x + y) * 5 + i));
      picture.pixels.push_back(0xFF);
    }
  }
  return picture;
}

Bytes FirstGenerationMovie(std::uint32_t frames) {
  std::vector<Bytes> bodies;
  Bytes previous;
  for (std::uint32_t i = 0; i < frames; ++i) {
    Bytes pixels = Picture(i).pixels;
    bodies.push_back(tools::EncodeFirstGenerationFrame(
        pixels, previous.empty() ? nullptr : previous.data(), kWidth, kHeight, 32));
    previous = pixels;
  }
  return tools::MakeZelFile(MakeZelHeader(kZelFirstGeneration, kWidth, kHeight, 32, 2, 7, frames),
                            {}, bodies);
}

Bytes DctMovie(std::uint32_t frames) {
  std::vector<Bytes> bodies;
  for (std::uint32_t i = 0; i < frames; ++i) {
    bodies.push_back(tools::EncodeDctMovieFrame(Picture(i), 90, kZelDct));
  }
  return tools::MakeZelFile(MakeZelHeader(kZelDct, kWidth, kHeight, 32, 2, 0x55, frames),
                            tools::QuantisationBlock(90), bodies);
}

// The header, the quantisation block and the frame table of a block-transform movie.
std::span<const std::uint8_t> HeaderPart(const Bytes& movie) {
  const std::uint64_t count = ReadZelHeader(movie)->frame_count;
  return std::span(movie).first(kZelDctFrameTableOffset + 4 * count);
}

class ZelRegistryTest : public testing::GameFolders {
 protected:
  void SetUp() override {
    GameFolders::SetUp();
    CreateEngineWorkerPool();
    manager_ = std::make_unique<DCGraphicMngr>();
    SetGraphicMngr(manager_.get());
    zel::InitZelRegistry(2);
    dct_ = DctMovie(3);
    first_ = FirstGenerationMovie(3);
  }
  void TearDown() override {
    platform::SetThreadStartLimitForTesting(std::nullopt);
    zel::ShutdownZelRegistry();
    SetGraphicMngr(nullptr);
    manager_.reset();
    DeleteEngineWorkerPool();
    GameFolders::TearDown();
  }

  std::uint32_t Register(std::span<const std::uint8_t> block,
                         const ZelFileSource* source = nullptr) {
    std::uint32_t id = 0;
    ZelMovieValues values;
    EXPECT_EQ(zel::RegisterZelMovie(&id, &values, block, source), kZelOk);
    return id;
  }

  void MakeBitmap(std::uint32_t number, std::uint32_t width = kWidth,
                  std::uint32_t height = kHeight, std::uint32_t format = 2) {
    ASSERT_EQ(
        manager_->CreateBitmap(static_cast<std::int32_t>(number), static_cast<std::int32_t>(width),
                               static_cast<std::int32_t>(height), format),
        1u);
  }

  Bytes Pixels(std::uint32_t number) {
    ImageDescriptor image;
    EXPECT_EQ(manager_->GetBitmapDescriptor(&image, static_cast<std::int32_t>(number)), 1u);
    Bytes pixels;
    for (std::uint32_t y = 0; y < image.height; ++y) {
      pixels.insert(pixels.end(), image.Row(y), image.Row(y) + image.width * 4);
    }
    return pixels;
  }

  // What the codec makes of frame i of the whole block-transform movie.
  Bytes DirectDct(std::uint32_t i) {
    Bytes pixels(kWidth * kHeight * 4, 0);
    ImageDescriptor target{pixels.data(), kWidth * 4, kWidth, kHeight, 2, 4};
    YCXJMovie2 context(nullptr);
    EXPECT_EQ(MovieFrameDecodeDct(context, target, dct_, i), 0u);
    return pixels;
  }

  // Runs a background decode to its end: the start's code and the decoded flag.
  std::pair<std::uint32_t, bool> DecodeInBackground(std::uint32_t bitmap, std::uint32_t movie,
                                                    std::uint32_t frame) {
    std::shared_ptr<ZelFrameJob> job;
    const std::uint32_t code = zel::StartZelFrameDecode(&job, bitmap, movie, frame);
    if (code != kZelOk) return {code, false};
    WaitFor(*job);
    return {code, job->decoded.load()};
  }

  static void WaitFor(const ZelFrameJob& job) {
    while (!job.finished.load(std::memory_order_acquire)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  std::unique_ptr<DCGraphicMngr> manager_;
  Bytes dct_;
  Bytes first_;
};

TEST_F(ZelRegistryTest, RegistrationChecksTheSignatureAndTheFrameTable) {
  Bytes bad_signature = dct_;
  bad_signature[3] ^= 1;
  const Bytes other_version = tools::MakeZelFile(MakeZelHeader(7, 4, 4, 32, 2, 0, 0), {}, {});
  struct Case {
    const char* name;
    std::span<const std::uint8_t> block;
    std::uint32_t code;
  };
  const Case cases[] = {
      {"bad signature", bad_signature, kZelNotAMovie},
      {"shorter than the header", std::span(dct_).first(40), kZelNotAMovie},
      {"block-transform table cut", std::span(dct_).first(kZelDctFrameTableOffset + 11),
       kZelNotAMovie},
      {"first-generation table cut", std::span(first_).first(kZelHeaderSize + 11), kZelNotAMovie},
      {"block-transform header part", HeaderPart(dct_), kZelOk},
      {"whole first generation", first_, kZelOk},
      {"another version", other_version, kZelOk},
  };
  std::uint32_t last = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint32_t id = 0;
    ZelMovieValues values;
    EXPECT_EQ(zel::RegisterZelMovie(&id, &values, c.block, nullptr), c.code);
    if (c.code != kZelOk) continue;
    EXPECT_EQ(id, last + 1);  // ids count up from 1
    last = id;
  }
  std::uint32_t id = 0;
  ZelMovieValues values;
  ASSERT_EQ(zel::RegisterZelMovie(&id, &values, dct_, nullptr), kZelOk);
  EXPECT_EQ(values.width, kWidth);
  EXPECT_EQ(values.height, kHeight);
  EXPECT_EQ(values.pixel_format, 2u);
  EXPECT_EQ(values.movie_value, 0x55u);
  EXPECT_EQ(values.frame_count, 3u);
}

TEST_F(ZelRegistryTest, DecodeCodesInTheirOrder) {
  const std::uint32_t dct = Register(dct_);
  const Bytes other =
      tools::MakeZelFile(MakeZelHeader(7, kWidth, kHeight, 32, 2, 0, 1), {}, {Bytes(4, 0)});
  const std::uint32_t unknown = Register(other);
  const Bytes damaged(first_.begin(), first_.end() - 6);  // the last frame loses its end
  const std::uint32_t cut = Register(damaged);
  const ZelFileSource missing{std::nullopt, "missing.zel", dct_.size()};
  const std::uint32_t unreadable = Register(HeaderPart(dct_), &missing);
  MakeBitmap(1);
  MakeBitmap(2, kWidth + 8, kHeight);
  MakeBitmap(3, kWidth, kHeight, 1);
  FillBitmap(1, 0x11223344);
  struct Case {
    const char* name;
    std::uint32_t bitmap;
    std::uint32_t movie;
    std::uint32_t frame;
    std::uint32_t code;
  };
  const Case cases[] = {
      {"unknown movie before all", 99, 999, 99, kZelNoSuchMovie},
      {"frame = count before the bitmap", 99, dct, 3, kZelNoSuchFrame},
      {"missing bitmap", 99, dct, 0, kZelNoSuchBitmap},
      {"another size", 2, dct, 0, kZelNoSuchBitmap},
      {"another format", 3, dct, 0, kZelNoSuchBitmap},
      {"unknown movie format", 1, unknown, 0, kZelUnknownFormat},
      {"damaged frame", 1, cut, 2, kZelFrameNotDecoded},
      {"unreadable frame", 1, unreadable, 1, kZelFrameNotDecoded},
  };
  const Bytes before = Pixels(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(zel::DecodeZelFrame(c.bitmap, c.movie, c.frame), c.code);
    if (c.code <= kZelNoSuchBitmap) {
      EXPECT_EQ(zel::CheckZelFrameDecode(c.bitmap, c.movie, c.frame), c.code);
    }
  }
  EXPECT_EQ(Pixels(1), before);  // the unreadable frame left the bitmap alone
  EXPECT_EQ(zel::UnregisterZelMovie(999), kZelNoSuchMovie);
  EXPECT_EQ(zel::CheckZelFrameDecode(1, dct, 2), kZelOk);
}

TEST_F(ZelRegistryTest, SecondIdsShareTheDataUntilTheLastGoes) {
  const std::uint32_t base = Register(dct_);
  MakeBitmap(1);
  std::uint32_t second = 0;
  ASSERT_EQ(zel::DuplicateZelMovie(&second, base), kZelOk);
  std::uint32_t third = 0;
  EXPECT_EQ(zel::DuplicateZelMovie(&third, base), kZelAlreadyDuplicated);
  EXPECT_EQ(zel::DuplicateZelMovie(&third, 999), kZelNoSuchMovie);
  // The base id goes: the second keeps the data, and can be duplicated again.
  ASSERT_EQ(zel::UnregisterZelMovie(base), kZelOk);
  EXPECT_EQ(zel::DecodeZelFrame(1, base, 0), kZelNoSuchMovie);
  ASSERT_EQ(zel::DecodeZelFrame(1, second, 1), kZelOk);
  EXPECT_EQ(Pixels(1), DirectDct(1));
  ASSERT_EQ(zel::DuplicateZelMovie(&third, second), kZelOk);
  // The other side: the second id goes, and the base can be duplicated again.
  ASSERT_EQ(zel::UnregisterZelMovie(third), kZelOk);
  std::uint32_t fourth = 0;
  ASSERT_EQ(zel::DuplicateZelMovie(&fourth, second), kZelOk);
  ASSERT_EQ(zel::UnregisterZelMovie(second), kZelOk);
  ASSERT_EQ(zel::DecodeZelFrame(1, fourth, 2), kZelOk);
  EXPECT_EQ(Pixels(1), DirectDct(2));
  // Freed once, with the last id (the leak checker sees any block left or freed twice).
  EXPECT_EQ(zel::UnregisterZelMovie(fourth), kZelOk);
  EXPECT_EQ(zel::UnregisterZelMovie(fourth), kZelNoSuchMovie);
}

TEST_F(ZelRegistryTest, FramesDecodeAtOnceAndInTheBackgroundFromEverySource) {
  data.Write("movie.zel", std::string(dct_.begin(), dct_.end()));
  tools::ArchiveWriter archive(tools::ArchiveFormat::kArc20);
  ASSERT_TRUE(archive.Add("packed.zel", dct_));
  ASSERT_TRUE(archive.WriteFile(data.EnginePath() + "movies.arc"));
  const ZelFileSource plain{std::nullopt, "movie.zel", dct_.size()};
  const ZelFileSource packed{std::string("movies.arc"), "packed.zel", dct_.size()};
  const std::uint32_t whole = Register(dct_);
  const std::uint32_t from_file = Register(HeaderPart(dct_), &plain);
  const std::uint32_t from_archive = Register(HeaderPart(dct_), &packed);
  const std::uint32_t first = Register(first_);
  MakeBitmap(1);
  for (const bool background : {false, true}) {
    for (std::uint32_t movie : {whole, from_file, from_archive}) {
      for (std::uint32_t frame : {2u, 0u}) {
        SCOPED_TRACE(::testing::Message() << background << " " << movie << " " << frame);
        FillBitmap(1, 0);
        if (background) {
          EXPECT_EQ(DecodeInBackground(1, movie, frame), std::make_pair(kZelOk, true));
        } else {
          EXPECT_EQ(zel::DecodeZelFrame(1, movie, frame), kZelOk);
        }
        EXPECT_EQ(Pixels(1), DirectDct(frame));
      }
    }
    // First-generation frames are exact; each delta frame builds on the frame before it.
    for (std::uint32_t frame : {0u, 1u, 2u}) {
      SCOPED_TRACE(frame);
      if (background) {
        EXPECT_EQ(DecodeInBackground(1, first, frame), std::make_pair(kZelOk, true));
      } else {
        EXPECT_EQ(zel::DecodeZelFrame(1, first, frame), kZelOk);
      }
      EXPECT_EQ(Pixels(1), Picture(frame).pixels);
    }
  }
}

// The frames' file stays open between decodes, but a file cut short or missing at first is
// looked up again at the next frame.
TEST_F(ZelRegistryTest, FramesFollowTheirFileWhenItIsCutOrAppears) {
  const ZelFileSource plain{std::nullopt, "movie.zel", dct_.size()};
  const std::uint32_t movie = Register(HeaderPart(dct_), &plain);
  MakeBitmap(1);
  FillBitmap(1, 0x01020304);
  const Bytes before = Pixels(1);
  EXPECT_EQ(zel::DecodeZelFrame(1, movie, 2), kZelFrameNotDecoded);
  EXPECT_EQ(DecodeInBackground(1, movie, 2), std::make_pair(kZelOk, false));
  EXPECT_EQ(Pixels(1), before);
  const std::string whole(dct_.begin(), dct_.end());
  data.Write("movie.zel", whole);
  ASSERT_EQ(zel::DecodeZelFrame(1, movie, 2), kZelOk);
  EXPECT_EQ(Pixels(1), DirectDct(2));
  // Cut in place before the last frame's end: that frame is not decoded, the others still are.
  data.Write("movie.zel", whole.substr(0, whole.size() - 8));
  FillBitmap(1, 0x01020304);
  EXPECT_EQ(zel::DecodeZelFrame(1, movie, 2), kZelFrameNotDecoded);
  EXPECT_EQ(DecodeInBackground(1, movie, 2), std::make_pair(kZelOk, false));
  EXPECT_EQ(Pixels(1), before);
  EXPECT_EQ(DecodeInBackground(1, movie, 0), std::make_pair(kZelOk, true));
  EXPECT_EQ(Pixels(1), DirectDct(0));
  data.Write("movie.zel", whole);
  EXPECT_EQ(zel::DecodeZelFrame(1, movie, 2), kZelOk);
  EXPECT_EQ(Pixels(1), DirectDct(2));
}

// A movie and its second id share the open frames file: a decode at once reads it while the
// decoding thread decodes a frame large enough to be still at work.
TEST_F(ZelRegistryTest, DecodesAtOnceAndInTheBackgroundShareTheFramesFile) {
  constexpr std::uint32_t kSide = 256;
  tools::MoviePicture picture{kSide, kSide, 4, {}};
  for (std::uint32_t i = 0; i < kSide * kSide * 4; ++i) {
    picture.pixels.push_back(static_cast<std::uint8_t>(i * 7 + i / 1031));
  }
  const Bytes frame = tools::EncodeDctMovieFrame(picture, 90, kZelDct);
  const Bytes big = tools::MakeZelFile(MakeZelHeader(kZelDct, kSide, kSide, 32, 2, 0, 2),
                                       tools::QuantisationBlock(90), {frame, frame});
  data.Write("big.zel", std::string(big.begin(), big.end()));
  const ZelFileSource plain{std::nullopt, "big.zel", big.size()};
  const std::uint32_t movie = Register(HeaderPart(big), &plain);
  std::uint32_t second = 0;
  ASSERT_EQ(zel::DuplicateZelMovie(&second, movie), kZelOk);
  MakeBitmap(1, kSide, kSide);
  MakeBitmap(2, kSide, kSide);
  for (std::uint32_t round = 0; round < 2; ++round) {
    std::shared_ptr<ZelFrameJob> job;
    ASSERT_EQ(zel::StartZelFrameDecode(&job, 1, movie, round), kZelOk);
    EXPECT_EQ(zel::DecodeZelFrame(2, second, 1 - round), kZelOk);
    WaitFor(*job);
    EXPECT_TRUE(job->decoded.load());
    EXPECT_EQ(Pixels(1), Pixels(2));
  }
}

TEST_F(ZelRegistryTest, BackgroundDecodesThatCannotDecodeSayNotDecoded) {
  const ZelFileSource missing{std::nullopt, "missing.zel", dct_.size()};
  const std::uint32_t unreadable = Register(HeaderPart(dct_), &missing);
  const std::uint32_t movie = Register(dct_);
  MakeBitmap(1);
  FillBitmap(1, 0x01020304);
  const Bytes before = Pixels(1);
  EXPECT_EQ(DecodeInBackground(1, unreadable, 0), std::make_pair(kZelOk, false));
  EXPECT_EQ(Pixels(1), before);
  EXPECT_EQ(DecodeInBackground(99, movie, 0).first, kZelNoSuchBitmap);
  EXPECT_EQ(DecodeInBackground(1, 999, 0).first, kZelNoSuchMovie);
  // Checked, then re-made smaller before the thread ran: nothing is written past its pixels.
  ASSERT_EQ(zel::CheckZelFrameDecode(1, movie, 0), kZelOk);
  MakeBitmap(1, 8, 8);
  FillBitmap(1, 0x01020304);
  const Bytes small = Pixels(1);
  EXPECT_EQ(DecodeInBackground(1, movie, 0), std::make_pair(kZelOk, false));
  EXPECT_EQ(Pixels(1), small);
  // A thread that cannot start gives the decoder back. The threads of the decodes above wait for
  // the next job, so only a restarted registry needs a new one.
  zel::ShutdownZelRegistry();
  zel::InitZelRegistry(2);
  const std::uint32_t again = Register(dct_);
  MakeBitmap(1);
  platform::SetThreadStartLimitForTesting(0);
  std::shared_ptr<ZelFrameJob> job;
  EXPECT_EQ(zel::StartZelFrameDecode(&job, 1, again, 0), kZelThreadNotStarted);
  EXPECT_EQ(zel::GetZelDecoderHolder(), 0u);
  platform::SetThreadStartLimitForTesting(std::nullopt);
  EXPECT_EQ(DecodeInBackground(1, again, 0), std::make_pair(kZelOk, true));
  // The thread that decoded it takes the next decode: no thread needs to start.
  platform::SetThreadStartLimitForTesting(0);
  EXPECT_EQ(DecodeInBackground(1, again, 1), std::make_pair(kZelOk, true));
  EXPECT_EQ(Pixels(1), DirectDct(1));
}

TEST_F(ZelRegistryTest, TheDecoderServesWaitingMoviesInOrderAndWithdrawnOnesBlockNothing) {
  const std::uint32_t a = Register(dct_);
  const std::uint32_t b = Register(dct_);
  const std::uint32_t c = Register(dct_);
  const std::uint32_t first = Register(first_);
  for (std::uint32_t bitmap : {1u, 2u, 3u, 4u}) MakeBitmap(bitmap);
  // A's thread waits for bitmap 1, which this thread holds, while A holds the decoder.
  ASSERT_EQ(manager_->LockBitmap(1), 1u);
  std::shared_ptr<ZelFrameJob> job_a;
  std::thread starter([&] { EXPECT_EQ(zel::StartZelFrameDecode(&job_a, 1, a, 0), kZelOk); });
  while (zel::GetZelDecoderHolder() != a) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::shared_ptr<ZelFrameJob> job;
  EXPECT_EQ(zel::StartZelFrameDecode(&job, 2, b, 0), kZelDecoderBusy);
  EXPECT_EQ(zel::StartZelFrameDecode(&job, 3, c, 0), kZelDecoderBusy);
  EXPECT_EQ(zel::StartZelFrameDecode(&job, 2, b, 0), kZelDecoderBusy);  // listed once
  // A first-generation movie needs no decoder.
  EXPECT_EQ(DecodeInBackground(4, first, 0), std::make_pair(kZelOk, true));
  manager_->UnlockBitmap(1);
  starter.join();
  WaitFor(*job_a);
  EXPECT_TRUE(job_a->decoded.load());
  // B is first in line: C waits for it.
  EXPECT_EQ(zel::StartZelFrameDecode(&job, 3, c, 0), kZelDecoderBusy);
  EXPECT_EQ(DecodeInBackground(2, b, 1), std::make_pair(kZelOk, true));
  EXPECT_EQ(Pixels(2), DirectDct(1));
  EXPECT_EQ(DecodeInBackground(3, c, 2), std::make_pair(kZelOk, true));
  EXPECT_EQ(Pixels(3), DirectDct(2));

  // A withdrawn movie and an unregistered one leave the line.
  ASSERT_EQ(manager_->LockBitmap(1), 1u);
  std::thread again([&] { EXPECT_EQ(zel::StartZelFrameDecode(&job_a, 1, a, 0), kZelOk); });
  while (zel::GetZelDecoderHolder() != a) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(zel::StartZelFrameDecode(&job, 2, b, 0), kZelDecoderBusy);
  EXPECT_EQ(zel::StartZelFrameDecode(&job, 3, c, 0), kZelDecoderBusy);
  zel::WithdrawZelFrameDecode(b);
  manager_->UnlockBitmap(1);
  again.join();
  WaitFor(*job_a);
  ASSERT_EQ(zel::UnregisterZelMovie(c), kZelOk);
  EXPECT_EQ(DecodeInBackground(2, a, 1), std::make_pair(kZelOk, true));
}

TEST_F(ZelRegistryTest, UnregisteringAndShutdownWaitForARunningDecode) {
  const std::uint32_t movie = Register(dct_);
  MakeBitmap(1);
  std::shared_ptr<ZelFrameJob> job;
  ASSERT_EQ(zel::StartZelFrameDecode(&job, 1, movie, 2), kZelOk);
  // The thread holds the movie from the start: unregistering returns once the frame is in.
  ASSERT_EQ(zel::UnregisterZelMovie(movie), kZelOk);
  EXPECT_EQ(Pixels(1), DirectDct(2));
  WaitFor(*job);

  const std::uint32_t next = Register(dct_);
  ASSERT_EQ(zel::StartZelFrameDecode(&job, 1, next, 1), kZelOk);
  zel::ShutdownZelRegistry();
  EXPECT_TRUE(job->finished.load());
  EXPECT_TRUE(job->decoded.load());
  EXPECT_EQ(Pixels(1), DirectDct(1));
  // Without a decoding pool no block-transform movie gets the decoder.
  std::uint32_t id = 0;
  ZelMovieValues values;
  ASSERT_EQ(zel::RegisterZelMovie(&id, &values, dct_, nullptr), kZelOk);
  EXPECT_EQ(zel::StartZelFrameDecode(&job, 1, id, 0), kZelDecoderBusy);
  zel::UnregisterAllZelMovies();
  zel::InitZelRegistry(2);
}

}  // namespace
}  // namespace kve
