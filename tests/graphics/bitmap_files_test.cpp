// Picture files into bitmaps over a game's data folder and archives: the loaders' rule, the file
// cache, the preloaded-data manager, header-only creation, composite part names, and compressed
// pictures decoded by the file services on every thread.
#include "graphics/pictures/bitmap_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "foundation/engine/engine_objects.h"
#include "foundation/engine/result_word.h"
#include "foundation/files/data_files.h"
#include "foundation/files/file_cache.h"
#include "foundation/loader/background_loader.h"
#include "foundation/loader/preloaded_data.h"
#include "graphics/pictures/compressed_picture.h"
#include "graphics/pictures/picture_hooks.h"
#include "graphics/pictures/picture_readers.h"
#include "interpreter/services/instruction_services.h"
#include "tests/foundation/archive_test_support.h"
#include "tests/foundation/file_services_test_support.h"
#include "tests/graphics/picture_test_support.h"
#include "tools/picture_writer.h"

namespace kve {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::Describe;
using testing::Pixels;

// Checks that pictures from loose files, archives, the file cache and preloaded data end up in
// numbered bitmaps or fail with the expected result code. Small builders make picture files in
// memory; the tests write them to the game folder or an archive, or hand them over directly, then
// call a loader and compare the bitmap through Describe, whose text gives width, height, format
// and the two offsets, or none. The fixture sets the graphic manager, builds the engine objects,
// installs the picture hooks and creates the cache before a test body runs. Several tests reuse
// one bitmap number, so later expectations rest on what earlier calls left there.
std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The width is widened to size_t before multiplying, because two 16-bit values are promoted to int
// and a large picture could overflow it.
Bytes Raw8(std::uint16_t width, std::uint16_t height, std::uint8_t value) {
  return tools::MakeRawPicture(testing::RawHeader(width, height, 8),
                               Bytes(std::size_t{width} * height, value));
}

Bytes Bmp24(std::uint32_t width, std::uint32_t height) {
  return tools::MakeBmp(tools::BmpFieldsOf(width, height, 24),
                        Bytes(std::size_t{width} * height * 3, 0x55));
}

// Source byte i is i * 7 modulo 256, so neighbouring bytes differ and a shifted or dropped byte
// shows up in a pixel comparison.
Bytes Compressed24(std::uint16_t width, std::uint16_t height) {
  Bytes pixels(std::size_t{width} * height * 3);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7);
  return WriteCompressedBG(testing::RawHeader(width, height, 24), pixels, 1);
}

class BitmapFilesTest : public testing::GameFolders {
 protected:
  void SetUp() override {
    GameFolders::SetUp();
    SetGraphicMngr(manager_.get());
    EngineObjects& objects = EngineObjects::Instance();
    RegisterFoundationEngineObjects(objects);
    objects.Build();
    InstallPictureHooks();
    CreateFileCache(1 << 20);
  }
  // Undoes SetUp from the last step back: the cache and the hooks go before the engine objects,
  // the manager pointer is cleared after them, and the folders go last.
  void TearDown() override {
    DestroyFileCache();
    SetPictureDecoder(nullptr);
    SetMemoryDumpDrawer(nullptr);
    EngineObjects::Instance().Destroy();
    SetGraphicMngr(nullptr);
    GameFolders::TearDown();
  }

  // Owned by the fixture, so it is destroyed after TearDown has cleared the global pointer to it.
  // gtest builds a new fixture for each test, which therefore starts with its own manager.
  std::unique_ptr<DCGraphicMngr> manager_ = std::make_unique<DCGraphicMngr>();
};

TEST_F(BitmapFilesTest, LoadBitmapFileFromFolderAndArchive) {
  data.Write("raw.bg", Text(Raw8(3, 2, 9)));
  data.Write("picture.bmp", Text(Bmp24(2, 2)));
  data.Write("packed.bg", Text(Compressed24(5, 3)));
  data.Write("text.bg", "neither a BMP nor a picture");
  testing::WriteTestArchive(data, "pictures.arc", tools::ArchiveFormat::kArc20,
                            {{"inside.bg", Text(Raw8(1, 4, 2))},
                             {"inner.bg", Text(Compressed24(9, 9))},
                             {"broken.bg", Text(Compressed24(4, 4)).substr(0, 60)}});
  struct Case {
    const char* archive;
    const char* name;
    ResultCode code;
    std::string description;
  };
  // The rows run in order on bitmap 7. A failed load must leave the bitmap alone, so each failing
  // row expects "9 9 1", the picture inner.bg loaded just before them; a new successful row after
  // it would change those expectations. PICTURE.BMP also shows that the case of a name does not
  // matter, as the file was written in lower case.
  const Case cases[] = {
      {nullptr, "raw.bg", kResultOk, "3 2 3 none none"},
      {nullptr, "PICTURE.BMP", kResultOk, "2 2 1 none none"},
      {nullptr, "packed.bg", kResultOk, "5 3 1 none none"},
      {"pictures.arc", "inside.bg", kResultOk, "1 4 3 none none"},
      {"pictures.arc", "inner.bg", kResultOk, "9 9 1 none none"},
      {nullptr, "missing.bg", kBitmapFileMissing, "9 9 1 none none"},
      {"pictures.arc", "missing.bg", kBitmapFileMissing, "9 9 1 none none"},
      {nullptr, "text.bg", kPictureUnsupported, "9 9 1 none none"},
      // The file services' own failure is passed on: an entry that does not decode.
      {"pictures.arc", "broken.bg", kArchiveLoadFailed, "9 9 1 none none"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LoadBitmapFile(7, c.archive, c.name), c.code) << c.name;
    EXPECT_EQ(Describe(7), c.description) << c.name;
  }
  // The compressed picture's pixels: 3-byte source pixels with a fourth byte of 0.
  ASSERT_EQ(LoadBitmapFile(7, nullptr, "packed.bg"), kResultOk);
  // Byte 4 opens the second 4-byte pixel, which comes from source byte 3, hence 3 * 7 = 21.
  EXPECT_EQ(Pixels(7)[4], static_cast<std::uint8_t>(3 * 7));
  EXPECT_EQ(Pixels(7)[3], 0);
}

TEST_F(BitmapFilesTest, LoadedFilesComeFromTheCacheAfterwards) {
  const std::filesystem::path path = data.Write("cached.bmp", Text(Bmp24(3, 1)));
  ASSERT_EQ(LoadBitmapFile(1, nullptr, "cached.bmp"), kResultOk);
  // With the file gone from the folder, the next load can succeed only from the cached copy.
  std::filesystem::remove(path);
  ASSERT_EQ(LoadBitmapFile(2, nullptr, "cached.bmp"), kResultOk);
  EXPECT_EQ(Describe(2), "3 1 1 none none");
  // The preload path reads the cache too, BMP included.
  ASSERT_EQ(LoadBitmapFromPreload(3, nullptr, "cached.bmp", false), kResultOk);
  EXPECT_EQ(Describe(3), "3 1 1 none none");
  EXPECT_EQ(LoadBitmapFromPreload(3, nullptr, "other.bmp", false), kNoPictureData);

  // No such file was written to the folder, so the load that follows depends on this store.
  EXPECT_EQ(StoreBitmapFileInCache(nullptr, "stored.bg", Raw8(2, 2, 1)), kResultOk);
  ASSERT_EQ(LoadBitmapFromPreload(4, nullptr, "stored.bg", true), kResultOk);
  EXPECT_EQ(Describe(4), "2 2 3 none none");
  // 600 KiB is refused although the cache was created with 1 MiB, so fitting the total size is not
  // enough for an entry to be accepted.
  EXPECT_EQ(StoreBitmapFileInCache(nullptr, "huge.bg", Bytes(600 * 1024, 0)), kNoPictureData);
  // TearDown destroys the cache again, so the call must accept one that is already gone. Storing
  // without a cache reports the same code as an entry that is too big.
  DestroyFileCache();
  EXPECT_EQ(StoreBitmapFileInCache(nullptr, "none.bg", Raw8(1, 1, 1)), kNoPictureData);
}

TEST_F(BitmapFilesTest, PreloadedPicturesWithAndWithoutMove) {
  DCPrlddDtMngr* preloaded = GetPreloadedDataManager();
  ASSERT_NE(preloaded, nullptr);
  EXPECT_EQ(PreloadBitmapFile("a.arc", "Face.bg", Raw8(2, 1, 5)), 0u);
  // Reports 0 like a fresh entry but keeps the first picture: the load below finds 2 by 1, not 9
  // by 9. The names match despite their different case.
  EXPECT_EQ(PreloadBitmapFile("a.arc", "face.BG", Raw8(9, 9, 9)), 0u);  // held already
  EXPECT_EQ(PreloadBitmapFile(nullptr, "text", Bytes{'t', 'e', 'x', 't'}), 1u);
  EXPECT_EQ(PreloadBitmapFile(nullptr, "bmp", Bmp24(1, 1)), 1u);  // no raw header
  EXPECT_FALSE(preloaded->Find(nullptr, "text"));

  // Without the move flag the manager keeps its copy and nothing is put in the file cache, which
  // the next checks confirm.
  ASSERT_EQ(LoadBitmapFromPreload(1, "a.arc", "face.bg", false), kResultOk);
  EXPECT_EQ(Describe(1), "2 1 3 none none");
  EXPECT_TRUE(preloaded->Find("a.arc", "face.bg"));
  DataHolder cached;
  std::uint32_t size = 0;
  EXPECT_EQ(FetchFromFileCache(&cached, &size, "a.arc", "face.bg"), 0u);

  ASSERT_EQ(LoadBitmapFromPreload(2, "a.arc", "face.bg", true), kResultOk);
  EXPECT_FALSE(preloaded->Find("a.arc", "face.bg"));
  // Moved out and loaded: kept in the file cache, where the next load finds it.
  EXPECT_EQ(FetchFromFileCache(&cached, &size, "a.arc", "face.bg"), 1u);
  // The manager gave up its copy in the previous load, so this one is served by the cache even
  // though the move flag is set.
  ASSERT_EQ(LoadBitmapFromPreload(3, "a.arc", "face.bg", true), kResultOk);

  // A preloaded picture that is refused stays out of the cache.
  preloaded->AddPreloadedData(nullptr, "odd.bg", "\x02\0\x02\0\x0c\0", 6);
  EXPECT_EQ(LoadBitmapFromPreload(4, nullptr, "odd.bg", true), kPictureUnsupported);
  EXPECT_EQ(FetchFromFileCache(&cached, &size, nullptr, "odd.bg"), 0u);
  FlushPreloadedData();
  // After the flush neither the manager nor the cache holds the picture, so the code changes from
  // unsupported to no data.
  EXPECT_EQ(LoadBitmapFromPreload(4, nullptr, "odd.bg", true), kNoPictureData);
}

TEST_F(BitmapFilesTest, BmpFileToBitmap) {
  data.Write("a.bmp", Text(Bmp24(4, 2)));
  data.Write("raw.bg", Text(Raw8(4, 2, 1)));
  EXPECT_EQ(LoadBmpFileToBitmap(1, nullptr, "a.bmp"), kResultOk);
  EXPECT_EQ(Describe(1), "4 2 1 none none");
  // A picture the general loader accepts is still refused here, with a code different from the one
  // for a missing file.
  EXPECT_EQ(LoadBmpFileToBitmap(1, nullptr, "raw.bg"), kBmpNotBmp);
  EXPECT_EQ(LoadBmpFileToBitmap(1, nullptr, "missing.bmp"), kNoPictureData);
}

TEST_F(BitmapFilesTest, CreateBitmapFromPictureHeader) {
  RawPictureHeader with_offset = testing::RawHeader(6, 4, 32);
  with_offset.offset_flag = 1;
  with_offset.offset_x = 10;
  with_offset.offset_y = 20;
  RawPictureHeader delta = testing::RawHeader(6, 4, 24);
  delta.packing = 1;
  RawPictureHeader packing_two = testing::RawHeader(6, 4, 8);
  packing_two.packing = 2;
  // Only the first 48 bytes are read.
  auto header_file = [](const RawPictureHeader& header) {
    Bytes bytes(48, 0);
    WriteRawPictureHeader(bytes.data(), header);
    return Text(bytes);
  };
  data.Write("offset.bg", header_file(with_offset));
  data.Write("delta.bg", header_file(delta));
  data.Write("packed.bg", Text(Compressed24(7, 3)));
  data.Write("sixteen.bg", header_file(testing::RawHeader(6, 4, 16)));
  data.Write("zero.bg", header_file(testing::RawHeader(0, 4, 8)));
  data.Write("packing.bg", header_file(packing_two));
  // A 16-byte header and 4 pixels make 20 bytes, short of the 48 that are read, so even a
  // well-formed small picture is refused.
  data.Write("tiny.bg",
             Text(tools::MakeRawPicture(testing::RawHeader(2, 2, 8), Bytes(4, 1))));  // 20 bytes
  // The header itself passes, but 65535 * 65535 is over four thousand million pixels, so the
  // failure comes from making the bitmap and has its own code.
  data.Write("huge.bg", header_file(testing::RawHeader(65535, 65535, 8)));
  struct Case {
    const char* name;
    ResultCode code;
    std::string description;
  };
  const Case cases[] = {
      {"offset.bg", kResultOk, "6 4 2 10 20"},
      {"delta.bg", kResultOk, "6 4 1 none none"},
      {"packed.bg", kResultOk, "7 3 1 none none"},
      {"sixteen.bg", kHeaderNotAPicture, "7 3 1 none none"},
      {"zero.bg", kHeaderNotAPicture, "7 3 1 none none"},
      {"packing.bg", kHeaderNotAPicture, "7 3 1 none none"},
      {"tiny.bg", kHeaderNotAPicture, "7 3 1 none none"},
      {"missing.bg", kNoPictureData, "7 3 1 none none"},
      {"huge.bg", kHeaderBitmapNotMade, "7 3 1 none none"},
  };
  // Gives bitmap 5 non-zero pixels first, so the zeros expected after a creation cannot be left
  // over from an untouched bitmap.
  ASSERT_EQ(
      LoadRawPicture(5, tools::MakeRawPicture(testing::RawHeader(1, 1, 32), Bytes{1, 2, 3, 4})),
      0u);
  for (const Case& c : cases) {
    EXPECT_EQ(CreateBitmapFromPictureHeader(5, nullptr, c.name), c.code) << c.name;
    EXPECT_EQ(Describe(5), c.description) << c.name;
    if (c.code == kResultOk) {
      // Size and format come from the header while the pixels stay zero, even for packed.bg, whose
      // file does hold non-zero pixel data.
      const Bytes pixels = Pixels(5);
      EXPECT_EQ(pixels, Bytes(pixels.size(), 0)) << c.name;
    }
  }
  // Bitmap numbers end at 16383, so this is the first one out of range.
  EXPECT_EQ(CreateBitmapFromPictureHeader(16384, nullptr, "offset.bg"), kHeaderBitmapNotMade);
}

TEST_F(BitmapFilesTest, CompositePartNames) {
  data.Write("base.bg", "1");
  data.Write("face.bg", "2");
  testing::WriteTestArchive(data, "parts.arc", tools::ArchiveFormat::kArc20, {{"eyes.bg", "3"}});
  struct Case {
    const char* archive;
    const char* name;
    std::uint32_t result;
    std::string out;
  };
  // Parts are separated by slashes, and a part's name ends at its first comma. The result is 1
  // when each part exists; otherwise it is 0 and the output names the first part that fails. A
  // blank part is reported by its position from zero: the second part of "base.bg/ /x.bg" gives
  // "#001", ahead of the missing x.bg.
  const Case cases[] = {
      {nullptr, "base.bg/face.bg,100,50,1,128", 1, "-"},
      {nullptr, "base.bg", 1, "-"},
      {nullptr, "base.bg/mouth.bg/face.bg", 0, "mouth.bg"},
      {nullptr, "base.bg/ /x.bg", 0, "#001"},
      {nullptr, "", 0, "#000"},
      {"parts.arc", "eyes.bg,1,1", 1, "-"},
      {"parts.arc", "eyes.bg/nose.bg", 0, "nose.bg"},
  };
  for (const Case& c : cases) {
    // The dash is a marker: it must survive when all parts are found, as the output is written
    // only on failure.
    std::string out = "-";
    EXPECT_EQ(MatchCompositePartName(&out, c.archive, c.name), c.result) << c.name;
    EXPECT_EQ(out, c.out) << c.name;
    EXPECT_EQ(MatchCompositePartName(nullptr, c.archive, c.name), c.result) << c.name;
  }
}

TEST_F(BitmapFilesTest, FileServicesDecodeCompressedPicturesOnEveryThread) {
  const Bytes file = Compressed24(6, 5);
  data.Write("packed.bg", Text(file));
  Bytes expected(*CompressedBGDecodedSize(file));
  ASSERT_EQ(DecodeCompressedBG(expected, file), kResultOk);

  DataHolder holder;
  std::uint32_t size = 0;
  // Runs the decoder hook on the calling thread; the queued load further down runs it on the
  // loader thread and must give the same bytes.
  ASSERT_EQ(
      DecodeLoadedBlob(&holder, &size, file.data(), static_cast<std::uint32_t>(file.size()), 0, 0),
      kLoadOk);
  EXPECT_EQ(Bytes(holder.buffer, holder.buffer + size), expected);
  // A version-2 file has no reader yet; a damaged one fails the same way.
  Bytes version2 = file;
  version2[46] = 2;
  Bytes damaged = file;
  ++damaged[44];
  for (const Bytes& bad : {version2, damaged}) {
    EXPECT_EQ(
        DecodeLoadedBlob(&holder, &size, bad.data(), static_cast<std::uint32_t>(bad.size()), 0, 0),
        kLoadReadFailed);
  }

  ASSERT_TRUE(StartLoaderThread());
  DataHolder loaded;
  std::uint32_t result = 0;
  // The loader writes to both variables from its own thread, so they must outlive the request. The
  // result word starts at 0, which the loop below reads as still pending.
  QueueDataFileLoad(&loaded, &result, nullptr, "packed.bg", 0, 0);
  while (LoadResultWord(&result) == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
  // Stopped before the assertion, because a failing ASSERT returns from the test and would leave
  // the thread running.
  StopLoaderThread();
  // On success the result word holds the decoded size, not the size of the file.
  ASSERT_EQ(result, expected.size());
  EXPECT_EQ(Bytes(loaded.buffer, loaded.buffer + result), expected);
}

TEST_F(BitmapFilesTest, HexDumpHookChecksTheBitmap) {
  const std::uint8_t bytes[] = {1, 2, 3};
  // Bitmap 5 has not been made yet, so the hook refuses; the same call draws once a 4 by 4 picture
  // is loaded there.
  EXPECT_EQ(DumpMemoryToBitmap(5, 0, 0, bytes, 12, 0), DumpResult::kBitmapEmpty);
  ASSERT_EQ(LoadRawPicture(5, Raw8(4, 4, 0)), 0u);
  EXPECT_EQ(DumpMemoryToBitmap(5, 0, 0, bytes, 12, 0), DumpResult::kDumpDrawn);
}

}  // namespace
}  // namespace kve
