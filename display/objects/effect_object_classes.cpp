/*
 * Fills in the records of functions through which objects of these classes are made and kept up to
 * date. Classes that need only a serial number share one template for making them, while the knob
 * also takes its target from the setup. Filters and effectors add a function that fits them to the
 * screen.
 */
#include "display/objects/effect_object_classes.h"

#include "display/objects/dsp_obj_effector.h"
#include "display/objects/dsp_obj_filter.h"
#include "display/objects/dsp_obj_group.h"
#include "display/objects/dsp_obj_knob.h"

namespace kve {
namespace {

template <typename Class>
DisplayObjectClass PlainClass() {
  DisplayObjectClass plain;
  plain.make = [](std::uint32_t serial, const ObjectSetup&) -> std::unique_ptr<CDspObj> {
    return std::make_unique<Class>(serial);
  };
  return plain;
}

}  // namespace

DisplayObjectClass MakeFilterObjectClass() {
  DisplayObjectClass filters = PlainClass<CDspObjFilter>();
  // The cast is unchecked, so this function may only be given objects that this same record made.
  filters.follow_screen_format = [](CDspObj& object) {
    static_cast<CDspObjFilter&>(object).SyncToScreenSize();
  };
  return filters;
}

DisplayObjectClass MakeEffectorObjectClass() {
  DisplayObjectClass effectors = PlainClass<CDspObjEffector>();
  effectors.follow_screen_format = [](CDspObj& object) {
    static_cast<CDspObjEffector&>(object).SyncToScreenSize();
  };
  return effectors;
}

DisplayObjectClass MakeKnobObjectClass() {
  DisplayObjectClass knobs;
  knobs.make = [](std::uint32_t serial, const ObjectSetup& setup) -> std::unique_ptr<CDspObj> {
    return std::make_unique<CDspObjKnob>(serial, setup.target);
  };
  return knobs;
}

DisplayObjectClass MakeGroupObjectClass() { return PlainClass<CDspObjGroup>(); }

}  // namespace kve
