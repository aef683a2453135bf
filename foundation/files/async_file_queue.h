// The asynchronous script file queue: plain files that scripts open for reading or writing, and
// the reads, writes, seeks and closes they queue for the background loader thread, which carries
// them out one at a time in arrival order while the script polls a result word.
//
// A result word is 0 while its request is queued; then the byte count of a transfer, 1 for a
// finished seek or close, or 0xFFFFFFFF for a failure (a transfer of no bytes counts as one).
#pragma once

#include <cstdint>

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

// Makes the queue ready for the loader thread (when it starts).
void InitAsyncFileQueue();

// Opens a file by engine path; names are compared without regard to ASCII letter case.
ResultCode OpenAsyncFile(std::uint32_t& id, const char* name, std::uint32_t mode);

// Each clears the result word and queues the request; kAsyncFileNoSuchId when no open file has
// the id. A transfer reads (mode 0) or writes count bytes at the file's position; the buffer
// and the result word must stay valid until the word changes.
ResultCode QueueAsyncFileTransfer(std::uint32_t* result, std::uint32_t id, std::uint8_t* buffer,
                                  std::uint32_t count);
ResultCode QueueAsyncFileSeek(std::uint32_t* result, std::uint32_t id, std::uint32_t position);
// result may be null.
ResultCode QueueAsyncFileClose(std::uint32_t* result, std::uint32_t id);

// Carries out the oldest request: 0 after one, 1 when there was none, -1 when the queue is not
// ready. Called by the loader thread.
std::int32_t ProcessAsyncFileRequest();

// Closes every open file after the requests queued before, and empties the queue, which stays
// ready for scripts that run after a restart. Carries the requests out itself when the loader
// thread is not running.
void CloseAllAsyncFiles();

}  // namespace kve
