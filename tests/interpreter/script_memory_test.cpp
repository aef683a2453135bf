/*
 * Checks which host bytes a script pointer translates to in each address space tested, and where a
 * bad pointer ends the script with FatalScriptExit. The top hex digit picks the space or size
 * class and the lower bits give the place inside it. Recorded message boxes let the tests read the
 * text of a fatal error or a watch report. Global blocks, watches and shared blocks live outside
 * the thread harness: the fixture frees the first two, while a test that creates shared blocks
 * deletes them itself.
 */
#include "interpreter/memory/script_memory.h"
#include "foundation/saves/save_data_area.h"

#include <gtest/gtest.h>

#include "interpreter/memory/memory_watch.h"
#include "interpreter/memory/shared_memory_blocks.h"
#include "interpreter/run/script_exit.h"
#include "interpreter/services/script_locks.h"
#include "interpreter/vm/fatal_error.h"
#include "tests/interpreter/interpreter_test_support.h"

namespace kve {
namespace {

using testing::BoxRecorder;
using testing::ScopedHandler;
using testing::ThreadHarness;
using tools::ScriptAssembler;
using tools::Typed;

class ScriptMemoryTest : public ::testing::Test {
 protected:
  // Expected pointers such as 0x40000000 hold only if earlier tests left no global blocks behind.
  // The body runs before the members are destroyed, so the harness's thread still exists while its
  // watches are freed.
  ~ScriptMemoryTest() override {
    FreeAllGlobalMemory();
    FreeWatchedRegions();
  }

  std::string LastBox() const { return boxes_.boxes().empty() ? "" : boxes_.boxes().back().text; }

  // Declared before harness_, so the recorder is in place before the harness is built and outlives
  // it.
  BoxRecorder boxes_;
  // The thread-space test depends on areas of 0x100 bytes: 0x100000FF is the last code byte and
  // 0x20000100 the first address past the stack area.
  ThreadHarness harness_{0x100, 0x100};
};

TEST_F(ScriptMemoryTest, GlobalBlocksGetPointersOfTheirSizeClass) {
  EXPECT_EQ(AllocGlobalMemory(4096), 0x40000000u);
  EXPECT_EQ(AllocGlobalMemory(4096), 0x40001000u);
  // From here each size is one byte over a class limit (4096, 65536, 1048576, 16777216), so the
  // top digit rises by one each time.
  EXPECT_EQ(AllocGlobalMemory(4097), 0x50000000u);
  EXPECT_EQ(AllocGlobalMemory(65537), 0x60000000u);
  EXPECT_EQ(AllocGlobalMemory(1048577), 0x70000000u);
  EXPECT_EQ(AllocGlobalMemory(16777217), 0x80000000u);
  // One byte more than 0x10000000; an oversized request returns 0 instead of ending the script.
  EXPECT_EQ(AllocGlobalMemory(0x10000001), 0u);
  EXPECT_FALSE(FreeGlobalMemory(0x40000004));  // not a block start
  EXPECT_TRUE(FreeGlobalMemory(0x40000000));
  EXPECT_FALSE(FreeGlobalMemory(0x40000000));
  // 0x30000000 belongs to the thread's local heap space, which the global free refuses with false.
  EXPECT_FALSE(FreeGlobalMemory(0x30000000));
  EXPECT_EQ(AllocGlobalMemory(10), 0x40000000u);  // the lowest free slot again
}

TEST_F(ScriptMemoryTest, LargestClassHoldsFourBlocks) {
  // Blocks of this class lie 0x10000000 apart, so after 0xF0000000 the next start would no longer
  // fit in 32 bits and the fifth request gets 0.
  EXPECT_EQ(AllocGlobalMemory(100000000), 0xC0000000u);
  EXPECT_EQ(AllocGlobalMemory(100000000), 0xD0000000u);
  EXPECT_EQ(AllocGlobalMemory(100000000), 0xE0000000u);
  EXPECT_EQ(AllocGlobalMemory(100000000), 0xF0000000u);
  EXPECT_EQ(AllocGlobalMemory(100000000), 0u);
}

TEST_F(ScriptMemoryTest, GlobalBlockAccessIsBoundedByItsSize) {
  const std::uint32_t block = AllocGlobalMemory(100);
  CThread& thread = harness_.thread();
  // The span runs from the pointer to the end of the block: 100 - 96 leaves 4 bytes. A 4-byte
  // access at 96 just fits, while at 97 only 3 bytes are left.
  EXPECT_EQ(TranslatePointer(block + 96, thread).size(), 4u);
  EXPECT_NE(AccessScriptMemory(block + 96, 4, thread), nullptr);
  EXPECT_THROW(AccessScriptMemory(block + 97, 4, thread), FatalScriptExit);
  EXPECT_NE(LastBox().find("無効なポインタ [ $"), std::string::npos);
  // One byte past the block, although the class's offset bits would reach further.
  EXPECT_THROW(TranslatePointer(block + 100, thread), FatalScriptExit);
  char expected[128];
  std::snprintf(expected, sizeof expected, "無効なポインタ [ $%.8X ] にアクセスしようとしました",
                block + 100);
  EXPECT_NE(LastBox().find(expected), std::string::npos);
  ASSERT_TRUE(FreeGlobalMemory(block));
  EXPECT_THROW(TranslatePointer(block + 0x10, thread), FatalScriptExit);
}

TEST_F(ScriptMemoryTest, ThreadSpacesAreBoundedByTheirAreas) {
  CThread& thread = harness_.thread();
  // Pointer 0 translates to an empty span instead of a fatal error. An access of zero bytes
  // therefore yields null, and asking for a single byte is what ends the script.
  EXPECT_TRUE(TranslatePointer(0, thread).empty());
  EXPECT_EQ(TranslatePointer(0, thread).data(), nullptr);
  EXPECT_EQ(AccessScriptMemory(0, 0, thread), nullptr);
  EXPECT_THROW(AccessScriptMemory(0, 1, thread), FatalScriptExit);

  EXPECT_EQ(TranslatePointer(0x10000010, thread).data(), thread.GetCodeBase() + 0x10);
  EXPECT_EQ(TranslatePointer(0x100000FF, thread).size(), 1u);
  EXPECT_THROW(TranslatePointer(0x10000100, thread), FatalScriptExit);
  EXPECT_EQ(TranslatePointer(0x20000008, thread).data(), thread.GetStackBase() + 8);
  EXPECT_THROW(TranslatePointer(0x20000100, thread), FatalScriptExit);

  // The local heap: addresses follow the buffer as it grows.
  const std::uint32_t offset = thread.AllocLocal(16);
  EXPECT_EQ(TranslatePointer(0x30000000 | offset, thread).size(), 32768u - offset);
  // 40000 bytes do not fit in the initial 32768, so the heap has to grow. The next check asks
  // LocalToHost again, because a host address taken before the growth may no longer be valid.
  thread.AllocLocal(40000);
  EXPECT_EQ(TranslatePointer(0x30000000 | offset, thread).data(), thread.LocalToHost(offset));
  EXPECT_THROW(TranslatePointer(0x30000000 | thread.GetLocalHeapSize(), thread), FatalScriptExit);

  const auto save = GetSaveDataArea();
  EXPECT_EQ(save.size(), 65536u);
  // The save area shares the top digit 0 with the null pointer: 0x00000010 is its byte 0x10, and
  // its 65536 bytes end at 0x0000FFFF.
  EXPECT_EQ(TranslatePointer(0x00000010, thread).data(), save.data() + 0x10);
  EXPECT_THROW(TranslatePointer(0x00010000, thread), FatalScriptExit);
}

TEST_F(ScriptMemoryTest, TypedStoreAndLoadThroughPointersInAProgram) {
  ScopedHandler store(0x0D, testing::TestStoreTyped);
  ScopedHandler load(0x08, testing::TestLoad);
  ScopedHandler push_list(0x03, testing::TestPushVarList);
  const std::uint32_t block = AllocGlobalMemory(8);
  ScriptAssembler assembler;
  const std::int32_t pointer[] = {static_cast<std::int32_t>(block)};
  assembler.PushVarList(pointer).Emit("store_typed", {Typed{tools::kWidth32, -300}});
  assembler.PushVarList(pointer).Emit("load", {std::int64_t{1}});
  // Offset 6 leaves two bytes of the 8-byte block. The 16-bit store fills bytes 6 and 7 exactly;
  // the 32-bit store would need bytes 6 to 9 and is fatal. It has to come last, since nothing
  // after it runs.
  const std::int32_t end[] = {static_cast<std::int32_t>(block + 6)};
  assembler.PushVarList(end).Emit("store_typed", {Typed{tools::kWidth16, 0x1234}});
  assembler.PushVarList(end).Emit("store_typed", {Typed{tools::kWidth32, 1}});
  harness_.Load(assembler.Finish());
  EXPECT_THROW(harness_.Run(), FatalScriptExit);
  // The value loaded before the fatal store is still on the evaluation stack after the exit.
  EXPECT_EQ(static_cast<std::int32_t>(harness_.thread().Pop()), -300);
  const std::uint8_t* bytes = TranslatePointer(block, harness_.thread()).data();
  // Stored low byte first. The failed 32-bit store of 1 must not have written a part of itself, or
  // these bytes would read 0x01 and 0x00.
  EXPECT_EQ(bytes[6], 0x34);
  EXPECT_EQ(bytes[7], 0x12);
}

TEST_F(ScriptMemoryTest, RingStackWrapsInAProgram) {
  ScopedHandler push_list(0x03, testing::TestPushVarList);
  ThreadHarness small(0x100, 0x100, 4);
  ScriptAssembler assembler;
  const std::int32_t values[] = {1, 2, 3, 4, 5, 6};
  assembler.PushVarList(values).Emit("ret");
  small.Load(assembler.Finish());
  EXPECT_EQ(small.Run(), kHandlerThreadEnded);
  // With four entries, the fifth and sixth push overwrite the first two, leaving 5, 6, 3, 4 and
  // index 6 mod 4 = 2. Popping steps back through 6, 5, 4, 3 and then meets 6 again, with no
  // underflow error.
  EXPECT_EQ(small.thread().GetEvaluationIndex(), 2u);
  EXPECT_EQ(small.thread().Pop(), 6u);
  EXPECT_EQ(small.thread().Pop(), 5u);
  EXPECT_EQ(small.thread().Pop(), 4u);
  EXPECT_EQ(small.thread().Pop(), 3u);
  EXPECT_EQ(small.thread().Pop(), 6u);  // round the ring again
}

TEST_F(ScriptMemoryTest, SharedBlocksThroughHandles) {
  std::uint32_t data = 0;
  ASSERT_EQ(CreateSharedBlock(data, 8), kResultOk);
  // The low byte of a handle is the slot number; the digits above it tell data blocks from text.
  EXPECT_EQ(data & 0xFFFFFF00, 0x0FFF0000u);
  std::uint32_t text = 0;
  ASSERT_EQ(CreateSharedText(text, "abc"), kResultOk);
  EXPECT_EQ(text & 0xFFFFF000, 0x0FFF1000u);

  const std::uint8_t four[4] = {1, 2, 3, 4};
  std::uint8_t out[4] = {};
  EXPECT_EQ(WriteSharedBlock(data, 4, four), kResultOk);
  // Offset 6 lies inside the 8 bytes but leaves 2 of the 4 wanted, so the size is at fault. Offset
  // 8 is already the end, so there the offset is.
  EXPECT_EQ(ReadSharedBlock(out, data, 6), kSharedSizeTooLarge);
  EXPECT_EQ(ReadSharedBlock(out, data, 8), kSharedBadOffset);
  EXPECT_EQ(ReadSharedBlock(out, data, 4), kResultOk);
  EXPECT_EQ(out[3], 4);
  EXPECT_EQ(InsertIntoSharedBlock(data, 0, four), kResultOk);
  // The insertion above grew the block from 8 to 12 bytes, which puts 13 past its end.
  EXPECT_EQ(InsertIntoSharedBlock(data, 13, four), kSharedBadOffset);
  std::uint32_t size = 0;
  EXPECT_EQ(GetSharedBlockSize(size, data), kResultOk);
  EXPECT_EQ(size, 12u);
  EXPECT_EQ(GetSharedBlockSize(size, text), kSharedNoSuchBlock);  // data blocks only
  EXPECT_EQ(ResizeSharedBlock(data, 2), kResultOk);
  EXPECT_EQ(CreateSharedBlock(size, 0x40000001), kSharedSizeTooLarge);

  CThread& thread = harness_.thread();
  EXPECT_EQ(TranslatePointer(data, thread).size(), 2u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(TranslatePointer(text, thread).data())),
            "abc");
  // The same slot number under a kind digit that is neither data nor text is fatal, even though
  // the slot is in use.
  EXPECT_THROW(TranslatePointer(0x0FFF2000 | (data & 0xFF), thread), FatalScriptExit);

  // The kind passed in must match the handle's own, otherwise the block stays and the next call
  // can still delete it.
  EXPECT_EQ(DeleteSharedBlock(data, kSharedTextKind), kSharedNoSuchBlock);
  EXPECT_EQ(DeleteSharedBlock(data, kSharedDataKind), kResultOk);
  EXPECT_EQ(DeleteSharedBlock(data, kSharedDataKind), kSharedNoSuchBlock);
  EXPECT_THROW(TranslatePointer(data, thread), FatalScriptExit);
  EXPECT_EQ(DeleteSharedBlock(text, kSharedTextKind), kResultOk);
}

TEST_F(ScriptMemoryTest, SharedTextFormatsWithTheThreadsValues) {
  std::uint32_t text = 0;
  ASSERT_EQ(CreateSharedText(text, "ab"), kResultOk);
  CThread& thread = harness_.thread();
  thread.Push(42);
  // %d takes the 42 pushed above from the thread's evaluation stack, so a caller pushes the values
  // before the call.
  EXPECT_EQ(InsertIntoSharedText(text, 1, "<%d>", thread), kResultOk);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(TranslatePointer(text, thread).data())),
            "a<42>b");
  EXPECT_EQ(InsertIntoSharedText(text, 7, "x", thread), kSharedBadOffset);
  // Offset -1 appends at the end, whatever the length.
  EXPECT_EQ(InsertIntoSharedText(text, -1, "!", thread), kResultOk);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(TranslatePointer(text, thread).data())),
            "a<42>b!");
  EXPECT_EQ(SetSharedText(text, nullptr, thread), kResultOk);
  // A null text leaves an empty string, whose one byte is the terminator.
  EXPECT_EQ(TranslatePointer(text, thread).size(), 1u);
  // Asks for 0 bytes, less than the terminator needs; appending must still give a proper string.
  EXPECT_EQ(ResizeSharedBlock(text, 0), kResultOk);
  EXPECT_EQ(InsertIntoSharedText(text, -1, "z", thread), kResultOk);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(TranslatePointer(text, thread).data())), "z");
  EXPECT_EQ(DeleteSharedBlock(text, kSharedTextKind), kResultOk);
}

TEST_F(ScriptMemoryTest, SharedSlotsAreProbedInStepsOf31) {
  std::vector<std::uint32_t> handles;
  std::uint32_t handle = 0;
  while (CreateSharedBlock(handle, 1) == kResultOk) handles.push_back(handle);
  EXPECT_EQ(handles.size(), 256u);
  for (std::size_t i = 1; i < handles.size(); ++i) {
    // 31 and 256 share no factor, so the steps reach all 256 slots before one repeats: from slot
    // 248 the next is 279 - 256 = 23. The count above needs a table that starts empty.
    EXPECT_EQ(handles[i] & 0xFF, ((handles[i - 1] & 0xFF) + 31) & 0xFF);
  }
  for (std::uint32_t h : handles) EXPECT_EQ(DeleteSharedBlock(h, kSharedDataKind), kResultOk);
}

TEST_F(ScriptMemoryTest, WatchedRegionsReportOverlappingWrites) {
  CThread& thread = harness_.thread();
  ThreadHarness other;
  EXPECT_FALSE(AddWatchedRegion(thread, 0x20000010, 0, "empty"));
  ASSERT_TRUE(AddWatchedRegion(thread, 0x20000010, 8, "frame"));
  const std::size_t before = boxes_.boxes().size();
  CheckWatchedWrite(0x20000008, 8, thread);  // ends just before the region
  CheckWatchedWrite(0x20000018, 4, thread);  // starts just after it
  CheckWatchedWrite(0x20000010, 0, thread);  // writes nothing
  EXPECT_EQ(boxes_.boxes().size(), before);
  // The address is inside the region, but a stack pointer means a different area in each thread,
  // so the writing thread must match too.
  CheckWatchedWrite(0x20000010, 4, other.thread());  // another thread's stack area
  EXPECT_EQ(boxes_.boxes().size(), before);
  // Writes bytes 0x0E to 0x11, of which the last two fall in the region 0x10 to 0x17; a partial
  // overlap is enough.
  CheckWatchedWrite(0x2000000E, 4, thread);
  ASSERT_EQ(boxes_.boxes().size(), before + 1);
  EXPECT_EQ(boxes_.boxes().back().caption, "監視メモリ領域へのアクセスを検出");
  EXPECT_EQ(boxes_.boxes().back().flags, 0x1040u);
  EXPECT_NE(boxes_.boxes().back().text.find(
                "監視領域に対するデータの書き込みが検出されました\n\n領域名 : frame - address : "
                "$20000010 , size : 8bytes\n\naccessed address : $2000000E , accessed size : "
                "4bytes"),
            std::string::npos);

  // Global memory is not per thread: every thread's write is reported.
  ASSERT_TRUE(AddWatchedRegion(thread, 0x40000000, 4, std::string(300, 'n')));
  CheckWatchedWrite(0x40000002, 1, other.thread());
  EXPECT_EQ(boxes_.boxes().size(), before + 2);
  // The 300-character name is cut to 259 characters in the report.
  EXPECT_NE(boxes_.boxes().back().text.find(std::string(259, 'n') + " - "), std::string::npos);
}

}  // namespace
}  // namespace kve
