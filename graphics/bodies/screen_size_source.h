// The size of the composed screen as the bitmap bodies see it. The display-object manager owns
// the screen's image and installs a source of its descriptor; until one is installed the engine
// screen size of the screen-size table stands in.
#pragma once

#include <cstdint>

#include "graphics/image_descriptor.h"

namespace kve {

// Copies the screen's descriptor into *screen: true, or false while there is no screen.
using ScreenDescriptorSource = bool (*)(ImageDescriptor* screen);
// Null removes the source.
void SetScreenDescriptorSource(ScreenDescriptorSource source);

struct ScreenSize {
  std::uint32_t width;
  std::uint32_t height;
};
// The installed source's screen size, or the current entry of the screen-size table when no
// source is installed or it has no screen.
ScreenSize GetBodyScreenSize();

}  // namespace kve
