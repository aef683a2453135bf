/*
 * Runs queued load work on one thread and reports through result words that the owners poll. The
 * queue functions put a request at the back of its kind's queue under the loader lock and set the
 * wake event; the thread takes the head, works on it without the lock, then takes the lock again
 * to deliver and remove it. The request stays queued and marked as serving meanwhile, which is how
 * the busy checks and the cancel see it. StartLoaderThread begins the service, and
 * StopLoaderThread joins the thread before it fails what is still waiting.
 */
#include "foundation/loader/background_loader.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/archives/lookup_key.h"
#include "foundation/engine/result_word.h"
#include "foundation/engine/sound_service_hooks.h"
#include "foundation/files/async_file_queue.h"
#include "foundation/files/data_files.h"
#include "platform/system/sync.h"
#include "platform/system/thread.h"

namespace kve {
namespace {

struct FileRequest {
  DataHolder* holder;
  std::uint8_t* buffer;
  std::uint32_t* result;
  FileHash* digest;
  std::optional<std::string> archive;
  std::string file;
  std::uint32_t offset;
  std::uint32_t length;
  bool cancelled = false;
};

struct MusicRequest {
  std::uint32_t* result;
  std::uint32_t channel;
  std::string archive;
  std::string file;
  std::uint32_t volume;
  std::uint32_t pan;
  bool cancelled = false;
};

struct SoundRequest {
  std::uint32_t* result;
  std::uint32_t effect;
  const std::uint8_t* data;
  std::uint32_t size;
  std::uint32_t fade_in_ms;
  double gain;
  double speed;
  bool cancelled = false;
};

struct Loader {
  std::mutex lock;
  std::condition_variable served;  // a request being served was finished
  std::deque<std::unique_ptr<FileRequest>> files;
  std::deque<std::unique_ptr<MusicRequest>> music;
  std::deque<std::unique_ptr<SoundRequest>> sounds;
  const void* serving = nullptr;  // the request the thread works on, still at its queue's head
  std::atomic<bool> running{false};
  // Set when a request is queued or the thread should stop: an idle thread sleeps until then.
  platform::Event work{platform::Event::Mode::kAutoReset};
  std::unique_ptr<platform::Thread> thread;
};

Loader& TheLoader() {
  static Loader loader;
  return loader;
}

const char* NameOrNull(const std::optional<std::string>& name) {
  return name ? name->c_str() : nullptr;
}

// What serving a file request produced, kept by the loader until it is delivered.
struct FileOutcome {
  std::uint32_t result = kLoadFailed;
  DataHolder loaded;
  std::vector<std::uint8_t> bytes;
  FileHash digest{};
};

FileHash ListedDigest(const std::string& file) {
  const std::string key = Utf8LookupKey(file.c_str());
  for (const HashListRecord& record : GetHashList()) {
    if (Utf8LookupKey(record.name) == key) return record.digest;
  }
  return FileHash{};
}

// Runs without the loader lock, so it only tests the holder and digest pointers for null and never
// follows them: a cancel may already have ended the memory behind them. An early return leaves the
// outcome at kLoadFailed.
FileOutcome ServeFile(const FileRequest& request) {
  FileOutcome outcome;
  std::uint32_t length = request.length;
  if (length == 0 && request.digest == nullptr) {
    if (request.holder == nullptr) return outcome;
    // Off the main thread a missing medium is not asked for: the load just fails.
    const std::uint32_t size =
        LoadDataFile(&outcome.loaded, NameOrNull(request.archive), request.file.c_str(), true);
    // Codes from 0x80000000 up name an archive entry that was found but did not load.
    if (size != 0 && size < 0x80000000 && outcome.loaded.buffer != nullptr) outcome.result = size;
    return outcome;
  }
  // Only a request with a digest gets here with length 0; it reads as many raw bytes as the file's
  // size, and a size of 0 fails it.
  if (length == 0) {
    length = GetDataFileSize(NameOrNull(request.archive), request.file.c_str());
    if (length == 0) return outcome;
  }
  if (request.holder != nullptr && length >= kMaxHolderLoad) return outcome;
  // The range reader refuses more than a data file may hold; refuse it before the buffer.
  if (length > kMaxDataFileSize) return outcome;
  outcome.bytes.resize(length);
  std::uint32_t count = 0;
  if (ReadDataFileRange(outcome.bytes.data(), NameOrNull(request.archive), request.file.c_str(),
                        request.offset, length, &count) != kLoadOk) {
    return outcome;
  }
  outcome.result = length;
  if (request.digest) outcome.digest = ListedDigest(request.file);
  return outcome;
}

// Under the loader lock.
void Deliver(const FileRequest& request, FileOutcome& outcome) {
  if (outcome.result != kLoadFailed) {
    // Filled only by the whole-file load, which ServeFile allows only with a holder, so
    // request.holder is not null here.
    if (outcome.loaded.buffer != nullptr) {
      request.holder->owned = std::move(outcome.loaded.owned);
      request.holder->buffer = request.holder->owned.get();
    } else if (request.holder != nullptr) {
      if (!request.holder->Allocate(outcome.bytes.size())) {
        outcome.result = kLoadFailed;
      } else {
        std::copy(outcome.bytes.begin(), outcome.bytes.end(), request.holder->buffer);
      }
    } else if (request.buffer != nullptr) {
      std::copy(outcome.bytes.begin(), outcome.bytes.end(), request.buffer);
    }
    if (request.digest) *request.digest = outcome.digest;
  }
  // Stored after the data and the digest, because the owner polls this word and takes the change
  // as the sign that they are ready.
  StoreResultWord(request.result, outcome.result);
}

std::uint32_t ServeMusic(const MusicRequest& request) {
  const SoundServiceHooks& hooks = GetSoundServiceHooks();
  if (!hooks.play_music) return kMusicFailed;
  switch (hooks.play_music(request.channel, request.archive, request.file, request.volume,
                           request.pan)) {
    case 0:
      return 0;
    case 12:
      return kMusicFileMissing;
    case 14:
      return kMusicNotASound;
    default:
      return kMusicFailed;
  }
}

std::uint32_t ServeSound(const SoundRequest& request) {
  const SoundServiceHooks& hooks = GetSoundServiceHooks();
  if (!hooks.register_effect_sound) return kLoadFailed;
  switch (hooks.register_effect_sound(request.effect, {request.data, request.size},
                                      request.fade_in_ms, request.gain, request.speed)) {
    case 0:
    case 20:
      return 0;
    case 14:
      return kSoundNotASound;
    case 18:
      return kSoundNotMono;
    default:
      return kLoadFailed;
  }
}

// Serves the head of one queue: takes it under the lock (it stays queued), serves it outside,
// then delivers and removes it under the lock. False when the queue was empty.
template <typename Request, typename Serve, typename Finish>
bool ServeHead(std::deque<std::unique_ptr<Request>>& queue, Serve serve, Finish finish) {
  Loader& loader = TheLoader();
  Request* request;
  {
    std::lock_guard guard(loader.lock);
    if (queue.empty()) return false;
    // The raw pointer stays good without the lock: new requests are added behind it, and DropFor
    // spares the request that serving names.
    request = queue.front().get();
    loader.serving = request;
  }
  // An exception must not end the thread or leave the request at the head; it becomes a default
  // outcome, whose result is kLoadFailed.
  auto outcome = [&] {
    try {
      return serve(*request);
    } catch (...) {
      return decltype(serve(*request)){};
    }
  }();
  std::lock_guard guard(loader.lock);
  // Tested under the same lock that a cancel holds, so after CancelLoaderRequests returns nothing
  // is written to the owner's memory.
  if (!request->cancelled) finish(*request, outcome);
  queue.pop_front();
  loader.serving = nullptr;
  loader.served.notify_all();
  return true;
}

bool ServeOneFile() {
  return ServeHead(
      TheLoader().files, ServeFile,
      [](const FileRequest& request, FileOutcome& outcome) { Deliver(request, outcome); });
}

// An exception while serving leaves the outcome at its failure value.
struct Status {
  std::uint32_t value = kLoadFailed;
};

bool ServeOneMusic() {
  return ServeHead(
      TheLoader().music, [](const MusicRequest& request) { return Status{ServeMusic(request)}; },
      [](const MusicRequest& request, Status status) {
        StoreResultWord(request.result, status.value);
      });
}

bool ServeOneSound() {
  return ServeHead(
      TheLoader().sounds, [](const SoundRequest& request) { return Status{ServeSound(request)}; },
      [](const SoundRequest& request, Status status) {
        StoreResultWord(request.result, status.value);
      });
}

// The event keeps its signal until a wait takes it. A request queued after the last empty look but
// before Wait therefore makes Wait return at once, and the loop looks again.
void LoaderThreadProc() {
  Loader& loader = TheLoader();
  while (loader.running.load()) {
    // After one item of any kind the search starts again from the files, so two files and one
    // music request queued together are served file, file, music. ProcessAsyncFileRequest is
    // reached only when the loader's own three queues were empty, and its 0 keeps the loop going
    // without a sleep.
    if (ServeOneFile() || ServeOneMusic() || ServeOneSound() || ProcessAsyncFileRequest() == 0) {
      continue;
    }
    // Every queue is empty: sleep until a request comes rather than looking every millisecond.
    loader.work.Wait();
  }
}

template <typename Request>
void Append(std::deque<std::unique_ptr<Request>>& queue, std::unique_ptr<Request> request,
            std::uint32_t initial) {
  {
    std::lock_guard guard(TheLoader().lock);
    // The waiting value goes in before the thread can see the request; stored later, it could
    // overwrite a result already delivered.
    StoreResultWord(request->result, initial);
    queue.push_back(std::move(request));
  }
  WakeLoaderThread();
}

// Needs the loader lock held and the thread joined: clearing would otherwise destroy a request
// still being served.
template <typename Request>
void FailAll(std::deque<std::unique_ptr<Request>>& queue) {
  for (const auto& request : queue) StoreResultWord(request->result, kLoadFailed);
  queue.clear();
}

// Runs under the loader lock. A waiting request is erased; the one being served is only marked,
// because ServeHead still uses it and removes it itself.
template <typename Request>
void DropFor(std::deque<std::unique_ptr<Request>>& queue, const std::uint32_t* result,
             const void* serving) {
  std::erase_if(queue, [&](const std::unique_ptr<Request>& request) {
    if (request->result != result) return false;
    if (request.get() != serving) return true;
    request->cancelled = true;
    return false;
  });
}

// Keeps a null archive name apart from an empty one, so that NameOrNull can hand null on again.
std::optional<std::string> CopyName(const char* name) {
  if (name == nullptr) return std::nullopt;
  return std::string(name);
}

}  // namespace

// A second call while the thread exists does nothing and returns true. loader.thread is not
// guarded by the lock, so starts and stops must not overlap.
bool StartLoaderThread() {
  Loader& loader = TheLoader();
  if (loader.thread) return true;
  InitAsyncFileQueue();
  // Set before the thread starts, since LoaderThreadProc tests it first and would otherwise end at
  // once.
  loader.running.store(true);
  auto thread = std::make_unique<platform::Thread>();
  if (!thread->Start(LoaderThreadProc, platform::ThreadPriority::kAboveNormal)) {
    loader.running.store(false);
    return false;
  }
  loader.thread = std::move(thread);
  return true;
}

void StopLoaderThread() {
  Loader& loader = TheLoader();
  if (!loader.thread) return;
  loader.running.store(false);
  // Wakes a sleeping thread after running is cleared; in the other order it could see true and go
  // back to sleep, and Join would not return.
  loader.work.Set();
  loader.thread->Join();
  loader.thread.reset();
  // Taken only after Join: the thread needs this lock to finish its last request.
  std::lock_guard guard(loader.lock);
  FailAll(loader.files);
  FailAll(loader.music);
  FailAll(loader.sounds);
}

bool IsLoaderThreadRunning() { return TheLoader().running.load(); }

void WakeLoaderThread() { TheLoader().work.Set(); }

void QueueFileRequest(DataHolder* holder, std::uint8_t* buffer, std::uint32_t* result,
                      FileHash* digest, const char* archive, const char* file, std::uint32_t offset,
                      std::uint32_t length) {
  if (result == nullptr) return;
  Append(TheLoader().files,
         std::make_unique<FileRequest>(FileRequest{
             holder, buffer, result, digest, CopyName(archive), file ? file : "", offset, length}),
         0);
}

void QueueDataFileLoad(DataHolder* holder, std::uint32_t* result, const char* archive,
                       const char* file, std::uint32_t offset, std::uint32_t length) {
  QueueFileRequest(holder, nullptr, result, nullptr, archive, file, offset, length);
}

void QueueFileRangeRead(std::uint8_t* buffer, std::uint32_t* result, const char* archive,
                        const char* file, std::uint32_t offset, std::uint32_t length) {
  QueueFileRequest(nullptr, buffer, result, nullptr, archive, file, offset, length);
}

void QueueMusicLoad(std::uint32_t* result, std::uint32_t channel, const char* archive,
                    const char* file, std::uint32_t volume, std::uint32_t pan) {
  if (result == nullptr) return;
  Append(TheLoader().music,
         std::make_unique<MusicRequest>(
             MusicRequest{result, channel, archive ? archive : "", file ? file : "", volume, pan}),
         kLoadPending);
}

void QueueSoundLoad(std::uint32_t* result, std::uint32_t effect, const std::uint8_t* data,
                    std::uint32_t size, std::uint32_t fade_in_ms, double gain, double speed) {
  if (result == nullptr) return;
  Append(TheLoader().sounds,
         std::make_unique<SoundRequest>(
             SoundRequest{result, effect, data, size, fade_in_ms, gain, speed}),
         kLoadPending);
}

// True while a request is being served as well, as it leaves the queue only after delivery.
bool IsFileQueueBusy() {
  std::lock_guard guard(TheLoader().lock);
  return !TheLoader().files.empty();
}

bool IsMusicQueueBusy() {
  std::lock_guard guard(TheLoader().lock);
  return !TheLoader().music.empty();
}

bool IsSoundQueueBusy() {
  std::lock_guard guard(TheLoader().lock);
  return !TheLoader().sounds.empty();
}

// The wait gives up the lock so that ServeHead can finish. Must not be called from the sound hook
// for the sound being registered: only the loader thread could end that wait.
void CancelLoaderRequests(const std::uint32_t* result) {
  Loader& loader = TheLoader();
  std::unique_lock guard(loader.lock);
  DropFor(loader.files, result, loader.serving);
  DropFor(loader.music, result, loader.serving);
  DropFor(loader.sounds, result, loader.serving);
  // A sound being registered reads the owner's data: wait until it is done.
  loader.served.wait(guard, [&] {
    return !(!loader.sounds.empty() && loader.sounds.front().get() == loader.serving &&
             loader.sounds.front()->result == result);
  });
}

}  // namespace kve
