#include "interpreter/run/parallel_script_run.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/threads/main_thread.h"
#include "foundation/threads/worker_pool.h"
#include "interpreter/memory/script_memory.h"
#include "interpreter/run/engine_run_state.h"
#include "interpreter/run/main_loop_services.h"
#include "interpreter/services/script_locks.h"
#include "interpreter/vm/child_thread.h"
#include "interpreter/vm/fatal_error.h"
#include "interpreter/vm/instruction_table.h"

namespace kve {
namespace {

constexpr const char* kForbiddenInstruction = "使用が禁止されている命令を検出しました";

constinit thread_local std::uint32_t t_parallel_worker = kNotParallelWorker;

struct WorkerSlot {
  std::unique_ptr<DCTChildThread> child;
  bool ran = false;
  std::optional<std::string> error;
};

// Marks the calling thread as a parallel worker for its scope.
class WorkerScope {
 public:
  explicit WorkerScope(std::uint32_t index) {
    t_parallel_worker = index;
    BarMainThreadServices(true);
  }
  ~WorkerScope() {
    BarMainThreadServices(false);
    t_parallel_worker = kNotParallelWorker;
  }
  WorkerScope(const WorkerScope&) = delete;
  WorkerScope& operator=(const WorkerScope&) = delete;
};

// At most kParallelWorkerTextSize bytes, never ending in half a UTF-8 character.
std::string CutWorkerText(std::string text) {
  if (text.size() <= kParallelWorkerTextSize) return text;
  std::size_t end = kParallelWorkerTextSize;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

std::string FormatText(const char* format, int a, int b = 0) {
  char text[256];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

// Runs the worker's routine; its error text, or nothing when it returned cleanly.
std::optional<std::string> RunWorkerRoutine(DCTChildThread& child, std::uint32_t index) {
  std::optional<std::string> text;
  std::uint32_t result = kHandlerNext;
  // Worker 0 runs on the caller's thread: the locks the caller holds stay its own.
  const std::vector<HeldLock> callers_locks = GetHeldScriptLocks();
  {
    WorkerScope scope(index);
    try {
      result = RunThreadInstructions(child, kParallelWorkerInstructionLimit);
    } catch (const ParallelWorkerFault& fault) {
      text = fault.message;
    } catch (...) {
      // Barred services, and anything else an instruction could not do on this thread.
      text = kForbiddenInstruction;
    }
  }
  const std::uint32_t unlocked = ReleaseHeldScriptLocks(callers_locks);
  if (text) return CutWorkerText(std::move(*text));
  const int i = static_cast<int>(index);
  if (result == kHandlerThreadEnded) {
    if (unlocked == 0) return std::nullopt;
    return FormatText(
        "分散処理時におけるスレッド [ %d ] "
        "の終了時点で予期しない錠前のアンロック（%d回）が検出されました",
        i, static_cast<int>(unlocked));
  }
  if (result == kHandlerNext) {
    return FormatText(
        "分散処理時におけるスレッド [ %d ] "
        "の処理は無限ループに陥っている可能性が高いと判断されました",
        i);
  }
  return kForbiddenInstruction;
}

// The pool job: worker i runs slot i once.
std::uint32_t RunParallelWorker(void* context, std::uint32_t worker) {
  auto& slots = *static_cast<std::vector<WorkerSlot>*>(context);
  if (worker >= slots.size()) return 0;
  WorkerSlot& slot = slots[worker];
  if (slot.child == nullptr || slot.ran) return 0;
  slot.ran = true;
  slot.error = RunWorkerRoutine(*slot.child, worker);
  return 0;
}

// The image operations use the engine pool while its switch is on; the run needs the pool, so
// they go without it meanwhile. Also the local heap is shared among the workers for the run, and no
// memory a worker may be inside is released before the run ends.
class RunScope {
 public:
  RunScope(CThread& owner, std::uint32_t workers) : owner_(owner) {
    const MainLoopServices& services = GetMainLoopServices();
    image_pool_removed_ = GetPoolForImageJobs() != 0 && services.set_image_job_pool;
    if (image_pool_removed_) services.set_image_job_pool(false);
    owner_.SetLocalHeapShared(workers);
    HoldScriptMemoryRelease(true);
  }
  ~RunScope() {
    HoldScriptMemoryRelease(false);
    owner_.SetLocalHeapShared(0);
    if (image_pool_removed_) GetMainLoopServices().set_image_job_pool(true);
  }
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;

 private:
  CThread& owner_;
  bool image_pool_removed_ = false;
};

}  // namespace

bool IsParallelScriptWorker() { return t_parallel_worker != kNotParallelWorker; }

std::uint32_t ParallelScriptWorkerIndex() { return t_parallel_worker; }

ResultCode RunParallelScriptRoutine(CThread& thread, std::uint32_t evaluation_words,
                                    std::uint32_t code_size, std::uint32_t stack_size,
                                    std::uint32_t ip) {
  if (!thread.IsCodeOffset(ip)) return kParallelBadInstructionPointer;
  DCDstrbtdPrcssng* pool = GetEngineWorkerPool();
  const std::uint32_t n = pool != nullptr ? pool->GetWorkerCount() : 0;
  if (n == 0) return kParallelNoWorkers;
  std::vector<WorkerSlot> slots(n);
  ResultCode failure = kResultOk;
  std::uint32_t created = 0;
  for (; created < n; ++created) {
    auto child = std::make_unique<DCTChildThread>(thread.GetListHead(), evaluation_words, 1);
    const ResultCode attached = child->Attach(&thread, code_size, stack_size, ip);
    if (attached != kResultOk) {
      failure = attached == kNoRoomInStackArea ? kParallelNoStackRoom : kParallelNoCodeRoom;
      break;
    }
    child->SetInterpreterNumber(static_cast<std::int32_t>(created));
    slots[created].child = std::move(child);
  }
  if (created == 0) return failure;
  {
    RunScope scope(*thread.GetMemoryOwner(), created);
    pool->SetJob(nullptr, nullptr);
    pool->SetIndexedJob(RunParallelWorker, &slots);
    pool->Run(1);
    pool->SetIndexedJob(nullptr, nullptr);
  }
  for (WorkerSlot& slot : slots) {
    if (slot.child == nullptr) break;
    if (slot.error) ShowErrorBox(FormatScriptErrorReport(*slot.error, *slot.child));
    slot.child.reset();
  }
  return kResultOk;
}

}  // namespace kve
