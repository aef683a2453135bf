/*
 * Starts an encoder or decoder job and makes the script wait for it. Each derived constructor
 * starts its job and passes it to CProcCodingJob, whose Step polls until the job is done, copies
 * the output into script memory and hands the result to Finish. The encoders push the result
 * there, while the decoder stores it and pushes it from its destructor.
 */
#include "interpreter/procedures/coding_procedures.h"

#include <cstring>
#include <utility>

#include "interpreter/memory/script_memory.h"
#include "interpreter/vm/fatal_error.h"
#include "interpreter/vm/vm_thread.h"

namespace kve {
namespace {

constexpr const char* kEncoderNotStarted = "エンコーディング用スレッドの作成に失敗しました";
constexpr const char* kDecoderNotStarted = "デコーディング用スレッドの作成に失敗しました";

}  // namespace

CProcCodingJob::CProcCodingJob(CThread* owner, std::shared_ptr<LoaderJob> job,
                               std::uint32_t destination, const char* start_failure)
    : CProcUsingThread(owner), job_(std::move(job)), destination_(destination) {
  if (!job_) ReportFatalScriptError(start_failure, *owner);
  // Counted from construction to destruction, not just while the job runs; the destructor takes it
  // back.
  IncrementThreadedProcedureCount();
}

CProcCodingJob::~CProcCodingJob() { DecrementThreadedProcedureCount(); }

std::int32_t CProcCodingJob::Step() {
  ProcessMessages();
  if (!job_->IsDone()) return 0;
  // Showing the message does not end the step: the job's result is still delivered below.
  if (!job_->error_message.empty()) ShowErrorBox(job_->error_message);
  const std::uint32_t result = job_->result;
  // The destination is translated now, with the output's size.
  if (result != 0 && destination_ != 0) {
    const std::vector<std::uint8_t>& output = job_->output;
    std::memcpy(AccessScriptMemory(destination_, output.size(), *GetOwner()), output.data(),
                output.size());
  }
  Finish(result);
  return 1;
}

void CProcCodingJob::Finish(std::uint32_t result) { GetOwner()->Push(result); }

CProcEncodeData::CProcEncodeData(CThread* owner, std::uint32_t destination,
                                 std::span<const std::uint8_t> source)
    : CProcCodingJob(owner, StartEncodeDataJob(source), destination, kEncoderNotStarted) {}

CProcEncodeStruct::CProcEncodeStruct(CThread* owner, std::uint32_t destination,
                                     std::span<const std::uint8_t> frames,
                                     std::uint32_t frame_count, std::uint32_t frame_size)
    : CProcCodingJob(owner, StartStructureCompressionJob(frames, frame_count, frame_size),
                     destination, kEncoderNotStarted) {}

DCProcDecodeData::DCProcDecodeData(CThread* owner, std::uint32_t destination,
                                   std::span<const std::uint8_t> data)
    : CProcCodingJob(owner, StartDecodeDataJob(data), destination, kDecoderNotStarted) {}

// Going before Finish was called pushes the initial 0, so the script gets one value either way.
DCProcDecodeData::~DCProcDecodeData() { GetOwner()->Push(result_); }

}  // namespace kve
