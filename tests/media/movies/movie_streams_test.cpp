// The archive stream and the file-slice stream over a slice in the middle of a file whose bytes
// tell their own position: reads across and at the slice's end, seeks outside it, pointers out
// of range, large reads, short slices, slices past the file's end, a file shortened after
// opening, and operations on a closed stream.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "media/movies/dc_file_slice_stream.h"
#include "media/movies/yc_archive_stream.h"
#include "tests/support/temp_folder.h"

namespace kve {
namespace {

std::uint8_t PatternAt(std::uint64_t position) {
  return static_cast<std::uint8_t>(position * 7 + (position >> 8));
}

std::u16string Wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

class SliceFile : public ::testing::Test {
 protected:
  static constexpr std::int64_t kFileSize = 0x60000;
  static constexpr std::int64_t kBase = 0x1234;
  static constexpr std::int64_t kLength = 0x30000;

  void SetUp() override {
    std::vector<unsigned char> bytes(kFileSize);
    for (std::int64_t i = 0; i < kFileSize; ++i) bytes[i] = PatternAt(i);
    folder_.Write("data.arc", bytes);
    path_ = Wide(folder_.EnginePath() + "data.arc");
  }

  // True when the bytes are the file's from the position on.
  static bool FromFile(const std::vector<std::uint8_t>& bytes, std::uint32_t count,
                       std::int64_t position) {
    for (std::uint32_t i = 0; i < count; ++i) {
      if (bytes[i] != PatternAt(position + i)) return false;
    }
    return true;
  }

  void Shorten(std::uintmax_t size) {
    std::filesystem::resize_file(folder_.path() / "data.arc", size);
  }

  testing::TempFolder folder_;
  std::u16string path_;
};

using ArchiveStreamTest = SliceFile;

struct StreamPtr {
  YCArchiveStream* stream = nullptr;
  ~StreamPtr() {
    if (stream != nullptr) stream->Release();
  }
};

TEST_F(ArchiveStreamTest, SeeksClampToTheSliceAndReadsStopAtItsEnd) {
  StreamPtr s;
  ASSERT_EQ(YCArchiveStream::Create(&s.stream), kStreamOk);
  ASSERT_EQ(s.stream->Open(path_, u"movie.mp4", kBase, kLength), kStreamOk);
  struct Case {
    std::int64_t move;
    StreamSeekOrigin origin;
    std::uint64_t landed;
    std::uint32_t count;
    std::uint32_t read;
  };
  const Case cases[] = {
      {0, StreamSeekOrigin::kSet, 0, 100, 100},                         // the first bytes
      {-50, StreamSeekOrigin::kSet, 0, 10, 10},                         // before the start
      {-40, StreamSeekOrigin::kEnd, kLength - 40, 100, 40},             // across the end
      {0, StreamSeekOrigin::kEnd, kLength, 100, 0},                     // at the end
      {5000, StreamSeekOrigin::kEnd, kLength, 100, 0},                  // past the end
      {INT64_MIN, StreamSeekOrigin::kCurrent, 0, 0x28000, 0x28000},     // a large read
      {INT64_MAX, StreamSeekOrigin::kCurrent, kLength, 1, 0},           // no overflow
      {-0x10, StreamSeekOrigin::kCurrent, kLength - 0x10, 0x10, 0x10},  // relative
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.move);
    std::uint64_t landed = 99;
    ASSERT_EQ(s.stream->Seek(c.move, static_cast<std::uint32_t>(c.origin), &landed), kStreamOk);
    EXPECT_EQ(landed, c.landed);
    std::vector<std::uint8_t> bytes(c.count);
    std::uint32_t read = 99;
    ASSERT_EQ(s.stream->Read(bytes.data(), c.count, &read), kStreamOk);
    EXPECT_EQ(read, c.read);
    EXPECT_TRUE(FromFile(bytes, read, kBase + static_cast<std::int64_t>(c.landed)));
  }
  // A null out-read pointer is allowed, and the read still moves the stream on.
  std::uint64_t at = 0;
  ASSERT_EQ(s.stream->Seek(0, 0, nullptr), kStreamOk);
  std::uint8_t byte = 0;
  EXPECT_EQ(s.stream->Read(&byte, 1, nullptr), kStreamOk);
  EXPECT_EQ(byte, PatternAt(kBase));
  EXPECT_EQ(s.stream->Seek(0, 1, &at), kStreamOk);
  EXPECT_EQ(at, 1u);
  EXPECT_EQ(s.stream->Seek(0, 3, &at), kStreamInvalidArgument);
}

TEST_F(ArchiveStreamTest, StatClosedStreamsAndFailedOpens) {
  StreamPtr s;
  EXPECT_EQ(YCArchiveStream::Create(nullptr), kStreamInvalidArgument);
  ASSERT_EQ(YCArchiveStream::Create(&s.stream), kStreamOk);
  std::uint8_t byte = 0;
  std::uint32_t read = 0;
  StreamStat stat;
  // Before Open and after Close everything that needs the file answers the closed handle.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(s.stream->Read(&byte, 1, &read), kStreamHandleClosed);
    EXPECT_EQ(s.stream->Seek(0, 0, nullptr), kStreamHandleClosed);
    EXPECT_EQ(s.stream->Stat(&stat, 0), kStreamHandleClosed);
    ASSERT_EQ(s.stream->Open(path_, u"entry.mp4", kBase, kLength), kStreamOk);
    ASSERT_EQ(s.stream->Stat(&stat, 0), kStreamOk);
    EXPECT_EQ(stat.name, u"entry.mp4");
    EXPECT_EQ(stat.type, kStreamTypeStream);
    EXPECT_EQ(stat.size, static_cast<std::uint64_t>(kLength));
    ASSERT_EQ(s.stream->Stat(&stat, kStreamStatNoName), kStreamOk);
    EXPECT_TRUE(stat.name.empty());
    EXPECT_EQ(stat.size, static_cast<std::uint64_t>(kLength));
    EXPECT_EQ(s.stream->Stat(nullptr, 0), kStreamInvalidArgument);
    s.stream->Close();
  }
  // A missing file gives the system's error; the stream stays closed.
  EXPECT_EQ(s.stream->Open(Wide(folder_.EnginePath() + "missing.arc"), u"x", 0, 1),
            StreamErrorFromSystem(2));
  EXPECT_EQ(s.stream->Read(&byte, 1, &read), kStreamHandleClosed);
}

TEST_F(ArchiveStreamTest, AFileShortenedAfterOpeningReadsWhatIsLeft) {
  StreamPtr s;
  ASSERT_EQ(YCArchiveStream::Create(&s.stream), kStreamOk);
  ASSERT_EQ(s.stream->Open(path_, u"m", kBase, kLength), kStreamOk);
  Shorten(kBase + 100);
  std::vector<std::uint8_t> bytes(400);
  std::uint32_t read = 0;
  ASSERT_EQ(s.stream->Read(bytes.data(), 400, &read), kStreamOk);
  EXPECT_EQ(read, 100u);
  EXPECT_TRUE(FromFile(bytes, read, kBase));
  EXPECT_EQ(s.stream->Read(bytes.data(), 400, &read), kStreamOk);
  EXPECT_EQ(read, 0u);
}

TEST(RefCountedObjectTest, CountsFromOneAndGoesAtZero) {
  YCArchiveStream* stream = nullptr;
  ASSERT_EQ(YCArchiveStream::Create(&stream), kStreamOk);
  EXPECT_EQ(stream->AddRef(), 2u);
  EXPECT_EQ(stream->Release(), 1u);
  EXPECT_EQ(stream->Release(), 0u);  // deleted: the leak checker would see it otherwise
}

using FileSliceStreamTest = SliceFile;

TEST_F(FileSliceStreamTest, ReadsFollowThePointerAndStopAtTheSliceEnd) {
  DCFileSliceStream stream;
  ASSERT_EQ(stream.Open(path_, kLength, kBase), 0u);
  std::int64_t available = 0;
  EXPECT_EQ(stream.Size(&available), kLength);
  EXPECT_EQ(available, kLength);
  EXPECT_EQ(stream.Alignment(), 1u);
  struct Case {
    std::int64_t pointer;
    std::uint32_t pointer_result;
    std::uint32_t count;
    std::uint32_t read;
    std::int64_t from;  // where the bytes come from in the slice
  };
  const Case cases[] = {
      {0, 0, 64, 64, 0},
      {-1, 1, 16, 16, 64},                      // refused: the read goes on from 64
      {kLength + 1, 1, 16, 16, 80},             // refused too
      {kLength - 10, 0, 64, 10, kLength - 10},  // across the end
      {kLength, 0, 64, 0, kLength},             // at the end: 0 bytes
      {0x100, 0, 0x28000, 0x28000, 0x100},      // above the 128 KiB probe
      {0x200, 0, 0x1000, 0x1000, 0x200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pointer);
    EXPECT_EQ(stream.SetPointer(c.pointer), c.pointer_result);
    std::vector<std::uint8_t> bytes(c.count);
    std::uint32_t read = 99;
    stream.Lock();
    ASSERT_EQ(stream.Read(bytes.data(), c.count, false, &read), 0u);
    stream.Unlock();
    EXPECT_EQ(read, c.read);
    EXPECT_TRUE(FromFile(bytes, read, kBase + c.from));
  }
}

TEST_F(FileSliceStreamTest, OpenProbesTheSliceAndRefusesWhatLiesOutsideTheFile) {
  struct Case {
    std::int64_t offset;
    std::int64_t length;
    std::uint32_t result;
  };
  const Case cases[] = {
      {kBase, 1000, 0},                // under 128 KiB: read whole as its probe
      {0, kFileSize, 0},               // the whole file
      {kFileSize - 0x100, 0x100, 0},   // up to the file's end
      {kFileSize - 0x100, 0x101, 1},   // one byte past it
      {kFileSize - 0x10, 0x30000, 1},  // the probe runs past the end
      {kFileSize + 1, 0, 1},           // starts past the end
      {-1, 10, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    DCFileSliceStream stream;
    EXPECT_EQ(stream.Open(path_, c.length, c.offset), c.result);
    std::uint8_t byte = 0;
    std::uint32_t read = 99;
    EXPECT_EQ(stream.Read(&byte, 1, false, &read), c.result);
    EXPECT_EQ(read, c.result == 0 && c.length != 0 ? 1u : 0u);
  }
  DCFileSliceStream missing;
  EXPECT_EQ(missing.Open(Wide(folder_.EnginePath() + "missing.arc"), 10, 0), 1u);
}

TEST_F(FileSliceStreamTest, AShortenedFileDeliversWhatIsLeftThenFails) {
  DCFileSliceStream stream;
  ASSERT_EQ(stream.Open(path_, kLength, kBase), 0u);
  Shorten(kBase + 100);
  std::vector<std::uint8_t> bytes(400);
  std::uint32_t read = 0;
  ASSERT_EQ(stream.Read(bytes.data(), 400, false, &read), 0u);
  EXPECT_EQ(read, 100u);
  EXPECT_TRUE(FromFile(bytes, read, kBase));
  EXPECT_EQ(stream.Read(bytes.data(), 400, false, &read), 1u);
  EXPECT_EQ(read, 0u);
}

}  // namespace
}  // namespace kve
