/*
 * Exercises the archive chain, a linked list of nodes in which each loaded archive has its own
 * node, found by a folded form of its path. The tests write small archives into a temporary folder
 * and ask the head node for entries by archive path and entry name; the first request for an
 * archive loads it into a free node. Other checks look at the nodes themselves: whether one is
 * loaded, which path it holds and how many there are. Byte counts and failure codes share one
 * 32-bit result, with the codes from 0x80000000 up. The last test uses the process-wide chain,
 * which exists between its create and destroy calls.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "foundation/archives/archive_chain.h"
#include "foundation/archives/lookup_key.h"
#include "tests/foundation/archive_test_support.h"

namespace kve {
namespace {

using testing::ArchiveHeader;
using testing::EngineFile;
using testing::Eventually;
using testing::RawEntry;
using testing::SetWriteTime;
using testing::TempFolder;
using testing::TestEntry;
using testing::WriteTestArchive;
using tools::ArchiveFormat;

// "ア" has the trail byte 0x41 ("A"), which must not be folded; "ソ" has the trail byte 0x5C.
constexpr char kKanaAShiftJis[] = "\x83\x41.txt";
// The same name as above, now in UTF-8 and with its extension in upper case, so one lookup has to
// convert the encoding and fold the letters.
constexpr char kKanaAUtf8Upper[] = "\xE3\x82\xA2.TXT";
constexpr char kKanaSoShiftJis[] = "\x83\x5C";
constexpr char kKanaSoUtf8[] = "\xE3\x82\xBD";

// The angle brackets keep a code apart from the entry texts used here, so a failed read shows up
// in a string comparison together with its number.
std::string Code(std::uint32_t code) { return "<" + std::to_string(code) + ">"; }

// The whole entry, or the code that the size query or the read gave.
std::string ReadWhole(CArchive& chain, const std::string& archive, const char* name) {
  // The size query comes first because it gives the buffer its length, and it already loads the
  // archive if no node holds it.
  std::uint32_t size = chain.ChainGetEntrySize(archive.c_str(), name);
  if (size >= 0x80000000u) return Code(size);
  std::string data(size, '\0');
  std::uint32_t read = chain.ChainRead(data.data(), archive.c_str(), name, 0, 0);
  // A short read also ends here: if the index claims 8 bytes and the file yields 4, the result is
  // "<4>" and not a half-filled string.
  if (read != size) return Code(read);
  return data;
}

// The nodes up to and including the first one that is not loaded.
std::vector<CArchive*> Nodes(CArchive& chain) {
  std::vector<CArchive*> nodes;
  for (CArchive* node = &chain; node; node = node->GetOrCreateNext()) {
    nodes.push_back(node);
    // Without this stop the walk would not end, since asking the last node for its successor
    // creates one. It also means that an unloaded node in the middle hides the nodes behind it, so
    // the counts below are meaningful when the nodes in front are loaded.
    if (!node->IsLoaded()) break;
  }
  return nodes;
}

class ArchiveChainTest : public ::testing::Test {
 protected:
  TempFolder temp_;
  // Declared after the folder and so destroyed before it: the chain lets go of its archives before
  // the folder that holds them goes. Each test gets a fresh chain whose head is not loaded.
  CArchive chain_;
};

TEST_F(ArchiveChainTest, MixedChainServesEachArchiveFromItsOwnNode) {
  std::string pack = WriteTestArchive(temp_, "old.arc", ArchiveFormat::kPackFile,
                                      {{"title.bmp", "pack-title"}, {"se.wav", "pack-se"}});
  std::string arc20 = WriteTestArchive(temp_, "new.arc", ArchiveFormat::kArc20,
                                       {{"title.bmp", "arc20-title"}, {"bgm.ogg", "music", 77}});
  EXPECT_EQ(ReadWhole(chain_, pack, "title.bmp"), "pack-title");
  EXPECT_EQ(Nodes(chain_).size(), 2u);  // the head and a free node behind it
  EXPECT_EQ(ReadWhole(chain_, arc20, "title.bmp"), "arc20-title");
  EXPECT_EQ(ReadWhole(chain_, pack, "se.wav"), "pack-se");
  // The pack file does hold this name, but a request is answered from the named archive alone and
  // does not fall through to other nodes.
  EXPECT_EQ(ReadWhole(chain_, arc20, "se.wav"), Code(kArchiveNoEntry));
  std::vector<CArchive*> nodes = Nodes(chain_);
  ASSERT_EQ(nodes.size(), 3u);
  // A node's path is the folded lookup key, not the spelling the archive was opened by;
  // LocateEntryInChain below gives back the spelling.
  EXPECT_EQ(nodes[0]->GetPath(), Utf8LookupKey(pack.c_str()));
  EXPECT_EQ(nodes[1]->GetPath(), Utf8LookupKey(arc20.c_str()));
  EXPECT_EQ(nodes[2]->GetPath(), "");

  std::uint64_t field = 0;
  EXPECT_EQ(chain_.ChainGetEntryField104(&field, arc20.c_str(), "BGM.OGG"), 1u);
  EXPECT_EQ(field, 77u);
  EXPECT_EQ(chain_.ChainGetEntryField104(&field, pack.c_str(), "missing"), 0u);
  std::uint32_t data_base = 0;
  EXPECT_EQ(chain_.ChainGetDataBase(&data_base, pack.c_str()), 1u);
  // Entry data starts behind the 16-byte header and the index. With two entries that is 16 + 32 *
  // 2 = 80 for a pack file and 16 + 128 * 2 = 272 for the other format.
  EXPECT_EQ(data_base, 16u + 32u * 2u);
  EXPECT_EQ(chain_.ChainGetDataBase(&data_base, arc20.c_str()), 1u);
  EXPECT_EQ(data_base, 16u + 128u * 2u);
  std::string holder;
  EXPECT_EQ(chain_.LocateEntryInChain(&holder, arc20.c_str(), "bgm.ogg"), 1u);
  EXPECT_EQ(holder, arc20);
  // The out parameter is optional: with null the call only answers whether the entry is there.
  EXPECT_EQ(chain_.LocateEntryInChain(nullptr, pack.c_str(), "se.wav"), 1u);
  EXPECT_EQ(chain_.LocateEntryInChain(&holder, pack.c_str(), "bgm.ogg"), 0u);

  ArchiveEntryRecord record;
  ASSERT_EQ(chain_.ChainFindEntry(&record, pack.c_str(), "SE.WAV"), 1u);
  // The record carries the name as the archive stores it, not as the caller spelled it.
  EXPECT_STREQ(record.name, "se.wav");
  // Offsets count from the data base, not from the start of the file: "pack-title" fills bytes 0
  // to 9, so the second entry starts at 10.
  EXPECT_EQ(record.offset, 10u);
  EXPECT_EQ(record.size, 7u);
  EXPECT_EQ(record.field104, 0u);
  std::vector<ArchiveEntryRecord> records;
  ASSERT_EQ(chain_.ChainCopyIndex(&records, arc20.c_str()), kResultOk);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_STREQ(records[1].name, "bgm.ogg");
  EXPECT_EQ(records[1].field104, 77u);
}

TEST_F(ArchiveChainTest, NamesMatchInAnyLetterCaseAndEitherEncoding) {
  std::string path = WriteTestArchive(temp_, "names.arc", ArchiveFormat::kArc20,
                                      {{"Script\\Start._vk", "start"},
                                       {kKanaAShiftJis, "kana-a"},
                                       {std::string(kKanaSoUtf8) + ".bmp", "kana-so"}});
  EXPECT_EQ(ReadWhole(chain_, path, "script\\start._VK"), "start");
  EXPECT_EQ(ReadWhole(chain_, path, kKanaAUtf8Upper), "kana-a");
  EXPECT_EQ(ReadWhole(chain_, path, kKanaAShiftJis), "kana-a");
  // Here the roles are swapped: the archive stores UTF-8 and the request is Shift-JIS. The trail
  // byte 0x5C equals a backslash and must stay part of its character.
  EXPECT_EQ(ReadWhole(chain_, path, (std::string(kKanaSoShiftJis) + ".BMP").c_str()), "kana-so");
  // Only ASCII letters fold: a full-width letter stays itself.
  EXPECT_EQ(chain_.ChainExists(path.c_str(), "\xEF\xBC\xB3tart._vk"), 0u);
  // The archive path is a key too.
  std::string upper = path;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(ReadWhole(chain_, upper, "SCRIPT\\START._VK"), "start");
  // One loaded node and one free node: the upper-case path was served by the node already loaded.
  // A third node would mean that the path had been taken for another archive.
  EXPECT_EQ(Nodes(chain_).size(), 2u);
}

// Nodes are told apart by the whole path. If the file name alone were the key, the second read
// would come from the first archive and give "one".
TEST_F(ArchiveChainTest, SameFileNameInTwoFoldersIsTwoArchives) {
  std::string a = WriteTestArchive(temp_, "one/data.arc", ArchiveFormat::kArc20, {{"x", "one"}});
  std::string b = WriteTestArchive(temp_, "two/data.arc", ArchiveFormat::kArc20, {{"x", "two"}});
  EXPECT_EQ(ReadWhole(chain_, a, "x"), "one");
  EXPECT_EQ(ReadWhole(chain_, b, "x"), "two");
  EXPECT_EQ(ReadWhole(chain_, a, "x"), "one");
  EXPECT_EQ(Nodes(chain_).size(), 3u);
}

TEST_F(ArchiveChainTest, FirstOfTwoEntriesWithOneNameWins) {
  std::string path = WriteTestArchive(temp_, "dup.arc", ArchiveFormat::kArc20,
                                      {{"same.txt", "earlier"}, {"SAME.txt", "later"}});
  // Both names fold to one key, so the lookup must keep the first entry it meets; letting a later
  // one overwrite it would give "later".
  EXPECT_EQ(ReadWhole(chain_, path, "same.txt"), "earlier");
}

TEST_F(ArchiveChainTest, OtherSignatureReadsAsArc20) {
  std::string path =
      WriteTestArchive(temp_, "signed.arc", ArchiveFormat::kArc20Dorapggefa, {{"a.txt", "signed"}});
  EXPECT_EQ(ReadWhole(chain_, path, "a.txt"), "signed");
}

TEST_F(ArchiveChainTest, RangesAreCheckedAgainstTheEntryWithoutWrapping) {
  // The entry under test lies between two others, so a read that strayed over either end would
  // pick up a neighbour's bytes instead of failing quietly.
  std::string path = WriteTestArchive(temp_, "r.arc", ArchiveFormat::kArc20,
                                      {{"pad", "PAD"}, {"e", "0123456789"}, {"z", "ZZ"}});
  // A size of 0 asks for the rest of the entry. A size larger than the whole entry is reported
  // before the sum is looked at: 0+11 gives the size code, while 9+2, which is also 11, gives the
  // range code because 2 alone would fit.
  struct Case {
    std::uint32_t offset, size;
    std::uint32_t result;
    std::string data;
  } cases[] = {
      {0, 0, 10, "0123456789"},
      {3, 4, 4, "3456"},
      {4, 0, 6, "456789"},
      {10, 0, 0, ""},  // nothing left: reads 0 bytes
      {10, 1, kArchiveRangePastEntry, ""},
      {11, 0, kArchiveSizePastEntry, ""},
      {0, 11, kArchiveSizePastEntry, ""},
      {9, 2, kArchiveRangePastEntry, ""},
      {0xFFFFFFFF, 2, kArchiveRangePastEntry, ""},  // would wrap to 1 in 32 bits
      {0xFFFFFFF8, 10, kArchiveRangePastEntry, ""},
  };
  for (const Case& c : cases) {
    // The dots mark bytes that the read must leave alone: the last check of the loop expects them
    // intact behind the bytes read, and over the whole buffer after a refusal.
    std::string buffer(16, '.');
    std::uint32_t result = chain_.ChainRead(buffer.data(), path.c_str(), "e", c.offset, c.size);
    EXPECT_EQ(result, c.result) << c.offset << "+" << c.size;
    // A code means that nothing was read. Used as a length it would make the second substr start
    // past the end of the string and throw.
    const std::uint32_t read = result < 0x80000000u ? result : 0;
    EXPECT_EQ(buffer.substr(0, read), c.data) << c.offset << "+" << c.size;
    EXPECT_EQ(buffer.substr(read), std::string(16 - read, '.')) << c.offset << "+" << c.size;
  }
  // A null buffer is fine here because the name is looked up before anything is written.
  EXPECT_EQ(chain_.ChainRead(nullptr, path.c_str(), "none", 0, 0), kArchiveNoEntry);
  EXPECT_EQ(chain_.ChainGetEntrySize(path.c_str(), "none"), kArchiveNoEntry);
}

TEST_F(ArchiveChainTest, MissingArchiveIsNotInTheChainAndLeavesOneFreeNode) {
  std::string good = WriteTestArchive(temp_, "good.arc", ArchiveFormat::kArc20, {{"a", "A"}});
  std::string missing = EngineFile(temp_, "missing.arc");
  EXPECT_EQ(chain_.ChainRead(nullptr, missing.c_str(), "a", 0, 0), kArchiveNotInChain);
  EXPECT_EQ(chain_.ChainGetEntrySize(missing.c_str(), "a"), kArchiveNotInChain);
  EXPECT_EQ(chain_.ChainExists(missing.c_str(), "a"), 0u);
  EXPECT_EQ(chain_.Unload(missing.c_str()), kArchiveNotInChain);
  std::vector<ArchiveEntryRecord> records;
  EXPECT_EQ(chain_.ChainCopyIndex(&records, missing.c_str()), kArchiveNotInChain);
  EXPECT_FALSE(chain_.IsLoaded());
  // The failed requests left the head free, so this archive loads into the head and not into a
  // node behind it.
  EXPECT_EQ(ReadWhole(chain_, good, "a"), "A");
  // Repeated failures must reuse the free node at the end; if each one added a node, a program
  // probing for an absent archive would grow the chain without limit.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(chain_.ChainExists(missing.c_str(), "a"), 0u);
  EXPECT_EQ(Nodes(chain_).size(), 2u);
}

TEST_F(ArchiveChainTest, UnloadedArchiveReloadsIntoItsNodeAndOthersPassIt) {
  std::string first = WriteTestArchive(temp_, "first.arc", ArchiveFormat::kArc20, {{"a", "old"}});
  std::string second =
      WriteTestArchive(temp_, "second.arc", ArchiveFormat::kPackFile, {{"b", "B"}});
  EXPECT_EQ(ReadWhole(chain_, first, "a"), "old");
  EXPECT_EQ(ReadWhole(chain_, second, "b"), "B");
  EXPECT_EQ(chain_.Unload(first.c_str()), kResultOk);
  EXPECT_FALSE(chain_.IsLoaded());
  // Unloading drops the index but keeps the path, which reserves the node for the same archive. A
  // node whose load failed has an empty path instead and is open to others.
  EXPECT_EQ(chain_.GetPath(), Utf8LookupKey(first.c_str()));
  // The unloaded head is skipped for the other archive, which its node still serves.
  EXPECT_EQ(ReadWhole(chain_, second, "b"), "B");
  EXPECT_FALSE(chain_.IsLoaded());
  // A replaced file is read afresh when the archive is asked for again.
  WriteTestArchive(temp_, "first.arc", ArchiveFormat::kArc20, {{"a", "new"}, {"c", "C"}});
  EXPECT_EQ(ReadWhole(chain_, first, "a"), "new");
  EXPECT_EQ(ReadWhole(chain_, first, "c"), "C");
  EXPECT_TRUE(chain_.IsLoaded());
  // The first archive, the second and a free node: the reload went back into the head.
  EXPECT_EQ(Nodes(chain_).size(), 3u);
  // Unloading the second archive walks past the first.
  EXPECT_EQ(chain_.Unload(second.c_str()), kResultOk);
  // The walk gets as far as the second node because the head is loaded again.
  EXPECT_FALSE(Nodes(chain_)[1]->IsLoaded());
}

// The file system may not fold letter case: the node opens the path as it was asked for, even
// when another file's name is the lower-cased spelling.
TEST_F(ArchiveChainTest, OpensTheArchiveByItsOwnSpelling) {
  std::string lower =
      WriteTestArchive(temp_, "data/game.arc", ArchiveFormat::kArc20, {{"who", "lower"}});
  // Where the file system does fold letter case, both writes land in one file with "mixed" as its
  // content, and the expectations below still hold.
  std::string mixed =
      WriteTestArchive(temp_, "Data/Game.arc", ArchiveFormat::kArc20, {{"who", "mixed"}});
  EXPECT_EQ(ReadWhole(chain_, mixed, "who"), "mixed");
  std::string holder;
  EXPECT_EQ(chain_.LocateEntryInChain(&holder, mixed.c_str(), "who"), 1u);
  EXPECT_EQ(holder, mixed);
  // Both spellings are one key, so the lower-case request finds the node already loaded.
  EXPECT_EQ(ReadWhole(chain_, lower, "who"), "mixed");
}

// Every hostile index is refused with 0x80000002 and leaves the node free for the next archive.
TEST_F(ArchiveChainTest, HostileIndexesAreRefusedAndLeaveTheNodeFree) {
  // A well-formed entry for each format: the name field is 16 of 32 bytes, or 96 of 128. The cases
  // damage one thing around it. In the wrapping case, 0x02000000 entries of 128 bytes make exactly
  // 2^32, which is 0 in 32 bits and would pass a size check done in that width.
  const std::string pack_entry = RawEntry("a", 16, 32, 0, 1);
  const std::string arc_entry = RawEntry("a", 96, 128, 0, 1);
  struct Case {
    const char* what;
    std::string bytes;
    ResultCode code;
  } cases[] = {
      {"empty file", "", kArchiveBadIndex},
      {"short header", "PackFile    \x01", kArchiveBadIndex},
      {"unknown signature", ArchiveHeader("TALVEN ARC10", 1) + arc_entry + "x", kArchiveBadIndex},
      {"count beyond the file", ArchiveHeader("TALVEN ARC20", 2) + arc_entry + "x",
       kArchiveBadIndex},
      {"count of 2^32 - 1", ArchiveHeader("PackFile    ", 0xFFFFFFFF) + pack_entry,
       kArchiveBadIndex},
      {"count whose index size wraps 32 bits",
       ArchiveHeader("TALVEN ARC20", 0x02000000) + arc_entry, kArchiveBadIndex},
      {"pack name without NUL",
       ArchiveHeader("PackFile    ", 1) + RawEntry("0123456789abcdef", 16, 32, 0, 1) + "x",
       kArchiveBadIndex},
      {"arc20 name without NUL",
       ArchiveHeader("DORAPGGEFA10", 1) + RawEntry(std::string(96, 'n'), 96, 128, 0, 1) + "x",
       kArchiveBadIndex},
  };
  std::string good = WriteTestArchive(temp_, "good.arc", ArchiveFormat::kArc20, {{"a", "A"}});
  for (const Case& c : cases) {
    temp_.Write("bad.arc", c.bytes);
    std::string bad = EngineFile(temp_, "bad.arc");
    std::shared_ptr<const ArchiveIndex> index;
    EXPECT_EQ(ReadArchiveIndex(bad.c_str(), &index), c.code) << c.what;
    EXPECT_EQ(index, nullptr) << c.what;
    // A new chain for each case, so the node that meets the bad archive is the head and can be
    // inspected directly.
    CArchive chain;
    EXPECT_EQ(chain.ChainRead(nullptr, bad.c_str(), "a", 0, 0), kArchiveNotInChain) << c.what;
    EXPECT_FALSE(chain.IsLoaded()) << c.what;
    EXPECT_EQ(chain.GetPath(), "") << c.what;
    EXPECT_EQ(ReadWhole(chain, good, "a"), "A") << c.what;
  }
  std::shared_ptr<const ArchiveIndex> index;
  EXPECT_EQ(ReadArchiveIndex(EngineFile(temp_, "none.arc").c_str(), &index),
            kArchiveIndexNotOpened);
  EXPECT_EQ(ReadArchiveIndex(nullptr, &index), kArchiveIndexNotOpened);
}

TEST_F(ArchiveChainTest, EmptyIndexAndEntriesPastTheFileEndAreHarmless) {
  temp_.Write("empty.arc", ArchiveHeader("TALVEN ARC20", 0));
  std::string empty = EngineFile(temp_, "empty.arc");
  EXPECT_EQ(chain_.ChainExists(empty.c_str(), "a"), 0u);
  // A count of zero is a valid index: the archive is loaded and simply has no entries, unlike the
  // empty file refused above.
  EXPECT_TRUE(chain_.IsLoaded());
  // The entry claims 100 bytes at an offset far beyond the file: the read comes up short.
  temp_.Write("short.arc", ArchiveHeader("PackFile    ", 2) + RawEntry("far", 16, 32, 1000, 100) +
                               RawEntry("near", 16, 32, 0, 8) + "1234");
  std::string path = EngineFile(temp_, "short.arc");
  std::string buffer(100, '\0');
  // The data base is 16 + 32 * 2 = 80, and the file has 4 bytes from there on. A short read
  // returns the bytes it got, here 0 and then 4, and no code, so a caller must compare the result
  // with the size it expected.
  EXPECT_EQ(chain_.ChainRead(buffer.data(), path.c_str(), "far", 0, 0), 0u);
  EXPECT_EQ(chain_.ChainRead(buffer.data(), path.c_str(), "near", 0, 0), 4u);
  EXPECT_EQ(buffer.substr(0, 4), "1234");
}

TEST_F(ArchiveChainTest, LongShiftJisNamesAreFoundByTheirWholeName) {
  // 47 two-byte characters: 94 bytes in Shift-JIS, 141 in UTF-8.
  std::string shift_jis, utf8;
  for (int i = 0; i < 47; ++i) {
    shift_jis += "\x83\x41";
    utf8 += "\xE3\x82\xA2";
  }
  // The first 46 characters are the same, so a lookup that compared a shortened name would mix up
  // the two entries.
  std::string other_shift_jis = shift_jis.substr(0, 92) + "\x83\x5C";  // differs at the end
  std::string path = WriteTestArchive(temp_, "long.arc", ArchiveFormat::kArc20,
                                      {{shift_jis, "one"}, {other_shift_jis, "two"}});
  EXPECT_EQ(ReadWhole(chain_, path, utf8.c_str()), "one");
  EXPECT_EQ(ReadWhole(chain_, path, other_shift_jis.c_str()), "two");
  ArchiveEntryRecord record;
  ASSERT_EQ(chain_.ChainFindEntry(&record, path.c_str(), shift_jis.c_str()), 1u);
  // The record's name field holds as many whole characters as fit.
  EXPECT_EQ(std::string(record.name), utf8.substr(0, 93));
}

// A selection keeps the index it selected: an unload on another thread cannot free it under a
// read.
TEST_F(ArchiveChainTest, NoticesAnArchiveReplacedUnderItsName) {
  std::string path =
      WriteTestArchive(temp_, "swap.arc", ArchiveFormat::kArc20, {{"a", "old"}, {"gone", "GG"}});
  // Fixed write times, rising with each version of the file, make every replacement differ from
  // the one before, however quickly the test runs.
  SetWriteTime(path, 1'000'000);
  EXPECT_EQ(ReadWhole(chain_, path, "a"), "old");

  // Written beside it and moved over it, as installers replace files: the entries move, so a
  // read through the old index would give the wrong bytes.
  std::string next =
      WriteTestArchive(temp_, "swap.tmp", ArchiveFormat::kArc20, {{"c", "CCCC"}, {"a", "new"}});
  SetWriteTime(next, 2'000'000);
  std::filesystem::rename(temp_.path() / "swap.tmp", temp_.path() / "swap.arc");
  // The change is noticed some time after the rename, so the read is repeated until it gives the
  // new content. Once it has, the new index is in place and the next two reads need no waiting.
  EXPECT_EQ(Eventually([&] { return ReadWhole(chain_, path, "c"); }, "CCCC"), "CCCC");
  EXPECT_EQ(ReadWhole(chain_, path, "a"), "new");
  EXPECT_EQ(ReadWhole(chain_, path, "gone"), Code(kArchiveNoEntry));

  // A damaged replacement keeps the index it had and refuses reads until it is mended; a
  // missing file refuses them too. The archive stays in its own node throughout.
  const std::string not_read = Code(kArchiveNotInChain);
  temp_.Write("swap.arc", "garbage");
  SetWriteTime(path, 3'000'000);
  EXPECT_EQ(Eventually([&] { return ReadWhole(chain_, path, "a"); }, not_read), not_read);
  WriteTestArchive(temp_, "swap.arc", ArchiveFormat::kArc20, {{"a", "mended"}});
  SetWriteTime(path, 4'000'000);
  EXPECT_EQ(Eventually([&] { return ReadWhole(chain_, path, "a"); }, "mended"), "mended");
  std::filesystem::remove(temp_.path() / "swap.arc");
  EXPECT_EQ(Eventually([&] { return ReadWhole(chain_, path, "a"); }, not_read), not_read);
  // The count is 2 only if the head still counts as loaded although its file is gone; had it been
  // unloaded, the walk would have stopped there with 1.
  EXPECT_EQ(Nodes(chain_).size(), 2u);
}

TEST_F(ArchiveChainTest, UnloadDuringAReadLeavesTheReadersIndexAlive) {
  std::string path = WriteTestArchive(temp_, "live.arc", ArchiveFormat::kArc20, {{"a", "alive"}});
  ArchiveSelection selection;
  ASSERT_EQ(chain_.SelectArchive(path.c_str(), &selection), 1u);
  EXPECT_EQ(chain_.Unload(path.c_str()), kResultOk);
  EXPECT_FALSE(chain_.IsLoaded());
  std::string buffer(5, '\0');
  // The node is no longer loaded, so this read can rely only on what the selection itself holds.
  EXPECT_EQ(chain_.ReadArchiveEntry(selection, buffer.data(), "a", 0, 0), 5u);
  EXPECT_EQ(buffer, "alive");

  std::atomic<bool> stop{false};
  std::atomic<int> bad_reads{0};
  std::thread reader([&] {
    while (!stop.load()) {
      std::string data(5, '\0');
      // A read that finds the archive unloaded loads it again, so each one must succeed whatever
      // the other thread has just done.
      if (chain_.ChainRead(data.data(), path.c_str(), "a", 0, 0) != 5 || data != "alive") {
        ++bad_reads;
      }
    }
  });
  // The result is dropped because it depends on whether the reader has reloaded the archive by
  // then.
  for (int i = 0; i < 300; ++i) (void)chain_.Unload(path.c_str());
  stop = true;
  // The join has to come before the count is read and before the locals that the thread uses by
  // reference go out of scope.
  reader.join();
  EXPECT_EQ(bad_reads.load(), 0);
}

TEST(GlobalArchiveChain, ReadsWholeEntriesWhileItExists) {
  TempFolder temp;
  std::string path =
      WriteTestArchive(temp, "g.arc", ArchiveFormat::kPackFile, {{"file", "global"}});
  // Zeroed and larger than the 6-byte entry, so the text read into it ends in a NUL. The call
  // takes no buffer size: the caller must provide room for the whole entry.
  char buffer[8] = {};
  // With no global chain the read reports the archive as not in the chain instead of failing on a
  // null pointer.
  EXPECT_EQ(ReadArchiveFile(buffer, path.c_str(), "file"), kArchiveNotInChain);
  CreateGlobalArchiveChain();
  ASSERT_NE(GetGlobalArchiveChain(), nullptr);
  EXPECT_EQ(ReadArchiveFile(buffer, path.c_str(), "FILE"), 6u);
  EXPECT_EQ(std::string(buffer), "global");
  EXPECT_EQ(ReadArchiveFile(buffer, path.c_str(), "other"), kArchiveNoEntry);
  // The chain is shared by the whole process, so it is taken down here and does not stay behind
  // for other tests.
  DestroyGlobalArchiveChain();
  EXPECT_EQ(GetGlobalArchiveChain(), nullptr);
}

}  // namespace
}  // namespace kve
