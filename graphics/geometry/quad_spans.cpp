/*
 * Picks a kernel from the op and the two formats, packs the call into a QuadLines and runs it over
 * the destination, in row bands or in one go. DrawQuad3D feeds it from a transform: corners first,
 * then the span table, then the drawing. A band job copies the shared QuadLines and replaces only
 * its destination, table, count and first, so the same kernel serves a band and a whole image.
 */
#include "graphics/geometry/quad_spans.h"

#include <algorithm>
#include <vector>

#include "graphics/band_job.h"

namespace kve {
namespace {

// Band jobs reach these through a pointer to locals of DrawQuadSpans, so both must stay alive
// until the last band has run.
struct BandParameters {
  const QuadLines* lines;
  QuadLinesKernel kernel;
};

std::uint32_t RunBand(void* job_pointer) {
  auto* job = static_cast<BandJob*>(job_pointer);
  const auto& parameters = *static_cast<const BandParameters*>(job->parameters);
  BandItems items{};
  const ImageDescriptor* band = FetchNextBand(&items, sizeof items, job);
  if (band == nullptr) return 0;
  QuadLines lines = *parameters.lines;
  lines.destination = band[0];
  lines.table = reinterpret_cast<const QuadSpan*>(items.items);
  lines.count = items.count;
  lines.first = items.skip;
  parameters.kernel(lines);
  return 1;
}

}  // namespace

void DrawQuadSpans(const ImageDescriptor& destination, const ImageDescriptor& source,
                   const QuadSpan* table, std::uint32_t count, std::int32_t first,
                   std::int32_t x_offset, std::uint32_t op, std::uint32_t level, bool parallel,
                   KernelForm form) {
  QuadKernel kernel;
  if (op == 0 && destination.format == source.format &&
      (source.format == kPixel24 || source.format == kPixel32)) {
    kernel = QuadKernel::kCopy;
  } else if (op == 1 && destination.format == kPixel24 && source.format == kPixel24) {
    kernel = QuadKernel::kBlend;
  } else if (op == 1 && destination.format == kPixel24 && source.format == kPixel32) {
    kernel = QuadKernel::kAlpha;
  } else {
    return;
  }
  // The kernel still runs with no lines, because a copy must zero the pixels outside the spans.
  if (table == nullptr) count = 0;
  QuadLines lines{destination, source,
                  table,       count,
                  first,       x_offset,
                  kernel,      static_cast<std::int32_t>(std::min<std::uint32_t>(level, 256))};
  const QuadLinesKernel run = form == KernelForm::kScalar ? ScalarQuadLines() : Sse2QuadLines();
  if (parallel && destination.width != 0 && destination.height != 0) {
    // Lines above the destination carry nothing that a band could draw.
    const std::int64_t skipped =
        std::min<std::int64_t>(std::max<std::int64_t>(-lines.first, 0), lines.count);
    const BandItemList list{reinterpret_cast<const std::uint8_t*>(table + skipped),
                            static_cast<std::uint32_t>(lines.count - skipped),
                            static_cast<std::uint32_t>(std::max<std::int64_t>(lines.first, 0))};
    const BandParameters parameters{&lines, run};
    if (RunBandParallel(RunBand, &destination, 1, destination, kBandTableItems, &list, &parameters,
                        kSplitRows)) {
      return;
    }
  }
  // Reached without parallel, with an empty destination, or when RunBandParallel returned false.
  run(lines);
}

void DrawQuad3D(const ImageDescriptor& destination, const ImageDescriptor& source,
                const QuadTransform& transform, std::uint32_t op, std::uint32_t level,
                KernelForm form) {
  Quad quad;
  Transform3DQuad(&quad, source, transform);
  std::vector<QuadSpan> table;
  std::int32_t first = 0;
  // A quad below the destination succeeds with an empty table, and op 0 then clears through the
  // copy kernel.
  if (BuildQuadSpans(&table, &first, nullptr, quad, destination.height)) {
    DrawQuadSpans(destination, source, table.data(), static_cast<std::uint32_t>(table.size()),
                  first, 0, op, level, true, form);
  } else if (op == 0) {
    ClearRect(destination, nullptr);
  }
}

}  // namespace kve
