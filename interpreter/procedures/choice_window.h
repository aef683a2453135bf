// The window side of the item and icon choices. The choices live in the interpreter, which links
// neither the display objects nor the graphics core, so they reach the window display object,
// its text layer and decoration parts, the bitmap table, screen images and the compositor's dirty
// regions through these interfaces; the display instructions install the real ones. Rectangles
// are inclusive; positions in the window and its text layer are window pixels. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

namespace kve {

struct ChoiceRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = -1;
  std::int32_t bottom = -1;
};

inline constexpr std::uint32_t kNoChoiceBitmap = 0xFFFFFFFF;

// A screen image with alpha, cleared when made, that receives one line of text.
class ChoiceTextImage {
 public:
  virtual ~ChoiceTextImage() = default;
  // Draws the text at (0, 0) (compose op 128) and gives its width.
  virtual std::int32_t DrawTextLine(const char* text, std::uint32_t font_id, std::uint32_t colour,
                                    bool proportional) = 0;
};

// An icon's hit area: a virtual display object that stands in for the window at a place of it.
// Deleting it detaches it from its window when the window still exists; it never touches a
// window that is gone.
class ChoiceHitArea {
 public:
  virtual ~ChoiceHitArea() = default;
  // The name under which it is a click target.
  virtual std::uint64_t GetClickTarget() const = 0;
  virtual std::uint32_t GetSortKey() const = 0;
  virtual ChoiceRect GetScreenRect() const = 0;
  // Its own hit test at a point relative to its screen rectangle's top-left.
  virtual bool HitTest(std::int32_t x, std::int32_t y) const = 0;
};

class ChoiceWindow {
 public:
  static constexpr std::uint32_t kPartCount = 8;
  static constexpr std::uint32_t kItemColourCount = 16;

  virtual ~ChoiceWindow() = default;

  // Tells the window apart from a later one made under the same handle.
  virtual std::uint32_t GetSerial() const = 0;
  virtual std::uint32_t GetSortKey() const = 0;
  virtual void GetPosition(std::int32_t& x, std::int32_t& y) const = 0;
  // Moves the window and everything attached to it.
  virtual void MoveTo(std::int32_t x, std::int32_t y) = 0;
  // The name under which the window itself is a click target.
  virtual std::uint64_t GetClickTarget() const = 0;

  // Text state.
  virtual ChoiceRect GetTextRect() const = 0;
  virtual std::uint32_t GetFontId() const = 0;
  virtual std::uint32_t GetFontSize() const = 0;
  virtual std::int32_t GetLinePitch() const = 0;
  virtual std::uint32_t GetGlyphFit() const = 0;
  // Copies the per-item colours (kItemColourCount) when the window has them; whether it has.
  virtual bool GetItemColors(std::uint32_t* out) const = 0;

  // The text layer.
  virtual void SetTextLayerLevel(std::uint32_t level) = 0;
  virtual void SetTextLayerVisible(std::uint32_t visible) = 0;
  virtual void Recompose() = 0;
  virtual void ClearTextLayer() = 0;
  virtual ChoiceRect GetTextLayerScreenRect() const = 0;
  // Composes a bitmap or a text image into the text area at (x, y): 0 with the drawn area in
  // screen coordinates, or the window's failure code.
  virtual std::uint32_t DrawBitmapInTextArea(ChoiceRect* drawn, std::int32_t x, std::int32_t y,
                                             std::uint32_t bitmap, std::uint32_t op,
                                             std::uint32_t level) = 0;
  virtual std::uint32_t DrawImageInTextArea(ChoiceRect* drawn, std::int32_t x, std::int32_t y,
                                            const ChoiceTextImage& image, std::uint32_t op,
                                            std::uint32_t level) = 0;

  // The decoration parts. The image setters give 0, or a failure code when the part refuses
  // the image.
  virtual bool GetPartScreenRect(std::uint32_t part, ChoiceRect& out) const = 0;
  virtual std::uint32_t SetPartBitmap(std::uint32_t part, std::uint32_t bitmap) = 0;
  virtual std::uint32_t SetPartImage(std::uint32_t part, const ChoiceTextImage& image) = 0;
  virtual void SetPartPlacement(std::uint32_t part, std::int32_t x, std::int32_t y,
                                std::uint32_t level) = 0;
  virtual void SetPartVisible(std::uint32_t part, std::uint32_t visible) = 0;
  virtual void HideAllParts() = 0;

  // A hit area of width x height at (x, y) of the window that follows it, shown as the window
  // is; with a mask bitmap (not kNoChoiceBitmap) only where that bitmap's alpha is not 0.
  virtual std::unique_ptr<ChoiceHitArea> AttachHitArea(std::int32_t x, std::int32_t y,
                                                       std::uint32_t width, std::uint32_t height,
                                                       std::uint32_t mask_bitmap) = 0;
};

class ChoiceWindowServices {
 public:
  virtual ~ChoiceWindowServices() = default;
  // The window the handle names, or null when there is none. The pointer is good until the next
  // call of FindWindow.
  virtual ChoiceWindow* FindWindow(std::uint32_t handle) = 0;
  // The size of a bitmap of the bitmap table; false when it has none.
  virtual bool GetBitmapSize(std::uint32_t bitmap, std::uint32_t& width, std::uint32_t& height) = 0;
  // A cleared screen image with alpha, or null when it cannot be made.
  virtual std::unique_ptr<ChoiceTextImage> MakeTextImage(std::uint64_t width,
                                                         std::uint32_t height) = 0;
  // Marks a screen rectangle to be drawn again from the sort key upward.
  virtual void InvalidateRect(std::uint32_t key, const ChoiceRect& rect) = 0;
  // Objects whose sort key lies below it are held.
  virtual std::uint32_t GetActivityThreshold() = 0;
};

// The installed services, or null before the display instructions install them.
ChoiceWindowServices* GetChoiceWindowServices();
void SetChoiceWindowServices(ChoiceWindowServices* services);

}  // namespace kve
