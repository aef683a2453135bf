// ZEL movie files of both generations, made by our writers: the header checks and sizes, the
// frame index, block-transform frames decoded from the whole file or read by themselves, and
// first-generation key and delta frames with their refusals.
#include "graphics/movies/zel_movie.h"

#include <gtest/gtest.h>

#include <cstring>

#include "graphics/movies/zel_first_generation.h"
#include "tests/graphics/codec/codec_test_support.h"

namespace kve {
namespace {

using namespace testing_codec;

TEST(ZelMovieTest, HeaderChecksAndSizes) {
  ZelHeader header = MakeZelHeader(kZelDct, 8, 8, 32, 2, 7, 3);
  EXPECT_EQ(MovieHeaderCheck(header), kMovieHeaderOk);
  header.version = kZelDctWithoutModeWord;
  EXPECT_EQ(MovieHeaderCheck(header), kMovieHeaderOk);
  header.version = 0x10002;
  EXPECT_EQ(MovieHeaderCheck(header), kMovieOtherVersion);
  header.version = kZelFirstGeneration;
  EXPECT_EQ(MovieHeaderCheck(header), kMovieOtherVersion);
  // The signature is checked before the version.
  header.signature[3] = 'm';
  EXPECT_EQ(MovieHeaderCheck(header), kMovieWrongSignature);
  header.frame_count = 0x40000000;
  EXPECT_EQ(MovieHeaderSize(header), 128 + 4 * std::uint64_t{0x40000000});

  Bytes bytes(64);
  WriteZelHeader(bytes.data(), MakeZelHeader(kZelDct, 640, 480, 24, 1, 0x1234, 9));
  const std::optional<ZelHeader> read = ReadZelHeader(bytes);
  ASSERT_TRUE(read);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data())), "XJ_Movie_______");
  EXPECT_EQ(read->movie_value, 0x1234u);
  EXPECT_EQ(read->frame_count, 9u);
  EXPECT_FALSE(ReadZelHeader(std::span(bytes).first(63)));
}

TEST(ZelMovieTest, FramePositions) {
  const ZelHeader header = MakeZelHeader(kZelDct, 8, 8, 24, 1, 0, 3);
  Bytes table(12);
  WriteU32Le(table.data(), 200);
  WriteU32Le(table.data() + 4, 250);
  WriteU32Le(table.data() + 8, 300);
  MovieFrameSpan span;
  EXPECT_EQ(MovieFramePosition(&span, header, table, 420, 1), 1u);
  EXPECT_EQ(span.offset, 250u);
  EXPECT_EQ(span.size, 50u);
  // The last frame runs to the end of the file.
  EXPECT_EQ(MovieFramePosition(&span, header, table, 420, 2), 1u);
  EXPECT_EQ(span.size, 120u);
  EXPECT_EQ(MovieFramePosition(&span, header, table, 420, 3), 0u);
  // An offset past the file, a frame ending before it starts, a table too short.
  EXPECT_EQ(MovieFramePosition(&span, header, table, 280, 2), 0u);
  WriteU32Le(table.data() + 4, 190);
  EXPECT_EQ(MovieFramePosition(&span, header, table, 420, 0), 0u);
  EXPECT_EQ(MovieFramePosition(&span, header, std::span(table).first(8), 420, 0), 0u);
}

TEST(ZelMovieTest, BlockTransformMoviesOfBothLayouts) {
  const tools::MoviePicture pictures[] = {Gradient(24, 16, 4), Gradient(24, 16, 4)};
  tools::MoviePicture third = Gradient(24, 16, 4);
  for (std::uint8_t& byte : third.pixels) byte = static_cast<std::uint8_t>(255 - byte);
  for (const std::uint32_t version : {kZelDctWithoutModeWord, kZelDct}) {
    std::vector<Bytes> frames;
    for (const tools::MoviePicture& p : {pictures[0], pictures[1], third}) {
      frames.push_back(tools::EncodeDctMovieFrame(p, 80, version));
    }
    const ZelHeader header = MakeZelHeader(version, 24, 16, 32, 2, 5, 0);
    const Bytes file = tools::MakeZelFile(header, tools::QuantisationBlock(80), frames);
    YCXJMovie2 context(nullptr);
    TestImage target(24, 16, kPixel32);
    // The last frame, which runs to the end of the file.
    ASSERT_EQ(MovieFrameDecodeDct(context, target.view, file, 2), kDctOk);
    EXPECT_EQ(target.bytes, Decode(frames[2], FrameHeader(24, 16, 32, version), 80).bytes);
    EXPECT_TRUE(Compare(third, target).alpha_exact);
    EXPECT_EQ(MovieFrameDecodeDct(context, target.view, file, 3), kMovieNoSuchFrame);

    // The same frame read by itself.
    TestImage alone(24, 16, kPixel32);
    const std::optional<ZelHeader> read = ReadZelHeader(file);
    MovieFrameSpan span;
    ASSERT_EQ(MovieFramePosition(&span, *read, std::span(file).subspan(kZelDctFrameTableOffset),
                                 file.size(), 2),
              1u);
    ASSERT_EQ(DecodeDctFrameData(context, alone.view, *read, file.data() + kZelHeaderSize,
                                 std::span(file).subspan(span.offset, span.size)),
              kDctOk);
    EXPECT_EQ(alone.bytes, target.bytes);
  }
}

TEST(ZelMovieTest, DamagedBlockTransformMoviesAreRefused) {
  const Bytes frame = tools::EncodeDctMovieFrame(Gradient(8, 8, 3), 80, kZelDct);
  const Bytes file = tools::MakeZelFile(MakeZelHeader(kZelDct, 8, 8, 24, 1, 0, 0),
                                        tools::QuantisationBlock(80), {frame, frame});
  YCXJMovie2 context(nullptr);
  TestImage target(8, 8, kPixel32);
  Bytes other = file;
  WriteU32Le(other.data() + 16, 0x10002);
  EXPECT_EQ(MovieFrameDecodeDct(context, target.view, other, 0), kMovieOtherVersion);
  other[1] = 'j';
  EXPECT_EQ(MovieFrameDecodeDct(context, target.view, other, 0), kMovieWrongSignature);
  EXPECT_EQ(DecodeDctFrameData(context, target.view, *ReadZelHeader(other),
                               file.data() + kZelHeaderSize, frame),
            kMovieWrongSignature);
  // The frame table cut off, offsets out of order or past the file.
  EXPECT_EQ(MovieFrameDecodeDct(context, target.view, std::span(file).first(195), 0), kDctDamaged);
  other = file;
  WriteU32Le(other.data() + 196, 10);
  EXPECT_EQ(MovieFrameDecodeDct(context, target.view, other, 0), kDctDamaged);
  WriteU32Le(other.data() + 196, 0xFFFFFF);
  EXPECT_EQ(MovieFrameDecodeDct(context, target.view, other, 1), kDctDamaged);
  EXPECT_EQ(MovieFrameDecodeDct(context, target.view, file, 1), kDctOk);
}

// First-generation movies: frames of 4-byte pixels as the decoder delivers them.
class FirstGenerationTest : public ::testing::Test {
 protected:
  static Bytes Frame(std::uint32_t width, std::uint32_t height, std::uint32_t bits,
                     std::uint32_t seed) {
    Bytes frame(std::size_t{width} * height * 4);
    for (std::size_t i = 0; i < frame.size(); ++i) {
      frame[i] = bits == 24 && i % 4 == 3 ? 0 : static_cast<std::uint8_t>(i * 31 + seed * 7);
    }
    return frame;
  }

  static Bytes Movie(std::uint32_t width, std::uint32_t height, std::uint32_t bits,
                     const std::vector<Bytes>& frames) {
    std::vector<Bytes> coded;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      coded.push_back(tools::EncodeFirstGenerationFrame(
          frames[i], i == 0 ? nullptr : frames[i - 1].data(), width, height, bits));
    }
    return tools::MakeZelFile(MakeZelHeader(kZelFirstGeneration, width, height, bits, 2, 0, 0), {},
                              coded);
  }

  static Bytes Pixels(const TestImage& image) {
    Bytes pixels;
    for (std::uint32_t y = 0; y < image.view.height; ++y) {
      pixels.insert(pixels.end(), image.view.Row(y), image.view.Row(y) + 4 * image.view.width);
    }
    return pixels;
  }
};

TEST_F(FirstGenerationTest, KeyAndDeltaFramesRoundTrip) {
  for (const std::uint32_t bits : {24u, 32u}) {
    std::vector<Bytes> frames = {Frame(13, 11, bits, 1)};
    // Frame 1: one pixel transparent, one a copy of its left neighbour, one of its upper one, a
    // changed pixel, and blocks left as they were.
    Bytes next = frames[0];
    std::memset(next.data() + (2 * 13 + 3) * 4, 0, 4);
    std::memcpy(next.data() + (9 * 13 + 10) * 4, frames[0].data() + (9 * 13 + 9) * 4, 4);
    std::memcpy(next.data() + (10 * 13 + 12) * 4, frames[0].data() + (9 * 13 + 12) * 4, 4);
    next[(5 * 13 + 5) * 4] ^= 0x40;
    frames.push_back(next);
    frames.push_back(next);  // nothing changes
    const Bytes movie = Movie(13, 11, bits, frames);
    TestImage target(13, 11, kPixel32);
    for (std::uint32_t i = 0; i < 3; ++i) {
      ASSERT_EQ(MovieFrameDecodeV1(target.view, movie, i), 1u) << bits << " " << i;
      EXPECT_EQ(Pixels(target), frames[i]) << bits << " " << i;
    }
    EXPECT_TRUE(target.PaddingIntact());
    EXPECT_EQ(MovieFrameDecodeV1(target.view, movie, 3), 0u);
  }
}

TEST_F(FirstGenerationTest, KeyFrameRowsArePaddedToFourBytes) {
  // Width 3 at 24 bits: 9 bytes a row and 3 of padding, which the decoder skips.
  Bytes unpacked(12 * 2, 0);
  for (std::size_t i = 0; i < unpacked.size(); ++i) unpacked[i] = i % 12 >= 9 ? 0xEE : 1;
  const Bytes movie = tools::MakeZelFile(MakeZelHeader(kZelFirstGeneration, 3, 2, 24, 1, 0, 0), {},
                                         {tools::PackFirstGenerationData(unpacked)});
  TestImage target(3, 2, kPixel32);
  ASSERT_EQ(MovieFrameDecodeV1(target.view, movie, 0), 1u);
  // Each channel adds 1 to its prediction: the left, the upper, or their mean.
  EXPECT_EQ(target.Get(0, 0), 0x00010101u);
  EXPECT_EQ(target.Get(1, 0), 0x00020202u);
  EXPECT_EQ(target.Get(2, 0), 0x00030303u);
  EXPECT_EQ(target.Get(0, 1), 0x00020202u);
  EXPECT_EQ(target.Get(1, 1), 0x00030303u);  // (2 + 2) / 2 + 1
}

TEST_F(FirstGenerationTest, CopiesReadThePreviousFrame) {
  Bytes first(16 * 8 * 4, 0);
  for (std::size_t i = 0; i < first.size(); i += 4)
    first[i] = static_cast<std::uint8_t>(10 + i / 4);
  // Pixel (1, 0) becomes what (0, 0) was, while (0, 0) itself changes: the copy must read the
  // previous frame.
  Bytes second = first;
  second[4] = first[0];
  second[0] = 99;
  const Bytes movie = Movie(16, 8, 32, {first, second});
  TestImage target(16, 8, kPixel32);
  ASSERT_EQ(MovieFrameDecodeV1(target.view, movie, 0), 1u);
  ASSERT_EQ(MovieFrameDecodeV1(target.view, movie, 1), 1u);
  EXPECT_EQ(target.Get(1, 0), 10u);
  EXPECT_EQ(target.Get(0, 0), 99u);
  // Transparent pixels are black with alpha 0.
  Bytes third = second;
  std::memset(third.data() + 4 * 20, 0, 4);
  const Bytes again = Movie(16, 8, 32, {first, second, third});
  ASSERT_EQ(MovieFrameDecodeV1(target.view, again, 2), 1u);
  EXPECT_EQ(target.Get(4, 1), 0u);
}

TEST_F(FirstGenerationTest, RefusedFramesLeaveTheTarget) {
  // A delta frame whose first pixel copies from x = -1.
  Bytes unpacked = {0x01};
  unpacked.insert(unpacked.end(), 8, 0x00);
  unpacked.insert(unpacked.end(), {0xFF, 0x00});
  unpacked.insert(unpacked.end(), 63, 128);
  const Bytes key = tools::EncodeFirstGenerationFrame(Frame(8, 8, 32, 3), nullptr, 8, 8, 32);
  const ZelHeader header = MakeZelHeader(kZelFirstGeneration, 8, 8, 32, 2, 0, 0);
  const Bytes movie =
      tools::MakeZelFile(header, {}, {key, tools::PackFirstGenerationData(unpacked)});
  TestImage target(8, 8, kPixel32);
  target.Fill(0x01020304);
  const Bytes before = target.bytes;
  EXPECT_EQ(MovieFrameDecodeV1(target.view, movie, 1), 0u);
  EXPECT_EQ(target.bytes, before);

  // Data that ends early, in either frame kind.
  unpacked.resize(30);
  const Bytes cut = tools::MakeZelFile(
      header, {}, {Bytes(key.begin(), key.end() - 2), tools::PackFirstGenerationData(unpacked)});
  EXPECT_EQ(MovieFrameDecodeV1(target.view, cut, 1), 0u);
  EXPECT_EQ(MovieFrameDecodeV1(target.view, cut, 0), 0u);
  EXPECT_EQ(target.bytes, before);

  // Targets of another size or format, a wrong signature.
  TestImage wrong(8, 7, kPixel32);
  EXPECT_EQ(MovieFrameDecodeV1(wrong.view, movie, 0), 0u);
  TestImage other_format(8, 8, kPixel32);
  other_format.view.format = kPixel24;
  EXPECT_EQ(MovieFrameDecodeV1(other_format.view, movie, 0), 1u);
  EXPECT_EQ(MovieFrameDecodeV1(other_format.view, movie, 1), 0u);
  Bytes unsigned_movie = movie;
  unsigned_movie[0] = 'x';
  EXPECT_EQ(MovieFrameDecodeV1(target.view, unsigned_movie, 0), 0u);
  EXPECT_EQ(target.bytes, before);
}

}  // namespace
}  // namespace kve
