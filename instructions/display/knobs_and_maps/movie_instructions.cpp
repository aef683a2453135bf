// $90F0-$90F7: the full-screen movie and the ZEL movies decoded into bitmaps, through the movie
// services' hooks. The registry's failure codes 0x80000003-0x80000007 reach the script as their
// low numbers (3 unknown movie, 4 no such frame, 5 the bitmap does not fit, 7 a second id
// exists); its other codes are pushed unchanged.
#include <memory>
#include <string>

#include "foundation/files/data_files.h"
#include "foundation/files/engine_folders.h"
#include "graphics/movies/movie_service_hooks.h"
#include "graphics/procedures/zel_procedures.h"
#include "instructions/display/display_arguments.h"
#include "instructions/display/display_instruction_rows.h"
#include "instructions/display/knobs_and_maps/value_rows.h"
#include "interpreter/run/engine_run_state.h"
#include "interpreter/vm/fatal_error.h"
#include "shell/frame_presentation.h"

namespace kve {
namespace {

std::uint32_t ScriptZelCode(std::uint32_t code) {
  return code >= kZelNoSuchMovie && code <= 0x80000007 ? code & 0xFF : code;
}

// The file is looked for without an archive; while it is missing the player is asked for the
// media. Without a media folder to ask for, the script ends with the message, as it does for every
// missing data file.
std::uint32_t PlayScreenMovie(CThread& t) {
  const auto [file, ignored_1, ignored_2, width, height] =
      PopArguments<Text, Word, Word, Int, Int>(t);
  if (width < 1 || height < 1)
    ReportFatalScriptErrorF(t, "無効な動画ウィンドウサイズ [ %d, %d ] が指定されました", width,
                            height);
  const char* name = file != nullptr ? file : "";
  while (DataFileExists(nullptr, name) == 0) {
    const std::string message =
        "指定された動画ファイル [ " + std::string(name) + " ] は存在しません";
    if (GetEngineFolders().media_folder.empty() || !PromptForMedia(message))
      ReportFatalScriptError(message, t);
  }
  std::uint32_t duration = 0;
  t.Push(StartScreenMovie(&duration, nullptr, name) != 0 ? duration : 0);
  return kHandlerNext;
}

std::uint32_t StopScreenMovieRow(CThread&) {
  StopScreenMovie();
  RequestFullRedraw();
  RenderFrame(0, nullptr, 0, 0);
  return kHandlerNext;
}

// The result pointers are translated once the movie is registered.
std::uint32_t LoadMovie(CThread& t) {
  const auto [id, values, archive, file] = PopArguments<Word, Word, Text, Text>(t);
  t.SetProcedure(
      std::make_unique<DCProcLoadTalvenMV>(&t, MovieResultPointers{id, values}, archive, file));
  return kHandlerReexamine;
}

std::uint32_t UnregisterZelMovieCode(std::uint32_t movie) {
  return ScriptZelCode(UnregisterZelMovie(movie));
}

// With the one-shot background switch on, the thread's next procedure decodes the frame and
// pushes the outcome; a refusal is pushed at once. The switch is cleared either way.
std::uint32_t DecodeZelFrameRow(CThread& t) {
  const auto [bitmap, movie, frame] = PopArguments<Bitmap, Word, Word>(t);
  std::uint32_t code = 0;
  if (GetRunNextInBackground() != 0) {
    code = QueueZelFrameDecode(bitmap, movie, frame, &t);
    SetRunNextInBackground(0);
    if (code == kZelOk) return kHandlerReexamine;
  } else {
    code = DecodeZelFrame(bitmap, movie, frame);
  }
  t.Push(ScriptZelCode(code));
  return kHandlerNext;
}

std::uint32_t DuplicateZelMovieRow(CThread& t) {
  const auto [out, movie] = PopArguments<Record<4>, Word>(t);
  std::uint32_t id = 0;
  const std::uint32_t code = DuplicateZelMovie(&id, movie);
  if (code == kZelOk) WriteWord(out, 0, id);
  t.Push(ScriptZelCode(code));
  return kHandlerNext;
}

constexpr InstructionRow kRows[] = {
    {0xF0, PlayScreenMovie, "PLAY_SCREEN_MOVIE"},
    {0xF1, StopScreenMovieRow, "STOP_SCREEN_MOVIE"},
    {0xF2, ReadRow<IsScreenMovieBeforeEnd>, "IS_SCREEN_MOVIE_RUNNING"},
    {0xF3, SetterRow<SetScreenMovieVolume>, "SET_SCREEN_MOVIE_VOLUME"},
    {0xF4, LoadMovie, "LOAD_MOVIE"},
    {0xF5, AnswerRow<UnregisterZelMovieCode>, "UNREGISTER_ZEL_MOVIE"},
    {0xF6, DecodeZelFrameRow, "DECODE_ZEL_FRAME"},
    {0xF7, DuplicateZelMovieRow, "DUPLICATE_ZEL_MOVIE"},
};

}  // namespace

std::span<const InstructionRow> ScreenMovieInstructionRows() { return kRows; }

}  // namespace kve
