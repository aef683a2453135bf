/*
 * Tests the DCArchive reader: looking up entries by name, reading ranges, checking the header and
 * index, and following changes of the archive file on disk. A reader gets its index through
 * LoadIndex, and later calls look names up in it and reload it when the file's write time has
 * changed. Many tests build an archive in a temporary folder, set its time by hand and compare
 * whole entries or result codes. The last two tests cover the registry that holds one reader per
 * path.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "foundation/archives/archive_chain.h"
#include "foundation/archives/archive_registry.h"
#include "foundation/archives/dc_archive.h"
#include "foundation/engine/engine_objects.h"
#include "platform/files/file_system.h"
#include "tests/foundation/archive_test_support.h"

namespace kve {
namespace {

using testing::ArchiveHeader;
using testing::EngineFile;
using testing::Eventually;
using testing::RawEntry;
using testing::SetWriteTime;
using testing::TempFolder;
using testing::WriteTestArchive;
using tools::ArchiveFormat;

std::u16string Wide(const std::string& utf8) {
  std::u16string wide;
  for (unsigned char c : utf8) wide += static_cast<char16_t>(c);  // ASCII paths only
  return wide;
}

std::string Code(ResultCode code) { return "<" + std::to_string(code) + ">"; }

// Returns the entry's data, or the failing code in the form that Code gives, so a test can compare
// one string. The buffer must be sized by GetSize first, because Read with offset 0 and size 0
// writes the whole entry.
std::string ReadWhole(DCArchive& archive, const char16_t* name) {
  std::uint32_t size = 0;
  ResultCode code = archive.GetSize(&size, name);
  if (code != kResultOk) return Code(code);
  std::string data(size, '\0');
  code = archive.Read(data.data(), name, 0, 0);
  return code == kResultOk ? data : Code(code);
}

class DCArchiveTest : public ::testing::Test {
 protected:
  // Members are destroyed in reverse order, so the reader is gone before its folder is removed.
  TempFolder temp_;
  DCArchive archive_;
};

TEST_F(DCArchiveTest, ReadsEntriesByNameInAnyLetterCase) {
  std::string path = WriteTestArchive(
      temp_, "Sound.arc", ArchiveFormat::kArc20,
      {{"BGM01.ogg", "music"}, {"se\\Click.wav", "click"}, {"\x83\x41.wav", "kana"}});
  ASSERT_EQ(archive_.LoadIndex(Wide(path).c_str()), kResultOk);
  EXPECT_EQ(ReadWhole(archive_, u"bgm01.OGG"), "music");
  EXPECT_EQ(ReadWhole(archive_, u"SE\\CLICK.WAV"), "click");
  EXPECT_EQ(ReadWhole(archive_, u"\u30A2.WAV"), "kana");  // stored in Shift-JIS
  EXPECT_EQ(archive_.Exists(u"missing"), kDCArchiveNotFound);
  EXPECT_EQ(archive_.Exists(nullptr), kDCArchiveNotFound);
  DCArchive* opened = nullptr;
  EXPECT_EQ(archive_.Open(&opened, u"bgm01.ogg"), kResultOk);
  // Open hands back the reader itself, not a new object to be freed.
  EXPECT_EQ(opened, &archive_);
  std::uint64_t entry = 0;
  EXPECT_EQ(archive_.GetEntry(&entry, u"se\\click.wav"), kResultOk);
  // "music" takes bytes 0 to 4 of the data, so "click" starts at 5 and is 5 long.
  EXPECT_EQ(entry, (std::uint64_t{5} << 32) | 5);  // size 5 at offset 5
}

TEST_F(DCArchiveTest, RangesUseTheReadersOwnCodes) {
  // The entry pad comes first so that e does not start at offset 0 of the data; a read that forgot
  // the entry's own offset would return "PAD".
  std::string path = WriteTestArchive(temp_, "r.arc", ArchiveFormat::kArc20Dorapggefa,
                                      {{"pad", "PAD"}, {"e", "0123456789"}});
  ASSERT_EQ(archive_.LoadIndex(Wide(path).c_str()), kResultOk);
  // A size above the entry's 10 bytes has its own code, checked before the sum: 0 + 11 gives
  // kDCArchiveSizePastEntry, 8 + 3 = 11 gives kDCArchiveRangePastEntry. Offset 1 with size 0
  // stands for 1 + 10 = 11 and fails too. 0xFFFFFFFF + 2 would be 1 in 32 bits.
  struct Case {
    std::uint32_t offset, size;
    ResultCode code;
    std::string data;
  } cases[] = {
      {0, 0, kResultOk, "0123456789"},
      {2, 3, kResultOk, "234"},
      {9, 1, kResultOk, "9"},
      {1, 0, kDCArchiveRangePastEntry, ""},  // size 0 means the whole entry
      {0, 11, kDCArchiveSizePastEntry, ""},
      {8, 3, kDCArchiveRangePastEntry, ""},
      {0xFFFFFFFF, 2, kDCArchiveRangePastEntry, ""},  // would wrap in 32 bits
  };
  for (const Case& c : cases) {
    // The dots show which bytes were written: exactly the requested ones on success, none on
    // failure.
    std::string buffer(12, '.');
    EXPECT_EQ(archive_.Read(buffer.data(), u"e", c.offset, c.size), c.code)
        << c.offset << "+" << c.size;
    std::size_t read = c.code == kResultOk ? c.data.size() : 0;
    EXPECT_EQ(buffer.substr(0, read), c.data);
    EXPECT_EQ(buffer.substr(read), std::string(12 - read, '.'));
  }
  EXPECT_EQ(archive_.Read(nullptr, u"none", 0, 0), kDCArchiveNotFound);
}

// A game's file is the same whichever reader opens the archive: of two entries of one name both
// give the first.
TEST_F(DCArchiveTest, FirstOfTwoEntriesWithOneNameWinsAsInTheChain) {
  std::string path = WriteTestArchive(temp_, "dup.arc", ArchiveFormat::kArc20,
                                      {{"same.txt", "earlier"}, {"SAME.TXT", "later"}});
  ASSERT_EQ(archive_.LoadIndex(Wide(path).c_str()), kResultOk);
  EXPECT_EQ(ReadWhole(archive_, u"same.txt"), "earlier");
  EXPECT_EQ(ReadWhole(archive_, u"SAME.TXT"), "earlier");
  CArchive chain;
  // 7 is the length of "earlier"; picking the second entry would give 5.
  const std::uint32_t size = chain.ChainGetEntrySize(path.c_str(), "SAME.TXT");
  ASSERT_EQ(size, 7u);
  std::string data(size, '\0');
  // ChainRead returns the number of bytes read, whereas DCArchive::Read returns a result code.
  ASSERT_EQ(chain.ChainRead(data.data(), path.c_str(), "SAME.TXT", 0, 0), size);
  EXPECT_EQ(data, "earlier");
}

TEST_F(DCArchiveTest, ChecksTheHeaderCountAndIndex) {
  const std::string entry = RawEntry("a", 96, 128, 0, 1);
  // Each case spoils one thing. 65537 is one above the largest count; the short index promises two
  // entries and holds one; the name of 96 characters fills its field and leaves no room for a NUL.
  struct Case {
    const char* what;
    std::string bytes;
    ResultCode code;
  } cases[] = {
      {"short header", "TALVEN ARC20", kDCArchiveBadHeader},
      {"count 0", ArchiveHeader("TALVEN ARC20", 0), kDCArchiveBadHeader},
      {"count 65537", ArchiveHeader("TALVEN ARC20", 65537) + entry, kDCArchiveBadHeader},
      {"pack file", ArchiveHeader("PackFile    ", 1) + RawEntry("a", 16, 32, 0, 1),
       kDCArchiveBadHeader},
      {"short index", ArchiveHeader("TALVEN ARC20", 2) + entry, kDCArchiveShortRead},
      {"name without NUL",
       ArchiveHeader("TALVEN ARC20", 1) + RawEntry(std::string(96, 'n'), 96, 128, 0, 1),
       kDCArchiveBadHeader},
  };
  for (const Case& c : cases) {
    temp_.Write("bad.arc", c.bytes);
    // A new reader for each case, so that no index from an earlier case can answer.
    DCArchive archive;
    EXPECT_EQ(archive.LoadIndex(Wide(EngineFile(temp_, "bad.arc")).c_str()), c.code) << c.what;
    EXPECT_EQ(archive.Exists(u"a"), kDCArchiveNotFound) << c.what;  // nothing was kept
  }
  DCArchive missing;
  EXPECT_EQ(missing.LoadIndex(Wide(EngineFile(temp_, "none.arc")).c_str()), kDCArchiveNotFound);
  EXPECT_EQ(missing.LoadIndex(nullptr), kDCArchiveNotFound);
}

TEST_F(DCArchiveTest, AcceptsTheLargestCount) {
  std::string bytes = ArchiveHeader("TALVEN ARC20", 65536);
  // 16 bytes of header, 65536 index entries of 128 bytes and one byte of data.
  bytes.reserve(16 + 128 * 65536 + 1);
  // All entries share the one data byte: offset 0, size 1.
  for (int i = 0; i < 65536; ++i) bytes += RawEntry("e" + std::to_string(i), 96, 128, 0, 1);
  bytes += "x";
  temp_.Write("big.arc", bytes);
  ASSERT_EQ(archive_.LoadIndex(Wide(EngineFile(temp_, "big.arc")).c_str()), kResultOk);
  EXPECT_EQ(ReadWhole(archive_, u"e65535"), "x");
}

TEST_F(DCArchiveTest, DataPastTheFileEndIsAShortRead) {
  // The entry claims 8 bytes and the file holds 3. The index itself is complete, so loading
  // succeeds and the error appears only on reading.
  temp_.Write("short.arc", ArchiveHeader("TALVEN ARC20", 1) + RawEntry("a", 96, 128, 0, 8) + "123");
  ASSERT_EQ(archive_.LoadIndex(Wide(EngineFile(temp_, "short.arc")).c_str()), kResultOk);
  char buffer[8];
  EXPECT_EQ(archive_.Read(buffer, u"a", 0, 0), kDCArchiveShortRead);
}

TEST_F(DCArchiveTest, ReloadsTheIndexWhenTheFileChangesOnly) {
  std::string path = WriteTestArchive(temp_, "live.arc", ArchiveFormat::kArc20, {{"a", "one"}});
  // Reloading depends on the write time, so it is set by hand; two quick writes could otherwise
  // carry the same time.
  SetWriteTime(path, 1'000'000);
  ASSERT_EQ(archive_.LoadIndex(Wide(path).c_str()), kResultOk);
  EXPECT_EQ(ReadWhole(archive_, u"a"), "one");

  // Same time: the index in memory is still taken as current, and the entry b is unknown, also
  // once the reader has looked at the file again (which the explicit load makes sure of).
  WriteTestArchive(temp_, "live.arc", ArchiveFormat::kArc20, {{"b", "BB"}, {"a", "two"}});
  SetWriteTime(path, 1'000'000);
  EXPECT_EQ(archive_.Exists(u"b"), kDCArchiveNotFound);
  EXPECT_EQ(archive_.LoadIndex(Wide(path).c_str()), kResultOk);
  EXPECT_EQ(archive_.Exists(u"b"), kDCArchiveNotFound);

  // A new time: a later call reads the new index.
  SetWriteTime(path, 2'000'000);
  // The reader may take a while to look at the file again, so the call is repeated until the new
  // content shows.
  EXPECT_EQ(Eventually([&] { return ReadWhole(archive_, u"b"); }, "BB"), "BB");
  EXPECT_EQ(ReadWhole(archive_, u"a"), "two");

  // A damaged replacement is reported by every call until it is mended.
  temp_.Write("live.arc", "garbage");
  SetWriteTime(path, 3'000'000);
  EXPECT_EQ(Eventually([&] { return archive_.Exists(u"a"); }, kDCArchiveBadHeader),
            kDCArchiveBadHeader);
  EXPECT_EQ(archive_.Exists(u"a"), kDCArchiveBadHeader);
  WriteTestArchive(temp_, "live.arc", ArchiveFormat::kArc20, {{"a", "three"}});
  SetWriteTime(path, 4'000'000);
  // No repeating here: after an error the next call must look at the file again.
  EXPECT_EQ(ReadWhole(archive_, u"a"), "three");

  std::filesystem::remove(temp_.path() / "live.arc");
  EXPECT_EQ(Eventually([&] { return archive_.Exists(u"a"); }, kDCArchiveNotFound),
            kDCArchiveNotFound);
}

TEST_F(DCArchiveTest, NoticesAnArchiveReplacedUnderItsNameOrAddedLater) {
  std::string path = WriteTestArchive(temp_, "swap.arc", ArchiveFormat::kArc20, {{"a", "old"}});
  SetWriteTime(path, 1'000'000);
  ASSERT_EQ(archive_.LoadIndex(Wide(path).c_str()), kResultOk);
  EXPECT_EQ(ReadWhole(archive_, u"a"), "old");

  // Written beside it and moved over it, as installers replace files: a new file, not the one
  // the reader holds open.
  std::string next =
      WriteTestArchive(temp_, "swap.tmp", ArchiveFormat::kArc20, {{"a", "new"}, {"c", "CC"}});
  SetWriteTime(next, 2'000'000);
  // The rename puts another file under the name, while a handle opened before still leads to the
  // old one. The reader must therefore check the path and not just its open file.
  std::filesystem::rename(temp_.path() / "swap.tmp", temp_.path() / "swap.arc");
  EXPECT_EQ(Eventually([&] { return ReadWhole(archive_, u"c"); }, "CC"), "CC");
  EXPECT_EQ(ReadWhole(archive_, u"a"), "new");

  // Gone, then back under another letter case.
  std::filesystem::remove(temp_.path() / "swap.arc");
  EXPECT_EQ(Eventually([&] { return archive_.Exists(u"a"); }, kDCArchiveNotFound),
            kDCArchiveNotFound);
  std::string back = WriteTestArchive(temp_, "SWAP.ARC", ArchiveFormat::kArc20, {{"a", "back"}});
  SetWriteTime(back, 3'000'000);
  EXPECT_EQ(Eventually([&] { return ReadWhole(archive_, u"a"); }, "back"), "back");
}

TEST_F(DCArchiveTest, ManyReadersOnManyThreadsSeeOneConsistentArchive) {
  std::vector<testing::TestEntry> entries;
  // Lengths run from 100 to 163 and letters repeat after 26 entries, so e0 and e26 share a letter
  // but differ in length, and no two entries are equal.
  for (int i = 0; i < 64; ++i) {
    entries.push_back(
        {"e" + std::to_string(i), std::string(100 + i, static_cast<char>('a' + i % 26))});
  }
  std::string path = WriteTestArchive(temp_, "many.arc", ArchiveFormat::kArc20, entries);
  ASSERT_EQ(archive_.LoadIndex(Wide(path).c_str()), kResultOk);
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    // Threads only count mismatches, in an atomic; the check itself runs after all have been
    // joined.
    readers.emplace_back([&] {
      for (int round = 0; round < 50; ++round) {
        for (const testing::TestEntry& entry : entries) {
          if (ReadWhole(archive_, Wide(entry.name).c_str()) != entry.data) ++wrong;
        }
      }
    });
  }
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST_F(DCArchiveTest, OpensTheArchiveByItsOwnSpelling) {
  // Where the file system tells letter case apart, these are two files, and the exact spelling
  // must win over a match that ignores case.
  WriteTestArchive(temp_, "data/voice.arc", ArchiveFormat::kArc20, {{"who", "lower"}});
  std::string mixed =
      WriteTestArchive(temp_, "Data/Voice.arc", ArchiveFormat::kArc20, {{"who", "mixed"}});
  ASSERT_EQ(archive_.LoadIndex(Wide(mixed).c_str()), kResultOk);
  EXPECT_EQ(ReadWhole(archive_, u"who"), "mixed");
}

TEST(ArchiveRegistry, OneReaderPerPathWhateverItsLetterCase) {
  ArchiveRegistry registry;
  EXPECT_EQ(registry.Find(u"\\Game\\Sound.arc"), nullptr);
  auto first = std::make_unique<DCArchive>();
  DCArchive* registered = first.get();
  EXPECT_EQ(registry.Register(u"\\Game\\Sound.arc", std::move(first)), registered);
  EXPECT_EQ(registry.Find(u"\\game\\SOUND.ARC"), registered);
  // The path is taken already, so Register returns the first reader and the new one is not
  // registered.
  EXPECT_EQ(registry.Register(u"\\GAME\\sound.arc", std::make_unique<DCArchive>()), registered);
  EXPECT_EQ(registry.Find(u"\\game\\other.arc"), nullptr);
}

TEST(ArchiveRegistry, TheEnginesRegistryLivesWithTheEngineObjects) {
  EngineObjects& objects = EngineObjects::Instance();
  // The order matters: registering the objects does not create the registry, Build does, and
  // Destroy takes it and its readers away. FindRegisteredArchive may be called before and after
  // and then returns null.
  RegisterFoundationEngineObjects(objects);
  EXPECT_EQ(FindRegisteredArchive(u"\\game\\a.arc"), nullptr);
  ASSERT_TRUE(objects.Build());
  ASSERT_NE(GetArchiveRegistry(), nullptr);
  auto archive = std::make_unique<DCArchive>();
  // The pointer is taken before the move, which leaves archive empty. It is valid only until
  // Destroy.
  DCArchive* registered = archive.get();
  GetArchiveRegistry()->Register(u"\\game\\a.arc", std::move(archive));
  EXPECT_EQ(FindRegisteredArchive(u"\\Game\\A.arc"), registered);
  objects.Destroy();
  EXPECT_EQ(FindRegisteredArchive(u"\\game\\a.arc"), nullptr);
}

}  // namespace
}  // namespace kve
