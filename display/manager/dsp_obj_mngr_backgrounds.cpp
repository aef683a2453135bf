// The background set-ups of the display-object manager, one per background kind, and the layer
// rows of the multi-layer background. Each set-up makes the background of its kind first (the
// whole screen is drawn again) and then configures it.
#include "display/backgrounds/dsp_obj_back_b.h"
#include "display/backgrounds/dsp_obj_back_d.h"
#include "display/backgrounds/dsp_obj_back_dst.h"
#include "display/backgrounds/dsp_obj_back_f.h"
#include "display/backgrounds/dsp_obj_back_grd.h"
#include "display/backgrounds/dsp_obj_back_ml.h"
#include "display/backgrounds/dsp_obj_back_msc.h"
#include "display/backgrounds/dsp_obj_back_n.h"
#include "display/backgrounds/dsp_obj_back_rpl.h"
#include "display/backgrounds/dsp_obj_back_rtt.h"
#include "display/backgrounds/dsp_obj_back_s.h"
#include "display/backgrounds/dsp_obj_back_str.h"
#include "display/manager/dsp_obj_mngr.h"
#include "display/scene/object_manager.h"

namespace kve {
namespace {

// The small code of a class refusal 0x80000000 | n.
std::uint32_t Code(std::uint32_t class_code) { return class_code & 0x7FFFFFFF; }

// These four numbers are what the layer rows report to their caller. OnLayer gives 1 and 2 itself
// before a setter runs, while 3 and 4 replace whatever nonzero value a bitmap or transform setter
// returned. SetBackgroundML reuses 3 and 4 so that a caller reads them alike in both places.
constexpr std::uint32_t kNotLayered = 1;
constexpr std::uint32_t kBadLayer = 2;
constexpr std::uint32_t kLayerEmptyBitmap = 3;
constexpr std::uint32_t kLayerBadScale = 4;

}  // namespace

// The cast is unchecked, so the template argument and the kind constant must name the same class;
// a new set-up has to keep that pair in step. The reference points into the object background_
// owns, so it must not be kept past the next set-up.
template <typename Kind>
Kind& DCDspObjMngr::BackgroundOfKind(std::uint32_t kind) {
  CreateBackground(kind);
  return static_cast<Kind&>(*background_);
}

// The result is a truth value, 1 when SetBitmap accepts and 0 when it does not, unlike the set-ups
// that return 0 once every step has passed.
std::uint32_t DCDspObjMngr::SetBackgroundN(std::int32_t bitmap) {
  return BackgroundOfKind<CDspObjBackN>(kBackgroundSingle).SetBitmap(bitmap) ? 1 : 0;
}

std::uint32_t DCDspObjMngr::SetBackgroundB(std::int32_t bitmap, std::int32_t second,
                                           std::uint32_t level) {
  CDspObjBackB& back = BackgroundOfKind<CDspObjBackB>(kBackgroundBlend);
  // The level goes in before the bitmaps, so it stays set on the new background even when
  // SetBitmaps refuses and the result is 0.
  back.SetEffectLevel(level);
  return back.SetBitmaps(bitmap, second) ? 1 : 0;
}

// Returns 1 when the scroll position is refused, in which case the tiles are not tried, 2 when the
// tiles are refused, and 0 when both are taken.
std::uint32_t DCDspObjMngr::SetBackgroundS(const std::array<std::int32_t, 4>& bitmaps,
                                           std::int32_t x, std::int32_t y) {
  CDspObjBackS& back = BackgroundOfKind<CDspObjBackS>(kBackgroundScroll);
  if (!back.SetScroll(x, y)) return 1;
  return back.SetTiles(bitmaps) ? 0 : 2;
}

// The array is used in order: v[0] to v[5] for the layers, v[6] and v[7] for the mask, v[8] for
// the level. A refusal stops the sequence, but the new background is already in place by then.
std::int32_t DCDspObjMngr::SetBackgroundF(const std::array<std::int32_t, 9>& v) {
  CDspObjBackF& back = BackgroundOfKind<CDspObjBackF>(kBackgroundForeground);
  const std::uint32_t layers = back.SetLayers(v[0], v[1], v[2], v[3], v[4], v[5]);
  // Small codes up to 2 are passed on and anything larger becomes -1: 0x80000002 gives 2,
  // 0x80000007 gives -1.
  if (layers != 0) return Code(layers) <= 2 ? static_cast<std::int32_t>(Code(layers)) : -1;
  const std::uint32_t mask = back.SetMask(v[6], static_cast<std::uint32_t>(v[7]));
  if (mask != 0) {
    const std::uint32_t code = Code(mask);
    // The mask step owns codes 3 to 5, so a caller can tell its refusals from those of the layers:
    // 0x80000004 gives 4, while 0x80000001 gives -1 and is not mistaken for a layer code.
    return code >= 3 && code <= 5 ? static_cast<std::int32_t>(code) : -1;
  }
  back.SetEffectLevel(static_cast<std::uint32_t>(v[8]));
  return 0;
}

std::uint32_t DCDspObjMngr::SetBackgroundD(std::uint32_t count, const std::int32_t* bitmaps,
                                           std::uint32_t level) {
  CDspObjBackD& back = BackgroundOfKind<CDspObjBackD>(kBackgroundFrames);
  back.SetEffectLevel(level);
  // Code leaves 0 as 0, so accepted frames need no separate branch. The level set above remains
  // even if the frames are refused.
  return Code(back.SetFrames(count, bitmaps));
}

std::uint32_t DCDspObjMngr::SetBackgroundDST(const std::array<std::int32_t, 5>& v) {
  CDspObjBackDST& back = BackgroundOfKind<CDspObjBackDST>(kBackgroundDisplace);
  // A refused bitmap returns here, so the level and the interpolation keep the values the new
  // background started with.
  if (const std::uint32_t code = back.SetBitmaps(v[0], v[1], v[2]); code != 0) return Code(code);
  back.SetEffectLevel(static_cast<std::uint32_t>(v[3]));
  back.SetInterpolate(static_cast<std::uint32_t>(v[4]));
  return 0;
}

std::uint32_t DCDspObjMngr::SetBackgroundGRD(std::int32_t bitmap, std::uint32_t type,
                                             std::uint32_t level) {
  CDspObjBackGRD& back = BackgroundOfKind<CDspObjBackGRD>(kBackgroundGradientWipe);
  if (const std::uint32_t code = back.SetBitmap(bitmap); code != 0) return Code(code);
  // Both steps return through the same reduction to a small code, and the level is applied only
  // when bitmap and wipe type have both been accepted.
  if (const std::uint32_t code = back.SetWipeType(type); code != 0) return Code(code);
  back.SetEffectLevel(level);
  return 0;
}

std::uint32_t DCDspObjMngr::SetBackgroundRPL(std::int32_t bitmap,
                                             const std::array<std::int32_t, 4>& v) {
  CDspObjBackRPL& back = BackgroundOfKind<CDspObjBackRPL>(kBackgroundRipple);
  if (const std::uint32_t code = back.SetBitmap(bitmap); code != 0) return Code(code);
  return Code(back.SetRipple(v[0], static_cast<std::uint32_t>(v[1]),
                             static_cast<std::uint32_t>(v[2]), static_cast<std::uint32_t>(v[3])));
}

std::uint32_t DCDspObjMngr::SetBackgroundSTR(std::int32_t bitmap, std::int32_t x, std::int32_t y,
                                             std::int32_t width, std::int32_t height) {
  CDspObjBackSTR& back = BackgroundOfKind<CDspObjBackSTR>(kBackgroundStretch);
  if (const std::uint32_t code = back.SetBitmap(bitmap); code != 0) return Code(code);
  if (const std::uint32_t code = back.SetSourceSize(width, height); code != 0) return Code(code);
  // MoveTo takes the position here with the whole units in the upper 16 bits. The shift is done
  // unsigned because left-shifting a negative signed value is undefined before C++20: x = -2
  // becomes 0xFFFE0000, which is -131072 or -2 * 65536. Only -32768 to 32767 survive, since higher
  // bits are shifted out.
  back.MoveTo(static_cast<std::int32_t>(static_cast<std::uint32_t>(x) << 16),
              static_cast<std::int32_t>(static_cast<std::uint32_t>(y) << 16));
  return 0;
}

std::uint32_t DCDspObjMngr::SetBackgroundRTT(std::int32_t bitmap, std::int32_t zoom,
                                             std::int32_t angle) {
  CDspObjBackRTT& back = BackgroundOfKind<CDspObjBackRTT>(kBackgroundRotate);
  if (const std::uint32_t code = back.SetBitmap(bitmap); code != 0) return Code(code);
  return Code(back.SetBase(zoom, angle));
}

std::uint32_t DCDspObjMngr::SetBackgroundMSC(std::int32_t front, std::int32_t back_bitmap,
                                             std::uint32_t style, std::uint32_t level,
                                             std::uint32_t linkage) {
  CDspObjBackMSC& back = BackgroundOfKind<CDspObjBackMSC>(kBackgroundMosaic);
  if (const std::uint32_t code = back.SetBitmaps(front, back_bitmap); code != 0) return Code(code);
  // The 3 and 4 returned here are this set-up's own codes for the style and the linkage, chosen
  // because these two setters answer only yes or no; they are unrelated to the layer codes of the
  // same value.
  if (!back.SetBlockMode(style)) return 3;
  if (!back.SetCross(linkage)) return 4;
  back.SetEffectLevel(level);
  return 0;
}

// Only layer 0 is configured. Unlike the stretch set-up, x and y reach MoveTo unshifted, so the
// caller supplies them in the unit MoveTo expects.
std::uint32_t DCDspObjMngr::SetBackgroundML(std::int32_t x, std::int32_t y, std::int32_t bitmap,
                                            std::int32_t centre_x, std::int32_t centre_y,
                                            std::int32_t angle, std::int32_t scale_x,
                                            std::int32_t scale_y, std::uint32_t interpolate) {
  CDspObjBackML& back = BackgroundOfKind<CDspObjBackML>(kBackgroundLayers);
  if (back.SetLayerBitmap(0, bitmap, centre_x, centre_y) != 0) return kLayerEmptyBitmap;
  if (back.SetLayerTransform(0, angle, scale_x, scale_y, interpolate) != 0) return kLayerBadScale;
  // The layer is shown only after its bitmap and transform have been accepted, so a refused set-up
  // returns without switching it on.
  back.SetLayerVisible(0, 1);
  back.SelectLayer(0);
  back.MoveTo(x, y);
  return 0;
}

// Returns null when the current background is of another kind; the kind test is what makes the
// downcast valid. background_ must already hold an object, because it is dereferenced without a
// test.
CDspObjBackML* DCDspObjMngr::LayeredBackground() const {
  return background_->GetKind() == kBackgroundLayers
             ? static_cast<CDspObjBackML*>(background_.get())
             : nullptr;
}

namespace {

// kWhole exists for changes of visibility. OnLayer reads the visible flag after the setter, so
// hiding a layer under kWholeWhenShown would find 0 and leave the old picture on screen.
enum class LayerRedraw { kNone, kWhole, kWholeWhenShown };

// The checks of every layer row, the setter, and the row's redraw.
template <typename Apply>
std::uint32_t OnLayer(CDspObjBackML* back, CObjectManager& manager, std::uint32_t layer,
                      LayerRedraw redraw, Apply&& apply) {
  // The callers pass the result of LayeredBackground straight in, so a null pointer is the normal
  // sign of another background kind. They also dereference object_manager_ before this test, so it
  // must be set even for calls that end in a refusal.
  if (back == nullptr) return kNotLayered;
  // Valid layers run from 0 to kBackgroundLayerCount - 1. The test has to precede both the setter
  // and the GetLayer call below, whose result is dereferenced directly.
  if (layer >= kBackgroundLayerCount) return kBadLayer;
  const std::uint32_t code = apply(*back);
  const bool shown = back->GetLayer(layer)->visible != 0;
  // The redraw does not depend on the code: a refused change to a shown layer still requests the
  // whole screen. A hidden layer changed under kWholeWhenShown requests nothing.
  if (redraw == LayerRedraw::kWhole || (redraw == LayerRedraw::kWholeWhenShown && shown))
    manager.RequestWholeScreen();
  return code;
}

}  // namespace

std::uint32_t DCDspObjMngr::SelectBackgroundLayer(std::uint32_t layer) {
  return OnLayer(LayeredBackground(), *object_manager_, layer, LayerRedraw::kNone,
                 [&](CDspObjBackML& back) { return back.SelectLayer(layer); });
}

// The redraw is unconditional so that showing and hiding both reach the screen.
std::uint32_t DCDspObjMngr::SetBackgroundLayerShown(std::uint32_t layer, std::uint32_t shown) {
  return OnLayer(LayeredBackground(), *object_manager_, layer, LayerRedraw::kWhole,
                 [&](CDspObjBackML& back) { return back.SetLayerVisible(layer, shown); });
}

std::uint32_t DCDspObjMngr::SetBackgroundLayerPosition(std::uint32_t layer, std::int32_t x,
                                                       std::int32_t y) {
  return OnLayer(LayeredBackground(), *object_manager_, layer, LayerRedraw::kWholeWhenShown,
                 [&](CDspObjBackML& back) { return back.SetLayerPosition(layer, x, y); });
}

std::uint32_t DCDspObjMngr::SetBackgroundLayerFlags(std::uint32_t layer, std::uint32_t operation) {
  return OnLayer(LayeredBackground(), *object_manager_, layer, LayerRedraw::kWholeWhenShown,
                 [&](CDspObjBackML& back) { return back.SetLayerOp(layer, operation); });
}

std::uint32_t DCDspObjMngr::SetBackgroundLayerLevel(std::uint32_t layer, std::uint32_t level) {
  return OnLayer(LayeredBackground(), *object_manager_, layer, LayerRedraw::kWholeWhenShown,
                 [&](CDspObjBackML& back) { return back.SetLayerLevel(layer, level); });
}

std::uint32_t DCDspObjMngr::SetBackgroundLayerBitmap(std::uint32_t layer, std::int32_t bitmap,
                                                     std::int32_t centre_x, std::int32_t centre_y) {
  return OnLayer(
      LayeredBackground(), *object_manager_, layer, LayerRedraw::kWholeWhenShown,
      [&](CDspObjBackML& back) {
        // Any nonzero result is folded into 3, so a setter's own 0x80000001 cannot be confused
        // with the 1 that OnLayer returns for a background without layers.
        return back.SetLayerBitmap(layer, bitmap, centre_x, centre_y) != 0 ? kLayerEmptyBitmap : 0;
      });
}

std::uint32_t DCDspObjMngr::SetBackgroundLayerScale(std::uint32_t layer, std::int32_t angle,
                                                    std::int32_t scale_x, std::int32_t scale_y,
                                                    std::uint32_t interpolate) {
  return OnLayer(LayeredBackground(), *object_manager_, layer, LayerRedraw::kWholeWhenShown,
                 [&](CDspObjBackML& back) {
                   // Folded in the same way into 4, whichever of the angle, scale or interpolation
                   // values was refused.
                   return back.SetLayerTransform(layer, angle, scale_x, scale_y, interpolate) != 0
                              ? kLayerBadScale
                              : 0;
                 });
}

std::uint32_t DCDspObjMngr::SetBackgroundLayerCurves(std::uint32_t layer, std::uint32_t angle_curve,
                                                     std::uint32_t scale_curve) {
  return OnLayer(
      LayeredBackground(), *object_manager_, layer, LayerRedraw::kNone,
      [&](CDspObjBackML& back) { return back.SetLayerCurves(layer, angle_curve, scale_curve); });
}

// The two values go in as changes to the layer's centre, not as a new position, and storing them
// requests no redraw.
std::uint32_t DCDspObjMngr::SetBackgroundLayerOffset(std::uint32_t layer, std::int32_t dx,
                                                     std::int32_t dy) {
  return OnLayer(LayeredBackground(), *object_manager_, layer, LayerRedraw::kNone,
                 [&](CDspObjBackML& back) { return back.SetLayerCentreDeltas(layer, dx, dy); });
}

std::uint32_t DCDspObjMngr::SetBackgroundLayerMotion(std::uint32_t layer, std::int32_t angle_delta,
                                                     std::int32_t scale_dx, std::int32_t scale_dy) {
  return OnLayer(LayeredBackground(), *object_manager_, layer, LayerRedraw::kNone,
                 [&](CDspObjBackML& back) {
                   // The angle change is applied first and stays in place if the scale changes are
                   // refused; the value returned comes from the scale step alone.
                   back.SetLayerAngleDelta(layer, angle_delta);
                   return back.SetLayerScaleDeltas(layer, scale_dx, scale_dy);
                 });
}

}  // namespace kve
