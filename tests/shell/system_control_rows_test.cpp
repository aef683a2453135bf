// The shell's rows of the second half of group $80, of group $81 and of the debug group $E0, and
// the three groups as the engine registers them.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "foundation/engine/engine_clock.h"
#include "foundation/saves/save_data_area.h"
#include "interpreter/services/instruction_services.h"
#include "interpreter/vm/group_dispatch.h"
#include "interpreter/vm/vm_thread.h"
#include "platform/window/key_state.h"
#include "platform/window/window.h"
#include "shell/display_device.h"
#include "shell/frame_presentation.h"
#include "shell/instructions/shell_instructions.h"
#include "shell/main_window.h"
#include "shell/pointer_input.h"
#include "shell/screen_size_table.h"
#include "shell/startup_state.h"
#include "shell/system_info.h"
#include "shell/virtual_buttons.h"
#include "shell/window_geometry.h"
#include "tests/shell/shell_test_support.h"
#include "tools/script_assembler.h"

namespace kve {
namespace {

using testing::EndsWith;
using testing::PutText;
using testing::PutWords;
using testing::RunScriptSteps;
using testing::ScriptOutcome;
using testing::WordAt;
using Words = std::vector<std::uint32_t>;

// Builds the string from the bytes at the offset up to the first NUL, so the text there must be
// terminated; a row that writes no NUL makes the comparison run on into whatever follows.
std::string TextAt(std::uint32_t offset) {
  return reinterpret_cast<const char*>(GetSaveDataArea().data() + offset);
}

using ShellSecondHalfTest = testing::ShellRowsTest;

// Exactly the rows of the tables are defined; the parallel run's row is not yet.
TEST_F(ShellSecondHalfTest, TheGroupsAreComplete) {
  // The returned table is dropped: the call is made for its effect, before the group tables are
  // fetched below.
  BasicInstructionTable();
  // Sub-codes of group $80 from $B0 up; the loop starts at $B0 for this group, so its lower rows
  // are not looked at here.
  const std::set<int> second_half = {0xB0, 0xB1, 0xB4, 0xB5, 0xB6, 0xC0, 0xC1, 0xC4, 0xC5, 0xCF,
                                     0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC,
                                     0xDD, 0xDE, 0xE0, 0xE1, 0xE2, 0xE3, 0xE8, 0xE9, 0xEA, 0xEC,
                                     0xED, 0xEE, 0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7,
                                     0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE};
  const std::set<int> group81 = {
      0x00, 0x01, 0x02, 0x03, 0x04, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D,
      0x0E, 0x10, 0x11, 0x14, 0x16, 0x17, 0x18, 0x19, 0x1B, 0x1D, 0x1E, 0x1F, 0x20,
      0x21, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2F, 0x30, 0x31, 0x32, 0x34,
      0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x44, 0x48, 0x60,
      0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D,
      0x6E, 0x6F, 0x80, 0x8C, 0x8D, 0x8E, 0x8F, 0xB0, 0xB7, 0xB8, 0xB9, 0xD0, 0xD1,
      0xD2, 0xD3, 0xD4, 0xD5, 0xD8, 0xDA, 0xE0, 0xE9, 0xEA, 0xEC, 0xED, 0xF2, 0xF7};
  const std::set<int> debug = {0x00, 0x20, 0x3F, 0x40, 0x80, 0x90, 0x91, 0x92, 0x93, 0xC0, 0xC2};
  // A set swallows duplicates, so a code typed twice in the list above would shrink it unnoticed;
  // the count catches that.
  EXPECT_EQ(group81.size(), 91u);
  struct Group {
    std::uint8_t byte;
    int first;
    // A reference, not a copy: the three sets are locals of the test and outlive the loop.
    const std::set<int>& defined;
  };
  for (const Group& g :
       {Group{0x80, 0xB0, second_half}, Group{0x81, 0x00, group81}, Group{0xE0, 0x00, debug}}) {
    const InstructionTable& table = *GroupInstructionTable(g.byte);
    // The counter is an int because a byte would wrap from $FF to 0 and the loop would not end.
    for (int sub = g.first; sub <= 0xFF; ++sub) {
      // Compares both ways: a listed code without a handler fails, and so does a handler for a
      // code that is not listed. A new row therefore has to be added to its set as well.
      EXPECT_EQ(table[sub] != nullptr, g.defined.count(sub) == 1)
          << std::hex << int{g.byte} << " " << sub;
    }
  }
  // $47 is absent from the set of group $81, so running it must end in the fatal report. The code
  // in the text is the group byte followed by the sub-code, $81 and $47 giving $8147.
  const ScriptOutcome outcome = RunScriptSteps({{0x81, 0x47, {}}});
  EXPECT_TRUE(EndsWith(outcome.fatal_message, "未定義のシステム制御命令 $8147 を検出しました"))
      << outcome.fatal_message;
  EXPECT_TRUE(EndsWith(RunScriptSteps({{0xE0, 0x01, {}}}).fatal_message,
                       "未定義のデバッグ命令 $E001 を検出しました"));
}

// The expected values come from the same functions that describe this machine, so the test holds
// on whatever computer runs it. What it checks is that each row puts the right value at the right
// offset.
TEST_F(ShellSecondHalfTest, MachineAndDesktop) {
  ASSERT_EQ(CreateMainWindow(), 1);
  ASSERT_EQ(InitDirect3D(), 1);
  // Non-zero bytes where the adapter text will go: if the row wrote nothing, the comparison would
  // meet this pattern instead of an empty text.
  PutWords(0x200, {0xEEEEEEEE});
  const ScriptOutcome outcome = RunScriptSteps({{0x81, 0x01, {}},
                                                {0x81, 0x0A, {0x100}},
                                                {0x81, 0x0B, {0x200, 0x300, 0x12345678}},
                                                {0x81, 0x0C, {0x400, 0x500}},
                                                {0x81, 0x0E, {0x600}}});
  // Five instructions but two values: $01 and $0A push a result, while the other three answer
  // through the pointers they are given.
  ASSERT_EQ(outcome.stack.size(), 2u) << outcome.fatal_message;
  EXPECT_EQ(outcome.stack[0], IsJapaneseUi() ? 1u : 0u);
  std::string brand;
  EXPECT_EQ(outcome.stack[1], GetProcessorBrand(brand));
  // A processor may report no brand text; the row then pushes 0 and the text is not compared.
  if (outcome.stack[1] != 0) {
    EXPECT_EQ(TextAt(0x100), brand);
  }
  std::string adapter;
  std::uint32_t version[4];
  GetAdapterDescription(adapter, version);
  EXPECT_EQ(TextAt(0x200), adapter);
  OsVersionInfo os;
  GetOsVersionInfo(os);
  EXPECT_EQ(WordAt(0x400), os.major);
  // Byte offset $0C is the fourth 32-bit word of the block at $400, whose first word is the major
  // version.
  EXPECT_EQ(WordAt(0x40C), os.platform_id);
  EXPECT_EQ(TextAt(0x500), "");
  int width = 0, height = 0;
  GetDisplaySize(1, width, height);
  EXPECT_EQ(WordAt(0x600), static_cast<std::uint32_t>(width));
  EXPECT_EQ(WordAt(0x604), static_cast<std::uint32_t>(height));
  // Without this, a failed size query would pass as 0 equal to 0.
  EXPECT_GT(width, 0);
}

TEST_F(ShellSecondHalfTest, InputClicksKeysAndSentClicks) {
  ASSERT_EQ(CreateMainWindow(), 1);
  // Empties the queue of what creating the window left there, so that the messages read back below
  // stem from the script.
  platform::ClearMessageQueue();
  StoreClickPosition(1, 30, 40);
  platform::SetVirtualKeyDown(65, true);
  platform::SetVirtualKeyDown(0x10, true);  // Shift
  platform::SetPointerClientPosition(GetMainWindow(), 12, 34);
  // $10 stores a value and pushes the one it replaces: for 70 it gives 0 and then the 9 just
  // stored. $1E sends a click and pushes 1 for buttons 2 and 5, but 0 for 3, which posts nothing.
  // $11 and $14 leave nothing on the stack, so nine instructions give seven values.
  const ScriptOutcome outcome = RunScriptSteps({{0x81, 0x07, {0x100, 1}},
                                                {0x81, 0x07, {0x100, 5}},
                                                {0x81, 0x10, {70, 9}},
                                                {0x81, 0x10, {70, 3}},
                                                {0x81, 0x11, {0x200}},
                                                {0x81, 0x14, {1}},
                                                {0x81, 0x1E, {2}},
                                                {0x81, 0x1E, {5}},
                                                {0x81, 0x1E, {3}}});
  EXPECT_EQ(outcome.stack, (Words{1, 0, 0, 9, 1, 1, 0})) << outcome.fatal_message;
  EXPECT_EQ(WordAt(0x100), 30u);
  EXPECT_EQ(WordAt(0x104), 40u);
  // The key table has one byte per virtual key: $80 for the held key 65, 0 for its neighbour 66.
  EXPECT_EQ(GetSaveDataArea()[0x200 + 65], 0x80);
  EXPECT_EQ(GetSaveDataArea()[0x200 + 66], 0);
  // A down and an up message each, at the pointer, with Shift held.
  struct Expected {
    std::uint32_t message;
    std::uint64_t wparam;
  };
  // The low word of wparam holds the state flags: 2 right button, 4 Shift, $20 first extra button.
  // The high word names the extra button, here 1. A down message includes its own button, an up
  // message does not, so the right button gives 2 + 4 = 6 and then 4.
  const Expected expected[] = {{platform::kMsgRightButtonDown, 0x0006},
                               {platform::kMsgRightButtonUp, 0x0004},
                               {platform::kMsgExtraButtonDown, 0x10024},
                               {platform::kMsgExtraButtonUp, 0x10004}};
  std::vector<platform::WindowMessage> posted;
  platform::WindowMessage message;
  while (platform::PeekWindowMessage(message)) {
    // Other messages may be queued too; the range keeps just the mouse button messages.
    if (message.message >= platform::kMsgLeftButtonDown &&
        message.message <= platform::kMsgExtraButtonUp) {
      posted.push_back(message);
    }
  }
  // Has to stop the test, since the loop below indexes four entries.
  ASSERT_EQ(posted.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(posted[i].message, expected[i].message) << i;
    EXPECT_EQ(posted[i].wparam, expected[i].wparam) << i;
    // Client position packed with y in the high word and x in the low word: 34 << 16 | 12 for the
    // pointer at (12, 34).
    EXPECT_EQ(posted[i].lparam, 34 << 16 | 12) << i;
  }
  // The key state is not part of the fixture's members; keys left down here would show up as held
  // in a later test.
  platform::SetVirtualKeyDown(0x10, false);
  platform::SetVirtualKeyDown(65, false);
}

// Until touch and controllers exist, there are no points and no controllers.
TEST_F(ShellSecondHalfTest, TouchAndControllersAreAbsent) {
  // A marker at the address handed to $17, $19 and $1D. It must survive, which shows that with
  // nothing to report these rows leave the caller's memory alone at that word.
  PutWords(0x100, {0xEEEEEEEE});
  const ScriptOutcome outcome = RunScriptSteps({{0x81, 0x16, {513, 10}},
                                                {0x81, 0x16, {512, 10}},
                                                {0x81, 0x17, {0x100, 0x200, 0, 10}},
                                                {0x81, 0x18, {1}},
                                                {0x81, 0x19, {0x100}},
                                                {0x81, 0x1B, {0, 13}},
                                                {0x81, 0x1D, {0x100, 0}}});
  EXPECT_EQ(outcome.stack, (Words{0, 1, 0, 0, 0, 0, 0})) << outcome.fatal_message;
  EXPECT_EQ(WordAt(0x100), 0xEEEEEEEE);
}

TEST_F(ShellSecondHalfTest, ScreenWindowAndPresentationSettings) {
  ASSERT_EQ(CreateMainWindow(), 1);
  ASSERT_EQ(InitDirect3D(), 1);
  // Forces a known setting, because $68 pushes the value it replaces: 0 for the first call, then
  // the 1 which that call stored. The value found here is kept for restoring.
  const std::uint32_t old_pause = SetPauseClockWhenInactive(0);
  // $60 changes an entry of the screen size table and pushes 0 on success: entry 16 is refused
  // with 1, a width of 0 with 2, and entry 15 takes 1024 x 576. $67 reads back the size given to
  // $64.
  const ScriptOutcome outcome = RunScriptSteps({{0x81, 0x60, {16, 800, 600}},
                                                {0x81, 0x60, {15, 0, 600}},
                                                {0x81, 0x60, {15, 1024, 576}},
                                                {0x81, 0x63, {3}},
                                                {0x81, 0x63, {2}},
                                                {0x81, 0x61, {}},
                                                {0x81, 0x62, {2}},
                                                {0x81, 0x64, {700, 500}},
                                                {0x81, 0x67, {0x100}},
                                                {0x81, 0x68, {1}},
                                                {0x81, 0x68, {0}},
                                                {0x81, 0x69, {1}},
                                                {0x81, 0x6C, {100, 100}},
                                                {0x81, 0x6D, {}},
                                                {0x81, 0x6E, {}},
                                                {0x81, 0x6F, {5}},
                                                {0x81, 0x6F, {2}}});
  // Restored before the first ASSERT, which would leave the test on failure and skip anything
  // after it.
  SetPauseClockWhenInactive(old_pause);
  ASSERT_EQ(outcome.stack.size(), 14u) << outcome.fatal_message;
  EXPECT_EQ(Words(outcome.stack.begin(), outcome.stack.begin() + 7), (Words{1, 2, 0, 0, 1, 2, 0}));
  EXPECT_EQ(outcome.stack[7], 0u);  // the old setting
  EXPECT_EQ(outcome.stack[8], 1u);
  EXPECT_EQ(outcome.stack[9], 0u);  // not the screen's aspect ratio
  // The row pushes just the low 16 bits, where Direct3D keeps the major and minor shader version.
  EXPECT_EQ(outcome.stack[10], GetPixelShaderVersion() & 0xFFFF);
  EXPECT_EQ(Words(outcome.stack.begin() + 11, outcome.stack.end()), (Words{1, 0, 1}));
  int width = 0, height = 0;
  GetScreenSizeTableEntry(15, width, height);
  EXPECT_EQ(width, 1024);
  EXPECT_EQ(height, 576);
  EXPECT_EQ(WordAt(0x100), 700u);
  EXPECT_EQ(WordAt(0x104), 500u);
  EXPECT_EQ(GetFullScreenScaling(), 2u);
  // The size table and the window geometry outlive the test, so both are put back to their
  // defaults.
  ResetScreenSizeTable();
  ResetWindowGeometry();
}

TEST_F(ShellSecondHalfTest, ProgramsAreHandedOnAsTheScriptGaveThem) {
  // The texts lie $100 bytes apart, and each is shorter than that, so none overwrites the next.
  // The returned script pointers serve as operands below.
  const std::uint32_t folder = PutText(0x3000, "\\opt\\tools\\");
  const std::uint32_t command = PutText(0x3100, "tool.exe --quiet \"a b\"");
  const std::uint32_t message = PutText(0x3200, "It did not start.");
  const std::uint32_t work = PutText(0x3300, "\\tmp\\");
  const std::uint32_t path = PutText(0x3400, "\\docs\\readme.txt");
  const std::uint32_t game = PutText(0x3500, "Other Game");
  const ScriptOutcome outcome = RunScriptSteps({
      {0x80, 0xE0, {folder, command, message, 1}},
      {0x80, 0xE2, {0, command, 0}},
      {0x81, 0xE0, {0x100, folder, command, work, 0, message, 0}},
      {0x80, 0xE3, {path}},
      {0x80, 0xE8, {0x200}},
      {0x80, 0xEA, {game}},
      {0x80, 0xFC, {path, path, path, path, path}},
      {0x80, 0xFD, {}},
      {0x80, 0xFE, {}},
  });
  EXPECT_EQ(outcome.stack, (Words{1, 1, 1, 0, 0, 1, 1})) << outcome.fatal_message;
  // Three of the nine instructions start a program through the services. References into this list
  // follow, so the test must stop if the count is wrong.
  ASSERT_EQ(services_.started.size(), 3u);
  const ExternalProgramStart& run = services_.started[0];
  EXPECT_EQ(run.folder, "\\opt\\tools\\");
  EXPECT_EQ(run.command_line, "tool.exe --quiet \"a b\"");
  // A script pointer of 0 reaches the services as an absent value, not as an empty text; $E0 has
  // no operand for a working folder at all.
  EXPECT_EQ(run.working_folder, std::nullopt);
  EXPECT_EQ(run.error_text, "It did not start.");
  EXPECT_TRUE(run.show && run.hide_main_window && run.wait && run.retry_question);
  EXPECT_FALSE(run.wait_for_uninstaller);
  const ExternalProgramStart& uninstaller = services_.started[1];
  EXPECT_EQ(uninstaller.folder, std::nullopt);
  EXPECT_TRUE(uninstaller.hide_main_window && uninstaller.wait && uninstaller.wait_for_uninstaller);
  EXPECT_FALSE(uninstaller.retry_question);
  const ExternalProgramStart& chosen = services_.started[2];
  EXPECT_EQ(chosen.working_folder, "\\tmp\\");
  EXPECT_FALSE(chosen.show);
  EXPECT_FALSE(chosen.hide_main_window);
  // 42 is what the recording services store as exit code; it arrives at the address given as the
  // first operand of $81E0.
  EXPECT_EQ(WordAt(0x100), 42u);  // the exit code
  EXPECT_EQ(TextAt(0x200), GetGameId());
  EXPECT_EQ(GetUninstallerMutexName(), "Uninstaller for Other Game is executing.");
}

TEST_F(ShellSecondHalfTest, AProgramForTheExitQuitsTheEngine) {
  ASSERT_EQ(CreateMainWindow(), 1);
  const std::uint32_t command = PutText(0x3100, "update.exe now");
  // A null command line is a fatal error, and it must be raised before any exit program is
  // recorded.
  const ScriptOutcome missing = RunScriptSteps({{0x80, 0xE1, {0, 0, 0}}});
  EXPECT_TRUE(
      EndsWith(missing.fatal_message, "外部プログラムのファイル名にNULLポインタが指定されました"))
      << missing.fatal_message;
  EXPECT_FALSE(TakeExitProgram());

  // With a command the row records the program, closes the main window and ends with the quit
  // result. The null folder becomes an empty text here, unlike in the rows that start a program at
  // once.
  const ScriptOutcome outcome = RunScriptSteps({{0x80, 0xE1, {0, command, 0}}});
  EXPECT_EQ(outcome.result, kHandlerQuit);
  EXPECT_EQ(GetMainWindow(), 0u);
  const std::optional<ExitProgram> program = TakeExitProgram();
  ASSERT_TRUE(program);
  EXPECT_EQ(program->folder, "");
  EXPECT_EQ(program->command_line, "update.exe now");
}

// Click targets with and without objects and key-focus entries, merged by key.
class ObjectsForTest : public ClickableObjects {
 public:
  // Object 1 is shown and has type 2; any other handle is hidden and has type 3. The list prints
  // these types as Sprite and Window, and marks the hidden object with <無効>.
  bool IsShown(DisplayObjectHandle object) override { return object == 1; }
  TargetRect Rectangle(DisplayObjectHandle object) override {
    return object == 1 ? TargetRect{10, 20, 110, 70} : TargetRect{0, 0, 5, 5};
  }
  std::uint32_t SortKey(DisplayObjectHandle object) override {
    return object == 1 ? 0x00300000 : 0x00050000;
  }
  bool HitTest(DisplayObjectHandle, std::int32_t, std::int32_t) override { return true; }
  std::optional<std::uint32_t> ObjectType(DisplayObjectHandle object) override {
    return object == 1 ? 2u : 3u;
  }
};

TEST_F(ShellSecondHalfTest, DebugListsShowInTheListDialog) {
  std::vector<std::string> shown;
  // Replaces the dialog by one that joins title, prompt and items with bars and returns as if
  // nothing had been chosen.
  SetListSelectionDialog(
      [&shown](std::string_view title, std::string_view prompt, std::string_view items) {
        shown.push_back(std::string(title) + "|" + std::string(prompt) + "|" + std::string(items));
        return std::nullopt;
      });
  ObjectsForTest objects;
  SetClickableObjects(&objects);
  InitInput();  // one whole-screen target and one key entry, both priority 1
  AddObjectClickTarget(1);
  AddObjectClickTarget(2);
  AddKeyTarget(0x00300000);  // the same key as a click target: written once
  AddKeyTarget(0x00100000);
  AddClickTarget(0x00200000);
  RunScriptSteps({{0xE0, 0x40, {}}});
  // The object is a local of this test, so its registration is withdrawn once the list has been
  // made.
  SetClickableObjects(nullptr);
  ASSERT_EQ(shown.size(), 1u);
  // Four click targets and three key entries share two keys, which leaves five lines, sorted from
  // the highest key down whatever the order of adding. The size in brackets is right minus left by
  // bottom minus top: 110 - 10 = 100 and 70 - 20 = 50.
  EXPECT_EQ(shown[0], GetEngineTitle() + "|入力フォーカス一覧|" +
                          "$00300000 : Sprite [ 10, 20 - 110, 70 (100x50) ] \n"
                          "$00200000\n"
                          "$00100000\n"
                          "$00050000 : Window [ 0, 0 - 5, 5 (5x5) ] <無効> \n"
                          "$00000001\n");

  // The programs of the thread, the first loaded first; a line is cut to 63 bytes.
  tools::ScriptAssembler a;
  a.EmitGroup(0xE0, 0x80);
  a.Emit("ret");
  CThread head(nullptr, 0, 0, 0, false, 0);
  CThread* thread = CreateScriptThread(&head, 64, 0x10000, 0x1000);
  thread->AppendProgram(tools::MakeProgramImage(a.Finish()), "main");
  // The return value is the program's place in the thread's code, which the list prints after the
  // name; the first program sits at 0.
  const std::uint32_t second =
      thread->AppendProgram(tools::MakeProgramImage(a.Finish()), std::string(80, 'n'));
  RunThreadInstructions(*thread, 100);
  // Read before the threads behind the head are deleted, as the pointer must not be used
  // afterwards.
  const std::uint32_t id = thread->GetId();
  head.DeleteFollowingThreads();
  ASSERT_EQ(shown.size(), 2u);
  char second_line[64];
  // The 80 letters alone overfill the buffer, so snprintf keeps 63 of them and a NUL. The
  // separator, the address and the newline are all cut off, and the expected line ends without a
  // line break.
  std::snprintf(second_line, sizeof second_line, "%s - $%06X\n", std::string(80, 'n').c_str(),
                second);
  EXPECT_EQ(shown[1], GetEngineTitle() + "|Thread [ " + std::to_string(id) + " ]|" +
                          "main - $000000\n" + second_line);
}

}  // namespace
}  // namespace kve
