/*
 * Keeps one image per depth layer, has the particle control draw into them, and composes each
 * layer when the frame reaches its depth key. RenderParticles advances the pictures and
 * invalidates the screen; Render only shows the result. Two lists of drawn rectangles alternate,
 * so one pass can erase what the previous one drew and redraw both places. The layer keys are
 * derived from the object's sort key and must be rebuilt whenever that changes.
 */
#include "display/objects/particle_screen/dsp_obj_prtcl_scrn.h"

#include <algorithm>

#include "graphics/compose.h"

namespace kve {
namespace {

constexpr std::uint32_t kDefaultThickness = 32767;
constexpr std::uint32_t kMaxKey = 65535;
// The manager's codes for the control's refusals.
constexpr std::uint32_t kScaleRefused = 0x80000003;
constexpr std::uint32_t kIntervalRefused = 0x80000004;
constexpr std::uint32_t kLimitRefused = 0x80000006;
constexpr std::uint32_t kNotFirefly = 0x80000009;
constexpr std::uint32_t kPatternRefused = 0x8000000A;

std::uint32_t LimitCode(std::uint32_t code) {
  if (code == 0) return 0;
  return code == kParticleLimitTooHigh ? kLimitRefused : kPatternRefused;
}

}  // namespace

CDspObjPrtclScrn::CDspObjPrtclScrn(std::uint32_t serial, DCParticleControl::Clock clock)
    : CDspObj(kObjectParticleScreen, serial, 1),
      control_(std::make_unique<DCParticleControl>(clock)) {
  for (std::uint32_t b = 0; b < 2; ++b) {
    // The lists get their full size once, since the control writes into them through plain
    // pointers.
    rects_[b].resize(kParticleRectBuffer);
    rect_layers_[b].resize(kParticleRectBuffer);
  }
  SetLayers(1, nullptr, nullptr);
}

CDspObjPrtclScrn::~CDspObjPrtclScrn() { FreeLayerImages(); }

void CDspObjPrtclScrn::FreeLayerImages() {
  for (ImageDescriptor& image : images_) FreeImage(&image);
}

// Having no size yet is not a failure: the constructor sets up a layer before any size is known.
// Otherwise it is all or nothing, so a failed allocation leaves no partial set of layers. The
// images start out cleared, as RenderParticles erases only what it drew.
bool CDspObjPrtclScrn::AllocLayerImages() {
  FreeLayerImages();
  std::uint32_t width = 0, height = 0;
  if (!GetPixelSize(&width, &height)) return true;
  for (std::uint32_t i = 0; i < layer_count_; ++i) {
    if (AllocScreenImage(&images_[i], width, height, true) == 0) {
      FreeLayerImages();
      return false;
    }
    ClearRect(images_[i], nullptr);
  }
  return true;
}

std::uint32_t CDspObjPrtclScrn::SetScreenSize(std::uint32_t width, std::uint32_t height) {
  if (SetSize(width, height) == 0) return 0;
  if (!AllocLayerImages()) return 0;
  centre_ = {static_cast<std::int32_t>(width >> 1), static_cast<std::int32_t>(height >> 1)};
  // The recorded rectangles belong to the images just replaced, so they are forgotten.
  rect_counts_ = {0, 0};
  return 1;
}

// Checks each depth against the priority and builds the keys, storing them only if all pass and
// check_only is false. A refusal therefore leaves the old keys in force.
std::uint32_t CDspObjPrtclScrn::SetLayerKeys(std::uint32_t count, const std::uint32_t* depths,
                                             bool check_only) {
  if (count < 1 || count > kMaxParticleLayers) return kLayerCountRefused;
  const std::uint32_t key = GetSortKey();
  const std::uint32_t priority = GetPriority();
  std::array<std::uint32_t, kMaxParticleLayers> keys{};
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t depth = depths != nullptr ? depths[i] : 0;
    // The depth is tested alone first, because a huge one could wrap the sum around to a small
    // value that passes.
    if (depth > kMaxKey || depth + priority > kMaxKey) return kLayerKeyRefused;
    // Keys are stored in reverse: of three layers, layer 0 goes into slot 2. FindDepthIndex turns
    // this round again. A depth of 2 adds 0x20000 to the sort key.
    keys[count - 1 - i] = (depth << 16) + key;
  }
  if (!check_only) SetDepthKeys(count, keys.data());
  return 0;
}

std::uint32_t CDspObjPrtclScrn::SetLayers(std::uint32_t count, const std::uint32_t* thicknesses,
                                          const std::uint32_t* depths) {
  std::array<std::uint32_t, kMaxParticleLayers> checked{};
  // A single layer ignores the depths it is given and stays at 0.
  if (count >= 1 && count <= kMaxParticleLayers && depths != nullptr && count > 1)
    std::copy(depths, depths + count, checked.begin());
  // Everything is checked before the old images are freed, so a refused call changes nothing.
  if (const std::uint32_t code = SetLayerKeys(count, checked.data(), true); code != 0)
    return code == kLayerCountRefused ? kLayersCountRefused : kLayersKeyRefused;
  FreeLayerImages();
  layer_count_ = count;
  std::uint32_t boundary = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    thicknesses_[i] = thicknesses != nullptr ? thicknesses[i] : kDefaultThickness;
    // Boundaries are running sums in units of 1/256: thicknesses 100 and 50 give 25600 and 38400.
    boundary += thicknesses_[i] << 8;
    boundaries_[i] = boundary;
    depths_[i] = checked[i];
  }
  SetLayerKeys(count, depths_.data(), false);
  AllocLayerImages();
  rect_counts_ = {0, 0};
  return 0;
}

// The setters below call this after the base class, since each may change the sort key that the
// layer keys contain.
void CDspObjPrtclScrn::RefreshLayerKeys() { SetLayerKeys(layer_count_, depths_.data(), false); }

std::uint32_t CDspObjPrtclScrn::SetPriority(std::uint32_t priority) {
  const std::uint32_t old = GetPriority();
  // The new priority must be in place first because SetLayerKeys reads it. If a layer cannot
  // follow, it is put back: priority 65000 with depth 1000 exceeds 65535.
  if (CDspObj::SetPriority(priority) == 0) return 0;
  if (SetLayerKeys(layer_count_, depths_.data(), false) != 0) {
    CDspObj::SetPriority(old);
    return 0;
  }
  return 1;
}

void CDspObjPrtclScrn::SetLogicalPosition(std::int32_t x, std::int32_t y, std::int32_t z) {
  CDspObj::SetLogicalPosition(x, y, z);
  RefreshLayerKeys();
}

void CDspObjPrtclScrn::SetLogicalAdjustment(std::int32_t x, std::int32_t y, std::int32_t z) {
  CDspObj::SetLogicalAdjustment(x, y, z);
  RefreshLayerKeys();
}

std::uint32_t CDspObjPrtclScrn::SetProperty(std::uint32_t id, std::uint32_t a, std::uint32_t b) {
  const std::uint32_t result = CDspObj::SetProperty(id, a, b);
  RefreshLayerKeys();
  return result;
}

void CDspObjPrtclScrn::Place(std::int32_t x, std::int32_t y, std::uint32_t mode,
                             std::uint32_t level, std::uint32_t priority) {
  MoveTo(x, y);
  SetEffectMode(mode);
  SetEffectLevel(level);
  SetPriority(priority);
}

std::uint32_t CDspObjPrtclScrn::SetView(std::int32_t x, std::int32_t y, std::int32_t z,
                                        std::int32_t a, std::int32_t b, std::int32_t c,
                                        std::int32_t scale, std::int32_t centre_x,
                                        std::int32_t centre_y) {
  centre_ = {centre_x, centre_y};
  return control_->SetView(x, y, z, a, b, c, scale) ? 0 : kScaleRefused;
}

std::uint32_t CDspObjPrtclScrn::SetInterval(std::uint32_t ms) {
  return control_->SetInterval(ms) ? 0 : kIntervalRefused;
}

std::uint32_t CDspObjPrtclScrn::SetSnowLimit(std::uint32_t pattern, std::int32_t maximum,
                                             std::uint32_t interval) {
  return LimitCode(control_->SetSnowLimit(pattern, maximum, interval));
}

std::uint32_t CDspObjPrtclScrn::SetFireflyLimit(std::uint32_t pattern, std::int32_t maximum,
                                                std::uint32_t interval) {
  return LimitCode(control_->SetFireflyLimit(pattern, maximum, interval));
}

std::uint32_t CDspObjPrtclScrn::SetFireflyEnvironment(std::uint32_t pattern,
                                                      std::span<const std::int32_t, 14> values) {
  return control_->SetFireflyEnvironment(pattern, values) == 0 ? 0 : kPatternRefused;
}

// Translates the control's codes into the manager's; an unexpected one becomes 0xFFFFFFFF.
std::uint32_t CDspObjPrtclScrn::ApplySecondImage(std::uint32_t kind, std::uint32_t pattern) {
  switch (control_->ApplySecondImage(kind, pattern)) {
    case 0:
      return 0;
    case 0x80000001:
      return kNotFirefly;
    case 0x80000002:
      return kPatternRefused;
    default:
      return 0xFFFFFFFF;
  }
}

void CDspObjPrtclScrn::RenderParticles() {
  if (images_[0].pixels == nullptr) return;
  // Only what the last render drew is cleared, each rectangle in the layer it was drawn into:
  // the layers held nothing else.
  const std::uint32_t last = current_ ^ 1;
  PixelRect whole;
  RectFromDescriptor(&whole, images_[0]);
  for (std::uint32_t r = 0; r < rect_counts_[last]; ++r) {
    PixelRect rect = rects_[last][r];
    // A rectangle may reach beyond the image, so it is cut to fit before clearing. The bounds of
    // image 0 serve for every layer, as all have the same size.
    if (IntersectPixelRect(&rect, whole) == 0) continue;
    ClearRect(images_[rect_layers_[last][r]], &rect);
  }
  std::uint32_t count = 0;
  control_->Render(layer_count_, images_.data(), boundaries_.data(), centre_.x, centre_.y, &count,
                   rects_[current_].data(), rect_layers_[current_].data());
  rect_counts_[current_] = count;
  // Beyond the limit one redraw of the whole object replaces the many small ones. The sum is taken
  // in 64 bits so that it cannot wrap.
  if (std::uint64_t{rect_counts_[0]} + rect_counts_[1] >= redraw_limit_) {
    Invalidate();
  } else {
    ScreenPoint at;
    GetAbsolutePosition(&at);
    // Both lists are needed: the old one removes particles from where they were, the new one shows
    // them where they are. The rectangles are relative to the image, so they are moved to the
    // object's place on the screen.
    for (std::uint32_t b = 0; b < 2; ++b) {
      for (std::uint32_t i = 0; i < rect_counts_[b]; ++i) {
        PixelRect rect = rects_[b][i];
        OffsetPixelRect(&rect, at.x, at.y);
        InvalidateScreenArea(rect);
      }
    }
  }
  // The list just filled becomes the one to erase in the next call.
  current_ ^= 1;
}

std::uint32_t CDspObjPrtclScrn::FindDepthIndex(std::uint32_t key) const {
  const std::uint32_t index = CDspObj::FindDepthIndex(key);
  if (index == 0xFFFFFFFF || index >= layer_count_) return 0xFFFFFFFF;
  // With three layers, slot 0 is layer 2.
  return layer_count_ - index - 1;
}

void CDspObjPrtclScrn::Render(const ImageDescriptor& view, const PixelRect& local,
                              std::uint32_t depth_key) const {
  const std::uint32_t layer = FindDepthIndex(depth_key);
  if (layer == 0xFFFFFFFF || images_[layer].pixels == nullptr) return;
  // A copy is clipped, so the layer's own descriptor keeps its full size.
  ImageDescriptor image = images_[layer];
  if (ClipDescriptorToRect(&image, local) == 0) return;
  ComposeBitmap(view, image, GetEffectMode(), ComputeEffectiveLevel(), true);
}

DisplayObjectClass MakeParticleScreenObjectClass() {
  DisplayObjectClass screens;
  screens.make = [](std::uint32_t serial, const ObjectSetup& setup) -> std::unique_ptr<CDspObj> {
    auto screen = std::make_unique<CDspObjPrtclScrn>(serial);
    // A screen that cannot get its size or images is destroyed here, and the null result reports
    // it.
    if (screen->SetScreenSize(setup.width, setup.height) == 0) return nullptr;
    return screen;
  };
  return screens;
}

}  // namespace kve
