// The movie tool's commands beside `zel` (tools/movie_tool.h): `make` writes a movie file
// through FFmpeg's encoders, `play` plays one in a window through the engine's movie player.
//
//   movie make [--video-codec C] [--audio-codec C] [--rate N] [--repeat K] [--pattern WxH:N]
//              [--audio RAW --audio-rate R --channels C | --ticks] [--interlaced] OUT [PICTURE...]
//       The container by OUT's extension; frames from the pictures (loaded as `picture` loads
//       them from the current folder, each K times) or a pattern (N frames of W x H, the index
//       as large blocks, each second's first frame white); N frames a second (30); sound from
//       raw signed 16-bit little-endian samples, or a 10 ms 1 kHz tick each second. Prints one
//       line of what it wrote.
//   movie play [--size WxH] [--volume V] [--seconds S] [--screenshot PNG] [--archive ARC] FILE
//       A window of that client size (640x480), the engine's sound device, the movie player at
//       volume V (128) on FILE, or on the entry FILE of the archive ARC; runs until the movie
//       has ended and closed, or S seconds; saves the last presented frame as PNG.
//
// Exit codes: 0 done; 1 with "error: ..." (make) or "open failed 0x%08X" (play); 2 for a bad
// command line.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace kve::tools {

int RunMovieCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err);
int RunMovieMake(std::span<const std::string> args, std::ostream& out, std::ostream& err);
int RunMoviePlay(std::span<const std::string> args, std::ostream& out, std::ostream& err);
int ReportMovieUsageError(std::ostream& err, std::string_view problem);

}  // namespace kve::tools
