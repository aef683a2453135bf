/*
 * Fills in the make functions for both tile classes: a chip map ignores the setup values and has
 * no surface until its Create runs, while a landscape receives its values at construction.
 */
#include "display/objects/tiles/tile_object_classes.h"

#include "display/objects/tiles/dsp_obj_landscape.h"
#include "display/objects/tiles/dsp_obj_map.h"

namespace kve {

DisplayObjectClass MakeMapObjectClass() {
  DisplayObjectClass maps;
  maps.make = [](std::uint32_t serial, const ObjectSetup&) -> std::unique_ptr<CDspObj> {
    return std::make_unique<CDspObjMap>(serial);
  };
  return maps;
}

DisplayObjectClass MakeLandscapeObjectClass() {
  DisplayObjectClass landscapes;
  landscapes.make = [](std::uint32_t serial, const ObjectSetup& setup) -> std::unique_ptr<CDspObj> {
    const auto& v = setup.values;
    return std::make_unique<CDspObjLandscape>(serial, v[0], v[1], v[2], v[3], v[4], v[5]);
  };
  return landscapes;
}

}  // namespace kve
