// The shell's rows of the system-control group $80 (machine, input, window and screen), run by
// the interpreter in a headless shell, and the whole first half of the group as the engine
// registers it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "foundation/files/engine_folders.h"
#include "foundation/files/file_service_host.h"
#include "foundation/saves/save_data_area.h"
#include "foundation/saves/save_file_hooks.h"
#include "foundation/threads/main_thread.h"
#include "interpreter/run/main_loop_services.h"
#include "interpreter/run/procedure_services.h"
#include "interpreter/run/script_exit.h"
#include "interpreter/services/service_hooks.h"
#include "interpreter/vm/group_dispatch.h"
#include "interpreter/vm/vm_thread.h"
#include "platform/dialogs/message_box.h"
#include "platform/window/key_state.h"
#include "platform/window/window.h"
#include "shell/cursor_shapes.h"
#include "shell/display_device.h"
#include "shell/engine_file_services.h"
#include "shell/frame_presentation.h"
#include "shell/instructions/shell_instructions.h"
#include "shell/main_window.h"
#include "shell/message_boxes.h"
#include "shell/script_connections.h"
#include "shell/startup_state.h"
#include "shell/system_info.h"
#include "shell/virtual_buttons.h"
#include "tests/shell/shell_test_support.h"
#include "tests/support/temp_folder.h"
#include "tools/script_assembler.h"

namespace kve {
namespace {

using Words = std::vector<std::uint32_t>;

using testing::EndsWith;
using testing::PutText;
using testing::PutWords;
using testing::WordAt;
using Outcome = testing::ScriptOutcome;

// Each $80 sub-opcode with the values it pops, pushed in order.
using Steps = std::vector<std::pair<std::uint8_t, std::vector<std::int64_t>>>;

Outcome RunSteps(const Steps& steps) {
  std::vector<testing::ScriptStep> group_steps;
  for (const auto& [sub, pushed] : steps) group_steps.push_back({0x80, sub, pushed});
  return testing::RunScriptSteps(group_steps);
}

using ShellRowsTest = testing::ShellRowsTest;

// Of $8000-$80AF exactly the rows of the two tables are defined, and the others keep the
// undefined-instruction message.
TEST_F(ShellRowsTest, FirstHalfOfTheGroupIsComplete) {
  BasicInstructionTable();
  const std::set<std::uint8_t> undefined = {
      0x22, 0x23, 0x2E, 0x42, 0x43, 0x4D, 0x4E, 0x4F, 0x51, 0x55, 0x56, 0x57, 0x5B, 0x72,
      0x73, 0x75, 0x76, 0x77, 0x7C, 0x7D, 0x7E, 0x7F, 0x86, 0x87, 0x8C, 0x8D, 0x8E, 0x8F,
      0x92, 0x93, 0x9B, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xAA, 0xAB, 0xAD, 0xAE};
  const InstructionTable& group = *GroupInstructionTable(0x80);
  int defined = 0;
  for (int sub = 0; sub <= 0xAF; ++sub) {
    const bool expected = undefined.count(static_cast<std::uint8_t>(sub)) == 0;
    EXPECT_EQ(group[sub] != nullptr, expected) << std::hex << sub;
    defined += group[sub] != nullptr;
  }
  EXPECT_EQ(defined, 61 + 74);
  const Outcome outcome = RunSteps({{0x22, {}}});
  EXPECT_TRUE(EndsWith(outcome.fatal_message, "未定義のシステム制御命令 $8022 を検出しました"))
      << outcome.fatal_message;
}

TEST_F(ShellRowsTest, MachineFacts) {
  ASSERT_EQ(CreateMainWindow(), 1);
  ProcessorInfo info;
  for (std::uint32_t i = 0; i < kProcessorInfoCount; ++i) info.table[i] = 10 + i;
  info.logical_per_core = 2;
  SetProcessorInfoForTesting(info);
  const Outcome outcome = RunSteps(
      {{0x0A, {0x100}}, {0x0E, {}}, {0x0F, {}}, {0x06, {1}}, {0x07, {0x200, 0}}, {0x06, {0}}});
  EXPECT_EQ(outcome.stack, (Words{0, 0})) << outcome.fatal_message;
  for (std::uint32_t i = 0; i < kProcessorInfoCount; ++i) EXPECT_EQ(WordAt(0x100 + 4 * i), 10 + i);
  EXPECT_EQ(WordAt(0x100 + 40), 2u);
  EXPECT_EQ(WordAt(0x100 + 60), 0u);
  EXPECT_EQ(WordAt(0x200), 0u);  // no frame counted yet
}

TEST_F(ShellRowsTest, ScreenModeChecksItsArguments) {
  struct Case {
    std::vector<std::int64_t> pushed;  // size, pixel mode, display
    std::string message;
  };
  const Case cases[] = {
      {{20, 2, 0}, "無効なピクセルモードが設定されました"},  // the pixel mode first
      {{16, 1, 0}, "無効なスクリーンサイズが設定されました"},
      {{0, 5, 1}, "無効なピクセルモードが設定されました"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = RunSteps({{0x60, c.pushed}});
    EXPECT_TRUE(EndsWith(outcome.fatal_message, c.message)) << outcome.fatal_message;
  }
  ASSERT_EQ(CreateMainWindow(), 1);
  ASSERT_EQ(InitDirect3D(), 1);
  const Outcome outcome = RunSteps({{0x60, {1, 1, 0}}, {0x61, {}}, {0x6F, {}}});
  EXPECT_TRUE(outcome.fatal_message.empty()) << outcome.fatal_message;
  ASSERT_EQ(outcome.stack.size(), 2u);
  EXPECT_EQ(outcome.stack[0], 0u);  // window mode
  EXPECT_EQ(outcome.stack[1], IsDisplayAspectDifferent());
  EXPECT_EQ(GetScreenSizeIndexSetting(), 1u);
  int width = 0, height = 0;
  platform::GetClientSize(GetMainWindow(), width, height);
  EXPECT_EQ(width, 640);  // the table's second size
  EXPECT_EQ(height, 480);

  // The scan-line option is applied with the same screen mode.
  EXPECT_TRUE(RunSteps({{0x6E, {0}}}).fatal_message.empty());
  EXPECT_EQ(GetWaitForScanLine(), 0u);
  EXPECT_EQ(GetScreenSizeIndexSetting(), 1u);
}

TEST_F(ShellRowsTest, ShowHideMinimiseTitleCursorAndClose) {
  ASSERT_EQ(CreateMainWindow(), 1);
  OnVirtualButtonDown(38);
  const std::uint32_t title = PutText(0x100, "My Game");
  Outcome outcome = RunSteps({{0x64, {1}}, {0x66, {title}}, {0x67, {4}}, {0x68, {0}}});
  EXPECT_TRUE(outcome.fatal_message.empty()) << outcome.fatal_message;
  EXPECT_EQ(IsMainWindowShown(), 1u);
  EXPECT_TRUE(platform::IsWindowShown(GetMainWindow()));
  EXPECT_EQ(GetVirtualButton(38).presses, 0u);  // cleared
  EXPECT_EQ(GetWindowTitle(), "My Game");
  EXPECT_EQ(GetCursorShape(), 4u);
  EXPECT_EQ(IsCloseEnabled(), 0u);

  outcome = RunSteps({{0x65, {}}, {0x0E, {}}, {0x64, {0}}, {0x69, {}}});
  EXPECT_EQ(outcome.stack, Words{1});
  EXPECT_EQ(IsMinimisedByScript(), 1u);
  EXPECT_EQ(IsMainWindowShown(), 0u);
  EXPECT_FALSE(platform::IsWindowShown(GetMainWindow()));
  platform::WindowMessage message;
  bool close_posted = false;
  while (platform::PeekWindowMessage(message))
    close_posted |= message.message == platform::kMsgClose;
  EXPECT_TRUE(close_posted);

  outcome = RunSteps({{0x67, {5}}});
  EXPECT_TRUE(EndsWith(outcome.fatal_message, "指定されたマウスカーソル形状番号 [ 5 ] は無効です"))
      << outcome.fatal_message;

  // Without a window the title is not taken.
  DestroyMainWindow();
  RunSteps({{0x66, {PutText(0x200, "Other")}}});
  EXPECT_EQ(GetWindowTitle(), "My Game");
}

TEST_F(ShellRowsTest, DisplayStyleKeysAndDroppedFiles) {
  Outcome outcome = RunSteps({{0x62, {1, PutWords(0x100, {13, 122, 0})}}});
  EXPECT_TRUE(outcome.fatal_message.empty());
  EXPECT_TRUE(IsDisplayStyleChangeKey(122));
  EXPECT_FALSE(IsDisplayStyleChangeKey(65));
  Words sixteen(16, 65);
  sixteen.push_back(0);
  outcome = RunSteps({{0x62, {1, PutWords(0x100, sixteen)}}});
  EXPECT_TRUE(EndsWith(outcome.fatal_message,
                       "ディスプレイスタイルチェンジの対象として指定されたキーの配列が長過ぎます"));
  // Until the file-drop store exists, nothing is dropped.
  outcome = RunSteps({{0x6C, {1}}, {0x6D, {0x200}}});
  EXPECT_EQ(outcome.stack, Words{0});
}

// Priority keys (p << 16 | 0xFFFF) with their targets, press counts and key assignments.
TEST_F(ShellRowsTest, InputRows) {
  InitInput();
  platform::SetVirtualKeyDown(65, true);
  OnVirtualButtonDown(65);
  OnVirtualButtonUp(65);
  OnVirtualButtonDown(66);
  const std::uint32_t keys = PutWords(0x100, {65, 66, 67, 0});
  Outcome outcome = RunSteps({{0x11, {65}}, {0x11, {66}}, {0x12, {keys}}, {0x13, {}}});
  EXPECT_EQ(outcome.stack, (Words{IsMainWindowActive() ? 1u : 0u, 0, 2, GetInputEventCount()}));

  // While priority 5 holds the key focus, priority 4 reads nothing and keeps the press unread.
  const std::uint32_t four = 4 << 16 | 0xFFFF;
  outcome = RunSteps({{0x18, {5}}, {0x1D, {4, 66}}, {0x1D, {5, 66}}, {0x1D, {5, 66}}});
  EXPECT_EQ(outcome.stack, (Words{0, 1, 0}));
  EXPECT_EQ(HasKeyFocus(four), 0u);
  outcome = RunSteps({{0x19, {5}}});
  EXPECT_EQ(HasKeyFocus(four), 1u);
  OnVirtualButtonUp(66);
  OnVirtualButtonDown(66);
  EXPECT_EQ(RunSteps({{0x1D, {4, 66}}}).stack, Words{1});

  // Key assignments: an action that takes none, and a list of sixteen keys.
  outcome = RunSteps({{0x1B, {0x10000, keys}}});  // the digit keys are fixed
  EXPECT_TRUE(
      EndsWith(outcome.fatal_message, "無効なスタンダードキー [ $00010000 ] が指定されました"))
      << outcome.fatal_message;
  Words sixteen(16, 65);
  sixteen.push_back(0);
  outcome = RunSteps({{0x1B, {0x100, PutWords(0x200, sixteen)}}});
  EXPECT_TRUE(EndsWith(outcome.fatal_message,
                       "指定されたキー配列は長過ぎます\n\nキー配列の長さは [ 15 ] "
                       "エレメント以内でなければなりません"))
      << outcome.fatal_message;
  outcome = RunSteps({{0x1B, {0x100, PutWords(0x300, {70, 71, 0})}}});
  EXPECT_TRUE(outcome.fatal_message.empty()) << outcome.fatal_message;
  EXPECT_EQ(GetKeyAssignment(0x100), (Words{70, 71}));

  // Switches.
  outcome = RunSteps({{0x14, {0}}, {0x15, {1}}, {0x17, {}}, {0x1E, {1}}, {0x10, {0}}});
  EXPECT_EQ(IsRightButtonAsLeft(), 1u);
  EXPECT_EQ(IsInputEnabled(), 0u);
  platform::SetVirtualKeyDown(65, false);
}

// With the engine's connections a thread that waits for a window message resumes when the main
// window receives it, with its two parameters.
TEST_F(ShellRowsTest, WaitForAWindowMessageEndsWhenItArrives) {
  ConnectScriptServices();
  ASSERT_EQ(CreateMainWindow(), 1);
  tools::ScriptAssembler a;
  a.Emit("push_i32", {std::int64_t{0x8001}});
  a.EmitGroup(0x80, 0x54);
  CThread head(nullptr, 0, 0, 0, false, 0);
  CThread* thread = CreateScriptThread(&head, 64, 0x1000, 0x1000);
  thread->AppendProgram(tools::MakeProgramImage(a.Finish()), "main");
  EXPECT_EQ(RunThreadInstructions(*thread, 100), kHandlerReexamine);
  EXPECT_EQ(thread->PollProcedure(false), 0);
  platform::PostWindowMessage(GetMainWindow(), 0x8001, 5, 6);
  PumpMessages();
  EXPECT_EQ(thread->PollProcedure(false), 1);
  EXPECT_EQ(thread->Pop(), 6u);
  EXPECT_EQ(thread->Pop(), 5u);
  head.DeleteFollowingThreads();
  GetProcedureServices() = {};
  GetMainLoopServices() = {};
  SetSaveFileHooks({});
}

// In the engine the file instructions ask the user through its boxes: a missing file of the data
// folder is waited for until it appears or the user gives up, and a data file that is missing
// without installation media ends the script.
TEST_F(ShellRowsTest, FileInstructionsAskTheUser) {
  InstallEngineFileServiceHost();
  SetMainThread();  // only the main thread asks
  testing::TempFolder folder;
  SetDataFolder(folder.EnginePath().c_str());
  const std::uint32_t name = PutText(0x100, "needed.dat");
  const std::uint32_t caption = PutText(0x140, "Disc");
  const std::uint32_t text = PutText(0x180, "Insert the disc.");
  std::vector<platform::MessageBoxRequest> asked;
  std::vector<int> answers = {kBoxAnswerCancel, kBoxAnswerNo, kBoxAnswerCancel, kBoxAnswerYes};
  platform::SetMessageBoxResponder([&](const platform::MessageBoxRequest& request) {
    asked.push_back(request);
    const int answer = answers.empty() ? kBoxAnswerOk : answers.front();
    if (!answers.empty()) answers.erase(answers.begin());
    return answer;
  });
  // Cancel, No (look again), Cancel, Yes (give up).
  Outcome outcome = RunSteps({{0x3C, {name, caption, text}}});
  EXPECT_EQ(outcome.stack, Words{0});
  ASSERT_EQ(asked.size(), 4u);
  EXPECT_EQ(asked[0].caption, "Disc");
  EXPECT_EQ(asked[0].text, "Insert the disc.");
  EXPECT_EQ(asked[1].buttons[asked[1].default_button].id, kBoxAnswerNo);

  // OK once the file is there.
  platform::SetMessageBoxResponder([&](const platform::MessageBoxRequest&) {
    folder.Write("needed.dat", "x");
    return kBoxAnswerOk;
  });
  EXPECT_EQ(RunSteps({{0x3C, {name, caption, text}}}).stack, Words{1});

  outcome = RunSteps({{0x30, {0x400, 0, PutText(0x200, "absent.dat")}}});
  EXPECT_TRUE(EndsWith(outcome.fatal_message, "指定されたファイル [ absent.dat ] は存在しません"))
      << outcome.fatal_message;
  SetFileServiceHost(nullptr);
  ResetEngineFolders();
}

}  // namespace
}  // namespace kve
