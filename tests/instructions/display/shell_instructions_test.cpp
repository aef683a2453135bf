// The rows of group $B0 run by the interpreter against the real shell modules (offscreen video
// driver, scripted dialogs and boxes): argument order, checks, messages, results and what goes
// back into script memory. Scripts keep texts and records in the save-data area, whose script
// pointers are the offsets.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/engine/engine_objects.h"
#include "foundation/files/engine_folders.h"
#include "foundation/saves/save_data_area.h"
#include "foundation/threads/main_thread.h"
#include "instructions/display/display_instruction_rows.h"
#include "interpreter/memory/script_memory.h"
#include "platform/dialogs/dialogs.h"
#include "platform/dialogs/message_box.h"
#include "platform/window/window.h"
#include "shell/dialogs/settings_dialogs.h"
#include "shell/dialogs/tool_windows.h"
#include "shell/engine_subsystems.h"
#include "shell/main_window.h"
#include "shell/message_boxes.h"
#include "shell/startup_state.h"
#include "shell/system_info.h"
#include "shell/windows/child_windows.h"
#include "shell/windows/text_entry_box.h"
#include "tests/instructions/display/display_script.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"
#include "text/fonts/face_settings.h"
#include "text/fonts/font_services.h"
#include "text/fonts/font_table.h"
#include "text/fonts/private_fonts.h"
#include "tools/truetype_writer.h"

namespace kve {
namespace {

using Words = std::vector<std::uint32_t>;

// Texts grow from here towards kRecords, so one test has 0x400 bytes for all its texts, NULs
// included. Past that they would run into the words the rows write back, and nothing here checks
// for it.
constexpr std::uint32_t kTexts = 0x400;    // texts the steps name
constexpr std::uint32_t kRecords = 0x800;  // what the rows write back
// The word -1 as the evaluation stack shows it, since outcomes are compared as unsigned words. The
// rows below give it when the box, tool window or dialog they name does not exist.
constexpr std::uint32_t kFailedResult = 0xFFFFFFFF;

// One script and what it must leave. With a message in fatal the stack is not compared, so the
// empty stack in such a case claims nothing about values pushed before the script ended.
struct Case {
  const char* what;
  std::vector<testing::DisplayStep> steps;
  Words stack;        // what is left on the evaluation stack
  std::string fatal;  // the message of the report that ends the script, or ""
};

// Runs each script against the real modules, whose state is global and outlives a test. SetUp
// therefore resets what an earlier test may have left, and TearDown takes down again what SetUp
// and the script made.
class ShellInstructionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMainThread();
    // The XDG base directory rules ask for a runtime folder that its owner alone can enter, hence
    // mode 0700 before the variable names it.
    chmod(runtime_.path().c_str(), 0700);
    environment_.Set("XDG_RUNTIME_DIR", runtime_.path().string());
    // SDL picks its drivers when its subsystems start, so both variables must be set before
    // anything here opens video or sound. The offscreen driver needs no display.
    environment_.Set("SDL_VIDEODRIVER", "offscreen");
    environment_.Set("SDL_AUDIODRIVER", "dummy");
    ResetStartupState();
    ResetMainWindowState();
    platform::ClearMessageQueue();
    // Nobody is there to press a button: a real modal box would hold the test up for good. Boxes
    // and dialogs are answered by the responders that the tests set.
    platform::SetMessageBoxesScripted(true);
    platform::SetDialogDriving(platform::DialogDriving::kScripted);
    InstallEngineMessageBoxes();
    // The foundation, the shell and the fonts all register before Build is called. A failed build
    // ends SetUp, and googletest then skips the test body.
    EngineObjects& objects = EngineObjects::Instance();
    RegisterFoundationEngineObjects(objects);
    RegisterShellEngineObjects(objects);
    fonts::InstallFontServices(objects);
    ASSERT_TRUE(objects.Build());
    fonts::ResetFonts(0);
    ClearChildWindowTable();
    // The area is allocated once and kept for the tests that follow, with whatever bytes they left
    // in it. A test that wants to prove a write must first put a known value there.
    if (GetSaveDataArea().empty()) AllocateWorkBuffers();
    RegisterDisplayInstructions();
    // The data folder is an empty temporary one, so a script can open just the files its test
    // writes there; FontRows puts its font file in it.
    SetDataFolder(data_.EnginePath().c_str());
    ASSERT_EQ(CreateMainWindow(), 1);
    RebuildMonitorList();
    head_ = std::make_unique<CThread>(nullptr, 0, 0, 0, false, 0);
  }
  void TearDown() override {
    // The scripts' threads go first, then the boxes and windows, the fonts and the engine objects,
    // and video after them, so that a window is closed while the video it was made on is still up.
    head_->DeleteFollowingThreads();
    CloseTextEntryBox();
    ResetTextEntryBox();
    CloseAllChildWindows();
    DestroyAllToolWindows();
    DestroyAllSettingsDialogs();
    fonts::UnloadPrivateFonts();
    fonts::FreeFaceSettings();
    FreeMonitorList();
    EngineObjects::Instance().Destroy();
    ResetMainWindowState();
    platform::QuitVideo();
    platform::ClearMessageQueue();
    // The responders are lambdas that hold references to locals of the test body. Those locals are
    // gone by the time TearDown runs, so the responders must be dropped before another box or
    // dialog could call them.
    platform::SetMessageBoxResponder(nullptr);
    platform::SetDialogResponder(nullptr);
    platform::SetDialogDriving(platform::DialogDriving::kAutomatic);
    ResetEngineFolders();
    ResetStartupState();
  }

  // Loads the steps as a script of their own on head_ and runs it. Engine state carries over from
  // one call to the next, but a report ends just the script that raised it.
  testing::DisplayOutcome Run(const std::vector<testing::DisplayStep>& steps) {
    return testing::ContinueDisplayScript(testing::LoadDisplaySteps(head_.get(), steps));
  }
  // The cases run in the order listed and share the engine's state: a window that one case creates
  // is there for the next. Moving or removing a case can therefore break those after it.
  void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      const testing::DisplayOutcome outcome = Run(c.steps);
      // A report holds the thread's place, then the message.
      if (!c.fatal.empty()) {
        EXPECT_NE(outcome.fatal.find(c.fatal), std::string::npos) << outcome.fatal;
      } else {
        EXPECT_EQ(outcome.fatal, "");
        // The first step's value comes first: made, shown and shown again in the settings dialog
        // test read as 1, 1, 0.
        EXPECT_EQ(outcome.stack, c.stack);
      }
    }
  }

  // A text at an offset of the save-data area; its script pointer.
  std::uint32_t Text(const std::string& text) {
    // Texts are laid end to end, each with its NUL. In a fresh test Text("tool") returns 0x400 and
    // takes 5 bytes, so the next text starts at 0x405.
    const std::uint32_t at = kTexts + next_text_;
    std::memcpy(GetSaveDataArea().data() + at, text.c_str(), text.size() + 1);
    next_text_ += static_cast<std::uint32_t>(text.size() + 1);
    return at;
  }
  // Copies the bytes instead of casting the pointer, so the offset need not be a multiple of 4.
  // The four bytes must lie inside the area; there is no check.
  static std::uint32_t WordAt(std::uint32_t offset) {
    std::uint32_t word = 0;
    std::memcpy(&word, GetSaveDataArea().data() + offset, 4);
    return word;
  }
  static void SetWord(std::uint32_t offset, std::uint32_t word) {
    std::memcpy(GetSaveDataArea().data() + offset, &word, 4);
  }
  static std::string TextAt(std::uint32_t offset) {
    return reinterpret_cast<const char*>(GetSaveDataArea().data() + offset);
  }
  // A record that ends 2 bytes before the save-data area does: too small for any word.
  static std::uint32_t TooSmall() {
    // A 4-byte write here would end 2 bytes past the area, so a row that checks its out pointer
    // has to end the script with the invalid pointer message.
    return static_cast<std::uint32_t>(GetSaveDataArea().size() - 2);
  }

  testing::TempFolder runtime_;
  testing::TempFolder data_;
  testing::ScopedEnvironment environment_;
  std::unique_ptr<CThread> head_;
  // Googletest makes a new fixture object for each test, so every test starts its texts at kTexts
  // again and overwrites those of the test before.
  std::uint32_t next_text_ = 0;
};

// Shared by the rows that use a window. The row that deletes one has a message of its own in which
// one word is doubled; this text is not a part of that one, so the last case below spells it out.
constexpr char kChildHandle[] = "無効なチャイルドウィンドウハンドルが指定されました";

// Bitmap 5 is within range but was not loaded, while 16384 fails on the number itself, so the two
// cases meet different messages. The move to 40, 30 comes after the centring, and its position is
// what must remain at the end.
TEST_F(ShellInstructionsTest, MainWindowRows) {
  RunCases({
      {"a missing bitmap",
       {{0xB0, 0x00, {0, 0, 5}}},
       {},
       "指定されたビットマップ [ 5 ] は存在しません"},
      {"a bitmap number out of range", {{0xB0, 0x00, {0, 0, 16384}}}, {}, "無効なビットマップ番号"},
      {"centred in window mode", {{0xB0, 0x02, {}}}, {1}, ""},
      {"moved in window mode", {{0xB0, 0x03, {40, 30}}}, {1}, ""},
      {"a software cursor of no object",
       {{0xB0, 0x04, {0x1234, 0, 0}}},
       {},
       "無効なスプライトハンドルが指定されました"},
      {"the software cursor removed, auto-hide off",
       {{0xB0, 0x04, {0, 0, 0}}, {0xB0, 0x05, {0}}, {0xB0, 0x06, {}}},
       {1},
       ""},
  });
  int x = 0;
  int y = 0;
  // The row's result of 1 says only that it accepted the move. Asking the platform shows that the
  // values reached the window, and as 40 and 30 differ, that x and y were not swapped.
  platform::GetTopWindowPosition(GetMainWindow(), x, y);
  EXPECT_EQ(x, 40);
  EXPECT_EQ(y, 30);
}

TEST_F(ShellInstructionsTest, ChildWindowRows) {
  const std::uint32_t title = Text("tool");
  // The first window made gets the base handle itself, so first + 1 and first + 7 name windows
  // that were not created. It is signed 64-bit because that is what a step's values hold.
  const std::int64_t first = kChildWindowBase;
  // A value the row would not write, so that the 0 found after the cases proves that the row
  // stored it and that it was not left over in the area.
  SetWord(kRecords, 0xEEEEEEEE);
  // The first case creates the window that the later ones use, and deletion comes last. A width of
  // 31 is refused here while the 32 by 32 windows further down are accepted, which pins the lower
  // limit; 2049 is refused as a height.
  RunCases({
      {"created", {{0xB0, 0x10, {title, 10, 10, 64, 48}}}, {kChildWindowBase}, ""},
      {"too narrow",
       {{0xB0, 0x10, {0, 0, 0, 31, 48}}},
       {},
       "無効なウィンドウサイズ [ 31 , 48 ] が指定されました"},
      {"too tall",
       {{0xB0, 0x12, {0, 0, 0, 32, 2049, 3}}},
       {},
       "無効なウィンドウサイズ [ 32 , 2049 ] が指定されました"},
      {"moved and read back", {{0xB0, 0x16, {first, 7, 9}}, {0xB0, 0x17, {first}}}, {7, 9}, ""},
      {"shown, titled, cleared",
       {{0xB0, 0x14, {first, 1}}, {0xB0, 0x15, {first, 0}}, {0xB0, 0x18, {first, 0xFF0000}}},
       {},
       ""},
      {"a parameter set and read",
       {{0xB0, 0x1E, {first, 5, 20}}, {0xB0, 0x1F, {kRecords, first, 1}}},
       {0, 0},
       ""},
      {"a wheel step of 0",
       {{0xB0, 0x1E, {first, 5, 0}}},
       {},
       "無効なパラメータの値 [ 0 ] が指定されました"},
      {"a scroll bar the window lacks",
       {{0xB0, 0x1E, {first, 1, 20}}},
       {},
       "無効なパラメータ番号 [ $00000001 ] が指定されました"},
      {"a parameter number of none",
       {{0xB0, 0x1E, {first, 9, 0}}},
       {},
       "無効なパラメータ番号 [ $00000009 ] が指定されました"},
      {"a parameter read into too small a record",
       {{0xB0, 0x1F, {TooSmall(), first, 1}}},
       {},
       "無効なポインタ"},
      {"shown on no window", {{0xB0, 0x14, {first + 1, 1}}}, {}, kChildHandle},
      {"moved on no window", {{0xB0, 0x16, {0, 1, 1}}}, {}, kChildHandle},
      {"a copy text on no window", {{0xB0, 0x1C, {first + 7, title}}}, {}, kChildHandle},
      {"a missing bitmap drawn",
       {{0xB0, 0x19, {first, 0, 0, 3, 0, 256}}},
       {},
       "指定されたビットマップ [ 3 ] は存在しません"},
      {"deleted", {{0xB0, 0x11, {first}}}, {}, ""},
      {"deleted twice",
       {{0xB0, 0x11, {first}}},
       {},
       "無効なチャイルドチャイルドウィンドウハンドルが指定されました"},
  });
  EXPECT_EQ(WordAt(kRecords), 0u);  // no vertical bar: no count
  // The window of the cases above is deleted by now, so the whole table is free. Eight creations
  // leave their handles on the stack, and the ninth ends the script with its message and those
  // eight values still there.
  std::vector<testing::DisplayStep> nine;
  for (int i = 0; i < 9; ++i) nine.push_back({0xB0, 0x10, {0, 0, 0, 32, 32}});
  const testing::DisplayOutcome outcome = Run(nine);
  EXPECT_NE(outcome.fatal.find("これ以上、チャイルドウィンドウを生成することはできません"),
            std::string::npos);
  EXPECT_EQ(outcome.stack.size(), 8u);
}

TEST_F(ShellInstructionsTest, InputBoxRows) {
  const std::uint32_t preset = Text("日本語");
  // Values that are refused end the script before a box exists, which is why the read that follows
  // them finds none. Font size 65 fails where 64 is accepted in the last case, and that case sets
  // the preset text before the row that makes the box.
  RunCases({
      {"font size 65",
       {{0xB0, 0x20, {0, 0, 200, 40, 0, 65, 32, 0}}},
       {},
       "無効なフォントサイズ [ 65 ] が指定されました"},
      {"a width of 7",
       {{0xB0, 0x20, {0, 0, 7, 40, 0, 16, 32, 0}}},
       {},
       "無効なウィンドウサイズ [ 7, 40 ] が指定されました"},
      {"a font without a face",
       {{0xB0, 0x20, {0, 0, 200, 40, 9, 16, 32, 0}}},
       {},
       "無効なフォント番号 [ 9 ] が指定されました"},
      {"257 characters",
       {{0xB0, 0x20, {0, 0, 200, 40, 0, 16, 257, 0}}},
       {},
       "無効な有効文字数 [ 257 ] が指定されました"},
      {"no box: no text", {{0xB0, 0x27, {kRecords}}, {0xB0, 0x23, {}}}, {kFailedResult, 0}, ""},
      {"align 3, align 2, rate 24, rate 200",
       {{0xB0, 0x2A, {3}}, {0xB0, 0x2A, {2}}, {0xB0, 0x22, {24}}, {0xB0, 0x22, {200}}},
       {0, 1, 0, 1},
       ""},
      {"font size 64 with a preset text",
       {{0xB0, 0x26, {preset}},
        {0xB0, 0x20, {0, 0, 200, 40, 0, 64, 32, 1}},
        {0xB0, 0x24, {1}},
        {0xB0, 0x23, {}},
        {0xB0, 0x27, {kRecords}}},
       {1, 3},
       ""},
  });
  const std::string whole = TextAt(kRecords);
  EXPECT_EQ(whole, "\x93\xFA\x96\x7B\x8C\xEA");  // in the engine's code page 932
  // Five bytes hold two characters and the NUL, never half of one.
  const std::uint32_t small = static_cast<std::uint32_t>(GetSaveDataArea().size() - 5);
  // The third character would need bytes 5 and 6 and then a NUL, 7 bytes in all. The result is
  // still 3: it counts the characters of the box's text, not the two that were written.
  const testing::DisplayOutcome outcome = Run({{0xB0, 0x27, {small}}});
  EXPECT_EQ(outcome.stack, Words{3});
  EXPECT_EQ(TextAt(small), whole.substr(0, 4));
  // After row $21 the box is gone, so reading its text fails just as it did before the box was
  // made.
  EXPECT_EQ(Run({{0xB0, 0x21, {}}, {0xB0, 0x27, {kRecords}}}).stack, (Words{0, kFailedResult}));
}

TEST_F(ShellInstructionsTest, ToolWindowRows) {
  const std::uint32_t title = Text("tuning");
  const std::uint32_t tab = Text("main");
  const std::uint32_t label = Text("speed");
  const std::uint32_t caption = Text("A");
  const std::uint32_t value_text = Text("fast");
  ASSERT_EQ(Run({{0xB0, 0x60, {kRecords, title, 0, 10, 10, 100, 100}}}).stack, Words{0});
  // The row's own result is a status, 0 for success; the window's id comes back through the first
  // pointer. The later steps use the id that was read and assume no particular number.
  const std::int64_t id = WordAt(kRecords);
  // The records written below end at kRecords + 56, so a word at + 0x80 cannot be changed by any
  // of them, only by SetWord.
  const std::uint32_t watched = kRecords + 0x80;
  SetWord(watched, 5);
  // Here a refusal is a result code and the script goes on, except for an out pointer without
  // room, which ends it. The refused items take no index: the value is item 0, the text item 1 and
  // the watched word item 2, which is the index read further down.
  RunCases({
      {"a tab", {{0xB0, 0x68, {kRecords + 4, id, tab}}}, {0}, ""},
      {"a tab on no window", {{0xB0, 0x68, {kRecords + 4, id + 9, tab}}}, {kFailedResult}, ""},
      {"three buttons, then a fourth",
       {{0xB0, 0x6A, {kRecords + 8, id, caption}},
        {0xB0, 0x6A, {kRecords + 8, id, caption}},
        {0xB0, 0x6A, {kRecords + 8, id, caption}},
        {0xB0, 0x6A, {kRecords + 8, id, caption}}},
       {0, 0, 0, 5},
       ""},
      {"items: a value, a text, a kind of none, a tab of none",
       {{0xB0, 0x6C, {kRecords + 12, id, 0, label, 0, 42}},
        {0xB0, 0x6C, {kRecords + 12, id, 0, label, 5, value_text}},
        {0xB0, 0x6C, {kRecords + 12, id, 0, label, 6, 0}},
        {0xB0, 0x6C, {kRecords + 12, id, 3, label, 0, 0}}},
       {0, 0, 4, 2},
       ""},
      {"a watched word", {{0xB0, 0x6D, {kRecords + 16, id, 0, label, 0, watched, 1}}}, {0}, ""},
      {"item values",
       {{0xB0, 0x6F, {kRecords + 20, kRecords + 24, id, 0, 0}},
        {0xB0, 0x6F, {0, kRecords + 24, id, 0, 1}}},
       {0, 0},
       ""},
      {"an item of none, a window of none",
       {{0xB0, 0x6F, {kRecords + 20, 0, id, 0, 9}}, {0xB0, 0x6F, {kRecords + 20, 0, id + 9, 0, 0}}},
       {3, 1},
       ""},
      {"no event queued", {{0xB0, 0x67, {kRecords + 32, id}}}, {6}, ""},
      {"an event into too small a record", {{0xB0, 0x67, {TooSmall(), id}}}, {}, "無効なポインタ"},
      {"moved and read back",
       {{0xB0, 0x62, {id, 33, 44}}, {0xB0, 0x63, {kRecords + 48, id}}},
       {0, 0},
       ""},
  });
  // The two refused calls that followed named the same address and left the word alone.
  EXPECT_EQ(WordAt(kRecords + 12), 1u);  // the text item's index
  // Still 42 although the later reads of item 9 and of an unknown window named the same address: a
  // failed read writes nothing.
  EXPECT_EQ(WordAt(kRecords + 20), 42u);
  EXPECT_EQ(TextAt(kRecords + 24), "fast");
  EXPECT_EQ(WordAt(kRecords + 48), 33u);
  EXPECT_EQ(WordAt(kRecords + 52), 44u);

  // A button pressed: the 8-byte event, then bytes 8-15 cleared.
  std::memset(GetSaveDataArea().data() + kRecords + 32, 0xEE, 16);
  platform::ActOnDialog(GetToolWindowDialog(static_cast<std::uint32_t>(id)),
                        [](platform::DialogUser& user) { user.Click(1094); });  // button B
  PumpMessages();
  ASSERT_EQ(Run({{0xB0, 0x67, {kRecords + 32, id}}}).stack, Words{0});
  EXPECT_EQ(WordAt(kRecords + 32), 1u);  // a button
  EXPECT_EQ(WordAt(kRecords + 36), 1u);  // B
  EXPECT_EQ(WordAt(kRecords + 40), 0u);
  EXPECT_EQ(WordAt(kRecords + 44), 0u);

  // The watched word follows a store after a refresh; a freed block unlinks its item.
  SetWord(watched, 77);
  EXPECT_EQ(Run({{0xB0, 0x66, {id}}, {0xB0, 0x6F, {kRecords + 20, 0, id, 0, 2}}}).stack,
            (Words{0, 0}));
  EXPECT_EQ(WordAt(kRecords + 20), 77u);
  // The word is put in a block from global memory because that can be freed while the item still
  // watches it; the save-data area stays allocated.
  const std::uint32_t block = AllocGlobalMemory(16);
  ASSERT_NE(block, 0u);
  std::memcpy(TranslatePointer(block, *head_).data(), "\x09\0\0\0", 4);
  ASSERT_EQ(
      Run({{0xB0, 0x6D, {kRecords + 16, id, 0, label, 0, block, 0}}, {0xB0, 0x66, {0}}}).stack,
      (Words{0, 0}));
  const std::int64_t block_item = WordAt(kRecords + 16);
  // Freed before the next refresh, which must neither fail nor read the old address. The item
  // itself remains and can still be read.
  ASSERT_TRUE(FreeGlobalMemory(block));
  EXPECT_EQ(Run({{0xB0, 0x66, {id}}, {0xB0, 0x6F, {kRecords + 20, 0, id, 0, block_item}}}).stack,
            (Words{0, 0}));
  EXPECT_EQ(WordAt(kRecords + 20), 9u);  // the last value it saw

  // Destroying the window a second time answers 1, the code that reading from an unknown window
  // gave above.
  EXPECT_EQ(Run({{0xB0, 0x61, {id}}, {0xB0, 0x61, {id}}}).stack, (Words{0, 1}));
}

TEST_F(ShellInstructionsTest, SettingsDialogRows) {
  const std::uint32_t values = kRecords + 0x40;
  // Every word is written, the zeros too, because the area may hold bytes of an earlier test. The
  // first five, at values + 0 to values + 16, are 64.
  for (std::uint32_t i = 0; i < kSettingsValueCount; ++i) SetWord(values + 4 * i, i < 5 ? 64 : 0);
  // These rows answer 1 for success where the tool window rows answer 0. The two refused calls
  // make no dialog, so the one made afterwards is number 1, the literal the later steps use.
  RunCases({
      {"a flag other than 0", {{0xB0, 0xA0, {kRecords, 1, values}}}, {0}, ""},
      {"values past the memory", {{0xB0, 0xA0, {kRecords, 0, TooSmall()}}}, {}, "無効なポインタ"},
      {"made, shown, shown again",
       {{0xB0, 0xA0, {kRecords, 0, values}}, {0xB0, 0xA2, {1, 1}}, {0xB0, 0xA2, {1, 1}}},
       {1, 1, 0},
       ""},
      {"no event; no dialog",
       {{0xB0, 0xA3, {kRecords + 8, 1}}, {0xB0, 0xA3, {kRecords + 8, 7}}},
       {1, kFailedResult},
       ""},
      {"closed, then closed again", {{0xB0, 0xA1, {1}}, {0xB0, 0xA1, {1}}}, {1, 0}, ""},
  });
  EXPECT_EQ(WordAt(kRecords), 1u);
}

TEST_F(ShellInstructionsTest, MessageBoxesGetTheirFlagsAndAnswer) {
  const std::uint32_t text = Text("本当に終了しますか？");
  const std::uint32_t caption = Text("確認");
  std::vector<std::uint32_t> asked;
  std::vector<std::string> captions;
  int answer = 0;
  // Takes its answer from the variable when the box is shown, so one responder serves all the
  // cases. Two buttons with the second as default are recorded as 2 * 100 + 1 = 201.
  platform::SetMessageBoxResponder([&](const platform::MessageBoxRequest& request) {
    // The buttons and the default as the flags chose them, recorded as the flags would be.
    asked.push_back(
        static_cast<std::uint32_t>(request.buttons.size() * 100 + request.default_button));
    captions.push_back(request.caption);
    return answer;
  });
  struct BoxCase {
    testing::DisplayStep step;
    int answer;
    Words stack;
    std::uint32_t buttons_and_default;
  };
  // The answers are the Windows button ids: 1 OK, 2 Cancel, 6 Yes, 7 No. The rows turn them into 1
  // or 0, and row $80 pushes nothing. A last argument of 0 moves the default to the second button.
  const BoxCase cases[] = {
      {{0xB0, 0x80, {text}}, 1, {}, 100},        {{0xB0, 0x81, {text, 1}}, 6, {1}, 200},
      {{0xB0, 0x81, {text, 0}}, 6, {1}, 201},    {{0xB0, 0x81, {text, 0}}, 7, {0}, 201},
      {{0xB0, 0x82, {text, 1, 1}}, 1, {1}, 200}, {{0xB0, 0x82, {text, 1, 0}}, 2, {0}, 201},
      {{0xB0, 0x82, {text, 2, 1}}, 6, {1}, 200},
  };
  for (const BoxCase& c : cases) {
    answer = c.answer;
    // Cleared for each case, so that the comparison also shows that the step opened exactly one
    // box.
    asked.clear();
    EXPECT_EQ(Run({c.step}).stack, c.stack);
    EXPECT_EQ(asked, Words{c.buttons_and_default});
  }
  // The caption set by row $83 holds for the boxes that follow, so the last step passes 0 to end
  // its effect.
  Run({{0xB0, 0x83, {caption}}, {0xB0, 0x80, {text}}, {0xB0, 0x83, {0}}});
  EXPECT_EQ(captions.back(), "確認");
}

TEST_F(ShellInstructionsTest, InputDialogRowsTakeTheirArgumentsInOrder) {
  const std::uint32_t buffer = kRecords;
  std::memcpy(GetSaveDataArea().data() + buffer, "abc", 4);
  const std::uint32_t title = Text("名前");
  const std::uint32_t prompt = Text("入力してください");
  std::string seen_title;
  std::string seen_initial;
  // Enter accepts each dialog as it opened. What comes back is therefore the initial text, which
  // shows which argument reached which edit.
  platform::SetDialogResponder([&](platform::DialogUser& user) {
    seen_title = user.Title();
    user.PressEnter();
  });
  EXPECT_EQ(Run({{0xB0, 0x84, {buffer, title, prompt, 10}}}).stack, Words{1});
  EXPECT_EQ(seen_title, "名前");
  EXPECT_EQ(TextAt(buffer), "abc");

  // Texts 1-2 the outputs, 3 the title, 4-5 and values 1-2 the first edit, 6-7 and 3-4 the second.
  const std::uint32_t out1 = kRecords + 0x100;
  const std::uint32_t out2 = static_cast<std::uint32_t>(GetSaveDataArea().size() - 5);
  const std::uint32_t initial1 = Text("日本語です");
  const std::uint32_t initial2 = Text("12");
  const std::uint32_t dialog_title = Text("データ");
  const std::uint32_t label = Text("項目");
  // The first output has ample room and gets all five characters, 10 bytes; the second has 5 bytes
  // and needs 3 for "12" and its NUL.
  EXPECT_EQ(Run({{0xB0,
                  0x87,
                  {1, out1, out2, dialog_title, label, initial1, 0, 0, label, initial2, 8, 1}}})
                .stack,
            Words{1});
  EXPECT_EQ(seen_title, "データ");
  EXPECT_EQ(TextAt(out1), "\x93\xFA\x96\x7B\x8C\xEA\x82\xC5\x82\xB7");
  EXPECT_EQ(TextAt(out2), "12");
  // The same outputs with the initial texts exchanged: now the long text meets the five-byte area
  // and is cut between characters, and "12" replaces the longer text in the first.
  EXPECT_EQ(
      Run({{0xB0, 0x85, {out1, out2, dialog_title, label, initial2, 0, label, initial1, 0}}}).stack,
      Words{1});
  EXPECT_EQ(TextAt(out1), "12");
  EXPECT_EQ(TextAt(out2), "\x93\xFA\x96\x7B");  // five bytes: two characters and the NUL

  const std::uint32_t items = Text("first\nsecond\n");
  // The items are separated by line feeds. Enter takes the one selected when the dialog opens, the
  // first, and its line feed is not written.
  EXPECT_EQ(Run({{0xB0, 0x8C, {out1, title, prompt, items}}}).stack, Words{1});
  EXPECT_EQ(TextAt(out1), "first");

  RunCases({
      {"a next dialog size of width 0", {{0xB0, 0x8F, {0, 100}}}, {0}, ""},
      {"a next dialog size", {{0xB0, 0x8F, {300, 200}}}, {1}, ""},
      {"the wallpaper is left alone", {{0xB0, 0xF0, {title, 1, 0}}}, {}, ""},
  });
}

TEST_F(ShellInstructionsTest, FontRows) {
  // Latin letters throughout, so that the face counts as one of charset 0.
  tools::TestFontSpec latin = tools::SampleFontSpec("KVE Row Face");
  latin.coverage = {{0x20, 0x24F}};
  const auto font = tools::WriteTrueTypeFont(latin);
  data_.Write("face.ttf", std::string(font.begin(), font.end()));
  const std::uint32_t outside = Text("..\\x.ttf");
  const std::uint32_t file = Text("face.ttf");
  const std::uint32_t face = Text("KVE Row Face");
  const std::uint32_t other = Text("KVE Other Face");
  // The font file must be loaded before its face can have a pitch. The two default faces hold
  // numbers 0 and 1, so new faces get 2 and 3, and adding a face again returns the number it has.
  // The other face has no font behind it, so its pitch row answers 0.
  RunCases({
      {"a file outside the data folder", {{0xB0, 0xC2, {outside}}}, {0}, ""},
      {"the generated font", {{0xB0, 0xC2, {file}}}, {1}, ""},
      {"faces added",
       {{0xB0, 0xC0, {face}}, {0xB0, 0xC1, {other, 1}}, {0xB0, 0xC0, {face}}},
       {2, 3, 2},
       ""},
      {"the face's pitch",
       {{0xB0, 0xC6, {kRecords, face}}, {0xB0, 0xC6, {kRecords + 4, other}}},
       {1, 0},
       ""},
      {"the pitch into too small a record",
       {{0xB0, 0xC6, {TooSmall(), face}}},
       {},
       "無効なポインタ"},
  });
  EXPECT_NE(WordAt(kRecords), 0u);
  // Listed under charset 0: the bytes all names need, then the whole names that fit.
  const testing::DisplayOutcome needed = Run({{0xB0, 0xC5, {0, 0}}});
  ASSERT_EQ(needed.stack.size(), 1u);
  // Placed so that exactly the bytes asked for remain before the end of the area. Were the first
  // answer too small, the list could not hold all the names.
  const std::uint32_t names_at =
      static_cast<std::uint32_t>(GetSaveDataArea().size() - needed.stack[0]);
  const testing::DisplayOutcome listed = Run({{0xB0, 0xC5, {names_at, 0}}});
  ASSERT_EQ(listed.stack.size(), 1u);
  std::vector<std::string> names;
  const char* at = reinterpret_cast<const char*>(GetSaveDataArea().data() + names_at);
  // With an area the result is the number of names, no longer bytes. The names follow each other,
  // each with its NUL, so the step is the length plus one.
  for (std::uint32_t i = 0; i < listed.stack[0]; ++i, at += std::strlen(at) + 1)
    names.push_back(at);
  EXPECT_NE(std::find(names.begin(), names.end(), "KVE Row Face"), names.end());
  // A reset removes the private fonts and leaves the two default faces.
  RunCases({
      {"settings and a reset",
       {{0xB0, 0xC7, {0, face}},
        {0xB0, 0xC8, {face, other}},
        {0xB0, 0xCF, {}},
        {0xB0, 0xC0, {other}}},
       {2},
       ""},
      {"the face gone with its font", {{0xB0, 0xC6, {kRecords, face}}}, {0}, ""},
  });
}

}  // namespace
}  // namespace kve
