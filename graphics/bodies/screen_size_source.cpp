/*
 * Reports the screen size from an installable callback, or else from the screen-size table.
 */
#include "graphics/bodies/screen_size_source.h"

#include <atomic>

#include "shell/screen_size_table.h"

namespace kve {
namespace {

std::atomic<ScreenDescriptorSource> installed_source{nullptr};

}  // namespace

void SetScreenDescriptorSource(ScreenDescriptorSource source) { installed_source.store(source); }

ScreenSize GetBodyScreenSize() {
  ImageDescriptor screen;
  // Loading the pointer once makes the null test and the call use the same source.
  if (ScreenDescriptorSource source = installed_source.load(); source != nullptr && source(&screen))
    return {screen.width, screen.height};
  return {static_cast<std::uint32_t>(GetScreenWidth()),
          static_cast<std::uint32_t>(GetScreenHeight())};
}

}  // namespace kve
