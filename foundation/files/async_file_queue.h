// The asynchronous script file queue: plain files that scripts open for reading or writing, and
// the reads, writes, seeks and closes they queue for the background loader thread, which carries
// them out one at a time in arrival order while the script polls a result word.
//
// A request reports through its ticket, which the queue and the requester share, so the loader
// never touches the requester's memory: its result word is 0 while the request is queued; then the
// byte count of a transfer, 1 for a finished seek or close, or 0xFFFFFFFF for a failure (a
// transfer of no bytes counts as one). The result is stored last (foundation/engine/result_word.h).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "foundation/engine/result_code.h"

namespace kve {

inline constexpr ResultCode kAsyncFileBadMode = 0x80000001;
inline constexpr ResultCode kAsyncFileAlreadyOpen = 0x80000002;
inline constexpr ResultCode kAsyncFileOpenFailed = 0x80000003;
inline constexpr ResultCode kAsyncFileNoSuchId = 0x80000004;

inline constexpr std::uint32_t kAsyncFileFailed = 0xFFFFFFFF;
// A seek position meaning the end of the file.
inline constexpr std::uint32_t kAsyncFileSeekEnd = 0xFFFFFFFF;

// Open modes.
inline constexpr std::uint32_t kAsyncFileRead = 0;          // an existing file
inline constexpr std::uint32_t kAsyncFileCreate = 1;        // created, or emptied when it exists
inline constexpr std::uint32_t kAsyncFileOpenOrCreate = 2;  // opened with its contents, or created

struct AsyncFileTicket {
  std::vector<std::uint8_t> data;  // the bytes a write writes, or those a read got
  std::uint32_t result = 0;
};

// Makes the queue ready for the loader thread (when it starts).
void InitAsyncFileQueue();

// Opens a file by engine path; names are compared without regard to ASCII letter case.
ResultCode OpenAsyncFile(std::uint32_t& id, const char* name, std::uint32_t mode);

// Each clears the ticket's result and queues the request; kAsyncFileNoSuchId when no open file
// has the id. A transfer reads (mode 0) as many bytes as the buffer holds into the ticket's data,
// or writes the buffer's bytes, copied now, at the file's position.
ResultCode QueueAsyncFileTransfer(const std::shared_ptr<AsyncFileTicket>& ticket, std::uint32_t id,
                                  std::span<const std::uint8_t> buffer);
ResultCode QueueAsyncFileSeek(const std::shared_ptr<AsyncFileTicket>& ticket, std::uint32_t id,
                              std::uint32_t position);
// The ticket may be null.
ResultCode QueueAsyncFileClose(const std::shared_ptr<AsyncFileTicket>& ticket, std::uint32_t id);

// Carries out the oldest request: 0 after one, 1 when there was none, -1 when the queue is not
// ready. Called by the loader thread.
std::int32_t ProcessAsyncFileRequest();

// Closes every open file after the requests queued before, and empties the queue, which stays
// ready for scripts that run after a restart. Carries the requests out itself when the loader
// thread is not running.
void CloseAllAsyncFiles();

}  // namespace kve
