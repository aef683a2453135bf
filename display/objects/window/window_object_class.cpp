/*
 * Supplies the two callbacks that create windows and adapt them to a new screen format; neither
 * captures state, so the returned class can be copied freely.
 */
#include "display/objects/window/window_object_class.h"

#include "display/objects/window/dsp_obj_window.h"

namespace kve {

DisplayObjectClass MakeWindowObjectClass() {
  DisplayObjectClass windows;
  windows.make = [](std::uint32_t serial, const ObjectSetup& setup) -> std::unique_ptr<CDspObj> {
    auto window = std::make_unique<CDspObjWindow>(serial);
    // Returning null here destroys the window just built, so a refused size leaves nothing behind.
    if (window->Create(setup.width, setup.height) == 0) return nullptr;
    return window;
  };
  windows.follow_screen_format = [](CDspObj& object) {
    static_cast<CDspObjWindow&>(object).RecentreInnerSprites();
  };
  return windows;
}

}  // namespace kve
