// How the display-object manager's pools make filters, effectors, knobs and groups. Filters and
// effectors follow a change of the screen's size or format; a knob is made over the target that
// the manager found and checked.
#pragma once

#include "display/manager/object_classes.h"

namespace kve {

DisplayObjectClass MakeFilterObjectClass();
DisplayObjectClass MakeEffectorObjectClass();
DisplayObjectClass MakeKnobObjectClass();
DisplayObjectClass MakeGroupObjectClass();

}  // namespace kve
