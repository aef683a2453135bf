/*
 * Exercises loading, sizing, range reading and archive queries for files that may lie in the data
 * folder, in an archive there, or on the game disc. The tests write plain files and small archives
 * into temporary folders, call the functions by archive and entry name, and compare bytes and
 * result codes. Loaded bytes come back through a DataHolder, whose size is returned apart from it.
 * Search folders, inserted media and the file service host are state outside the calls, so the
 * order of set-up steps within a test matters.
 */
#include "foundation/files/data_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/containers/dsc_container.h"
#include "platform/files/file.h"
#include "tests/foundation/archive_test_support.h"
#include "tests/foundation/file_services_test_support.h"
#include "tools/dsc_encoder.h"

namespace kve {
namespace {

using testing::GameFolders;
using testing::WriteTestArchive;
using tools::ArchiveFormat;

// The buffer has no terminator to rely on, so size must be the count that the load reported.
std::string Held(const DataHolder& holder, std::uint32_t size) {
  return std::string(reinterpret_cast<const char*>(holder.buffer), size);
}

// Gives either the loaded bytes or the result number in angle brackets, so one string comparison
// covers both. Results from 0x80000000 up are error codes, not sizes; 0 becomes "<0>", which an
// empty file would give as well. The final false keeps a missing file from raising a prompt.
std::string Load(const char* archive, const char* name) {
  DataHolder holder;
  std::uint32_t size = LoadDataFile(&holder, archive, name, false);
  if (size == 0 || size >= 0x80000000) return "<" + std::to_string(size) + ">";
  return Held(holder, size);
}

// The folders, the recording host and the debug output used below come from GameFolders.
class DataFilesTest : public GameFolders {};

TEST_F(DataFilesTest, LookupGoesPlainFileThenDataArchiveThenMediaArchive) {
  InsertMedia();
  // both.txt exists twice with different text, so the loaded text tells which place was searched
  // first.
  data.Write("both.txt", "plain");
  WriteTestArchive(data, "data.arc", ArchiveFormat::kArc20,
                   {{"both.txt", "from data archive"}, {"inner.txt", "inner"}});
  WriteTestArchive(media_drive, "game/data.arc", ArchiveFormat::kArc20,
                   {{"inner.txt", "media copy"}, {"disc_only.txt", "from the disc"}});
  WriteTestArchive(media_drive, "game/disc.arc", ArchiveFormat::kArc20,
                   {{"whole.txt", "whole archive on disc"}});
  media_drive.Write("game/loose.txt", "loose on disc");

  struct Case {
    const char* archive;
    const char* name;
    std::string loaded;
    std::uint32_t stored_size;
    std::uint32_t exists;
  } cases[] = {
      {"data.arc", "both.txt", "plain", 5, 1},
      {"data.arc", "inner.txt", "inner", 5, 1},
      // Missing from the data folder's archive: loads fall back to the disc's archive of the
      // same name, but sizes only fall back when the archive itself is missing.
      {"data.arc", "disc_only.txt", "from the disc", 0, 1},
      {"disc.arc", "whole.txt", "whole archive on disc", 21, 1},
      {nullptr, "loose.txt", "loose on disc", 13, 1},
      {nullptr, "both.txt", "plain", 5, 1},
      {"data.arc", "nowhere.txt", "<0>", 0, 0},
      {nullptr, "nowhere.txt", "<0>", 0, 0},
  };
  // The three calls do not agree on every row: disc_only.txt loads and exists, yet its stored size
  // is 0, because data.arc is present in the data folder and merely lacks the entry.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Load(c.archive, c.name), c.loaded);
    EXPECT_EQ(GetDataFileSize(c.archive, c.name), c.stored_size);
    EXPECT_EQ(DataFileExists(c.archive, c.name), c.exists);
  }
  // The decoded size follows the same rule as the stored one: no fallback for an entry missing
  // from a present archive, but disc.arc, absent from the data folder, is found on the disc.
  EXPECT_EQ(GetDecodedDataFileSize("data.arc", "disc_only.txt"), 0u);
  EXPECT_EQ(GetDecodedDataFileSize("disc.arc", "whole.txt"), 21u);
}

TEST_F(DataFilesTest, MediaWithoutItsDiscIsNotSearched) {
  InsertMedia();
  media_drive.Write("game/loose.txt", "loose on disc");
  EXPECT_EQ(Load(nullptr, "loose.txt"), "loose on disc");
  // An empty mount point is a drive without media.
  std::filesystem::remove_all(media_drive.path() / "game");
  media_drive.Write("x", "");
  std::filesystem::remove(media_drive.path() / "x");
  EXPECT_EQ(Load(nullptr, "loose.txt"), "<0>");
  EXPECT_EQ(DataFileExists(nullptr, "loose.txt"), 0u);
}

TEST_F(DataFilesTest, SearchFoldersAreTriedNewestFirstOnlyWhenOn) {
  data.Write("old/a.txt", "old");
  data.Write("new/a.txt", "new");
  // Adding a folder does not switch searching on, so the first load still fails. Once it is on,
  // new wins over old because it was added last.
  AddSearchFolder("old");
  AddSearchFolder("new");
  EXPECT_EQ(Load(nullptr, "a.txt"), "<0>");
  EnableSearchFolders(true);
  EXPECT_EQ(Load(nullptr, "a.txt"), "new");
  // Searching stays enabled here; the load fails because the list is empty.
  ClearSearchFolders();
  EXPECT_EQ(Load(nullptr, "a.txt"), "<0>");
}

TEST_F(DataFilesTest, LoadsDecodeDscContainers) {
  std::string text(3000, 'x');
  // Every seventh byte becomes a letter, 'a' at 0, 'h' at 7, 'o' at 14, which breaks up the run of
  // x and lets a wrongly placed range show.
  for (std::size_t i = 0; i < text.size(); i += 7) text[i] = static_cast<char>('a' + i % 26);
  std::vector<std::uint8_t> packed = tools::DscEncode(
      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), 1234);
  data.Write("packed.bin", packed);
  WriteTestArchive(data, "data.arc", ArchiveFormat::kArc20,
                   {{"packed.bin", std::string(packed.begin(), packed.end())}});
  EXPECT_EQ(Load(nullptr, "packed.bin"), text);
  EXPECT_EQ(Load("data.arc", "packed.bin"), text);
  // The decoded size is that of the text, 3000, while the stored size below is that of the packed
  // container.
  EXPECT_EQ(GetDecodedDataFileSize(nullptr, "packed.bin"), text.size());
  EXPECT_EQ(GetDataFileSize(nullptr, "packed.bin"), packed.size());

  DataHolder holder;
  // Offset and length count decoded bytes: 7 and 14 give bytes 7 to 20 of the text, not of the
  // container.
  EXPECT_EQ(LoadDataFileRangeDecoded(&holder, "data.arc", "packed.bin", 7, 14), kLoadOk);
  EXPECT_EQ(Held(holder, 14), text.substr(7, 14));
  // 2990 + 20 = 3010 runs past the 3000 decoded bytes, so the range is refused rather than cut
  // short.
  EXPECT_EQ(LoadDataFileRangeDecoded(&holder, "data.arc", "packed.bin", 2990, 20),
            kLoadOffsetPastEnd);
  EXPECT_EQ(LoadDataFileRangeDecoded(&holder, "data.arc", "absent.bin", 0, 1), kLoadNotFound);
}

TEST_F(DataFilesTest, DecodeLoadedBlobChecksTheRangeIn64Bits) {
  std::vector<std::uint8_t> raw(100);
  // Each byte equals its index, so the content of a result shows the offset it was taken from.
  for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>(i);
  // Length 0 means the whole blob and is accepted with offset 0 only; 5 with 0 is a bad length. A
  // length above the blob's 100 bytes is a bad length too, while 90 + 20 = 110 is an offset error.
  // 0xFFFFFFF0 + 0x20 would wrap to 0x10 in 32 bits and look valid, so the sum has to be formed in
  // 64 bits.
  struct Case {
    std::uint32_t offset, length;
    std::int32_t code;
  } cases[] = {
      {0, 0, kLoadOk},
      {90, 10, kLoadOk},
      {90, 20, kLoadOffsetPastEnd},
      {0xFFFFFFF0u, 0x20, kLoadOffsetPastEnd},
      {5, 0, kLoadBadLength},
      {0, 101, kLoadBadLength},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.length));
    DataHolder holder;
    std::uint32_t size = 0;
    ASSERT_EQ(DecodeLoadedBlob(&holder, &size, raw.data(), 100, c.offset, c.length), c.code);
    if (c.code == kLoadOk) {
      std::uint32_t expected = c.length == 0 ? 100 : c.length;
      ASSERT_EQ(size, expected);
      EXPECT_EQ(std::memcmp(holder.buffer, raw.data() + c.offset, expected), 0);
    }
  }
  // A caller's buffer is written into rather than replaced.
  std::uint8_t mine[4] = {};
  DataHolder holder;
  // A buffer that is already set marks the target as the caller's, so it must have room for the
  // requested length, here 4 bytes.
  holder.buffer = mine;
  std::uint32_t size = 0;
  ASSERT_EQ(DecodeLoadedBlob(&holder, &size, raw.data(), 100, 10, 4), kLoadOk);
  EXPECT_EQ(holder.buffer, mine);
  // The last of the 4 bytes from offset 10 is raw[13], which holds 13.
  EXPECT_EQ(mine[3], 13);
}

TEST_F(DataFilesTest, DecodeLoadedBlobRefusesOversizedAndBrokenContainers) {
  std::vector<std::uint8_t> dsc(kDscHeaderSize, 0);
  std::memcpy(dsc.data(), kDscSignature, sizeof kDscSignature);
  std::uint32_t announced = 0x4000001;
  // The decoded size stands at byte 20 of the header. 0x4000001 is 64 MiB plus one byte, and the
  // container is refused for its size alone.
  std::memcpy(dsc.data() + 20, &announced, 4);
  DataHolder holder;
  std::uint32_t size = 0;
  EXPECT_EQ(DecodeLoadedBlob(&holder, &size, dsc.data(), dsc.size(), 0, 0), kLoadTooLarge);
  // 50 bytes is an acceptable size, but there is no data behind the header to decode them from, so
  // the failure changes from too large to a failed read.
  announced = 50;
  std::memcpy(dsc.data() + 20, &announced, 4);
  EXPECT_EQ(DecodeLoadedBlob(&holder, &size, dsc.data(), dsc.size(), 0, 0), kLoadReadFailed);

  // Pictures go to the host's decoder; without one they fail.
  std::string picture = std::string("CompressedBG___", 16) + "payload";
  // The signature is 15 characters and the NUL that ends the literal, so the explicit length 16 is
  // needed to keep that NUL. With the 7 bytes of payload the blob is 23 bytes long.
  auto* bytes = reinterpret_cast<const std::uint8_t*>(picture.data());
  EXPECT_EQ(DecodeLoadedBlob(&holder, &size, bytes, picture.size(), 0, 0), kLoadReadFailed);
  // Stands in for a real decoder: it returns 20 bytes that each hold the input's length. A last
  // byte of 23 therefore proves that the host got the whole blob, signature included, and that
  // size is that of the decoder's output.
  struct PictureHost : testing::RecordingHost {
    std::optional<std::vector<std::uint8_t>> DecodePicture(
        std::span<const std::uint8_t> data) override {
      return std::vector<std::uint8_t>(20, static_cast<std::uint8_t>(data.size()));
    }
  } picture_host;
  SetFileServiceHost(&picture_host);
  ASSERT_EQ(DecodeLoadedBlob(&holder, &size, bytes, picture.size(), 0, 0), kLoadOk);
  EXPECT_EQ(size, 20u);
  EXPECT_EQ(holder.buffer[19], picture.size());
}

TEST_F(DataFilesTest, ReadDataFileRangeReadsRawBytes) {
  data.Write("plain.bin", "0123456789");
  WriteTestArchive(data, "data.arc", ArchiveFormat::kArc20, {{"entry.bin", "abcdefghij"}});
  // Plain files and archive entries differ when a range runs over the end. Bytes 8 to 12 of the
  // 10-byte plain file give kLoadBadLength but still deliver "89"; the same range of the entry
  // gives kLoadOffsetPastEnd. For an entry, length 0 and a length above kMaxDataFileSize are
  // refused as bad lengths.
  struct Case {
    const char* archive;
    const char* name;
    std::uint32_t offset, length;
    std::int32_t code;
    std::string bytes;
  } cases[] = {
      {"data.arc", "plain.bin", 2, 3, kLoadOk, "234"},
      {"data.arc", "entry.bin", 4, 6, kLoadOk, "efghij"},
      {nullptr, "plain.bin", 8, 5, kLoadBadLength, "89"},
      {nullptr, "plain.bin", 11, 1, kLoadOffsetPastEnd, ""},
      {"data.arc", "entry.bin", 8, 5, kLoadOffsetPastEnd, ""},
      {"data.arc", "entry.bin", 0, 0, kLoadBadLength, ""},
      {"data.arc", "entry.bin", 0, kMaxDataFileSize + 1, kLoadBadLength, ""},
      {"data.arc", "none.bin", 0, 1, kLoadNotFound, ""},
      {"none.arc", "entry.bin", 0, 1, kLoadNotFound, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.offset));
    char buffer[16] = {};
    std::uint32_t count = 0;
    ASSERT_EQ(ReadDataFileRange(buffer, c.archive, c.name, c.offset, c.length, &count), c.code);
    // The bytes are compared whenever some are expected, not just on kLoadOk, since a short plain
    // read delivers what it got and sets count to match.
    if (!c.bytes.empty()) {
      EXPECT_EQ(std::string(buffer, count), c.bytes);
    }
  }
  std::uint32_t size = 0;
  // With no buffer and length 0 the call reports the size of the whole file.
  EXPECT_EQ(ReadFileRange(nullptr, &size, (data.EnginePath() + "plain.bin").c_str(), 0, 0),
            kLoadOk);
  EXPECT_EQ(size, 10u);
}

TEST_F(DataFilesTest, RangeReadsOfOneNameKeepThePlainFileOpen) {
  WriteTestArchive(data, "data.arc", ArchiveFormat::kArc20, {{"entry.bin", "abcdefghij"}});
  InsertMedia();
  media_drive.Write("game/disc.bin", "ABCDEFGHIJ");
  char buffer[16] = {};
  std::uint32_t count = 0;
  // A name not found yet is looked up again the next time.
  std::optional<platform::File> kept;
  ASSERT_EQ(ReadDataFileRange(buffer, nullptr, "later.bin", 2, 3, &count, &kept), kLoadNotFound);
  EXPECT_FALSE(kept);
  data.Write("later.bin", "0123456789");
  ASSERT_EQ(ReadDataFileRange(buffer, nullptr, "later.bin", 2, 3, &count, &kept), kLoadOk);
  EXPECT_EQ(std::string(buffer, count), "234");
  ASSERT_TRUE(kept);
  // A kept file that comes short (cut in place here) is dropped, and the name is looked up anew.
  data.Write("later.bin", "01234");
  // The file now has 5 bytes, so offset 6 lies past its end both in the kept file and after the
  // new lookup.
  ASSERT_EQ(ReadDataFileRange(buffer, nullptr, "later.bin", 6, 4, &count, &kept),
            kLoadOffsetPastEnd);
  EXPECT_FALSE(kept);
  // From offset 3 only "34" is left of the 4 bytes asked for. The short count is reported, and the
  // file is not kept.
  ASSERT_EQ(ReadDataFileRange(buffer, nullptr, "later.bin", 3, 4, &count, &kept), kLoadBadLength);
  EXPECT_EQ(std::string(buffer, count), "34");
  EXPECT_FALSE(kept);
  ASSERT_EQ(ReadDataFileRange(buffer, nullptr, "later.bin", 0, 5, &count, &kept), kLoadOk);
  ASSERT_TRUE(kept);
  // The kept file is read first: it serves even once its name is gone.
  std::filesystem::remove(data.path() / "later.bin");
  ASSERT_EQ(ReadDataFileRange(buffer, nullptr, "later.bin", 1, 2, &count, &kept), kLoadOk);
  EXPECT_EQ(std::string(buffer, count), "12");
  // The media folder's plain file is kept too; an archive entry is read through the chain.
  std::optional<platform::File> disc;
  ASSERT_EQ(ReadDataFileRange(buffer, nullptr, "disc.bin", 1, 2, &count, &disc), kLoadOk);
  EXPECT_EQ(std::string(buffer, count), "BC");
  EXPECT_TRUE(disc);
  std::optional<platform::File> entry;
  ASSERT_EQ(ReadDataFileRange(buffer, "data.arc", "entry.bin", 1, 2, &count, &entry), kLoadOk);
  EXPECT_EQ(std::string(buffer, count), "bc");
  EXPECT_FALSE(entry);
}

TEST_F(DataFilesTest, ArchiveQueriesFindTheHoldingArchive) {
  InsertMedia();
  // The third value of an entry is the field that GetDataArchiveEntryField104 reads below: 0 for
  // a.bin and 77 for b.bin.
  std::string data_archive = WriteTestArchive(data, "data.arc", ArchiveFormat::kArc20,
                                              {{"a.bin", "aaaa", 0}, {"b.bin", "bb", 77}});
  std::string disc_archive = WriteTestArchive(media_drive, "game/disc.arc", ArchiveFormat::kArc20,
                                              {{"c.bin", "cccccc", 5}});
  std::string path;
  ArchiveEntryRecord record{};
  ASSERT_EQ(LocateArchiveEntry(&path, &record, "data.arc", "b.bin"), 1u);
  EXPECT_EQ(record.size, 2u);
  // The offset is made absolute in the archive file.
  std::string bytes(2, '\0');
  auto file = platform::File::Open(path, platform::OpenMode::kRead);
  ASSERT_TRUE(file);
  // record.offset goes to ReadAt as it is; adding the archive's header and index size again would
  // read the wrong bytes.
  ASSERT_TRUE(file->ReadAt(record.offset, bytes.data(), 2));
  EXPECT_EQ(bytes, "bb");
  // disc.arc exists on the media drive alone, so the lookup has to go on from the data folder to
  // the disc.
  ASSERT_EQ(LocateArchiveEntry(&path, &record, "disc.arc", "c.bin"), 1u);
  EXPECT_EQ(record.size, 6u);
  EXPECT_EQ(LocateArchiveEntry(&path, &record, "data.arc", "zz.bin"), 0u);

  std::uint64_t value = 1;
  // Each failure has its own code: 9 without an archive name, 1 for an entry that is not there, 10
  // for an entry whose field is 0. Only 0 means that value was filled in.
  EXPECT_EQ(GetDataArchiveEntryField104(&value, nullptr, "b.bin"), 9u);
  EXPECT_EQ(GetDataArchiveEntryField104(&value, "data.arc", "zz.bin"), 1u);
  EXPECT_EQ(GetDataArchiveEntryField104(&value, "data.arc", "a.bin"), 10u);
  EXPECT_EQ(GetDataArchiveEntryField104(&value, "data.arc", "b.bin"), 0u);
  EXPECT_EQ(value, 77u);

  std::uint32_t bytes_needed = 0;
  // Without a string to fill, the second argument receives the bytes needed: two names of 5
  // characters with a NUL each, 2 * 6 = 12. With a string, as in the next call, it receives the
  // number of names, 2.
  ASSERT_EQ(ListArchiveEntryNames(nullptr, &bytes_needed, "data.arc"), 0u);
  EXPECT_EQ(bytes_needed, 12u);
  std::string names;
  std::uint32_t count = 0;
  ASSERT_EQ(ListArchiveEntryNames(&names, &count, "data.arc"), 0u);
  EXPECT_EQ(count, 2u);
  // The length is given because the list holds NULs; without it the expected string would end
  // after "a.bin".
  EXPECT_EQ(names, std::string("a.bin\0b.bin\0", 12));
  EXPECT_EQ(ListArchiveEntryNames(&names, &count, "none.arc"), 1u);

  // 0 means that the archive was loaded and is now dropped, 1 that there was none of that name.
  EXPECT_EQ(UnloadDataArchive("data.arc"), 0u);
  EXPECT_EQ(UnloadDataArchive("none.arc"), 1u);
}

TEST_F(DataFilesTest, LongNameIsFatalOnTheMainThreadAndAFailureElsewhere) {
  std::string name(96, 'n');
  // 95 characters is the longest name accepted; one more is the error case.
  std::string short_name(95, 'n');
  WriteTestArchive(data, "data.arc", ArchiveFormat::kArc20, {{short_name, "ok"}});
  EXPECT_EQ(Load("data.arc", short_name.c_str()), "ok");
  EXPECT_TRUE(host.fatal_errors.empty());

  DataHolder holder;
  EXPECT_EQ(LoadDataFile(&holder, "data.arc", name.c_str(), true), kArchiveNoEntry);
  ASSERT_EQ(host.fatal_errors.size(), 1u);
  EXPECT_EQ(host.fatal_errors[0], "指定されたファイル名 [ " + name + " ] は95文字を超えています");

  std::uint32_t loaded = 0;
  std::int32_t range_code = 0;
  // The same name on a second thread fails with the same code but must not reach the fatal error.
  // Each of the two calls leaves a debug line, hence two lines and still one fatal error at the
  // end.
  std::thread loader([&] {
    DataHolder other;
    loaded = LoadDataFile(&other, "data.arc", name.c_str(), true);
    char buffer[4];
    std::uint32_t count = 0;
    range_code = ReadDataFileRange(buffer, "data.arc", name.c_str(), 0, 1, &count);
  });
  // The results are plain variables written by the thread, so they may be read only after the
  // join.
  loader.join();
  EXPECT_EQ(loaded, kArchiveNoEntry);
  EXPECT_EQ(range_code, kLoadNotFound);
  EXPECT_EQ(host.fatal_errors.size(), 1u);
  EXPECT_EQ(debug_output.lines().size(), 2u);
}

TEST_F(DataFilesTest, PromptForMissingFileDependsOnThreadAndMedia) {
  // Off the main thread: a failure and a debug line, no box.
  std::uint32_t loaded = 1;
  std::thread loader([&] {
    DataHolder holder;
    loaded = LoadDataFile(&holder, "data.arc", "gone.txt", true);
  });
  loader.join();
  EXPECT_EQ(loaded, 0u);
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_TRUE(host.fatal_errors.empty());
  std::vector<std::string> lines = debug_output.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "指定されたファイル [ data.arc : gone.txt ] は存在しません");

  // On the main thread without a media folder: the fatal error.
  DataHolder holder;
  EXPECT_EQ(LoadDataFile(&holder, nullptr, "gone.txt", true), 0u);
  ASSERT_EQ(host.fatal_errors.size(), 1u);
  EXPECT_EQ(host.fatal_errors[0], "指定されたファイル [ gone.txt ] は存在しません");

  // With media: the kept prompt until the file turns up.
  InsertMedia();
  host.answer_ok = true;
  // The host counts a box before it calls this, so the file appears while the second box is up.
  // The load tries again after each OK: the first retry fails, the second finds the 5 bytes, and
  // there is no third box.
  host.on_box = [&] {
    if (host.boxes.size() == 2) media_drive.Write("game/gone.txt", "found");
  };
  std::uint32_t size = LoadDataFile(&holder, nullptr, "gone.txt", true);
  ASSERT_EQ(size, 5u);
  EXPECT_EQ(Held(holder, size), "found");
  EXPECT_EQ(host.boxes.size(), 2u);
  EXPECT_EQ(host.boxes[0], "Insert the disc|Please insert the game disc.");

  // Cancel, then Yes to quitting, ends the engine.
  host.answer_ok = false;
  host.on_box = nullptr;
  EXPECT_EQ(LoadDataFile(&holder, nullptr, "still_gone.txt", true), 0u);
  EXPECT_EQ(host.quits, 1);
}

TEST_F(DataFilesTest, BrokenFileIsNotTakenForMissingMedia) {
  InsertMedia();
  // Just a header with the right signature, all other bytes 0 until the size is set below.
  std::string broken(kDscHeaderSize, '\0');
  std::memcpy(broken.data(), kDscSignature, sizeof kDscSignature);
  broken[20] = 50;  // announces 50 bytes that the empty code table cannot give
  data.Write("broken.bin", broken);
  DataHolder holder;
  // A prompt is allowed and media is inserted, yet no box may appear: the file was found, and
  // inserting a disc could not mend it.
  EXPECT_EQ(LoadDataFile(&holder, nullptr, "broken.bin", true), 0u);
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_TRUE(host.fatal_errors.empty());
  // LoadDataFile gives 0 for a broken file as for a missing one; the range call tells them apart.
  EXPECT_EQ(LoadDataFileRangeDecoded(&holder, nullptr, "broken.bin", 0, 0), kLoadReadFailed);
}

TEST_F(DataFilesTest, ReloadReplacesTheHoldersBlock) {
  data.Write("a.txt", "first");
  DataHolder holder;
  ASSERT_EQ(LoadDataFile(&holder, nullptr, "a.txt", false), 5u);
  std::uint8_t* old = holder.buffer;
  data.Write("a.txt", "second");
  ASSERT_EQ(ReloadDataFile(&holder, nullptr, "a.txt"), 6u);
  // The holder points to a new block after a reload, so pointers taken from it before must not be
  // used afterwards.
  EXPECT_NE(holder.buffer, old);
  EXPECT_EQ(Held(holder, 6), "second");
  // A failed reload leaves the holder's block and content as they were.
  EXPECT_EQ(ReloadDataFile(&holder, nullptr, "none.txt"), 0u);
  EXPECT_EQ(Held(holder, 6), "second");
}

TEST_F(DataFilesTest, FindAndResolvePaths) {
  data.Write("sub/x.txt", "x");
  EnableSearchFolders(true);
  AddSearchFolder("sub");
  std::string folder_text = data.EnginePath();
  // Widening byte by byte is correct for ASCII paths only.
  std::u16string folder(folder_text.begin(), folder_text.end());
  std::string found;
  // x.txt is not in the folder itself; it is found through the search folder sub, and the returned
  // path includes that folder.
  ASSERT_EQ(FindFileInFolder(&found, folder.c_str(), "x.txt"), 1u);
  EXPECT_EQ(found, data.EnginePath() + "sub\\x.txt");
  EXPECT_EQ(FindFileInFolder(nullptr, u"Q:\\", "x.txt"), 0u);  // unmapped drive
  EXPECT_EQ(ResolveDataFilePath(&found, "sub\\x.txt"), 1u);
  EXPECT_EQ(found, data.EnginePath() + "sub\\x.txt");
  EXPECT_EQ(ResolveDataFilePath(&found, "y.txt"), 0u);
}

TEST_F(DataFilesTest, ChooseArchiveEntryOffersTheEntryNames) {
  WriteTestArchive(data, "data.arc", ArchiveFormat::kArc20, {{"one.txt", "1"}, {"two.txt", "2"}});
  // Records the offered names and picks index 1, which counts from 0 and so means the second
  // entry. The title "cancel" makes it act as a user who closes the list.
  struct ChoosingHost : testing::RecordingHost {
    std::optional<std::size_t> ChooseFromList(const std::string& title, const std::string&,
                                              const std::vector<std::string>& items) override {
      offered = items;
      if (title == "cancel") return std::nullopt;
      return 1;
    }
    std::vector<std::string> offered;
  } choosing;
  SetFileServiceHost(&choosing);
  std::string chosen;
  ASSERT_EQ(ChooseArchiveEntry(&chosen, "pick", "Which?", "data.arc"), 0);
  EXPECT_EQ(chosen, "two.txt");
  EXPECT_EQ(choosing.offered, (std::vector<std::string>{"one.txt", "two.txt"}));
  EXPECT_EQ(ChooseArchiveEntry(&chosen, "cancel", "Which?", "data.arc"), -1);
  // An archive that is not there gives the same -1 as a cancelled choice.
  EXPECT_EQ(ChooseArchiveEntry(&chosen, "pick", "Which?", "none.arc"), -1);
}

TEST_F(DataFilesTest, WaitForDataFolderFileAsksUntilTheFileIsThere) {
  host.answer_ok = true;
  // The file is written during the third box, so two OK answers lead to another question and the
  // third ends the wait.
  host.on_box = [&] {
    if (host.boxes.size() == 3) data.Write("patch.dat", "p");
  };
  EXPECT_EQ(WaitForDataFolderFile("patch.dat", "Patch", "Copy the patch"), 1u);
  EXPECT_EQ(host.boxes.size(), 3u);
  host.answer_ok = false;
  host.on_box = nullptr;
  EXPECT_EQ(WaitForDataFolderFile("other.dat", "Patch", "Copy the patch"), 0u);
  // One box more than before: a cancel ends the wait at once with 0.
  EXPECT_EQ(host.boxes.size(), 4u);
}

}  // namespace
}  // namespace kve
