// Frames of the test writer, which codes what the engine's encoder leaves out: block maps with
// cleared bits (beside alpha of either mode), the alpha payload of mode 2 and frames without the
// alpha mode word; each as the engine's decoder reads it.
#include <gtest/gtest.h>

#include <random>

#include "foundation/threads/worker_pool.h"
#include "graphics/codec/dct_alpha.h"
#include "tests/graphics/codec/codec_test_support.h"

namespace kve {
namespace {

using namespace testing_codec;

TEST(MovieFrameWriterTest, ClearedBlockBitLeavesThePixels) {
  const tools::MoviePicture picture = Gradient(24, 16, 3);
  YCXJMovie2 context(nullptr);
  SetDctQuality(context, 100);
  tools::DctFrameOptions options;
  // The picture is 3 x 2 blocks, listed row by row. The cleared entries are block 1 (x 8 to 15 in
  // the upper row) and block 5 (x 16 to 23 in the lower row), which is what the condition for kept
  // spells out.
  options.coded_blocks = {true, false, true, true, true, false};
  const Bytes frame = tools::WriteDctFrame(context, picture, options);
  // The last argument is what the target holds before decoding, so a pixel that the decoder leaves
  // alone still shows the colour 0x123456.
  const TestImage decoded =
      Decode(frame, FrameHeader(24, 16, 24), 100, nullptr, nullptr, 0xFF123456);
  for (std::uint32_t y = 0; y < 16; ++y) {
    for (std::uint32_t x = 0; x < 24; ++x) {
      const bool kept = (y < 8 && x >= 8 && x < 16) || (y >= 8 && x >= 16);
      // Colour stays where the bit is clear; alpha is 0 everywhere in a 24-bit frame.
      if (kept) {
        EXPECT_EQ(decoded.Get(x, y), 0x00123456u) << x << "," << y;
      } else {
        // Relies on the decoded gradient having no pixel of the fill colour; another picture or
        // fill could break this check without any fault in the decoder.
        EXPECT_NE(decoded.Get(x, y) & 0xFFFFFF, 0x123456u) << x << "," << y;
        EXPECT_EQ(decoded.Get(x, y) >> 24, 0u);
      }
    }
  }
  // The writer with every block coded makes the engine encoder's frame.
  EXPECT_EQ(tools::WriteDctFrame(context, picture, {}), Encode(picture, 100));
}

TEST(MovieFrameWriterTest, ClearedBlockBitKeepsTheColourAndTakesTheAlphaOfModeOne) {
  tools::MoviePicture picture = Gradient(21, 13, 4);
  // The alpha bytes are 15, 35, 55 and so on, wrapping at 256, so neighbouring pixels differ and a
  // shifted alpha would show.
  for (std::size_t i = 3; i < picture.pixels.size(); i += 4)
    picture.pixels[i] = static_cast<std::uint8_t>(i * 5);
  YCXJMovie2 context(nullptr);
  SetDctQuality(context, 100);
  tools::DctFrameOptions options;
  options.coded_blocks = {true, false, true, false, true, true};
  options.alpha_mode = kAlphaRuns;
  const Bytes frame = tools::WriteDctFrame(context, picture, options);
  DCDstrbtdPrcssng pool(3);
  // Decodes once without a pool and once with one; both ways must give the same picture.
  for (DCDstrbtdPrcssng* workers : {static_cast<DCDstrbtdPrcssng*>(nullptr), &pool}) {
    const TestImage decoded =
        Decode(frame, FrameHeader(21, 13, 32), 100, nullptr, workers, 0xFF123456);
    for (std::uint32_t y = 0; y < 13; ++y) {
      for (std::uint32_t x = 0; x < 21; ++x) {
        // The 21 x 13 picture needs 3 x 2 blocks, the right and lower ones cut off by its edge.
        // Pixel (20, 12) belongs to block 1 x 3 + 2 = 5.
        const bool kept = !options.coded_blocks[std::size_t{y / 8} * 3 + x / 8];
        const std::uint32_t pixel = decoded.Get(x, y);
        if (kept) {
          EXPECT_EQ(pixel & 0xFFFFFF, 0x123456u) << x << "," << y;
        }
        // Checked for kept pixels too: in mode 1 the alpha is stored for the whole picture,
        // whatever the colour's block bits say.
        EXPECT_EQ(pixel >> 24, picture.pixels[(std::size_t{y} * 21 + x) * 4 + 3]) << x << "," << y;
      }
    }
  }
}

TEST(MovieFrameWriterTest, AlphaModeTwoStoresTheMarkedBlocks) {
  tools::MoviePicture picture = Gradient(20, 12, 4);
  for (std::size_t i = 3; i < picture.pixels.size(); i += 4)
    picture.pixels[i] = static_cast<std::uint8_t>(i * 7);
  YCXJMovie2 context(nullptr);
  SetDctQuality(context, 90);
  tools::DctFrameOptions options;
  options.alpha_mode = kAlphaBlocks;
  options.alpha_blocks = {true, false, true, false, true, true};
  const Bytes frame = tools::WriteDctFrame(context, picture, options);
  const FrameParts parts = Parse(frame, 3);
  // The alpha section comes after one section per row of blocks, and its first word is the mode.
  // Twelve lines make two block rows, hence index 2; the 64-line pictures below have eight, hence
  // index 8.
  EXPECT_EQ(ReadU32Le(frame.data() + parts.offsets[2]), kAlphaBlocks);
  const TestImage decoded =
      Decode(frame, FrameHeader(20, 12, 32), 90, nullptr, nullptr, 0xAB000000);
  for (std::uint32_t y = 0; y < 12; ++y) {
    for (std::uint32_t x = 0; x < 20; ++x) {
      const std::size_t block = std::size_t{y / 8} * 3 + x / 8;
      // A block that is not marked keeps the alpha that was in the target before decoding, 0xAB
      // from the fill value.
      const std::uint8_t expected =
          options.alpha_blocks[block] ? picture.pixels[(std::size_t{y} * 20 + x) * 4 + 3] : 0xAB;
      EXPECT_EQ(decoded.Get(x, y) >> 24, expected) << x << "," << y;
    }
  }
  // Left to choose, the writer takes the smaller payload: mode 2 for a noisy alpha of two
  // values, mode 1 for a flat one.
  tools::MoviePicture noisy = Gradient(64, 64, 4);
  std::mt19937 random(4);
  for (std::size_t i = 3; i < noisy.pixels.size(); i += 4) noisy.pixels[i] = random() % 2 ? 255 : 0;
  // Zero leaves the choice of the alpha mode to the writer. The context is still at quality 90
  // from above, the quality given to Decode below.
  context.alpha_mode_choice = 0;
  const Bytes chosen = tools::WriteDctFrame(context, noisy, {});
  EXPECT_EQ(ReadU32Le(chosen.data() + Parse(chosen, 9).offsets[8]), kAlphaBlocks);
  EXPECT_TRUE(Compare(noisy, Decode(chosen, FrameHeader(64, 64, 32), 90)).alpha_exact);
  const Bytes flat = tools::WriteDctFrame(context, Gradient(64, 64, 4), {});
  EXPECT_EQ(ReadU32Le(flat.data() + Parse(flat, 9).offsets[8]), kAlphaRuns);
}

TEST(MovieFrameWriterTest, FramesWithoutTheModeWordAreOfVersion10000) {
  const tools::MoviePicture picture = Gradient(16, 16, 4);
  const Bytes with_word = tools::EncodeDctMovieFrame(picture, 85, kZelDct);
  const Bytes without = tools::EncodeDctMovieFrame(picture, 85, kZelDctWithoutModeWord);
  // The two layouts differ in size by one 32-bit word for the whole frame.
  EXPECT_EQ(without.size() + 4, with_word.size());
  const TestImage a = Decode(with_word, FrameHeader(16, 16, 32, kZelDct), 85);
  const TestImage b = Decode(without, FrameHeader(16, 16, 32, kZelDctWithoutModeWord), 85);
  EXPECT_EQ(a.bytes, b.bytes);
  EXPECT_TRUE(Compare(picture, a).alpha_exact);
  // Read with the other version, the alpha section does not fit.
  std::uint32_t result = 0;
  Decode(with_word, FrameHeader(16, 16, 32, kZelDctWithoutModeWord), 85, &result);
  EXPECT_EQ(result, kDctDamaged);
}

TEST(MovieFrameWriterTest, ChangedBlocksFollowTheThreshold) {
  const tools::MoviePicture before = Gradient(16, 8, 3);
  tools::MoviePicture after = before;
  // Byte 1 of pixel (12, 3), which lies in the second of the two blocks.
  after.pixels[(3 * 16 + 12) * 3 + 1] += 5;  // block 1
  YCXJMovie2 context(nullptr);
  EXPECT_EQ(tools::ChangedBlocks(context, before, after), (std::vector<bool>{false, true}));
  // A difference equal to the threshold does not count as a change: the byte moved by 5, and at
  // threshold 5 block 1 is no longer reported.
  context.change_threshold = 5;
  EXPECT_EQ(tools::ChangedBlocks(context, before, after), (std::vector<bool>{false, false}));
}

}  // namespace
}  // namespace kve
