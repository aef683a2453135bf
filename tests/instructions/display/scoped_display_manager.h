// A display-object manager over a screen of the given size in the 24-bit format with a texture to
// compose into, and a graphics manager with its bitmap table, published for the life of the
// object. Header only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "display/manager/display_object_functions.h"
#include "display/manager/dsp_obj_mngr.h"
#include "display/objects/dsp_obj.h"
#include "graphics/graphic_mngr.h"
#include "graphics/image_library.h"

namespace kve::testing {

class ScopedDisplayManager {
 public:
  ScopedDisplayManager(std::uint32_t width, std::uint32_t height) {
    BuildImageTables();
    SetGraphicMngr(&graphics);
    manager = std::make_unique<DCDspObjMngr>(0, 0, nullptr);
    SetDspObjMngr(manager.get());
    CDspObj::AttachManager();
    DCDspObjMngr::AttachBitmapTable();
    CDspObj::AttachBitmapTable();
    manager->SetScreenFormat(width, height, kPixel24, 0);
    texture.assign(std::size_t{width} * height * 4, 0);
    const ScreenTexture screen{texture.data(), static_cast<std::int32_t>(width * 4), width, height};
    manager->SetScreenTexture(&screen);
  }
  ~ScopedDisplayManager() {
    manager.reset();
    SetDspObjMngr(nullptr);
    CDspObj::AttachManager();
    SetGraphicMngr(nullptr);
    DCDspObjMngr::AttachBitmapTable();
    CDspObj::AttachBitmapTable();
  }
  ScopedDisplayManager(const ScopedDisplayManager&) = delete;
  ScopedDisplayManager& operator=(const ScopedDisplayManager&) = delete;

  DCGraphicMngr graphics;
  std::unique_ptr<DCDspObjMngr> manager;
  // The pixels the screen is composed into.
  std::vector<std::uint8_t> texture;
};

}  // namespace kve::testing
