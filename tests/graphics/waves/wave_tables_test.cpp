// Wave tables: the generators' entries, the window test with its wrap rule, scaled reads, and
// windows or tables that do not fit.
#include "graphics/waves/wave_tables.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "graphics/graphic_mngr.h"
#include "graphics/image_result.h"

namespace kve {
namespace {

class WaveTablesTest : public ::testing::Test {
 protected:
  void SetUp() override { SetGraphicMngr(manager_.get()); }
  void TearDown() override { SetGraphicMngr(nullptr); }

  std::vector<std::int16_t> Entries(std::uint32_t slot) {
    const WaveSlot* wave = manager_->GetWaveSlot(slot);
    std::vector<std::int16_t> out;
    for (std::uint32_t i = 0; i < wave->entry_count; ++i) {
      EXPECT_EQ(wave->entries[i] >> 16, wave->entries[i] & 0xFFFF) << "both halves";
      out.push_back(static_cast<std::int16_t>(wave->entries[i] & 0xFFFF));
    }
    return out;
  }

  std::unique_ptr<DCGraphicMngr> manager_ = std::make_unique<DCGraphicMngr>();
};

TEST_F(WaveTablesTest, Generators) {
  EXPECT_EQ(GenerateWaveTable(0, 2, 10, 0, 0), kImageOk);
  EXPECT_EQ(Entries(0), (std::vector<std::int16_t>{0, 7, 10, 7, 0, -7, -10, -7}));
  EXPECT_EQ(manager_->GetWaveSlot(0)->loop_length, 8u);
  // Two blank periods after the sine, repeated twice.
  EXPECT_EQ(GenerateWaveTable(1, 1, -3, 2, 2), kImageOk);
  EXPECT_EQ(Entries(1), (std::vector<std::int16_t>{0, -3, 0, 3, 0, 0, 0, 0,  //
                                                   0, -3, 0, 3, 0, 0, 0, 0}));
  // Fading: a period of amplitude 4, one of 8, the full 16, one of 8.
  EXPECT_EQ(GenerateFadingWaveTable(2, 1, 16, 2, 1, 0, 1), kImageOk);
  EXPECT_EQ(Entries(2),
            (std::vector<std::int16_t>{0, 4, 0, -4, 0, 8, 0, -8, 0, 16, 0, -16, 0, 8, 0, -8}));
  // The blank block comes first.
  EXPECT_EQ(GenerateFadingWaveTable(3, 1, 16, 0, 0, 2, 1), kImageOk);
  EXPECT_EQ(Entries(3), (std::vector<std::int16_t>{0, 0, 0, 0, 0, 16, 0, -16}));
  EXPECT_EQ(GenerateWaveTable(8, 1, 1, 1, 1), kImageNoSuchSlot);
  EXPECT_EQ(GenerateFadingWaveTable(8, 1, 1, 1, 1, 1, 1), kImageNoSuchSlot);
}

TEST_F(WaveTablesTest, TablesThatAreTooLarge) {
  ASSERT_EQ(GenerateWaveTable(4, 2, 10, 0, 0), kImageOk);
  // Entry counts that are products of script values are formed without wrapping and refused
  // above 2^24 entries; the slot is left empty.
  EXPECT_EQ(GenerateWaveTable(4, 0x40000000, 10, 0, 0), kImageDestinationFormat);
  EXPECT_EQ(manager_->GetWaveSlot(4)->valid, 0u);
  EXPECT_EQ(GenerateWaveTable(4, 0x4000, 10, 0x4000, 0x4000), kImageDestinationFormat);
  EXPECT_EQ(GenerateFadingWaveTable(4, 1, 10, 0xFFFFFFFF, 0xFFFFFFFF, 1, 1),
            kImageDestinationFormat);
  EXPECT_EQ(GenerateFadingWaveTable(4, 0x100, 10, 0x100, 0x100, 0x100, 0x100),
            kImageDestinationFormat);
  std::uint32_t fits = 7;
  EXPECT_EQ(manager_->CheckWaveSpan(&fits, 4, 0, 1), kImageWaveSlotEmpty);
  EXPECT_EQ(GenerateWaveTable(4, 1, 10, 1 << 22, 1), kImageOk);  // 2^24 entries exactly
  EXPECT_EQ(manager_->GetWaveSlot(4)->entry_count, 1u << 24);
}

TEST_F(WaveTablesTest, Windows) {
  ASSERT_EQ(GenerateWaveTable(0, 2, 10, 0, 0), kImageOk);
  std::uint32_t fits = 7;
  EXPECT_EQ(manager_->CheckWaveSpan(&fits, 0, 0, 2), kImageOk);
  EXPECT_EQ(fits, 1u);
  EXPECT_EQ(manager_->CheckWaveSpan(&fits, 0, 0, 3), kImageOk);
  EXPECT_EQ(fits, 0u);
  // Phase 1 starts four entries before the loop's end; a phase that is a multiple of a quarter
  // loop starts in the second repetition, which an 8-entry table does not have.
  EXPECT_EQ(manager_->CheckWaveSpan(&fits, 0, 1, 1), kImageOk);
  EXPECT_EQ(fits, 1u);
  EXPECT_EQ(manager_->CheckWaveSpan(&fits, 0, 2, 1), kImageOk);
  EXPECT_EQ(fits, 0u);
  // A negative phase moves the window forward, past the table; a huge count never fits.
  for (const auto& [phase, count] :
       {std::pair{-2, 1u}, std::pair{-0x40000000, 1u}, std::pair{INT32_MIN, 1u},
        std::pair{0, 0x40000000u}, std::pair{1, 0xFFFFFFFFu}}) {
    EXPECT_EQ(manager_->CheckWaveSpan(&fits, 0, phase, count), kImageOk);
    EXPECT_EQ(fits, 0u) << phase << " " << count;
    std::uint32_t out[8];
    EXPECT_EQ(ReadWaveOffsets(out, 0, phase, 256, count), kImageWaveWindow);
  }
  EXPECT_EQ(manager_->CheckWaveSpan(&fits, 1, 0, 1), kImageWaveSlotEmpty);
  EXPECT_EQ(manager_->CheckWaveSpan(&fits, 8, 0, 1), kImageNoSuchSlot);

  std::uint32_t out[8] = {};
  EXPECT_EQ(ReadWaveOffsets(out, 0, 0, 128, 2), kImageOk);
  const std::int16_t halved[8] = {0, 3, 5, 3, 0, -4, -5, -4};  // floored
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(out[i], (static_cast<std::uint32_t>(halved[i]) & 0xFFFF) * 0x10001) << i;
  }
  EXPECT_EQ(ReadWaveOffsets(out, 0, 1, 256, 1), kImageOk);
  EXPECT_EQ(static_cast<std::int16_t>(out[0]), 0);
  EXPECT_EQ(static_cast<std::int16_t>(out[1]), -7);
  EXPECT_EQ(ReadWaveOffsets(out, 0, 0, 256, 3), kImageWaveWindow);
  EXPECT_EQ(ReadWaveOffsets(out, 1, 0, 256, 1), kImageWaveSlotEmpty);
  EXPECT_EQ(ReadWaveOffsets(out, 9, 0, 256, 1), kImageNoSuchSlot);
  // With repetitions the phase of a quarter loop reads the second one.
  ASSERT_EQ(GenerateWaveTable(0, 2, 10, 0, 2), kImageOk);
  EXPECT_EQ(ReadWaveOffsets(out, 0, 2, 256, 1), kImageOk);
  EXPECT_EQ(static_cast<std::int16_t>(out[1]), 7);
}

TEST_F(WaveTablesTest, FreedWithTheManager) {
  ASSERT_EQ(GenerateWaveTable(5, 3, 10, 1, 1), kImageOk);
  FreeWaveTables(*manager_);
  EXPECT_EQ(manager_->GetWaveSlot(5)->valid, 0u);
  EXPECT_EQ(manager_->GetWaveSlot(5)->entries, nullptr);
  ASSERT_EQ(GenerateWaveTable(5, 3, 10, 1, 1), kImageOk);
  // The destructor frees the rest; the sanitizer build checks that nothing leaks.
  SetGraphicMngr(nullptr);
  manager_.reset();
  std::uint32_t out[4];
  EXPECT_EQ(ReadWaveOffsets(out, 0, 0, 256, 1), kImageNoSuchSlot);
}

}  // namespace
}  // namespace kve
