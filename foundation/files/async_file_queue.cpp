/*
 * Keeps one process-wide list of open files and one queue of requests on them. OpenAsyncFile opens
 * on the calling thread and gives out an id; the Queue functions go through Enqueue, which checks
 * the id, resets the ticket and wakes the loader. ProcessAsyncFileRequest later runs the front
 * request and reports into its ticket. It takes the processing mutex before the list lock, and
 * releases the list lock during transfers and seeks so that scripts can go on queueing.
 */
#include "foundation/files/async_file_queue.h"

#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "foundation/archives/lookup_key.h"
#include "foundation/engine/result_word.h"
#include "foundation/files/dc_file.h"
#include "foundation/loader/background_loader.h"
#include "foundation/text/text_conversion.h"
#include "foundation/threads/dc_sleep.h"

namespace kve {
namespace {

struct OpenFile {
  std::uint32_t id = 0;
  std::string key;
  DCFile file;
  std::uint32_t mode = 0;
};

enum class RequestKind { kTransfer, kSeek, kClose };

struct Request {
  RequestKind kind;
  std::shared_ptr<AsyncFileTicket> ticket;
  std::uint32_t id;
  std::uint32_t count_or_position;
};

struct Queue {
  // Guards the lists; held only around changes to them, never around file operations.
  std::mutex lock;
  // Held by whoever carries out requests, so that one request never runs twice.
  std::mutex processing;
  bool ready = false;
  std::uint32_t last_id = 0;
  std::list<std::unique_ptr<OpenFile>> files;  // newest first
  std::deque<Request> requests;                // arrival order
};

Queue& TheQueue() {
  static Queue queue;
  return queue;
}

OpenFile* FindFile(Queue& queue, std::uint32_t id) {
  for (auto& file : queue.files) {
    if (file->id == id) return file.get();
  }
  return nullptr;
}

// A write's bytes are copied into the ticket while the caller's buffer is certainly there.
ResultCode Enqueue(Request request, std::span<const std::uint8_t> source = {}) {
  Queue& queue = TheQueue();
  std::lock_guard guard(queue.lock);
  const OpenFile* file = FindFile(queue, request.id);
  if (file == nullptr) return kAsyncFileNoSuchId;
  if (request.ticket) {
    // Cleared before the request is queued, so this 0 cannot overwrite the loader's result.
    StoreResultWord(&request.ticket->result, 0);
    request.ticket->data.clear();
    if (request.kind == RequestKind::kTransfer && file->mode != kAsyncFileRead) {
      request.ticket->data.assign(source.begin(), source.end());
    }
  }
  queue.requests.push_back(std::move(request));
  WakeLoaderThread();
  return kResultOk;
}

void Report(const Request& request, std::uint32_t value) {
  if (request.ticket) StoreResultWord(&request.ticket->result, value);
}

// A return of 0 stands for failure, since ProcessAsyncFileRequest turns it into kAsyncFileFailed;
// a read that gets no bytes therefore reports failure too.
std::uint32_t Transfer(OpenFile& open, const Request& request) {
  if (!request.ticket) return 0;
  std::vector<std::uint8_t>& data = request.ticket->data;
  if (open.mode != kAsyncFileRead) {
    const std::uint32_t done = open.file.Write(data.data(), data.size());
    // Swapping with an empty vector gives the memory back now; clear would keep the capacity while
    // the ticket lives.
    std::vector<std::uint8_t>().swap(data);
    return done;
  }
  try {
    data.resize(request.count_or_position);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  const std::uint32_t done = open.file.Read(data.data(), request.count_or_position);
  // A short read shrinks the data to match: 100 bytes asked for with 30 left give 30 bytes and the
  // result 30.
  data.resize(done);
  return done;
}

// The file operation itself, outside the list lock.
std::uint32_t Carry(OpenFile& open, const Request& request) {
  if (request.kind == RequestKind::kTransfer) return Transfer(open, request);
  const std::uint64_t size = open.file.GetSize();
  std::uint64_t target = request.count_or_position;
  // Tested before the range check, which would refuse 0xFFFFFFFF in a smaller file. In a file of
  // 100 bytes, position 100 is accepted and 101 is refused without moving.
  if (request.count_or_position == kAsyncFileSeekEnd) {
    target = size;
  } else if (target > size) {
    return 0;
  }
  return open.file.Seek(target) ? 1 : 0;
}

}  // namespace

void InitAsyncFileQueue() {
  Queue& queue = TheQueue();
  std::lock_guard guard(queue.lock);
  queue.ready = true;
}

ResultCode OpenAsyncFile(std::uint32_t& id, const char* name, std::uint32_t mode) {
  if (mode > kAsyncFileOpenOrCreate) return kAsyncFileBadMode;
  if (name == nullptr) return kAsyncFileOpenFailed;
  Queue& queue = TheQueue();
  std::string key = Utf8LookupKey(name);
  {
    // A first check before the file is opened, because kAsyncFileCreate would empty a file already
    // in use under the same name.
    std::lock_guard guard(queue.lock);
    for (const auto& file : queue.files) {
      if (file->key == key) return kAsyncFileAlreadyOpen;
    }
  }
  auto open = std::make_unique<OpenFile>();
  const std::optional<std::u16string> path = ToWideString(name);
  if (!path) return kAsyncFileOpenFailed;
  // The file object's mode 1 keeps the contents; its other modes empty the file.
  const std::uint32_t opened =
      mode == kAsyncFileRead
          ? open->file.OpenRead(path->c_str())
          : open->file.OpenWrite(path->c_str(), mode == kAsyncFileOpenOrCreate ? 1 : 0);
  if (!opened) return kAsyncFileOpenFailed;
  open->key = std::move(key);
  open->mode = mode;

  // The lock was free during the open, so another thread may have added the same name meanwhile.
  // This check and the insertion share one lock to keep the keys unique.
  std::lock_guard guard(queue.lock);
  for (const auto& file : queue.files) {
    if (file->key == open->key) return kAsyncFileAlreadyOpen;
  }
  open->id = ++queue.last_id;
  id = open->id;
  queue.files.push_front(std::move(open));
  return kResultOk;
}

ResultCode QueueAsyncFileTransfer(const std::shared_ptr<AsyncFileTicket>& ticket, std::uint32_t id,
                                  std::span<const std::uint8_t> buffer) {
  return Enqueue({RequestKind::kTransfer, ticket, id, static_cast<std::uint32_t>(buffer.size())},
                 buffer);
}

ResultCode QueueAsyncFileSeek(const std::shared_ptr<AsyncFileTicket>& ticket, std::uint32_t id,
                              std::uint32_t position) {
  return Enqueue({RequestKind::kSeek, ticket, id, position});
}

ResultCode QueueAsyncFileClose(const std::shared_ptr<AsyncFileTicket>& ticket, std::uint32_t id) {
  return Enqueue({RequestKind::kClose, ticket, id, 0});
}

std::int32_t ProcessAsyncFileRequest() {
  Queue& queue = TheQueue();
  std::lock_guard processing(queue.processing);
  std::unique_lock guard(queue.lock);
  if (!queue.ready) return -1;
  if (queue.requests.empty()) return 1;
  // The request stays queued while it runs.
  const Request request = queue.requests.front();
  OpenFile* open = FindFile(queue, request.id);
  if (open == nullptr) {
    Report(request, kAsyncFileFailed);
  } else if (request.kind == RequestKind::kClose) {
    open->file.Close();
    queue.files.remove_if([&](const auto& file) { return file.get() == open; });
    Report(request, 1);
  } else {
    // Enqueue adds only at the back and OpenAsyncFile only inserts another pointer, so the file's
    // address and the front request stay the same while the lock is free.
    guard.unlock();
    const std::uint32_t done = Carry(*open, request);
    guard.lock();
    Report(request, done == 0 ? kAsyncFileFailed : done);
  }
  queue.requests.pop_front();
  return 0;
}

void CloseAllAsyncFiles() {
  Queue& queue = TheQueue();
  {
    std::lock_guard guard(queue.lock);
    for (const auto& file : queue.files) {
      // Queued behind the pending requests, so earlier writes still run first. A file that already
      // has a close waiting gets a second one, which finds no file and has no ticket to report to.
      queue.requests.push_back({RequestKind::kClose, nullptr, file->id, 0});
    }
  }
  WakeLoaderThread();
  DCSleep sleep;
  for (;;) {
    {
      std::lock_guard guard(queue.lock);
      if (queue.files.empty()) break;
      // A queue that is not ready runs nothing: its files are simply closed.
      if (!queue.ready) {
        queue.files.clear();
        break;
      }
    }
    // Without a loader to carry them out, the requests are run here.
    if (IsLoaderThreadRunning()) {
      sleep.Sleep(1);
    } else if (ProcessAsyncFileRequest() == 1) {
      // No request was left to run, so a file still listed was opened after the closes were queued
      // and has none of its own; dropping it here lets the loop end.
      std::lock_guard guard(queue.lock);
      queue.files.clear();
    }
  }
  std::lock_guard guard(queue.lock);
  // Requests that arrived behind the closes will not run; failing them keeps their pollers from
  // waiting for ever.
  for (const Request& request : queue.requests) Report(request, kAsyncFileFailed);
  queue.requests.clear();
}

}  // namespace kve
