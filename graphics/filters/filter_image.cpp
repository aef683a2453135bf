/*
 * Checks a filter request, then either spreads it over bands or runs one kernel on the calling
 * thread. For a parallel call, FilterImage hands both images and the parameters to
 * RunBandParallel, whose callback FilterBand calls FilterImage again on one band with the parallel
 * flag off. The switch thus serves single bands as well as whole images.
 */
#include "graphics/filters/filter_image.h"

#include "graphics/band_job.h"
#include "graphics/compose.h"
#include "graphics/image_result.h"
#include "graphics/kernels/colour_filters.h"

namespace kve {
namespace {

struct FilterParameters {
  std::uint32_t type;
  std::uint32_t colour;
  std::uint32_t level;
};

std::uint32_t FilterBand(void* context) {
  auto* job = static_cast<BandJob*>(context);
  const ImageDescriptor* band = FetchNextBand(nullptr, 0, job);
  if (band == nullptr) return 0;
  const auto& p = *static_cast<const FilterParameters*>(job->parameters);
  FilterImage(band[0], band[1], p.type, p.colour, p.level, false);
  return 1;
}

}  // namespace

std::uint32_t FilterImage(const ImageDescriptor& destination, const ImageDescriptor& source,
                          std::uint32_t type, std::uint32_t colour, std::uint32_t level,
                          bool parallel, KernelForm form) {
  if (type > kFilterSubtract) return kImageFilterType;
  // Applies to the copy as well, although the copy takes no level; 256 itself passes.
  if (level > 256) return kImageLevelTooHigh;
  if (parallel) {
    // The order matters: FilterBand takes band[0] as destination and band[1] as source.
    const ImageDescriptor inputs[2] = {destination, source};
    const FilterParameters parameters{type, colour, level};
    // A false return is not reported as an error: control falls through and the whole image is
    // filtered here.
    if (RunBandParallel(FilterBand, inputs, 2, source, kBandTableNone, nullptr, &parameters,
                        kSplitRows)) {
      return kImageOk;
    }
  }
  switch (type) {
    case kFilterCopy:
      CopyConvertPixels(destination, source, colour);
      break;
    case kFilterXor:
      XorColorFilter(destination, source, colour, level, form);
      break;
    case kFilterMonochrome:
      MonochromeFilter(destination, source, colour, level, form);
      break;
    case kFilterMix:
      MixColorFilter(destination, source, colour, level, form);
      break;
    case kFilterAdd:
      AddColorFilter(destination, source, colour, level, form);
      break;
    // The type check above leaves only kFilterSubtract for this branch.
    default:
      SubtractColorFilter(destination, source, colour, level, form);
      break;
  }
  return kImageOk;
}

}  // namespace kve
