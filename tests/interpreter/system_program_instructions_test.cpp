// Script plug-in libraries through their instructions ($80EC-$80EE), and the installation
// script's instructions ($80F0-$80FB, $813A, $81F2, $81F7) against a stand-in for the installer
// and without one.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "foundation/files/drive_services.h"
#include "interpreter/services/installer_services.h"
#include "interpreter/services/script_plugins.h"
#include "interpreter/services/service_hooks.h"
#include "platform/files/path.h"
#include "tests/interpreter/program_runner.h"
#include "tests/interpreter/system_test_support.h"
#include "tests/support/build_paths.h"

namespace kve {
namespace {

using testing::PutText;
using testing::PutWords;
using testing::RunProgram;
using testing::SaveData;
using testing::System;
using testing::System81;
using testing::TextAt;
using testing::WordAt;
using Words = std::vector<std::uint32_t>;

// Points the data folder at the directory of the test plug-ins, so that scripts can load them by
// bare file name. Both the folder source and the loaded plug-ins are shared state that the
// destructor has to undo.
class PluginInstructionsTest : public ::testing::Test {
 protected:
  PluginInstructionsTest() {
    testing::ClearSaveData();
    // The source ignores its argument and gives the same folder for every request, converted from
    // the host's path form to the engine's.
    SetDataFolderSource(
        [](std::uint32_t) { return platform::PosixToEngineFolder(KVE_TEST_PLUGIN_DIR); });
  }
  ~PluginInstructionsTest() override {
    UnloadAllScriptPlugins();
    SetDataFolderSource(nullptr);
  }
};

TEST_F(PluginInstructionsTest, LoadCallWithPointersAndFree) {
  const std::uint32_t name = PutText(0x3000, KVE_TEST_PLUGIN_NAME);
  const std::uint32_t without = PutText(0x3100, KVE_TEST_PLUGIN_WITHOUT_CALL_NAME);
  const std::uint32_t missing = PutText(0x3200, "missing.so");
  // The targets of the two pointer calls: the word at 0x400 is overwritten with 77, the word at
  // 0x404 is only read.
  PutWords(0x400, {0xDEADBEEF, 0xFEEDF00D});
  constexpr std::int64_t kLow = 0x0000FFFF;   // a is a pointer
  constexpr std::int64_t kHigh = 0xFFFF0000;  // b is a pointer
  const auto outcome = RunProgram([&](auto& s) {
    // All three loads name 0x100 for the id. The two failures push 1 (no such file) and 2 (no call
    // function) and use up no id, so the plug-in that loads after them still gets id 1.
    System(s, 0xEC, {0x100, missing});
    System(s, 0xEC, {0x100, without});
    System(s, 0xEC, {0x100, name});                   // id to 0x100
    System(s, 0xEE, {0x200, 99, 0, 1, 2, 0});         // no such plug-in
    // The operands are the address for the result, the plug-in's id, the function number, a, b and
    // the pointer mask. Here -5 + 12 gives the 7 expected at 0x204.
    System(s, 0xEE, {0x204, 1, 0, -5, 12, 0});        // plain values, sign-extended: 7
    System(s, 0xEE, {0x208, 1, 3, 0, 0, 0});          // 0x100000000: 4, low word 0
    // The mask decides how a value is passed: with kLow, a = 0x400 becomes the host address of
    // that save-data word, while b stays the plain number 77.
    System(s, 0xEE, {0x20C, 1, 2, 0x400, 77, kLow});  // writes 77 at the host address of a
    System(s, 0xEE, {0x210, 1, 4, 0, 0x404, kHigh});  // reads the word at b
    // The first free pushes 0. The second pushes 3, the same answer as the call with the unknown
    // id 99.
    System(s, 0xED, {1});
    System(s, 0xED, {1});
  });
  // A completed call pushes 4 whatever the plug-in returned; the returned value is found only at
  // the result address, as 7, 0, 5 and 0xFEEDF00D.
  EXPECT_EQ(outcome.stack, (Words{1, 2, 0, 3, 4, 4, 4, 4, 0, 3})) << outcome.fatal_message;
  EXPECT_EQ(WordAt(0x100), 1u);
  EXPECT_EQ(WordAt(0x204), 7u);
  EXPECT_EQ(WordAt(0x208), 0u);
  EXPECT_EQ(WordAt(0x400), 77u);
  EXPECT_EQ(WordAt(0x20C), 5u);
  EXPECT_EQ(WordAt(0x210), 0xFEEDF00Du);
}

// Records what the installer is asked and answers as scripted.
class InstallerForTest : public InstallerServices {
 public:
  // The instructions reach the installer through this registered pointer, so the object must live
  // as long as the programs that use it. Only one can be registered at a time, and destroying it
  // leaves no installer at all.
  InstallerForTest() { SetInstallerServices(this); }
  ~InstallerForTest() override { SetInstallerServices(nullptr); }

  std::int32_t ShowInstallFolderDialog(InstallFolderChoice& choice,
                                       const std::optional<std::string>& initial,
                                       std::uint32_t programs, std::uint32_t desktop,
                                       const std::optional<std::string>& sub_folder,
                                       const std::optional<std::string>& next) override {
    // An absent text is recorded as "-", which keeps it apart from a text that is present but
    // empty.
    calls.push_back("folder " + initial.value_or("-") + " " + std::to_string(programs) + " " +
                    std::to_string(desktop) + " " + sub_folder.value_or("-") + " " +
                    next.value_or("-"));
    // The two flags answer 1 and 0 where the test passes in 0 and 1, so outputs that merely
    // repeated the inputs would be noticed.
    choice = {"\\games\\chosen\\", 1, 0};
    return 1;
  }
  std::int32_t RunInstaller(const InstallationRequest& r) override {
    request = r;
    return 1;
  }
  std::int32_t StartInstallation(CThread&, const InstallationRequest& r) override {
    request = r;
    // 0 means that the installation started and the script's thread has to wait; another value is
    // a refusal, which goes on the stack.
    return start_result;
  }
  std::int32_t CreateShortcut(const std::optional<std::string>& group,
                              const std::optional<std::string>& link,
                              const std::optional<std::string>& target,
                              const std::optional<std::string>& arguments) override {
    calls.push_back("shortcut " + group.value_or("-") + " " + link.value_or("-") + " " +
                    target.value_or("-") + " " + arguments.value_or("-"));
    return 1;
  }

  std::vector<std::string> calls;
  // Holds only the latest request: both the direct and the procedure form overwrite it.
  InstallationRequest request;
  std::int32_t start_result = 0;
};

TEST(InstallationInstructionsTest, ArgumentsReachTheInstallerInOrder) {
  testing::ClearSaveData();
  InstallerForTest installer;
  const std::uint32_t folder = PutText(0x3000, "\\games\\");
  const std::uint32_t sub = PutText(0x3010, "Game");
  const std::uint32_t part_a = PutText(0x3020, "a.arc");
  const std::uint32_t part_b = PutText(0x3030, "b.arc");
  const std::uint32_t save = PutText(0x3040, "save");
  const std::uint32_t disc1 = PutText(0x3050, "disc1.txt");
  const std::uint32_t prompt1 = PutText(0x3060, "Insert disc 1");
  const std::uint32_t company = PutText(0x3070, "Maker");
  const std::uint32_t product = PutText(0x3080, "Product");
  // Lists of names end with a 0 word, which must not turn up as an entry: the part list below has
  // three words but yields two names.
  PutWords(0x3100, {save, 0});            // folder names
  PutWords(0x3110, {part_a, part_b, 0});  // part names
  PutWords(0x3120, {2});                  // parts on the one disc
  PutWords(0x3130, {disc1});
  PutWords(0x3140, {prompt1});
  // One operand list serves both forms of the installation instruction. A 0 in the place of a text
  // pointer, as for the slot format, must arrive as an absent text and not as an empty one.
  const std::vector<std::int64_t> request = {folder, 0x3100,  0x3110,  1, 0x3120, 0x3130, 0x3140, 3,
                                             0,      company, product, 0, 0,      1};
  const auto outcome = RunProgram([&](auto& s) {
    System(s, 0xF0, {0x200, 0x300, 0x304, folder, 0, 1, sub, 0});
    System(s, 0xF2, request);
    // Both shortcut rows end in the same CreateShortcut call. This one has no fourth operand, so
    // its arguments arrive as absent and are recorded as "-"; the $81 row passes "save".
    System(s, 0xF7, {sub, part_a, folder});
    System81(s, 0xF7, {sub, part_a, folder, save});
  });
  EXPECT_EQ(outcome.stack, (Words{1, 1, 1, 1})) << outcome.fatal_message;
  EXPECT_EQ(installer.calls, (std::vector<std::string>{"folder \\games\\ 0 1 Game -",
                                                       "shortcut Game a.arc \\games\\ -",
                                                       "shortcut Game a.arc \\games\\ save"}));
  EXPECT_EQ(TextAt(0x200), "\\games\\chosen\\");
  EXPECT_EQ(WordAt(0x300), 1u);
  EXPECT_EQ(WordAt(0x304), 0u);
  const InstallationRequest& r = installer.request;
  EXPECT_EQ(r.target_folder, "\\games\\");
  EXPECT_EQ(r.folder_names, std::vector<std::string>{"save"});
  EXPECT_EQ(r.part_names, (std::vector<std::string>{"a.arc", "b.arc"}));
  EXPECT_EQ(r.disc_part_counts, Words{2});
  EXPECT_EQ(r.disc_markers, std::vector<std::optional<std::string>>{"disc1.txt"});
  EXPECT_EQ(r.disc_prompts, std::vector<std::optional<std::string>>{"Insert disc 1"});
  EXPECT_EQ(r.save_slot_count, 3u);
  EXPECT_EQ(r.save_slot_format, std::nullopt);
  EXPECT_EQ(r.company, "Maker");
  EXPECT_EQ(r.product, "Product");
  EXPECT_EQ(r.uninstaller, std::nullopt);
  EXPECT_EQ(r.cancel_button, 1u);

  // The procedure form: the thread waits once it started; a refusal is pushed at once.
  const auto started = RunProgram([&](auto& s) { System81(s, 0xF2, request); });
  // The run stops with result 2 while the thread waits, and nothing is on the stack yet because
  // the start itself pushes no value.
  EXPECT_EQ(started.result, 2u);
  EXPECT_TRUE(started.stack.empty());
  installer.start_result = 1;
  const auto refused = RunProgram([&](auto& s) { System81(s, 0xF2, request); });
  EXPECT_EQ(refused.stack, Words{1});
}

TEST(InstallationInstructionsTest, WithoutAnInstallerEveryRowFails) {
  testing::ClearSaveData();
  const std::uint32_t text = PutText(0x3000, "x");
  PutWords(0x3100, {text, 0});
  // A marker at the address that four of the rows below ($80F0, $80F8, $80FA and $813A) are given
  // for their output; it must survive them all.
  PutWords(0x200, {0xEEEEEEEE});
  const auto outcome = RunProgram([&](auto& s) {
    System(s, 0xF0, {0x200, 0x300, 0x304, text, 0, 0, text, text});
    System(s, 0xF1, {text, 0, text, text, 0, 0});
    System(s, 0xF2, {text, 0, 0x3100, 0, 0, 0, 0, 0, 0, text, text, 0, text, 0});
    System(s, 0xF3, {text, text, text, text, text, text, 1, 1});
    System(s, 0xF4, {text, 0x3100});
    System(s, 0xF5, {text, 0x3100});
    System(s, 0xF6, {text, text, text, 1});
    System(s, 0xF7, {text, text, text});
    System(s, 0xF8, {0x200, text, text});
    System(s, 0xF9, {text, text});
    System(s, 0xFA, {0x200, text});
    System81(s, 0x3A, {0x200, text, text});
    System81(s, 0xF2, {text, 0, 0x3100, 0, 0, 0, 0, 0, 0, text, text, 0, text, 0});
    System81(s, 0xF7, {text, text, text, text});
    // This row needs no installer: it writes a folder path to 0x400, which is compared below with
    // the path the drive services return for folder 0.
    System(s, 0xFB, {0x400});
  });
  // Fifteen rows run but only thirteen values are expected, so the positions in this list do not
  // match the rows one to one.
  EXPECT_EQ(outcome.stack, (Words{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFFFFFFFF, 0}))
      << outcome.fatal_message;
  EXPECT_EQ(WordAt(0x200), 0xEEEEEEEE);  // no output was written
  std::string windows;
  ASSERT_EQ(GetSpecialFolderPathForUser(&windows, 0), 1u);
  EXPECT_EQ(TextAt(0x400), windows);
}

}  // namespace
}  // namespace kve
