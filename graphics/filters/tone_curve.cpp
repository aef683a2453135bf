/*
 * Keeps tone curves in an owning linked list and runs images through them. A curve is built under
 * an id first; ApplyToneCurve then looks it up and hands it to BlendThroughToneCurve, which checks
 * its arguments, packs the settings into a ToneBlend and offers the work to band workers. Each
 * band comes back through BlendBand into the same function with the parallel flag off, where a
 * serial loop calls the row kernels. The curve travels as a plain pointer, so it must stay in the
 * list until the blend returns.
 */
#include "graphics/filters/tone_curve.h"

#include <algorithm>

#include "foundation/numeric/three_point_curve.h"
#include "graphics/band_job.h"
#include "graphics/graphic_mngr.h"
#include "graphics/image_result.h"
#include "graphics/kernels/image_area.h"

namespace kve {
namespace {

constexpr std::uint32_t kBlendOp = 8;
constexpr std::uint32_t kBlendOpReversed = 38;

// Returns 1 after blending a band and 0 when none is left. The last argument is false so that a
// band is not split again; kBlendOp serves for both operations, which blend alike.
std::uint32_t BlendBand(void* context) {
  auto* job = static_cast<BandJob*>(context);
  const ImageDescriptor* band = FetchNextBand(nullptr, 0, job);
  if (band == nullptr) return 0;
  const auto& blend = *static_cast<const ToneBlend*>(job->parameters);
  BlendThroughToneCurve(band[0], band[1], blend.mono_colour, blend.mono_level, blend.curve,
                        blend.overlay_colour, kBlendOp, blend.level, false);
  return 1;
}

}  // namespace

ToneCurveList::~ToneCurveList() { Clear(); }

// Frees one node per step. Letting the chain of next pointers destroy itself would recurse once
// per curve.
void ToneCurveList::Clear() {
  while (head_) head_ = std::move(head_->next);
}

std::uint32_t ToneCurveList::Build(std::uint32_t id, const ToneCurvePoint (&via_points)[3]) {
  for (const ToneCurvePoint& point : via_points) {
    // Unsigned wrap covers both ends of x: 0 becomes 4294967295 and fails, 254 becomes 253 and
    // passes, 255 becomes 254 and fails. All three points are checked before the list is touched.
    if (point.x - 1 > 253 || point.y > 255) return kImageViaPoint;
  }
  ToneCurve* curve = FindMutable(id);
  if (curve == nullptr) {
    auto added = std::make_unique<ToneCurve>();
    added->id = id;
    // The old head must move into the new node before head_ is overwritten, or the existing curves
    // would be destroyed.
    added->next = std::move(head_);
    head_ = std::move(added);
    curve = head_.get();
  }
  std::uint32_t* tables[3] = {curve->red, curve->green, curve->blue};
  const int shifts[3] = {16, 8, 0};
  for (int channel = 0; channel < 3; ++channel) {
    CurvePoint points[256];
    ComputeCurvePoints(points, 0, 0, static_cast<std::int32_t>(via_points[channel].x),
                       static_cast<std::int32_t>(via_points[channel].y), 255, 255, 256);
    for (int k = 0; k < 256; ++k) {
      // A value outside 0-255 would spill into a neighbouring channel once shifted: 256 << 8 sets
      // the lowest red bit.
      const auto value = static_cast<std::uint32_t>(std::clamp(points[k].y, 0, 255));
      tables[channel][k] = value << shifts[channel];
    }
  }
  return kImageOk;
}

std::uint32_t ToneCurveList::Delete(std::uint32_t id) {
  // Walks the owning pointers rather than the nodes, so the head and later nodes unlink in the
  // same way.
  for (std::unique_ptr<ToneCurve>* link = &head_; *link; link = &(*link)->next) {
    if ((*link)->id == id) {
      *link = std::move((*link)->next);
      return kImageOk;
    }
  }
  return kImageNoSuchSlot;
}

const ToneCurve* ToneCurveList::Find(std::uint32_t id) const { return FindMutable(id); }

ToneCurve* ToneCurveList::FindMutable(std::uint32_t id) const {
  for (ToneCurve* curve = head_.get(); curve != nullptr; curve = curve->next.get()) {
    if (curve->id == id) return curve;
  }
  return nullptr;
}

std::uint32_t BuildToneCurve(std::uint32_t id, const ToneCurvePoint (&via_points)[3]) {
  DCGraphicMngr* manager = GetGraphicMngr();
  if (manager == nullptr) return kImageNoSuchSlot;
  return manager->GetToneCurves().Build(id, via_points);
}

std::uint32_t BlendThroughToneCurve(const ImageDescriptor& destination_in,
                                    const ImageDescriptor& source_in, std::uint32_t mono_colour,
                                    std::uint32_t mono_level, const ToneCurve* curve,
                                    std::uint32_t overlay_colour, std::uint32_t op,
                                    std::uint32_t level, bool parallel, KernelForm form) {
  if (destination_in.format != source_in.format) return kImageFormatOrSizeDiffer;
  if (destination_in.format != kPixel24 && destination_in.format != kPixel32) {
    return kImageFormatsDiffer;
  }
  // The limit also protects the table lookup: up to 256 the tinted channel stays within 0-255, the
  // range of the curve's indices.
  if (mono_level > 256) return kImageMonoLevel;
  if (op != kBlendOp && op != kBlendOpReversed) return kImageUnknownOperation;
  if (level > 256) return kImageLevelTooHigh;
  if (curve == nullptr) return kImageNoSuchSlot;
  const ToneBlend blend{mono_colour, mono_level, curve, overlay_colour, level};
  if (parallel) {
    const ImageDescriptor inputs[2] = {destination_in, source_in};
    // When the run is not taken on, control falls through to the serial loop below.
    if (RunBandParallel(BlendBand, inputs, 2, source_in, kBandTableNone, nullptr, &blend,
                        kSplitRows)) {
      return kImageOk;
    }
  }
  ImageDescriptor destination = destination_in;
  ImageDescriptor source = source_in;
  if (!NarrowToCommonArea(&destination, &source)) return kImageOk;
  const ToneBlendRows& rows =
      form == KernelForm::kScalar ? ScalarToneBlendRows() : Sse2ToneBlendRows();
  const auto row = destination.format == kPixel24 ? rows.onto24 : rows.onto32;
  for (std::uint32_t y = 0; y < destination.height; ++y) {
    row(destination.Row(y), source.Row(y), destination.width, blend);
  }
  return kImageOk;
}

std::uint32_t ApplyToneCurve(const ImageDescriptor& destination, const ImageDescriptor& source,
                             std::uint32_t mono_colour, std::uint32_t mono_level,
                             std::uint32_t curve_id, std::uint32_t overlay_colour, std::uint32_t op,
                             std::uint32_t level) {
  DCGraphicMngr* manager = GetGraphicMngr();
  const ToneCurve* curve = manager != nullptr ? manager->FindToneCurve(curve_id) : nullptr;
  // Checked before the images, so an unknown id gives 16 even when the formats differ too.
  if (curve == nullptr) return kImageNoSuchSlot;
  return BlendThroughToneCurve(destination, source, mono_colour, mono_level, curve, overlay_colour,
                               op, level, true);
}

}  // namespace kve
