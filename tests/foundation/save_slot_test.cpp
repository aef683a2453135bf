#include "foundation/saves/save_slot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/saves/save_data_area.h"
#include "tests/foundation/save_test_support.h"

namespace kve {
namespace {

using Bytes = std::vector<std::uint8_t>;

class SaveSlotTest : public ::testing::Test {
 protected:
  SaveSlotTest() {
    SetSaveSlotScramble(1);
    FillArea(7);
  }
  ~SaveSlotTest() override { SetSaveSlotScramble(1); }

  static void FillArea(std::uint8_t seed) {
    const auto area = GetSaveDataArea();
    for (std::size_t i = 0; i < area.size(); ++i) area[i] = static_cast<std::uint8_t>(seed + i);
  }
  static Bytes Area() {
    const auto area = GetSaveDataArea();
    return {area.begin(), area.end()};
  }

  testing::SaveServicesForTest services;
};

TEST_F(SaveSlotTest, FileNameAndSize) {
  EXPECT_EQ(SaveSlotFileName(1), "KVE0001.cad");
  EXPECT_EQ(SaveSlotFileName(12345), "KVE12345.cad");
  ASSERT_TRUE(WriteSaveSlot(1, "title"));
  EXPECT_EQ(services.ReadFile("KVE0001.cad").size(), 65600u);
}

TEST_F(SaveSlotTest, ScrambledSlotRoundTrips) {
  const Bytes saved = Area();
  ASSERT_TRUE(WriteSaveSlot(3, "Chapter 2"));
  const Bytes file = services.ReadFile("KVE0003.cad");
  ASSERT_EQ(file.size(), 64 + saved.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data() + 16)), "Chapter 2");
  EXPECT_EQ(file[60], 1);
  EXPECT_FALSE(std::equal(saved.begin(), saved.end(), file.begin() + 64));

  std::uint8_t sum = 0;
  std::uint8_t exclusive = 0;
  for (std::size_t i = 64; i < file.size(); ++i) {
    sum = static_cast<std::uint8_t>(sum + file[i]);
    exclusive ^= file[i];
  }
  EXPECT_EQ(file[56], sum);
  EXPECT_EQ(file[57], exclusive);

  FillArea(99);
  const Bytes system_part(GetSaveDataArea().begin(), GetSaveDataArea().begin() + 1024);
  EXPECT_EQ(CheckSaveSlot(3), kSaveSlotOk);
  ASSERT_EQ(LoadSaveSlot(3), kSaveSlotOk);
  Bytes expected = saved;
  std::copy(system_part.begin(), system_part.end(), expected.begin());
  EXPECT_EQ(Area(), expected);
}

TEST_F(SaveSlotTest, ScrambleSwitchAgainstTheStoredFlag) {
  struct Case {
    std::uint32_t written_with;
    std::uint32_t read_with;
    std::uint32_t result;
  };
  const Case cases[] = {
      {1, 1, kSaveSlotOk}, {0, 0, kSaveSlotOk}, {0, 1, kSaveSlotDamaged}, {1, 0, kSaveSlotDamaged}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.written_with << " then " << c.read_with);
    // An all-zero payload: unscrambled, its sums of 0 would pass a check of the stored sums.
    std::ranges::fill(GetSaveDataArea(), 0);
    SetSaveSlotScramble(c.written_with);
    ASSERT_TRUE(WriteSaveSlot(5, nullptr));
    FillArea(1);
    const Bytes before = Area();
    SetSaveSlotScramble(c.read_with);
    EXPECT_EQ(LoadSaveSlot(5), c.result);
    if (c.result != kSaveSlotOk) {
      EXPECT_EQ(Area(), before);
    }
  }
}

TEST_F(SaveSlotTest, UnscrambledSlotStoresPlainPayloadAndZeroSums) {
  SetSaveSlotScramble(0);
  const Bytes saved = Area();
  ASSERT_TRUE(WriteSaveSlot(2, "plain"));
  const Bytes file = services.ReadFile("KVE0002.cad");
  EXPECT_TRUE(std::equal(saved.begin(), saved.end(), file.begin() + 64));
  EXPECT_EQ(Bytes(file.begin() + 56, file.begin() + 64), Bytes(8, 0));
}

TEST_F(SaveSlotTest, TitleKeepsAtMost39Bytes) {
  const std::string title(50, 'T');
  ASSERT_TRUE(WriteSaveSlot(4, title.c_str()));
  std::uint8_t header[64];
  ASSERT_EQ(ReadSaveSlotHeader(header, 4), kSaveSlotOk);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(header + 16)), std::string(39, 'T'));
  EXPECT_EQ(header[55], 0);
}

TEST_F(SaveSlotTest, HeaderHoldsTheTimeOfSaving) {
  ASSERT_TRUE(WriteSaveSlot(6, "time"));
  std::uint8_t header[64];
  ASSERT_EQ(ReadSaveSlotHeader(header, 6), kSaveSlotOk);
  const std::uint16_t year = static_cast<std::uint16_t>(header[0] | header[1] << 8);
  const std::uint16_t month = static_cast<std::uint16_t>(header[2] | header[3] << 8);
  EXPECT_GE(year, 2020);
  EXPECT_GE(month, 1);
  EXPECT_LE(month, 12);
}

TEST_F(SaveSlotTest, MissingWrongSizeAndDamagedSlots) {
  ASSERT_TRUE(WriteSaveSlot(7, "a"));
  Bytes file = services.ReadFile("KVE0007.cad");

  EXPECT_EQ(CheckSaveSlot(8), kSaveSlotMissing);
  services.WriteFile("KVE0008.cad", {});
  EXPECT_EQ(CheckSaveSlot(8), kSaveSlotMissing);
  std::uint8_t header[64];
  EXPECT_EQ(ReadSaveSlotHeader(header, 8), kSaveSlotMissing);

  services.WriteFile("KVE0008.cad", Bytes(file.begin(), file.end() - 1));
  EXPECT_EQ(CheckSaveSlot(8), kSaveSlotWrongSize);
  EXPECT_EQ(ReadSaveSlotHeader(header, 8), kSaveSlotWrongSize);

  // One flipped payload byte: damaged, but the header still reads.
  file[1000] ^= 0x10;
  services.WriteFile("KVE0008.cad", file);
  const Bytes before = Area();
  EXPECT_EQ(LoadSaveSlot(8), kSaveSlotDamaged);
  EXPECT_EQ(Area(), before);
  EXPECT_EQ(ReadSaveSlotHeader(header, 8), kSaveSlotOk);
  EXPECT_EQ(std::memcmp(header, file.data(), 64), 0);
}

TEST_F(SaveSlotTest, ChangingThePayloadSizeMakesOldSlotsTheWrongSize) {
  ASSERT_TRUE(WriteSaveSlot(9, "old"));
  EXPECT_EQ(SetSaveSlotPayloadSize(13), 0u);
  EXPECT_EQ(GetSaveDataArea().size(), 65536u);
  ASSERT_EQ(SetSaveSlotPayloadSize(0), 1u);
  EXPECT_EQ(GetSaveDataArea().size(), 4096u);
  EXPECT_EQ(Area(), Bytes(4096, 0));
  EXPECT_EQ(LoadSaveSlot(9), kSaveSlotWrongSize);
  ASSERT_TRUE(WriteSaveSlot(10, "small"));
  EXPECT_EQ(services.ReadFile("KVE0010.cad").size(), 4160u);
  EXPECT_EQ(CheckSaveSlot(10), kSaveSlotOk);
  ClearSaveDataArea();
  EXPECT_EQ(Area(), Bytes(4096, 0));
}

}  // namespace
}  // namespace kve
