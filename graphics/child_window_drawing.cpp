/*
 * Draws bitmaps and text into a child window by wrapping the window's own pixels in an image
 * descriptor and passing it to the compose functions or the graphics manager. A source bitmap
 * stays locked for as long as its pixels are read, and compose and font failures are shifted into
 * window result codes. The drawing object holds no state: the graphics manager is looked up anew
 * on every call, and one static instance serves all windows.
 */
#include "graphics/child_window_drawing.h"

#include <algorithm>

#include "graphics/compose.h"
#include "graphics/glyphs/font_interface.h"
#include "graphics/graphic_mngr.h"
#include "graphics/image_descriptor.h"
#include "shell/windows/child_windows.h"

namespace kve {
namespace {

constexpr ResultCode kNoBitmap = 0x80000003;
// Compose errors 1..4 follow it.
constexpr ResultCode kComposeErrorBase = 0x80000003;
constexpr ResultCode kSourceOutside = 0x8000000E;
// The font errors kFontBadSize, kFontBadWidthRate and kFontNotCreated, as the window gives them.
constexpr ResultCode kFontErrorShift = 0x80000009 - kFontBadSize;

// The descriptor borrows the surface's memory, so whatever is composed through it lands directly
// in the window.
ImageDescriptor SurfaceImage(const ChildWindowSurface& surface) {
  ImageDescriptor image;
  image.pixels = surface.pixels;
  image.pitch = surface.pitch;
  image.width = static_cast<std::uint32_t>(surface.width);
  image.height = static_cast<std::uint32_t>(surface.height);
  image.format = kPixel24;
  image.bytes_per_pixel = BytesPerPixel(kPixel24);
  return image;
}

// Success stays 0 and is never added to the base, while compose error 2 becomes 0x80000005.
ResultCode ComposeResult(std::uint32_t code) { return code == 0 ? 0 : kComposeErrorBase + code; }

// Holds a bitmap's lock while its pixels are read.
class LockedBitmap {
 public:
  explicit LockedBitmap(std::int32_t number) : number_(number) {
    manager_ = GetGraphicMngr();
    // A non-null image_ is the only sign that a lock is held. A lock without a descriptor is
    // therefore released at once, because the destructor would skip it.
    if (manager_ != nullptr && manager_->LockBitmap(number) != 0) {
      image_ = manager_->GetDescriptorPtr(number);
      if (image_ == nullptr) manager_->UnlockBitmap(number);
    }
  }
  ~LockedBitmap() {
    if (image_ != nullptr) manager_->UnlockBitmap(number_);
  }
  // A copy would unlock the same bitmap a second time.
  LockedBitmap(const LockedBitmap&) = delete;
  LockedBitmap& operator=(const LockedBitmap&) = delete;
  const ImageDescriptor* image() const { return image_; }

 private:
  std::int32_t number_;
  DCGraphicMngr* manager_ = nullptr;
  const ImageDescriptor* image_ = nullptr;
};

class ChildWindowDrawing final : public ChildWindowGraphics {
 public:
  ResultCode DrawBitmap(const ChildWindowSurface& surface, std::int32_t x, std::int32_t y,
                        std::int32_t bitmap, std::uint32_t mode, std::uint32_t level) override {
    const LockedBitmap source(bitmap);
    if (source.image() == nullptr) return kNoBitmap;
    return ComposeResult(ComposeAt(SurfaceImage(surface), x, y, *source.image(), mode, level));
  }

  ResultCode CopyBitmap(const ChildWindowSurface& surface, std::int32_t x, std::int32_t y,
                        std::int32_t bitmap, std::int32_t source_x, std::int32_t source_y,
                        std::int32_t width, std::int32_t height,
                        std::array<int, 4>& copied) override {
    const LockedBitmap source(bitmap);
    if (source.image() == nullptr) return kNoBitmap;
    const ImageDescriptor& whole = *source.image();
    // The sums are made in 64 bits so that a large offset plus a size cannot wrap and pass. Ending
    // exactly on the edge is allowed: source_x 60 with width 40 fits a bitmap 100 wide.
    if (static_cast<std::int64_t>(source_x) + width > whole.width ||
        static_cast<std::int64_t>(source_y) + height > whole.height) {
      return kSourceOutside;
    }
    // Only the start and the size change; the part keeps the whole bitmap's pitch, so stepping
    // down a row still works.
    ImageDescriptor part = whole;
    part.pixels = whole.Row(static_cast<std::uint32_t>(source_y)) +
                  static_cast<std::size_t>(source_x) * whole.bytes_per_pixel;
    part.width = static_cast<std::uint32_t>(width);
    part.height = static_cast<std::uint32_t>(height);
    const std::uint32_t code = ComposeAt(SurfaceImage(surface), x, y, part, kComposeCopy, 0);
    // Left, top, and exclusive right and bottom, cut to the surface: 50 pixels copied to x -10
    // give 0 to 40. It is filled in even when composing fails.
    copied = {std::max(x, 0), std::max(y, 0), std::min(x + width, surface.width),
              std::min(y + height, surface.height)};
    return ComposeResult(code);
  }

  ResultCode DrawText(const ChildWindowSurface& surface, std::int32_t x, std::int32_t y,
                      const char* text, const std::string& face, std::int32_t size,
                      const ChildWindowTextStyle& style, std::int32_t& extent) override {
    DCGraphicMngr* manager = GetGraphicMngr();
    if (manager == nullptr) return kFontErrorShift + kFontNotCreated;
    std::uint32_t font = 0;
    const std::uint32_t made =
        manager->FindOrCreateFont(&font, face.c_str(), size, style.width_rate, style.bold);
    // These two errors keep their own codes; every other failure is reported as a font that was
    // not created.
    if (made == kFontBadSize || made == kFontBadWidthRate) return kFontErrorShift + made;
    if (made != 0) return kFontErrorShift + kFontNotCreated;
    // Reached only once a font exists, so after an error the caller's extent is unchanged.
    extent = 0;
    manager->DrawText(SurfaceImage(surface), &extent, x, y, text, font, style.colour, kComposeDraw,
                      style.proportional, style.wrap, style.line_spacing);
    return 0;
  }
};

}  // namespace

void InstallChildWindowDrawing() {
  // Static, so the pointer handed over stays valid after the return.
  static ChildWindowDrawing drawing;
  SetChildWindowGraphics(&drawing);
}

}  // namespace kve
