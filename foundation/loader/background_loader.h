// The background loader: one long-lived thread (above normal priority) that serves four queues
// in turn, file loads first: data-file loads and ranged reads, music set-ups, effect-sound
// registrations and the asynchronous script file requests. The load procedures queue a request
// and poll its result word.
//
// A request points at memory its owner keeps: the result word and, by kind, a holder, a buffer,
// a digest or sound data. The owner calls CancelLoaderRequests before that memory goes; from
// then on the loader writes nothing into it. The loader fills its own buffers while it works
// and delivers the result under its lock, so a cancel never waits for a file to load.
#pragma once

#include <cstdint>

#include "foundation/containers/hash_list.h"
#include "foundation/files/data_holder.h"

namespace kve {

// The result word of a file request while it waits: 0; done: the byte count; failed:
inline constexpr std::uint32_t kLoadFailed = 0xFFFFFFFF;
// The result word of a music or sound request while it waits.
inline constexpr std::uint32_t kLoadPending = 1;
// Music results.
inline constexpr std::uint32_t kMusicFileMissing = 0x80000001;
inline constexpr std::uint32_t kMusicNotASound = 0x80000002;
inline constexpr std::uint32_t kMusicFailed = 0x8FFFFFFF;
// Sound results.
inline constexpr std::uint32_t kSoundNotASound = 0x80000002;
inline constexpr std::uint32_t kSoundNotMono = 0xFFFF0101;
// A holder request of this length or more fails.
inline constexpr std::uint32_t kMaxHolderLoad = 0x80000000;

// Starts the thread (and makes the script file queue ready); false when it cannot start.
bool StartLoaderThread();
// Lets the request being served finish, ends the thread, and fails every queued request (its
// result word gets the kind's failure value). Does not wait for the queues to drain.
void StopLoaderThread();
bool IsLoaderThreadRunning();
// Tells the thread that a request was queued: it sleeps while every queue is empty. The loader's
// own queues do this themselves; other queues it serves call it after queueing.
void WakeLoaderThread();

// A file request: with length 0 the whole file, loaded and decoded into the holder (or, with a
// digest out, read raw at its stored size); otherwise length raw bytes at offset, into the
// holder (given a new block) or the caller's buffer. With a digest out, the file's digest from
// the hash list goes there (zero when it is not listed). Archive may be null.
void QueueFileRequest(DataHolder* holder, std::uint8_t* buffer, std::uint32_t* result,
                      FileHash* digest, const char* archive, const char* file, std::uint32_t offset,
                      std::uint32_t length);
void QueueDataFileLoad(DataHolder* holder, std::uint32_t* result, const char* archive,
                       const char* file, std::uint32_t offset, std::uint32_t length);
void QueueFileRangeRead(std::uint8_t* buffer, std::uint32_t* result, const char* archive,
                        const char* file, std::uint32_t offset, std::uint32_t length);
// Music: 0, kMusicFileMissing, kMusicNotASound, kMusicFailed, or kLoadFailed.
void QueueMusicLoad(std::uint32_t* result, std::uint32_t channel, const char* archive,
                    const char* file, std::uint32_t volume, std::uint32_t pan);
// Sound: 0, kSoundNotASound, kSoundNotMono or kLoadFailed. The image (size bytes) is read while
// the request is served.
void QueueSoundLoad(std::uint32_t* result, std::uint32_t effect, const std::uint8_t* data,
                    std::uint32_t size, std::uint32_t fade_in_ms, double gain, double speed);

bool IsFileQueueBusy();
bool IsMusicQueueBusy();
bool IsSoundQueueBusy();

// Drops every request that reports to this result word; one being served delivers nothing
// (a sound being registered is waited for, since it reads the owner's data).
void CancelLoaderRequests(const std::uint32_t* result);

}  // namespace kve
