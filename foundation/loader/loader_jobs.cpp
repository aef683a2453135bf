/*
 * Runs long operations on threads of their own and hands the caller a shared LoaderJob to watch.
 * StartJob starts the thread, whose body fills the job's result, output or message and then sets
 * done, so these are to be read only after that. The data jobs copy their input first, so the
 * caller's memory may go once the call returns. Structure compressions take turns on one lock and
 * need InitStructureCompression first; WaitForJobThreads joins whatever still runs.
 */
#include "foundation/loader/loader_jobs.h"

#include <functional>
#include <limits>
#include <mutex>
#include <utility>

#include "foundation/containers/dcfs_container.h"
#include "foundation/containers/sdc_container.h"
#include "foundation/files/data_files.h"
#include "foundation/files/data_holder.h"
#include "platform/system/thread.h"

namespace kve {
namespace {

constexpr char kEncodeCrashed[] = "SDCエンコーディング中に致命的なエラーが発生しました";
constexpr char kNoCompressionSpace[] = "構造体圧縮に必要なメモリが確保できませんでした";
constexpr char kCompressionCrashed[] = "構造体圧縮中に致命的なエラーが発生しました";
// Every two payload bytes of a container give at most 17 decoded bytes.
constexpr std::size_t kMaxDecodeRatio = 9;

struct JobThreads {
  std::mutex lock;
  std::vector<std::pair<std::unique_ptr<platform::Thread>, std::shared_ptr<LoaderJob>>> running;
};

JobThreads& TheJobThreads() {
  static JobThreads threads;
  return threads;
}

struct StructureCompression {
  std::mutex lock;  // one compression at a time
  bool ready = false;
};

StructureCompression& TheStructureCompression() {
  static StructureCompression compression;
  return compression;
}

std::shared_ptr<LoaderJob> StartJob(platform::ThreadPriority priority,
                                    std::function<void(LoaderJob&)> body) {
  auto job = std::make_shared<LoaderJob>();
  JobThreads& threads = TheJobThreads();
  // A job sets done just before its thread ends, so the thread of a finished job may still be
  // closing down; if Join(0) then fails, the entry stays for a later sweep.
  std::lock_guard guard(threads.lock);
  // Threads of finished jobs are joined as new ones start.
  std::erase_if(threads.running,
                [](auto& entry) { return entry.second->IsDone() && entry.first->Join(0); });
  auto thread = std::make_unique<platform::Thread>();
  const bool started = thread->Start(
      [job, body = std::move(body)] {
        // A body has to catch its own exceptions: one that left it would skip the store to done,
        // and a waiting caller would see the job as running.
        body(*job);
        // Release order lets a reader that sees done with acquire order also see the body's
        // writes.
        job->done.store(true, std::memory_order_release);
      },
      priority);
  if (!started) return nullptr;
  threads.running.emplace_back(std::move(thread), job);
  return job;
}

void EncodeInto(LoaderJob& job, std::span<const std::uint8_t> source) {
  // Sized for the worst case, then cut to the bytes written; a result of 0 leaves the output
  // empty.
  job.output.resize(SdcContainerBound(source.size()));
  job.result = static_cast<std::uint32_t>(WriteSdcContainer(job.output, source));
  job.output.resize(job.result);
}

void Decode(LoaderJob& job, const std::vector<std::uint8_t>& container) {
  if (IsSdcContainer(container)) {
    const std::uint32_t size = SdcUncompressedSize(container);
    // The size comes from the container itself, so it is checked before memory is taken for it.
    // The whole-number division rounds down: for a 100-byte container 908 passes (908 / 9 = 100)
    // and 909 is refused.
    if (size / kMaxDecodeRatio > container.size()) return;
    job.output.resize(size);
    job.result = static_cast<std::uint32_t>(ReadSdcContainer(job.output, container));
    if (job.result == 0) job.output.clear();
    return;
  }
  // The blob decoder is given a 32-bit size, and the cast below would cut a larger one short.
  if (container.size() > std::numeric_limits<std::uint32_t>::max()) return;
  DataHolder holder;
  std::uint32_t size = 0;
  if (DecodeLoadedBlob(&holder, &size, container.data(),
                       static_cast<std::uint32_t>(container.size()), 0, 0) != kLoadOk ||
      holder.buffer == nullptr) {
    return;
  }
  job.output.assign(holder.buffer, holder.buffer + size);
  job.result = size;
}

void CompressStructure(LoaderJob& job, const std::vector<std::uint8_t>& frames,
                       std::uint32_t frame_count, std::uint32_t frame_size) {
  StructureCompression& compression = TheStructureCompression();
  // Held for the whole compression, so ready cannot change midway and ShutdownStructureCompression
  // waits for a running one.
  std::lock_guard guard(compression.lock);
  const std::uint64_t space = StructureCompressionSize(frame_count, frame_size);
  if (!compression.ready || space > kStructureCompressionSpace) {
    job.error_message = kNoCompressionSpace;
    return;
  }
  std::vector<std::uint8_t> dcfs(space);
  std::size_t dcfs_size = 0;
  if (DcfsEncode(dcfs, dcfs_size, frames, frame_size, frame_count) != kResultOk) return;
  EncodeInto(job, std::span(dcfs).first(dcfs_size));
}

}  // namespace

void LoaderJob::CancelInternetRead() { internet_session.Cancel(); }

std::shared_ptr<LoaderJob> StartEncodeDataJob(std::span<const std::uint8_t> source) {
  return StartJob(
      platform::ThreadPriority::kHighest,
      [input = std::vector<std::uint8_t>(source.begin(), source.end())](LoaderJob& job) {
        try {
          EncodeInto(job, input);
        } catch (...) {
          job.result = 0;
          job.output.clear();
          job.error_message = kEncodeCrashed;
        }
      });
}

std::shared_ptr<LoaderJob> StartDecodeDataJob(std::span<const std::uint8_t> container) {
  return StartJob(
      platform::ThreadPriority::kHighest,
      [input = std::vector<std::uint8_t>(container.begin(), container.end())](LoaderJob& job) {
        try {
          Decode(job, input);
        } catch (...) {
          job.result = 0;
          job.output.clear();
        }
      });
}

std::shared_ptr<LoaderJob> StartStructureCompressionJob(std::span<const std::uint8_t> frames,
                                                        std::uint32_t frame_count,
                                                        std::uint32_t frame_size) {
  // Too large a request still gives a job, one that finishes with a message; null is returned for
  // too few frame bytes or a thread that did not start.
  if (StructureCompressionSize(frame_count, frame_size) > kStructureCompressionSpace) {
    return StartJob(platform::ThreadPriority::kHighest,
                    [](LoaderJob& job) { job.error_message = kNoCompressionSpace; });
  }
  // Multiplied in 64 bits: 65536 frames of 65536 bytes would wrap to 0 in 32 bits.
  const std::uint64_t total = std::uint64_t{frame_count} * frame_size;
  if (total > frames.size()) return nullptr;
  return StartJob(platform::ThreadPriority::kHighest,
                  [input = std::vector<std::uint8_t>(frames.begin(), frames.begin() + total),
                   frame_count, frame_size](LoaderJob& job) {
                    try {
                      CompressStructure(job, input, frame_count, frame_size);
                    } catch (...) {
                      job.result = 0;
                      job.output.clear();
                      job.error_message = kCompressionCrashed;
                    }
                  });
}

std::shared_ptr<LoaderJob> StartInternetReadJob(const std::string& url, std::uint32_t offset,
                                                std::uint32_t length) {
  return StartJob(platform::ThreadPriority::kNormal, [url, offset, length](LoaderJob& job) {
    try {
      // A code of -1 is stored as 0xFFFFFFFF, the same value an exception gives below.
      job.result = static_cast<std::uint32_t>(ReadUrlGrowing(
          &job.internet_session, job.output, &job.measured_size, url.c_str(), offset, length));
    } catch (...) {
      job.result = 0xFFFFFFFF;
    }
  });
}

std::uint64_t StructureCompressionSize(std::uint32_t frame_count, std::uint32_t frame_size) {
  return DcfsEncodeBound(frame_size, frame_count);
}

void InitStructureCompression() {
  StructureCompression& compression = TheStructureCompression();
  std::lock_guard guard(compression.lock);
  compression.ready = true;
}

void ShutdownStructureCompression() {
  StructureCompression& compression = TheStructureCompression();
  std::lock_guard guard(compression.lock);
  compression.ready = false;
}

void WaitForJobThreads() {
  JobThreads& threads = TheJobThreads();
  // The lock is held while joining, so StartJob blocks meanwhile and a job body must not start
  // another job. Internet reads are not cancelled here; the wait lasts until they end.
  std::lock_guard guard(threads.lock);
  for (auto& entry : threads.running) entry.first->Join();
  threads.running.clear();
}

}  // namespace kve
