// The bitmap load procedures stepped as the scheduler steps them while the background loader
// works: plain and composite picture names into bitmaps (the composite equal to ComposeAt called
// directly on the same pictures), the fatal messages, the file cache and the preloaded list, and
// bitmaps made from picture data in script memory on a decoder thread.
#include "graphics/procedures/bitmap_load_procedures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/files/file_cache.h"
#include "foundation/loader/background_loader.h"
#include "foundation/loader/preloaded_data.h"
#include "graphics/compose.h"
#include "graphics/pictures/compressed_picture.h"
#include "graphics/pictures/picture_readers.h"
#include "interpreter/run/procedure.h"
#include "interpreter/run/script_exit.h"
#include "interpreter/services/service_hooks.h"
#include "interpreter/vm/vm_thread.h"
#include "tests/graphics/picture_test_support.h"
#include "tools/picture_writer.h"

namespace kve {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::Describe;
using testing::Pixels;

// Turns picture bytes into the string that the data folder's Write takes; zero bytes are kept,
// since the length comes from the iterators.
std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Byte i is (i + 1) * seed modulo 256, so seed 3 starts 3, 6, 9. The fixture gives its three
// pictures different seeds, which makes a mix-up between them show in the comparison.
Bytes Pattern(std::size_t size, unsigned seed) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * seed + seed);
  return bytes;
}

// Builds the expected canvas for a 24-bit base: its composite holds four bytes per pixel, the
// fourth being 0. The bytes 5, 10, 15 become 5, 10, 15, 0; a last group of fewer than three bytes
// would be dropped.
Bytes Widened(const Bytes& rgb) {
  Bytes out;
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
    out.insert(out.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 0});
  }
  return out;
}

// The descriptor borrows the vector's memory, so the vector must outlive it and must not be
// resized meanwhile. Composing onto a view changes the vector itself, which is how the expected
// canvas is made. Rows carry no padding: 40 pixels of four bytes give a pitch of 160.
ImageDescriptor View(Bytes& pixels, std::uint32_t width, std::uint32_t height,
                     std::uint32_t format) {
  ImageDescriptor image;
  image.pixels = pixels.data();
  image.width = width;
  image.height = height;
  image.format = format;
  image.bytes_per_pixel = BytesPerPixel(format);
  image.pitch = static_cast<std::int32_t>(width * image.bytes_per_pixel);
  return image;
}

constexpr std::uint16_t kBaseWidth = 40;
constexpr std::uint16_t kBaseHeight = 30;
constexpr std::uint16_t kFaceWidth = 8;
constexpr std::uint16_t kFaceHeight = 6;

// Gives each test the same small pictures in the data folder, a script thread and a running
// loader. Tests that need other files write them before the load that names them.
class BitmapLoadProceduresTest : public testing::PictureFilesTest {
 protected:
  void SetUp() override {
    PictureFilesTest::SetUp();
    // The head only anchors the thread list; procedures get the thread created behind it. TearDown
    // therefore deletes the following threads first and the head last.
    head_ = new CThread(nullptr, 0, 0, 0, false, 0);
    thread_ = CreateScriptThread(head_, 64, 0x1000, 0x1000);
    // Keeps the text of a fatal message instead of showing a box, and answers 1. The handler holds
    // this fixture's address, so TearDown has to take it out again.
    SetMessageBoxHandler([this](std::string_view text, std::string_view, std::uint32_t) {
      box_ = text;
      return 1;
    });
    base32_ = Pattern(std::size_t{kBaseWidth} * kBaseHeight * 4, 3);
    base24_ = Pattern(std::size_t{kBaseWidth} * kBaseHeight * 3, 5);
    face_ = Pattern(std::size_t{kFaceWidth} * kFaceHeight * 4, 7);
    Write("base.bg",
          tools::MakeRawPicture(testing::RawHeader(kBaseWidth, kBaseHeight, 32), base32_));
    Write("base24.bg",
          tools::MakeRawPicture(testing::RawHeader(kBaseWidth, kBaseHeight, 24), base24_));
    Write("face.bg", tools::MakeRawPicture(testing::RawHeader(kFaceWidth, kFaceHeight, 32), face_));
    // Same pixels as face.bg but stored with packing 1, so a load has to unpack them to arrive at
    // face_ again.
    Write("packed.bg",
          tools::MakeRawPicture(testing::RawHeader(kFaceWidth, kFaceHeight, 32, 1), face_));
    // The draw offset (3, 4) is seen in two ways: a plain load reports it with the bitmap, and a
    // composite uses it as the part's position when the name lacks a coordinate.
    RawPictureHeader offset = testing::RawHeader(kFaceWidth, kFaceHeight, 32);
    offset.offset_flag = 1;
    offset.offset_x = 3;
    offset.offset_y = 4;
    Write("offset.bg", tools::MakeRawPicture(offset, face_));
    data.Write("text.bg", "neither a BMP nor a picture");
    ASSERT_TRUE(StartLoaderThread());
  }
  void TearDown() override {
    StopLoaderThread();
    SetMessageBoxHandler(nullptr);
    head_->DeleteFollowingThreads();
    delete head_;
    PictureFilesTest::TearDown();
  }

  void Write(const std::string& name, const Bytes& bytes) { data.Write(name, Text(bytes)); }

  // Steps the procedure until it is done and deletes it; its last Step result.
  std::int32_t Finish(std::unique_ptr<CProcedure> procedure) {
    // Step answers 0 while it waits for the loader or decoder thread, so this spins until another
    // value comes. There is no time limit: a request that is never served would hang the test.
    std::int32_t result = 0;
    while ((result = procedure->Step()) == 0) {
    }
    // Destroyed before the count is read, because the procedure counts as long as it lives. If
    // Step throws, the argument is still destroyed but the check below is skipped, so tests of
    // fatal loads check the count themselves.
    procedure.reset();
    EXPECT_EQ(GetThreadedProcedureCount(), 0u);
    return result;
  }

  std::int32_t LoadBitmap(std::uint32_t bitmap, const char* name) {
    return Finish(std::make_unique<CProcLoadBitmap>(thread_, bitmap, nullptr, name));
  }

  // The fatal message of a load that must fail.
  std::string FatalMessage(const char* name) {
    // Without this, the message of an earlier name could satisfy the next comparison.
    box_.clear();
    try {
      LoadBitmap(1, name);
      ADD_FAILURE() << name << " loaded";
    } catch (const FatalScriptExit&) {
    }
    return box_;
  }

  CThread* head_ = nullptr;
  CThread* thread_ = nullptr;
  std::string box_;
  Bytes base32_;
  Bytes base24_;
  Bytes face_;
};

TEST_F(BitmapLoadProceduresTest, CompositeNamesEqualComposeAtOnTheParts) {
  // What ComposeAt should receive once the name is parsed, not the numbers as written. A written
  // operation from 0 to 7 arrives with 32 added (1 becomes 33, 3 becomes 35), while a part without
  // an operation gets 0.
  struct Placement {
    std::int32_t x;
    std::int32_t y;
    std::uint32_t op;
    std::uint32_t level;
  };
  struct Case {
    const char* name;
    bool base24;
    std::vector<Placement> placements;
  };
  // The names also cover letter case, blanks around a part, hexadecimal numbers and '>' in place
  // of a comma. At x = -16 the face, 8 wide, ends at -8 and so lies wholly left of the base. With
  // two faces the numbers belong to the last one only; the first goes to 0, 0.
  const std::vector<Case> cases = {
      {"base.bg/face.bg,10,5,1,128", false, {{10, 5, 33, 128}}},
      {"base.bg/face.bg,-0x10,8", false, {{-16, 8, 0, 0}}},
      {" BASE.BG / face.bg>2>3,0>256", false, {{2, 3, 32, 256}}},
      // Without both coordinates the header's draw offset places the part; an operation of 8 or
      // more (a negative one read unsigned) is 128, a level above 256 is 0.
      {"base.bg/offset.bg,x,5,9,300", false, {{3, 4, 128, 0}}},
      {"base.bg/face.bg,1,2,-1,7", false, {{1, 2, 128, 7}}},
      {"base.bg/face.bg/face.bg,20,10,3,64", false, {{0, 0, 0, 0}, {20, 10, 35, 64}}},
      {"base24.bg/packed.bg,5,5,0,100", true, {{5, 5, 32, 100}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes canvas = c.base24 ? Widened(base24_) : base32_;
    const ImageDescriptor destination =
        View(canvas, kBaseWidth, kBaseHeight, c.base24 ? kPixel24 : kPixel32);
    Bytes face = face_;
    // Parts go onto the same canvas in the order of the name, since a later one may cover an
    // earlier one.
    for (const Placement& p : c.placements) {
      ComposeAt(destination, p.x, p.y, View(face, kFaceWidth, kFaceHeight, kPixel32), p.op,
                p.level);
    }
    // Every case loads into bitmap 1, so each load after the first must also replace what the
    // previous one left there, including the change from 32 to 24 bits at the end.
    ASSERT_EQ(LoadBitmap(1, c.name), 1);
    // A part's draw offset is used up in placing it: even the offset.bg composite has none of its
    // own.
    EXPECT_EQ(Describe(1), c.base24 ? "40 30 1 none none" : "40 30 2 none none");
    EXPECT_EQ(Pixels(1), canvas);
  }
}

TEST_F(BitmapLoadProceduresTest, PartsAndCompositesAreKeptInTheFileCache) {
  ASSERT_EQ(LoadBitmap(1, "base.bg/face.bg,1,1"), 1);
  const Bytes composed = Pixels(1);
  DataHolder holder;
  std::uint32_t size = 0;
  EXPECT_NE(FetchFromFileCache(&holder, &size, nullptr, "face.bg"), 0u);
  ASSERT_NE(FetchFromFileCache(&holder, &size, nullptr, "base.bg/face.bg,1,1"), 0u);
  // The composite is cached as a raw picture: a 16-byte header and 40 * 30 * 4 = 4800 bytes of
  // pixels, 4816 in all.
  EXPECT_EQ(size, 16u + kBaseWidth * kBaseHeight * 4);
  // Gone from the folder, the composite and its parts still load from the cache.
  std::filesystem::remove(data.path() / "base.bg");
  std::filesystem::remove(data.path() / "face.bg");
  ASSERT_EQ(LoadBitmap(2, "BASE.BG/FACE.BG,1,1"), 1);
  EXPECT_EQ(Pixels(2), composed);
  // This placement was not composed before, so the load cannot use a finished composite and has to
  // build one from the cached parts.
  ASSERT_EQ(LoadBitmap(3, "base.bg/face.bg,2,2"), 1);
}

TEST_F(BitmapLoadProceduresTest, PlainNamesLoadBmpAndRawPictures) {
  // Two by three pixels at three bytes each make the 18 bytes.
  Write("picture.bmp", tools::MakeBmp(tools::BmpFieldsOf(2, 3, 24), Bytes(18, 0x55)));
  ASSERT_EQ(LoadBitmap(1, "PICTURE.BMP"), 1);
  EXPECT_EQ(Describe(1), "2 3 1 none none");
  ASSERT_EQ(LoadBitmap(2, "offset.bg"), 1);
  EXPECT_EQ(Describe(2), "8 6 2 3 4");
  EXPECT_EQ(Pixels(2), face_);
  // Compressed pictures are decoded by the loader, also as parts.
  Write("compressed.bg",
        WriteCompressedBG(testing::RawHeader(kFaceWidth, kFaceHeight, 32), face_, 1));
  ASSERT_EQ(LoadBitmap(3, "compressed.bg"), 1);
  EXPECT_EQ(Pixels(3), face_);
  // Here the compressed picture is the base, so the result takes its size, 8 by 6, and not that of
  // base.bg.
  ASSERT_EQ(LoadBitmap(4, "compressed.bg/face.bg,0,0,0,0"), 1);
  EXPECT_EQ(Describe(4), "8 6 2 none none");
}

TEST_F(BitmapLoadProceduresTest, RefusedNamesAndPicturesAreFatal) {
  tools::BmpFields planes = tools::BmpFieldsOf(2, 2, 24);
  planes.planes = 2;
  Write("planes.bmp", tools::MakeBmp(planes, Bytes(12)));
  tools::BmpFields packed = tools::BmpFieldsOf(2, 2, 24);
  packed.compression = 1;
  Write("packed.bmp", tools::MakeBmp(packed, Bytes(12)));
  // One byte short of the 16 + 8 * 6 * 4 = 208 that the header calls for, so the size check must
  // refuse it.
  Bytes cut = tools::MakeRawPicture(testing::RawHeader(kFaceWidth, kFaceHeight, 32), face_);
  cut.pop_back();
  Write("cut.bg", cut);
  // Parts are counted from the base, so the blank after base.bg is the second part and the one
  // after face.bg the third. A part of blanks counts as missing. For a bad part the message names
  // that part alone, not the whole composite.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"base.bg/ /face.bg",
       "指定された合成ファイル名 [ base.bg/ /face.bg ] "
       "の第二パートにファイル名が記述されていません"},
      {"base.bg/face.bg/,1,2",
       "指定された合成ファイル名 [ base.bg/face.bg/,1,2 ] "
       "の第三パートにファイル名が記述されていません"},
      {"text.bg",
       "指定されたファイル [  : text.bg ] はBGではない、もしくはサポート外の形式のデータです"},
      {"base.bg/text.bg",
       "指定されたファイル [  : text.bg ] はBGではない、もしくはサポート外の形式のデータです"},
      {"base.bg/cut.bg",
       "指定されたファイル [  : cut.bg ] はBGではない、もしくはサポート外の形式のデータです"},
      {"planes.bmp",
       "指定されたBMPファイル [  : planes.bmp ] はサポート外のプレーン数のデータです"},
      {"packed.bmp", "指定されたBMPファイル [  : packed.bmp ] は圧縮されているので扱えません"},
  };
  for (const auto& [name, message] : cases) {
    SCOPED_TRACE(name);
    EXPECT_NE(FatalMessage(name).find(message), std::string::npos) << box_;
    EXPECT_EQ(GetThreadedProcedureCount(), 0u);
  }
}

// A part that does not load ends a load that is not optional as every fatal error does: the
// engine quits after showing and logging which file is missing.
TEST_F(BitmapLoadProceduresTest, MissingPartQuitsWithItsMessage) {
  // The same message is expected for a part and for a plain name, and it quotes the name as the
  // script gave it, so a composite appears whole.
  for (const char* name : {"base.bg/missing.bg", "missing.bg"}) {
    SCOPED_TRACE(name);
    const std::string expected = std::string("指定されたファイル [ ") + name + " ] は存在しません";
    EXPECT_NE(FatalMessage(name).find(expected), std::string::npos) << box_;
    EXPECT_EQ(GetThreadedProcedureCount(), 0u);
  }
}

TEST_F(BitmapLoadProceduresTest, DeletingAWaitingCompositeCancelsItsPartLoad) {
  // Without the loader thread the request stays queued.
  StopLoaderThread();
  auto procedure = std::make_unique<CProcLoadBitmap>(thread_, 1, nullptr, "base.bg/face.bg");
  // The first Step queues the part's load and waits; nothing will serve it, so the queue stays
  // busy until the procedure is deleted.
  EXPECT_EQ(procedure->Step(), 0);
  EXPECT_TRUE(IsFileQueueBusy());
  procedure.reset();
  EXPECT_FALSE(IsFileQueueBusy());
  EXPECT_EQ(GetThreadedProcedureCount(), 0u);
}

TEST_F(BitmapLoadProceduresTest, PreloadKeepsTheComposedPicture) {
  // Preloaded with a capital letter and looked up without one: the list ignores case, as the file
  // cache does.
  ASSERT_EQ(Finish(std::make_unique<DCProcPreloadBmp>(thread_, nullptr, "Base.bg/face.bg,4,4")), 1);
  DCPrlddDtMngr* manager = GetPreloadedDataManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_TRUE(manager->Find(nullptr, "base.bg/face.bg,4,4"));
  DataHolder holder;
  std::uint32_t size = 0;
  ASSERT_TRUE(manager->TakePreloadedData(&holder, &size, nullptr, "base.bg/face.bg,4,4", true));
  ASSERT_EQ(LoadBitmap(1, "base.bg/face.bg,4,4"), 1);
  // The preloaded bytes are a complete raw picture, header included, so they load directly into
  // bitmap 2 for comparison with the normal load.
  Bytes cached(holder.buffer, holder.buffer + size);
  ASSERT_EQ(LoadRawPicture(2, cached), kRawPictureLoaded);
  EXPECT_EQ(Pixels(2), Pixels(1));
}

TEST_F(BitmapLoadProceduresTest, RegisterMakesBitmapsFromDataInMemory) {
  const Bytes picture =
      tools::MakeRawPicture(testing::RawHeader(kFaceWidth, kFaceHeight, 32), face_);
  struct Case {
    std::uint32_t bitmap;
    Bytes data;
    const char* file;
    std::uint32_t option;
    std::uint32_t result;
  };
  // Option 1 keeps the data in the preloaded list, option 0 in the file cache. The script receives
  // 0 for a picture, 1 for data that is none and 0xFFFFFFFF for empty data; bitmap number
  // 0xFFFFFFFF without a file name is accepted too.
  const std::vector<Case> cases = {
      {4, picture, "kept.bg", 1, 0},          {5, picture, "cached.bg", 0, 0},
      {0xFFFFFFFF, picture, nullptr, 0, 0},   {6, Bytes{'x', 'y'}, "bad.bg", 1, 1},
      {7, Bytes{}, "none.bg", 1, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bitmap);
    auto procedure =
        std::make_unique<DCProcRegisterBmp>(thread_, c.bitmap, c.data, nullptr, c.file, c.option);
    // Refused data is no error of the procedure: it still ends with 1, and only the pushed value
    // tells the cases apart.
    ASSERT_EQ(Finish(std::move(procedure)), 1);
    EXPECT_EQ(thread_->Pop(), c.result);
  }
  EXPECT_EQ(Pixels(4), face_);
  EXPECT_EQ(Pixels(5), face_);
  EXPECT_TRUE(GetPreloadedDataManager()->Find(nullptr, "kept.bg"));
  // Asked to be kept with the same option as kept.bg, but data that is no picture must not enter
  // the list.
  EXPECT_FALSE(GetPreloadedDataManager()->Find(nullptr, "bad.bg"));
  DataHolder holder;
  std::uint32_t size = 0;
  EXPECT_NE(FetchFromFileCache(&holder, &size, nullptr, "cached.bg"), 0u);
}

}  // namespace
}  // namespace kve
