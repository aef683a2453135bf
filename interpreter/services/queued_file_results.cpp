/*
 * Holds queued file requests with their script pointers until the owning thread's turn, then
 * copies data and result into script memory. DeliverQueuedFileResults moves the thread's finished
 * requests out under the lock and writes them after releasing it, so workers can go on queuing
 * during the copies. Entries keep a raw CThread pointer, so ForgetQueuedFileResults must run
 * before the thread object goes away.
 */
#include "interpreter/services/queued_file_results.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "foundation/engine/result_word.h"
#include "interpreter/memory/script_memory.h"

namespace kve {
namespace {

struct Watched {
  CThread* thread;
  std::shared_ptr<AsyncFileTicket> ticket;
  std::uint32_t result_pointer;
  std::uint32_t buffer_pointer;
};

struct WatchList {
  std::mutex lock;  // parallel workers may queue too
  std::vector<Watched> requests;
};

WatchList& TheList() {
  static WatchList list;
  return list;
}

void Deliver(const Watched& request) {
  std::uint32_t result = LoadResultWord(&request.ticket->result);
  const std::vector<std::uint8_t>& data = request.ticket->data;
  if (request.buffer_pointer != 0 && result != kAsyncFileFailed) {
    const std::span<std::uint8_t> buffer =
        FindScriptMemory(request.buffer_pointer, *request.thread);
    // A longer buffer is accepted, but one of 100 bytes for 200 bytes of data gets nothing and the
    // result turns into a failure.
    if (buffer.size() >= data.size()) {
      if (!data.empty()) std::memcpy(buffer.data(), data.data(), data.size());
    } else {
      result = kAsyncFileFailed;
    }
  }
  const std::span<std::uint8_t> word = FindScriptMemory(request.result_pointer, *request.thread);
  // Written after the buffer, so the word never reports success before the data is in place.
  if (word.size() >= 4) StoreResultWord(reinterpret_cast<std::uint32_t*>(word.data()), result);
}

}  // namespace

void WatchQueuedFileRequest(CThread& thread, std::shared_ptr<AsyncFileTicket> ticket,
                            std::uint32_t result_pointer, std::uint32_t buffer_pointer) {
  WatchList& list = TheList();
  std::lock_guard guard(list.lock);
  list.requests.push_back({&thread, std::move(ticket), result_pointer, buffer_pointer});
}

void DeliverQueuedFileResults(CThread& thread) {
  WatchList& list = TheList();
  std::vector<Watched> done;
  {
    std::lock_guard guard(list.lock);
    if (list.requests.empty()) return;
    // In queue order, so that a later result never comes before an earlier one.
    auto it = list.requests.begin();
    while (it != list.requests.end()) {
      // A ticket result of 0 means the request is still pending, so it stays in the list.
      if (it->thread == &thread && LoadResultWord(&it->ticket->result) != 0) {
        done.push_back(std::move(*it));
        it = list.requests.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (const Watched& request : done) Deliver(request);
}

void ForgetQueuedFileResults(const CThread& thread) {
  WatchList& list = TheList();
  std::lock_guard guard(list.lock);
  std::erase_if(list.requests, [&](const Watched& request) { return request.thread == &thread; });
}

}  // namespace kve
