/*
 * Plays movies into numbered bitmaps by keeping a list of records, each holding a renderer and the
 * number of its bitmap. The bitmap's slot stores the record's id as its link, so calls by bitmap
 * number go from slot to link to record to renderer, and 0xFFFFFFFF stands for no movie.
 * PlayMovieIntoBitmap frees the bitmap, has CreateMovieRecord list and open the record, and only
 * then sets the link. A listed record leaves the list only through DestroyMovieRecord, which
 * unlists it under the lock and ends its renderer after letting go.
 */
#include "media/movies/bitmap_movies.h"

#include <list>
#include <memory>
#include <utility>

#include "graphics/bitmap_read_scope.h"
#include "media/movies/dc_movie_renderer.h"
#include "platform/system/sync.h"
#include "shell/shell_services.h"

namespace kve {
namespace {

// The renderer's callback carries this record's address, so a record must not move while its
// renderer lives; holding it by unique_ptr in the list keeps the address fixed.
struct MovieRecord {
  std::uint32_t id = 0;
  std::unique_ptr<DCMovieRenderer> renderer;
  MovieFrameCallback callback;
  std::uint32_t bitmap = 0;
};

struct Registry {
  std::unique_ptr<platform::RecursiveMutex> lock;  // exists while the registry does
  platform::WindowId window = 0;
  std::uint32_t message = 0;
  // Ids count up and are not handed out again until the counter wraps, so a stale link finds no
  // record instead of another bitmap's movie.
  std::uint32_t counter = kBitmapMovieFirstId;
  std::list<std::unique_ptr<MovieRecord>> records;  // newest first
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// Holds the registry's lock, when there is one, while it lives.
class RegistryHold {
 public:
  // Without a registry lock the hold does nothing, so records can be made and destroyed with no
  // window set.
  RegistryHold() : lock_(TheRegistry().lock.get()) {
    if (lock_ != nullptr) lock_->Lock();
  }
  ~RegistryHold() {
    if (lock_ != nullptr) lock_->Unlock();
  }
  RegistryHold(const RegistryHold&) = delete;
  RegistryHold& operator=(const RegistryHold&) = delete;

 private:
  platform::RecursiveMutex* lock_;
};

MovieRecord* FindRecord(std::uint32_t id) {
  for (const auto& record : TheRegistry().records) {
    if (record->id == id) return record.get();
  }
  return nullptr;
}

// The checks of the operations by bitmap number: 0 with the record's renderer, or the code.
std::uint32_t FindByBitmap(std::uint32_t bitmap, DCMovieRenderer** renderer) {
  DCGraphicMngr* manager = GetGraphicMngr();
  // The range check comes before the cast, as 0x80000000 and above would turn into a negative slot
  // number.
  BitmapSlot* slot = manager != nullptr && bitmap <= 0x7FFFFFFF
                         ? manager->GetSlot(static_cast<std::int32_t>(bitmap))
                         : nullptr;
  // The link is tested before the owner, so an empty bitmap without a movie answers
  // kBitmapMovieNone, and kBitmapMovieFailed is left for one that still has a link.
  if (slot == nullptr || slot->movie_link == 0xFFFFFFFF) return kBitmapMovieNone;
  if (!slot->owner) return kBitmapMovieFailed;
  *renderer = FindMovieRecord(slot->movie_link);
  return *renderer != nullptr ? kBitmapMovieOk : kBitmapMovieFailed;
}

class Links final : public BitmapMovieLinks {
 public:
  // The kve:: prefix is needed: unqualified, the name would find this member and call itself
  // without end.
  void DestroyMovieRecord(std::uint32_t link) override { kve::DestroyMovieRecord(link); }
};

MovieRendererFactory& Factory() {
  static MovieRendererFactory factory;
  return factory;
}

}  // namespace

void SetMovieRendererFactory(MovieRendererFactory factory) { Factory() = std::move(factory); }

std::unique_ptr<DCMovieRenderer> MakeMovieRenderer() { return Factory() ? Factory()() : nullptr; }

void InitBitmapMovieRegistry(platform::WindowId window, std::uint32_t message) {
  Registry& registry = TheRegistry();
  if (window != 0 && !registry.lock) registry.lock = std::make_unique<platform::RecursiveMutex>();
  if (window == 0) registry.lock.reset();
  registry.window = window;
  registry.message = message;
}

void GetBitmapMovieNotifyTarget(platform::WindowId* window, std::uint32_t* message) {
  *window = TheRegistry().window;
  *message = TheRegistry().message;
}

std::uint32_t PlayMovieIntoBitmap(std::uint32_t bitmap, const std::string& path,
                                  std::uint64_t offset, std::uint64_t length, bool loop,
                                  std::uint32_t volume) {
  DCGraphicMngr* manager = GetGraphicMngr();
  BitmapSlot* slot = manager != nullptr && bitmap <= 0x7FFFFFFF
                         ? manager->GetSlot(static_cast<std::int32_t>(bitmap))
                         : nullptr;
  if (slot == nullptr) return kBitmapMovieFailed;
  manager->FreeBitmap(static_cast<std::int32_t>(bitmap));
  std::uint32_t id = 0;
  const std::uint32_t result =
      CreateMovieRecord(&id, manager, bitmap, path, offset, length, loop, volume);
  // Linking waits for success, so a movie that failed to open leaves no link to its destroyed
  // record.
  if (result == kBitmapMovieOk) slot->movie_link = id;
  return result;
}

std::uint32_t CreateMovieRecord(std::uint32_t* id, DCGraphicMngr* manager, std::uint32_t bitmap,
                                const std::string& path, std::uint64_t offset, std::uint64_t length,
                                bool loop, std::uint32_t volume) {
  // Stays 0 until the record has its id; ids start at 0x40000000, so the catch block can tell
  // whether there may be a record to remove.
  std::uint32_t made = 0;
  try {
    std::unique_ptr<DCMovieRenderer> renderer = MakeMovieRenderer();
    if (!renderer) return kBitmapMovieFailed;
    auto record = std::make_unique<MovieRecord>();
    record->renderer = std::move(renderer);
    record->callback = {BitmapMovieFrameCallback, record.get()};
    record->bitmap = bitmap;
    MovieRecord& opened = *record;
    {
      RegistryHold hold;
      Registry& registry = TheRegistry();
      // Listed before Open, so HandleMovieGraphEvent can already find the renderer while it opens;
      // the lock is released before Open runs.
      made = registry.counter++;
      record->id = made;
      registry.records.push_front(std::move(record));
    }
    const std::uint32_t result =
        opened.renderer->Open(manager, bitmap, opened.callback, path, offset, length, loop, volume);
    if (result != kBitmapMovieOk) {
      DestroyMovieRecord(made);
      // Only these two codes pass through; for example 0x80000005 from the renderer comes out as
      // 0x80000001.
      return result == kBitmapMovieNotFound || result == kBitmapMovieSliceFailed
                 ? result
                 : kBitmapMovieFailed;
    }
  } catch (...) {
    if (made != 0) DestroyMovieRecord(made);
    return kBitmapMovieFailed;
  }
  *id = made;
  return kBitmapMovieOk;
}

std::uint32_t StartBitmapMovie(std::uint32_t* remaining_ms, std::uint32_t bitmap) {
  DCMovieRenderer* renderer = nullptr;
  const std::uint32_t found = FindByBitmap(bitmap, &renderer);
  if (found == kBitmapMovieNone) return found;
  if (found == kBitmapMovieOk && renderer->Start(remaining_ms) == 0) return kBitmapMovieOk;
  // Also reached when the bitmap is empty or its record is missing; stopping then clears the
  // leftover link, so the next call answers kBitmapMovieNone.
  StopBitmapMovie(GetGraphicMngr(), bitmap);
  return kBitmapMovieFailed;
}

std::uint32_t StopBitmapMovie(DCGraphicMngr* manager, std::uint32_t bitmap) {
  BitmapSlot* slot = manager != nullptr && bitmap <= 0x7FFFFFFF
                         ? manager->GetSlot(static_cast<std::int32_t>(bitmap))
                         : nullptr;
  if (slot == nullptr || slot->movie_link == 0xFFFFFFFF) return kBitmapMovieNone;
  std::uint32_t result = kBitmapMovieFailed;
  if (DCMovieRenderer* renderer = FindMovieRecord(slot->movie_link)) {
    // Preset with the old value and stored only if the renderer answers, so a failed query keeps
    // the frame already remembered. The renderer must be asked before its record is destroyed.
    std::uint32_t frame = slot->last_movie_frame;
    if (renderer->GetCurrentFrame(&frame)) slot->last_movie_frame = frame;
    if (renderer->IsPlaying()) renderer->Stop();
    DestroyMovieRecord(slot->movie_link);
    result = kBitmapMovieOk;
  }
  slot->movie_link = 0xFFFFFFFF;
  return result;
}

std::uint32_t PauseBitmapMovie(std::uint32_t bitmap, std::uint32_t flag) {
  DCMovieRenderer* renderer = nullptr;
  const std::uint32_t found = FindByBitmap(bitmap, &renderer);
  if (found != kBitmapMovieOk) return found;
  return renderer->Pause(flag) == 0 ? kBitmapMovieOk : kBitmapMovieFailed;
}

std::uint32_t SeekBitmapMovie(std::uint32_t bitmap, std::uint32_t milliseconds) {
  DCMovieRenderer* renderer = nullptr;
  const std::uint32_t found = FindByBitmap(bitmap, &renderer);
  if (found != kBitmapMovieOk) return found;
  return renderer->Seek(milliseconds) == 0 ? kBitmapMovieOk : kBitmapMovieSeekFailed;
}

std::uint32_t SetBitmapMovieVolume(std::uint32_t bitmap, std::uint32_t volume) {
  DCMovieRenderer* renderer = nullptr;
  const std::uint32_t found = FindByBitmap(bitmap, &renderer);
  if (found != kBitmapMovieOk) return found;
  return volume <= 128 && renderer->SetVolume(volume) == 0 ? kBitmapMovieOk
                                                           : kBitmapMovieVolumeFailed;
}

std::uint32_t GetBitmapMoviePosition(std::uint32_t* milliseconds, std::uint32_t bitmap) {
  DCMovieRenderer* renderer = nullptr;
  const std::uint32_t found = FindByBitmap(bitmap, &renderer);
  if (found != kBitmapMovieOk) return found;
  return renderer->GetPosition(milliseconds) == 0 ? kBitmapMovieOk : kBitmapMoviePositionFailed;
}

bool GetBitmapMovieFrame(std::uint32_t* frame, std::uint32_t bitmap) {
  DCGraphicMngr* manager = GetGraphicMngr();
  BitmapSlot* slot = manager != nullptr && bitmap <= 0x7FFFFFFF
                         ? manager->GetSlot(static_cast<std::int32_t>(bitmap))
                         : nullptr;
  // Here the owner counts even without a link: an empty bitmap gives false, not its last frame.
  if (slot == nullptr || !slot->owner) return false;
  if (slot->movie_link == 0xFFFFFFFF) {
    *frame = slot->last_movie_frame;
    return true;
  }
  DCMovieRenderer* renderer = FindMovieRecord(slot->movie_link);
  if (renderer == nullptr) return false;
  if (renderer->GetDeliveredFrames() == 0) {
    *frame = 0xFFFFFFFF;
    return true;
  }
  return renderer->GetCurrentFrame(frame);
}

DCMovieRenderer* FindMovieRecord(std::uint32_t id) {
  MovieRecord* record = FindRecord(id);
  return record != nullptr ? record->renderer.get() : nullptr;
}

bool DestroyMovieRecord(std::uint32_t id) {
  // Declared outside the locked block so that the renderer outlives the hold and is destroyed only
  // after it.
  std::unique_ptr<MovieRecord> record;
  {
    RegistryHold hold;
    auto& records = TheRegistry().records;
    for (auto it = records.begin(); it != records.end(); ++it) {
      if ((*it)->id == id) {
        record = std::move(*it);
        records.erase(it);
        break;
      }
    }
  }
  if (record == nullptr) return false;
  // The renderer ends its threads as it goes, outside the lock; its image sender may be waiting
  // for the bitmap's lock.
  const ReadHoldsSetAside aside;
  // The explicit reset matters: locals end in reverse order, so leaving this to the end of the
  // function would bring the read holds back before the renderer waits for its threads.
  record.reset();
  return true;
}

void DestroyAllBitmapMovies() {
  Registry& registry = TheRegistry();
  DCGraphicMngr* manager = GetGraphicMngr();
  while (!registry.records.empty()) {
    const MovieRecord& head = *registry.records.front();
    BitmapSlot* slot =
        manager != nullptr ? manager->GetSlot(static_cast<std::int32_t>(head.bitmap)) : nullptr;
    // The slot may already link another record; clearing it only on a matching id leaves that link
    // for its own round.
    if (slot != nullptr && slot->movie_link == head.id) slot->movie_link = 0xFFFFFFFF;
    DestroyMovieRecord(head.id);
  }
}

std::int64_t HandleMovieGraphEvent(std::int64_t event_id) {
  RegistryHold hold;
  for (const auto& record : TheRegistry().records) {
    if (record->renderer->GetEventId() == event_id) return record->renderer->ProcessEvents();
  }
  return 0;
}

void PauseAllBitmapMovies() {
  RegistryHold hold;
  for (const auto& record : TheRegistry().records) record->renderer->Suspend();
}

void ResumeAllBitmapMovies() {
  RegistryHold hold;
  for (const auto& record : TheRegistry().records) record->renderer->Resume();
}

void TickBitmapMovies() {
  for (const auto& record : TheRegistry().records) record->renderer->RewindIfLooping();
}

void StopFinishedBitmapMovies() {
  bool again = true;
  while (again) {
    again = false;
    for (const auto& record : TheRegistry().records) {
      // A movie that is opened but not yet started is not playing either; the frame count keeps it
      // from being destroyed before its first frame.
      if (record->renderer->GetDeliveredFrames() != 0 && !record->renderer->IsPlaying()) {
        // The list changes: the scan starts again at its head.
        const std::uint32_t id = record->id;
        // This also saves the last frame and clears the link; after it the destroy below usually
        // finds nothing.
        StopBitmapMovie(GetGraphicMngr(), record->bitmap);
        // A record that its bitmap no longer links goes all the same.
        DestroyMovieRecord(id);
        again = true;
        break;
      }
    }
  }
}

std::uint32_t BitmapMovieFrameCallback(void* record) {
  // The pointer is the one CreateMovieRecord put into the callback, valid while the record lives.
  Services().PostScriptEvent(kBitmapMovieFrameEvent, static_cast<MovieRecord*>(record)->bitmap, 0);
  return 1;
}

BitmapMovieLinks& GetBitmapMovieLinks() {
  static Links links;
  return links;
}

}  // namespace kve
