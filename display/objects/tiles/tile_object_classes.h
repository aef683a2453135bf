// How the display-object manager's pools make chip maps and landscapes: a landscape takes the six
// size and grid values of its creation in the order of its constructor.
#pragma once

#include "display/manager/object_classes.h"

namespace kve {

DisplayObjectClass MakeMapObjectClass();
DisplayObjectClass MakeLandscapeObjectClass();

}  // namespace kve
