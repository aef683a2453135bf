/*
 * Checks how a failing script run is reported: which text is built from the thread's state, and
 * where it goes. Most tests load a few bytes holding an undefined opcode, run them until
 * FatalScriptExit is thrown, then compare the recorded message boxes and the log in a test folder.
 * Others call the formatting functions directly, without a run. The continue flag, first error
 * text and context text outlive a single test, so the fixture resets them after each one.
 */
#include "interpreter/vm/fatal_error.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "interpreter/run/script_exit.h"
#include "interpreter/services/service_hooks.h"
#include "tests/interpreter/interpreter_test_support.h"

namespace kve {
namespace {

using testing::BoxRecorder;
using testing::FolderDataFiles;
using testing::ThreadHarness;
using tools::Label;
using tools::ScriptAssembler;
using Bytes = std::vector<std::uint8_t>;

class FatalErrorTest : public ::testing::Test {
 protected:
  ~FatalErrorTest() override {
    SetContinueAfterError(false);
    ClearFirstErrorText();
    SetErrorContextText(nullptr);
  }

  std::string ErrorLog() const {
    // A file that was never written gives an empty string, which is how a test can tell that
    // nothing was logged.
    std::ifstream in(files_.folder().path() / "KVEError.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  BoxRecorder boxes_;
  FolderDataFiles files_;
};

// "main" calls into "lib", loaded at 0x3000, which calls its own function at offset 0x120 that
// holds an undefined instruction.
void LoadTwoPrograms(ThreadHarness& harness) {
  ScriptAssembler main;
  main.Emit("push_code_offset", {std::int64_t{0x3000}}).Emit("call_stack").Emit("ret");
  // The padding makes main exactly 0x3000 bytes long, so that lib lands at the address main has
  // already pushed. The assertion on the second load below guards this.
  main.Bytes(Bytes(0x3000 - main.offset()));
  ScriptAssembler lib;
  const Label function = lib.NewLabel();
  lib.Emit("push_code_offset", {function}).Emit("call_stack").Emit("ret");
  lib.Bytes(Bytes(0x120 - lib.offset()));
  lib.Bind(function);
  lib.Byte(0x07);
  harness.Load(main.Finish(), "main");
  ASSERT_EQ(harness.Load(lib.Finish(), "lib"), 0x3000u);
}

TEST_F(FatalErrorTest, ReportNamesProgramInstructionAndCallTrace) {
  ThreadHarness harness;
  LoadTwoPrograms(harness);
  EXPECT_THROW(harness.Run(), FatalScriptExit);
  // The failing byte lies at 0x3000 + 0x120 = 0x3120, but the report gives the offset within lib,
  // $120. SP is 8 because both calls are still open, and the trace lists them from the outermost
  // inwards.
  const std::string expected = "Thread [ " + std::to_string(harness.thread().GetId()) +
                               " ] , Program [ lib ] , SP [ $00000008 ]\n"
                               "IP in program [ $00000120 ] , Instruction [ $7 ]\n"
                               "\n"
                               "Error Code [ $00000000 ]\n"
                               "\n"
                               "( main - $00000003 )\n"
                               "( lib - $00000003 )\n"
                               "\n"
                               "未定義の基本命令 $07 を検出しました";
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(boxes_.boxes()[0].text, expected);
  EXPECT_EQ(boxes_.boxes()[0].caption, "Error!!");
  EXPECT_EQ(boxes_.boxes()[0].flags, 0x1010u);
  EXPECT_EQ(ErrorLog(), expected);
}

TEST_F(FatalErrorTest, ReportShowsInterpreterNumberAndContextText) {
  ThreadHarness harness;
  harness.Load({0x07}, "solo");
  harness.thread().SetInterpreterNumber(2);
  const char context[] = "ruby text";
  SetErrorContextText(context);
  EXPECT_THROW(harness.Run(), FatalScriptExit);
  // The number gets a line of its own below the IP, and the context text stands between the error
  // code and the message. No call is open, so there is no trace block.
  const std::string expected = "Thread [ " + std::to_string(harness.thread().GetId()) +
                               " ] , Program [ solo ] , SP [ $00000000 ]\n"
                               "IP in program [ $00000000 ] , Instruction [ $7 ]\n"
                               "Interpreter Number [ 2 ]\n"
                               "\n"
                               "Error Code [ $00000000 ]\n"
                               "\n"
                               "ruby text\n\n"
                               "未定義の基本命令 $07 を検出しました";
  EXPECT_EQ(boxes_.boxes().at(0).text, expected);
}

TEST_F(FatalErrorTest, ThreadWithoutProgramsUsesTheShortForm) {
  // Nothing is loaded, so the report has no program name to give and drops the SP and error code
  // lines as well.
  ThreadHarness harness(16);
  harness.thread().SetInstructionPointer(4);
  EXPECT_EQ(FormatScriptErrorReport("boom", harness.thread()),
            "Thread [ " + std::to_string(harness.thread().GetId()) +
                " ] , IP [ $00000004 ] , Instruction [ $0 ]\n\nboom");
}

// Some first bytes are reported together with the byte after them, others alone: 0x80 then 0x4C
// shows as 0x804C, while 0x7E then 0x01 stays 0x7E. Only the opcode is fetched; no handler runs.
TEST_F(FatalErrorTest, InstructionCodesInReports) {
  const struct {
    Bytes code;
    std::uint32_t shown;
  } cases[] = {
      {{0x80, 0x4C}, 0x804C}, {{0xE4, 0x00}, 0xE4},   {{0xFF, 0x03}, 0xFF03},
      {{0xE0, 0x20}, 0xE020}, {{0x7E, 0x01}, 0x7E},   {{0x7F, 0x80}, 0x7F80},
      {{0xE1, 0x05}, 0xE1},   {{0x90, 0x12}, 0x9012},
  };
  for (const auto& c : cases) {
    ThreadHarness harness;
    harness.Load(c.code);
    harness.thread().FetchOpcode();
    EXPECT_EQ(GetReportedInstructionCode(harness.thread()), c.shown);
  }
}

TEST_F(FatalErrorTest, LongReportsAreCutToTheBuffer) {
  ThreadHarness harness;
  harness.Load({0x07});
  const std::string message(100000, 'x');
  const std::string report = FormatScriptErrorReport(message, harness.thread());
  EXPECT_EQ(report.size(), kErrorReportBufferSize - 1);
  // A cut never splits a multi-byte character.
  const std::string wide = FormatScriptErrorReport(
      std::string(30000, 'x') +
          [] {
            std::string kana;
            for (int i = 0; i < 20000; ++i) kana += "あ";
            return kana;
          }(),
      harness.thread());
  // The text is 30000 + 20000 * 3 bytes long before the header. Backing up to a whole character
  // can cost up to two more bytes, so the size is only bounded here, not exact.
  EXPECT_LT(wide.size(), kErrorReportBufferSize);
  EXPECT_EQ(wide.substr(wide.size() - 3), "あ");
}

TEST_F(FatalErrorTest, ContinueModeShowsOnlyTheFirstErrorAndLogsEach) {
  SetContinueAfterError(true);
  ThreadHarness first;
  first.Load({0x07}, "one");
  EXPECT_THROW(first.Run(), FatalScriptExit);
  ThreadHarness second;
  second.Load({0x3D}, "two");
  EXPECT_THROW(second.Run(), FatalScriptExit);
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_NE(boxes_.boxes()[0].text.find("Program [ one ]"), std::string::npos);
  EXPECT_NE(ErrorLog().find("Program [ two ]"), std::string::npos);

  // An empty destination only asks for the size, which counts the terminating null.
  const std::uint32_t size = GetFirstErrorText({});
  EXPECT_EQ(size, boxes_.boxes()[0].text.size() + 1);
  std::string copy(size, '?');
  EXPECT_EQ(GetFirstErrorText(copy), size);
  EXPECT_EQ(copy, boxes_.boxes()[0].text + '\0');
  // The first text stays in place: once one is held, a later one is refused.
  EXPECT_FALSE(StoreFirstErrorText("later"));
}

TEST_F(FatalErrorTest, QuitModeShowsEveryErrorAndStoresNone) {
  ThreadHarness harness;
  harness.Load({0x07});
  EXPECT_THROW(harness.Run(), FatalScriptExit);
  // The thread is put back on the undefined opcode so that the same error happens a second time.
  harness.thread().SetInstructionPointer(0);
  EXPECT_THROW(harness.Run(), FatalScriptExit);
  EXPECT_EQ(boxes_.boxes().size(), 2u);
  EXPECT_EQ(GetFirstErrorText({}), 0u);
}

TEST_F(FatalErrorTest, NoSaveFolderMeansNoLog) {
  SetSaveFilePathMaker(nullptr);
  ThreadHarness harness;
  harness.Load({0x07});
  EXPECT_THROW(harness.Run(), FatalScriptExit);
  EXPECT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(ErrorLog(), "");
}

}  // namespace
}  // namespace kve
