/*
 * Implements the interfaces through which the choice procedures reach windows, text images and
 * click areas, by forwarding to display objects and the graphics core. A choice starts with
 * FindWindow, which aims the one shared window adapter at the window found; the adapter's other
 * methods then act on that window. Text images come from MakeTextImage, are drawn into, and go
 * back to the adapter as window content or part images. Hit areas are children of the window but
 * belong to the caller. InstallChoiceWindowServices must run before the choices can use any of
 * this.
 */
#include "instructions/display/choice_window_services.h"

#include <memory>

#include "display/engine/scene_objects.h"
#include "display/manager/display_object_functions.h"
#include "display/manager/dsp_obj_mngr.h"
#include "display/objects/dsp_obj_virtual.h"
#include "display/objects/window/dsp_obj_window.h"
#include "graphics/bodies/bitmap_management.h"
#include "graphics/graphic_mngr.h"
#include "interpreter/procedures/choice_window.h"

namespace kve {
namespace {

ChoiceRect ToChoice(const PixelRect& rect) {
  return {rect.left, rect.top, rect.right, rect.bottom};
}

// True only for a bitmap that has pixels; a slot that has a descriptor but no pixels counts as not
// found. After false, out may already have been written, so callers must not use it.
bool FindBitmap(std::uint32_t bitmap, ImageDescriptor* out) {
  return GetBitmapDescriptor(out, bitmap) != 0 && out->pixels != nullptr;
}

// An image that holds drawn text until a window takes it. Make has to succeed before DrawTextLine
// or image() is used, which MakeTextImage ensures by handing out no image that failed.
class TextImage : public ChoiceTextImage {
 public:
  bool Make(std::uint64_t width, std::uint32_t height) {
    // The width arrives in 64 bits so that too large a value is refused rather than cut:
    // 0x100000000 would become 0 in the cast below.
    if (width == 0 || width > 0xFFFFFFFF || height == 0) return false;
    if (AllocScreenImage(&image_.image, static_cast<std::uint32_t>(width), height, true) == 0 ||
        image_.image.pixels == nullptr)
      return false;
    ClearRect(image_.image, nullptr);
    return true;
  }

  std::int32_t DrawTextLine(const char* text, std::uint32_t font_id, std::uint32_t colour,
                            bool proportional) override {
    // The graphics manager reports the drawn width through this variable. The caller gets 0 when
    // there is no manager or the drawing fails, whatever was written here.
    std::int32_t width = 0;
    DCGraphicMngr* graphics = GetGraphicMngr();
    if (graphics == nullptr || graphics->DrawTextLine(image_.image, &width, 0, 0, text, font_id,
                                                      colour, 128, proportional) == 0)
      return 0;
    return width;
  }

  const ImageDescriptor& image() const { return image_.image; }

 private:
  ScratchImage image_;
};

// Ties a virtual object's place among the window's children to the lifetime of this holder. The
// object is a member, so its address stays fixed while the window refers to it.
class HitArea : public ChoiceHitArea {
 public:
  explicit HitArea(CDspObjWindow& window) : object_(0, &window) {}
  // A window that is gone has already let go of its children.
  ~HitArea() override {
    // Runs before object_ is destroyed, so a window that still exists is not left with a pointer
    // to a dead child.
    if (CDspObj* owner = object_.GetOwner()) owner->DetachChild(&object_);
  }

  CDspObjVirtual& object() { return object_; }

  std::uint64_t GetClickTarget() const override { return ClickTargetHandle(&object_); }
  std::uint32_t GetSortKey() const override { return object_.GetSortKey(); }
  ChoiceRect GetScreenRect() const override { return ToChoice(object_.GetScreenRect(nullptr)); }
  bool HitTest(std::int32_t x, std::int32_t y) const override {
    return object_.HitTest(x, y, true) != 0;
  }

 private:
  CDspObjVirtual object_;
};

// Forwards each call to the window last passed to Point. It does not own that window and does not
// check the pointer, so Point must come first and the window must still exist at each call.
class WindowSide : public ChoiceWindow {
 public:
  void Point(CDspObjWindow* window) { window_ = window; }

  std::uint32_t GetSerial() const override { return window_->GetSerial(); }
  std::uint32_t GetSortKey() const override { return window_->GetSortKey(); }
  void GetPosition(std::int32_t& x, std::int32_t& y) const override {
    const ScreenPoint at = window_->GetPosition();
    x = at.x;
    y = at.y;
  }
  void MoveTo(std::int32_t x, std::int32_t y) override { window_->MoveTo(x, y); }
  std::uint64_t GetClickTarget() const override { return ClickTargetHandle(window_); }

  ChoiceRect GetTextRect() const override { return ToChoice(window_->GetTextRect()); }
  std::uint32_t GetFontId() const override { return window_->GetFontId(); }
  std::uint32_t GetFontSize() const override { return window_->GetFontSize(); }
  std::int32_t GetLinePitch() const override { return window_->GetLinePitch(); }
  std::uint32_t GetGlyphFit() const override { return window_->GetGlyphFit(); }
  bool GetItemColors(std::uint32_t* out) const override { return window_->GetItemColors(out); }

  void SetTextLayerLevel(std::uint32_t level) override { window_->SetTextLayerLevel(level); }
  void SetTextLayerVisible(std::uint32_t visible) override {
    window_->SetTextLayerVisible(visible);
  }
  void Recompose() override { window_->Recompose(); }
  void ClearTextLayer() override { window_->ClearTextLayer(); }
  ChoiceRect GetTextLayerScreenRect() const override {
    return ToChoice(window_->GetTextLayerScreenRect());
  }
  std::uint32_t DrawBitmapInTextArea(ChoiceRect* drawn, std::int32_t x, std::int32_t y,
                                     std::uint32_t bitmap, std::uint32_t op,
                                     std::uint32_t level) override {
    PixelRect rect;
    const std::uint32_t code =
        window_->DrawBitmapInTextArea(&rect, x, y, static_cast<std::int32_t>(bitmap), op, level);
    // The caller's rectangle is written only when the drawing was done; on any other code it keeps
    // its old content.
    if (code == kWindowDone) *drawn = ToChoice(rect);
    return code;
  }
  std::uint32_t DrawImageInTextArea(ChoiceRect* drawn, std::int32_t x, std::int32_t y,
                                    const ChoiceTextImage& image, std::uint32_t op,
                                    std::uint32_t level) override {
    PixelRect rect;
    const std::uint32_t code = window_->DrawImageInTextArea(
        &rect, x, y, static_cast<const TextImage&>(image).image(), op, level);
    if (code == kWindowDone) *drawn = ToChoice(rect);
    return code;
  }

  bool GetPartScreenRect(std::uint32_t part, ChoiceRect& out) const override {
    PixelRect rect;
    if (window_->GetPartScreenRect(&rect, part) == 0) return false;
    out = ToChoice(rect);
    return true;
  }
  std::uint32_t SetPartBitmap(std::uint32_t part, std::uint32_t bitmap) override {
    ImageDescriptor image;
    // A missing bitmap or one without pixels is answered here, and the window's part stays as it
    // was.
    if (!FindBitmap(bitmap, &image)) return kWindowBitmapEmpty;
    return window_->SetPartImage(part, image);
  }
  std::uint32_t SetPartImage(std::uint32_t part, const ChoiceTextImage& image) override {
    return window_->SetPartImage(part, static_cast<const TextImage&>(image).image());
  }
  void SetPartPlacement(std::uint32_t part, std::int32_t x, std::int32_t y,
                        std::uint32_t level) override {
    window_->SetPartPlacement(part, x, y, level);
  }
  void SetPartVisible(std::uint32_t part, std::uint32_t visible) override {
    window_->SetPartVisible(part, visible);
  }
  void HideAllParts() override { window_->HideAllParts(); }

  std::unique_ptr<ChoiceHitArea> AttachHitArea(std::int32_t x, std::int32_t y, std::uint32_t width,
                                               std::uint32_t height,
                                               std::uint32_t mask_bitmap) override {
    // The area takes over the window's display state, adjustment, difference and offset setting as
    // they are now, so that it starts out placed and shown like its window. These values are read
    // once; nothing here passes on later changes.
    auto area = std::make_unique<HitArea>(*window_);
    CDspObjVirtual& object = area->object();
    object.SetExtent(width, height);
    object.SetDisplayState(window_->IsDrawable() ? 1 : 0);
    const ScreenPoint adjustment = window_->GetAdjustment();
    object.SetAdjustment(adjustment.x, adjustment.y);
    const ScreenPoint difference = window_->GetDifference();
    object.SetDifference(difference.x, difference.y);
    object.SetFollowDisplayOffset(window_->GetFollowDisplayOffset());
    window_->AttachChild(&object, x, y);
    // The mask is optional: with kNoChoiceBitmap, or a bitmap that has no pixels, the area is
    // still attached and returned, just without a mask.
    if (ImageDescriptor mask; mask_bitmap != kNoChoiceBitmap && FindBitmap(mask_bitmap, &mask))
      object.SetHitMask(&mask);
    // Ownership goes to the caller, and destroying the returned area is what takes it off the
    // window.
    return area;
  }

 private:
  CDspObjWindow* window_ = nullptr;
};

class DisplayChoiceServices : public ChoiceWindowServices {
 public:
  ChoiceWindow* FindWindow(std::uint32_t handle) override {
    DCDspObjMngr* manager = GetDspObjMngr();
    // Without a manager or a matching object the result is null, and the adapter keeps pointing at
    // its former window.
    CDspObj* object = manager != nullptr ? manager->FindWindow(handle) : nullptr;
    if (object == nullptr) return nullptr;
    // The adapter is shared, so a second FindWindow also redirects the pointer returned by the
    // first: after finding A and then B, both results act on B. The cast relies on the manager's
    // FindWindow returning window objects only.
    window_.Point(static_cast<CDspObjWindow*>(object));
    return &window_;
  }
  bool GetBitmapSize(std::uint32_t bitmap, std::uint32_t& width, std::uint32_t& height) override {
    ImageDescriptor image;
    // On false, width and height are left untouched.
    if (!FindBitmap(bitmap, &image)) return false;
    width = image.width;
    height = image.height;
    return true;
  }
  std::unique_ptr<ChoiceTextImage> MakeTextImage(std::uint64_t width,
                                                 std::uint32_t height) override {
    auto image = std::make_unique<TextImage>();
    // Null tells the caller that the size was refused or the image could not be allocated.
    if (!image->Make(width, height)) return nullptr;
    return image;
  }
  void InvalidateRect(std::uint32_t key, const ChoiceRect& rect) override {
    if (DCDspObjMngr* manager = GetDspObjMngr()) {
      PixelRect pixels{rect.left, rect.top, rect.right, rect.bottom};
      manager->InvalidateRect(key, pixels);
    }
  }
  std::uint32_t GetActivityThreshold() override {
    DCDspObjMngr* manager = GetDspObjMngr();
    // Without a manager the threshold reads as 0.
    return manager != nullptr ? manager->GetActivityThreshold() : 0;
  }

 private:
  WindowSide window_;
};

}  // namespace

void InstallChoiceWindowServices() {
  // Built on the first call and kept until the program ends, so the installed pointer stays valid;
  // calling again installs the same object.
  static DisplayChoiceServices services;
  SetChoiceWindowServices(&services);
}

}  // namespace kve
