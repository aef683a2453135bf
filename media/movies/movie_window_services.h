// The full-window movie player as the scripts and the main window reach it: playing a file or an
// archive entry, its open status, volume (remembered, muted while the window is minimised), video
// size and repaint, and its release (before each new play, on request and at shutdown); and the
// movie file played into a bitmap.
#pragma once

#include <cstdint>

namespace kve::movie_window {

// 0 opening; 0x80000001 no player or a plain file that does not open, 0x80000003 found nowhere,
// 0x80000004 the archive entry does not open. Any failure releases the player. archive may be
// null.
std::uint32_t PlayMovieByMF(const char* archive, const char* file, std::uint32_t volume);
// 0 while opening, 2 once not, 0x80000002 without a player.
std::uint32_t GetMoviePlayerOpenStatus();
// 0, or 0x80000001 when closing its session failed; the player is released either way.
// 0x80000002 without a player.
std::uint32_t ReleaseMoviePlayer();
// 0 while playing, 1 otherwise.
std::uint32_t GetMoviePlayerStatus();
bool IsMoviePlayerPlaying();
// 0; 0x80000001 failure, 0x80000002 without a player. remember: the volume is kept for unmuting.
std::uint32_t SetMoviePlayerVolume(std::uint32_t volume, bool remember);
// Volume 0 (muted) or the remembered one, not remembered.
std::uint32_t MuteMoviePlayer(bool mute);
std::uint32_t SetMoviePlayerVideoSize(int width, int height);
std::uint32_t RepaintMoviePlayer();

// The file from the data folder, else the media folder, into the bitmap: PlayMovieIntoBitmap's
// codes, and 0x80000002 when the file is found in neither.
std::uint32_t PlayMovieFileIntoBitmap(std::uint32_t bitmap, const char* file, bool loop,
                                      std::uint32_t volume);

}  // namespace kve::movie_window
