// The storages: access flags, seeks at and past the end, reads and writes at the end, the memory
// storage's buffer changes, and the file and archive storages over files in a temp folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/archives/dc_archive.h"
#include "foundation/containers/rotate_buffer.h"
#include "foundation/storage/archive_file_storage.h"
#include "foundation/storage/file_storage.h"
#include "foundation/storage/memory_storage.h"
#include "platform/system/text.h"
#include "tests/foundation/archive_test_support.h"
#include "tests/support/temp_folder.h"

namespace kve {
namespace {

using testing::EngineFile;
using testing::TempFolder;
using testing::WriteTestArchive;
using tools::ArchiveFormat;

std::u16string Wide(const std::string& utf8) {
  return platform::ToUtf16Lossy(platform::CodePage::kUtf8, utf8);
}

// Since 31 is odd, the values repeat only every 256 bytes (7, 38, 69 and so on), so data read from
// a wrong offset shows up unless the shift is a multiple of 256.
std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + 7) % 256);
  return bytes;
}

// Both 0 and kStreamFailed end the loop, because storages differ in what they answer at the end. A
// failure part-way therefore looks like the end, so callers must compare the whole result. The
// 700-byte chunk does not divide the sizes used here, so the last read is a short one.
std::string ReadAll(CStorageModel& storage) {
  std::string bytes;
  char chunk[700];
  for (;;) {
    std::uint32_t read = storage.Read(chunk, sizeof chunk);
    if (read == 0 || read == kStreamFailed) return bytes;
    bytes.append(chunk, read);
  }
}

TEST(CStorageModelTest, AccessFlagsGuardBothSides) {
  struct Case {
    std::uint32_t flags;
    bool reads;
    bool writes;
  };
  for (const Case& c : {Case{0, false, false}, Case{kStorageReadable, true, false},
                        Case{kStorageWritable, false, true},
                        Case{kStorageReadable | kStorageWritable, true, true}}) {
    // The flags value is named in the trace because the expectations below are shared by the four
    // cases.
    SCOPED_TRACE(::testing::Message() << "flags " << c.flags);
    CMemoryStorage storage(16);
    // A memory storage accepts whichever flags it is given and returns them, unlike the file and
    // archive storages, which grant reading alone.
    EXPECT_EQ(storage.SetAccess(c.flags), c.flags);
    CRotateBuffer ring(64);
    ASSERT_EQ(ring.Write("abcd", 4), 4u);
    char byte = 0;
    EXPECT_EQ(storage.Write("x", 1), c.writes ? 1u : kStreamFailed);
    EXPECT_EQ(storage.TransferFrom(&ring, 4), c.writes ? 4u : kStreamFailed);
    // Writable cases have moved on by 1 + 4 bytes and the others not at all, so the rewind gives
    // each case the same starting point. A refused transfer must report kStreamFailed, not 0 bytes
    // moved.
    storage.Seek(0);
    EXPECT_EQ(storage.Read(&byte, 1), c.reads ? 1u : kStreamFailed);
    EXPECT_EQ(storage.TransferTo(&ring, 2), c.reads ? 2u : kStreamFailed);
    // The raw calls ignore the flags.
    storage.Seek(0);
    EXPECT_EQ(storage.ReadRaw(&byte, 1), 1u);
    EXPECT_EQ(storage.WriteRaw(&byte, 1), 1u);
  }
}

// The return value tells nothing about success here, so a caller has to ask GetPosition. A target
// past the size is refused and leaves the position alone, where the file and archive storages
// clamp to the end.
TEST(CMemoryStorageTest, SeeksOnlyUpToTheSizeAndAlwaysReturnsZero) {
  struct Case {
    std::uint32_t from;
    std::uint32_t to;
    std::uint32_t position;
  };
  // Starting at 4 tells a refused seek apart from the other outcomes: a reset would give 0 and a
  // clamp would give 10. Seeking to 10, the size itself, is allowed and leaves nothing to read or
  // write.
  for (const Case& c :
       {Case{3, 0, 0}, Case{0, 9, 9}, Case{0, 10, 10}, Case{4, 11, 4}, Case{4, 0xFFFFFFFF, 4}}) {
    SCOPED_TRACE(::testing::Message() << c.from << " -> " << c.to);
    CMemoryStorage storage(10);
    storage.Seek(c.from);
    EXPECT_EQ(storage.Seek(c.to), 0u);
    EXPECT_EQ(storage.GetPosition(), c.position);
    EXPECT_EQ(storage.GetReadable(), 10 - c.position);
    EXPECT_EQ(storage.GetWritable(), 10 - c.position);
  }
}

TEST(CMemoryStorageTest, ReadsAndWritesStopAtTheEndAndNeverGrow) {
  CMemoryStorage storage(10);
  storage.SetAccess(kStorageReadable | kStorageWritable);
  EXPECT_EQ(storage.GetSize(), 10u);
  // Thirteen bytes are offered and ten fit. The short count is the sole sign of the cut, as
  // kStreamFailed comes only once no room is left.
  EXPECT_EQ(storage.Write("0123456789ABC", 13), 10u);
  EXPECT_EQ(storage.GetSize(), 10u);
  EXPECT_EQ(storage.Write("D", 1), kStreamFailed);  // at the end
  char out[16] = {};
  EXPECT_EQ(storage.Read(out, 1), kStreamFailed);
  storage.Seek(7);
  // From position 7 of 10, a request for 16 is cut to 3.
  EXPECT_EQ(storage.Read(out, 16), 3u);
  EXPECT_EQ(std::string(out, 3), "789");
  EXPECT_EQ(storage.GetPosition(), 10u);
  storage.Seek(2);
  // A read of zero bytes away from the end is a success with count 0, not a failure.
  EXPECT_EQ(storage.Read(out, 0), 0u);
  // The refused "D" and the cut-off "ABC" must have left no trace in the buffer.
  EXPECT_EQ(std::memcmp(storage.GetBuffer(), "0123456789", 10), 0);
}

TEST(CMemoryStorageTest, BufferChangesKeepWhatTheySay) {
  CMemoryStorage storage(6);
  storage.SetAccess(kStorageReadable | kStorageWritable);
  ASSERT_EQ(storage.Write("abcdef", 6), 6u);

  // Growing keeps the bytes and the position and zeroes the new room.
  ASSERT_EQ(storage.Resize(8), 1u);
  EXPECT_EQ(storage.GetPosition(), 6u);
  // Both strings are built with an explicit length, since the zeroed bytes would otherwise end
  // them after "abcdef".
  EXPECT_EQ(std::string(reinterpret_cast<char*>(storage.GetBuffer()), 8),
            std::string("abcdef\0\0", 8));

  // Shrinking below the position leaves it at the new end, not beyond.
  ASSERT_EQ(storage.Resize(3), 1u);
  EXPECT_EQ(storage.GetPosition(), 3u);
  EXPECT_EQ(storage.GetReadable(), 0u);
  char out[8] = {};
  // Position and size are both 3 now, so this is a read at the end and fails until the seek back.
  EXPECT_EQ(storage.Read(out, 8), kStreamFailed);
  storage.Seek(0);
  EXPECT_EQ(storage.Read(out, 8), 3u);
  EXPECT_EQ(std::string(out, 3), "abc");

  // Reallocate differs from Resize in that it rewinds: the read above left the position at 3, and
  // it must be 0 afterwards.
  ASSERT_EQ(storage.Reallocate(5), 1u);
  EXPECT_EQ(storage.GetSize(), 5u);
  EXPECT_EQ(storage.GetPosition(), 0u);

  storage.Close();
  EXPECT_EQ(storage.GetBuffer(), nullptr);
  EXPECT_EQ(storage.GetSize(), 0u);
  EXPECT_EQ(storage.GetReadable(), 0u);
  EXPECT_EQ(storage.ReadRaw(out, 1), kStreamFailed);
  EXPECT_EQ(storage.WriteRaw(out, 1), kStreamFailed);
  // Resize needs an existing buffer and returns 0 without one. It has to be checked before
  // Reallocate, which creates a new buffer.
  EXPECT_EQ(storage.Resize(4), 0u);
  EXPECT_EQ(storage.Reallocate(4), 1u);  // a closed storage can have a buffer again
  EXPECT_EQ(storage.GetSize(), 4u);
}

class FileStorageTest : public ::testing::Test {
 protected:
  // Open takes UTF-16, while the temp folder helpers work with UTF-8 names.
  std::u16string Path(const std::string& relative) { return Wide(EngineFile(temp_, relative)); }

  TempFolder temp_;
};

// With no file open, the size is the marker kFileStorageNoFile rather than 0, while the readable
// count is a plain 0. Failed opens must leave the storage usable, as the same object opens a real
// file further down.
TEST_F(FileStorageTest, ReadsAnExistingFileOnly) {
  std::string data = Pattern(2500);
  temp_.Write("音声/voice.wav", data);
  CFileStorage storage;
  EXPECT_EQ(storage.GetSize(), kFileStorageNoFile);
  EXPECT_EQ(storage.GetReadable(), 0u);
  EXPECT_EQ(storage.Open(Path("音声/missing.wav").c_str()), 0u);
  EXPECT_EQ(storage.Open(nullptr), 0u);

  ASSERT_EQ(storage.Open(Path("音声/VOICE.wav").c_str()), 1u);  // the name resolves in any case
  // A second Open does not replace the open file; Close has to come first.
  EXPECT_EQ(storage.Open(Path("音声/voice.wav").c_str()), 0u);  // already open
  EXPECT_EQ(storage.GetSize(), 2500u);
  EXPECT_EQ(storage.GetReadable(), 2500u);
  // The return value is the access granted, not the access asked for: writing is dropped from the
  // request.
  EXPECT_EQ(storage.SetAccess(kStorageReadable | kStorageWritable), kStorageReadable);
  EXPECT_EQ(ReadAll(storage), data);
  EXPECT_EQ(storage.GetPosition(), 2500u);
  char byte = 0;
  EXPECT_EQ(storage.ReadRaw(&byte, 1), 0u);  // the system read at the end
  EXPECT_EQ(storage.Write("x", 1), kStreamFailed);
  EXPECT_EQ(storage.WriteRaw("x", 1), kStreamFailed);  // opened for reading only

  storage.Close();
  EXPECT_EQ(storage.GetSize(), kFileStorageNoFile);
  EXPECT_EQ(storage.GetReadable(), 0u);
  // A raw read fails without a file, whereas at the end of an open file it gave 0.
  EXPECT_EQ(storage.ReadRaw(&byte, 1), kStreamFailed);
  ASSERT_EQ(storage.Open(Path("音声/voice.wav").c_str()), 1u);
  // The position stood at 2500 before Close, so 0 shows that reopening starts afresh.
  EXPECT_EQ(storage.GetPosition(), 0u);
}

TEST_F(FileStorageTest, SeeksClampToTheFileSize) {
  temp_.Write("s.bin", Pattern(100));
  CFileStorage storage;
  ASSERT_EQ(storage.Open(Path("s.bin").c_str()), 1u);
  struct Case {
    std::uint32_t to;
    std::uint32_t reached;
  };
  for (const Case& c :
       {Case{40, 40}, Case{100, 100}, Case{101, 100}, Case{0xFFFFFFFF, 100}, Case{0, 0}}) {
    SCOPED_TRACE(c.to);
    // Seek returns the position reached, so 101 in a file of 100 bytes answers 100.
    EXPECT_EQ(storage.Seek(c.to), c.reached);
    EXPECT_EQ(storage.GetPosition(), c.reached);
    EXPECT_EQ(storage.GetReadable(), 100 - c.reached);
    char byte = 0;
    if (c.reached < 100) {
      ASSERT_EQ(storage.Read(&byte, 1), 1u);
      // After the seek to 40 the byte must be (40 * 31 + 7) % 256 = 223. Checking the position
      // alone would not notice a file pointer left behind.
      EXPECT_EQ(byte, Pattern(100)[c.reached]);  // the file pointer moved with the position
    }
  }
}

// The amount moved is the smallest of the 3000 asked for, the 5000 readable and the 1000 bytes of
// room. The position must end at 1000 too, or bytes read but not stored would be lost to the next
// transfer.
TEST_F(FileStorageTest, ATransferIntoAFullerRingMovesOnlyItsRoom) {
  std::string data = Pattern(5000);
  temp_.Write("stream.ogg", data);
  CFileStorage storage;
  ASSERT_EQ(storage.Open(Path("stream.ogg").c_str()), 1u);
  CRotateBuffer ring(1500);
  ASSERT_EQ(ring.Write(data.data(), 500), 500u);  // 1000 bytes of room
  EXPECT_EQ(storage.TransferTo(&ring, 3000), 1000u);
  EXPECT_EQ(storage.GetPosition(), 1000u);
  std::string out(1500, '\0');
  ASSERT_EQ(ring.Read(out.data(), 1500), 1500u);
  // The first 500 bytes are the ring's earlier content, so the transferred ones follow them.
  EXPECT_EQ(out.substr(500), data.substr(0, 1000));
}

class ArchiveFileStorageTest : public ::testing::Test {
 protected:
  // Runs before each test, after data_ has been initialised. The empty entry is there for the
  // zero-size read.
  void SetUp() override {
    std::string path = WriteTestArchive(temp_, "sound.arc", ArchiveFormat::kArc20,
                                        {{"bgm.ogg", data_}, {"empty.wav", ""}});
    archive_path_ = Wide(path);
    ASSERT_EQ(archive_.LoadIndex(archive_path_.c_str()), kResultOk);
  }

  TempFolder temp_;
  std::string data_ = Pattern(2600);
  std::u16string archive_path_;
  // Declared last, so it is destroyed first, before temp_.
  DCArchive archive_;
};

TEST_F(ArchiveFileStorageTest, ReadsTheEntryUpToItsEndAndWritesNothing) {
  CArchiveFileStorage storage;
  // The access is fixed: even a request for no flags is answered with kStorageReadable.
  EXPECT_EQ(storage.SetAccess(0), kStorageReadable);
  char out[8] = {};
  EXPECT_EQ(storage.ReadRaw(out, 8), 0u);  // nothing opened
  EXPECT_EQ(storage.Open(&archive_, u"missing.ogg"), 0u);
  // Without an entry the size is 0, not a marker value as in the file storage.
  EXPECT_EQ(storage.GetSize(), 0u);
  EXPECT_EQ(storage.Open(nullptr, u"bgm.ogg"), 0u);

  ASSERT_EQ(storage.Open(&archive_, u"BGM.OGG"), 1u);
  EXPECT_EQ(storage.GetSize(), 2600u);
  EXPECT_EQ(ReadAll(storage), data_);
  EXPECT_EQ(storage.ReadRaw(out, 8), 0u);  // at the end
  EXPECT_EQ(storage.GetWritable(), 0u);
  EXPECT_EQ(storage.WriteRaw("x", 1), 0u);
  EXPECT_EQ(storage.Write("x", 1), kStreamFailed);  // not writable

  EXPECT_EQ(storage.Seek(2601), 2600u);
  EXPECT_EQ(storage.Seek(2598), 2598u);
  // Two of the eight bytes asked for remain between 2598 and 2600.
  EXPECT_EQ(storage.Read(out, 8), 2u);
  EXPECT_EQ(std::string(out, 2), data_.substr(2598));

  // An empty entry: found, with nothing to read (and no "whole entry" read of size 0).
  ASSERT_EQ(storage.Open(&archive_, u"empty.wav"), 1u);
  EXPECT_EQ(storage.Read(out, 8), 0u);
}

TEST_F(ArchiveFileStorageTest, AFailedArchiveReadMovesNothing) {
  CArchiveFileStorage storage;
  ASSERT_EQ(storage.Open(&archive_, u"bgm.ogg"), 1u);
  storage.Seek(100);
  std::filesystem::remove(temp_.path() / "sound.arc");
  // The reader hears of the removal from the file watch a moment later; a load looks at once.
  EXPECT_EQ(archive_.LoadIndex(archive_path_.c_str()), kDCArchiveNotFound);
  char out[8] = {};
  // The failed read reports 0 bytes, not kStreamFailed, and position 100 must stay so that the
  // bytes do not count as consumed.
  EXPECT_EQ(storage.Read(out, 8), 0u);
  EXPECT_EQ(storage.GetPosition(), 100u);
}

TEST_F(ArchiveFileStorageTest, TransfersTheWholeEntryIntoAMemoryStorage) {
  CArchiveFileStorage source;
  ASSERT_EQ(source.Open(&archive_, u"bgm.ogg"), 1u);
  CMemoryStorage destination(source.GetSize());
  destination.SetAccess(kStorageWritable);
  // The huge count means as much as possible; the source's 2600 bytes and the equally large
  // destination bound it. The destination is not readable, so the result is checked through its
  // buffer.
  EXPECT_EQ(destination.TransferFrom(&source, 0xFFFFFFFF), 2600u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(destination.GetBuffer()), 2600), data_);
}

}  // namespace
}  // namespace kve
