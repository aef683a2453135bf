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

// Shutdown: the movie player released; the screen movie stopped.
void StopMoviePlayer();
void StopScreenMovieAtShutdown();

// The ZEL registry's, the movie player's, the screen movie's and the video size mode's service
// hooks; the movie renderer that bitmap movies play on; the main loop's movie upkeep and its
// script-restart part.
void ConnectMovieServices();

}  // namespace kve
