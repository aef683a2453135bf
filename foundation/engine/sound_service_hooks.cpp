/*
 * Holds the one set of sound hooks in a function-local static, built on first use, for the whole
 * program.
 */
#include "foundation/engine/sound_service_hooks.h"

#include <utility>

namespace kve {
namespace {

SoundServiceHooks& Hooks() {
  static SoundServiceHooks hooks;
  return hooks;
}

}  // namespace

void SetSoundServiceHooks(SoundServiceHooks hooks) { Hooks() = std::move(hooks); }

const SoundServiceHooks& GetSoundServiceHooks() { return Hooks(); }

}  // namespace kve
