/*
 * Prepares a codec context's quantisation and multiplier tables and runs its frame tasks.
 * RunFrameTasks resets the shared cursor next_task, then RunNextTask claims one task per call, on
 * the pool's workers or in a plain loop without a pool. The task list must be complete before the
 * run and keep its size during it.
 */
#include "graphics/codec/yc_xj_movie2.h"

#include "foundation/threads/worker_pool.h"

namespace kve {
namespace {

struct TaskJob {
  YCXJMovie2* context;
  void (*run)(void* state, DctFrameTask& task);
  void* state;
};

std::uint32_t RunNextTask(void* job_context) {
  const TaskJob& job = *static_cast<TaskJob*>(job_context);
  YCXJMovie2& context = *job.context;
  std::uint32_t index = 0;
  if (context.pool != nullptr) {
    const std::uint32_t entered = context.pool->Lock();
    index = context.next_task;
    // Only the claim happens under the lock; the task itself runs after Unlock, so rows can be
    // coded side by side.
    if (index < context.tasks.size()) ++context.next_task;
    context.pool->Unlock(entered);
  } else {
    index = context.next_task++;
  }
  if (index >= context.tasks.size()) return 0;
  job.run(job.state, context.tasks[index]);
  return 1;
}

}  // namespace

YCXJMovie2::YCXJMovie2(DCDstrbtdPrcssng* worker_pool) : pool(worker_pool) { DctCodecTables(); }

YCXJMovie2::~YCXJMovie2() = default;

void SetDctQuality(YCXJMovie2& context, std::uint32_t quality) {
  const std::uint32_t q = quality > 100 ? 100 : quality;
  const auto scale = [q](std::uint32_t standard) -> std::uint8_t {
    // Adding 99 rounds the subtracted part up, so the result is rounded down: q = 25 and standard
    // 16 give 255 - 12049 / 100 = 135.
    if (q < 50) return static_cast<std::uint8_t>(255 - ((255 - standard) * 2 * q + 99) / 100);
    const std::uint32_t value = standard * (200 - 2 * q) / 100;
    // At q = 99, 16 x 2 / 100 is 0; the minimum of 1 keeps the reciprocals below finite.
    return static_cast<std::uint8_t>(value == 0 ? 1 : value);
  };
  for (std::uint32_t i = 0; i < kDctBlockValues; ++i) {
    context.luma_table[i] = scale(kStandardLumaTable[i]);
    context.chroma_table[i] = scale(kStandardChromaTable[i]);
    const double factor = kAanScale[i / 8] * kAanScale[i % 8] * 8.0;
    context.luma_multipliers[i] = static_cast<float>(1.0 / (context.luma_table[i] * factor));
    context.chroma_multipliers[i] = static_cast<float>(1.0 / (context.chroma_table[i] * factor));
  }
}

// Overwrites the multipliers that SetDctQuality leaves for encoding, but not the byte tables.
void LoadDctDecoderMultipliers(YCXJMovie2& context, const std::uint8_t* quantisation) {
  for (std::uint32_t i = 0; i < kDctBlockValues; ++i) {
    const double factor = kAanScale[i / 8] * kAanScale[i % 8];
    context.luma_multipliers[i] = static_cast<float>(quantisation[i] * factor);
    context.chroma_multipliers[i] = static_cast<float>(quantisation[kDctBlockValues + i] * factor);
  }
}

void RunFrameTasks(YCXJMovie2& context, void (*run)(void* state, DctFrameTask& task), void* state) {
  TaskJob job{&context, run, state};
  context.next_task = 0;
  if (context.pool == nullptr) {
    while (RunNextTask(&job) != 0) {
    }
    return;
  }
  context.pool->SetJob(RunNextTask, &job);
  context.pool->Run(1);
  // The job is a local of this function, so the pool must not keep its address.
  context.pool->SetJob(nullptr, nullptr);
}

}  // namespace kve
