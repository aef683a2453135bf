// The platform's movie decoder on movies our encoder writes: exact frames and sound in order
// from a file and from an archive slice, the distinct open failures, and the deinterlacing of
// interlaced pictures.
#include "platform/movies/movie_decoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "media/movies/yc_archive_stream.h"
#include "tests/media/movies/movie_fixtures.h"
#include "tests/support/temp_folder.h"

namespace kve {
namespace {

using movie_test::MovieSpec;
using movie_test::PixelColour;
using movie_test::WriteMovie;
using testing::TempFolder;

// Five frames at the default ten a second last 0.5 s. 0x123456 has three different bytes, so a
// swap of red and blue shows.
const std::vector<std::uint32_t> kColours = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xFFFFFF};

// Makes sound exactly as long as the picture: 8000 interleaved values are 4000 for each of two
// channels, 0.5 s at 8000 Hz. The writer then puts 1600 values after each of the five frames.
MovieSpec SolidWithSound() {
  MovieSpec spec;
  spec.colours = kColours;
  spec.sample_rate = 8000;
  spec.channels = 2;
  for (int i = 0; i < 8000 * 2 / 2; ++i) {
    // The ramp leaves the 16-bit range and wraps: i = 1426 gives 32762, and i = 1427 gives 32799,
    // stored as -32737.
    spec.sound.push_back(static_cast<std::int16_t>(i * 37 - 20000));
  }
  return spec;
}

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Every unit of the movie: the frames' colours and times, and all the sound.
struct Decoded {
  std::vector<std::uint32_t> colours;
  // In 100 ns units, one for each entry of colours.
  std::vector<std::int64_t> times;
  std::vector<std::int16_t> sound;
};

// Reads from the decoder's present position up to kEnd, so after a seek it returns only what is
// left. A unit that is neither the end nor video is taken as sound, and the chunks are joined, so
// their sizes do not matter to a comparison.
Decoded DecodeAll(platform::MovieDecoder& decoder) {
  Decoded out;
  platform::MovieVideoFrame frame;
  platform::MovieAudioChunk chunk;
  for (;;) {
    const platform::MovieUnit unit = decoder.Next(frame, chunk);
    if (unit == platform::MovieUnit::kEnd) return out;
    if (unit == platform::MovieUnit::kVideo) {
      // The first pixel stands for the whole frame, which must therefore not be empty; the loop
      // holds the other pixels to it. PixelColour leaves out the fourth byte.
      const std::uint32_t colour = PixelColour(frame.pixels.data());
      for (std::size_t i = 0; i < frame.pixels.size(); i += 4) {
        EXPECT_EQ(PixelColour(&frame.pixels[i]), colour) << "a solid frame";
      }
      out.colours.push_back(colour);
      out.times.push_back(frame.time);
    } else {
      out.sound.insert(out.sound.end(), chunk.samples.begin(), chunk.samples.end());
    }
  }
}

// Exact equality is possible because the spec keeps the default codecs, rawvideo and pcm_s16le,
// which store the values without loss.
TEST(MovieDecoder, DecodesFramesAndSoundExactlyInOrder) {
  TempFolder folder;
  const MovieSpec spec = SolidWithSound();
  const std::string path = (folder.path() / "solid.avi").string();
  WriteMovie(path, spec);
  platform::MovieOpenStatus status;
  std::unique_ptr<platform::MovieDecoder> decoder =
      platform::MovieDecoder::OpenPosixFile(path, {}, status);
  ASSERT_EQ(status, platform::MovieOpenStatus::kOk);
  const platform::MovieStreamInfo& info = decoder->Info();
  EXPECT_TRUE(info.has_video);
  EXPECT_EQ(info.width, 16);
  EXPECT_EQ(info.height, 8);
  EXPECT_EQ(info.frame_rate_numerator, 10u);
  EXPECT_EQ(info.frame_rate_denominator, 1u);
  EXPECT_TRUE(info.has_audio);
  EXPECT_EQ(info.sample_rate, 8000u);
  EXPECT_EQ(info.channels, 2u);
  EXPECT_TRUE(info.audio_unchanged);
  // Five frames of 0.1 s, in 100 ns units.
  EXPECT_EQ(info.duration, 5000000);
  EXPECT_TRUE(info.can_seek);
  const Decoded decoded = DecodeAll(*decoder);
  EXPECT_EQ(decoded.colours, kColours);
  EXPECT_EQ(decoded.times, (std::vector<std::int64_t>{0, 1000000, 2000000, 3000000, 4000000}));
  EXPECT_EQ(decoded.sound, spec.sound);

  // The decoder stands at the end here, so the seek has to go back. 3000000 is the time of the
  // fourth frame, which leaves two of the five.
  ASSERT_TRUE(decoder->Seek(3000000));
  EXPECT_EQ(DecodeAll(*decoder).colours, (std::vector<std::uint32_t>{0x123456, 0xFFFFFF}));
}

// The movie lies between 1000 and 777 foreign bytes, so a read that ignored the slice's start or
// length would meet bytes that are not the movie's.
TEST(MovieDecoder, ReadsAMovieFromAnArchiveSlice) {
  TempFolder folder;
  const std::string movie_path = (folder.path() / "solid.avi").string();
  WriteMovie(movie_path, SolidWithSound());
  const std::string movie = ReadAll(movie_path);
  const std::string before(1000, 'x');
  folder.Write("data.arc", before + movie + std::string(777, 'y'));

  YCArchiveStream* stream = nullptr;
  ASSERT_EQ(YCArchiveStream::Create(&stream), kStreamOk);
  const std::string arc = folder.EnginePath() + "data.arc";
  ASSERT_EQ(stream->Open(std::u16string(arc.begin(), arc.end()), u"solid.avi", 1000,
                         static_cast<std::int64_t>(movie.size())),
            kStreamOk);
  platform::MovieByteSource source;
  source.read = [stream](std::uint8_t* buffer, std::int64_t bytes) -> std::int64_t {
    std::uint32_t read = 0;
    return stream->Read(buffer, static_cast<std::uint32_t>(bytes), &read) == kStreamOk ? read : -1;
  };
  // Gives the new position, or -1 when the stream reports anything but kStreamOk.
  source.seek = [stream](std::int64_t offset) -> std::int64_t {
    std::uint64_t at = 0;
    return stream->Seek(offset, 0, &at) == kStreamOk ? static_cast<std::int64_t>(at) : -1;
  };
  // Holds a reference to movie, as the other two functions hold the bare stream pointer: both must
  // outlive every decoder opened on this source.
  source.size = [&movie] { return static_cast<std::int64_t>(movie.size()); };
  platform::MovieOpenStatus status;
  {
    // The inner scope destroys this decoder before the next one is opened, since all of them move
    // the one position of the same stream.
    std::unique_ptr<platform::MovieDecoder> decoder =
        platform::MovieDecoder::OpenSource(source, "solid.avi", {}, status);
    ASSERT_EQ(status, platform::MovieOpenStatus::kOk);
    EXPECT_EQ(DecodeAll(*decoder).colours, kColours);
  }
  // Demuxers tried in order: the first that takes it is used; none that takes it fails.
  const std::vector<std::string> wrong_then_right = {"wav", "avi"};
  // The decoder returned here is a temporary that is gone at the end of the statement, before the
  // source is used again.
  EXPECT_TRUE(platform::MovieDecoder::OpenSource(source, "x", wrong_then_right, status));
  const std::vector<std::string> wrong = {"wav"};
  EXPECT_FALSE(platform::MovieDecoder::OpenSource(source, "x", wrong, status));
  EXPECT_EQ(status, platform::MovieOpenStatus::kUnsupported);
  stream->Release();
}

// Each case stops at a different stage: no such file, a file no demuxer takes, and a readable
// subtitle file that has neither sound nor picture.
TEST(MovieDecoder, TellsTheReasonAMovieCannotBePlayed) {
  TempFolder folder;
  std::string junk(4096, '\0');
  // A fixed pattern rather than random bytes, so each run sees the same file. As 131 is odd, every
  // 256 bytes hold each byte value once.
  for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>(i * 131 + 7);
  folder.Write("junk.avi", junk);
  folder.Write("text.srt", "1\n00:00:00,000 --> 00:00:01,000\nonly words\n\n");
  struct Case {
    std::string name;
    platform::MovieOpenStatus status;
  };
  const Case cases[] = {
      {"missing.avi", platform::MovieOpenStatus::kNotFound},
      {"junk.avi", platform::MovieOpenStatus::kUnsupported},
      {"text.srt", platform::MovieOpenStatus::kNoAudioOrVideo},
  };
  for (const Case& c : cases) {
    // Starts as kOk, which no case expects, so an open that failed without setting the status
    // would be noticed.
    platform::MovieOpenStatus status = platform::MovieOpenStatus::kOk;
    EXPECT_FALSE(platform::MovieDecoder::OpenFile(folder.EnginePath() + c.name, {}, status));
    EXPECT_EQ(status, c.status) << c.name;
  }
}

TEST(MovieDecoder, DeinterlacesInterlacedPictures) {
  // Rows alternately white and black: one field white, the other black. The first frame of an
  // interlaced movie has no neighbour in time, so the deinterlacer builds its missing rows from
  // the rows of its field: neighbouring rows no longer differ by the full range. A progressive
  // movie of the same pictures keeps its stripes.
  for (const bool interlaced : {true, false}) {
    TempFolder folder;
    const std::string path = (folder.path() / "fields.mkv").string();
    MovieSpec spec;
    spec.width = 32;
    spec.height = 32;
    spec.video_codec = "libx264";
    spec.interlaced = interlaced;
    // Only the count matters, four frames: the striped writer ignores the colours.
    spec.colours = {0, 0, 0, 0};
    movie_test::WriteStripedMovie(path, spec);
    platform::MovieOpenStatus status;
    std::unique_ptr<platform::MovieDecoder> decoder =
        platform::MovieDecoder::OpenPosixFile(path, {}, status);
    ASSERT_EQ(status, platform::MovieOpenStatus::kOk);
    platform::MovieVideoFrame frame;
    platform::MovieAudioChunk chunk;
    std::vector<int> largest_steps;
    // The movie has no sound, so the first unit that is not video is the end.
    while (decoder->Next(frame, chunk) == platform::MovieUnit::kVideo) {
      int largest = 0;
      // Compares rows 4 to 27 with their neighbours, leaving out four rows at the top and at the
      // bottom. One byte of the pixel in column 16 is enough, because the stripes are grey values
      // with equal channels.
      for (int y = 4; y + 1 < 28; ++y) {
        const int a = frame.pixels[(static_cast<std::size_t>(y) * 32 + 16) * 4];
        const int b = frame.pixels[(static_cast<std::size_t>(y + 1) * 32 + 16) * 4];
        largest = std::max(largest, std::abs(a - b));
      }
      largest_steps.push_back(largest);
    }
    // Guards the index below, and also holds the decoder to one picture out for each picture in,
    // not one for each field.
    ASSERT_EQ(largest_steps.size(), 4u) << interlaced;
    if (interlaced) {
      // Untouched stripes differ by about 255. The bounds of 64 and 192 leave room for what the
      // codec and the colour conversion change.
      EXPECT_LT(largest_steps[0], 64);
    } else {
      EXPECT_GT(largest_steps[0], 192);
    }
  }
}

}  // namespace
}  // namespace kve
