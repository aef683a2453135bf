// The display instructions of group $90 run by the interpreter against the real display-object
// manager over a small screen and a real bitmap table: the rows' argument order, validators,
// messages and results, the timed controls' procedures, and the manager's background-layer
// rows. Scripts keep their buffers in the save-data area, whose script pointers are the offsets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "display/backgrounds/dsp_obj_back.h"
#include "display/manager/display_object_functions.h"
#include "display/manager/dsp_obj_mngr.h"
#include "display/objects/dsp_obj_sprite.h"
#include "foundation/saves/save_data_area.h"
#include "graphics/graphic_mngr.h"
#include "graphics/image_library.h"
#include "instructions/display/display_instruction_rows.h"
#include "instructions/display/display_messages.h"
#include "instructions/display/display_services.h"
#include "interpreter/vm/group_dispatch.h"
#include "interpreter/vm/instruction_table.h"
#include "interpreter/vm/vm_thread.h"
#include "tests/instructions/display/display_script.h"
#include "tests/instructions/display/scoped_display_manager.h"
#include "text/messages/message_settings.h"

namespace kve {
namespace {

using Words = std::vector<std::uint32_t>;

// The screen is 64 by 48. BackgroundRowsReplaceTheBackground makes its accepted background bitmap
// with the same two constants, and shows that an 8 by 8 bitmap is refused on this screen, so
// change the two uses together.
constexpr std::uint32_t kWidth = 64;
constexpr std::uint32_t kHeight = 48;
// Serves on both sides: PutWords and WordsAt take it as an offset in the save-data area, and the
// steps push the same number as their pointer argument, so test and script name the same bytes.
constexpr std::uint32_t kBuffer = 0x400;  // where scripts keep their records

// One instruction of a test script. The values are given in push order, and the group comes last
// with a default so that a $90 step can be written as {sub, {values}}; steps of other tables, such
// as $B0 or $91, name their group as a third member.
struct Step {
  std::uint8_t sub;
  // 64-bit and signed so that one braced list can hold both negative values such as -1 and
  // unsigned ones such as 0x80000000u; with a 32-bit element type one of the two would be a
  // narrowing error.
  std::vector<std::int64_t> pushed;
  std::uint8_t group = 0x90;
};

// Each test gets its own screen, bitmap table and manager through display_, and a head thread that
// Load hands to the script loader. The save-data area and the message settings are reached through
// free functions instead and outlive a single test, so a test writes the records it relies on and
// puts changed settings back.
class DisplayInstructionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Allocates only when the area is still empty, so in one process the later tests work on the
    // same buffer, with whatever bytes an earlier test left at kBuffer.
    if (GetSaveDataArea().empty()) AllocateWorkBuffers();
    RegisterDisplayInstructions();
    head_ = std::make_unique<CThread>(nullptr, 0, 0, 0, false, 0);
  }
  // TearDown runs before the fixture's members are destroyed, so the threads behind the head go
  // while the manager and the bitmap table still exist.
  void TearDown() override { head_->DeleteFollowingThreads(); }

  // A thread whose program runs the steps; Run then runs it until a handler stops it.
  CThread* Load(const std::vector<Step>& steps) {
    // DisplayStep takes group, sub, pushed, while Step has the group last; the members are
    // reordered here by hand, and the two 8-bit fields would swap without a compile error.
    std::vector<testing::DisplayStep> display_steps;
    for (const Step& step : steps) display_steps.push_back({step.group, step.sub, step.pushed});
    return testing::LoadDisplaySteps(head_.get(), display_steps);
  }

  using Outcome = testing::DisplayOutcome;
  // Resumes a thread that already stopped, which lets a test look at it between two steps. Run
  // hides the thread, so tests that check GetProcedure use Load and Continue instead.
  static Outcome Continue(CThread* thread) { return testing::ContinueDisplayScript(thread); }
  Outcome Run(const std::vector<Step>& steps) { return Continue(Load(steps)); }

  std::uint32_t MakeSprite() {
    const std::uint32_t handle = manager_->CreateSprite();
    EXPECT_NE(handle, 0u);
    return handle;
  }
  // Fills a bitmap with one colour. The ASSERTs return from this helper only, so after a failure
  // here the test itself goes on. Calling it again for a number already in use must succeed too:
  // AHandleOfAnotherPoolIsNoSprite remakes bitmap 4 in each pass of its loop.
  void MakeBitmap(std::int32_t number, std::uint32_t width, std::uint32_t height,
                  std::uint32_t colour) {
    ASSERT_EQ(graphics_.CreateBitmap(number, static_cast<std::int32_t>(width),
                                     static_cast<std::int32_t>(height), kPixel24),
              1u);
    ImageDescriptor image;
    ASSERT_EQ(graphics_.GetBitmapDescriptor(&image, number), 1u);
    for (std::uint32_t y = 0; y < height; ++y) {
      // A pixel of a kPixel24 bitmap takes four bytes here, hence 4 * x; BitmapRows expects the
      // same 4 in the last word of the info record.
      for (std::uint32_t x = 0; x < width; ++x) std::memcpy(image.Row(y) + 4 * x, &colour, 4);
    }
  }
  // Copies without a bounds check: the caller keeps offset + 4 * words.size() within the save-data
  // area. The same holds for WordsAt with its count.
  static void PutWords(std::uint32_t offset, const Words& words) {
    std::memcpy(GetSaveDataArea().data() + offset, words.data(), words.size() * 4);
  }
  static Words WordsAt(std::uint32_t offset, std::size_t count) {
    Words words(count);
    std::memcpy(words.data(), GetSaveDataArea().data() + offset, count * 4);
    return words;
  }
  // Only for a handle that is still live. FindSprite returns null once a sprite is deleted, as
  // SpriteRowsReportTheManagersCodes shows, and the result is dereferenced unchecked.
  CDspObjSprite& Sprite(std::uint32_t handle) {
    return *static_cast<CDspObjSprite*>(manager_->FindSprite(handle));
  }

  // Must stay ahead of graphics_ and manager_, which are references to its members, and ahead of
  // head_, which as the last member is destroyed first.
  testing::ScopedDisplayManager display_{kWidth, kHeight};
  DCGraphicMngr& graphics_ = display_.graphics;
  std::unique_ptr<DCDspObjMngr>& manager_ = display_.manager;
  std::unique_ptr<CThread> head_;
};

// Matches a part of the message, so text around the expected part does not fail a test. An empty
// part is found in any text; a case that expects no message has to compare with "" instead.
bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The sub-opcodes of the screen, bitmap and display-object tables, typed from their tables.
constexpr std::uint8_t kExpectedRows[] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F,
    0x20, 0x21, 0x22, 0x23, 0x24, 0x28, 0x29, 0x2C, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37,
    0x38, 0x39, 0x3A, 0x3C, 0x3D, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49,
    0x4A, 0x4C, 0x4D, 0x50, 0x51, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D,
    0x60, 0x61, 0x64, 0x65, 0x66, 0x70, 0x71, 0x74, 0x75, 0x76, 0x78, 0x79, 0x7A, 0xC0, 0xC1, 0xC2,
    0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xCA, 0xCC, 0xCD, 0xCE, 0xCF};

// Checks in two directions: the first loop looks for duplicates and wrong handlers among the
// registered rows, the second for expected $90 rows that are absent. A row that is registered but
// not in kExpectedRows does not fail. The key holds the group as well, since a sub-opcode such as
// 0x90 is used in more than one group.
TEST_F(DisplayInstructionsTest, EveryRowIsRegisteredOnceWithAMnemonic) {
  std::map<std::pair<std::uint8_t, std::uint8_t>, int> seen;
  std::set<std::string> mnemonics;
  for (const InstructionFamily& family : DisplayInstructionFamilies()) {
    for (const InstructionRow& row : family.rows) {
      // The map starts a new key at 0, so the first sight of a row counts 1 and a second
      // registration counts 2 and fails.
      EXPECT_EQ(++seen[std::make_pair(family.group, row.sub)], 1) << std::hex << int(row.sub);
      ASSERT_NE(row.mnemonic, nullptr);
      EXPECT_NE(std::string(row.mnemonic), "");
      EXPECT_TRUE(mnemonics.insert(row.mnemonic).second) << row.mnemonic;
      // Compares the table that dispatch reads with the row itself, which would show a handler
      // replaced by a later registration of the same sub-opcode.
      EXPECT_EQ((*GroupInstructionTable(family.group))[row.sub], row.handler) << row.mnemonic;
    }
  }
  for (std::uint8_t sub : kExpectedRows)
    EXPECT_EQ(seen.count(std::make_pair(std::uint8_t{0x90}, sub)), 1u)
        << "$90" << std::hex << int(sub);
}

// Several tests compare a message with these same constants and would still pass if a constant's
// text changed; the literals here pin the texts themselves.
TEST_F(DisplayInstructionsTest, StandardLabelsHaveTheirTexts) {
  const std::pair<const char*, const char*> labels[] = {
      {display_messages::kObjectHandle, "無効なオブジェクトハンドルが指定されました"},
      {display_messages::kSpriteHandle, "無効なスプライトハンドルが指定されました"},
      {display_messages::kFilterHandle, "無効なフィルターハンドルが指定されました"},
      {display_messages::kEffectorHandle, "無効なエフェクターハンドルが指定されました"},
      {display_messages::kMapHandle, "無効なマップハンドルが指定されました"},
      {display_messages::kLandscapeHandle, "無効なランドスケープハンドルが指定されました"},
      {display_messages::kWindowHandle, "無効なウィンドウハンドルが指定されました"},
      {display_messages::kKnobHandle, "無効なノブハンドルが指定されました"},
      {display_messages::kGroupHandle, "無効なグループハンドルが指定されました"},
      {display_messages::kParticleScreenHandle,
       "無効なパーティクルスクリーンハンドルが指定されました"},
      {display_messages::kRainScreenHandle, "無効なレインスクリーンハンドルが指定されました"},
      {display_messages::kChildWindowHandle, "無効なチャイルドウィンドウハンドルが指定されました"},
      {display_messages::kFrameRate, "無効なフレームレート [ %d ] が指定されました"},
      {display_messages::kNoFont, "指定されたウィンドウにはフォントが設定されていません"},
      {display_messages::kBitmapMissing, "指定されたビットマップ [ %d ] は存在しません"},
  };
  for (const auto& [label, text] : labels) EXPECT_STREQ(label, text);
}

// The mapping depends on the operation as well as on the code: manager code 2 is seen as 1 after
// CaptureWindowImage, while CreateWindow gives 2 for the manager's 10. The size comparison makes a
// row added to the table fail even though the listed ones still match.
TEST_F(DisplayInstructionsTest, TheServiceLayerRenumbersTheWindowCodes) {
  const ServiceRenumbering expected[] = {
      {"CreateWindow", 9, 1},
      {"CreateWindow", 10, 2},
      {"SetWindowDrawOrder", 20, 1},
      {"CaptureWindowImage", 2, 1},
      {"SetWindowLineGap", 8, 1},
      {"SetWindowFont", 5, 1},
      {"SetWindowFont", 6, 2},
      {"SetWindowFont", 7, 3},
      {"SetWindowSwingingStyle", 19, 1},
      {"SetWindowDrawingStyle", 18, 1},
      {"SetWindowTextRect", 4, 1},
      {"PrintWindowText", 17, 1},
      {"DrawBitmapOnWindowText", 2, 1},
      {"DrawBitmapOnWindowText", 12, 2},
      {"DrawBitmapOnWindowText", 13, 3},
      {"DrawBitmapOnWindowText", 14, 4},
      {"DrawBitmapOnWindowText", 15, 5},
      {"DrawBitmapOnWindowBack", 2, 1},
      {"DrawBitmapOnWindowBack", 12, 2},
      {"DrawBitmapOnWindowBack", 13, 3},
      {"DrawBitmapOnWindowBack", 14, 4},
      {"DrawBitmapOnWindowBack", 15, 5},
  };
  EXPECT_EQ(ServiceRenumberings().size(), std::size(expected));
  for (const ServiceRenumbering& row : expected)
    EXPECT_EQ(RenumberServiceCode(row.operation, row.manager_code), row.seen_code)
        << row.operation << " " << row.manager_code;
  // Codes a row does not list pass unchanged.
  EXPECT_EQ(RenumberServiceCode("CreateWindow", 3), 3u);
  // 9 is listed for CreateWindow, where it becomes 1, so this fails if the lookup ignores the
  // operation's name.
  EXPECT_EQ(RenumberServiceCode("DeleteWindow", 9), 9u);
}

// Pushing sprite, 7, 19 must give x 7 and y 19. The two numbers differ so that swapped arguments
// show, and the second run, with them exchanged, shows that the position is replaced and not added
// to.
TEST_F(DisplayInstructionsTest, ArgumentsArriveInPushOrder) {
  const std::uint32_t sprite = MakeSprite();
  ASSERT_EQ(Run({{0x33, {sprite, 7, 19}}}).fatal, "");
  EXPECT_EQ(Sprite(sprite).GetPosition().x, 7);
  EXPECT_EQ(Sprite(sprite).GetPosition().y, 19);
  ASSERT_EQ(Run({{0x33, {sprite, 19, 7}}}).fatal, "");
  EXPECT_EQ(Sprite(sprite).GetPosition().x, 19);
  EXPECT_EQ(Sprite(sprite).GetPosition().y, 7);
}

// Each case mends one more argument than the one before: with four bad values the message names
// priority 70000, then level 300, then mode 0x55 as decimal 85, and last bitmap 20000. The values
// are pushed as bitmap, mode, level, priority, so the checks run in the reverse of the push order.
TEST_F(DisplayInstructionsTest, TheFirstFailingValidatorEndsTheScript) {
  const std::uint32_t sprite = MakeSprite();
  MakeBitmap(3, 8, 8, 0x00FF0000);
  // SET_SPRITE_BITMAP checks priority, level, mode, bitmap in that order.
  const struct {
    std::int64_t level, mode, bitmap, priority;
    const char* named;
  } cases[] = {
      {300, 0x55, 20000, 70000, "70000"},
      {300, 0x55, 20000, 10, "300"},
      {256, 0x55, 20000, 10, "85"},
      {256, 0, 20000, 10, "20000"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = Run({{0x56, {sprite, 0, 0, c.bitmap, c.mode, c.level, c.priority}}});
    EXPECT_TRUE(Contains(outcome.fatal, c.named)) << c.named << ": " << outcome.fatal;
  }
  // -1 is what a sprite without a bitmap reports, so none of the refused steps stored anything.
  EXPECT_EQ(Sprite(sprite).GetBitmap(), -1);
}

TEST_F(DisplayInstructionsTest, AHandleOfAnotherPoolIsNoSprite) {
  const std::uint32_t sprite = MakeSprite();
  MakeBitmap(3, 8, 8, 0x00FF0000);
  // Gives the sprite a known state, bitmap 3 at x 4. The refused steps below ask for bitmap 4 at
  // 9, 9, so any partial effect on this sprite would be seen.
  ASSERT_EQ(Run({{0x56, {sprite, 4, 5, 3, 0, 256, 10}}}).fatal, "");
  // Keeps the low 24 bits of a live sprite handle and puts 0x90 in the top byte. The lookup has to
  // compare the top byte too, or this would find the sprite.
  const std::uint32_t filter_handle = (sprite & 0x00FFFFFF) | 0x90000000u;
  for (std::uint32_t other : {0u, filter_handle, sprite + 1}) {
    // Bitmap 4 exists, which leaves the handle as the only fault of the step.
    MakeBitmap(4, 16, 16, 0x0000FF00);
    const Outcome outcome = Run({{0x56, {other, 9, 9, 4, 0, 128, 20}}});
    EXPECT_TRUE(Contains(outcome.fatal, display_messages::kSpriteHandle)) << outcome.fatal;
    EXPECT_EQ(Sprite(sprite).GetBitmap(), 3);
    EXPECT_EQ(Sprite(sprite).GetPosition().x, 4);
  }
}

// Bitmap 3 is 8 by 8, bitmap 4 is 9 by 8 and 9 is never made, so the pair 3, 4 fails on size and
// the pair 3, 9 on existence, each with its own message.
TEST_F(DisplayInstructionsTest, SpriteRowsReportTheManagersCodes) {
  const std::uint32_t sprite = MakeSprite();
  MakeBitmap(3, 8, 8, 0x00FF0000);
  MakeBitmap(4, 9, 8, 0x0000FF00);
  const struct {
    Step step;
    const char* message;
  } cases[] = {
      {{0x56, {sprite, 0, 0, 9, 0, 256, 10}}, "指定されたビットマップ [ 9 ] は無効です"},
      {{0x57, {sprite, 9}}, "指定されたビットマップ [ 9 ] は無効です"},
      {{0x58, {sprite, 0, 0, 3, 4, 128, 256, 10, 1}},
       "ビットマップ [ 3 , 4 ] のサイズが一致しません"},
      {{0x58, {sprite, 0, 0, 3, 9, 128, 256, 10, 1}},
       "指定されたビットマップ [ 3 , 9 ] のいずれかが無効です"},
      {{0x54, {0x7F000000, 1}}, "無効なスプライトハンドルが指定されました"},
      {{0x51, {0x7F000000}}, "無効なスプライトハンドルが指定されました"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = Run({c.step});
    EXPECT_TRUE(Contains(outcome.fatal, c.message)) << c.message << ": " << outcome.fatal;
  }
  // The refusals above must leave the sprite alive, so deleting it here still works; the lookup
  // that follows then gives null.
  EXPECT_EQ(Run({{0x51, {sprite}}}).fatal, "");
  EXPECT_EQ(manager_->FindSprite(sprite), nullptr);
}

TEST_F(DisplayInstructionsTest, ASpriteWithAnOwnerIsNotDeleted) {
  const std::uint32_t master = MakeSprite();
  const std::uint32_t slave = MakeSprite();
  // Here 0 means success. The attachment gives the slave an owner, which is the only reason why
  // the delete below is refused.
  ASSERT_EQ(manager_->AttachSlave(master, slave, 0, 0), 0);
  const Outcome outcome = Run({{0x51, {slave}}});
  EXPECT_TRUE(Contains(outcome.fatal, "指定されたスプライトにはオーナーが存在します"))
      << outcome.fatal;
  EXPECT_NE(manager_->FindSprite(slave), nullptr);
}

// Both steps are in one program on one thread: the first Continue stops at the fade, the second
// goes on with the shake while the fade's procedure is still set.
TEST_F(DisplayInstructionsTest, ATimedControlHandsTheThreadAProcedure) {
  const std::uint32_t sprite = MakeSprite();
  CThread* thread =
      Load({{0x20, {sprite, 128, 100, 60, 0, 0}}, {0x2C, {sprite, 9, 4, 10, 2, 50, 60, 0, 0}}});
  const Outcome fade = Continue(thread);
  EXPECT_EQ(fade.fatal, "");
  EXPECT_EQ(fade.result, kHandlerReexamine);
  const CProcedure* procedure = thread->GetProcedure();
  ASSERT_NE(procedure, nullptr);
  // The shake's pattern 9 is refused: the fade stays the thread's procedure.
  const Outcome shake = Continue(thread);
  EXPECT_TRUE(Contains(shake.fatal, "無効な振動パターン [ 9 ] が指定されました")) << shake.fatal;
  EXPECT_EQ(thread->GetProcedure(), procedure);
}

// Frame rate 20 under frequency 30 gets the two-line message. A point count of 0x7FFFFFFF must end
// as a bad pointer, since that many records cannot lie in the save-data area however their size is
// computed. The last case is refused because its x goes by way of 10 to a target of 5.
TEST_F(DisplayInstructionsTest, TimedControlRefusalsComeBeforeAnyProcedure) {
  const std::uint32_t sprite = MakeSprite();
  const struct {
    Step step;
    const char* message;
  } cases[] = {
      {{0x20, {sprite, 128, 100, 0, 0, 0}}, "無効なフレームレート [ 0 ] が指定されました"},
      {{0x20, {0x7F000000, 128, 100, 60, 0, 0}}, "無効なオブジェクトハンドルが指定されました"},
      {{0x2C, {0x7F000000, 0, 4, 10, 2, 50, 60, 0, 0}},
       "無効なオブジェクトハンドルが指定されました"},
      {{0x2C, {sprite, 0, 4, 10, 2, 50, 0, 0, 0}}, "無効なフレームレート [ 0 ] が指定されました"},
      {{0x2C, {sprite, 0, 4, 30, 2, 50, 20, 0, 0}},
       "無効なフレームレート [ 20 ] が指定されました\n\nフレームレートは周波数と等しいか高くなけれ"
       "ばなりません"},
      {{0x29, {sprite, 0, kBuffer, 0, 256, 0, -1, 100, 60, 0, 0, 0}},
       "無効な座標数 [ 0 ] が指定されました"},
      {{0x29, {sprite, 0x7FFFFFFF, kBuffer, 0, 256, 0, -1, 100, 60, 0, 0, 0}}, "無効なポインタ"},
      {{0x24, {sprite, 10, 10, 5, 20, 0, 256, 100, 60, 0, 0, 0}},
       "指定された経由Ｘ座標 [ 10 ] / 目標Ｘ座標 [ 5 ] ではＸ方向のベクトルの一貫性がとれません"},
  };
  for (const auto& c : cases) {
    CThread* thread = Load({c.step});
    const Outcome outcome = Continue(thread);
    EXPECT_TRUE(Contains(outcome.fatal, c.message)) << c.message << ": " << outcome.fatal;
    EXPECT_EQ(thread->GetProcedure(), nullptr);
  }
  // The one-line form has no second line.
  const Outcome zero = Run({cases[3].step});
  // cases[3] has frequency 10 and rate 0, and 0 is also below 10, so the zero check has to come
  // before the comparison. The loop above looks for a part of the text and would not notice an
  // extra second line.
  EXPECT_FALSE(Contains(zero.fatal, "フレームレートは周波数")) << zero.fatal;
}

// The screen shake takes no object handle, so its values start with the pattern. Its second
// message line differs from the object shake's: here the rate has to be higher than the frequency,
// there it may also equal it. Rates 0 and 1001 are both refused with the one-line message.
TEST_F(DisplayInstructionsTest, TheScreenShakesWhileTheThreadWaitsOrIsRefused) {
  const struct {
    Step step;
    const char* message;
  } refusals[] = {
      {{0x08, {4, 8, 10, 2, 50, 60, 0}, 0xB0}, "無効な振動パターン [ 4 ] が指定されました"},
      {{0x08, {0, 8, 0, 2, 50, 60, 0}, 0xB0}, "無効な周波数 [ 0 ] が指定されました"},
      {{0x08, {0, 8, 10, 0, 50, 60, 0}, 0xB0}, "無効な繰り返し回数 [ 0 ] が指定されました"},
      {{0x08, {0, 8, 10, 2, 50, 0, 0}, 0xB0}, "無効なフレームレート [ 0 ] が指定されました"},
      {{0x08, {0, 8, 10, 2, 50, 1001, 0}, 0xB0}, "無効なフレームレート [ 1001 ] が指定されました"},
      {{0x08, {0, 8, 30, 2, 50, 20, 0}, 0xB0},
       "無効なフレームレート [ 20 ] が指定されました\n\nフレームレートは周波数より高くなければ"
       "なりません"},
  };
  for (const auto& c : refusals) {
    CThread* thread = Load({c.step});
    const Outcome outcome = Continue(thread);
    EXPECT_TRUE(Contains(outcome.fatal, c.message)) << c.message << ": " << outcome.fatal;
    EXPECT_EQ(thread->GetProcedure(), nullptr);
  }
  const Outcome zero = Run({refusals[3].step});
  EXPECT_FALSE(Contains(zero.fatal, "フレームレートは周波数")) << zero.fatal;
  // A shake the procedure accepts becomes the thread's procedure; the thread waits for it.
  CThread* thread = Load({{0x08, {2, 8, 10, 2, 50, 60, 0}, 0xB0}});
  const Outcome shaking = Continue(thread);
  EXPECT_EQ(shaking.fatal, "");
  EXPECT_NE(thread->GetProcedure(), nullptr);
}

// Tells three refusals apart: a parameter number that is not supported, shown as eight hex digits;
// a supported one with bad arguments, 17 shown as 0x00000011 with each argument in decimal and
// hex; and a handle of no object.
TEST_F(DisplayInstructionsTest, ObjectPropertyMessages) {
  const std::uint32_t sprite = MakeSprite();
  const Outcome unsupported = Run({{0x38, {sprite, 0x7777, 1, 2}}});
  EXPECT_TRUE(Contains(unsupported.fatal,
                       "サポートされていないパラメータ番号 [ 0x00007777 ] が設定されました"))
      << unsupported.fatal;
  // A filter pass of index 32 is refused.
  const Outcome refused = Run({{0x38, {sprite, 17, 32, 5}}});
  EXPECT_TRUE(Contains(refused.fatal,
                       "設定対象パラメータ [ 0x00000011 ] の引数 [ 32 ( 0x00000020 ) , 5 ( "
                       "0x00000005 ) ] に誤りがあります"))
      << refused.fatal;
  const Outcome invalid = Run({{0x38, {0x7F000000, 1, 2, 3}}});
  EXPECT_TRUE(Contains(invalid.fatal, display_messages::kObjectHandle)) << invalid.fatal;
  const Outcome priority = Run({{0x3A, {0x7F000000, 3}}});
  EXPECT_TRUE(Contains(priority.fatal, display_messages::kObjectHandle)) << priority.fatal;
}

TEST_F(DisplayInstructionsTest, BackgroundRowsReplaceTheBackground) {
  MakeBitmap(1, kWidth, kHeight, 0x000000FF);
  const Outcome set = Run({{0x40, {1}}, {0x4C, {1, 1}}, {0x4D, {}}});
  EXPECT_EQ(set.fatal, "");
  EXPECT_EQ(set.stack, Words{1});
  // This bitmap exists but is smaller than the screen; the message covers both a missing bitmap
  // and one unfit for a background.
  MakeBitmap(2, 8, 8, 0x000000FF);
  const Outcome refused = Run({{0x40, {2}}});
  EXPECT_TRUE(Contains(refused.fatal,
                       "指定されたビットマップ [ 2 ] は存在しないか、背景には使用できません"))
      << refused.fatal;
  const Outcome rotate = Run({{0x49, {1, 0, 0}}, {0x4D, {}}});
  EXPECT_TRUE(Contains(rotate.fatal, "無効な伸縮倍率 [ 0 ] が指定されました")) << rotate.fatal;
  // The scale of 0 ends the script before its 0x4D step, so the kind is read from the manager
  // itself.
  EXPECT_EQ(manager_->GetBackgroundKind(), 10u);
}

// None of the three bitmaps is made here, and the message lists the numbers as the script gave
// them, in their order.
TEST_F(DisplayInstructionsTest, FramesBackgroundMessageListsTheScriptsNumbers) {
  PutWords(kBuffer, {1, 77, 5});
  const Outcome three = Run({{0x44, {3, kBuffer, 256}}});
  EXPECT_TRUE(Contains(three.fatal,
                       "指定されたビットマップ [ 1 , 77 , 5 ] の中に無効もしくは背景として表示でき"
                       "ないものが含まれています"))
      << three.fatal;
  // 40 numbers: only the first 32 are read for the request, which the count refuses; the array
  // ends where the save-data area ends.
  const std::uint32_t end = static_cast<std::uint32_t>(GetSaveDataArea().size()) - 32 * 4;
  const Outcome forty = Run({{0x44, {40, end, 256}}});
  EXPECT_TRUE(Contains(forty.fatal, "無効なビットマップ数 [ 40 ] が指定されました")) << forty.fatal;
  // A count past what the report can show is cut, and never read far past the array.
  const Outcome huge = Run({{0x44, {0x7FFFFFFF, kBuffer, 256}}});
  EXPECT_TRUE(Contains(huge.fatal, "無効なビットマップ数")) << huge.fatal;
}

// The order matters: the first two calls must give 1 while no multi-layer background is set.
// SetBackgroundML then refuses the missing bitmap 9 with 3 and a scale of 0 with 4 before it
// succeeds and the kind becomes 12. Layer 8 is past the end and gives 2.
TEST_F(DisplayInstructionsTest, LayerRowsNeedTheMultiLayerBackground) {
  MakeBitmap(5, 16, 16, 0x00808080);
  EXPECT_EQ(manager_->SetBackgroundLayerShown(0, 1), 1u);
  EXPECT_EQ(manager_->SelectBackgroundLayer(1), 1u);
  EXPECT_EQ(manager_->SetBackgroundML(0, 0, 9, 0, 0, 0, 0x10000, 0x10000, 0), 3u);
  EXPECT_EQ(manager_->SetBackgroundML(0, 0, 5, 0, 0, 0, 0, 0x10000, 0), 4u);
  EXPECT_EQ(manager_->SetBackgroundML(3, 4, 5, 8, 8, 0, 0x10000, 0x10000, 1), 0u);
  EXPECT_EQ(manager_->GetBackgroundKind(), 12u);
  EXPECT_EQ(manager_->SetBackgroundLayerShown(8, 1), 2u);
  // The calls run in list order while the array is built, before any result is checked. Rows that
  // expect a refusal turn the right code into 0, so one loop can test them all; a 1 from such a
  // row means a wrong code, not the manager's code 1.
  const struct {
    const char* row;
    std::uint32_t result;
  } rows[] = {
      {"select", manager_->SelectBackgroundLayer(2)},
      {"shown", manager_->SetBackgroundLayerShown(2, 1)},
      {"position", manager_->SetBackgroundLayerPosition(2, 0x10000, 0x20000)},
      {"flags", manager_->SetBackgroundLayerFlags(2, 1)},
      {"level", manager_->SetBackgroundLayerLevel(2, 128)},
      {"bitmap", manager_->SetBackgroundLayerBitmap(2, 5, 8, 8)},
      {"empty bitmap", manager_->SetBackgroundLayerBitmap(2, 9, 8, 8) == 3 ? 0u : 1u},
      {"scale", manager_->SetBackgroundLayerScale(2, 0, 0x8000, 0x8000, 1)},
      {"zero scale", manager_->SetBackgroundLayerScale(2, 0, 0, 0x8000, 1) == 4 ? 0u : 1u},
      {"curves", manager_->SetBackgroundLayerCurves(2, 1, 2)},
      {"offset", manager_->SetBackgroundLayerOffset(2, 3, 4)},
      {"motion", manager_->SetBackgroundLayerMotion(2, 5, 6, 7)},
      {"past the layers", manager_->SetBackgroundLayerMotion(8, 5, 6, 7) == 2 ? 0u : 1u},
  };
  for (const auto& row : rows) EXPECT_EQ(row.result, 0u) << row.row;
}

TEST_F(DisplayInstructionsTest, BitmapRows) {
  // GET_BITMAP_INFO on an empty slot pushes 0 and leaves the record.
  PutWords(kBuffer, {11, 12, 13, 14, 15, 16});
  const Outcome empty = Run({{0x16, {kBuffer, 40}}});
  EXPECT_EQ(empty.stack, Words{0});
  EXPECT_EQ(WordsAt(kBuffer, 6), (Words{11, 12, 13, 14, 15, 16}));
  MakeBitmap(40, 3, 2, 0x00123456);
  const Outcome info = Run({{0x16, {kBuffer, 40}}});
  EXPECT_NE(info.stack, Words{0});
  const Words record = WordsAt(kBuffer, 6);
  // The words checked are 0, width 3, height 2, the pixel format and 4; record[1] is left
  // unchecked.
  EXPECT_EQ(record[0], 0u);
  EXPECT_EQ(record[2], 3u);
  EXPECT_EQ(record[3], 2u);
  EXPECT_EQ(record[4], kPixel24);
  EXPECT_EQ(record[5], 4u);

  // COPY_RANGE with bit 31: what the source does not cover is clear.
  ASSERT_EQ(Run({{0x1F, {0x80000000u | 41, 40, 1, 0, 4, 4}}}).fatal, "");
  ImageDescriptor copy;
  ASSERT_EQ(graphics_.GetBitmapDescriptor(&copy, 41), 1u);
  EXPECT_EQ(copy.width, 4u);
  std::uint32_t inside = 0, outside = 1;
  std::memcpy(&inside, copy.Row(0), 4);
  std::memcpy(&outside, copy.Row(3) + 4 * 3, 4);
  // Only the low 24 bits are compared, as the top byte is not part of this check; the uncovered
  // pixel below must be zero in its top byte as well.
  EXPECT_EQ(inside & 0xFFFFFF, 0x123456u);
  EXPECT_EQ(outside, 0u);

  const Outcome clear = Run({{0x13, {42, 0}}});
  EXPECT_TRUE(Contains(clear.fatal, "42")) << clear.fatal;
  // The first step finds bitmap 40 and pushes 1, the second finds it gone and pushes 0 without a
  // fatal message.
  EXPECT_EQ(Run({{0x12, {40}}, {0x12, {40}}}).stack, (Words{1, 0}));
}

// The limit is inclusive: 0x20000000 is 536870912 and passes, one more is refused and shown in
// decimal. A size of 0 is accepted too.
TEST_F(DisplayInstructionsTest, FileCacheSizeLimit) {
  EXPECT_EQ(Run({{0x03, {0x20000000}}, {0x03, {0}}}).fatal, "");
  const Outcome over = Run({{0x03, {0x20000001}}});
  EXPECT_TRUE(Contains(over.fatal, "無効なキャッシュサイズ [ 536870913 ] が指定されました"))
      << over.fatal;
}

TEST_F(DisplayInstructionsTest, RecordsMustLieInsideScriptMemory) {
  // Leaves room for two words, while the info record has six, so the start of the record is inside
  // the area and its end is not.
  const std::uint32_t last = static_cast<std::uint32_t>(GetSaveDataArea().size()) - 8;
  // The bitmap has to exist: for an empty slot the info row pushes 0 and leaves the record alone,
  // as BitmapRows shows.
  MakeBitmap(40, 3, 2, 0x00123456);
  const Outcome info = Run({{0x16, {last, 40}}});
  EXPECT_TRUE(Contains(info.fatal, "無効なポインタ")) << info.fatal;
  const Outcome image = Run({{0x15, {last, kBuffer, 64, 40}}});
  EXPECT_TRUE(Contains(image.fatal, "無効なポインタ")) << image.fatal;
}

// The stack is kept when a script ends with a message, so the eight handles made before the
// refused ninth can be counted. The maps stay alive while the filters are made, and eight filters
// still fit: each pool has its own limit.
TEST_F(DisplayInstructionsTest, FiltersAndMapsAnswerAsTheirPoolsDo) {
  const struct {
    Step step;
    const char* message;
  } cases[] = {
      {{0x61, {0x90000005u}}, display_messages::kFilterHandle},
      {{0x66, {0x90000005u, 0, 0, 0xFFFFFFFF, 0, 256, 10}}, display_messages::kFilterHandle},
      {{0x79, {0xA0000000u, 0, 0, 0, 0, 0}}, display_messages::kMapHandle},
  };
  for (const auto& c : cases) {
    const Outcome outcome = Run({c.step});
    EXPECT_TRUE(Contains(outcome.fatal, c.message)) << c.message << ": " << outcome.fatal;
  }
  // Eight maps, then none more.
  const Outcome maps = Run(std::vector<Step>(9, Step{0x70, {}}));
  EXPECT_EQ(maps.stack.size(), 8u);
  EXPECT_TRUE(Contains(maps.fatal, "これ以上、マップオブジェクトを生成する事は出来ません"))
      << maps.fatal;
  // Eight filters, then none more.
  const std::vector<Step> nine(9, Step{0x60, {}});
  const Outcome full = Run(nine);
  EXPECT_EQ(full.stack.size(), 8u);
  EXPECT_TRUE(Contains(full.fatal, "これ以上、フィルターオブジェクトを生成する事は出来ません"))
      << full.fatal;
}

// Calls the manager directly. -1 stands for an unknown sprite, 11 for a mask that is the sprite
// itself or no sprite, 13 for removing a mask that is not there or setting a second one, and 14
// for a mask already in use. To change a mask, it is first removed with 0.
TEST_F(DisplayInstructionsTest, MaskSpriteRowMapsTheSpritesRefusals) {
  const std::uint32_t a = MakeSprite();
  const std::uint32_t b = MakeSprite();
  const std::uint32_t c = MakeSprite();
  EXPECT_EQ(manager_->SetSpriteMaskSprite(0x7F000000, b), -1);
  EXPECT_EQ(manager_->SetSpriteMaskSprite(a, a), 11);
  EXPECT_EQ(manager_->SetSpriteMaskSprite(a, 0x90000000u), 11);
  EXPECT_EQ(manager_->SetSpriteMaskSprite(a, 0), 13);  // nothing to remove
  EXPECT_EQ(manager_->SetSpriteMaskSprite(a, b), 0);
  EXPECT_EQ(manager_->SetSpriteMaskSprite(a, c), 13);  // still masked
  EXPECT_EQ(manager_->SetSpriteMaskSprite(c, b), 14);  // b masks a already
  EXPECT_EQ(Sprite(a).GetMaskSprite(), &Sprite(b));
  EXPECT_EQ(manager_->SetSpriteMaskSprite(a, 0), 0);
  EXPECT_EQ(Sprite(a).GetMaskSprite(), nullptr);
}

// As signed 32-bit numbers these are the smallest and largest values, so arithmetic on the edges
// can leave the range; the row must still answer with its message.
TEST_F(DisplayInstructionsTest, AnUpdateRectAtTheEdgeOfTheNumbers) {
  const std::uint32_t sprite = MakeSprite();
  const Outcome outcome = Run({{0x53, {sprite, 0x80000000u, 0x7FFFFFFF, 0x80000000u, 2}}});
  EXPECT_TRUE(Contains(outcome.fatal, "無効な更新領域情報が指定されました")) << outcome.fatal;
}

// The position takes the extreme values without a message, and the hit test must still push
// exactly one result. What that result is, the test leaves open.
TEST_F(DisplayInstructionsTest, HitTestOfAnObjectFarOffTheScreen) {
  const std::uint32_t sprite = MakeSprite();
  const Outcome outcome = Run({{0x33, {sprite, 0x80000000u, 0x7FFFFFFF}}, {0x3D, {sprite}}});
  EXPECT_EQ(outcome.fatal, "");
  EXPECT_EQ(outcome.stack.size(), 1u);
  const Outcome invalid = Run({{0x3D, {0x7F000000}}});
  EXPECT_TRUE(Contains(invalid.fatal, display_messages::kObjectHandle)) << invalid.fatal;
}

// Bitmap 7 is made with a width of 0 and a height of 3, so there is no pixel to build the mask
// from; both steps have to pass without a message.
TEST_F(DisplayInstructionsTest, AHitMaskFromABitmapWithoutColumns) {
  const std::uint32_t sprite = MakeSprite();
  const Outcome outcome = Run({{0x14, {7, 0, 3, 2, kBuffer}}, {0x3C, {sprite, 7}}});
  EXPECT_EQ(outcome.fatal, "");
}

TEST_F(DisplayInstructionsTest, APathControlWaitsForItsProcedure) {
  const std::uint32_t sprite = MakeSprite();
  // Two points of four words each, matching the count of 2 pushed below.
  PutWords(kBuffer, {0x10000, 0x20000, 0, 0, 0x30000, 0x40000, 0, 0});
  CThread* thread = Load({{0x29, {sprite, 2, kBuffer, 0, 256, 0, -1, 100, 60, 0, 0, 0}}});
  const Outcome outcome = Continue(thread);
  EXPECT_EQ(outcome.fatal, "");
  EXPECT_EQ(outcome.result, kHandlerReexamine);
  EXPECT_NE(thread->GetProcedure(), nullptr);
}

TEST_F(DisplayInstructionsTest, LogicalSpriteRows) {
  const std::uint32_t sprite = MakeSprite();
  MakeBitmap(3, 8, 8, 0x00FF0000);
  MakeBitmap(4, 9, 8, 0x00FF0000);
  // Logical x, y, z, bitmaps, cross-fade, drive, centre, angle, distance, positioning,
  // interpolate, mode, level, priority.
  const std::vector<std::int64_t> logical = {sprite, 0, 0,   0, 3, -1, 0,   -1, 4,
                                             4,      0, 256, 0, 0, 0,  256, 10};
  EXPECT_EQ(Run({{0x5C, logical}}).fatal, "");
  EXPECT_EQ(Sprite(sprite).GetKind(), 5u);
  std::vector<std::int64_t> missing = logical;
  // Index 4 is the first of the two bitmaps, after the handle and x, y, z. The message names both,
  // so the unused second one appears as -1.
  missing[4] = 9;
  const Outcome refused = Run({{0x5C, missing}});
  EXPECT_TRUE(Contains(refused.fatal, "指定されたビットマップ [ 9 , -1 ] のいずれかが無効です"))
      << refused.fatal;
  std::vector<std::int64_t> pair = logical;
  // Index 5 is the second bitmap. Number 4 exists but is 9 by 8 against the 8 by 8 of number 3, so
  // the size is what fails.
  pair[5] = 4;
  pair[7] = 1;
  const Outcome sizes = Run({{0x5C, pair}});
  EXPECT_TRUE(Contains(sizes.fatal,
                       "指定されたビットマップ [ 3 , 4 ] のサイズ／ピクセルモードが一致しません"))
      << sizes.fatal;
  // The quad row: three angles and their order in place of the angle.
  std::vector<std::int64_t> quad = logical;
  // Index 10 holds the single angle. Three zeros put in after it make four words, three angles and
  // their order, and bring the row from 17 values to 20, the length of the all-zero row below.
  quad.insert(quad.begin() + 11, {0, 0, 0});
  EXPECT_EQ(Run({{0x5D, quad}}).fatal, "");
  EXPECT_EQ(Sprite(sprite).GetKind(), 6u);
  const Outcome other = Run({{0x5D, std::vector<std::int64_t>(20, 0)}});
  EXPECT_TRUE(Contains(other.fatal, display_messages::kSpriteHandle)) << other.fatal;
}

// The message rows: a window without a font or a handle of no window leaves no procedure; the
// option rows check their values before they store them.
TEST_F(DisplayInstructionsTest, MessageRowsRefuseWindowsThatCannotTakeAMessage) {
  std::uint32_t window = 0;
  ASSERT_EQ(manager_->CreateWindow(&window, 32, 20), 0u);
  // Copies four bytes, so the terminating zero goes with the text and nothing left by an earlier
  // test follows it.
  std::memcpy(GetSaveDataArea().data() + kBuffer, "abc", 4);
  const std::int64_t w = window;
  const struct {
    Step step;
    const char* fatal;
  } cases[] = {
      {{0x90, {w, kBuffer, 0, 0, 1, 1}}, display_messages::kNoFont},
      {{0x90, {0x7F000000, kBuffer, 0, 0, 1, 1}}, display_messages::kWindowHandle},
      {{0x90, {w, kBuffer, 0, 0, 1, 1, 1, 0, 1, 0}, 0x91}, display_messages::kNoFont},
      {{0x92, {w, kBuffer, 0, 1, 0, 1, 1, 1, 0, 1, 0}, 0x91}, display_messages::kNoFont},
      {{0x90, {w, kBuffer, 0, 0, 0, 1, 2, 10, 10, 0, 256, 0, 1, 1, 1}, 0x92},
       display_messages::kNoFont},
      {{0x90, {0x7F000000, kBuffer, 0, 0, 0, 1, 2, 10, 10, 0, 256, 0, 1, 1, 1}, 0x92},
       display_messages::kWindowHandle},
  };
  for (const auto& c : cases) {
    CThread* thread = Load({c.step});
    EXPECT_TRUE(Contains(Continue(thread).fatal, c.fatal))
        << std::hex << int{c.step.group} << int{c.step.sub};
    EXPECT_EQ(thread->GetProcedure(), nullptr);
  }
}

// The first case shows a refusal without a message: 0x9A pushes 0 for index 3 and 1 for index 5.
// In the last case 0x40000000 numbers of 4 bytes make 2 to the power 32, which is 0 in 32 bits, so
// the size must be computed wider for the pointer to be refused.
TEST_F(DisplayInstructionsTest, MessageOptionRows) {
  const struct {
    std::vector<Step> steps;
    std::string fatal;
    Words stack;
  } cases[] = {
      {{{0x9A, {3, 4, 5}}, {0x9A, {5, 0, 0}}}, "", {0, 1}},
      {{{0x91, {3, 0}}}, "無効なモード [ 3 ] が指定されました", {}},
      {{{0x91, {1, 0x10000}}}, "無効なプライオリティ [ 65536 ] が指定されました", {}},
      {{{0x95, {0, 30}}}, "無効な分割回数", {}},
      {{{0x96, {257, 30}}}, "無効な分割回数", {}},
      {{{0x9D, {-1, 5, 100}}}, "無効な座標 [ -1 , 5 ] が指定されました", {}},
      {{{0x9D, {5, 5, 257}}}, "無効な濃度 [ 257 ] が指定されました", {}},
      {{{0x9E, {256, 3}}}, "無効な文字数 [ 256 ] が指定されました", {}},
      {{{0x9E, {4, 3}}}, "無効なビットマップ [ 3 ] が指定されました", {}},
      {{{0x98, {2, kBuffer}}},
       "指定されたビットマップ [ 77 ] は存在しないか、スクリーンと互換性がありません",
       {}},
      {{{0x98, {0x40000000, kBuffer}}}, "無効なポインタ", {}},
  };
  for (const auto& c : cases) {
    PutWords(kBuffer, {77, 78});
    const Outcome outcome = Run(c.steps);
    if (c.fatal.empty()) {
      EXPECT_EQ(outcome.fatal, "");
    } else {
      EXPECT_TRUE(Contains(outcome.fatal, c.fatal)) << outcome.fatal;
    }
    EXPECT_EQ(outcome.stack, c.stack) << c.fatal;
  }
  // The 4 comes from the accepted 0x9A step of the first case; the step after it passed 0 in that
  // place and was refused, so it stored nothing.
  EXPECT_EQ(messages::GetMessageSettings().wait_mark_x, 4);
  const Outcome stored = Run({{0x94, {70}}, {0x97, {1, 900}}, {0x9F, {1}}, {0x95, {3, 40}}});
  EXPECT_EQ(stored.fatal, "");
  const messages::MessageSettings& settings = messages::GetMessageSettings();
  EXPECT_EQ(settings.char_wait, 70u);
  EXPECT_EQ(settings.auto_mode, 1u);
  EXPECT_EQ(settings.auto_time, 900u);
  EXPECT_EQ(settings.end_on_input, 1u);
  EXPECT_EQ(settings.scroll_steps, 3);
  // The settings are shared by the whole process, so without this a later test would start with
  // the values stored above, such as a char_wait of 70. The checks before it are EXPECTs, which do
  // not return early and so never skip the reset.
  messages::ResetMessageSettings();
}

}  // namespace
}  // namespace kve
