/*
 * Passes the shell's frame requests to the published display-object manager and converts sizes and
 * rectangles between the two sides' types. The manager is fetched on every call. With none
 * published, composing and redrawing report success with nothing drawn, and the setters do
 * nothing. GetBitmapPixels is the exception: it asks the graphics manager instead.
 */
#include "display/engine/scene_presentation.h"

#include "display/manager/display_object_functions.h"
#include "graphics/graphic_mngr.h"
#include "shell/display_device.h"
#include "shell/system_info.h"

namespace kve {

bool ScenePresentation::UpdateScreen(std::uint32_t& count, std::vector<InclusiveRect>& rects) {
  count = 0;
  DCDspObjMngr* manager = GetDspObjMngr();
  if (manager == nullptr) return true;
  std::int32_t drawn = 0;
  // drawn_ is a reused member buffer of kDirtyMaximum rectangles, the most the manager may report
  // in one update.
  if (manager->UpdateScreen(&drawn, drawn_.data()) == 0) return false;
  count = static_cast<std::uint32_t>(drawn);
  for (std::int32_t i = 0; i < drawn; ++i) {
    const PixelRect& r = drawn_[static_cast<std::size_t>(i)];
    // Appended to whatever the caller's vector already holds, while count covers this update only.
    // Edges stay inclusive on both sides.
    rects.push_back({r.left, r.top, r.right, r.bottom});
  }
  return true;
}

bool ScenePresentation::RedrawScreen() {
  DCDspObjMngr* manager = GetDspObjMngr();
  return manager == nullptr || manager->RedrawScreen() != 0;
}

void ScenePresentation::SetScreenFormat(int width, int height, std::uint32_t) {
  DCDspObjMngr* manager = GetDspObjMngr();
  if (manager == nullptr) return;
  const auto w = static_cast<std::uint32_t>(width);
  const auto h = static_cast<std::uint32_t>(height);
  // The pixel mode argument is ignored. The band area depends on the size, so it is computed
  // afresh with each format change.
  manager->SetScreenFormat(w, h, kPixel24, ComputeBandArea(w, h));
}

void ScenePresentation::AttachScreenTexture(std::uint8_t* pixels, int pitch, int width,
                                            int height) {
  DCDspObjMngr* manager = GetDspObjMngr();
  if (manager == nullptr) return;
  const ScreenTexture texture{pixels, pitch, static_cast<std::uint32_t>(width),
                              static_cast<std::uint32_t>(height)};
  // Null pixels detach the surface: the manager then gets a null texture, not a descriptor with a
  // null pointer in it.
  manager->SetScreenTexture(pixels != nullptr ? &texture : nullptr);
}

void ScenePresentation::ResetDisplayObjects() {
  if (DCDspObjMngr* manager = GetDspObjMngr()) manager->Reset();
}

bool ScenePresentation::GetBitmapPixels(std::int32_t number, BitmapPixels& out) {
  DCGraphicMngr* graphics = GetGraphicMngr();
  ImageDescriptor image;
  if (graphics == nullptr || graphics->GetBitmapDescriptor(&image, number) == 0 ||
      image.pixels == nullptr)
    return false;
  // Reached only on success, so a failed call leaves out unchanged. Only the pointer is handed
  // over; the pixels themselves are not copied.
  out.pixels = image.pixels;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.pitch = image.pitch;
  out.bytes_per_pixel = static_cast<int>(image.bytes_per_pixel);
  return true;
}

}  // namespace kve
