// The engine program's composition root: the one place that knows every library. The shell runs
// the start-up chain and shutdown, but cannot link the libraries above it, so their steps and
// services are installed here. The engine program's entry point calls it; so does the playback
// program of the tests, which drives the same engine with a clock and input of its own.
#pragma once

namespace kve {

// Builds the engine-wide objects, installs every library's steps and services and runs the
// engine on the command line's arguments (argv[1] onwards); the engine's exit code.
int RunEngineProgram(int argc, char** argv);

}  // namespace kve
