/*
 * Builds the engine's shared state once per test binary and supplies scoped objects whose
 * constructors install process-wide hooks and whose destructors remove them. ScopedHandler puts
 * back the handler it found; the message box, file and tick hooks go back to none, so two objects
 * of one such kind must not overlap. The instruction handlers at the end fetch their operands from
 * the code before they pop anything.
 */
#include "tests/interpreter/interpreter_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/engine/engine_clock.h"
#include "foundation/engine/engine_objects.h"
#include "foundation/numeric/little_endian.h"
#include "foundation/saves/save_data_area.h"
#include "interpreter/memory/script_memory.h"
#include "interpreter/memory/shared_memory_blocks.h"
#include "interpreter/services/script_locks.h"
#include "interpreter/services/service_hooks.h"
#include "platform/files/file.h"

namespace kve::testing {
namespace {

// The engine-wide objects are built once for the whole test binary, as the engine does at
// start-up.
class EngineObjectsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    EngineObjects& objects = EngineObjects::Instance();
    RegisterFoundationEngineObjects(objects);
    RegisterSharedMemoryTables(objects);
    objects.Build();
    CreateEngineLocks();
    InitGlobalMemory();
    AllocateWorkBuffers();
  }
  // Undoes SetUp in reverse order, so the engine objects go last.
  void TearDown() override {
    FreeWorkBuffers();
    FreeAllGlobalMemory();
    DestroyEngineLocks();
    EngineObjects::Instance().Destroy();
  }
};

// The initializer registers the environment before the tests start. GoogleTest takes ownership and
// deletes it.
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new EngineObjectsEnvironment);

}  // namespace

ManualEngineClock::ManualEngineClock() {
  platform::SetTickSourceForTesting(&tick_);
  ResetEngineClockForTesting();
  // Takes the first reading at the starting tick, so that later advances are measured from it.
  GetMilliseconds();
}

// tick_ is a member, so its address must be withdrawn before it is destroyed.
ManualEngineClock::~ManualEngineClock() {
  platform::SetTickSourceForTesting(nullptr);
  ResetEngineClockForTesting();
}

// Advance(1000) moves 400, 400 and 200 and reads the clock after each step; Advance(0) does
// nothing.
void ManualEngineClock::Advance(std::uint32_t ms) {
  while (ms > 0) {
    const std::uint32_t step = std::min<std::uint32_t>(ms, 400);
    tick_.Advance(step);
    GetMilliseconds();
    ms -= step;
  }
}

BoxRecorder::BoxRecorder(std::int32_t answer) : boxes_(std::make_shared<std::vector<ShownBox>>()) {
  // The handler shares ownership of the list and copies the texts, because the views need not
  // outlive the call.
  SetMessageBoxHandler([boxes = boxes_, answer](std::string_view text, std::string_view caption,
                                                std::uint32_t flags) {
    boxes->push_back({std::string(text), std::string(caption), flags});
    return answer;
  });
}

BoxRecorder::~BoxRecorder() { SetMessageBoxHandler(nullptr); }

FolderDataFiles::FolderDataFiles() : prompted_(std::make_shared<int>(0)) {
  const std::string root = folder_.EnginePath();
  SetDataFileLoader(
      [root, prompted = prompted_](std::string_view archive, std::string_view name,
                                   bool prompt) -> std::optional<std::vector<std::uint8_t>> {
        // Counted before the file is opened, so failed loads count too.
        if (prompt) ++*prompted;
        auto file = platform::File::Open(root + std::string(archive) + "\\" + std::string(name),
                                         platform::OpenMode::kRead);
        if (!file) return std::nullopt;
        auto size = file->Size();
        if (!size) return std::nullopt;
        std::vector<std::uint8_t> bytes(*size);
        auto read = file->Read(bytes.data(), bytes.size());
        // A short read is a failed load, so a caller never receives partial bytes.
        if (!read || *read != bytes.size()) return std::nullopt;
        return bytes;
      });
  SetSaveFilePathMaker(
      [root](std::string_view file_name) { return root + std::string(file_name); });
}

FolderDataFiles::~FolderDataFiles() {
  SetDataFileLoader(nullptr);
  SetSaveFilePathMaker(nullptr);
}

void FolderDataFiles::Add(const std::string& archive, const std::string& name,
                          const std::vector<std::uint8_t>& bytes) {
  folder_.Write(archive + "/" + name, bytes);
}

ScopedHandler::ScopedHandler(std::uint8_t opcode, InstructionHandler handler)
    : opcode_(opcode), saved_(SetBasicInstructionHandler(opcode, handler)) {}

ScopedHandler::~ScopedHandler() { SetBasicInstructionHandler(opcode_, saved_); }

ThreadHarness::ThreadHarness(std::uint32_t code_size, std::uint32_t stack_size,
                             std::uint32_t evaluation_words) {
  head_ = new CThread(nullptr, 0, 0, 0, false, 0);
  // The evaluation size comes first here but last in the constructor; all three are std::uint32_t,
  // so the compiler would not notice a swap.
  thread_ = CreateScriptThread(head_, evaluation_words, code_size, stack_size);
}

ThreadHarness::~ThreadHarness() {
  // The script thread follows the head and is deleted here, so thread_ must not be deleted
  // separately.
  head_->DeleteFollowingThreads();
  delete head_;
}

std::uint32_t ThreadHarness::Load(const std::vector<std::uint8_t>& code, const std::string& name) {
  return thread_->AppendProgram(tools::MakeProgramImage(code), name);
}

std::uint32_t ThreadHarness::Run(std::uint32_t limit) {
  return RunThreadInstructions(*thread_, limit);
}

std::uint32_t TestPushI8(CThread& thread) {
  thread.Push(static_cast<std::uint32_t>(static_cast<std::int32_t>(thread.FetchInt8())));
  return kHandlerNext;
}

std::uint32_t TestPushVarList(CThread& thread) {
  const std::uint8_t form = thread.FetchUInt8();
  // form is the operand count less one: 0 pushes one value, 2 pushes three.
  for (std::uint32_t i = 0; i <= form; ++i) {
    thread.Push(static_cast<std::uint32_t>(thread.FetchVarInt()));
  }
  return kHandlerNext;
}

std::uint32_t TestStoreTyped(CThread& thread) {
  std::uint32_t width = 0;
  const std::int32_t value = thread.FetchTypedValue(&width);
  const std::uint32_t pointer = thread.Pop();
  // Width code 2 means 4 bytes, 1 means 2, and anything else 1.
  const std::uint32_t bytes = width == 2 ? 4 : width == 1 ? 2 : 1;
  std::uint8_t* at = AccessScriptMemory(pointer, bytes, thread);
  for (std::uint32_t i = 0; i < bytes; ++i) {
    // Lowest byte first: 0x1234 with width code 1 is stored as 34 12.
    at[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
  }
  return kHandlerNext;
}

std::uint32_t TestLoad(CThread& thread) {
  const std::uint8_t width = thread.FetchUInt8();
  const std::uint32_t pointer = thread.Pop();
  const std::uint32_t bytes = width == 2 ? 4 : width == 1 ? 2 : 1;
  const std::uint8_t* at = AccessScriptMemory(pointer, bytes, thread);
  std::int32_t value = 0;
  if (bytes == 4) value = static_cast<std::int32_t>(ReadU32Le(at));
  // Narrow values are sign-extended: the bytes FF FF load as 0xFFFFFFFF.
  if (bytes == 2) value = static_cast<std::int16_t>(ReadU16Le(at));
  if (bytes == 1) value = static_cast<std::int8_t>(at[0]);
  thread.Push(static_cast<std::uint32_t>(value));
  return kHandlerNext;
}

std::uint32_t TestAddImm(CThread& thread) {
  const std::int32_t k = thread.FetchVarInt();
  // Unsigned addition wraps, so a negative k subtracts: 8 with k = -4 gives 4.
  thread.Push(thread.Pop() + static_cast<std::uint32_t>(k));
  return kHandlerNext;
}

}  // namespace kve::testing
