// The registry of ZEL movies that scripts decode frame by frame into bitmaps. A movie is
// registered whole, or as its header and frame index with the file its frames are read from (a
// plain file stays open from the first frame on), and is then named by an id; a second id may
// share its data. Frames are decoded at once on the engine's pool, or on a decoding thread that
// uses the registry's pool, one block-transform frame at a time, the movies that asked for the
// decoder served in order. A decoding thread waits for the next decode after its own, until
// shutdown.
//
// Locks are taken in one order: a bitmap slot's, then the registry's, then a movie's, then that of
// the file its frames are read from.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "graphics/movies/movie_service_hooks.h"

namespace kve {
class CThread;
}

namespace kve::zel {

// Codes beyond the ones the service hooks name.
inline constexpr std::uint32_t kZelNoSuchFrame = 0x80000004;
inline constexpr std::uint32_t kZelAlreadyDuplicated = 0x80000007;
inline constexpr std::uint32_t kZelUnknownFormat = 0x8000000A;
inline constexpr std::uint32_t kZelFrameNotDecoded = 0x8000000B;

// Start-up with the engine pool's worker count (the decoding pool gets as many workers), and
// shutdown: ends the decoding threads once their decodes are done, then drops the waiting list,
// the pool and every movie.
void InitZelRegistry(std::uint32_t worker_count);
void ShutdownZelRegistry();

// Registers a copy of the block: 0 with the id and the header's values; kZelNotAMovie when the
// block does not start with the signature or is shorter than its header and frame index;
// kZelNoMemory. With a source, frames are read from that file; without one the block holds them.
std::uint32_t RegisterZelMovie(std::uint32_t* id, ZelMovieValues* values,
                               std::span<const std::uint8_t> block, const ZelFileSource* source);
// A second id sharing the movie's data: kZelNoSuchMovie, kZelAlreadyDuplicated.
std::uint32_t DuplicateZelMovie(std::uint32_t* id, std::uint32_t movie);
// Waits for a decoding of the movie in progress, then drops the id (the data goes with the last
// id that shares it): kZelNoSuchMovie.
std::uint32_t UnregisterZelMovie(std::uint32_t movie);
void UnregisterAllZelMovies();

// Decodes the frame into the bitmap at once. Codes in the order checked: kZelNoSuchMovie,
// kZelNoSuchFrame, kZelNoSuchBitmap (missing, or another size or format than the movie's),
// kZelUnknownFormat (neither block-transform nor first generation), kZelFrameNotDecoded (the
// frame cannot be read, the bitmap keeps its pixels; or the decoder refuses it).
std::uint32_t DecodeZelFrame(std::uint32_t bitmap, std::uint32_t movie, std::uint32_t frame);
// DecodeZelFrame's checks of movie, frame and bitmap; 0 when a background decode may be asked.
std::uint32_t CheckZelFrameDecode(std::uint32_t bitmap, std::uint32_t movie, std::uint32_t frame);
// The checks, then the thread's next procedure decodes the frame in the background: 0 or the
// checks' code.
std::uint32_t QueueZelFrameDecode(std::uint32_t bitmap, std::uint32_t movie, std::uint32_t frame,
                                  CThread* thread);
// Hands the decode to a waiting decoding thread, or starts a new one, and returns once the thread
// holds the bitmap and the movie: kZelNoSuchBitmap, kZelNoSuchMovie, kZelDecoderBusy (a
// block-transform movie waits for the decoder; ask again), kZelThreadNotStarted (none waits and
// none can start). The job's decoded flag is set only after a good decode; a bitmap re-made in
// another size or format in the meantime gets nothing.
std::uint32_t StartZelFrameDecode(std::shared_ptr<ZelFrameJob>* job, std::uint32_t bitmap,
                                  std::uint32_t movie, std::uint32_t frame);
// The asker of a decode gave up without the decoder: the movie leaves the waiting list.
void WithdrawZelFrameDecode(std::uint32_t movie);

// The movie that holds the decoder, 0 when it is free.
std::uint32_t GetZelDecoderHolder();

// Fills the registry's members of the movie service hooks.
void InstallZelRegistryHooks(MovieServiceHooks& hooks);

}  // namespace kve::zel
