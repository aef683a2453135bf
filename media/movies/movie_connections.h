// How the movie subsystem joins the engine: the ZEL registry's and the bitmap-movie registry's
// start-up and shutdown work, the movie service hooks the load procedures and instructions call,
// and the main loop's movie parts.
#pragma once

namespace kve {

// The ZEL registry with a decoding pool of the engine pool's size, and its shutdown (which waits
// for running decoding threads).
void StartZelMovieRegistry();
void StopZelMovieRegistry();
// The bitmap-movie registry, notified through the main window; then, once the graphics manager
// exists, its movie links.
void StartBitmapMovieRegistry();
void LinkBitmapMovies();
// Every bitmap movie destroyed, then the registry.
void StopBitmapMovieRegistry();

// Shutdown: the movie player released.
void StopMoviePlayer();

// The ZEL registry's and the movie player's service hooks; the main loop's movie upkeep and its
// script-restart part.
void ConnectMovieServices();

}  // namespace kve
