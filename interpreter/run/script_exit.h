// The two ways a script run is left by throwing: the fatal-error exit that every fatal script
// error ends in, and the user's choice to quit the engine. The scheduler, the frame-step guard and
// the start-up chain catch them; they are separate types so that a user's quit never counts as a
// script error (no box, no deleted thread, and it quits in every error mode).
#pragma once

#include <cstdint>

namespace kve {

// Thrown after a fatal script error has been reported and logged. Carries the engine's exit
// value so that code printing it shows the same number as ever.
struct FatalScriptExit {
  static constexpr std::int32_t kValue = 0x7FFFFFFF;
  std::int32_t value = kValue;
};

// Thrown when the user has chosen to quit the engine (for example by declining to retry the
// display device). Turned into an orderly shutdown wherever it is caught.
struct UserQuitRequest {};

}  // namespace kve
