// The scene as the shell's frame presentation sees it: each frame composes the dirty parts (or
// the whole screen) of the published display-object manager into the presenter's staging
// surface, and the rectangles it drew are what the frame uploads. The staging surface is 32-bit
// BGRX, so the screen's pixel format is 1 in every pixel mode.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "display/manager/dsp_obj_mngr.h"
#include "shell/presentation_services.h"

namespace kve {

class ScenePresentation : public PresentationServices {
 public:
  bool UpdateScreen(std::uint32_t& count, std::vector<InclusiveRect>& rects) override;
  bool RedrawScreen() override;
  void SetScreenFormat(int width, int height, std::uint32_t pixel_mode) override;
  void AttachScreenTexture(std::uint8_t* pixels, int pitch, int width, int height) override;
  void ResetDisplayObjects() override;
  // The bitmap table's pixels, for drawing a bitmap straight onto the main window.
  bool GetBitmapPixels(std::int32_t number, BitmapPixels& out) override;

 private:
  std::array<PixelRect, DCDspObjMngr::kDirtyMaximum> drawn_;
};

}  // namespace kve
