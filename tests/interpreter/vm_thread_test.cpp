/*
 * Checks a script thread from the outside, calling its methods directly instead of running
 * scripts. A ThreadHarness supplies a list head with a thread behind it, and its optional sizes
 * set that thread's code and stack areas, kept small where a test has to reach their ends. Refused
 * requests come back as a result value, while a fetch or stack access outside its area throws
 * FatalScriptExit, with BoxRecorder collecting the reported text. The list owns its threads:
 * removing one deletes it, and a deleted owner takes along the children that still hold blocks of
 * its areas.
 */
#include "interpreter/vm/vm_thread.h"

#include <gtest/gtest.h>

#include <vector>

#include "interpreter/run/script_exit.h"
#include "interpreter/services/service_hooks.h"
#include "interpreter/vm/fatal_error.h"
#include "tests/interpreter/interpreter_test_support.h"

namespace kve {
namespace {

using testing::BoxRecorder;
using testing::ThreadHarness;

std::vector<std::uint8_t> Image(std::vector<std::uint8_t> code) {
  return tools::MakeProgramImage(code);
}

TEST(VmThreadTest, EvaluationStackIsARing) {
  ThreadHarness harness;
  CThread& thread = harness.thread();
  // Popping a fresh stack reads the top word of the ring.
  thread.Pop();
  // The index starts at 0 and moves down before the read, so it wraps to 4095: the ring has 4096
  // words.
  EXPECT_EQ(thread.GetEvaluationIndex(), 4095u);

  ThreadHarness second;
  CThread& ring = second.thread();
  // One push more than the ring holds. The last value, 4097, goes to slot 0 over the 1 and leaves
  // the index at 1; the second pop then wraps from slot 0 to slot 4095, where 4096 lies.
  for (std::uint32_t i = 0; i < 4097; ++i) ring.Push(i + 1);
  EXPECT_EQ(ring.GetEvaluationIndex(), 1u);
  EXPECT_EQ(ring.Pop(), 4097u);  // written over the oldest word
  EXPECT_EQ(ring.Pop(), 4096u);
}

TEST(VmThreadTest, HeadWithoutEvaluationStackIgnoresPushAndPop) {
  // With a capacity of 0 there is no slot to wrap to, so a push is dropped and a pop gives 0.
  CThread head(nullptr, 0, 0, 0, false, 0);
  head.Push(5);
  EXPECT_EQ(head.Pop(), 0u);
}

struct VarCase {
  std::vector<std::uint8_t> bytes;
  std::int32_t value;
  std::uint32_t width;  // for the typed reading
  std::int32_t typed_value;
};

TEST(VmThreadTest, Leb128AndTypedOperands) {
  // Both readings take one signed LEB128 number, with bit 6 of its last byte as the sign: 0x7F is
  // -1 but 0x3F is 63. The typed reading then splits it into a width, the low two bits, and a
  // value, the rest shifted down with its sign kept. So 63 gives width 3 and value 15, and 128
  // gives width 0 and value 32.
  const VarCase cases[] = {
      {{0x7F}, -1, 3, -1},
      {{0x3F}, 63, 3, 15},
      {{0x80, 0x01}, 128, 0, 32},
      {{0xFF, 0x7F}, -1, 3, -1},
      {{0x05}, 5, 1, 1},
      // Five bytes carry 35 bits, cut to 32.
      {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, -1, 3, -1},
      {{0x80, 0x80, 0x80, 0x80, 0x08},
       static_cast<std::int32_t>(0x80000000),
       0,
       static_cast<std::int32_t>(0xE0000000)},
  };
  for (const VarCase& c : cases) {
    ThreadHarness harness;
    std::vector<std::uint8_t> code = c.bytes;
    // The operand stands in the code twice because each fetch moves the instruction pointer.
    // Ending at code.size() shows that both readings used the same number of bytes.
    code.insert(code.end(), c.bytes.begin(), c.bytes.end());
    harness.Load(code);
    EXPECT_EQ(harness.thread().FetchVarInt(), c.value);
    // Two bits cannot hold 99, so a width left unwritten would show.
    std::uint32_t width = 99;
    EXPECT_EQ(harness.thread().FetchTypedValue(&width), c.typed_value);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(harness.thread().GetInstructionPointer(), code.size());
  }
}

TEST(VmThreadTest, FixedWidthFetchesAreLittleEndian) {
  ThreadHarness harness;
  // Fifteen bytes read without a gap: one for the opcode, then two, four and eight for the
  // operands, lowest byte first.
  harness.Load({0xAB, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4, 5, 6, 7, 0x80});
  CThread& thread = harness.thread();
  EXPECT_EQ(thread.FetchOpcode(), 0xAB);
  EXPECT_EQ(thread.GetInstructionStart(), 0u);
  EXPECT_EQ(thread.FetchUInt16(), 0x1234);
  EXPECT_EQ(thread.FetchInt32(), -2);
  EXPECT_EQ(thread.FetchInt64(), static_cast<std::int64_t>(0x8007060504030201));
}

TEST(VmThreadTest, FetchPastTheCodeAreaIsFatal) {
  BoxRecorder boxes;
  ThreadHarness harness(16);
  // Two bytes from 14 end exactly at the limit of 16, which is allowed. The next byte would be at
  // 16, the $10 of the message.
  harness.thread().SetInstructionPointer(14);
  EXPECT_EQ(harness.thread().FetchUInt16(), 0);
  EXPECT_THROW(harness.thread().FetchUInt8(), FatalScriptExit);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_NE(boxes.boxes()[0].text.find("IPにコード領域のサイズを超える値 [ $10 ] が設定されました"),
            std::string::npos);

  // 0xFFFFFFFE + 4 wraps to 2 in 32 bits, so a limit check on the plain sum would accept this
  // fetch.
  harness.thread().SetInstructionPointer(0xFFFFFFFE);
  EXPECT_THROW(harness.thread().FetchUInt32(), FatalScriptExit);
}

TEST(VmThreadTest, FetchBytesRefusesToRunPastTheArea) {
  ThreadHarness harness(8);
  std::uint8_t out[8] = {};
  // Five bytes from 4 would end at 9, past the area of 8. The refusal is a false with the pointer
  // unmoved, so the four bytes that do fit can still be read.
  harness.thread().SetInstructionPointer(4);
  EXPECT_FALSE(harness.thread().FetchBytes(out, 5));
  EXPECT_EQ(harness.thread().GetInstructionPointer(), 4u);
  EXPECT_TRUE(harness.thread().FetchBytes(out, 4));
  EXPECT_EQ(harness.thread().GetInstructionPointer(), 8u);
}

TEST(VmThreadTest, StackAreaPushAndPopStayInsideTheRegion) {
  BoxRecorder boxes;
  // A stack area of 8 bytes holds two words. The refused third push changes nothing, so 22 is
  // still on top afterwards.
  ThreadHarness harness(64, 8);
  CThread& thread = harness.thread();
  thread.PushStackArea(11);
  thread.PushStackArea(22);
  EXPECT_THROW(thread.PushStackArea(33), FatalScriptExit);
  EXPECT_EQ(thread.PopStackArea(), 22u);
  EXPECT_EQ(thread.PopStackArea(), 11u);
  EXPECT_THROW(thread.PopStackArea(), FatalScriptExit);
  // Adding the four bytes of a word to this pointer wraps to 2, which must not count as inside the
  // region.
  thread.SetStackPointer(0xFFFFFFFE);
  EXPECT_THROW(thread.PushStackArea(1), FatalScriptExit);
}

TEST(VmThreadTest, LocalHeapGrowsByDoublingUntilTheBlockFits) {
  ThreadLocalHeap heap;
  EXPECT_EQ(heap.Allocate(40000), 0u);
  EXPECT_EQ(heap.size(), 131072u);
  ASSERT_EQ(heap.free_ranges().size(), 1u);
  // 131072 - 40000 = 91072: the space gained by growing forms one range with what was left, not
  // one range for each growth step.
  EXPECT_EQ(heap.free_ranges().front(), (ThreadLocalHeap::Range{40000, 91072}));
}

// A freed block joins the free range before it, after it, both or neither, whatever the order of
// the frees; a zero-byte block sharing its offset with a later one is freed after it.
TEST(VmThreadTest, LocalHeapFreedBlocksJoinTheirNeighbours) {
  using Range = ThreadLocalHeap::Range;
  // Four blocks of 100 leave one range from 400 to the end of the 32768 bytes. In the last case
  // 300 joins that tail, 100 stands alone, 0 joins the range after it, and 200 closes the gap
  // between {0, 200} and {300, ...}, giving {0, 32768}.
  constexpr std::uint32_t kTail = 32768 - 400;
  struct Case {
    std::vector<std::uint32_t> frees;
    std::vector<Range> free_ranges;
  } cases[] = {
      {{100}, {{100, 100}, {400, kTail}}},  {{100, 0}, {{0, 200}, {400, kTail}}},
      {{0, 100}, {{0, 200}, {400, kTail}}}, {{0, 200, 100}, {{0, 300}, {400, kTail}}},
      {{200, 300}, {{200, 200 + kTail}}},   {{300, 100, 0, 200}, {{0, 32768}}},
  };
  for (const Case& c : cases) {
    ThreadLocalHeap heap;
    for (std::uint32_t i = 0; i < 4; ++i) ASSERT_EQ(heap.Allocate(100), i * 100);
    for (std::uint32_t offset : c.frees) EXPECT_TRUE(heap.Free(offset)) << offset;
    EXPECT_EQ(heap.free_ranges(), c.free_ranges) << c.frees.size();
  }

  ThreadLocalHeap heap;
  EXPECT_EQ(heap.Allocate(0), 0u);
  // The empty block took no room, so this one gets offset 0 as well. Free is given just an offset:
  // the first call takes the ten bytes, the second the empty block, and the third finds nothing.
  EXPECT_EQ(heap.Allocate(10), 0u);
  EXPECT_TRUE(heap.Free(0));  // the ten bytes
  EXPECT_EQ(heap.free_ranges(), (std::vector<Range>{{0, 32768}}));
  EXPECT_EQ(heap.used_blocks(), (std::vector<Range>{{0, 0}}));
  EXPECT_TRUE(heap.Free(0));
  EXPECT_FALSE(heap.Free(0));
}

TEST(VmThreadTest, LocalHeapFirstFitFreeAndMerge) {
  ThreadLocalHeap heap;
  const std::uint32_t a = heap.Allocate(100);
  const std::uint32_t b = heap.Allocate(200);
  const std::uint32_t c = heap.Allocate(0);
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 100u);
  EXPECT_EQ(c, 300u);           // a zero-byte block takes the first free offset
  EXPECT_FALSE(heap.Free(50));  // never handed out
  EXPECT_TRUE(heap.Free(a));
  EXPECT_EQ(heap.Allocate(60), 0u);  // first fit reuses the freed range
  // Offset 0 now belongs to the sixty-byte block. The 40 bytes left over from the old block a join
  // it again when it is freed.
  EXPECT_TRUE(heap.Free(0));
  EXPECT_TRUE(heap.Free(b));
  EXPECT_TRUE(heap.Free(c));
  ASSERT_EQ(heap.free_ranges().size(), 1u);
  EXPECT_EQ(heap.free_ranges().front(), (ThreadLocalHeap::Range{0, 32768}));
  EXPECT_TRUE(heap.used_blocks().empty());
}

TEST(VmThreadTest, ThreadListIdsAndRemoval) {
  CThread* head = new CThread(nullptr, 0, 0, 0, false, 0);
  CThread* a = CreateScriptThread(head, 16, 0, 0);
  // Created through a instead of the head, b still lands in the same list and reports the same
  // head.
  CThread* b = CreateScriptThread(a, 16, 0, 0);
  EXPECT_EQ(b->GetId(), a->GetId() + 1);
  EXPECT_EQ(a->GetListHead(), head);
  EXPECT_EQ(b->GetListHead(), head);
  EXPECT_EQ(FindScriptThread(head, b->GetId()), b);
  EXPECT_EQ(FindScriptThread(head, 0), nullptr);
  EXPECT_EQ(FindScriptThread(head, b->GetId() + 100), nullptr);
  // This deletes a, so the pointer must not be used from here on.
  EXPECT_TRUE(head->RemoveFromList(a));
  EXPECT_EQ(head->next(), b);
  // The head stands before b in the list and cannot be removed through it.
  EXPECT_FALSE(b->RemoveFromList(head));
  // The threads behind the head are deleted first; the head itself was made with new here and is
  // deleted by the test.
  head->DeleteFollowingThreads();
  EXPECT_EQ(head->next(), nullptr);
  delete head;
}

TEST(VmThreadTest, AppendProgramFitsExactlyUpToTheCodeLimit) {
  ThreadHarness harness(32);
  CThread& thread = harness.thread();
  EXPECT_EQ(thread.AppendProgram(Image(std::vector<std::uint8_t>(20, 1)), "a"), 0u);
  // 20 + 13 = 33 is one byte over the limit. The refusal leaves no trace: the next program still
  // starts at 20, and its 12 bytes fill the area to exactly 32.
  EXPECT_EQ(thread.AppendProgram(Image(std::vector<std::uint8_t>(13, 2)), "b"),
            kAppendProgramFailed);
  EXPECT_EQ(thread.AppendProgram(Image(std::vector<std::uint8_t>(12, 2)), "b"), 20u);
  EXPECT_EQ(thread.GetCodeBytesUsed(), 32u);
  EXPECT_EQ(thread.GetProgramCount(), 2u);
  EXPECT_EQ(thread.GetCodeBase()[20], 2);
  EXPECT_EQ(thread.RemoveLastProgram(), 1u);
  EXPECT_EQ(thread.GetCodeBytesUsed(), 20u);
  // The result is the number of programs left, so 0 is still a success; a thread that was already
  // empty answers kNoProgramLoaded.
  EXPECT_EQ(thread.RemoveLastProgram(), 0u);
  EXPECT_EQ(thread.RemoveLastProgram(), kNoProgramLoaded);
}

TEST(VmThreadTest, MalformedImagesAreRefused) {
  ThreadHarness harness;
  std::vector<std::uint8_t> image = Image({1, 2, 3, 4});
  // The header still promises four bytes of code, but three are left.
  image.pop_back();  // the code runs past the data
  EXPECT_EQ(harness.thread().AppendProgram(image, "short"), kAppendProgramFailed);
  EXPECT_EQ(harness.thread().AppendProgram(std::vector<std::uint8_t>{16, 0, 0}, "tiny"),
            kAppendProgramFailed);
  // A code size that wraps a 32-bit sum with the header size.
  std::vector<std::uint8_t> wrapping = {0x10, 0, 0, 0, 0xF8, 0xFF, 0xFF, 0xFF};
  // The code size is 0xFFFFFFF8. Adding the header's 0x10 in 32 bits gives 8, which would look as
  // if it fitted the 32 bytes supplied.
  wrapping.resize(32);
  EXPECT_EQ(harness.thread().AppendProgram(wrapping, "wrap"), kAppendProgramFailed);
  EXPECT_EQ(harness.thread().GetProgramCount(), 0u);
}

TEST(VmThreadTest, ProgramTableListsNewestFirstWithChildrenFirst) {
  ThreadHarness harness(0x100, 0x100);
  CThread& owner = harness.thread();
  owner.AppendProgram(Image(std::vector<std::uint8_t>(16)), "first");
  owner.AppendProgram(Image(std::vector<std::uint8_t>(16)), "second");
  std::uint32_t code_at = 0;
  std::uint32_t stack_at = 0;
  CThread* child = CreateScriptThread(&owner, 16, 0, 0);
  // Blocks are cut from the top of the owner's areas: 0x100 - 0x40 = 0xC0 in both. The owner's own
  // code limit drops to the same offset, so its programs cannot grow into the child's block.
  ASSERT_EQ(owner.ReserveChildArea(code_at, stack_at, child, 0x40, 0x40), kResultOk);
  EXPECT_EQ(code_at, 0xC0u);
  EXPECT_EQ(stack_at, 0xC0u);
  EXPECT_EQ(owner.GetCodeLimit(), 0xC0u);
  EXPECT_EQ(owner.GetChildBlockCount(), 1u);

  const std::vector<ProgramTableEntry> table = owner.GetProgramTable(false);
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0].name, "second");
  EXPECT_EQ(table[0].code_offset, 16u);
  EXPECT_EQ(table[1].name, "first");

  // A second block goes below the first; one that no longer fits above the programs is refused.
  CThread* second_child = CreateScriptThread(&owner, 16, 0, 0);
  ASSERT_EQ(owner.ReserveChildArea(code_at, stack_at, second_child, 0x40, 0x40), kResultOk);
  EXPECT_EQ(code_at, 0x80u);
  // The limit is 0x80, so a block of 0x80 would start at 0, over the 0x20 bytes of the two
  // programs. In the next call the code part fits but 0x90 of stack does not, and the code limit
  // must stay at 0x80 all the same.
  EXPECT_EQ(owner.ReserveChildArea(code_at, stack_at, second_child, 0x80, 0x10), kNoRoomInCodeArea);
  EXPECT_EQ(owner.ReserveChildArea(code_at, stack_at, second_child, 0x10, 0x90),
            kNoRoomInStackArea);

  // Releasing leaves the limit where it was until the next reservation.
  EXPECT_TRUE(owner.ReleaseChildArea(second_child));
  EXPECT_EQ(owner.GetCodeLimit(), 0x80u);
  // 0x20 + 0x70 = 0x90 is over the stale limit of 0x80, though it would fit under the 0xC0 where
  // the first child's block begins.
  EXPECT_EQ(owner.AppendProgram(Image(std::vector<std::uint8_t>(0x70)), "big"),
            kAppendProgramFailed);
  EXPECT_FALSE(owner.ReleaseChildArea(second_child));
  // Deleting the owner deletes the child that still holds a block.
  harness.head().RemoveFromList(second_child);
}

TEST(VmThreadTest, ProcedurePollingAndCancelOnQuit) {
  struct Counting : CProcedure {
    Counting(CThread* owner, std::vector<ProcedureMessage>* seen) : CProcedure(owner), seen(seen) {}
    std::int32_t Step() override {
      ProcedureMessage message;
      while (PopMessage(message)) seen->push_back(message);
      // 0 keeps the thread waiting and 1 ends the wait, here on the third step.
      return ++steps == 3 ? 1 : 0;
    }
    // Points to a vector of the test because the procedure is destroyed by the poll that finishes
    // it, before the messages are checked.
    std::vector<ProcedureMessage>* seen;
    int steps = 0;
  };
  ThreadHarness harness;
  CThread& thread = harness.thread();
  // -1 says that there is no procedure to step; a message posted in this state is refused, not
  // kept for a later one.
  EXPECT_EQ(thread.PollProcedure(false), -1);
  EXPECT_FALSE(thread.PostProcedureMessage(1, 2, 3));
  std::vector<ProcedureMessage> seen;
  thread.SetProcedure(std::make_unique<Counting>(&thread, &seen));
  EXPECT_EQ(thread.GetStateFlags() & kThreadWaiting, kThreadWaiting);
  EXPECT_TRUE(thread.PostProcedureMessage(1, 2, 3));
  // Polling with true sends the procedure a cancel. It is queued behind the message posted above,
  // and the two further polls do not repeat it.
  EXPECT_EQ(thread.PollProcedure(true), 0);
  EXPECT_EQ(thread.PollProcedure(true), 0);
  EXPECT_EQ(thread.PollProcedure(true), 1);
  EXPECT_EQ(thread.GetProcedure(), nullptr);
  EXPECT_EQ(thread.GetStateFlags() & kThreadWaiting, 0u);
  // One cancel only, after the queued message.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].code, 1u);
  EXPECT_EQ(seen[1].code, kProcedureCancel);
}

TEST(VmThreadTest, AProcedureStepThatEndsTheScriptIsItsLast) {
  struct Failing : CProcedure {
    Failing(CThread* owner, int* destroyed) : CProcedure(owner), destroyed(destroyed) {}
    ~Failing() override { ++*destroyed; }
    std::int32_t Step() override { throw FatalScriptExit{}; }
    int* destroyed;
  };
  ThreadHarness harness;
  CThread& thread = harness.thread();
  int destroyed = 0;
  thread.SetProcedure(std::make_unique<Failing>(&thread, &destroyed));
  // The exception passes through PollProcedure, yet the procedure must be destroyed exactly once
  // and the waiting flag cleared on the way out. The count lives in the test because the object is
  // gone by then.
  EXPECT_THROW(thread.PollProcedure(false), FatalScriptExit);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(thread.GetProcedure(), nullptr);
  EXPECT_EQ(thread.GetStateFlags() & kThreadWaiting, 0u);
  // Quitting steps waiting threads again: the failure is not met a second time.
  EXPECT_EQ(thread.PollProcedure(true), -1);
}

TEST(VmThreadTest, MessagesAndTimer) {
  testing::ManualEngineClock clock;
  ThreadHarness harness;
  CThread& thread = harness.thread();
  std::uint32_t value = 0;
  EXPECT_FALSE(thread.ReceiveMessage(value));
  thread.PostMessage(7);
  thread.PostMessage(8);
  EXPECT_TRUE(thread.ReceiveMessage(value));
  EXPECT_EQ(value, 7u);
  thread.SetTimer(50);
  clock.Advance(30);
  EXPECT_EQ(thread.GetTimerRemaining(), 20);
  // Adding moves the deadline from 50 to 55. At 30 that leaves 25, and at 30 + 970 = 1000 the
  // remainder is held at 0 instead of going negative.
  thread.AddTimer(5);
  EXPECT_EQ(thread.GetTimerRemaining(), 25);
  clock.Advance(970);
  EXPECT_EQ(thread.GetTimerRemaining(), 0);
}

// A thread that runs in blocks of another thread's areas, as child threads do.
class BlockChild : public CThread {
 public:
  // The base starts with empty areas because the reservation needs this as the holder of the
  // blocks. When it is refused the areas stay empty and reserved() gives the reason. The child
  // joins the list in either case, so the list owns it.
  BlockChild(CThread* owner, std::uint32_t code_size, std::uint32_t stack_size)
      : CThread(owner->GetListHead(), 16, 0, 0, false, 0), owner_(owner) {
    std::uint32_t code_at = 0;
    std::uint32_t stack_at = 0;
    reserved_ = owner->ReserveChildArea(code_at, stack_at, this, code_size, stack_size);
    if (reserved_ == kResultOk) {
      SetAreas(owner->GetCodeBase(), code_at, code_size, owner->GetStackBase(), stack_at,
               stack_size);
    }
    owner->AppendToList(this);
  }
  // Gives the blocks back to the owner, which therefore has to exist until its children are
  // destroyed.
  ~BlockChild() override { owner_->ReleaseChildArea(this); }
  CThread* GetMemoryOwner() override { return owner_; }
  // Offsets count from the start of the owner's code area, so the owner decides, and code outside
  // the child's own block can qualify too.
  bool IsCodeOffset(std::uint32_t offset) const override { return owner_->IsCodeOffset(offset); }
  ResultCode reserved() const { return reserved_; }

 private:
  CThread* owner_;
  ResultCode reserved_ = 0;
};

TEST(VmThreadTest, ChildRunsInsideItsBlocks) {
  BoxRecorder boxes;
  ThreadHarness harness(0x100, 0x100);
  CThread& owner = harness.thread();
  owner.AppendProgram(Image({0x17}), "owner program");
  auto* child = new BlockChild(&owner, 0x20, 0x10);
  ASSERT_EQ(child->reserved(), kResultOk);
  // The child's limits are offsets in the owner's areas: its code block runs from 0xE0 to 0x100
  // and its stack block from 0xF0 to 0x100.
  EXPECT_EQ(child->GetCodeLimit(), 0x100u);
  EXPECT_EQ(child->GetStackOffset(), 0xF0u);
  EXPECT_EQ(child->GetStackPointer(), 0xF0u);
  // 0x20 bytes fill the block exactly, so even one byte more is refused.
  EXPECT_EQ(child->AppendProgram(Image(std::vector<std::uint8_t>(0x20, 0x17)), "child program"),
            0xE0u);
  EXPECT_EQ(child->AppendProgram(Image({0x17}), "one too many"), kAppendProgramFailed);

  // The whole tree lists the child's programs first, so reports find the child's program.
  const std::vector<ProgramTableEntry> table = owner.GetProgramTable(true);
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0].name, "child program");
  EXPECT_EQ(table[1].name, "owner program");

  // Its stack region holds four words.
  for (std::uint32_t i = 0; i < 4; ++i) child->PushStackArea(i);
  EXPECT_THROW(child->PushStackArea(4), FatalScriptExit);
  // 0xE4 lies in the child's program, which covers 0xE0 to 0xFF; the report looks the name up by
  // this offset.
  child->SetInstructionPointer(0xE4);
  EXPECT_NE(FormatScriptErrorReport("x", *child).find("Program [ child program ]"),
            std::string::npos);
  // The owner goes first; it deletes the child that still holds its blocks.
  harness.head().RemoveFromList(&owner);
  EXPECT_EQ(harness.head().next(), nullptr);
}

}  // namespace
}  // namespace kve
