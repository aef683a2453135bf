// The bitmap, vector-map, ripple-table and font rows of groups $91 and $92 run by the interpreter
// over a real graphics manager with its font manager and generated faces: every failure code's
// message in its printf form, the checks that come first, the results pushed unchanged, and the
// argument order (a script whose values all differ leaves the bitmap the body leaves when called
// directly with them). Scripts keep their texts and records in the save-data area, whose script
// pointers are the offsets.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/saves/save_data_area.h"
#include "graphics/bodies/blit_bodies.h"
#include "graphics/bodies/copy_bodies.h"
#include "graphics/bodies/distance_maps.h"
#include "graphics/bodies/effect_bodies.h"
#include "graphics/bodies/height_field_maps.h"
#include "graphics/bodies/mask_bodies.h"
#include "graphics/bodies/mono_text.h"
#include "graphics/bodies/resize_bodies.h"
#include "graphics/bodies/text_bodies.h"
#include "graphics/bodies/vector_maps.h"
#include "graphics/glyphs/font_forwarders.h"
#include "instructions/display/display_instruction_rows.h"
#include "tests/instructions/display/display_script.h"
#include "tests/text/message_test_support.h"
#include "text/fonts/font_table.h"

namespace kve {
namespace {

using Words = std::vector<std::uint32_t>;
using Bytes = std::vector<std::uint8_t>;

// Numbers of the bitmaps that MakeBitmaps() sets up; the tests use them as script values and in
// direct calls alike.
constexpr std::int32_t kSrc32 = 1;
constexpr std::int32_t kSrc24 = 2;
constexpr std::int32_t kGray = 3;
constexpr std::int32_t kVector = 4;
constexpr std::int32_t kDistance = 5;
constexpr std::int32_t kDst = 6;
constexpr std::int32_t kMade = 7;  // made by the rows that create their destination
constexpr std::int32_t kDst24 = 8;
constexpr std::int32_t kWide = 9;  // 64 x 16 32-bit, for the text
// No bitmap is ever created under this number, so it stands for a bitmap that does not exist.
constexpr std::int32_t kMissing = 99;
// Width and height differ, so a row that exchanges the two cannot pass unnoticed.
constexpr std::uint32_t kWidth = 16;
constexpr std::uint32_t kHeight = 12;
// Offsets in the save-data area, which double as script pointers. They lie 0x200 bytes apart and
// below 0x1000, the part SetUp() clears, so a text put at one must stay shorter than that gap.
constexpr std::uint32_t kText = 0x400;
constexpr std::uint32_t kFace = 0x600;
constexpr std::uint32_t kRecord = 0x800;

// Gives each test freshly made bitmaps, a registered font face and a cleared script memory. Tests
// put texts and records into that memory, run rows through Run(), and read the results from the
// outcome, the memory or the bitmaps.
class BitmapMapFontInstructionsTest : public testing::MessageTest {
 protected:
  void SetUp() override {
    MessageTest::SetUp();
    // The area is global and may still exist from an earlier test, so it is allocated only when
    // empty.
    if (GetSaveDataArea().empty()) AllocateWorkBuffers();
    std::memset(GetSaveDataArea().data(), 0, 0x1000);
    RegisterDisplayInstructions();
    font_ = fonts::AddFontFace(testing::kSampleFace, 4);
    Put(kText, "AbC xy");
    Put(kFace, testing::kSampleFace);
    MakeBitmaps();
    head_ = std::make_unique<CThread>(nullptr, 0, 0, 0, false, 0);
  }
  void TearDown() override {
    // The threads loaded behind head_ and the mono font cache go first, before the base class
    // takes down what it set up.
    head_->DeleteFollowingThreads();
    FreeMonoFontCache();
    MessageTest::TearDown();
  }

  // Loads the steps as one script behind head_ and runs it. The outcome holds the values left on
  // the stack and the fatal message, which is empty when the script ended normally.
  testing::DisplayOutcome Run(const std::vector<testing::DisplayStep>& steps) {
    return testing::ContinueDisplayScript(testing::LoadDisplaySteps(head_.get(), steps));
  }
  // Copies the terminating NUL as well, since the script finds the end of a text by it.
  static void Put(std::uint32_t offset, const std::string& text) {
    std::memcpy(GetSaveDataArea().data() + offset, text.c_str(), text.size() + 1);
  }
  // Copies without a bounds check: the offset plus four bytes per word must stay inside the area.
  static void PutWords(std::uint32_t offset, const Words& words) {
    std::memcpy(GetSaveDataArea().data() + offset, words.data(), words.size() * 4);
  }
  static Words WordsAt(std::uint32_t offset, std::size_t count) {
    Words words(count);
    std::memcpy(words.data(), GetSaveDataArea().data() + offset, count * 4);
    return words;
  }

  // Bitmaps whose pixels differ from place to place, so a swapped value shows.
  void Make(std::int32_t number, std::uint32_t format, std::uint32_t seed) {
    // Frees the number first, so that a bitmap changed by an earlier row is replaced by a new one
    // with the known pattern.
    graphics().FreeBitmap(number);
    ASSERT_EQ(graphics().CreateBitmap(number, kWidth, kHeight, format), 1u);
    const ImageDescriptor* image = graphics().GetDescriptorPtr(number);
    for (std::uint32_t y = 0; y < kHeight; ++y) {
      // Runs over bytes, not pixels, so the channels differ as well. In the gray bitmap with seed
      // 3, the byte at x 1, y 0 is 3 + 7 = 10.
      for (std::uint32_t i = 0; i < kWidth * image->bytes_per_pixel; ++i)
        image->Row(y)[i] = static_cast<std::uint8_t>(seed + 7 * i + 13 * y + (i * y) % 5);
    }
  }
  void MakeBitmaps() {
    Make(kSrc32, kPixel32, 1);
    Make(kSrc24, kPixel24, 2);
    Make(kGray, kPixel8, 3);
    Make(kVector, kPixelVector, 4);
    Make(kDistance, kPixelVectorDistance, 5);
    Make(kDst, kPixel32, 6);
    Make(kDst24, kPixel24, 8);
    // The wide bitmap is created without the pattern. kMade is only freed: rows that create their
    // destination need that number to be empty.
    graphics().FreeBitmap(kWide);
    ASSERT_EQ(graphics().CreateBitmap(kWide, 64, 16, kPixel32), 1u);
    graphics().FreeBitmap(kMade);
  }
  // Joins the rows one by one, so only pixel bytes are compared and not what may lie between rows.
  // A bitmap that does not exist gives an empty vector.
  Bytes BitmapBytes(std::int32_t number) {
    ImageDescriptor image;
    if (graphics().GetBitmapDescriptor(&image, number) == 0) return {};
    Bytes bytes;
    for (std::uint32_t y = 0; y < image.height; ++y)
      bytes.insert(bytes.end(), image.Row(y), image.Row(y) + image.width * image.bytes_per_pixel);
    return bytes;
  }

  std::uint32_t font_ = 0;
  std::unique_ptr<CThread> head_;
};

// Every failure code of the rows, in row order: the message the script ends with.
TEST_F(BitmapMapFontInstructionsTest, FailuresEndTheScriptWithTheirMessages) {
  const char* not_vector =
      "はベクトルマップではない、\n\n若しくは無効なピクセル数のベクトルマップです";
  const char* not_distance =
      "はベクトル＆ディスタンスマップではない、\n\n"
      "若しくは無効なピクセル数のベクトル＆ディスタンスマップです";
  // Builds the start shared by several messages; the rest says what is wrong with the bitmap of
  // that number.
  const auto bitmap_message = [](std::int32_t n, const char* rest) {
    return "指定された出力先ビットマップ [ " + std::to_string(n) + " ] " + rest;
  };
  const char* level =
      "無効なエフェクトレベル／トランスペアレンシィ／オパシティ／アディションレベル "
      "[ 257 ] が指定されました";
  // Each case holds a row's group and number, the values pushed in order, and the complete
  // message. Most spoil a single value, so the message names the check that stopped the row.
  // Limits are hit just outside: 257 where 256 passes, 0x10001 as 65537. The letter spacing is
  // printed as a fraction, so 0x18000 appears as 1.500.
  const struct {
    std::uint8_t group, sub;
    std::vector<std::int64_t> pushed;
    std::string message;
  } cases[] = {
      {0x91,
       0x0E,
       {kFace, 0x8000, 0x10000, 0, 0},
       "無効な倍率 [ 0x08000 , 0x10000 ] が指定されました"},
      {0x91,
       0x0E,
       {kFace, 0x10000, 0x10000, 1, 0},
       "無効な座標 [ 0x00001 , 0x00000 ] が指定されました"},
      {0x91, 0x0F, {font_, 3, 100, 0, 1, 2}, "無効なフォントサイズ [ 3 ] が指定されました"},
      {0x91, 0x0F, {font_, 20, 300, 0, 1, 2}, "無効なフォント幅 [ 300 ] が指定されました"},
      {0x91, 0x0F, {77, 20, 100, 0, 1, 2}, "無効なフォント番号 [ 77 ] が指定されました"},
      {0x91, 0x10, {kMissing, 0, 0, 4, 4}, bitmap_message(kMissing, "は存在しません")},
      {0x91, 0x10, {kSrc24, 0, 0, 4, 4}, bitmap_message(kSrc24, not_vector)},
      {0x91, 0x10, {kVector, 0, 0, 0, 4}, "無効な伸縮範囲 [ 0 , 4 ] が指定されました"},
      {0x91, 0x11, {kDistance, 3}, bitmap_message(kDistance, not_vector)},
      {0x91, 0x12, {kVector, 1, 2, 0, 3, 4}, "無効な波紋の周期 [ 0 ] が指定されました"},
      {0x91, 0x13, {kMissing, 1, 2, 3, 4}, bitmap_message(kMissing, "は存在しません")},
      {0x91,
       0x14,
       {kVector, 1, 2, 0, 5},
       "無効な湾曲角度 [ 0 ] 、或いは半径 [ 5 ] が指定されました"},
      {0x91, 0x15, {kVector, 1, 2, 0, 5}, "無効な湾曲度 [ 0 ] 、或いは半径 [ 5 ] が指定されました"},
      {0x91, 0x16, {kGray, 1, 2, 3, 4, 5, 6}, bitmap_message(kGray, not_vector)},
      {0x91, 0x17, {kMissing, 1, 2, 3, 4, 5}, bitmap_message(kMissing, "は存在しません")},
      {0x91, 0x18, {kDst, 0, 0, kSrc32, 0, 0, 0, 0x10000, 0x10000, 257, 0}, level},
      {0x91,
       0x18,
       {kMissing, 0, 0, kSrc32, 0, 0, 0, 0x10000, 0x10000, 256, 0},
       "出力先として指定されたビットマップ [ 99 ] は無効です"},
      {0x91,
       0x19,
       {kDst, 0, 0, kMissing, 0, 0, 0, 0x10000, 0x10000, 256, 0},
       "参照元として指定されたビットマップ [ 99 ] は無効です"},
      {0x91,
       0x19,
       {kDst, 0, 0, kSrc32, 0, 0, 0, 0, 0x10000, 256, 0},
       "無効な伸縮倍率 [ 0 , 65536 ] が指定されました"},
      {0x91, 0x1A, {kMissing, kSrc32, 0}, "指定された出力先ビットマップ [ 99 ] は無効です"},
      {0x91, 0x1A, {kDst, kMissing, 0}, "指定された参照元ビットマップ [ 99 ] は無効です"},
      {0x91, 0x1B, {kDst, kSrc32, 0x10001, 2, 10}, "指定された集合度 [ 65537 ／ 2 ] は無効です"},
      {0x91, 0x1B, {kDst, kSrc32, 1, 2, 257}, "指定された輝度減衰量 [ 257 ] は無効です"},
      {0x91,
       0x1C,
       {kSrc32, kSrc32, 0x10000, 0x10000, 0},
       "指定された格納先ビットマップ [ 1 ] は無効です"},
      {0x91,
       0x1C,
       {kMade, kMissing, 0x10000, 0x10000, 0},
       "指定された参照元ビットマップ [ 99 ] は無効です"},
      {0x91,
       0x1C,
       {kMade, kGray, 0x10000, 0x10000, 0},
       "指定された参照元ビットマップ [ 3 ] はTRUECOLORではありません"},
      {0x91,
       0x1C,
       {kMade, kSrc32, 0, 0x10000, 0},
       "無効なストレッチレート [ 0 , 65536 ] は無効です"},
      {0x91, 0x1D, {kDst, kSrc32, 0, 0, 257}, level},
      {0x91, 0x1D, {kDst, kSrc32, 9, 0, 100}, "指定された処理タイプ [ 9 ] は無効です"},
      {0x91, 0x1E, {kMissing, kGray, 0, 0}, "指定された対象ビットマップ [ 99 ] は無効です"},
      {0x91, 0x1E, {kDst, kMissing, 0, 0}, "指定された参照元ビットマップ [ 99 ] は無効です"},
      {0x91,
       0x1E,
       {kDst, kSrc24, 0, 0},
       "指定された参照元ビットマップ [ 2 ] はグレイスケールではありません"},
      {0x91, 0x1F, {kSrc32, kSrc32}, "指定された出力先ビットマップ [ 1 ] は無効です"},
      {0x91, 0x1F, {kMade, kMissing}, "指定された複写元ビットマップ [ 99 ] は無効です"},
      {0x92, 0x00, {8, 4, 10, 1, 1}, "無効な波紋番号 [ 8 ] が指定されました"},
      {0x92, 0x01, {9, 4, 10, 1, 1, 1, 1}, "無効な波紋番号 [ 9 ] が指定されました"},
      // The count comes first: nothing of the face is touched, not even its values.
      {0x92, 0x0E, {kFace, 6, 0}, "無効なパラメータ数 [ 6 ] が指定されました"},
      {0x92, 0x0F, {kFace, 0x18000}, "無効な文字間隔の調整値 [ 1.500 ] が指定されました"},
      {0x92, 0x0F, {kText, 0x8000}, "指定されたフォント [ AbC xy ] の拡張情報は登録されていません"},
      {0x92, 0x10, {kMissing, 0, 1, 2, 3}, bitmap_message(kMissing, "は存在しません")},
      {0x92, 0x10, {kVector, 0, 1, 2, 3}, bitmap_message(kVector, not_distance)},
      {0x92, 0x10, {kDistance, 2, 1, 2, 3}, "無効な波紋タイプ [ 2 ] が指定されました"},
      {0x92, 0x11, {kVector, 1}, bitmap_message(kVector, not_distance)},
      {0x92, 0x11, {kDistance, 4}, "無効な振動タイプ [ 4 ] が指定されました"},
      {0x92, 0x18, {kMade, kMissing}, "生成元に指定されたビットマップ [ 99 ] は無効です"},
      {0x92, 0x18, {kSrc32, kSrc32}, "格納先に指定されたビットマップ [ 1 ] は無効です"},
      {0x92,
       0x1A,
       {kSrc32, 0, 0, kSrc32, 0xFFFFFFFF, 10},
       "生成先に指定されたビットマップ [ 1 ] は無効です"},
      {0x92,
       0x1A,
       {kMade, 0, 0, kMissing, 0xFFFFFFFF, 10},
       "参照元に指定されたビットマップ [ 99 ] は無効です"},
      {0x92,
       0x1A,
       {kMade, 0, 0, kSrc32, kMissing, 10},
       "参照元に指定されたビットマップ [ 99 ] は無効です"},
      {0x92,
       0x1A,
       {kMade, 0, 0, kSrc32, kGray, 10},
       "参照元に指定されたビットマップ [ 1 ] 及び [ 3 ] のピクセルモードが一致しません"},
      {0x92, 0x1B, {kSrc32, kSrc32, 1}, "生成先に指定されたビットマップ [ 1 ] は無効です"},
      {0x92, 0x1B, {kMade, kMissing, 1}, "参照元に指定されたビットマップ [ 99 ] は無効です"},
      {0x92,
       0x1B,
       {kMade, kSrc24, 1},
       "参照元に指定されたビットマップ [ 2 ] のピクセルモード [ 0x1 ] はサポートされていません"},
      {0x92, 0x1B, {kMade, kSrc32, 4}, "無効な輪郭の幅 [ 4 ] が指定されました"},
      {0x92,
       0x1C,
       {kMissing, 0, 0, kText, font_, 20, 100, 0, 0, 0},
       "指定されたビットマップ [ 99 ] は存在しません"},
      {0x92,
       0x1C,
       {kDst, 0, 0, kText, font_, 2, 100, 0, 0, 0},
       "指定されたフォントサイズ [ 2 ] は無効です"},
      {0x92,
       0x1D,
       {kDst, 0, 0, kText, font_, 20, 5, 0, 0, 0, 100},
       "指定されたフォント幅 [ 5 ] は無効です"},
      {0x92,
       0x1D,
       {kDst, 0, 0, kText, 77, 20, 100, 0, 0, 0, 100},
       "無効なフォント番号 [ 77 ] が指定されました"},  // the font-number validator first
      {0x92,
       0x1E,
       {kDst, 0, 0, kText, font_, 2, 0, 0, 0},
       "指定されたフォントサイズ [ 2 ] は無効です"},
      {0x92,
       0x1E,
       {kMissing, 0, 0, kText, font_, 20, 0, 0, 0},
       "指定されたビットマップ [ 99 ] は存在しません"},
  };
  for (const auto& test : cases) {
    // Every case starts from the same bitmaps, with kMade empty, so its outcome does not depend on
    // the cases before it.
    MakeBitmaps();
    // The numbers are cast to int because a std::uint8_t would be printed as a character. They are
    // not padded: group 0x91 with row 0x0E shows as "$91e".
    EXPECT_EQ(Run({{test.group, test.sub, test.pushed}}).Message(), test.message)
        << "$" << std::hex << int(test.group) << int(test.sub);
  }
}

// The rows that push what their operations answer, and the checks made before a value is read.
TEST_F(BitmapMapFontInstructionsTest, ResultsArePushedAsTheOperationsAnswer) {
  // Five values for the face record. The fifth, 0x18000, is 1.5 and out of range, so it is refused
  // exactly when the row reads it.
  PutWords(kRecord + 16, {0x10000, 0x10000, 0, 0, 0x18000});
  // The steps run as one script and build on each other: the first sets the pair -3, 4 on a
  // bitmap, and the second reads it back into memory.
  const testing::DisplayOutcome outcome = Run({
      {0x92, 0x12, {kSrc32, -3, 4}},                   // 1 (set)
      {0x92, 0x16, {kRecord, kSrc32}},                 // 1 with -3, 4
      {0x92, 0x16, {kRecord + 8, 20000}},              // 0: no such slot
      {0x92, 0x13, {kSrc32, 0x11, 0x22}},              // 0
      {0x92, 0x13, {kSrc24 + 50, 1, 2}},               // 1: empty
      {0x92, 0x13, {kGray, 1, 2}},                     // 2: not 4 bytes a pixel
      {0x92, 0x17, {kRecord + 12, kGray, 1, 0}},       // 0 with the byte
      {0x92, 0x17, {kRecord + 12, kGray, kWidth, 0}},  // 3: outside
      {0x92, 0x17, {kRecord + 12, kDistance, 0, 0}},   // 2: wider than 4 bytes
      {0x92, 0x19, {kGray}},                           // 1: done
      {0x92, 0x19, {kSrc32}},                          // 0: not 8-bit
  });
  ASSERT_EQ(outcome.fatal, "");
  // One result per step in the order of the steps, first pushed first: eleven steps, eleven words.
  EXPECT_EQ(outcome.stack, (Words{1, 1, 0, 0, 1, 2, 0, 3, 2, 1, 0}));
  EXPECT_EQ(WordsAt(kRecord, 2), (Words{static_cast<std::uint32_t>(-3), 4}));
  // The pattern byte at x 1, y 0 of the gray bitmap, 10. The two later reads aimed at the same
  // word fail, so they must have left it alone.
  EXPECT_EQ(WordsAt(kRecord + 12, 1), Words{static_cast<std::uint8_t>(3 + 7 * 1)});
  // Count 5 passes the fifth value; count 4 passes 0 (a fifth value of 1.5 would be refused).
  EXPECT_EQ(Run({{0x92, 0x0E, {kFace, 5, kRecord + 16}}}).Message(),
            "無効な文字間隔の調整値 [ 1.500 ] が指定されました");
  EXPECT_EQ(Run({{0x92, 0x0E, {kFace, 4, kRecord + 16}}}).fatal, "");
  // The values lie whole in script memory, or the script ends before anything happens.
  const auto end = static_cast<std::uint32_t>(GetSaveDataArea().size());
  EXPECT_NE(Run({{0x92, 0x0E, {kFace, 5, end - 16}}}).Message().find("無効なポインタ"),
            std::string::npos);
  EXPECT_NE(Run({{0x92, 0x16, {end - 4, kSrc32}}}).Message().find("無効なポインタ"),
            std::string::npos);
  EXPECT_NE(Run({{0x91, 0x03, {0, kText, end - 8, 16}}}).Message().find("無効なポインタ"),
            std::string::npos);
}

// Pairs a row and its pushed values with the direct call that should have the same effect, and
// names the bitmap in which the two are compared.
struct OrderCase {
  const char* name;
  std::uint8_t group, sub;
  std::vector<std::int64_t> pushed;
  std::int32_t result_bitmap;
  std::function<void()> direct;
};

// Each row with values that all differ leaves the bitmap its body leaves.
TEST_F(BitmapMapFontInstructionsTest, RowsPassTheirValuesInTheBodiesOrder) {
  // The bodies take the font number as a signed value, while the fixture keeps it unsigned.
  const std::int32_t font = static_cast<std::int32_t>(font_);
  // The numbers within a case are chosen to differ, so two exchanged arguments change the picture.
  // Where an argument is a flag, the pushed 1 or 0 corresponds to true or false in the direct
  // call.
  const OrderCase cases[] = {
      {"stretch map",
       0x91,
       0x10,
       {kVector, 3, 5, 7, 9},
       kVector,
       [] { GenerateStretchVectorMap(kVector, 3, 5, 7, 9); }},
      {"ripple map",
       0x91,
       0x12,
       {kVector, 3, 5, 7, 2, 9},
       kVector,
       [] { GenerateRippleVectorMap(kVector, 3, 5, 7, 2, 9); }},
      {"polar map",
       0x91,
       0x13,
       {kVector, 3, 5, 0x100000, 9},
       kVector,
       [] { GeneratePolarVectorMap(kVector, 3, 5, 0x100000, 9); }},
      {"bend map",
       0x91,
       0x14,
       {kVector, 3, 5, 0x200000, 9},
       kVector,
       [] { GenerateBendVectorMap(kVector, 3, 5, 0x200000, 9); }},
      {"curvature map",
       0x91,
       0x15,
       {kVector, 3, 5, 0x3000, 9},
       kVector,
       [] { GenerateCurvatureVectorMap(kVector, 3, 5, 0x3000, 9); }},
      {"wave map",
       0x91,
       0x16,
       {kVector, 5, 1, 3, 7, 2, 4},
       kVector,
       [] { GenerateWaveVectorMap(kVector, 5, 1, 3, 7, 2, 4); }},
      {"lens map",
       0x91,
       0x17,
       {kVector, 2, 3, 6, 5, 4},
       kVector,
       [] { GenerateLensVectorMap(kVector, 2, 3, 6, 5, 4); }},
      {"distance map",
       0x92,
       0x10,
       {kDistance, 1, 3, 5, 7},
       kDistance,
       [] { GenerateRippleDistanceMap(kDistance, 1, 3, 5, 7); }},
      {"vibration map",
       0x92,
       0x11,
       {kDistance, 3},
       kDistance,
       [] { GenerateVibrationMap(kDistance, 3); }},
      {"affine blit over",
       0x91,
       0x18,
       {kDst24, 5, 4, kSrc32, 3, 2, 0x1E0000, 0x14000, 0x12000, 200, 1},
       kDst24,
       [] {
         // The two scales, 0x14000 and 0x12000, are unequal on purpose, as are the coordinate
         // pairs; equal ones would hide an exchange.
         AffineBlitBitmapOver(kDst24, 5, 4, kSrc32, 3, 2, 0x1E0000, 0x14000, 0x12000, 200, true);
       }},
      {"affine blit",
       0x91,
       0x19,
       {kDst, 5, 4, kSrc32, 3, 2, 0x1E0000, 0x14000, 0x12000, 200, 0},
       kDst,
       [] { AffineBlitBitmap(kDst, 5, 4, kSrc32, 3, 2, 0x1E0000, 0x14000, 0x12000, 200, false); }},
      {"alpha with colour",
       0x91,
       0x1A,
       {kDst, kSrc32, 0x123456},
       kDst,
       [] { CopyBitmapAlphaWithColor(kDst, kSrc32, 0x123456); }},
      {"fall-off",
       0x91,
       0x1B,
       {kDst24, kSrc24, 0x8000, 0xC000, 100},
       kDst24,
       [] { ZoomSplatBitmap(kDst24, kSrc24, 0x8000, 0xC000, 100); }},
      {"stretched",
       0x91,
       0x1C,
       {kMade, kSrc32, 0x18000, 0x8000, 1},
       kMade,
       [] { CreateStretchedBitmap(kMade, kSrc32, 0x18000, 0x8000, true); }},
      {"filter",
       0x91,
       0x1D,
       {kDst, kSrc32, 2, 0x203040, 150},
       kDst,
       [] { FilterBitmap(kDst, kSrc32, 2, 0x203040, 150); }},
      {"mask", 0x91, 0x1E, {kDst, kGray, 2, 3}, kDst, [] { ApplyMaskToBitmap(kDst, kGray, 2, 3); }},
      {"grey", 0x92, 0x18, {kMade, kSrc32}, kMade, [] { CreateGrayBitmap(kMade, kSrc32); }},
      {"screen mask",
       0x92,
       0x1A,
       {kMade, 3, 2, kSrc32, kDst, 90},
       kMade,
       [] { CreateScreenMaskBitmap(kMade, 3, 2, kSrc32, kDst, 90); }},
      {"outline",
       0x92,
       0x1B,
       {kMade, kSrc32, 2},
       kMade,
       [] { CreateOutlineBitmap(kMade, kSrc32, 2); }},
      {"text",
       0x92,
       0x1C,
       {kDst, 2, 1, kText, font, 9, 120, 1, 1, 0x00FF8040},
       kDst,
       [font] {
         // The body needs somewhere to store the width. It is ignored here because only the pixels
         // count; TextRowsPushWhatWasDrawn checks the value.
         std::int32_t width = 0;
         DrawTextToBitmap(kDst, 2, 1, "AbC xy", font, 9, 120, 1, true, 0x00FF8040, &width);
       }},
      {"wrapped text",
       0x92,
       0x1D,
       {kWide, 2, 1, kText, font, 9, 120, 1, 0, 0x00FF8040, 150},
       kWide,
       [font] {
         std::int32_t lines = 0;
         // Draws on the wide bitmap, which starts without the pattern, so the change seen below
         // comes from the text.
         DrawWrappedTextToBitmap(kWide, 2, 1, "AbC xy", font, 9, 120, 1, false, 0x00FF8040, 150,
                                 &lines);
       }},
      {"mono text",
       0x92,
       0x1E,
       {kDst, 2, 1, kText, font, 10, 1, 0x00FF8040, 3},
       kDst,
       [font] {
         std::int32_t advance = 0;
         // Here the orders differ: the script pushes the colour before the last value, 3, while
         // the body takes the 3 first and then the colour.
         DrawMonoTextToBitmap(kDst, 2, 1, "AbC xy", font, 10, 1, 3, 0x00FF8040, &advance);
       }},
  };
  for (const OrderCase& test : cases) {
    // Remade before the script and again before the direct call, so both work on identical input.
    // Otherwise the second drawing would go over the first.
    MakeBitmaps();
    // For rows that create kMade this is empty, as the number has just been freed; the last check
    // then shows that a bitmap came into being.
    const Bytes before = BitmapBytes(test.result_bitmap);
    // Stops the whole test if the script fails, since the bitmap comparison would mean nothing
    // after that.
    ASSERT_EQ(Run({{test.group, test.sub, test.pushed}}).fatal, "") << test.name;
    const Bytes by_script = BitmapBytes(test.result_bitmap);
    MakeBitmaps();
    test.direct();
    EXPECT_EQ(by_script, BitmapBytes(test.result_bitmap)) << test.name;
    // Without this, a row and a body that both did nothing would count as equal.
    EXPECT_TRUE(by_script != before) << test.name;  // the row did draw
  }
}

// Calls the three text bodies directly to learn the width, line count and advance they report,
// then expects the rows to push the same numbers for the same arguments. The pixels are not
// compared here, so everything may be drawn onto one bitmap.
TEST_F(BitmapMapFontInstructionsTest, TextRowsPushWhatWasDrawn) {
  std::int32_t width = 0;
  std::int32_t lines = 0;
  std::int32_t advance = 0;
  const std::int32_t font = static_cast<std::int32_t>(font_);
  DrawTextToBitmap(kDst, 0, 0, "AbC xy", font, 9, 100, 0, false, 0xFFFFFF, &width);
  DrawWrappedTextToBitmap(kDst, 0, 0, "AbC xy", font, 9, 100, 0, false, 0xFFFFFF, 100, &lines);
  // As in the mono text case above, the body takes the 2 before the colour and the script pushes
  // it after.
  DrawMonoTextToBitmap(kDst, 0, 0, "AbC xy", font, 10, 0, 2, 0xFFFFFF, &advance);
  const testing::DisplayOutcome outcome =
      Run({{0x92, 0x1C, {kDst, 0, 0, kText, font_, 9, 100, 0, 0, 0xFFFFFF}},
           {0x92, 0x1D, {kDst, 0, 0, kText, font_, 9, 100, 0, 0, 0xFFFFFF, 100}},
           {0x92, 0x1E, {kDst, 0, 0, kText, font_, 10, 0, 0xFFFFFF, 2}}});
  ASSERT_EQ(outcome.fatal, "");
  // Rules out agreement on zero: the text must have produced a real width before the pushed values
  // are compared.
  EXPECT_GT(width, 0);
  EXPECT_EQ(outcome.stack,
            (Words{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(lines),
                   static_cast<std::uint32_t>(advance)}));
}

}  // namespace
}  // namespace kve
