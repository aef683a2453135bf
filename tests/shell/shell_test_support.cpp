/*
 * Provides what the shell tests share: fixtures that put the engine's global state into a known
 * condition, a runner for short scripts, and helpers that place data in the save data area.
 * ShellTest prepares the environment and the services, and ShellRowsTest adds the instruction
 * tables, work buffers and input state that scripts need. The runner assembles steps into a
 * program, runs it on a thread of its own and returns the result, the fatal message and the
 * remaining stack.
 */
#include "tests/shell/shell_test_support.h"

#include <sys/stat.h>

#include <cstring>

#include "foundation/saves/save_data_area.h"
#include "foundation/threads/main_thread.h"
#include "interpreter/run/script_exit.h"
#include "interpreter/services/instruction_services.h"
#include "interpreter/services/service_hooks.h"
#include "interpreter/vm/group_dispatch.h"
#include "interpreter/vm/instruction_table.h"
#include "interpreter/vm/vm_thread.h"
#include "platform/dialogs/message_box.h"
#include "platform/window/key_state.h"
#include "platform/window/window.h"
#include "shell/display_device.h"
#include "shell/frame_presentation.h"
#include "shell/instructions/shell_instructions.h"
#include "shell/main_window.h"
#include "shell/message_boxes.h"
#include "shell/startup_state.h"
#include "shell/virtual_buttons.h"
#include "tools/script_assembler.h"

namespace kve::testing {

// Each step pushes its numbers and then calls one group instruction; a final ret ends the program.
// A fatal script exit is caught, so the caller gets an outcome either way, with the message noted
// by the handler.
ScriptOutcome RunScriptSteps(const std::vector<ScriptStep>& steps) {
  tools::ScriptAssembler a;
  for (const ScriptStep& step : steps) {
    for (std::int64_t v : step.pushed) {
      // The casts go through 32 unsigned bits, so 0xFFFFFFFF is pushed as -1.
      a.Emit("push_i32", {std::int64_t{static_cast<std::int32_t>(static_cast<std::uint32_t>(v))}});
    }
    a.EmitGroup(step.group, step.sub);
  }
  a.Emit("ret");
  CThread head(nullptr, 0, 0, 0, false, 0);
  CThread* thread = CreateScriptThread(&head, 256, 0x10000, 0x1000);
  thread->AppendProgram(tools::MakeProgramImage(a.Finish()), "main");
  ScriptOutcome outcome;
  SetMessageBoxHandler(
      [&outcome](std::string_view text, std::string_view caption, std::uint32_t flags) {
        outcome.fatal_message = text;
        return ShowEngineMessageBox(text, caption, flags);
      });
  try {
    outcome.result = RunThreadInstructions(*thread, 100000);
  } catch (const FatalScriptExit&) {
  }
  // The handler above refers to the local outcome, so the normal one must be back before this
  // function returns.
  InstallEngineMessageBoxes();
  outcome.stack.resize(thread->GetEvaluationIndex());
  // The top of the stack comes off first, so filling from the back leaves the values in the order
  // they were pushed.
  for (std::size_t i = outcome.stack.size(); i > 0; --i) outcome.stack[i - 1] = thread->Pop();
  head.DeleteFollowingThreads();
  return outcome;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Copies the terminating zero too and returns the offset, ready to be pushed as an argument. The
// bounds are not checked: the area must be allocated and have room for size + 1 bytes.
std::uint32_t PutText(std::uint32_t offset, const std::string& text) {
  std::memcpy(GetSaveDataArea().data() + offset, text.c_str(), text.size() + 1);
  return offset;
}

std::uint32_t PutWords(std::uint32_t offset, const std::vector<std::uint32_t>& words) {
  std::memcpy(GetSaveDataArea().data() + offset, words.data(), words.size() * 4);
  return offset;
}

std::uint32_t WordAt(std::uint32_t offset) {
  std::uint32_t word;
  std::memcpy(&word, GetSaveDataArea().data() + offset, 4);
  return word;
}

void ShellTest::SetUp() {
  // The test's thread plays the engine's main thread.
  SetMainThread();
  // A runtime directory must be accessible to its owner alone. This and the driver variables are
  // set before any test starts the video system.
  chmod(runtime_.path().c_str(), 0700);
  environment_.Set("XDG_RUNTIME_DIR", runtime_.path().string());
  environment_.Set("SDL_VIDEODRIVER", "offscreen");
  environment_.Set("SDL_AUDIODRIVER", "dummy");
  ResetStartupState();
  ResetMainWindowState();
  platform::ClearMessageQueue();
  platform::SetMessageBoxesScripted(true);
  InstallEngineMessageBoxes();
  SetShellServices(&services_);
}

void ShellTest::TearDown() {
  // The window state is reset while the video system still runs; the queue is cleared after both,
  // so nothing they post reaches the next test.
  ResetMainWindowState();
  platform::QuitVideo();
  platform::ClearMessageQueue();
  platform::SetMessageBoxResponder(nullptr);
  SetShellServices(nullptr);
  SetEngineSubsystems(nullptr);
  SetMainLoopEntry(nullptr);
  ResetStartupState();
}

void ShellRowsTest::SetUp() {
  ShellTest::SetUp();
  RegisterShellSystemInstructions(*GroupInstructionTable(0x80), *GroupInstructionTable(0x81),
                                  *GroupInstructionTable(0xE0));
  // The work buffers outlive a single test, so they are allocated only when the area is still
  // empty. Text or words left there by an earlier test may therefore remain.
  if (GetSaveDataArea().empty()) AllocateWorkBuffers();
  ResetInputState();
  platform::ReleaseAllVirtualKeys();
}

void ShellRowsTest::TearDown() {
  ResetInputState();
  platform::ReleaseAllVirtualKeys();
  SetListSelectionDialog(nullptr);
  ReleaseDirect3D();
  ResetFramePresentation();
  ShellTest::TearDown();
}

}  // namespace kve::testing
