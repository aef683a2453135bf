/*
 * Connects the movie instructions of groups $91 and $92 to the movie code. Most handlers pop their
 * arguments, make one call, translate its code into the script's small numbers and push the
 * result. The two that have to wait for a file push nothing; they give the thread a procedure and
 * return kHandlerReexamine. One table lists every handler with its group and low byte, and
 * registration distributes it over the two instruction tables.
 */
#include "instructions/movies/movie_instructions.h"

#include <memory>

#include "graphics/graphic_mngr.h"
#include "graphics/movies/movie_service_hooks.h"
#include "graphics/procedures/movie_procedure.h"
#include "graphics/procedures/zel_procedures.h"
#include "instructions/display/display_arguments.h"
#include "interpreter/vm/fatal_error.h"
#include "media/movies/bitmap_movies.h"
#include "media/movies/movie_window_services.h"

namespace kve {
namespace {

// The bitmap-movie operations' codes 0x80000001-0x80000005 reach the script as 1-5.
std::uint32_t ScriptCode(std::uint32_t code) {
  // The mask keeps the low byte, so 0x80000004 reaches the script as 4. Success, 0, and codes
  // outside the range pass through unchanged.
  return code >= 0x80000001 && code <= 0x80000005 ? code & 0xFF : code;
}

// The player's codes: 0 done, 0xFFFFFFFE no player, 0xFFFFFFFF any failure.
std::uint32_t PlayerCode(std::uint32_t code) {
  // Only 0x80000002 is told apart as a missing player; 0x80000001, for example, becomes
  // 0xFFFFFFFF.
  if (code == 0) return 0;
  return code == 0x80000002 ? 0xFFFFFFFE : 0xFFFFFFFF;
}

std::uint32_t PlayIntoBitmap(CThread& t) {
  const auto [bitmap, file, loop, volume] = PopArguments<Bitmap, Text, Word, Word>(t);
  t.Push(ScriptCode(movie_window::PlayMovieFileIntoBitmap(bitmap, file, loop != 0, volume)));
  return kHandlerNext;
}

std::uint32_t StartBitmapMovieRow(CThread& t) {
  const auto [out, bitmap] = PopArguments<RecordOrNull<4>, Bitmap>(t);
  std::uint32_t remaining = 0;
  const std::uint32_t code = StartBitmapMovie(&remaining, bitmap);
  // The script may pass 0 for the out pointer, so the call fills a local first. The value is
  // written whatever the code is, and it is 0 if the call left it alone.
  if (out != nullptr) WriteWord(out, 0, remaining);
  t.Push(ScriptCode(code));
  return kHandlerNext;
}

std::uint32_t StopBitmapMovieRow(CThread& t) {
  const auto [bitmap] = PopArguments<Bitmap>(t);
  t.Push(ScriptCode(StopBitmapMovie(GetGraphicMngr(), bitmap)));
  return kHandlerNext;
}

// One handler serves pausing, seeking and setting the volume. The operation is a template
// argument, so the row decides whether the second word is a flag, a time in ms or a volume.
template <std::uint32_t (*Operation)(std::uint32_t, std::uint32_t)>
std::uint32_t BitmapValueRow(CThread& t) {
  const auto [bitmap, value] = PopArguments<Bitmap, Word>(t);
  t.Push(ScriptCode(Operation(bitmap, value)));
  return kHandlerNext;
}

std::uint32_t GetFrameRow(CThread& t) {
  const auto [out, bitmap] = PopArguments<Record<4>, Bitmap>(t);
  std::uint32_t frame = 0;
  const bool found = GetBitmapMovieFrame(&frame, bitmap);
  // On an empty slot the script's word keeps its old contents, and only the pushed 0 tells the
  // script so.
  if (found) WriteWord(out, 0, frame);
  t.Push(found ? 1 : 0);
  return kHandlerNext;
}

std::uint32_t GetPositionRow(CThread& t) {
  const auto [out, bitmap] = PopArguments<Record<4>, Bitmap>(t);
  std::uint32_t position = 0;
  const std::uint32_t code = GetBitmapMoviePosition(&position, bitmap);
  // Here 0 means success, unlike in GetFrameRow, where 1 does. The position is written only on
  // success.
  if (code == 0) WriteWord(out, 0, position);
  t.Push(ScriptCode(code));
  return kHandlerNext;
}

// The thread waits in the procedure until the player has opened the file.
std::uint32_t PlayMovieRow(CThread& t) {
  const auto [archive, file, volume] = PopArguments<Text, Text, Word>(t);
  t.SetProcedure(std::make_unique<DCProcPlayMovieByMF>(&t, archive, file, volume));
  return kHandlerReexamine;
}

std::uint32_t ReleasePlayerRow(CThread& t) {
  t.Push(PlayerCode(movie_window::ReleaseMoviePlayer()));
  return kHandlerNext;
}

std::uint32_t IsPlayerPlayingRow(CThread& t) {
  t.Push(movie_window::IsMoviePlayerPlaying() ? 1 : 0);
  return kHandlerNext;
}

std::uint32_t SetPlayerVolumeRow(CThread& t) {
  const auto [volume] = PopArguments<Word>(t);
  t.Push(PlayerCode(movie_window::SetMoviePlayerVolume(volume, true)));
  return kHandlerNext;
}

// The size is checked before the movie is looked up.
std::uint32_t PlayScreenMovieFromArchive(CThread& t) {
  // The two ignored words are still popped, because leaving them on the stack would shift the
  // arguments of whatever runs next.
  const auto [archive, file, ignored_1, ignored_2, width, height] =
      PopArguments<Text, Text, Word, Word, Int, Int>(t);
  // Both sizes are popped as signed numbers, so negative ones are caught as well as 0. They serve
  // this check only and are not passed on to the movie.
  if (width < 1 || height < 1)
    ReportFatalScriptErrorF(t, "無効な動画ウィンドウサイズ [ %d, %d ] が指定されました", width,
                            height);
  std::uint32_t duration = 0;
  // The condition is evaluated first, so duration is read after StartScreenMovie has had the
  // chance to fill it. A start that returns 0 pushes 0.
  t.Push(StartScreenMovie(&duration, archive, file) != 0 ? duration : 0);
  return kHandlerNext;
}

// The result pointers are translated once the movie is registered.
std::uint32_t LoadMovieEx(CThread& t) {
  const auto [id, values, archive, file, header_only] =
      PopArguments<Word, Word, Text, Text, Word>(t);
  // Both pointers were popped as plain words, so this row does not notice a bad one; they travel
  // untranslated inside the procedure.
  const MovieResultPointers results{id, values};
  if (header_only != 0)
    t.SetProcedure(std::make_unique<DCProcLoadZELHeader>(&t, results, archive, file));
  else
    t.SetProcedure(std::make_unique<DCProcLoadTalvenMV>(&t, results, archive, file));
  return kHandlerReexamine;
}

// Each row carries its group because one table serves two: F0 and F1 exist in both $91 and $92
// with different handlers.
constexpr MovieInstruction kRows[] = {
    {0x91, 0xF0, "PLAY_MOVIE_INTO_BITMAP", PlayIntoBitmap},
    {0x91, 0xF1, "START_BITMAP_MOVIE", StartBitmapMovieRow},
    {0x91, 0xF2, "STOP_BITMAP_MOVIE", StopBitmapMovieRow},
    {0x91, 0xF3, "PAUSE_BITMAP_MOVIE", BitmapValueRow<PauseBitmapMovie>},
    {0x91, 0xF7, "GET_BITMAP_MOVIE_FRAME", GetFrameRow},
    {0x91, 0xF8, "PLAY_MOVIE", PlayMovieRow},
    {0x91, 0xF9, "RELEASE_MOVIE_PLAYER", ReleasePlayerRow},
    {0x91, 0xFA, "IS_MOVIE_PLAYER_PLAYING", IsPlayerPlayingRow},
    {0x91, 0xFB, "SET_MOVIE_PLAYER_VOLUME", SetPlayerVolumeRow},
    {0x92, 0xF0, "PLAY_SCREEN_MOVIE_FROM_ARCHIVE", PlayScreenMovieFromArchive},
    {0x92, 0xF1, "LOAD_MOVIE_EX", LoadMovieEx},
    {0x92, 0xF4, "SEEK_BITMAP_MOVIE", BitmapValueRow<SeekBitmapMovie>},
    {0x92, 0xF5, "GET_BITMAP_MOVIE_POSITION", GetPositionRow},
    {0x92, 0xF6, "SET_BITMAP_MOVIE_VOLUME", BitmapValueRow<SetBitmapMovieVolume>},
};

}  // namespace

std::span<const MovieInstruction> MovieInstructions() { return kRows; }

void RegisterMovieInstructions(InstructionTable& display_91, InstructionTable& display_92) {
  // Any group other than 0x91 lands in the second table, so a row for a third group would need a
  // change here as well.
  for (const MovieInstruction& row : kRows)
    (row.group == 0x91 ? display_91 : display_92)[row.sub] = row.handler;
}

}  // namespace kve
