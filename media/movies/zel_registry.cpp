#include "media/movies/zel_registry.h"

#include <algorithm>
#include <deque>
#include <list>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include "foundation/files/data_files.h"
#include "foundation/threads/worker_pool.h"
#include "graphics/graphic_mngr.h"
#include "graphics/movies/zel_first_generation.h"
#include "graphics/movies/zel_movie.h"
#include "graphics/procedures/zel_procedures.h"
#include "interpreter/vm/vm_thread.h"
#include "platform/files/file.h"
#include "platform/system/sync.h"
#include "platform/system/thread.h"

namespace kve::zel {
namespace {

// What an id and its second id share.
struct MovieData {
  std::vector<std::uint8_t> bytes;
  ZelHeader header;
  std::optional<ZelFileSource> source;
  // The source's plain file, open between frames; a decode at once and one on a decoding thread
  // may read at the same time.
  mutable std::mutex file_lock;
  mutable std::optional<platform::File> file;
};

struct MovieRecord {
  std::uint32_t id = 0;
  std::mutex lock;  // held by a decoding thread while it decodes a frame of the movie
  std::shared_ptr<const MovieData> data;
  std::uint32_t base_id = 0;
  std::uint32_t second_id = 0;
};

struct DecodingThread;

struct Registry {
  std::mutex lock;
  std::uint32_t counter = 0;
  std::list<std::unique_ptr<MovieRecord>> records;  // newest first
  std::unique_ptr<DCDstrbtdPrcssng> pool;
  std::uint32_t decoder_holder = 0;
  std::deque<std::uint32_t> waiting;
  bool stopping = false;  // shutdown has begun: decoding threads end after their job
  // The decoding threads waiting for a job, and every one started since start-up (declared
  // last, so that at exit they end while the rest is still there).
  std::vector<DecodingThread*> idle;
  std::vector<std::unique_ptr<DecodingThread>> threads;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// Under the registry lock.
MovieRecord* FindRecord(Registry& registry, std::uint32_t id) {
  for (const auto& record : registry.records) {
    if (record->id == id) return record.get();
  }
  return nullptr;
}

bool IsDct(const ZelHeader& header) { return MovieHeaderCheck(header) == kMovieHeaderOk; }
bool IsFirstGeneration(const ZelHeader& header) {
  return HasZelSignature(header) && header.version == kZelFirstGeneration;
}

bool FitsMovie(const ImageDescriptor& bitmap, const ZelHeader& header) {
  return bitmap.width == header.width && bitmap.height == header.height &&
         bitmap.format == header.pixel_format;
}

// Under the registry lock.
bool ReserveDecoder(Registry& registry, std::uint32_t movie) {
  if (!registry.pool) return false;
  if (registry.decoder_holder == 0 &&
      (registry.waiting.empty() || registry.waiting.front() == movie)) {
    if (!registry.waiting.empty()) registry.waiting.pop_front();
    registry.decoder_holder = movie;
    return true;
  }
  if (std::find(registry.waiting.begin(), registry.waiting.end(), movie) ==
      registry.waiting.end()) {
    registry.waiting.push_back(movie);
  }
  return false;
}

void ReleaseDecoder(Registry& registry) {
  std::lock_guard guard(registry.lock);
  registry.decoder_holder = 0;
}

void RemoveWaiting(Registry& registry, std::uint32_t movie) { std::erase(registry.waiting, movie); }

// Decodes a frame of the movie into the bitmap (which the caller holds): 0 or
// kZelUnknownFormat, kZelFrameNotDecoded.
std::uint32_t DecodeFrame(const MovieData& data, const ImageDescriptor& target, std::uint32_t frame,
                          DCDstrbtdPrcssng* pool) {
  const ZelHeader& header = data.header;
  if (IsDct(header)) {
    YCXJMovie2 context(pool);
    const std::span<const std::uint8_t> bytes(data.bytes);
    if (!data.source) {
      return MovieFrameDecodeDct(context, target, bytes, frame) == 0 ? kZelOk : kZelFrameNotDecoded;
    }
    MovieFrameSpan span;
    if (MovieFramePosition(&span, header, bytes.subspan(kZelDctFrameTableOffset),
                           data.source->file_size, frame) == 0 ||
        span.size == 0 || span.offset > 0xFFFFFFFF || span.size > kMaxDataFileSize) {
      return kZelFrameNotDecoded;
    }
    // Not cleared first: the read fills it, or the frame is not decoded.
    const std::unique_ptr<std::uint8_t[]> frame_bytes(new (std::nothrow) std::uint8_t[span.size]);
    if (!frame_bytes) return kZelFrameNotDecoded;
    std::uint32_t count = 0;
    const char* archive = data.source->archive ? data.source->archive->c_str() : nullptr;
    std::int32_t read = kLoadNotFound;
    {
      std::lock_guard guard(data.file_lock);
      read = ReadDataFileRange(frame_bytes.get(), archive, data.source->file.c_str(),
                               static_cast<std::uint32_t>(span.offset),
                               static_cast<std::uint32_t>(span.size), &count, &data.file);
    }
    if (read != kLoadOk || count != span.size) return kZelFrameNotDecoded;
    return DecodeDctFrameData(context, target, header, bytes.data() + kZelHeaderSize,
                              {frame_bytes.get(), span.size}) == 0
               ? kZelOk
               : kZelFrameNotDecoded;
  }
  if (IsFirstGeneration(header)) {
    return MovieFrameDecodeV1(target, data.bytes, frame) == 1 ? kZelOk : kZelFrameNotDecoded;
  }
  return kZelUnknownFormat;
}

// The checks of a decode at once, under the registry lock, with the bitmap's lock held when
// locked: the record, or null with the code.
MovieRecord* CheckDecode(Registry& registry, std::uint32_t movie, std::uint32_t frame,
                         const ImageDescriptor* bitmap, std::uint32_t* code) {
  MovieRecord* record = FindRecord(registry, movie);
  if (record == nullptr) {
    *code = kZelNoSuchMovie;
  } else if (frame >= record->data->header.frame_count) {
    *code = kZelNoSuchFrame;
  } else if (bitmap == nullptr || !FitsMovie(*bitmap, record->data->header)) {
    *code = kZelNoSuchBitmap;
  } else {
    return record;
  }
  return nullptr;
}

// Holds a bitmap's lock while it lives, when the bitmap exists.
class BitmapHold {
 public:
  explicit BitmapHold(std::uint32_t bitmap) : bitmap_(static_cast<std::int32_t>(bitmap)) {
    DCGraphicMngr* manager = GetGraphicMngr();
    if (manager != nullptr && bitmap <= 0x7FFFFFFF && manager->LockBitmap(bitmap_) != 0) {
      manager_ = manager;
      descriptor_ = *manager->GetDescriptorPtr(bitmap_);
    }
  }
  ~BitmapHold() {
    if (manager_ != nullptr) manager_->UnlockBitmap(bitmap_);
  }
  BitmapHold(const BitmapHold&) = delete;
  BitmapHold& operator=(const BitmapHold&) = delete;

  // Null when the bitmap does not exist.
  const ImageDescriptor* Descriptor() const { return manager_ != nullptr ? &descriptor_ : nullptr; }

 private:
  std::int32_t bitmap_;
  DCGraphicMngr* manager_ = nullptr;
  ImageDescriptor descriptor_;
};

struct ThreadJob {
  std::shared_ptr<ZelFrameJob> job;
  std::uint32_t bitmap = 0;
  std::uint32_t movie = 0;
  std::uint32_t frame = 0;
  bool holds_decoder = false;
  platform::Event started{platform::Event::Mode::kAutoReset};
};

// A decoding thread. After its job it waits for the next one, so that a decode is handed to a
// running thread: starting a thread costs more, and on a busy machine a new thread waits far
// longer for a processor than a woken one. It ends at shutdown.
struct DecodingThread {
  // Wakes the thread without a job, which ends it once it has finished the job in hand.
  ~DecodingThread() {
    wake.Set();
    thread.Join();
  }

  platform::Event wake{platform::Event::Mode::kAutoReset};
  std::shared_ptr<ThreadJob> work;  // the job handed over, under the registry lock
  platform::Thread thread;
};

// Decodes the job's frame: sets the start event once it holds the bitmap and the movie, and the
// decoded flag after a good decode.
void ZelDecodeThread(ThreadJob& work) {
  Registry& registry = TheRegistry();
  bool decoded = false;
  {
    BitmapHold bitmap(work.bitmap);
    std::shared_ptr<const MovieData> data;
    std::unique_lock<std::mutex> movie_lock;
    {
      std::lock_guard guard(registry.lock);
      if (MovieRecord* record = FindRecord(registry, work.movie)) {
        movie_lock = std::unique_lock(record->lock);
        data = record->data;
      }
    }
    work.started.Set();
    const ImageDescriptor* target = bitmap.Descriptor();
    if (data && target != nullptr && FitsMovie(*target, data->header)) {
      decoded = DecodeFrame(*data, *target, work.frame, registry.pool.get()) == kZelOk;
    }
    if (movie_lock.owns_lock()) movie_lock.unlock();
    if (work.holds_decoder) ReleaseDecoder(registry);
    if (decoded) work.job->decoded.store(true, std::memory_order_release);
  }
}

void DecodingThreadMain(DecodingThread& self) {
  Registry& registry = TheRegistry();
  for (;;) {
    self.wake.Wait();
    std::shared_ptr<ThreadJob> work;
    {
      std::lock_guard guard(registry.lock);
      work = std::move(self.work);
    }
    if (!work) return;  // woken without a job: shutdown
    ZelDecodeThread(*work);
    bool stop = false;
    {
      // Idle again before the job is seen to end, so that the next decode finds this thread.
      std::lock_guard guard(registry.lock);
      stop = registry.stopping;
      if (!stop) registry.idle.push_back(&self);
    }
    work->job->finished.store(true, std::memory_order_release);
    work->job->finished.notify_all();
    if (stop) return;
  }
}

// An idle decoding thread, or a new one; null when none can be started. Under the registry lock.
DecodingThread* TakeDecodingThread(Registry& registry) {
  if (!registry.idle.empty()) {
    DecodingThread* thread = registry.idle.back();
    registry.idle.pop_back();
    return thread;
  }
  auto thread = std::make_unique<DecodingThread>();
  DecodingThread& self = *thread;
  if (!self.thread.Start([&self] { DecodingThreadMain(self); },
                         platform::ThreadPriority::kHighest)) {
    return nullptr;
  }
  registry.threads.push_back(std::move(thread));
  return &self;
}

}  // namespace

void InitZelRegistry(std::uint32_t worker_count) {
  Registry& registry = TheRegistry();
  std::lock_guard guard(registry.lock);
  registry.counter = 0;
  registry.records.clear();
  registry.decoder_holder = 0;
  registry.waiting.clear();
  registry.stopping = false;
  registry.pool = std::make_unique<DCDstrbtdPrcssng>(worker_count);
}

void ShutdownZelRegistry() {
  Registry& registry = TheRegistry();
  std::vector<std::unique_ptr<DecodingThread>> threads;
  {
    std::lock_guard guard(registry.lock);
    registry.stopping = true;
    registry.idle.clear();
    threads.swap(registry.threads);
  }
  threads.clear();
  std::unique_ptr<DCDstrbtdPrcssng> pool;
  {
    std::lock_guard guard(registry.lock);
    registry.waiting.clear();
    pool.swap(registry.pool);
  }
  pool.reset();
  UnregisterAllZelMovies();
}

std::uint32_t RegisterZelMovie(std::uint32_t* id, ZelMovieValues* values,
                               std::span<const std::uint8_t> block, const ZelFileSource* source) {
  const std::optional<ZelHeader> header = ReadZelHeader(block);
  if (!header || !HasZelSignature(*header)) return kZelNotAMovie;
  const std::uint64_t count = header->frame_count;
  const std::uint64_t needed = IsDct(*header) ? kZelDctFrameTableOffset + 4 * count
                               : header->version == kZelFirstGeneration
                                   ? kZelFirstGenerationFrameTableOffset + 4 * count
                                   : kZelHeaderSize;
  if (block.size() < needed) return kZelNotAMovie;
  auto record = std::unique_ptr<MovieRecord>(new (std::nothrow) MovieRecord);
  if (!record) return kZelNoMemory;
  try {
    auto data = std::make_shared<MovieData>();
    data->bytes.assign(block.begin(), block.end());
    data->header = *header;
    if (source != nullptr) data->source = *source;
    record->data = std::move(data);
  } catch (const std::bad_alloc&) {
    return kZelNoMemory;
  }
  Registry& registry = TheRegistry();
  std::lock_guard guard(registry.lock);
  record->id = ++registry.counter;
  if (id != nullptr) *id = record->id;
  if (values != nullptr) {
    *values = {header->width, header->height, header->pixel_format, header->movie_value,
               header->frame_count};
  }
  registry.records.push_front(std::move(record));
  return kZelOk;
}

std::uint32_t DuplicateZelMovie(std::uint32_t* id, std::uint32_t movie) {
  Registry& registry = TheRegistry();
  std::lock_guard guard(registry.lock);
  MovieRecord* base = FindRecord(registry, movie);
  if (base == nullptr) return kZelNoSuchMovie;
  if (base->second_id != 0) return kZelAlreadyDuplicated;
  auto record = std::unique_ptr<MovieRecord>(new (std::nothrow) MovieRecord);
  if (!record) return kZelNoMemory;
  record->id = ++registry.counter;
  record->data = base->data;
  record->base_id = movie;
  base->second_id = record->id;
  if (id != nullptr) *id = record->id;
  registry.records.push_front(std::move(record));
  return kZelOk;
}

std::uint32_t UnregisterZelMovie(std::uint32_t movie) {
  Registry& registry = TheRegistry();
  std::unique_ptr<MovieRecord> record;
  {
    std::lock_guard guard(registry.lock);
    auto it = std::find_if(registry.records.begin(), registry.records.end(),
                           [movie](const auto& r) { return r->id == movie; });
    if (it == registry.records.end()) return kZelNoSuchMovie;
    // A decoding thread holds the movie's lock until its decode is done.
    { std::lock_guard wait((*it)->lock); }
    record = std::move(*it);
    registry.records.erase(it);
    if (MovieRecord* base = FindRecord(registry, record->base_id)) base->second_id = 0;
    if (MovieRecord* second = FindRecord(registry, record->second_id)) second->base_id = 0;
    RemoveWaiting(registry, movie);
  }
  return kZelOk;
}

void UnregisterAllZelMovies() {
  for (;;) {
    std::uint32_t head = 0;
    {
      Registry& registry = TheRegistry();
      std::lock_guard guard(registry.lock);
      if (registry.records.empty()) return;
      head = registry.records.front()->id;
    }
    UnregisterZelMovie(head);
  }
}

std::uint32_t DecodeZelFrame(std::uint32_t bitmap, std::uint32_t movie, std::uint32_t frame) {
  BitmapHold hold(bitmap);
  Registry& registry = TheRegistry();
  std::lock_guard guard(registry.lock);
  std::uint32_t code = kZelOk;
  MovieRecord* record = CheckDecode(registry, movie, frame, hold.Descriptor(), &code);
  if (record == nullptr) return code;
  return DecodeFrame(*record->data, *hold.Descriptor(), frame, GetEngineWorkerPool());
}

std::uint32_t CheckZelFrameDecode(std::uint32_t bitmap, std::uint32_t movie, std::uint32_t frame) {
  BitmapHold hold(bitmap);
  Registry& registry = TheRegistry();
  std::lock_guard guard(registry.lock);
  std::uint32_t code = kZelOk;
  CheckDecode(registry, movie, frame, hold.Descriptor(), &code);
  return code;
}

std::uint32_t QueueZelFrameDecode(std::uint32_t bitmap, std::uint32_t movie, std::uint32_t frame,
                                  CThread* thread) {
  const std::uint32_t code = CheckZelFrameDecode(bitmap, movie, frame);
  if (code != kZelOk) return code;
  thread->SetProcedure(std::make_unique<DCProcDecodeZEL>(thread, bitmap, movie, frame));
  return kZelOk;
}

std::uint32_t StartZelFrameDecode(std::shared_ptr<ZelFrameJob>* job, std::uint32_t bitmap,
                                  std::uint32_t movie, std::uint32_t frame) {
  DCGraphicMngr* manager = GetGraphicMngr();
  ImageDescriptor descriptor;
  if (manager == nullptr || bitmap > 0x7FFFFFFF ||
      manager->GetBitmapDescriptor(&descriptor, static_cast<std::int32_t>(bitmap)) == 0) {
    return kZelNoSuchBitmap;
  }
  auto work = std::make_shared<ThreadJob>();
  work->job = std::make_shared<ZelFrameJob>();
  work->bitmap = bitmap;
  work->movie = movie;
  work->frame = frame;
  Registry& registry = TheRegistry();
  {
    std::lock_guard guard(registry.lock);
    MovieRecord* record = FindRecord(registry, movie);
    if (record == nullptr) return kZelNoSuchMovie;
    if (IsDct(record->data->header)) {
      if (!ReserveDecoder(registry, movie)) return kZelDecoderBusy;
      work->holds_decoder = true;
    }
    DecodingThread* thread = TakeDecodingThread(registry);
    if (thread == nullptr) {
      if (work->holds_decoder) registry.decoder_holder = 0;
      return kZelThreadNotStarted;
    }
    thread->work = work;
    thread->wake.Set();
  }
  work->started.Wait();
  *job = work->job;
  return kZelOk;
}

void WithdrawZelFrameDecode(std::uint32_t movie) {
  Registry& registry = TheRegistry();
  std::lock_guard guard(registry.lock);
  RemoveWaiting(registry, movie);
}

std::uint32_t GetZelDecoderHolder() {
  Registry& registry = TheRegistry();
  std::lock_guard guard(registry.lock);
  return registry.decoder_holder;
}

void InstallZelRegistryHooks(MovieServiceHooks& hooks) {
  hooks.register_zel_movie = RegisterZelMovie;
  hooks.start_zel_frame_decode = StartZelFrameDecode;
  hooks.withdraw_zel_frame_decode = WithdrawZelFrameDecode;
  hooks.unregister_zel_movie = UnregisterZelMovie;
  hooks.duplicate_zel_movie = DuplicateZelMovie;
  hooks.decode_zel_frame = DecodeZelFrame;
  hooks.queue_zel_frame_decode = QueueZelFrameDecode;
}

}  // namespace kve::zel
