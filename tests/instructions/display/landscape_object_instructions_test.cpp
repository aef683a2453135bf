// The object, background-layer, effector and landscape instructions of groups $91 and $92 run by
// the interpreter against the real display-object manager: each family's listed codes end the
// script with their messages, and the words the rows write or push.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "display/manager/dsp_obj_mngr.h"
#include "display/objects/tiles/dsp_obj_landscape.h"
#include "foundation/saves/save_data_area.h"
#include "graphics/graphic_mngr.h"
#include "instructions/display/display_instruction_rows.h"
#include "instructions/display/display_messages.h"
#include "interpreter/vm/vm_thread.h"
#include "tests/instructions/display/display_script.h"
#include "tests/instructions/display/scoped_display_manager.h"

namespace kve {
namespace {

using Words = std::vector<std::uint32_t>;

constexpr std::uint32_t kWidth = 64;
constexpr std::uint32_t kHeight = 48;
// Byte offsets into the save data area, which the tests pass to the scripts unchanged as pointers.
// The two pillar records from kPillars must end before the 0x900 map that LandscapeRows writes:
// 0x200 bytes, so at most 64 words a record.
constexpr std::uint32_t kBuffer = 0x400;
constexpr std::uint32_t kParts = 0x600;
constexpr std::uint32_t kPillars = 0x700;
constexpr std::int32_t kSheet = 4;

// One instruction with the values to push for it. They are 64 bits wide so that one braced list
// can take negative numbers, words such as 0xFFFFFFFF and std::uint32_t handles without a
// narrowing error.
struct Step {
  std::uint8_t group;
  std::uint8_t sub;
  std::vector<std::int64_t> pushed;
};

// The message is looked for inside the fatal text, so a fragment such as "257" is enough to match.
struct Case {
  std::vector<Step> steps;
  std::string message;  // empty: the script runs to its end
};

// Each test gets its own manager, graphics and head thread, but the save data area is shared by
// the whole process. Words left by an earlier test can still be there, so a test writes its tables
// before a script reads them.
class GroupObjectInstructionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Allocated by the first test that finds the area empty; later tests reuse it with whatever it
    // holds.
    if (GetSaveDataArea().empty()) AllocateWorkBuffers();
    RegisterDisplayInstructions();
    // Made before the ASSERT below: gtest calls TearDown even after a fatal failure in SetUp, and
    // TearDown dereferences head_.
    head_ = std::make_unique<CThread>(nullptr, 0, 0, 0, false, 0);
    ASSERT_EQ(display_.graphics.CreateBitmap(kSheet, 32, 16, kPixel32), 1u);
    ImageDescriptor sheet;
    display_.graphics.GetBitmapDescriptor(&sheet, kSheet);
    // Every byte of the 32 x 16 sheet becomes 0xFF, four bytes a pixel, so the parts cut from it
    // have known, non-zero pixels.
    for (std::uint32_t y = 0; y < 16; ++y) std::memset(sheet.Row(y), 0xFF, 32 * 4);
  }
  void TearDown() override { head_->DeleteFollowingThreads(); }

  // Runs the steps as one script. What they push gathers in the outcome's stack in step order,
  // while objects and settings stay in the manager for the next call.
  testing::DisplayOutcome Run(const std::vector<Step>& steps) {
    std::vector<testing::DisplayStep> display_steps;
    for (const Step& step : steps) display_steps.push_back({step.group, step.sub, step.pushed});
    return testing::ContinueDisplayScript(testing::LoadDisplaySteps(head_.get(), display_steps));
  }
  // The cases share one manager, so their order matters: a step that succeeds in one case is the
  // starting state of those after it. A failure is labelled with the sub code of the case's last
  // step, even if an earlier step ended the script.
  void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      const testing::DisplayOutcome outcome = Run(c.steps);
      if (c.message.empty()) {
        EXPECT_EQ(outcome.fatal, "") << std::hex << int(c.steps.back().sub);
      } else {
        EXPECT_NE(outcome.fatal.find(c.message), std::string::npos)
            << std::hex << int(c.steps.back().sub) << ": " << outcome.fatal << " / " << c.message;
      }
    }
  }
  // Copies whole words to a byte offset without a bounds check; the caller keeps offset plus four
  // bytes a word inside the area.
  static void PutWords(std::uint32_t offset, const Words& words) {
    std::memcpy(GetSaveDataArea().data() + offset, words.data(), words.size() * 4);
  }
  static std::uint32_t WordAt(std::uint32_t offset) {
    std::uint32_t word = 0;
    std::memcpy(&word, GetSaveDataArea().data() + offset, 4);
    return word;
  }
  // Two parts (16 x 8 at the top of the sheet) and two pillars of one part each; the second
  // pillar's entry becomes bad with the given part.
  static void PutTables(std::int32_t second_pillar_part = 1) {
    PutWords(kParts, {0, 0, 16, 8, 0, 16, 0, 16, 8, 0});
    Words pillars;
    for (std::int32_t part : {0, second_pillar_part}) {
      // Slots not written below keep 0xFFFFFFFF. The records are joined without a gap, so the
      // second starts kLandscapePillarValues words after the first.
      Words pillar(kLandscapePillarValues, 0xFFFFFFFF);
      pillar[0] = 1;
      pillar[1] = static_cast<std::uint32_t>(part);
      pillar[kLandscapeLevels + 1] = 1;
      pillars.insert(pillars.end(), pillar.begin(), pillar.end());
    }
    PutWords(kPillars, pillars);
  }
  // Uses EXPECT rather than ASSERT because a gtest ASSERT returns without a value and cannot stand
  // in a function that returns the handle.
  std::uint32_t MakeLandscape() {
    const std::uint32_t h = display_.manager->CreateLandscape({16, 4, 8, 40, 10, 1});
    EXPECT_NE(h, 0u);
    return h;
  }
  // The $9178 step for the tables of PutTables: two parts at kParts and two pillars at kPillars.
  // Passing another bitmap number, such as 9, tests the bitmap check with otherwise good tables.
  Step Pillars(std::uint32_t h, std::int64_t bitmap = kSheet) {
    return {0x91, 0x78, {h, bitmap, 2, kParts, 2, 1, kPillars}};
  }

  // Declared before head_, so it is destroyed after it and the manager outlives the threads.
  testing::ScopedDisplayManager display_{kWidth, kHeight};
  std::unique_ptr<CThread> head_;
};

// The refusal of $913F for a pair that is not linked has to come before the case that links a and
// b. That case unlinks them again in the same script, which leaves b free for the move and the
// deletion that follow.
TEST_F(GroupObjectInstructionsTest, ObjectRows) {
  DCDspObjMngr& manager = *display_.manager;
  const std::uint32_t a = manager.CreateSprite();
  const std::uint32_t b = manager.CreateSprite();
  RunCases({
      {{{0x91, 0x31, {0x80000100, 1}}}, display_messages::kObjectHandle},
      {{{0x91, 0x33, {0x80000100, 1, 2, 3}}}, display_messages::kObjectHandle},
      {{{0x91, 0x36, {0x80000100, 1, 2, 3}}}, display_messages::kObjectHandle},
      {{{0x91, 0x37, {0x80000100, 1, 2, 3}}}, display_messages::kObjectHandle},
      {{{0x91, 0x38, {kBuffer, 0x80000100, 0}}}, display_messages::kObjectHandle},
      {{{0x91, 0x38, {kBuffer, a, 0x7FFF1234}}},
       "サポートされていないパラメータ番号 [ 0x7FFF1234 ]"},
      {{{0x91, 0x3D, {kBuffer, 0x80000100}}}, display_messages::kObjectHandle},
      {{{0x91, 0x3E, {0x80000100, a, 0, 0}}}, "無効なマスターオブジェクトハンドルが指定されました"},
      {{{0x91, 0x3E, {a, 0x80000100, 0, 0}}}, "無効なスレーブオブジェクトハンドルが指定されました"},
      {{{0x91, 0x3E, {a, a, 0, 0}}},
       "指定されたスレーブオブジェクトはマスターオブジェクト自身です"},
      {{{0x91, 0x3F, {a, b}}}, "指定されたスレーブオブジェクトは従属していません"},
      {{{0x91, 0x3E, {a, b, 1, 1}}, {0x91, 0x3F, {a, b}}}, ""},
      {{{0x91, 0x33, {a, 0x10000, 0x20000, 0}}, {0x91, 0x31, {a, 1}}}, ""},
  });
  // The position comes back as two consecutive words, x at kBuffer and y four bytes later: 3, then
  // 4.
  ASSERT_EQ(manager.MoveObject(b, 3, 4), 1u);
  const testing::DisplayOutcome position = Run({{0x91, 0x3D, {kBuffer, b}}});
  EXPECT_EQ(WordAt(kBuffer), 3u);
  EXPECT_EQ(WordAt(kBuffer + 4), 4u);
  EXPECT_EQ(position.fatal, "");

  // The mask sprite row pushes the manager's code; the dragged knob is none.
  const testing::DisplayOutcome pushed =
      Run({{0x91, 0x55, {a, a}}, {0x91, 0x55, {a, 0}}, {0x91, 0xDB, {}}});
  // 11 answers a given as its own mask and 13 answers the mask handle 0. Neither ends the script,
  // unlike the refusals above, so all three values are on the stack.
  EXPECT_EQ(pushed.stack, (Words{11, 13, 0}));

  // Deleting: 1 for a sprite, 0 for the background. Picking with no pointer on the screen
  // pushes 0xFFFFFFFF and writes nothing.
  PutWords(kBuffer, {0xABCD});
  // b is deleted twice on purpose: the first pushes 1, the second 0 because the handle no longer
  // names an object. The background's 0 lies between them, and the script runs on to the pick.
  const testing::DisplayOutcome any =
      Run({{0x92, 0x31, {b}}, {0x92, 0x31, {0}}, {0x92, 0x31, {b}}, {0x92, 0x3D, {kBuffer}}});
  EXPECT_EQ(any.stack, (Words{1, 0, 0, 0xFFFFFFFF}));
  EXPECT_EQ(WordAt(kBuffer), 0xABCDu);
  EXPECT_EQ(manager.FindSprite(b), nullptr);
}

TEST_F(GroupObjectInstructionsTest, BackgroundLayerRows) {
  ASSERT_EQ(display_.graphics.CreateBitmap(5, 16, 16, kPixel24), 1u);
  constexpr char kNotLayered[] = "背景表示モードがマルチレイヤモードではありません";
  // The two mode refusals come first because the $9140 step that succeeds in the fifth case
  // switches the background to layers, and the cases after it rely on that. Bitmap 5 exists and 9
  // does not. The scale messages print the raw words in decimal, so 0x10000 appears as 65536 and
  // 0x8000 as 32768.
  RunCases({
      {{{0x91, 0x45, {8, 128}}}, kNotLayered},  // before the layer is checked
      {{{0x91, 0x41, {0}}}, kNotLayered},
      {{{0x91, 0x40, {0, 0, 9, 0, 0, 0, 0x10000, 0x10000, 0}}},
       "指定されたビットマップ [ 9 ] は無効です"},
      {{{0x91, 0x40, {0, 0, 5, 0, 0, 0, 0, 0x10000, 0}}}, "無効な伸縮倍率 [ 0 , 65536 ]"},
      {{{0x91, 0x40, {0, 0, 5, 0, 0, 0, 0x10000, 0x10000, 0}}, {0x91, 0x46, {8, 5, 0, 0}}},
       "指定されたレイヤー [ 8 ] は無効です"},
      {{{0x91, 0x46, {1, 9, 0, 0}}}, "指定されたビットマップ [ 9 ] は無効です"},
      {{{0x91, 0x47, {1, 0, 0x8000, 0, 0}}}, "無効な伸縮倍率 [ 32768 , 0 ]"},
      {{{0x91, 0x45, {1, 257}}}, "257"},
      {{{0x91, 0x41, {2}},
        {0x91, 0x42, {2, 1}},
        {0x91, 0x43, {2, 0x10000, 0x10000}},
        {0x91, 0x44, {2, 1}},
        {0x91, 0x45, {2, 128}},
        {0x91, 0x46, {2, 5, 0, 0}},
        {0x91, 0x47, {2, 0, 0x8000, 0x8000, 1}},
        {0x91, 0x48, {2, 1, 2}},
        {0x91, 0x49, {2, 3, 4}},
        {0x91, 0x4A, {2, 1, 1, 1}}},
       ""},
  });
  EXPECT_EQ(display_.manager->GetBackgroundKind(), 12u);
}

TEST_F(GroupObjectInstructionsTest, EffectorRows) {
  const testing::DisplayOutcome made = Run({{0x91, 0x60, {}}});
  ASSERT_EQ(made.stack.size(), 1u);
  const std::uint32_t h = made.stack[0];
  // 0x91000007 stands for a handle that names no effector, while h stays alive through the whole
  // list. Bitmap 9 was never created, so the map rows fail on it.
  RunCases({
      {{{0x91, 0x61, {0x91000007}}}, display_messages::kEffectorHandle},
      {{{0x91, 0x64, {0x91000007, 1}}}, display_messages::kEffectorHandle},
      {{{0x91, 0x65, {h, 9, 0xFFFFFFFF, 0, 0, 0}}},
       "第一ベクトルマップとして指定されたビットマップ [ 9 ] は無効です"},
      {{{0x91, 0x66, {h, 9, 0, 0}}}, "指定されたグラデーションタイプ [ 9 ] は無効です"},
      {{{0x91, 0x66, {0x91000007, 0, 0, 0}}}, display_messages::kEffectorHandle},
      {{{0x91, 0x67, {h, 9, 4, 0, 0, 0}}},
       "ベクトル＆ディスタンスマップとして指定されたビットマップ [ 9 ] は無効です"},
      {{{0x91, 0x68, {h, 0, 0, 0, 0, 0x10000, 0, 0, 0}}}, "無効な伸縮倍率 [ 0 , 65536 ]"},
      {{{0x91, 0x69, {0x91000007, 0, 0}}}, display_messages::kEffectorHandle},
      {{{0x91, 0x69, {h, 300, 0}}}, "300"},
      {{{0x91, 0x68, {h, 0, 0, 0, 0x10000, 0x10000, 0, 128, 0}}, {0x91, 0x64, {h, 1}}}, ""},
  });
  // Kept out of the list above and run last, since each case there that uses h needs the effector
  // to exist.
  RunCases({{{{0x91, 0x61, {h}}}, ""}});
  EXPECT_EQ(display_.manager->FindEffector(h), nullptr);
}

// Builds the landscape up in stages: no pillars, then pillars without a map, then both. Each
// refusal must run at the stage it belongs to, and later cases use the tables that earlier ones
// set. $9171 is tried only with a bad handle, because h is still needed after the list.
TEST_F(GroupObjectInstructionsTest, LandscapeRows) {
  const std::uint32_t h = MakeLandscape();
  PutTables();
  // Each cell takes two words, giving (0, 0) and (1, 1). The $917B rows read them with a count of
  // 2.
  PutWords(kBuffer, {0, 0, 1, 1});         // two floor cells
  PutWords(0x900, {0, 0xFFFFFFFF, 1, 0});  // a 2 x 2 map, cell (0, 1) empty
  constexpr char kNoMap[] = "指定されたランドスケープオブジェクトにはマップが設定されていません";
  // Some refusals show the order of the checks. The bitmap 9 refusal of $9178 sets no pillars, as
  // the $917C case after it confirms. $917A with a count of 0 has no record to blame and names
  // part -1. $917B with a count of 0 passes although layer 9 and guide 9 are out of range.
  RunCases({
      {{{0x91, 0x79, {h, 2, 2, 0x900}}},
       "指定されたランドスケープオブジェクトには柱が設定されていません"},
      {{{0x91, 0x7E, {kBuffer, h, 0, 0}}}, kNoMap},
      {{{0x91, 0x73, {kBuffer, h, 0}}}, kNoMap},
      {{Pillars(h, 9)}, "指定されたビットマップ [ 9 ] は存在しません"},
      {{{0x91, 0x7C, {h, 0, kSheet}}},
       "指定されたランドスケープオブジェクトには柱が設定されていません"},
      {{Pillars(h), {0x91, 0x79, {h, 0, 3, 0x900}}}, "無効なマップサイズ [ 0 , 3 ]"},
      {{{0x91, 0x79, {h, 2, 257, 0x900}}}, "無効なマップサイズ [ 2 , 257 ]"},
      {{{0x91, 0x79, {h, 2, 2, 0x900}}}, ""},
      {{{0x91, 0x7A, {h, kSheet, 0, kParts}}}, "部品番号 [ -1 ] に無効な情報が指定されています"},
      {{{0x91, 0x7A, {h, 9, 1, kParts}}}, "指定されたビットマップ [ 9 ] は存在しません"},
      {{{0x91, 0x7A, {h, kSheet, 2, kParts}}}, ""},
      {{{0x91, 0x7B, {h, 2, kBuffer, 4, 0, 0}}}, "無効なレイヤー番号 [ 4 ] が指定されました"},
      {{{0x91, 0x7B, {h, 2, kBuffer, 0, 5, 0}}}, "無効なガイド番号 [ 5 ] が指定されました"},
      {{{0x91, 0x7B, {h, 2, kBuffer, 0, 1, 300}}}, "300"},
      {{{0x91, 0x7B, {h, 0, 0, 9, 9, 0}}}, ""},  // count 0 changes nothing
      {{{0x91, 0x7B, {h, 2, kBuffer, 0, 1, 128}}}, ""},
      {{{0x91, 0x7C, {h, 9, kSheet}}}, "無効な部品番号 [ 9 ] が指定されました"},
      {{{0x91, 0x7C, {h, 0, 77}}}, "指定されたビットマップ [ 77 ] は存在しません"},
      {{{0x91, 0x7D, {h, 0, 0, 7}}}, "無効な柱番号 [ 7 ] が指定されました"},
      {{{0x91, 0x7D, {h, 2, 0, 0}}}, "無効なライン番号 [ 2 ] が指定されました"},
      {{{0x91, 0x7D, {h, 0, 2, 0}}}, "無効なカラム番号 [ 2 ] が指定されました"},
      {{{0x91, 0x76, {h, 0, 0, 3, 0, 0}}}, "無効なシルエットタイプ [ 3 ] が指定されました"},
      {{{0x91, 0x76, {h, 0, 0, 1, 257, 0}}}, "無効なシルエットレベル [ 257 ] が指定されました"},
      {{{0x91, 0x75, {h, 0, 0, 0, 0, 65530}}}, "無効なプライオリティ [ 65530 ] が指定されました"},
      {{{0x91, 0x75, {h, 0, 0, 0, 0, 2}}, {0x91, 0x74, {h, 1}}}, ""},
      {{{0x91, 0x74, {0xA1000003, 1}}}, display_messages::kLandscapeHandle},
      {{{0x91, 0x71, {0xA1000003}}}, display_messages::kLandscapeHandle},
  });
  // The words written and pushed: the cell priority, an empty cell, the cell image.
  PutWords(kBuffer, {0});
  // Each instruction pushes 1 for a filled cell and 0 for the empty cell (0, 1). The priority
  // written for cell (1, 0) is 13 and builds on the base priority 2 that the $9175 case set
  // earlier. Clearing kBuffer first rules out a leftover word.
  const testing::DisplayOutcome words = Run({{0x91, 0x7E, {kBuffer, h, 1, 0}},
                                             {0x91, 0x7E, {kBuffer + 4, h, 0, 1}},
                                             {0x91, 0x7F, {30, h, 0, 0}},
                                             {0x91, 0x7F, {31, h, 0, 1}}});
  EXPECT_EQ(words.fatal, "");
  EXPECT_EQ(words.stack, (Words{1, 0, 1, 0}));
  EXPECT_EQ(WordAt(kBuffer), 2u + 10 + 1);
  ImageDescriptor copied;
  // Nothing else in this test creates bitmap 30, so finding it shows that $917F made it; its width
  // of 16 is that of a part.
  EXPECT_EQ(display_.graphics.GetBitmapDescriptor(&copied, 30), 1u);
  EXPECT_EQ(copied.width, 16u);
}

// A refused pillar or part list names the failing record, read back from the landscape.
TEST_F(GroupObjectInstructionsTest, RefusedListsNameTheirRecord) {
  const std::uint32_t h = MakeLandscape();
  // Pillar 1 now asks for part 5 while only parts 0 and 1 are registered, so the refusal names
  // pillar 1.
  PutTables(5);
  RunCases({{{Pillars(h)}, "柱番号 [ 1 ] に無効な情報が指定されています"}});
  PutTables();
  // A part record is five words, so this replaces part 1 alone. Its x of 20 plus the width of 16
  // gives 36, beyond the sheet's 32 pixels. PutTables has just restored the pillars, so the part
  // is the only bad entry.
  PutWords(kParts + 5 * 4, {20, 0, 16, 8, 0});  // past the sheet's right edge
  RunCases({{{Pillars(h)}, "部品番号 [ 1 ] に無効な情報が指定されています"}});
  // GET_OBJECT_PROPERTY reads the same index through one word.
  PutWords(kBuffer, {0});
  // Has to follow the refusal directly, before another $9178 can change the index. The word was
  // cleared first, so the 1 read back must have been written by this script.
  const testing::DisplayOutcome read = Run({{0x91, 0x38, {kBuffer, h, 0xFFFFFFFF}}});
  EXPECT_EQ(read.fatal, "");
  EXPECT_EQ(WordAt(kBuffer), 1u);
  // A landscape pillar table outside the script's memory ends with the invalid pointer.
  const testing::DisplayOutcome outside =
      Run({{0x91, 0x78, {h, kSheet, 2, kParts, 0x7FFFFFF, 1, kPillars}}});
  // The table's start, kPillars, is valid; the count of 0x7FFFFFF takes its end far outside. The
  // check therefore has to cover the full length of the table, not just its first word.
  EXPECT_NE(outside.fatal.find("無効なポインタ"), std::string::npos) << outside.fatal;
}

}  // namespace
}  // namespace kve
