// A source image as a flat rectangle in 3-D space: Transform3DQuad anchors, scales, turns (three
// angles in a chosen order), moves and gives the rectangle a linear perspective, yielding four
// projected corners; BuildQuadSpans scan-converts those corners into one span record per
// destination line, carrying the perspective-correct source coordinates along the line. The
// drawing itself is DrawQuadSpans (graphics/geometry/quad_spans.h).
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/image_descriptor.h"

namespace kve {

// The order in which the three turns apply, letters left to right: p about the x axis (pitch),
// h about the y axis (heading), b about the z axis (bank). Orders are taken modulo 6.
enum RotationOrder : std::uint32_t {
  kOrderPhb = 0,
  kOrderPbh = 1,
  kOrderHpb = 2,
  kOrderHbp = 3,
  kOrderBph = 4,
  kOrderBhp = 5,
};

// A projected corner: screen position, the perspective factor W, and the source column and row
// times W.
struct QuadCorner {
  float x = 0, y = 0, w = 0, uw = 0, vw = 0;
};
// The corners in the order top-left, bottom-left, bottom-right, top-right of the source.
struct Quad {
  QuadCorner corner[4];
};

// One destination line: the inclusive columns to draw, the perspective values at the left column
// and their steps per column. An empty line has left 0x7FFFFFFF and right -2^31.
struct QuadSpan {
  std::int32_t left;
  std::int32_t right;
  float w, uw, vw;
  float dw, duw, dvw;
};
static_assert(sizeof(QuadSpan) == 32, "span records travel as 32-byte band items");

struct QuadTransform {
  std::int32_t position_x = 0, position_y = 0;  // 16.16, where the anchor lands
  std::int32_t anchor_x = 0, anchor_y = 0;      // 16.16 source pixels
  std::uint32_t scale_x = 0x10000, scale_y = 0x10000;
  std::int32_t translate_x = 0, translate_y = 0, translate_z = 0;  // 16.16, +z away
  std::int32_t pitch = 0, heading = 0, bank = 0;                   // 1/65536 degree
  std::uint32_t order = kOrderPhb;
  std::int32_t distance = 0;  // pixels; 0 switches perspective off
};

// Projects the source's corner pixel centres. A corner whose perspective factor is not finite
// and positive (it lies at or behind the viewer) gets that factor as W, and BuildQuadSpans then
// finds no area.
void Transform3DQuad(Quad* quad, const ImageDescriptor& source, const QuadTransform& transform);

// The span table of the quad for a destination of the given height: 1 with the table filled
// (count lines from first; the table may be empty for a quad below the destination), 0 when the
// quad has no area, lies wholly above the destination or has a corner that cannot be drawn.
// bounds, when given, receives the quad's bounding columns and lines (not clipped).
std::uint32_t BuildQuadSpans(std::vector<QuadSpan>* table, std::int32_t* first, PixelRect* bounds,
                             const Quad& quad, std::uint32_t height);

}  // namespace kve
