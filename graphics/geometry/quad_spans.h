// Drawing a scan-converted quad: each line of the span table is filled with perspective-correct
// bilinear samples of the source by one of three kernels. Op 0 replaces (QuadSpansCopy: equal
// formats 1 or 2, and every pixel outside the spans becomes 0); op 1 blends onto a 24-bit
// destination, a 24-bit source by the level (QuadSpansBlend: 0 shows the source, 256 keeps the
// destination) or a 32-bit source by its alpha held back by the level (QuadSpansAlpha).
// DrawQuad3D runs the whole chain for one call.
#pragma once

#include <cstdint>

#include "graphics/geometry/quad_transform.h"
#include "graphics/image_descriptor.h"
#include "graphics/kernels/kernel_form.h"

namespace kve {

// Draws count lines of the table, the first of them at destination line first, each moved right
// by x_offset. Unsupported op and format pairs draw nothing. parallel hands the lines to the
// image job pool in row bands. Levels above 256 act as 256.
void DrawQuadSpans(const ImageDescriptor& destination, const ImageDescriptor& source,
                   const QuadSpan* table, std::uint32_t count, std::int32_t first,
                   std::int32_t x_offset, std::uint32_t op, std::uint32_t level, bool parallel,
                   KernelForm form = KernelForm::kSse2);

// Transform3DQuad, BuildQuadSpans and DrawQuadSpans (parallel). Without a table, op 0 clears the
// destination and op 1 leaves it.
void DrawQuad3D(const ImageDescriptor& destination, const ImageDescriptor& source,
                const QuadTransform& transform, std::uint32_t op, std::uint32_t level,
                KernelForm form = KernelForm::kSse2);

// The span kernels in both forms. A kernel draws the lines it is given; lines start at line 0 of
// the destination it receives.
enum class QuadKernel : std::uint8_t { kCopy, kBlend, kAlpha };
struct QuadLines {
  ImageDescriptor destination;
  ImageDescriptor source;
  const QuadSpan* table;
  std::int64_t count;
  std::int64_t first;
  std::int64_t x_offset;
  QuadKernel kernel;
  std::int32_t level;
};
using QuadLinesKernel = void (*)(const QuadLines& lines);
QuadLinesKernel ScalarQuadLines();
QuadLinesKernel Sse2QuadLines();

}  // namespace kve
