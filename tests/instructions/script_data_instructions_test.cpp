// The history, data-queue and string-list instructions ($8090-$809F, $81D0-$81D5) run by the
// interpreter against the engine's script data stores; scripts keep their buffers in the
// save-data area, whose script pointers are the offsets.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/saves/save_data_area.h"
#include "instructions/data_stores/script_data_services.h"
#include "interpreter/run/script_exit.h"
#include "interpreter/services/service_hooks.h"
#include "interpreter/vm/instruction_table.h"
#include "interpreter/vm/vm_thread.h"
#include "tools/script_assembler.h"

namespace kve {
namespace {

using Words = std::vector<std::uint32_t>;

// One instruction to run, with its operands in push order, so the last value in pushed is on top
// of the stack when the instruction executes.
struct Step {
  std::uint8_t group;
  std::uint8_t sub;
  std::vector<std::int64_t> pushed;
};

// What a run left behind: the evaluation stack with its bottom value first, and the text of the
// last message box, which stays empty when none was shown.
struct Outcome {
  Words stack;
  std::string fatal_message;
};

class ScriptDataInstructionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The save-data area outlives a single test, so its bytes carry over from one test to the
    // next; a test that depends on zeroed memory must clear it itself.
    if (GetSaveDataArea().empty()) AllocateWorkBuffers();
    InstallScriptDataServices();
    ResetScriptDataStores();
  }
  void TearDown() override {
    ResetScriptDataStores();
    SetScriptDataStores(nullptr);
  }

  // Assembles the steps into one program ending in ret, runs it on a fresh script thread and
  // collects the results. The stores are not reset here, so two calls in one test share lists,
  // queues and history unless the test resets them in between.
  static Outcome Run(const std::vector<Step>& steps) {
    tools::ScriptAssembler a;
    for (const Step& step : steps) {
      for (std::int64_t v : step.pushed) {
        // Going through uint32 first lets a step give an operand either as a negative number or as
        // an unsigned 32-bit value; both end up as the same 32 bits.
        a.Emit("push_i32",
               {std::int64_t{static_cast<std::int32_t>(static_cast<std::uint32_t>(v))}});
      }
      a.EmitGroup(step.group, step.sub);
    }
    a.Emit("ret");
    CThread head(nullptr, 0, 0, 0, false, 0);
    CThread* thread = CreateScriptThread(&head, 256, 0x10000, 0x1000);
    thread->AppendProgram(tools::MakeProgramImage(a.Finish()), "main");
    Outcome outcome;
    // The handler writes to the local outcome by reference, so it has to be taken out again before
    // this function returns.
    SetMessageBoxHandler([&outcome](std::string_view text, std::string_view, std::uint32_t) {
      outcome.fatal_message = text;
      return 1;
    });
    try {
      RunThreadInstructions(*thread, 100000);
    } catch (const FatalScriptExit&) {
    }
    SetMessageBoxHandler(nullptr);
    outcome.stack.resize(thread->GetEvaluationIndex());
    // Pop yields the top value first, so filling from the back restores push order: results then
    // read left to right in the order of the steps.
    for (std::size_t i = outcome.stack.size(); i > 0; --i) outcome.stack[i - 1] = thread->Pop();
    head.DeleteFollowingThreads();
    return outcome;
  }

  // Returns the offset it was given so that the call can be used directly as an instruction
  // operand. The bounds of the area are not checked, so offset plus size must fit in it.
  static std::uint32_t Put(std::uint32_t offset, const void* bytes, std::size_t size) {
    std::memcpy(GetSaveDataArea().data() + offset, bytes, size);
    return offset;
  }
  static std::uint32_t PutText(std::uint32_t offset, const std::string& text) {
    return Put(offset, text.c_str(), text.size() + 1);
  }
  static Words WordsAt(std::uint32_t offset, std::size_t count) {
    Words words(count);
    std::memcpy(words.data(), GetSaveDataArea().data() + offset, count * 4);
    return words;
  }
  static std::string TextAt(std::uint32_t offset) {
    return reinterpret_cast<const char*>(GetSaveDataArea().data() + offset);
  }
};

TEST_F(ScriptDataInstructionsTest, StringListsThroughTheirInstructions) {
  const std::uint32_t hello = PutText(0x3000, "hello");
  const std::uint32_t bye = PutText(0x3010, "bye");
  std::memset(GetSaveDataArea().data() + 0x1000, 0, 0x100);
  // Each step leaves exactly one result code, which makes the eleven steps match the eleven
  // expected words one to one. A first operand of 0 for $81D2 means no out index, so the given
  // index 9 is used; with 0x1004 there, the chosen index is written to that offset instead.
  const Outcome outcome = Run({
      {0x81, 0xD0, {0x1000, 1}},             // capacity 1: refused, no id
      {0x81, 0xD0, {0x1000, 2}},             // id 1
      {0x81, 0xD2, {0, 1, 9, hello, 6}},     // at index 9
      {0x81, 0xD2, {0x1004, 1, 0, bye, 4}},  // the first free index: 0
      {0x81, 0xD2, {0, 1, 3, bye, 0}},       // nothing to store
      {0x81, 0xD4, {0x1010, 0x1008, 1, 9}},  // "hello" and its size
      {0x81, 0xD5, {0x1020, 0x100C, 1}},     // (0, 4) (9, 6)
      {0x81, 0xD3, {1, 9}},                  //
      {0x81, 0xD4, {0x1010, 0x1008, 1, 9}},  // freed
      {0x81, 0xD1, {1}},                     //
      {0x81, 0xD1, {1}},                     // no such list
  });
  ASSERT_EQ(outcome.fatal_message, "");
  EXPECT_EQ(outcome.stack,
            (Words{0x80000001, 0, 0, 0, 0x80000003, 0, 0, 0, 0x80000004, 0, 0x80000002}));
  // The size is 6 because the stored "hello" includes its terminator. It still reads 6 although
  // the later read of the freed entry failed.
  EXPECT_EQ(WordsAt(0x1000, 4), (Words{1, 0, 6, 2}));  // id, index, size, count
  EXPECT_EQ(TextAt(0x1010), "hello");
  EXPECT_EQ(WordsAt(0x1020, 4), (Words{0, 4, 9, 6}));

  // A restart empties the lists; the next list is 1 again.
  ResetScriptDataStores();
  // With 0 in place of the entry buffer only the count is delivered, here 0 for a new list.
  const Outcome again = Run({{0x81, 0xD0, {0x1000, 4}}, {0x81, 0xD5, {0, 0x100C, 1}}});
  EXPECT_EQ(again.stack, (Words{0, 0}));
  EXPECT_EQ(WordsAt(0x1000, 1), Words{1});
  EXPECT_EQ(WordsAt(0x100C, 1), Words{0});
}

TEST_F(ScriptDataInstructionsTest, HistoryAndQueuesThroughTheirInstructions) {
  const std::uint32_t texts[] = {PutText(0x3000, "first"), PutText(0x3010, "second"),
                                 PutText(0x3020, "third")};
  std::vector<Step> steps = {{0x80, 0x90, {2}}};
  for (std::uint32_t text : texts) {
    // Nine numbers come first, then three zero operands and the message text, thirteen in all.
    steps.push_back({0x80, 0x94, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, text}});
  }
  steps.push_back({0x80, 0x91, {}});
  steps.push_back({0x80, 0x95, {0x1400, 0}});
  const Outcome history = Run(steps);
  ASSERT_EQ(history.fatal_message, "");
  // Setting the capacity and adding records push nothing; only the count and the read leave a
  // value. Three records into a capacity of 2 give a count of 2, and the read returns 1 for a
  // record found.
  EXPECT_EQ(history.stack, (Words{2, 1}));
  EXPECT_EQ(TextAt(0x1400 + 0x100), "third");

  // Five records into a queue of three, read newest first; a record pushed unpacked reads back.
  std::vector<Step> queue = {{0x80, 0x98, {0x1000, 3, 8}}};
  for (std::uint32_t i = 1; i <= 5; ++i) {
    const std::uint32_t record[2] = {i, 0};
    Put(0x2000 + i * 8, record, 8);
    queue.push_back({0x80, 0x9C, {1, 0x2000 + i * 8}});
  }
  queue.push_back({0x80, 0x9A, {0x1004, 1}});
  queue.push_back({0x80, 0x9D, {0x1100, 1, 0}});
  queue.push_back({0x80, 0x9D, {0x1108, 1, 2}});
  // Three records remain, so index 3 is one past the oldest; this is the single 2 among the
  // expected results.
  queue.push_back({0x80, 0x9D, {0x1110, 1, 3}});
  // Packing is switched off here, so the next push stores record 1 as it is and the read at index
  // 0 must return it.
  queue.push_back({0x80, 0x9F, {1, 0}});
  queue.push_back({0x80, 0x9C, {1, 0x2008}});
  queue.push_back({0x80, 0x9D, {0x1118, 1, 0}});
  const Outcome queues = Run(queue);
  ASSERT_EQ(queues.fatal_message, "");
  EXPECT_EQ(queues.stack, (Words{0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0}));
  EXPECT_EQ(WordsAt(0x1000, 2), (Words{1, 3}));
  EXPECT_EQ(WordsAt(0x1100, 1), Words{5});
  EXPECT_EQ(WordsAt(0x1108, 1), Words{3});
  EXPECT_EQ(WordsAt(0x1118, 1), Words{1});

  // After a restart the history is empty with capacity 0 and queue ids go on counting.
  ResetScriptDataStores();
  const Outcome after = Run({{0x80, 0x94, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, texts[0]}},
                             {0x80, 0x91, {}},
                             {0x80, 0x98, {0x1000, 1, 1}}});
  EXPECT_EQ(after.stack, (Words{0, 0}));
  EXPECT_EQ(WordsAt(0x1000, 1), Words{2});
}

}  // namespace
}  // namespace kve
