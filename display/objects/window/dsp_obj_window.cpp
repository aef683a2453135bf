// The window's life, its layers and how its surface is composed from them and drawn.
#include "display/objects/window/dsp_obj_window.h"

#include "display/objects/dsp_obj_sprite.h"
#include "display/scene/inner_object_manager.h"
#include "graphics/compose.h"
#include "graphics/graphic_mngr.h"

namespace kve {

// Both values are shared by all windows and read only in Render, so changing them needs no
// recomposing. At the initial 0 no window is drawn until SetWindowsShown passes something else.
std::uint32_t CDspObjWindow::windows_shown_ = 0;
std::uint32_t CDspObjWindow::window_fade_level_ = 0;

namespace {

constexpr std::uint32_t kCellSize = 32;
constexpr std::uint32_t kMaxWidth = 8192;
constexpr std::uint32_t kMaxHeight = 32768;

// The draw orders by number: layer numbers from the first drawn to the last.
constexpr std::array<std::array<std::uint32_t, 3>, 6> kDrawOrders = {{
    {CDspObjWindow::kLayerBack, CDspObjWindow::kLayerText, CDspObjWindow::kLayerInner},
    {CDspObjWindow::kLayerBack, CDspObjWindow::kLayerInner, CDspObjWindow::kLayerText},
    {CDspObjWindow::kLayerText, CDspObjWindow::kLayerBack, CDspObjWindow::kLayerInner},
    {CDspObjWindow::kLayerText, CDspObjWindow::kLayerInner, CDspObjWindow::kLayerBack},
    {CDspObjWindow::kLayerInner, CDspObjWindow::kLayerBack, CDspObjWindow::kLayerText},
    {CDspObjWindow::kLayerInner, CDspObjWindow::kLayerText, CDspObjWindow::kLayerBack},
}};

// The descriptor narrowed to the rectangle; nothing when the two do not meet.
ImageDescriptor Narrowed(const ImageDescriptor& image, const PixelRect& rect) {
  ImageDescriptor narrowed = image;
  // Null pixels are the mark for an empty result, which Render tests before it composes.
  if (ClipDescriptorToRect(&narrowed, rect) == 0) narrowed.pixels = nullptr;
  return narrowed;
}

}  // namespace

CDspObjWindow::CDspObjWindow(std::uint32_t serial) : CDspObj(kObjectWindow, serial, 1) {
  SetEffectMode(kComposeTransparent);
  // The qualified call runs the base version directly, whatever the window itself defines under
  // that name.
  CDspObj::SetEffectLevel(0);
}

CDspObjWindow::~CDspObjWindow() {
  SetInnerSpriteCount(0);
  FreeImage(&saved_text_);
}

void CDspObjWindow::SetWindowsShown(std::uint32_t shown) { windows_shown_ = shown; }

std::uint32_t CDspObjWindow::GetWindowsShown() { return windows_shown_; }

void CDspObjWindow::SetWindowFadeLevel(std::uint32_t level) { window_fade_level_ = level; }

std::uint32_t CDspObjWindow::GetWindowFadeLevel() { return window_fade_level_; }

std::uint32_t CDspObjWindow::Create(std::uint32_t width, std::uint32_t height) {
  std::uint64_t w = width, h = height;
  // One small side makes both count as cells of 32 pixels: 20 by 15 becomes 640 by 480, but 640 by
  // 10 becomes 20480 wide and is refused. The 64-bit values keep the products from wrapping.
  if (w < kCellSize || h < 20) {
    w *= kCellSize;
    h *= kCellSize;
  }
  if (w < 1 || w > kMaxWidth || h < 1 || h > kMaxHeight) return 0;
  // Lowered before the buffers are replaced, so if an allocation fails the window stays not ready
  // and the drawing calls turn back.
  surface_ready_ = 0;
  width_ = static_cast<std::uint32_t>(w);
  height_ = static_cast<std::uint32_t>(h);
  const bool allocated =
      AllocBufferLike(surface_.image, surface_.memory, width_, height_, nullptr) &&
      AllocBufferLike(back_.image, back_.memory, width_, height_, nullptr) &&
      AllocBufferLike(text_.image, text_.memory, width_, height_, nullptr);
  if (!allocated) return 0;
  ClearRect(back_.image, nullptr);
  back_visible_ = 0;
  text_visible_ = 0;
  RectFromDescriptor(&text_rect_, text_.image);
  HomeCursor();
  ClearTextLayer();
  // Has to precede Recompose, which does nothing while the flag is 0. A failed SetSize therefore
  // also leaves the window not ready.
  surface_ready_ = SetSize(width_, height_);
  // The surface starts composed, never with the allocation's leftovers.
  Recompose();
  return surface_ready_;
}

std::uint32_t CDspObjWindow::SetBackBitmap(std::int32_t bitmap) {
  if (!IsSurfaceReady()) return kWindowNoSurface;
  ImageDescriptor picture;
  // Bitmap -1 asks for an empty, hidden back. Any other number is looked up before the layer is
  // touched, so an unknown one leaves the old back in place.
  if (bitmap != -1 && !FindBitmap(bitmap, &picture)) return kWindowBitmapEmpty;
  // A picture smaller than the layer would otherwise leave the former back around its edges.
  ClearRect(back_.image, nullptr);
  if (bitmap != -1) ComposeAt(back_.image, 0, 0, picture, kComposeCopy, 0);
  back_visible_ = bitmap != -1 ? 1 : 0;
  Recompose();
  return kWindowDone;
}

// Leaves back_visible_ alone: on a hidden back the colour is stored but appears only after
// SetBackVisible.
std::uint32_t CDspObjWindow::FillBack(std::uint32_t colour) {
  if (!IsSurfaceReady()) return kWindowNoSurface;
  FillImageRect(back_.image, nullptr, colour);
  Recompose();
  return kWindowDone;
}

void CDspObjWindow::SetBackVisible(std::uint32_t visible) {
  back_visible_ = visible;
  Recompose();
}

void CDspObjWindow::SetPartsMerged(std::uint32_t merged) {
  parts_merged_ = merged;
  Recompose();
}

// Draws into the back layer, then recomposes only the part the picture covers. *out receives that
// part in screen coordinates and is written only on success; a compose error comes back raised by
// kWindowComposeErrorBase.
std::uint32_t CDspObjWindow::DrawBitmapOnBack(PixelRect* out, std::int32_t x, std::int32_t y,
                                              std::int32_t bitmap, std::uint32_t op,
                                              std::uint32_t level) {
  if (!IsSurfaceReady()) return kWindowNoSurface;
  ImageDescriptor picture;
  if (!FindBitmap(bitmap, &picture)) return kWindowBitmapEmpty;
  if (const std::uint32_t code = ComposeAt(back_.image, x, y, picture, op, level); code != 0)
    return code + kWindowComposeErrorBase;
  PixelRect whole;
  RectFromDescriptor(&whole, back_.image);
  *out = RecomposeDrawn(picture, x, y, whole);
  return kWindowDone;
}

// Copies the composed surface as it stands, without the window's effect level or the shared fade,
// which Render applies.
std::uint32_t CDspObjWindow::CopySurfaceTo(const ImageDescriptor& image) const {
  if (!IsSurfaceReady()) return 0;
  CopyConvertPixels(image, surface_.image, 0);
  return 1;
}

std::uint32_t CDspObjWindow::SetDrawOrder(std::uint32_t order) {
  // A number of 6 or more keeps the present order, and the result is 1 all the same.
  if (order < kDrawOrders.size()) draw_order_ = kDrawOrders[order];
  return 1;
}

void CDspObjWindow::Place(std::int32_t x, std::int32_t y, std::uint32_t mode, std::uint32_t level,
                          std::uint32_t, std::uint32_t priority) {
  MoveTo(x, y);
  SetEffectMode(mode);
  SetEffectLevel(level);
  SetPriority(priority);
}

void CDspObjWindow::Recompose() {
  PixelRect whole;
  RectFromDescriptor(&whole, surface_.image);
  RecomposeRect(whole);
}

// Rebuilds one area of the surface from all layers in draw order. The target is narrowed to the
// area, so its first pixel is the area's top left corner, and each layer must be narrowed or
// shifted by the same rectangle to line up.
void CDspObjWindow::RecomposeRect(const PixelRect& rect) {
  if (!IsSurfaceReady()) return;
  PixelRect area = rect;
  PixelRect whole;
  RectFromDescriptor(&whole, surface_.image);
  if (IntersectPixelRect(&area, whole) == 0) return;
  const ImageDescriptor target = Narrowed(surface_.image, area);
  for (const std::uint32_t layer : draw_order_) {
    switch (layer) {
      case kLayerBack:
        ComposeBack(target, area);
        break;
      case kLayerText:
        ComposeText(target, area);
        break;
      default:
        ComposeInner(area);
        break;
    }
  }
}

void CDspObjWindow::ComposeBack(const ImageDescriptor& target, const PixelRect& rect) const {
  if (back_visible_ != 0) {
    ComposeBitmap(target, Narrowed(back_.image, rect), kComposeCopy, 0, true);
  } else {
    // A hidden back still has to clear the area, or pixels of the previous composition would
    // remain under the other layers.
    ClearRect(target, nullptr);
  }
}

// text_visible_ governs the text alone; the parts are drawn even while the text is hidden.
void CDspObjWindow::ComposeText(const ImageDescriptor& target, const PixelRect& rect) const {
  if (text_visible_ != 0) {
    const ImageDescriptor text = Narrowed(text_.image, rect);
    if (parts_merged_ != 0) {
      // The parts punch their shapes out of a copy of the text before it is composed.
      ScratchImage merged;
      // The copy is only as large as the area being recomposed. If it cannot be allocated, this
      // pass leaves out the text but still draws the parts.
      if (AllocScreenImage(&merged.image, target.width, target.height, true) != 0) {
        ComposeBitmap(merged.image, text, kComposeCopy, 0, true);
        for (const Part& part : parts_) {
          if (IsPartDrawn(part))
            ComposeAt(merged.image, part.x - rect.left, part.y - rect.top, part.layer.image,
                      kComposePunchOut, 1);
        }
        // The text level is applied here, once, after the punching; the copy above was made
        // without it.
        ComposeBitmap(target, merged.image, kComposeTransparent, text_level_, true);
      }
    } else {
      ComposeBitmap(target, text, kComposeTransparent, text_level_, true);
    }
  }
  // Part positions count from the window's corner, the target from the area's: a part at x 100 in
  // an area starting at 80 is drawn at 20, and one at 70 starts at -10.
  for (const Part& part : parts_) {
    if (IsPartDrawn(part))
      ComposeAt(target, part.x - rect.left, part.y - rect.top, part.layer.image,
                kComposeTransparent, part.level);
  }
}

void CDspObjWindow::ComposeInner(const PixelRect& rect) {
  // Without an inner manager the layer is simply empty.
  if (inner_manager_ == nullptr) return;
  PixelRect dirty = rect;
  // The area is registered before Compose runs, so that the inner manager knows what to draw
  // again.
  inner_manager_->AddDirtyRect(0, dirty);
  inner_manager_->Compose(inner_rects_.data());
}

void CDspObjWindow::Render(const ImageDescriptor& view, const PixelRect& local,
                           std::uint32_t) const {
  if (windows_shown_ == 0 || !IsSurfaceReady()) return;
  const ImageDescriptor surface = Narrowed(surface_.image, local);
  if (surface.pixels == nullptr) return;
  const std::int32_t own = static_cast<std::int32_t>(ComputeEffectiveLevel());
  const std::int32_t fade = static_cast<std::int32_t>(window_fade_level_);
  // Each level takes away its share of 256 and the remaining shares are multiplied: own 128 and
  // fade 128 leave 128 * 128 >> 8 = 64, so the level is 192. With either at 0 the other counts
  // alone, and either at 256 gives 256.
  const std::int32_t level = 256 - ((256 - own) * (256 - fade) >> 8);
  ComposeBitmap(view, surface, GetEffectMode(), static_cast<std::uint32_t>(level), true);
}

// Brings the surface and the screen up to date after a picture was drawn into a layer at x, y. The
// surface is recomposed in window coordinates first; only then is the area moved to the screen and
// invalidated.
PixelRect CDspObjWindow::RecomposeDrawn(const ImageDescriptor& image, std::int32_t x,
                                        std::int32_t y, const PixelRect& within) {
  PixelRect drawn;
  RectFromDescriptor(&drawn, image);
  OffsetPixelRect(&drawn, x, y);
  IntersectPixelRect(&drawn, within);
  RecomposeRect(drawn);
  const PixelRect screen = ToScreen(drawn);
  InvalidateScreenArea(screen);
  return screen;
}

bool CDspObjWindow::FindBitmap(std::int32_t bitmap, ImageDescriptor* out) {
  DCGraphicMngr* table = GetBitmapTable();
  // The table is asked for at each call and may be absent, which counts as an unknown bitmap.
  return table != nullptr && table->GetBitmapDescriptor(out, bitmap) != 0;
}

// Works on its own copy of the rectangle, so the caller's stays in window coordinates.
PixelRect CDspObjWindow::ToScreen(PixelRect rect) const {
  ScreenPoint at;
  GetAbsolutePosition(&at);
  OffsetPixelRect(&rect, at.x, at.y);
  return rect;
}

}  // namespace kve
