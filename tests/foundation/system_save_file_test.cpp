/*
 * Exercises saving the engine's system state to KVE.gdb and reading it back: two data areas,
 * strings, flag arrays and the window position. The damage and older-layout tests build an
 * uncompressed block by hand, pack it with Encode, put it in the save folder and run the reader,
 * while Decode goes the other way to inspect a written file. Reading the file replaces the live
 * state, whereas reading an image from memory fills the caller's blocks and merges strings and
 * flags. The state is shared through free functions and the test services, so tests set or clear
 * it, and take their snapshots, before the read under test.
 */
#include "foundation/saves/system_save_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/containers/sdc_container.h"
#include "foundation/files/engine_folders.h"
#include "foundation/numeric/little_endian.h"
#include "foundation/saves/save_data_area.h"
#include "tests/foundation/save_test_support.h"

namespace kve {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The sum of the fixed parts with both data blocks at full size: a 32-byte header, 1024 bytes, a
// 4-byte size, 0x100000 bytes and a 4-byte string count. With smaller blocks the strings start
// earlier.
constexpr std::size_t kStringsOffset = 1049640;

// The buffer is first sized to the upper bound, then cut to the length really written, so no
// unused tail gets into the file.
Bytes Encode(const Bytes& block) {
  Bytes container(SdcContainerBound(block.size()));
  container.resize(WriteSdcContainer(container, block, 1234));
  return container;
}

Bytes Decode(const Bytes& container) {
  Bytes block(SdcUncompressedSize(container));
  // EXPECT is used because ASSERT returns without a value and so cannot stand in a function that
  // returns one.
  EXPECT_EQ(ReadSdcContainer(block, container), block.size());
  return block;
}

// Different seeds give the two areas different bytes at equal offsets (3, 10, 17 against 5, 12,
// 19), so mixing up the areas is noticed.
void FillPattern(std::span<std::uint8_t> area, std::uint8_t seed) {
  for (std::size_t i = 0; i < area.size(); ++i) area[i] = static_cast<std::uint8_t>(seed + i * 7);
}

// A current-layout block as the engine writes it, to be edited by the tests.
Bytes CurrentBlock(const std::vector<std::string>& strings, const Bytes& flags) {
  Bytes block(kStringsOffset, 0);
  std::memcpy(block.data(), kSystemSaveSignature, 16);
  WriteU32Le(block.data() + 20, 30);
  WriteU32Le(block.data() + 24, 40);
  WriteU32Le(block.data() + 28, 1024);
  std::fill_n(block.begin() + 32, 1024, 0x11);
  WriteU32Le(block.data() + 32 + 1024, 0x100000);
  std::fill_n(block.begin() + 36 + 1024, 0x100000, 0x22);
  block.resize(block.size() + 4);
  WriteU32Le(block.data() + kStringsOffset - 4, static_cast<std::uint32_t>(strings.size()));
  for (const std::string& text : strings) {
    block.insert(block.end(), text.begin(), text.end());
    block.push_back(0);
  }
  block.insert(block.end(), flags.begin(), flags.end());
  // The total size is written last, when the variable-length parts are in place.
  WriteU32Le(block.data() + 16, static_cast<std::uint32_t>(block.size()));
  return block;
}

class SystemSaveFileTest : public ::testing::Test {
 protected:
  // The state the tests fill in before saving.
  void FillState() {
    FillPattern(GetSaveDataArea(), 3);
    FillPattern(GetSystemDataArea(), 5);
    // The empty string in the middle checks that it is kept as an entry and does not end the list.
    services.strings = {"first", "", "第三"};
    // Twelve bits take two bytes, so this array covers a size that is not a whole number of bytes.
    const std::uint8_t seen[] = {0xF0, 0x0F};
    services.flags.Store("seen", 12, seen);
    const std::uint8_t route[] = {0x80};
    services.flags.Store("route", 1, route);
  }
  // Clears what a read restores.
  void ClearState() {
    // The areas get a recognisable filler and the lists a "stale" entry, rather than being
    // emptied. A test can then tell restored, cleared and untouched state apart.
    std::ranges::fill(GetSaveDataArea(), 0xEE);
    std::ranges::fill(GetSystemDataArea(), 0xEE);
    services.strings = {"stale"};
    services.flags.Clear();
    const std::uint8_t stale[] = {1};
    services.flags.Store("stale", 8, stale);
  }
  // Returns a copy, because the area itself changes when a later read restores into it.
  Bytes SaveData() const {
    const auto area = GetSaveDataArea();
    return {area.begin(), area.end()};
  }
  Bytes SystemData() const {
    const auto area = GetSystemDataArea();
    return {area.begin(), area.end()};
  }

  // The read and write functions take no strings, flags or folder as arguments; tests supply and
  // inspect them here, along with the window position to be saved.
  testing::SaveServicesForTest services;
};

TEST_F(SystemSaveFileTest, WrittenFileRestoresEverythingItHolds) {
  FillState();
  const Bytes save_data = SaveData();
  const Bytes system_data = SystemData();
  const Bytes flags = services.flags.Serialise();
  ASSERT_TRUE(WriteSystemSaveFile());

  const Bytes block = Decode(services.ReadFile("KVE.gdb"));
  // Has to hold before the fixed offsets below are read from the block.
  ASSERT_GE(block.size(), kStringsOffset);
  EXPECT_EQ(std::memcmp(block.data(), "TALVEN GDB 3.00\0", 16), 0);
  EXPECT_EQ(ReadU32Le(block.data() + 16), block.size());
  EXPECT_EQ(ReadU32Le(block.data() + 20), 10u);
  EXPECT_EQ(ReadU32Le(block.data() + 24), 20u);
  EXPECT_EQ(ReadU32Le(block.data() + kStringsOffset - 4), 3u);

  ClearState();
  // Starts at values the file does not hold, so the 10 and 20 below must come from the read.
  WindowPosition position{-1, -1};
  ASSERT_EQ(ReadSystemSaveFile(&position), kResultOk);
  EXPECT_EQ(position.x, 10);
  EXPECT_EQ(position.y, 20);
  // Just the first 1024 bytes of the save data area travel through the file. The rest must keep
  // the 0xEE filler from ClearState, while the system data area returns in full.
  Bytes expected_save_data(GetSaveDataArea().size(), 0xEE);
  std::copy_n(save_data.begin(), 1024, expected_save_data.begin());
  EXPECT_EQ(SaveData(), expected_save_data);
  EXPECT_EQ(SystemData(), system_data);
  EXPECT_EQ(services.strings, (std::vector<std::string>{"first", "", "第三"}));
  EXPECT_EQ(services.flags.Serialise(), flags);
}

// The two readers treat the same file differently: the full read succeeds and substitutes a
// centred position, while ReadSavedWindowPosition reports that there is none to use.
TEST_F(SystemSaveFileTest, PositionOffEveryMonitorIsCentred) {
  services.window_x = -5000;
  ASSERT_TRUE(WriteSystemSaveFile());
  WindowPosition position;
  ASSERT_EQ(ReadSystemSaveFile(&position), kResultOk);
  EXPECT_EQ(position.x, 100);
  EXPECT_EQ(position.y, 50);
  EXPECT_FALSE(ReadSavedWindowPosition(position));
}

TEST_F(SystemSaveFileTest, SavedWindowPositionComesThroughTheDataFileLoader) {
  WindowPosition position;
  // A missing file is an ordinary false here, before anything has been saved.
  EXPECT_FALSE(ReadSavedWindowPosition(position));
  services.window_x = 300;
  services.window_y = 400;
  ASSERT_TRUE(WriteSystemSaveFile());
  ASSERT_TRUE(ReadSavedWindowPosition(position));
  EXPECT_EQ(position.x, 300);
  EXPECT_EQ(position.y, 400);
}

// A missing file and a damaged one have separate results, and the position pointer may be null.
TEST_F(SystemSaveFileTest, MissingAndUnreadableFiles) {
  EXPECT_EQ(ReadSystemSaveFile(nullptr), kSystemSaveMissing);
  services.WriteFile("KVE.gdb", Bytes(100, 0x41));
  EXPECT_EQ(ReadSystemSaveFile(nullptr), kSystemSaveDamaged);
  // A signature-less block too small for the older layout.
  services.WriteFile("KVE.gdb", Encode(Bytes(459783, 0)));
  // The smaller of the older layouts needs at least 263176 + 4096 * 32 + 2048 * 32 = 459784 bytes,
  // and this block is one byte short.
  EXPECT_EQ(ReadSystemSaveFile(nullptr), kSystemSaveDamaged);
}

TEST_F(SystemSaveFileTest, FailedWriteKeepsTheOldFile) {
  ASSERT_TRUE(WriteSystemSaveFile());
  const Bytes old_file = services.ReadFile("KVE.gdb");
  // The folder vanishes under the engine: nothing may be left half-written.
  SetSaveFolder((services.folder().EnginePath() + "gone\\").c_str());
  EXPECT_FALSE(WriteSystemSaveFile());
  EXPECT_EQ(services.ReadFile("KVE.gdb"), old_file);
}

// Edited files: every one is refused and changes nothing.
TEST_F(SystemSaveFileTest, DamagedCurrentLayoutChangesNothing) {
  const Bytes flags = [] {
    DCFlag flag_store;
    const std::uint8_t bits[] = {0xAA};
    flag_store.Store("x", 8, bits);
    return flag_store.Serialise();
  }();
  struct Case {
    const char* name;
    // Edits the uncompressed block before it is packed, so the container around it stays intact
    // and the refusal has to come from checking the block's contents.
    std::function<void(Bytes&)> edit;
  };
  const Case cases[] = {
      {"total size one short", [](Bytes& b) { WriteU32Le(b.data() + 16, b.size() - 1); }},
      {"system part larger than its area", [](Bytes& b) { WriteU32Le(b.data() + 28, 1025); }},
      {"system part past the end", [](Bytes& b) { WriteU32Le(b.data() + 28, 0xFFFFFFF0); }},
      {"data block larger than the area",
       [](Bytes& b) { WriteU32Le(b.data() + 32 + 1024, 0x100001); }},
      {"data block past the end", [](Bytes& b) { WriteU32Le(b.data() + 32 + 1024, 0xFFFFFFFF); }},
      {"more strings than stored",
       [](Bytes& b) { WriteU32Le(b.data() + kStringsOffset - 4, 0xFFFFFFFF); }},
      {"flag record cut short",
       [](Bytes& b) {
         // The total size is rewritten after the cut, so it still agrees with the block's length.
         b.pop_back();
         WriteU32Le(b.data() + 16, b.size());
       }},
      {"block cut inside the header",
       [](Bytes& b) {
         // Twenty-four bytes end just before the second window coordinate and the first size
         // field.
         b.resize(24);
         WriteU32Le(b.data() + 16, 24);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes block = CurrentBlock({"a", "b"}, flags);
    c.edit(block);
    // The snapshots must follow ClearState, as they are what the state has to equal after the
    // refused read.
    ClearState();
    const Bytes save_data = SaveData();
    const Bytes system_data = SystemData();
    const Bytes flag_state = services.flags.Serialise();
    services.WriteFile("KVE.gdb", Encode(block));
    WindowPosition position{-7, -7};
    EXPECT_EQ(ReadSystemSaveFile(&position), kSystemSaveDamaged);
    EXPECT_EQ(position.x, -7);
    EXPECT_EQ(SaveData(), save_data);
    EXPECT_EQ(SystemData(), system_data);
    EXPECT_EQ(services.strings, std::vector<std::string>{"stale"});
    EXPECT_EQ(services.flags.Serialise(), flag_state);
    // The image reader must leave the caller's block alone on failure, although on success it
    // clears the part the file does not fill.
    Bytes system_block(1024, 0x33);
    EXPECT_EQ(ReadSystemSaveImage(system_block.data(), nullptr, nullptr, nullptr, Encode(block)),
              kSystemSaveDamaged);
    EXPECT_EQ(system_block, Bytes(1024, 0x33));
  }
}

// The older layout, built field by field.
struct OldRecord {
  std::string name;
  std::uint32_t bits;
  std::uint32_t offset;
};

// Lays out two coordinates, 1024 bytes at 8, 0x40000 bytes at 1032, string slots from 263176, 2048
// flag records and then the flag bits. Slots and records take 32 bytes each, and the two variants
// differ in the number of slots. The extra argument is the room for flag bits. Names are copied
// unchecked into a zeroed block: keep slot strings under 32 bytes and record names under 24 so
// that a terminating zero remains.
Bytes OldBlock(bool small, const std::vector<std::string>& slots,
               const std::vector<OldRecord>& records, std::size_t extra) {
  const std::size_t slot_count = small ? 4096 : 16384;
  const std::size_t records_at = 263176 + slot_count * 32;
  const std::size_t base = records_at + 2048 * 32;
  Bytes block(base + extra, 0);
  WriteU32Le(block.data(), 300);
  WriteU32Le(block.data() + 4, 200);
  std::fill_n(block.begin() + 8, 1024, 0x44);
  std::fill_n(block.begin() + 1032, 0x40000, 0x55);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    std::memcpy(block.data() + 263176 + i * 32, slots[i].data(), slots[i].size());
  }
  for (std::size_t i = 0; i < records.size(); ++i) {
    std::uint8_t* at = block.data() + records_at + i * 32;
    std::memcpy(at, records[i].name.data(), records[i].name.size());
    WriteU32Le(at + 24, records[i].bits);
    WriteU32Le(at + 28, records[i].offset);
    // Rounds bits up to bytes, so 12 bits fill two. For 0xFFFFFFFF bits the 32-bit sum wraps to 6
    // and no byte is written.
    for (std::uint32_t b = 0; b < (records[i].bits + 7) / 8; ++b) {
      // Lets a test describe a record that reaches past the block without writing out of bounds.
      if (base + records[i].offset + b < block.size()) {
        block[base + records[i].offset + b] = static_cast<std::uint8_t>(0x90 + i);
      }
    }
  }
  return block;
}

TEST_F(SystemSaveFileTest, OlderLayoutsAreRead) {
  struct Case {
    const char* name;
    bool small;
    std::size_t expected_size;
  };
  for (const Case c : {Case{"small", true, 459784 + 3}, Case{"large", false, 853000 + 3}}) {
    SCOPED_TRACE(c.name);
    ClearState();
    // The three extra bytes are fully used: "first" takes bytes 0 and 1 for its 12 bits, and
    // "second" takes byte 2.
    const Bytes block = OldBlock(c.small, {"one", "", "three"},
                                 {{"first", 12, 0}, {"second", 8, 2}, {"empty", 0, 0}}, 3);
    ASSERT_EQ(block.size(), c.expected_size);
    services.WriteFile("KVE.gdb", Encode(block));
    WindowPosition position;
    ASSERT_EQ(ReadSystemSaveFile(&position), kResultOk);
    EXPECT_EQ(position.x, 300);
    EXPECT_EQ(position.y, 200);
    EXPECT_EQ(GetSaveDataArea()[1023], 0x44);
    // The save data area is untouched past the 1024 bytes read, but the system data area is zeroed
    // past the older layout's 0x40000 bytes.
    EXPECT_EQ(GetSaveDataArea()[1024], 0xEE);
    EXPECT_EQ(GetSystemDataArea()[0x3FFFF], 0x55);
    EXPECT_EQ(GetSystemDataArea()[0x40000], 0);
    // Empty slots are dropped, unlike empty strings in the current layout. The record with zero
    // bits is dropped as well, which leaves two arrays.
    EXPECT_EQ(services.strings, (std::vector<std::string>{"one", "three"}));
    ASSERT_EQ(services.flags.arrays().size(), 2u);
    EXPECT_EQ(services.flags.Find("first")->bits, (Bytes{0x90, 0x90}));
    EXPECT_EQ(services.flags.Find("second")->bits, (Bytes{0x91}));
    EXPECT_EQ(services.flags.Find("stale"), nullptr);

    WindowPosition saved;
    // The position-only reader finds a position in the large variant but not in the small one,
    // though the full read accepts both.
    EXPECT_EQ(ReadSavedWindowPosition(saved), !c.small);
    // A script's image must be in the current layout.
    EXPECT_EQ(ReadSystemSaveImage(nullptr, nullptr, nullptr, nullptr, Encode(block)),
              kSystemSaveDamaged);
  }
}

TEST_F(SystemSaveFileTest, OlderLayoutAppliesOnlyWhatLiesWithinTheData) {
  // Flag bits past the end, and an offset that would wrap: both skipped, the rest applied.
  const Bytes block = OldBlock(
      true, {"kept"},
      {{"inside", 8, 0}, {"past", 64, 1}, {"wrapping", 0xFFFFFFFF, 0xFFFFFFF0}, {"after", 8, 1}},
      2);
  services.WriteFile("KVE.gdb", Encode(block));
  // Unlike damage in the current layout, this result does not mean that nothing changed. With two
  // bytes of flag data, "inside" and "after" fit, "past" would need bytes 1 to 8, and 0xFFFFFFF0
  // plus its length would wrap in 32 bits.
  EXPECT_EQ(ReadSystemSaveFile(nullptr), kSystemSaveDamaged);
  EXPECT_EQ(services.strings, std::vector<std::string>{"kept"});
  EXPECT_NE(services.flags.Find("inside"), nullptr);
  EXPECT_NE(services.flags.Find("after"), nullptr);
  EXPECT_EQ(services.flags.Find("past"), nullptr);
  EXPECT_EQ(services.flags.Find("wrapping"), nullptr);

  // A large-variant file cut short: string slots and records beyond the end are skipped.
  Bytes cut = OldBlock(false, {"alpha"}, {}, 0);
  // The cut falls among the string slots: (600000 - 263176) / 32 leaves 10525 whole ones, and the
  // records, which would start at 787464, are gone. The first slot is still read.
  cut.resize(600000);
  services.WriteFile("KVE.gdb", Encode(cut));
  EXPECT_EQ(ReadSystemSaveFile(nullptr), kSystemSaveDamaged);
  EXPECT_EQ(services.strings, std::vector<std::string>{"alpha"});
}

TEST_F(SystemSaveFileTest, ImageInMemoryMergesFlagsAndAddsStrings) {
  FillState();
  ASSERT_TRUE(WriteSystemSaveFile());
  const Bytes container = services.ReadFile("KVE.gdb");
  const Bytes system_data = SystemData();

  // This live state differs from the file's, so the checks below can tell merging from replacing.
  services.strings = {"kept"};
  services.flags.Clear();
  const std::uint8_t other_bits[] = {0x01, 0x01};
  services.flags.Store("seen", 16, other_bits);
  Bytes system_block(1024, 0);
  Bytes data_block(0x100000, 0);
  std::uint32_t system_size = 0;
  std::uint32_t data_size = 0;
  ASSERT_EQ(ReadSystemSaveImage(system_block.data(), &system_size, data_block.data(), &data_size,
                                container),
            kResultOk);
  EXPECT_EQ(system_size, 1024u);
  EXPECT_EQ(data_size, 0x100000u);
  // FillState's data is still live, so the caller's blocks can be compared with it directly.
  EXPECT_TRUE(std::equal(system_block.begin(), system_block.end(), GetSaveDataArea().begin()));
  EXPECT_EQ(data_block, system_data);
  // The image's strings are appended after the live ones, empty string included.
  EXPECT_EQ(services.strings, (std::vector<std::string>{"kept", "first", "", "第三"}));
  // The bits are combined with OR: 0xF0 | 0x01 = 0xF1 and 0x0F | 0x01 = 0x0F.
  EXPECT_EQ(services.flags.Find("seen")->bits, (Bytes{0xF1, 0x0F}));
  EXPECT_NE(services.flags.Find("route"), nullptr);
}

TEST_F(SystemSaveFileTest, ShortBlocksInAnImageAreClearedUpToTheirAreas) {
  Bytes block = CurrentBlock({}, DCFlag().Serialise());
  // S1 = 16 and S2 = 8: the block shrinks and the outputs are cleared past what it holds.
  Bytes small(block.begin(), block.begin() + 28);
  small.resize(small.size() + 4);
  WriteU32Le(small.data() + 28, 16);
  small.insert(small.end(), 16, 0x11);
  small.resize(small.size() + 4);
  // The second size follows the 16 bytes directly, at offset 48, so later fields are found by
  // adding up the sizes, not at fixed offsets.
  WriteU32Le(small.data() + small.size() - 4, 8);
  small.insert(small.end(), 8, 0x22);
  small.resize(small.size() + 4);  // no strings
  const Bytes flags = DCFlag().Serialise();
  small.insert(small.end(), flags.begin(), flags.end());
  // The copied header still holds the large block's total, which would not match this one.
  WriteU32Le(small.data() + 16, small.size());

  // The 0x99 filler shows whether the bytes past the first 16 and 8 are really cleared.
  Bytes system_block(1024, 0x99);
  Bytes data_block(0x100000, 0x99);
  ASSERT_EQ(
      ReadSystemSaveImage(system_block.data(), nullptr, data_block.data(), nullptr, Encode(small)),
      kResultOk);
  Bytes expected_system(1024, 0);
  std::fill_n(expected_system.begin(), 16, 0x11);
  Bytes expected_data(0x100000, 0);
  std::fill_n(expected_data.begin(), 8, 0x22);
  EXPECT_EQ(system_block, expected_system);
  EXPECT_EQ(data_block, expected_data);
}

}  // namespace
}  // namespace kve
