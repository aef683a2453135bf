// How the sound subsystem joins the engine: its start-up and shutdown steps, the services the
// background loader runs for the load procedures, and the engine reset's sound part.
#pragma once

namespace kve {

// Starts the library and, when it started, its fade timer. Without a sound device the engine
// plays on the silent output, where sounds play, loop, fade and end unheard, and says so in one
// line on standard error: the step always counts as success and no script sees a failure.
void StartSoundLibrary();
// Stops the fade timer, then frees the library.
void StopSoundLibrary();
void CloseCdAudio();

// Installs the loader's music and effect hooks and the engine reset's sound part (group volumes
// back to 128, effect headers cleared).
void ConnectSoundServices();

}  // namespace kve
