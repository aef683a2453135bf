/*
 * Applies one colour to the view it is given, through a kernel picked by type or through a mask.
 * Setup and SetMask only store parameters; Render combines them with the effective level at each
 * draw. The mask is kept as a bitmap number and a stamp, not as pixels, so Render looks it up
 * again each time. Setup and a screen change both return to colour mode, so SetMask has to come
 * after them.
 */
#include "display/objects/dsp_obj_filter.h"

#include "display/objects/bitmap_lookup.h"
#include "graphics/kernels/channel_kernels.h"
#include "graphics/kernels/colour_filters.h"

namespace kve {
namespace {

constexpr std::uint32_t kFilterEffectMode = 192;

enum FilterType : std::uint32_t {
  kFilterMix = 0,
  kFilterAdd = 1,
  kFilterMonochrome = 2,
  kFilterXor = 3,
};

}  // namespace

CDspObjFilter::CDspObjFilter(std::uint32_t serial) : CDspObj(kObjectFilter, serial, 1) {
  SetEffectMode(kFilterEffectMode);
  Setup(0, 0, 0, 0);
  SyncToScreenSize();
}

void CDspObjFilter::Setup(std::uint32_t type, std::uint32_t colour, std::uint32_t level,
                          std::uint32_t priority) {
  mode_ = kModeColour;
  type_ = type;
  colour_ = colour;
  SetEffectLevel(level);
  SetPriority(priority);
}

std::uint32_t CDspObjFilter::SetMask(std::uint32_t mask, std::uint32_t shift) {
  if (mask == 0xFFFFFFFF) {
    mode_ = kModeColour;
    return 0;
  }
  ImageDescriptor image;
  std::uint32_t stamp = 0;
  if (!FindStampedBitmap(static_cast<std::int32_t>(mask), &image, &stamp)) return 0x80000001;
  if (image.format != kPixel8) return 0x80000002;
  const ImageDescriptor screen = GetScreenDescriptor();
  if (image.width != screen.width || image.height != screen.height) return 0x80000003;
  mode_ = kModeMask;
  mask_ = mask;
  mask_shift_ = shift;
  mask_stamp_ = stamp;
  return 0;
}

// SetMask checked the mask against the old screen, so a change drops it and the caller has to set
// one again.
std::uint32_t CDspObjFilter::SyncToScreenSize() {
  const ImageDescriptor screen = GetScreenDescriptor();
  const ImageDescriptor& view = GetPixelView();
  if (view.width == screen.width && view.height == screen.height && view.format == screen.format)
    return 0;
  SetSize(screen.width, screen.height);
  mode_ = kModeColour;
  return 1;
}

void CDspObjFilter::Render(const ImageDescriptor& view, const PixelRect& local,
                           std::uint32_t) const {
  const std::uint32_t level = ComputeEffectiveLevel();
  if (mode_ == kModeMask) {
    ImageDescriptor mask;
    // Without a current mask nothing is drawn; there is no fallback to the colour filter.
    if (!FindCurrentMask(static_cast<std::int32_t>(mask_), mask_stamp_, local, &mask)) return;
    FillColorThroughMask(view, colour_, mask, mask_shift_, level);
    return;
  }
  switch (type_) {
    case kFilterMix:
      MixColorFilter(view, view, colour_, level);
      break;
    case kFilterAdd:
      // Adding black would change nothing, so colour 0 selects the opposite: white subtracted at
      // the level.
      if (colour_ == 0) {
        SubtractColorFilter(view, view, 0xFFFFFF, level);
      } else {
        AddColorFilter(view, view, colour_, level);
      }
      break;
    case kFilterMonochrome:
      MonochromeFilter(view, view, colour_, level);
      break;
    case kFilterXor:
      XorColorFilter(view, view, colour_, level);
      break;
    // Setup stores the type unchecked; an unknown one leaves the frame as it was.
    default:
      break;
  }
}

std::uint32_t CDspObjFilter::SetFilter(std::uint32_t type, std::uint32_t colour,
                                       std::uint32_t level, std::uint32_t priority) {
  Setup(type, colour, level, priority);
  return 0;
}

}  // namespace kve
