// The command-line sound tool: packs raw 16-bit little-endian PCM into "kx  " files, shows a
// file's header, and plays a file through the engine's wave boxes, a speaker and the mixer on
// SDL's output device (SDL_AUDIODRIVER chooses the driver).
//
//   kx pack-pcm16 --rate R --channels C [--loop-start N] IN.raw OUT
//   kx pack-ogg --rate R --channels C [--loop-start N] [--quality Q] IN.raw OUT
//   kx info FILE
//   kx play [--whole] [--speed X] [--seconds S] FILE
//
// A sound plays as a stream, started as the engine starts one, until its speaker stops by
// itself or S seconds have been mixed; --whole plays it once as a whole sound, at the speed X.
// Exit codes: 0 done, 1 a file that cannot be read or written or that the box refuses ("open
// failed 0x%08X" with the box's code), 2 bad usage, 3 no audio device.
#pragma once

#include <ostream>
#include <span>
#include <string>

namespace kve::tools {

inline constexpr int kKxDone = 0;
inline constexpr int kKxFailed = 1;
inline constexpr int kKxUsage = 2;
inline constexpr int kKxNoDevice = 3;

// Runs one command (args without the program name): the exit code.
int RunKxTool(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace kve::tools
