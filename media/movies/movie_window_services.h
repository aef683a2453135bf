// The screen movie and the full-window movie player as the scripts and the main window reach
// them. The screen movie: one movie at a time on a movie graph whose renderer draws each frame
// over the whole window (DCTraditionalVR), its running state, volume and mute, and the handling
// of its graph's events. The movie player: playing a file or an
// archive entry, its open status, volume (remembered, muted while the window is minimised), video
// size and repaint, and its release (before each new play, on request and at shutdown); and the
// movie file played into a bitmap.
#pragma once

#include <cstdint>

namespace kve::movie_window {

// 1 when the graph was created now, 0 when it exists.
std::uint32_t CreateMovieGraph();
// 1 playing with its duration in ms, 0 not started (nothing left playing). The file from the data
// folder (or the media folder), else the data folder's search folders; then, only when found
// nowhere and an archive is named, the archive's entry. archive may be null.
std::uint32_t StartScreenMovie(std::uint32_t* duration_ms, const char* archive, const char* file);
// Stops and releases the graph; whether one existed.
bool StopScreenMovie();
bool IsScreenMoviePlaying();
// Running and before the stop position.
bool IsScreenMovieBeforeEnd();
// 0..128 (else false, nothing changes): -10000 hundredths of a decibel for 0, else
// -(12800 - 100 v) / 2.6666666666 truncated; applied at once unless muted.
bool SetScreenMovieVolume(std::uint32_t volume);
// The old muted flag; muting silences the movie, unmuting restores the stored volume.
bool MuteScreenMovie(bool mute);
// The volume stored, in hundredths of a decibel.
std::int32_t GetScreenMovieVolume();
// Message 0x8000: drains the graph's events (the end clears running); once none is pending and
// the movie no longer runs, it is stopped and a full redraw asked for.
void OnScreenMovieEvents();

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
