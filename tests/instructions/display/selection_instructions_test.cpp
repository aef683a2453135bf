// The item and icon choice rows of group $90 run by the interpreter over the recording window
// fake: the order of their checks and messages, what they leave on the thread, and what the
// drawing rows draw. Scripts keep their texts and records in the save-data area, whose script
// pointers are the offsets.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/saves/save_data_area.h"
#include "instructions/display/display_instruction_rows.h"
#include "interpreter/procedures/icon_choice.h"
#include "interpreter/procedures/item_choice.h"
#include "interpreter/vm/instruction_table.h"
#include "interpreter/vm/vm_thread.h"
#include "tests/instructions/display/script_run.h"
#include "tests/support/choice_fakes.h"
#include "tools/script_assembler.h"

namespace kve {
namespace {

using Words = std::vector<std::uint32_t>;
// Each test assembles a one-instruction script for a choice row of group $90 and runs it against a
// recording window service. Run pushes the arguments, emits the row and returns the handler
// result, the fatal text and the procedure left on the thread. SetUp places the texts and their
// pointer array in the save-data area, while icon records are written by the tests that need them.
// What was drawn is read back from the service log through Drawn, and a table of refusals drives
// one parameterised test.
constexpr std::uint32_t kWindow = 0xB0000001;
constexpr std::uint32_t kNoFontWindow = 0xB0000002;
// Never added to the window services, so a row that reaches its window check must refuse it.
constexpr std::uint32_t kGone = 0xB0000003;
// Marks an absent second bitmap; the blinking row below accepts it, whereas 12, a missing bitmap,
// is refused.
constexpr std::uint32_t kNone = 0xFFFFFFFF;
constexpr std::uint32_t kTexts = 0x400;    // an array of pointers to the texts below
constexpr std::uint32_t kStrings = 0x500;  // "a", "b", ... 4 bytes apart
// For row 0xB0 a record is four words: x, y, the bitmap and a second bitmap. Row 0xB5 takes
// sixteen words a record, beginning with the same four.
constexpr std::uint32_t kRecords = 0x800;

struct Call {
  std::uint8_t sub;
  std::vector<std::int64_t> pushed;
};

class SelectionInstructionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (GetSaveDataArea().empty()) AllocateWorkBuffers();
    RegisterDisplayInstructions();
    SetChoiceWindowServices(&services_);
    services_.AddWindow(kWindow);
    services_.AddWindow(kNoFontWindow).font = 0;
    // Bitmaps 1 to 4 are the ones that exist, which is why the tests use 9, 12 and 77 as missing
    // ones.
    for (std::uint32_t bitmap = 1; bitmap <= 4; ++bitmap) services_.AddBitmap(bitmap, 20, 20);
    Words pointers;
    // One text more than the 16 items a row accepts, so the refusal of 17 cannot come from a bad
    // text pointer.
    for (std::uint32_t i = 0; i < 17; ++i) {
      const char text[4] = {static_cast<char>('a' + i), 0, 0, 0};
      std::memcpy(GetSaveDataArea().data() + kStrings + 4 * i, text, 4);
      pointers.push_back(kStrings + 4 * i);
    }
    PutWords(kTexts, pointers);
    head_ = std::make_unique<CThread>(nullptr, 0, 0, 0, false, 0);
  }
  void TearDown() override { head_->DeleteFollowingThreads(); }

  static void PutWords(std::uint32_t offset, const Words& words) {
    std::memcpy(GetSaveDataArea().data() + offset, words.data(), words.size() * 4);
  }

  struct Outcome {
    std::uint32_t result = 0;
    std::string fatal;
    CProcedure* procedure = nullptr;
  };

  Outcome Run(const Call& call) {
    tools::ScriptAssembler a;
    for (std::int64_t v : call.pushed) {
      // Handles such as 0xB0000001 do not fit a signed 32-bit operand, so the value is cut to 32
      // bits and reread as signed: -1342177279, with the same bits.
      a.Emit("push_i32", {std::int64_t{static_cast<std::int32_t>(static_cast<std::uint32_t>(v))}});
    }
    a.EmitGroup(0x90, call.sub);
    a.Emit("ret");
    CThread* thread = CreateScriptThread(head_.get(), 256, 0x10000, 0x1000);
    thread->AppendProgram(tools::MakeProgramImage(a.Finish()), "main");
    const testing::ScriptRun run = testing::RunScriptThread(*thread);
    // The procedure is read after a fatal end as well, which lets a test prove that a refused row
    // left none. The pointer belongs to the thread and must not be used after TearDown.
    Outcome outcome{run.result, run.fatal, thread->GetProcedure()};
    return outcome;
  }

  std::vector<std::string> Drawn() const {
    std::vector<std::string> drawn;
    // The quote in the second prefix matters: it keeps the drawn texts and leaves out entries such
    // as "text level 0" and "text visible 1".
    for (const std::string& line : services_.log)
      if (line.rfind("draw ", 0) == 0 || line.rfind("text '", 0) == 0) drawn.push_back(line);
    return drawn;
  }

  testing::FakeChoiceServices services_;
  testing::ScriptedChoiceInput input_;
  std::unique_ptr<CThread> head_;
};

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// SELECT_ITEM: window, count, texts, columns, centred, colour, initial item, cancel.
Call SelectItem(std::uint32_t window, std::int64_t count, std::int64_t columns,
                std::int64_t initial) {
  return {0xA0, {window, count, kTexts, columns, 0, 0xFFFFFF, initial, 1}};
}

struct Refusal {
  const char* name;
  Call call;
  const char* message;
};

// Many rows break several rules at once, so the expected message fixes the order of the checks.
// ItemCount17 also has a gone window, 0 columns and initial item 20, yet the count is reported;
// initial item 16 of 16 wins over 0 columns, as the last valid number is 15. The window comes
// after these checks, and for icons after count and focus mode.
const Refusal kRefusals[] = {
    {"ItemCount17", SelectItem(kGone, 17, 0, 20), "無効な項目数 [ 17 ] が指定されました"},
    {"InitialItem16Of16", SelectItem(kGone, 16, 0, 16),
     "無効な初期選択項目番号 [ 16 ] が指定されました"},
    {"Columns0", SelectItem(kGone, 2, 0, 0), "無効な縦列数 [ 0 ] が指定されました"},
    {"Columns17", SelectItem(kWindow, 2, 17, 0), "無効な縦列数 [ 17 ] が指定されました"},
    {"ItemWindowAfterTheItemChecks", SelectItem(kGone, 2, 1, 0),
     "無効なウィンドウハンドルが指定されました"},
    {"ItemsNeedAFont", SelectItem(kNoFontWindow, 2, 1, 0),
     "指定されたウィンドウにはフォントが設定されていません"},
    {"DrawItemsColumns0",
     {0xA1, {kWindow, 3, kTexts, 0, 0, 0}},
     "無効な縦列数 [ 0 ] が指定されました"},
    {"MarkedFirstMarkMissing",
     {0xA2, {kWindow, 2, kTexts, 1, 0, 0, 0, 0, 9, 0, 0, kNone, 0, 0}},
     "指定されたビットマップ [ 9 ] は無効です"},
    {"BlinkingSecondMarkMissing",
     {0xA3, {kWindow, 2, kTexts, 1, 0, 0, 0, 0, 1, 0, 0, 12, 0, 0}},
     "指定されたビットマップ [ 12 ] は無効です"},
    {"IconCount65",
     {0xB0, {kGone, 65, kRecords, 0, 9, 0, 0}},
     "無効なアイコン数 [ 65 ] が指定されました"},
    {"FocusMode4",
     {0xB0, {kGone, 1, kRecords, 0, 4, 0, 0}},
     "無効なフォーカスモード [ 4 ] が指定されました"},
    {"IconWindow",
     {0xB1, {kGone, 1, kRecords, 0, 3, 0, 0}},
     "無効なウィンドウハンドルが指定されました"},
    {"DrawIconsExCount0",
     {0xB5, {kWindow, 0, kRecords}},
     "無効なアイコン数 [ 0 ] が指定されました"},
    {"DrawIconsWindow", {0xB4, {kGone, 1, kRecords}}, "無効なウィンドウハンドルが指定されました"},
};

class SelectionRefusalTest : public SelectionInstructionsTest,
                             public ::testing::WithParamInterface<Refusal> {};

TEST_P(SelectionRefusalTest, EndsTheScriptWithNothingDrawnAndNoChoiceLeft) {
  const Outcome outcome = Run(GetParam().call);
  EXPECT_TRUE(Contains(outcome.fatal, GetParam().message)) << outcome.fatal;
  EXPECT_EQ(outcome.procedure, nullptr);
  EXPECT_EQ(services_.live_hit_areas, 0u);
  // The two rows with marks are exempt, so nothing is claimed here about what they draw before a
  // missing mark is found.
  if (GetParam().call.sub != 0xA2 && GetParam().call.sub != 0xA3) {
    EXPECT_EQ(Drawn(), std::vector<std::string>{});
  }
}

// The name field becomes part of the test name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Selection, SelectionRefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SelectionInstructionsTest, SelectItemHandsTheChoiceToTheThreadAndWaits) {
  const Outcome outcome = Run(SelectItem(kWindow, 3, 2, 2));
  EXPECT_EQ(outcome.fatal, "");
  EXPECT_EQ(outcome.result, kHandlerReexamine);
  auto* choice = dynamic_cast<CProcSelectItem*>(outcome.procedure);
  ASSERT_NE(choice, nullptr);
  EXPECT_EQ(choice->GetSelection(), 2);
  // With two columns the third text starts a new line: 'b' is 100 to the right of 'a', and 'c' is
  // 20 below it.
  EXPECT_EQ(Drawn(), (std::vector<std::string>{"text 'a' FFFFFF at 10,5 op 128 level 0",
                                               "text 'b' FFFFFF at 110,5 op 128 level 0",
                                               "text 'c' FFFFFF at 10,25 op 128 level 0"}));
  EXPECT_NE(dynamic_cast<CProcSelectItemExBlink*>(
                Run({0xA3, {kWindow, 2, kTexts, 1, 0, 0, 1, 0, 1, 0, 0, kNone, 0, 0}}).procedure),
            nullptr);
}

TEST_F(SelectionInstructionsTest, AMissingIconBitmapInRecord3LeavesIcons0To2DrawnAndNoChoice) {
  // The records are 20 apart in x, and the window adds 10 and 5, so they are drawn at x 10, 30 and
  // 50. The fourth names bitmap 77, which fails after three icons are out.
  PutWords(kRecords, {0, 0, 1, kNone, 20, 0, 2, kNone, 40, 0, 3, kNone, 60, 0, 77, kNone});
  const Outcome outcome = Run({0xB0, {kWindow, 4, kRecords, 0, 0, 0, 1}});
  EXPECT_TRUE(Contains(outcome.fatal, "指定されたビットマップの中に無効なものが含まれています"));
  EXPECT_EQ(outcome.procedure, nullptr);
  EXPECT_EQ(Drawn(),
            (std::vector<std::string>{"draw 1 at 10,5 op 0 level 0", "draw 2 at 30,5 op 0 level 0",
                                      "draw 3 at 50,5 op 0 level 0"}));
  // Hit areas made for the earlier icons must be released on this failure, since no procedure is
  // left to do it.
  EXPECT_EQ(services_.live_hit_areas, 0u);
  EXPECT_TRUE(input_.objects.empty());
}

TEST_F(SelectionInstructionsTest, SelectIconWithKeysWaitsForTheChoice) {
  PutWords(kRecords, {0, 0, 1, 2, 30, 0, 3, kNone});
  // One key word for each icon; passing this offset instead of 0 is what gives the choice its
  // keys.
  PutWords(kRecords + 0x100, {0x41, 0x42});
  const Outcome outcome = Run({0xB0, {kWindow, 2, kRecords, kRecords + 0x100, 3, 1, 0}});
  EXPECT_EQ(outcome.fatal, "");
  EXPECT_EQ(outcome.result, kHandlerReexamine);
  ASSERT_NE(dynamic_cast<CProcSelectIcon*>(outcome.procedure), nullptr);
  EXPECT_EQ(services_.live_hit_areas, 2u);
}

TEST_F(SelectionInstructionsTest, DrawingRowsShowTheTextLayerWithoutAChoice) {
  PutWords(kRecords, {0,  0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
                      30, 0, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  const Outcome outcome = Run({0xB5, {kWindow, 2, kRecords}});
  EXPECT_EQ(outcome.fatal, "");
  EXPECT_EQ(outcome.procedure, nullptr);
  EXPECT_EQ(Drawn(), (std::vector<std::string>{"draw 1 at 10,5 op 0 level 0",
                                               "draw 3 at 40,5 op 0 level 0"}));
  // The last four log entries are compared in order: level and visibility of the text layer are
  // set before the window is recomposed, and the parts are hidden last.
  EXPECT_EQ(
      std::vector<std::string>(services_.log.end() - 4, services_.log.end()),
      (std::vector<std::string>{"text level 0", "text visible 1", "recompose", "hide parts"}));
  // Cleared so that the icons drawn above do not appear among the texts of the next row.
  services_.log.clear();
  EXPECT_EQ(Run({0xA1, {kWindow, 2, kTexts, 1, 0, 0x123}}).fatal, "");
  EXPECT_EQ(Drawn(), (std::vector<std::string>{"text 'a' 123 at 10,5 op 128 level 0",
                                               "text 'b' 123 at 10,25 op 128 level 0"}));
}

TEST_F(SelectionInstructionsTest, TheRowsAreInTheDisplayTable) {
  std::vector<std::uint8_t> subs;
  for (const InstructionRow& row : SelectionInstructionRows()) subs.push_back(row.sub);
  // The comparison includes the order of the table, so a row added or moved there needs the same
  // change here.
  EXPECT_EQ(subs, (std::vector<std::uint8_t>{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xAF, 0xB0,
                                             0xB1, 0xB4, 0xB5}));
}

}  // namespace
}  // namespace kve
