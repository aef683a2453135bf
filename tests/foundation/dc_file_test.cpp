/*
 * Runs DCFile and CFileDX against real files in a temporary folder, and checks path splitting and
 * CMemoryDX, which need no file. A test puts a file in place through TempFolder, opens it by the
 * engine path that EngineFile or EnginePath gives, and checks the outcome through the class itself
 * or with Contents, which reads the disk directly. DCFile takes UTF-16 paths, hence Wide, while
 * CFileDX takes multibyte ones. Opens return 1 or 0, and GetLastError then tells why one failed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "foundation/files/dc_file.h"
#include "foundation/files/file_dx.h"
#include "foundation/files/memory_dx.h"
#include "tests/foundation/archive_test_support.h"

namespace kve {
namespace {

using testing::EngineFile;
using testing::TempFolder;

// Copies each char into one UTF-16 unit without decoding, which is right for ASCII only; a
// multibyte name passed through here would come out as wrong characters.
std::u16string Wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Binary mode keeps line ends as they are on disk. A file that can't be opened gives an empty
// string, the same as an empty file.
std::string Contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// "データ" in Shift-JIS and in UTF-8.
constexpr char kDataShiftJis[] = "\x83\x66\x81\x5B\x83\x5E";
constexpr char kDataUtf8[] = "\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF";

TEST(DCFile, WriteModeOneKeepsTheBytesAndOtherModesEmptyTheFile) {
  TempFolder temp;
  struct Case {
    std::uint32_t mode;
    std::string expected;
  } cases[] = {{1, "XYcdef"}, {0, "XY"}, {2, "XY"}};
  for (const Case& c : cases) {
    // Each case changes the file, so the six starting bytes are written afresh. Mode 1 then
    // overwrites "ab" and leaves "cdef"; modes 0 and 2 leave just the two new bytes.
    auto path = temp.Write("f.bin", "abcdef");
    DCFile file;
    ASSERT_EQ(file.OpenWrite(Wide(EngineFile(temp, "f.bin")).c_str(), c.mode), 1u);
    EXPECT_EQ(file.Write("XY", 2), 2u);
    // Closing first makes sure the bytes have left the object before a second stream reads the
    // file.
    file.Close();
    EXPECT_EQ(Contents(path), c.expected) << "mode " << c.mode;
  }
}

TEST(DCFile, SecondOpenIsRefusedAndTheFirstFileStaysOpen) {
  TempFolder temp;
  temp.Write("a.txt", "first");
  temp.Write("b.txt", "second");
  DCFile file;
  ASSERT_EQ(file.OpenRead(Wide(EngineFile(temp, "a.txt")).c_str()), 1u);
  EXPECT_EQ(file.OpenRead(Wide(EngineFile(temp, "b.txt")).c_str()), 0u);
  // Mode 0 would empty b.txt, so finding "second" in it at the end shows that the refused call
  // never reached the file.
  EXPECT_EQ(file.OpenWrite(Wide(EngineFile(temp, "b.txt")).c_str(), 0), 0u);
  // Being open already is reported by the return value alone; it is not recorded as a file error.
  EXPECT_EQ(file.GetLastError(), kFileErrorNone);
  char buffer[8] = {};
  // Asking for 8 bytes of a 5-byte file returns 5. The zeroed rest of the buffer ends the string
  // compared next.
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 5u);
  EXPECT_EQ(std::string(buffer), "first");
  EXPECT_EQ(Contents(temp.path() / "b.txt"), "second");
}

TEST(DCFile, ReadsSeeksSizesAndRecordsWhyAnOpenFailed) {
  TempFolder temp;
  temp.Write("data.bin", "0123456789");
  DCFile file;
  EXPECT_EQ(file.OpenRead(Wide(EngineFile(temp, "missing.bin")).c_str()), 0u);
  EXPECT_EQ(file.GetLastError(), kFileErrorNotFound);
  // The same object is used again after a failure, so a failed open must leave it closed and ready
  // for the next try.
  EXPECT_EQ(file.OpenRead(Wide(temp.EnginePath()).c_str()), 0u);  // a folder
  EXPECT_EQ(file.GetLastError(), kFileErrorOther);
  ASSERT_EQ(file.OpenRead(Wide(EngineFile(temp, "DATA.BIN")).c_str()), 1u);  // case folded
  EXPECT_EQ(file.GetSize(), 10u);
  // Position 7 counts from the start: 10 - 7 leaves 3 bytes for the read below, although it asks
  // for 8.
  EXPECT_EQ(file.Seek(7), 1u);
  char buffer[8] = {};
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 3u);
  EXPECT_EQ(std::string(buffer), "789");
  EXPECT_EQ(file.Write("x", 1), 0u);  // opened for reading
  file.Close();
  // A second Close must do no harm, and a closed object answers GetSize with 0.
  file.Close();
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.GetSize(), 0u);
}

TEST(DCFile, FileTimesRoundTrip) {
  TempFolder temp;
  temp.Write("t.bin", "x");
  DCFile file;
  ASSERT_EQ(file.OpenWrite(Wide(EngineFile(temp, "t.bin")).c_str(), 1), 1u);
  const platform::FileTime access = platform::MakeFileTime(1'000'000'000, 0);
  const platform::FileTime write = platform::MakeFileTime(1'200'000'000, 500);
  // The null creation time is left unset, so further down it is only checked for being nonzero,
  // while the other two must come back exactly.
  EXPECT_EQ(file.SetFileTime(nullptr, &access, &write), 1u);
  platform::FileTime creation = 0, read_access = 0, read_write = 0;
  EXPECT_EQ(file.GetFileTime(&creation, &read_access, &read_write), 1u);
  EXPECT_EQ(read_access, access);
  EXPECT_EQ(read_write, write);
  EXPECT_NE(creation, 0);
}

TEST(CFileDX, OpensMultibytePathsInEitherEncoding) {
  TempFolder temp;
  temp.Write(std::string(kDataUtf8) + ".txt", "kana");
  // The file on disk has the UTF-8 name; both byte forms have to lead to it.
  for (const char* name : {kDataShiftJis, kDataUtf8}) {
    CFileDX file;
    std::string path = temp.EnginePath() + name + ".txt";
    ASSERT_EQ(file.OpenRead(path.c_str()), 1u);
    EXPECT_EQ(file.GetSize(), 4u);
  }
  CFileDX writer;
  // Creating by the Shift-JIS name must give the same file name on disk as the UTF-8 form.
  std::string created = temp.EnginePath() + kDataShiftJis + ".new";
  ASSERT_EQ(writer.OpenWrite(created.c_str(), 0), 1u);
  writer.Close();
  EXPECT_TRUE(std::filesystem::exists(temp.path() / (std::string(kDataUtf8) + ".new")));
}

TEST(CFileDX, RefusesPathsLongerThanItsConversionBuffer) {
  TempFolder temp;
  std::string path = temp.EnginePath();
  // An ASCII character converts to one unit, so this path is one unit over the limit. The error
  // has to be kFileErrorBadName and not kFileErrorNotFound, which shows that the length was the
  // reason.
  path.resize(kMaxWidePathUnits + 1, 'a');
  CFileDX file;
  EXPECT_EQ(file.OpenRead(path.c_str()), 0u);
  EXPECT_EQ(file.GetLastError(), kFileErrorBadName);
  EXPECT_FALSE(CFileDX::SplitPath(nullptr, nullptr, nullptr, nullptr, path.c_str()));
}

// The drive keeps its colon, the folder runs up to and including the last slash of either kind,
// and the extension starts at the last dot after that. So the dot in "\a.b\c" belongs to the
// folder, and ".profile" is all extension with an empty name.
TEST(CFileDX, SplitsPathsByTheRuntimeRules) {
  struct Case {
    const char* path;
    std::u16string drive, folder, name, extension;
  } cases[] = {
      {"c:\\game\\data.arc", u"c:", u"\\game\\", u"data", u".arc"},
      {"c:name", u"c:", u"", u"name", u""},
      {"\\a.b\\c", u"", u"\\a.b\\", u"c", u""},
      {"dir/sub/file.tar.gz", u"", u"dir/sub/", u"file.tar", u".gz"},
      {"folder\\", u"", u"folder\\", u"", u""},
      {".profile", u"", u"", u"", u".profile"},
  };
  for (const Case& c : cases) {
    std::u16string drive, folder, name, extension;
    ASSERT_TRUE(CFileDX::SplitPath(&drive, &folder, &name, &extension, c.path)) << c.path;
    EXPECT_EQ(drive, c.drive) << c.path;
    EXPECT_EQ(folder, c.folder) << c.path;
    EXPECT_EQ(name, c.name) << c.path;
    EXPECT_EQ(extension, c.extension) << c.path;
  }
}

TEST(CFileDX, SplitPathUtf8GivesJapaneseNamesInUtf8FromShiftJisPaths) {
  std::string path = std::string("d:\\") + kDataShiftJis + "\\" + kDataShiftJis + ".arc";
  std::string drive, folder, name, extension;
  ASSERT_TRUE(CFileDX::SplitPathUtf8(&drive, &folder, &name, &extension, path.c_str()));
  EXPECT_EQ(drive, "d:");
  EXPECT_EQ(folder, std::string("\\") + kDataUtf8 + "\\");
  EXPECT_EQ(name, kDataUtf8);
  EXPECT_EQ(extension, ".arc");
  std::string only_name;
  // Parts that are not wanted are passed as null and skipped.
  ASSERT_TRUE(CFileDX::SplitPathUtf8(nullptr, nullptr, &only_name, nullptr, path.c_str()));
  EXPECT_EQ(only_name, kDataUtf8);
}

TEST(CMemoryDX, HoldsOneAlignedBlockAtATime) {
  CMemoryDX memory;
  EXPECT_EQ(memory.Free(), 0u);
  void* block = memory.Alloc(100);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
  EXPECT_EQ(memory.GetSize(), 100u);
  // A second Alloc is refused instead of replacing the block: address and size stay as they were
  // until Free, which returns 1 when there was a block and 0 when there was none.
  EXPECT_EQ(memory.Alloc(50), nullptr);
  EXPECT_EQ(memory.GetBlock(), block);
  EXPECT_EQ(memory.GetSize(), 100u);
  EXPECT_EQ(memory.Free(), 1u);
  EXPECT_EQ(memory.GetBlock(), nullptr);
  EXPECT_FALSE(memory.IsAllocated());
  EXPECT_NE(memory.Alloc(50), nullptr);
}

}  // namespace
}  // namespace kve
