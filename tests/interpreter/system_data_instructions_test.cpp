// Unpacking containers ($80C1, $80C5), a system save image in script memory ($8180), and the
// checksums of files and of script memory ($80E9, $81E9, $81EA), with containers made by the
// foundation's own writers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/containers/dcfs_container.h"
#include "foundation/containers/hash_list.h"
#include "foundation/containers/md5_digest.h"
#include "foundation/containers/sdc_container.h"
#include "foundation/files/engine_folders.h"
#include "foundation/saves/flag_store.h"
#include "foundation/saves/save_file_hooks.h"
#include "foundation/saves/system_save_file.h"
#include "interpreter/memory/script_memory.h"
#include "interpreter/services/save_file_stores.h"
#include "interpreter/services/string_tables.h"
#include "tests/interpreter/program_runner.h"
#include "tests/interpreter/system_test_support.h"
#include "tests/support/temp_folder.h"

namespace kve {
namespace {

using testing::EndsWith;
using testing::PutText;
using testing::RunProgram;
using testing::SaveData;
using testing::System;
using testing::System81;
using testing::WordAt;
using Bytes = std::vector<std::uint8_t>;
using Words = std::vector<std::uint32_t>;

// The end of the fatal message for a bad pointer. Comparing the end alone leaves out the address
// that stands before it.
const std::string kInvalidPointer = "にアクセスしようとしました";

// Repeatable test bytes: the product is divided by 7 and cut to eight bits, so neighbours often
// repeat. With step 3 the first bytes are 0, 0, 0, 1, 1, 2.
Bytes Pattern(std::size_t size, std::uint8_t step) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * step / 7);
  return bytes;
}

// The writer needs room for the worst case and returns the size it used. That call finishes before
// resize cuts the container down, so it still sees the whole buffer.
Bytes Sdc(const Bytes& source) {
  Bytes container(SdcContainerBound(source.size()));
  container.resize(WriteSdcContainer(container, source, 1234));
  return container;
}

// Returns the offset so that the call can stand where a script pointer is wanted. The caller picks
// an offset with enough room behind it for the bytes.
std::uint32_t Put(std::uint32_t offset, const Bytes& bytes) {
  std::memcpy(SaveData().data() + offset, bytes.data(), bytes.size());
  return offset;
}

Bytes At(std::uint32_t offset, std::size_t size) {
  return Bytes(SaveData().begin() + offset, SaveData().begin() + offset + size);
}

// The instruction pushes the unpacked size, or 0 for input that is no container. In the second
// case the destination keeps the zeros it had.
TEST(ContainerInstructionsTest, SdcUnpacksIntoADestinationThatHoldsIt) {
  testing::ClearSaveData();
  const Bytes source = Pattern(300, 3);
  const std::uint32_t container = Put(0x1000, Sdc(source));
  const std::uint32_t garbage = PutText(0x1800, "not a container at all");
  const auto outcome = RunProgram([&](auto& s) {
    System(s, 0xC1, {0x2000, container});
    System(s, 0xC1, {0x2400, garbage});
  });
  EXPECT_EQ(outcome.stack, (Words{300, 0})) << outcome.fatal_message;
  EXPECT_EQ(At(0x2000, 300), source);
  EXPECT_EQ(At(0x2400, 4), Bytes(4, 0));

  // One byte short: the invalid-pointer error, and the destination as it was.
  const auto short_one = static_cast<std::uint32_t>(SaveData().size() - 299);
  // The destination starts 299 bytes before the end of the save data, and the content needs 300.
  // The filler 0x77 shows an untouched range, which zeros could not tell from a cleared one.
  std::memset(SaveData().data() + short_one, 0x77, 299);
  const auto fatal = RunProgram([&](auto& s) { System(s, 0xC1, {short_one, container}); });
  EXPECT_TRUE(EndsWith(fatal.fatal_message, kInvalidPointer)) << fatal.fatal_message;
  EXPECT_EQ(At(short_one, 299), Bytes(299, 0x77));
}

TEST(ContainerInstructionsTest, StructuresUnpackFromAnSdcContainer) {
  testing::ClearSaveData();
  // Three frames of 40 bytes that differ in a few places.
  Bytes frames = Pattern(40, 5);
  frames.insert(frames.end(), frames.begin(), frames.begin() + 40);
  frames.insert(frames.end(), frames.begin(), frames.begin() + 40);
  // One change in the second frame, at its byte 5, and two in the third, at its bytes 20 and 39.
  // The last of them is the final byte of all, so a decoder that stops early is noticed.
  frames[45] = 0xAA, frames[100] = 0xBB, frames[119] = 0xCC;
  Bytes structure(DcfsEncodeBound(40, 3));
  std::size_t structure_size = 0;
  // The encoder reports the size it used through structure_size, and the bound-sized buffer is cut
  // to it before packing. Otherwise unused bytes would go into the container as part of the
  // structure.
  ASSERT_EQ(DcfsEncode(structure, structure_size, frames, 40, 3), kResultOk);
  structure.resize(structure_size);
  const std::uint32_t container = Put(0x1000, Sdc(structure));
  // The outer container is valid here, so this reaches the second stage of unpacking and fails
  // there, while the garbage below fails at the first stage. Both push 0.
  const std::uint32_t plain = Put(0x1800, Sdc(Pattern(64, 1)));  // no structure inside
  const std::uint32_t garbage = PutText(0x1C00, "DCFS FORMAT 1.00");
  const auto outcome = RunProgram([&](auto& s) {
    System(s, 0xC5, {0x2000, container});
    System(s, 0xC5, {0x2400, plain});
    System(s, 0xC5, {0x2400, garbage});
  });
  // 120 is the size of the decoded frames, 3 * 40, and not that of the structure inside the
  // container.
  EXPECT_EQ(outcome.stack, (Words{120, 0, 0})) << outcome.fatal_message;
  EXPECT_EQ(At(0x2000, 120), frames);
  EXPECT_EQ(At(0x2400, 4), Bytes(4, 0));

  // Leaves 119 bytes for 120. The range check has to use the decoded size, because the packed data
  // is not what gets written.
  const auto short_one = static_cast<std::uint32_t>(SaveData().size() - 119);
  std::memset(SaveData().data() + short_one, 0x77, 119);
  const auto fatal = RunProgram([&](auto& s) { System(s, 0xC5, {short_one, container}); });
  EXPECT_TRUE(EndsWith(fatal.fatal_message, kInvalidPointer)) << fatal.fatal_message;
  EXPECT_EQ(At(short_one, 119), Bytes(119, 0x77));
}

// Loading a save image changes state that outlives a test: the hooks, the flag store and the
// string tables. The constructor sets all three up afresh and the destructor takes them down, so
// nothing merged in one test reaches the next.
class SaveImageTest : public ::testing::Test {
 protected:
  SaveImageTest() {
    testing::ClearSaveData();
    SetSaveFileHooks(MakeScriptSaveFileHooks());
    CreateFlagStore();
    DeleteAllStringTables(false);
  }
  ~SaveImageTest() override {
    SetSaveFileHooks({});
    FreeFlagStore();
    DeleteAllStringTables(false);
  }

  // A current-layout system save image: the signature, the total size, the window position, the
  // system part, the system data area, the strings and the flag arrays.
  static Bytes Image(const Bytes& system_part, const Bytes& data_area,
                     const std::vector<std::string>& strings, const Bytes& flags) {
    // The fields follow each other without padding: 16 bytes of signature, three words, then each
    // area behind its own size word. With areas of 100 and 50 bytes and the string "new", the
    // flags start at 28 + 104 + 54 + 8 = 194.
    Bytes block(kSystemSaveSignature, kSystemSaveSignature + 16);
    auto word = [&block](std::uint32_t value) {
      block.insert(block.end(), reinterpret_cast<std::uint8_t*>(&value),
                   reinterpret_cast<std::uint8_t*>(&value) + 4);
    };
    // The first zero holds the place of the total size, which is known only once everything is
    // appended and is then copied in at offset 16.
    word(0), word(10), word(20);
    word(static_cast<std::uint32_t>(system_part.size()));
    block.insert(block.end(), system_part.begin(), system_part.end());
    word(static_cast<std::uint32_t>(data_area.size()));
    block.insert(block.end(), data_area.begin(), data_area.end());
    word(static_cast<std::uint32_t>(strings.size()));
    for (const std::string& text : strings)
      block.insert(block.end(), text.c_str(), text.c_str() + text.size() + 1);
    // The flags go last and carry no size word of their own here, unlike the two areas before
    // them.
    block.insert(block.end(), flags.begin(), flags.end());
    const auto total = static_cast<std::uint32_t>(block.size());
    std::memcpy(block.data() + 16, &total, 4);
    return Sdc(block);
  }
};

TEST_F(SaveImageTest, ReadsIntoWholeAreasAndMergesFlagsAndStrings) {
  DCFlag saved;
  // One bit at each end of the byte, saved in one store and present in the other. Only a union
  // gives 1 for both bit 0 and bit 7; a plain overwrite would lose one of them.
  const std::uint8_t bits[] = {0x80};
  saved.Store("seen", 8, bits);
  const std::uint8_t mine[] = {0x01};
  GetFlagStore()->Store("seen", 8, mine);
  AddToStringTable(kSystemStringListId, "kept");
  const std::uint32_t image =
      Put(0x2000, Image(Pattern(100, 9), Pattern(50, 11), {"new"}, saved.Serialise()));
  const std::uint32_t area = AllocGlobalMemory(0x100000);
  ASSERT_NE(area, 0u);
  // The filler makes the padding visible: the image brings 100 bytes for a 1024-byte area, and the
  // other 924 must be written as zeros.
  std::memset(SaveData().data() + 0x400, 0xEE, 1024);
  const auto outcome = RunProgram([&](auto& s) {
    System81(s, 0x80, {0x400, 0x100, area, 0x104, image});
    System81(s, 0x80, {0x400, 0x100, area, 0x104, 0x3000});  // not an image
  });
  EXPECT_EQ(outcome.stack, (Words{1, 0})) << outcome.fatal_message;
  // The two size outputs give the full sizes of the areas, 1024 and 0x100000, and not the 100 and
  // 50 bytes stored in the image.
  EXPECT_EQ(WordAt(0x100), 1024u);
  EXPECT_EQ(WordAt(0x104), 0x100000u);
  EXPECT_EQ(At(0x400, 100), Pattern(100, 9));
  EXPECT_EQ(At(0x400 + 100, 924), Bytes(924, 0));  // padded with zeros
  // Loading appends to the strings already present, so "kept" stays in front.
  EXPECT_EQ(GetSystemStringList(), (std::vector<std::string>{"kept", "new"}));
  std::uint32_t bit = 0;
  ASSERT_EQ(GetFlagStore()->GetBit(bit, "seen", 0), kResultOk);
  EXPECT_EQ(bit, 1u);
  ASSERT_EQ(GetFlagStore()->GetBit(bit, "seen", 7), kResultOk);
  EXPECT_EQ(bit, 1u);  // set in either stays set

  // A persistent-area destination smaller than the area: fatal before anything is written.
  const std::uint32_t small = AllocGlobalMemory(0x1000);
  std::memset(SaveData().data() + 0x400, 0xEE, 1024);
  const auto fatal = RunProgram([&](auto& s) { System81(s, 0x80, {0x400, 0, small, 0, image}); });
  EXPECT_TRUE(EndsWith(fatal.fatal_message, kInvalidPointer)) << fatal.fatal_message;
  // The first destination is large enough by itself and still keeps its filler, so both
  // destinations are checked before either is written.
  EXPECT_EQ(At(0x400, 1024), Bytes(1024, 0xEE));
  FreeGlobalMemory(area);
  FreeGlobalMemory(small);
}

TEST(ChecksumInstructionsTest, FileChecksumStepsAndMd5) {
  testing::ClearSaveData();
  testing::TempFolder folder;
  const std::string text = "the installed file";
  folder.Write("game.dat", text);
  // The relative name is looked up in the data folder, so this must be set before the program
  // runs. The absolute name must give the same checksum.
  SetDataFolder(folder.EnginePath().c_str());
  const std::uint32_t relative = PutText(0x3000, "game.dat");
  const std::uint32_t absolute = PutText(0x3100, folder.EnginePath() + "game.dat");
  const std::uint32_t missing = PutText(0x3200, "missing.dat");
  const std::uint32_t data = PutText(0x3300, text);
  const auto outcome = RunProgram([&](auto& s) {
    System(s, 0xE9, {0x100, relative});
    System(s, 0xE9, {0x108, absolute});
    System(s, 0xE9, {0x110, missing});
    System81(s, 0xE9, {0x118, data, 5});  // two steps over the same bytes
    // $81E9 continues from the eight bytes at its destination, so they must be zero before the
    // first step. Here 5 and then 13 bytes give the same result as all 18 at once.
    System81(s, 0xE9, {0x118, data + 5, static_cast<std::int64_t>(text.size() - 5)});
    System81(s, 0xEA, {0x200, data, static_cast<std::int64_t>(text.size())});
  });
  ResetEngineFolders();
  // Three values for six instructions: $80E9 pushes whether the file was read, while $81E9 and
  // $81EA push nothing.
  EXPECT_EQ(outcome.stack, (Words{1, 1, 0})) << outcome.fatal_message;
  FileHash expected{};
  UpdateFileHash(expected, text.data(), text.size());
  const Bytes digest(expected.begin(), expected.end());
  EXPECT_EQ(At(0x100, 8), digest);
  EXPECT_EQ(At(0x108, 8), digest);
  // The missing file leaves its eight bytes at zero.
  EXPECT_EQ(At(0x110, 8), Bytes(8, 0));
  EXPECT_EQ(At(0x118, 8), digest);
  std::uint8_t md5[16];
  Md5Digest(md5, text.data(), text.size());
  EXPECT_EQ(At(0x200, 16), Bytes(md5, md5 + 16));
}

}  // namespace
}  // namespace kve
