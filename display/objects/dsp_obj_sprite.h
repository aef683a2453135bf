// CDspObjSprite: the display object that shows numbered bitmaps. The sprite pool of the
// display-object manager makes these. As it stands here a sprite is a plain object without a
// bitmap: it takes part in the scene's order, positions, levels and links but draws nothing; the
// drawing kinds, their set-ups and the sprite's own properties extend this class.
#pragma once

#include <cstdint>

#include "display/objects/dsp_obj.h"

namespace kve {

class CDspObjSprite : public CDspObj {
 public:
  CDspObjSprite(std::uint32_t serial, std::uint32_t use_projection_centre)
      : CDspObj(kObjectSprite, serial, use_projection_centre) {}
};

}  // namespace kve
