// How the display-object manager's window pool makes its windows: a window of the asked size
// (refused when Create refuses it), whose inner sprites follow a change of the screen's size.
#pragma once

#include "display/manager/object_classes.h"

namespace kve {

DisplayObjectClass MakeWindowObjectClass();

}  // namespace kve
