// CDspObjBack: the background, the one display object that always fills the whole screen beneath
// everything else (type 0, handle 0). It is always as large as the screen, draws whatever band it
// is asked for, and while it is disabled (or its picture cannot be drawn) it draws black. The
// kinds of background derive from it and draw their picture in DrawBackground.
#pragma once

#include <cstdint>

#include "display/objects/dsp_obj.h"

namespace kve {

// The kind numbers of the backgrounds.
enum BackgroundKind : std::uint32_t {
  kBackgroundSingle = 1,
  kBackgroundBlend = 2,
  kBackgroundScroll = 3,
  kBackgroundForeground = 4,
  kBackgroundFrames = 5,
  kBackgroundDisplace = 6,
  kBackgroundGradientWipe = 7,
  kBackgroundRipple = 8,
  kBackgroundStretch = 9,
  kBackgroundRotate = 10,
  kBackgroundMosaic = 11,
  kBackgroundLayers = 12,
};

// Bitmap numbers that stand for a solid colour where a kind allows them.
inline constexpr std::int32_t kSolidBlackBitmap = 0x7000;
inline constexpr std::int32_t kSolidWhiteBitmap = 0x7001;

class CDspObjBack : public CDspObj {
 public:
  // Disabled, screen-sized and with display state 1.
  explicit CDspObjBack(std::uint32_t kind);

  // The whole screen is redrawn while enabled; otherwise nothing.
  void Invalidate() override;
  // Disabled, or when DrawBackground fails: black.
  void Render(const ImageDescriptor& view, const PixelRect& local,
              std::uint32_t depth_key) const override;
  // The band when one is given, else the screen.
  PixelRect GetScreenRect(const PixelRect* band) const override;
  void MoveTo(std::int32_t x, std::int32_t y) override;

  virtual void SetEnabled(std::uint32_t enabled);
  // Takes the screen's size and format when they differ: 1 then, else 0.
  virtual std::uint32_t SyncToScreenSize();
  // Whether the image has the screen's width, height and format.
  virtual bool IsSameFormat(const ImageDescriptor& image) const;
  // Draws the part `local` of the picture into the view: true on success.
  virtual bool DrawBackground(const ImageDescriptor& view, const PixelRect& local) const;

  std::uint32_t GetKind() const { return kind_; }
  std::uint32_t IsEnabled() const { return enabled_; }

 protected:
  // A bitmap that exists and is a screen picture: its descriptor and stamp.
  bool FindScreenBitmap(std::int32_t bitmap, ImageDescriptor* image, std::uint32_t* stamp) const;
  // The bitmap's descriptor when it still holds the picture of that stamp.
  static bool FindCurrentBitmap(std::int32_t bitmap, std::uint32_t stamp, ImageDescriptor* image);
  // Keeps the bitmap and its stamp when it exists, whatever its size: false, and nothing
  // changed, when it does not.
  static bool TakeAnyBitmap(std::int32_t bitmap, std::int32_t* kept, std::uint32_t* stamp);
  // A bitmap that exists, with its stamp, whatever its size.
  static bool FindAnyBitmap(std::int32_t bitmap, ImageDescriptor* image, std::uint32_t* stamp);
  // The view's top-left shows the local rectangle's top-left. Moved by the display offset, part
  // of the view may lie beyond the screen: that part is cleared to black.
  void ClearUncovered(const ImageDescriptor& view, const PixelRect& local) const;
  // Composes a screen-sized picture at its place in the view.
  static void ComposePicture(const ImageDescriptor& view, const PixelRect& local,
                             const ImageDescriptor& picture, std::uint32_t op, std::uint32_t level);
  // For kernels that work on the common top-left area: the part of the local rectangle that lies
  // on the screen, and the view cut to it. False when nothing does.
  bool NarrowToScreen(const ImageDescriptor& view, const PixelRect& local, PixelRect* part,
                      ImageDescriptor* view_part) const;
  static bool IsSolidBitmap(std::int32_t bitmap) {
    return bitmap == kSolidBlackBitmap || bitmap == kSolidWhiteBitmap;
  }

 private:
  std::uint32_t kind_;
  std::uint32_t enabled_ = 0;
};

}  // namespace kve
