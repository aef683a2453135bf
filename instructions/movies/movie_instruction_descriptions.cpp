// The descriptions of the movie rows; the names are the rows' own.
#include "instructions/movies/movie_instruction_descriptions.h"

namespace kve {
namespace {

// Each entry gives the group, the low byte, a null name, the arguments, the pushed result and the
// effect. The group and low byte must match a row of the movie instruction table, since that pair
// is what ties a text to its instruction. Arguments stand in script order, the same order as in
// the handler's PopArguments list: $91F1 lists the out pointer and then the bitmap. A change to a
// handler's arguments or result codes has to be repeated here by hand, because nothing compares
// the two.
constexpr InstructionDescription kDescriptions[] = {
    {0x91, 0xF0, nullptr, "bitmap, file (ptr text), loop, volume",
     "0 started; 1-4 for codes 0x80000001-0x80000004 (2 also when the file is found nowhere)",
     "play the file from the data or media folder into the bitmap (PlayMovieFileIntoBitmap)"},
    {0x91, 0xF1, nullptr, "remaining ms (ptr out or 0), bitmap", "0 started, 1 failed, 4 no movie",
     "start bitmap movie (StartBitmapMovie)"},
    {0x91, 0xF2, nullptr, "bitmap", "0, 1, 4 as $91F1", "stop bitmap movie (StopBitmapMovie)"},
    {0x91, 0xF3, nullptr, "bitmap, pause flag", "0, 1, 4 as $91F1",
     "pause bitmap movie (PauseBitmapMovie)"},
    {0x91, 0xF7, nullptr, "frame (ptr out), bitmap", "1 read, 0 for an empty slot",
     "get bitmap movie frame (GetBitmapMovieFrame; -1 before the first frame)"},
    {0x91, 0xF8, nullptr, "archive (ptr text), file (ptr text), volume 0..128", "",
     "DCProcPlayMovieByMF becomes the thread's procedure; waits until the player has opened the "
     "file"},
    {0x91, 0xF9, nullptr, "", "0 released, 0xFFFFFFFE no player, 0xFFFFFFFF failure",
     "release movie player (ReleaseMoviePlayer)"},
    {0x91, 0xFA, nullptr, "", "1 or 0", "is movie player playing (IsMoviePlayerPlaying)"},
    {0x91, 0xFB, nullptr, "volume", "0 done, 0xFFFFFFFE no player, 0xFFFFFFFF failure",
     "set and remember the movie player's volume (SetMoviePlayerVolume)"},
    {0x92, 0xF0, nullptr, "archive (ptr text), file (ptr text), ignored, ignored, width, height",
     "duration in ms, or 0 when not started",
     "width or height below 1 ends the script; start screen movie (StartScreenMovie)"},
    {0x92, 0xF1, nullptr,
     "result 1 (ptr), result 2 (ptr), archive (ptr text), file (ptr text), header only", "",
     "DCProcLoadZELHeader (header only) or DCProcLoadTalvenMV becomes the thread's procedure; "
     "waits"},
    {0x92, 0xF4, nullptr, "bitmap, ms", "0 done, 1, 4 as $91F1, 5 seeking failed",
     "seek bitmap movie (SeekBitmapMovie)"},
    {0x92, 0xF5, nullptr, "position (ptr out), bitmap", "0, 1, 4 as $91F1",
     "get bitmap movie position (GetBitmapMoviePosition)"},
    {0x92, 0xF6, nullptr, "bitmap, volume", "0 done, 1, 3, 4 for codes 0x80000001, 3, 4",
     "set bitmap movie volume (SetBitmapMovieVolume)"},
};

}  // namespace

// The span refers to the constant array above, so it stays valid for the whole run and the caller
// has nothing to free.
std::span<const InstructionDescription> MovieInstructionDescriptions() { return kDescriptions; }

}  // namespace kve
