// Movies played into numbered bitmaps: a record per movie binds its renderer to the bitmap whose
// slot links the record's id. The operations by bitmap number are the movie instructions'; the
// upkeep runs once per frame; graph events reach the main window with the notify message and are
// handed to the renderer they belong to. Everything runs on the main thread; the registry's lock
// guards the list against the window procedure running inside a modal loop, and renderers are
// destroyed outside it.
#pragma once

#include <cstdint>
#include <string>

#include "graphics/graphic_mngr.h"
#include "platform/window/window.h"

namespace kve {

inline constexpr std::uint32_t kBitmapMovieOk = 0;
inline constexpr std::uint32_t kBitmapMovieFailed = 0x80000001;
inline constexpr std::uint32_t kBitmapMovieNotFound = 0x80000002;
inline constexpr std::uint32_t kBitmapMovieSliceFailed = 0x80000003;
inline constexpr std::uint32_t kBitmapMovieNone = 0x80000004;
inline constexpr std::uint32_t kBitmapMovieSeekFailed = 0x80000005;
inline constexpr std::uint32_t kBitmapMovieVolumeFailed = 0x80000003;
inline constexpr std::uint32_t kBitmapMoviePositionFailed = 0x80000004;
inline constexpr std::uint32_t kBitmapMovieFirstId = 0x40000000;
// The script event of a delivered frame: {kBitmapMovieFrameEvent, bitmap, 0}.
inline constexpr std::uint32_t kBitmapMovieFrameEvent = 0x10000;

// With a window: the registry exists and graph events go to the window as the message; with 0
// it goes.
void InitBitmapMovieRegistry(platform::WindowId window, std::uint32_t message);
// The notify window and message (0, 0 without a registry).
void GetBitmapMovieNotifyTarget(platform::WindowId* window, std::uint32_t* message);

// Frees the bitmap (and a movie playing into it), then makes a movie record for it: 0,
// kBitmapMovieNotFound, kBitmapMovieSliceFailed, kBitmapMovieFailed.
std::uint32_t PlayMovieIntoBitmap(std::uint32_t bitmap, const std::string& path,
                                  std::uint64_t offset, std::uint64_t length, bool loop,
                                  std::uint32_t volume);
// Makes a renderer and its record (id in *id) and opens it; a failed open destroys it again.
std::uint32_t CreateMovieRecord(std::uint32_t* id, DCGraphicMngr* manager, std::uint32_t bitmap,
                                const std::string& path, std::uint64_t offset, std::uint64_t length,
                                bool loop, std::uint32_t volume);

// By bitmap number: a number outside the table or without a movie gives kBitmapMovieNone, an
// empty bitmap or a missing record kBitmapMovieFailed, then each operation's own failure code.
// A failed start stops the movie.
std::uint32_t StartBitmapMovie(std::uint32_t* remaining_ms, std::uint32_t bitmap);
// Keeps the movie's current frame in the slot, stops and destroys the movie, unlinks it (also
// when its record is missing, then kBitmapMovieFailed).
std::uint32_t StopBitmapMovie(DCGraphicMngr* manager, std::uint32_t bitmap);
std::uint32_t PauseBitmapMovie(std::uint32_t bitmap, std::uint32_t flag);
std::uint32_t SeekBitmapMovie(std::uint32_t bitmap, std::uint32_t milliseconds);
std::uint32_t SetBitmapMovieVolume(std::uint32_t bitmap, std::uint32_t volume);
std::uint32_t GetBitmapMoviePosition(std::uint32_t* milliseconds, std::uint32_t bitmap);
// false outside the table, for an empty bitmap or a missing record. Without a movie the frame
// its last movie stopped at; 0xFFFFFFFF before the first frame; else the current frame.
bool GetBitmapMovieFrame(std::uint32_t* frame, std::uint32_t bitmap);

class DCMovieRenderer;
// The record's renderer or null.
DCMovieRenderer* FindMovieRecord(std::uint32_t id);
// false when there is no such record. The renderer waits for its threads as it goes, with the
// holds of this thread's read scopes set aside (graphics/bitmap_read_scope.h).
bool DestroyMovieRecord(std::uint32_t id);
void DestroyAllBitmapMovies();
// The renderer with the event id drains its events (its result); 0 when none has it.
std::int64_t HandleMovieGraphEvent(std::int64_t event_id);
void PauseAllBitmapMovies();
void ResumeAllBitmapMovies();
// Once per frame: looping movies at their end start again.
void TickBitmapMovies();
// Once per frame: movies that delivered a frame and no longer play are stopped.
void StopFinishedBitmapMovies();
// Posts the frame event of the record's bitmap; 1.
std::uint32_t BitmapMovieFrameCallback(void* record);

// The registry as the graphics manager's movie links.
BitmapMovieLinks& GetBitmapMovieLinks();

}  // namespace kve
