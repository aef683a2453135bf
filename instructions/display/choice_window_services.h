// The window side of the item and icon choices over the display objects and the graphics core:
// window display objects found by handle in the display-object manager, the bitmap table, screen
// images drawn with the graphics manager's text drawing, virtual objects as icon hit areas, and
// the manager's dirty regions and activity threshold.
#pragma once

namespace kve {

// Installs the services for the choices (the display instructions' registration does it).
void InstallChoiceWindowServices();

}  // namespace kve
