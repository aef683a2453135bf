// The results of queued file requests on their way back to the script that queued them. The
// loader works only on a request's ticket; when the request is done, the thread's next turn
// translates the script's result word (and a read's buffer) again and copies there. Memory the
// script gave up meanwhile gets nothing: a read whose buffer is gone reports a failure in the
// result word instead, and when the result word is gone nothing is written at all. A thread that
// ends drops its requests' results.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/files/async_file_queue.h"

namespace kve {

class CThread;

// Records the request's result word and, for a read, the buffer (script pointers; the buffer 0
// for other requests).
void WatchQueuedFileRequest(CThread& thread, std::shared_ptr<AsyncFileTicket> ticket,
                            std::uint32_t result_pointer, std::uint32_t buffer_pointer);
// Hands the thread's finished requests to its script (main thread, before the thread runs).
void DeliverQueuedFileResults(CThread& thread);
// Drops the thread's requests (the thread is going away).
void ForgetQueuedFileResults(const CThread& thread);

}  // namespace kve
