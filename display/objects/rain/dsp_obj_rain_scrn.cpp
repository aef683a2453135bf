/*
 * Turns a rain generator's drops into pixels and composes them into a view. The setters store a
 * value first and then hand the whole settings to the generator, so values set before Start are
 * kept even though kRainNotStarted comes back. Advance moves the generator on, Paint draws its
 * current lines into the surface and invalidates the object, and Render only reads the surface and
 * the optional mask. One switch shared by all rain screens decides whether they are drawable.
 */
#include "display/objects/rain/dsp_obj_rain_scrn.h"

#include "display/objects/bitmap_lookup.h"
#include "graphics/compose.h"
#include "graphics/warps/transition_masks.h"

namespace kve {
namespace {

constexpr std::uint32_t kNoMask = 0xFFFFFFFF;
std::uint32_t rain_active = 0;

// The copy shares the pixels of image and owns nothing. Null pixels mark a failed clip, which
// Render takes as nothing to draw.
ImageDescriptor Narrowed(const ImageDescriptor& image, const PixelRect& rect) {
  ImageDescriptor narrowed = image;
  if (ClipDescriptorToRect(&narrowed, rect) == 0) narrowed.pixels = nullptr;
  return narrowed;
}

}  // namespace

void SetRainScrnsActive(std::uint32_t active) { rain_active = active; }
std::uint32_t GetRainScrnsActive() { return rain_active; }

CDspObjRainScrn::CDspObjRainScrn(std::uint32_t serial) : CDspObj(kObjectRainScreen, serial, 1) {}

CDspObjRainScrn::~CDspObjRainScrn() { FreeImage(&surface_); }

std::uint32_t CDspObjRainScrn::SetScreenSize(std::uint32_t width, std::uint32_t height) {
  if (SetSize(width, height) == 0) return kRainSizeRefused;
  FreeImage(&surface_);
  // The remembered lines belong to the surface just freed. Forgetting them goes with the cleared
  // new surface: both then say that nothing is painted.
  painted_.Forget();
  if (AllocImage(&surface_, width, height, kPixel32) == 0) return kRainSizeRefused;
  ClearRect(surface_, nullptr);
  return 0;
}

// A refusal here doesn't undo the setter: drops_ already holds the new value, and Start passes it
// on.
std::uint32_t CDspObjRainScrn::DropsChanged() {
  if (generator_ == nullptr) return kRainNotStarted;
  generator_->SetDropParams(drops_);
  return 0;
}

std::uint32_t CDspObjRainScrn::ViewChanged() {
  if (generator_ == nullptr) return kRainNotStarted;
  generator_->SetView(view_);
  return 0;
}

// A second Start replaces the generator, so its progress is lost while drops_ and view_ carry
// over. Both are handed over before the generator starts.
void CDspObjRainScrn::Start(std::uint32_t ms) {
  generator_ = std::make_unique<NCRainGenerator>();
  generator_->SetDropParams(drops_);
  generator_->SetView(view_);
  generator_->Start(ms);
}

std::uint32_t CDspObjRainScrn::SetMask(std::uint32_t bitmap) {
  if (bitmap == kNoMask) {
    mask_ = kNoMask;
    return 0;
  }
  ImageDescriptor image;
  std::uint32_t stamp = 0;
  // Each refusal returns before mask_ changes, so a failed call leaves the former mask in use.
  if (!FindStampedBitmap(static_cast<std::int32_t>(bitmap), &image, &stamp) ||
      image.pixels == nullptr)
    return kRainMaskMissing;
  const ImageDescriptor& view = GetPixelView();
  if (image.format != kPixel8 || image.width != view.width || image.height != view.height)
    return kRainMaskUnfit;
  mask_ = bitmap;
  // Render passes this stamp along with the bitmap number when it looks the mask up again.
  mask_stamp_ = stamp;
  return 0;
}

void CDspObjRainScrn::Place(std::int32_t x, std::int32_t y, std::uint32_t mode, std::uint32_t level,
                            std::uint32_t priority) {
  MoveTo(x, y);
  SetEffectMode(mode);
  SetEffectLevel(level);
  SetPriority(priority);
}

std::uint32_t CDspObjRainScrn::SetArea(std::int32_t x0, std::int32_t y0, std::int32_t z0,
                                       std::int32_t x1, std::int32_t y1, std::int32_t z1) {
  drops_.x0 = x0, drops_.y0 = y0, drops_.z0 = z0;
  drops_.x1 = x1, drops_.y1 = y1, drops_.z1 = z1;
  return DropsChanged();
}

std::uint32_t CDspObjRainScrn::SetFallPerStage(std::int32_t distance) {
  if (distance == 0) return kRainZeroRefused;
  // Stored with 8 fraction bits: 3 becomes 768. The shift is done unsigned so that a negative
  // distance is well defined too: -2 becomes -512.
  drops_.fall = static_cast<std::int32_t>(static_cast<std::uint32_t>(distance) << 8);
  return DropsChanged();
}

std::uint32_t CDspObjRainScrn::SetDropLength(std::int32_t length) {
  if (length == 0) return kRainZeroRefused;
  drops_.length = static_cast<std::int32_t>(static_cast<std::uint32_t>(length) << 8);
  return DropsChanged();
}

std::uint32_t CDspObjRainScrn::SetColour(std::uint32_t colour) {
  drops_.colour = colour;
  return DropsChanged();
}

std::uint32_t CDspObjRainScrn::SetDropsPerStage(std::uint32_t count) {
  drops_.drops_per_stage = count;
  return DropsChanged();
}

std::uint32_t CDspObjRainScrn::SetStagePeriod(std::uint32_t ms) {
  // Zero is refused before the store, so the previous period stays in force.
  if (ms == 0) return kRainZeroRefused;
  drops_.stage_period = ms;
  return DropsChanged();
}

std::uint32_t CDspObjRainScrn::SetViewPosition(std::int32_t x, std::int32_t y, std::int32_t z) {
  view_.position = {x, y, z};
  return ViewChanged();
}

std::uint32_t CDspObjRainScrn::SetViewAngles(std::int32_t a, std::int32_t b, std::int32_t c) {
  view_.angles = {a, b, c};
  return ViewChanged();
}

std::uint32_t CDspObjRainScrn::SetProjection(std::int32_t projection) {
  if (projection == 0) return kRainZeroRefused;
  view_.projection = projection;
  return ViewChanged();
}

std::uint32_t CDspObjRainScrn::Advance() {
  if (generator_ == nullptr) return kRainNotStarted;
  generator_->Advance();
  return 0;
}

std::uint32_t CDspObjRainScrn::Paint() {
  // The surface is checked first, so a screen lacking both surface and generator reports
  // kRainNoSurface.
  if (surface_.pixels == nullptr) return kRainNoSurface;
  if (generator_ == nullptr) return kRainNotStarted;
  lines_.clear();
  generator_->FindLines(surface_.width, surface_.height, &lines_);
  painted_.Redraw(surface_, lines_);
  Invalidate();
  return 0;
}

bool CDspObjRainScrn::IsDrawable() const {
  return CDspObj::IsDrawable() && GetRainScrnsActive() != 0;
}

void CDspObjRainScrn::Render(const ImageDescriptor& view, const PixelRect& local,
                             std::uint32_t) const {
  const ImageDescriptor surface = Narrowed(surface_, local);
  if (surface.pixels == nullptr) return;
  const std::uint32_t mode = GetEffectMode();
  const std::uint32_t level = ComputeEffectiveLevel();
  if (mask_ == kNoMask) {
    ComposeBitmap(view, surface, mode, level, true);
    return;
  }
  ImageDescriptor mask;
  // A mask that can't be found now means nothing is drawn, not rain without its mask. The lookup
  // takes local as well, so that the mask covers the same part as the narrowed surface.
  if (!FindCurrentMask(static_cast<std::int32_t>(mask_), mask_stamp_, local, &mask)) return;
  // Mode 0 ignores the effective level and passes 0; modes 1 and 32 share the same call but pass
  // the level.
  if (mode == 0) {
    MaskedComposeOnto24(view, surface, mask, 0);
  } else if (mode == 1 || mode == 32) {
    MaskedComposeOnto24(view, surface, mask, level);
  } else {
    // The other modes have no masked call here, so the mask is first worked into a temporary image
    // of the narrowed size, which is then composed like an unmasked surface. If the temporary
    // can't be allocated, nothing is drawn.
    ScratchImage temporary;
    if (AllocImage(&temporary.image, surface.width, surface.height, surface.format) == 0) return;
    MaskedCompose32(temporary.image, surface, mask);
    ComposeBitmap(view, temporary.image, mode, level, true);
  }
}

DisplayObjectClass MakeRainScreenObjectClass() {
  DisplayObjectClass screens;
  screens.make = [](std::uint32_t serial, const ObjectSetup& setup) -> std::unique_ptr<CDspObj> {
    auto screen = std::make_unique<CDspObjRainScrn>(serial);
    if (screen->SetScreenSize(setup.width, setup.height) != 0) return nullptr;
    return screen;
  };
  return screens;
}

}  // namespace kve
