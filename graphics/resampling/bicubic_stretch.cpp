#include "graphics/resampling/bicubic_stretch.h"

#include "graphics/band_job.h"
#include "graphics/image_result.h"

namespace kve {
namespace {

BicubicRows Prepare(const ImageDescriptor& destination, float destination_x, float destination_y,
                    const ImageDescriptor& source, float source_x, float source_y, float scale_x,
                    float scale_y) {
  const auto ix = static_cast<float>(1.0 / static_cast<double>(scale_x));
  const auto iy = static_cast<float>(1.0 / static_cast<double>(scale_y));
  return {destination, source, 0, source_x - ix * destination_x, source_y - iy * destination_y,
          ix,          iy};
}

BicubicRowsKernel RowsOf(KernelForm form) {
  return form == KernelForm::kScalar ? ScalarBicubicRows() : Sse2BicubicRows();
}

struct BandParameters {
  const BicubicRows* rows;
  BicubicRowsKernel kernel;
};

std::uint32_t RunBand(void* job_pointer) {
  auto* job = static_cast<BandJob*>(job_pointer);
  const auto& parameters = *static_cast<const BandParameters*>(job->parameters);
  std::uint32_t first_row = 0;
  const ImageDescriptor* band = FetchNextBand(&first_row, sizeof first_row, job);
  if (band == nullptr) return 0;
  BicubicRows rows = *parameters.rows;
  rows.destination = band[0];
  rows.first_row = first_row;
  parameters.kernel(rows);
  return 1;
}

}  // namespace

std::uint32_t BicubicStretch(const ImageDescriptor& destination, float destination_x,
                             float destination_y, const ImageDescriptor& source, float source_x,
                             float source_y, float scale_x, float scale_y, bool parallel,
                             KernelForm form) {
  if (!(scale_x > 0.0f) || !(scale_y > 0.0f)) return kImageZeroScale;
  if (destination.format != source.format ||
      (source.format != kPixel24 && source.format != kPixel32)) {
    return kImageOk;
  }
  const BicubicRows rows = Prepare(destination, destination_x, destination_y, source, source_x,
                                   source_y, scale_x, scale_y);
  const BicubicRowsKernel kernel = RowsOf(form);
  if (parallel) {
    const BandParameters parameters{&rows, kernel};
    const std::uint32_t start = 0;
    if (RunBandParallel(RunBand, &destination, 1, destination, kBandTableStart, &start, &parameters,
                        kSplitRows)) {
      return kImageOk;
    }
  }
  kernel(rows);
  return kImageOk;
}

void BicubicStretchRows(const ImageDescriptor& destination, float destination_x,
                        float destination_y, const ImageDescriptor& source, float source_x,
                        float source_y, float scale_x, float scale_y, KernelForm form) {
  RowsOf(form)(Prepare(destination, destination_x, destination_y, source, source_x, source_y,
                       scale_x, scale_y));
}

}  // namespace kve
