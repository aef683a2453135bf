/*
 * Turns a source rectangle into four projected corners and scan-converts them into one span record
 * per destination line. Transform3DQuad stores each corner's perspective factor and the source
 * position multiplied by it; these values change linearly across the screen, so BuildQuadSpans can
 * step them along edges and columns. Two walkers leave the topmost corner in opposite directions
 * round the quad, and each line's span lies between their positions. The walkers, the gradient and
 * the previous columns carry over from line to line, so lines must be processed in ascending
 * order.
 */
#include "graphics/geometry/quad_transform.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

#include "foundation/numeric/rounding.h"
#include "graphics/geometry/clamped_conversions.h"

namespace kve {
namespace {

// Half a turn in angle units: 90 degrees is 5898240, and 5898240 x pi / 11796480 = pi / 2.
constexpr double kAngleUnits = 11796480.0;  // 180 x 65536
constexpr float kSnapFloat = 1.0f / 16384;
constexpr double kSnap = 1.0 / 16384;
// Indexed by RotationOrder, so the strings must keep the order of that enum.
constexpr const char* kOrders[6] = {"phb", "pbh", "hpb", "hbp", "bph", "bhp"};

double Radians(double angle) { return (angle * std::numbers::pi) / kAngleUnits; }

// Screen coordinates pass through a snap, with a tolerance of 1/16384 pixel, before a floor or
// ceil turns them into lines and columns.
float SnapFloat(float v) { return RoundWithinTolerance(v, kSnapFloat); }
double Snap(double v) { return RoundWithinToleranceDouble(v, kSnap); }

// A walker's position along one edge: x and the perspective values at the current ordinate.
struct EdgeState {
  double x = 0, w = 0, uw = 0, vw = 0;

  EdgeState& operator+=(const EdgeState& o) {
    x += o.x;
    w += o.w;
    uw += o.uw;
    vw += o.vw;
    return *this;
  }
  EdgeState Scaled(double k) const { return {x * k, w * k, uw * k, vw * k}; }
};

EdgeState StateOf(const QuadCorner& c) { return {c.x, c.w, c.uw, c.vw}; }

// Walks one side of the quad from the top corner, one corner step at a time in its direction.
struct Walker {
  // The corner this side is heading for; before the first Enter it is the top corner itself. The
  // slopes are changes per destination line and stay zero until then.
  int corner;
  int direction;
  EdgeState state;
  EdgeState slopes;

  // Adding 4 keeps the remainder from going negative: from corner 0 in direction -1 the result is
  // 3.
  int Next(int i) const { return (i + direction + 4) % 4; }

  // Brings the state to ordinate y for line y (see BuildQuadSpans).
  void Enter(const Quad& quad, std::int64_t y, bool first_line) {
    const QuadCorner* c = quad.corner;
    // Moves the state from the line's ordinate to the exact corner. On the first line it already
    // sits on the top corner. When the quad starts above the destination, the slopes are still
    // zero and this adds nothing.
    if (!first_line) state += slopes.Scaled(c[corner].y - static_cast<double>(y));
    const double start_y = c[corner].y;
    int passed = corner;
    int reached = Next(corner);
    // Corners inside this line are passed over; at most once round the quad.
    for (int steps = 1; steps < 4 && start_y <= c[reached].y && c[reached].y < y + 1.0; ++steps) {
      state = StateOf(c[reached]);
      passed = reached;
      reached = Next(reached);
    }
    const QuadCorner& p = c[passed];
    const QuadCorner& r = c[reached];
    const double dy = static_cast<double>(r.y - p.y);
    slopes = {static_cast<double>(r.x - p.x) / dy, static_cast<double>(r.w - p.w) / dy,
              static_cast<double>(r.uw - p.uw) / dy, static_cast<double>(r.vw - p.vw) / dy};
    corner = reached;
    // The state sits on the passed corner, which is rarely on a whole line. With p.y = 2.25 and y
    // = 2 it moves back by a quarter of the slopes; with p.y = -5.5 and y = 0 it moves on by 5.5
    // lines.
    state += slopes.Scaled(static_cast<double>(y) - p.y);
  }
};

// Rejects NaN and infinity before the coordinates are converted to integers, and a factor of 0 or
// less, for which dividing by w gives no usable source position.
bool Drawable(const QuadCorner& c) {
  return std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.w) && c.w > 0 &&
         std::isfinite(c.uw) && std::isfinite(c.vw);
}

std::int32_t Clamp32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

void Transform3DQuad(Quad* quad, const ImageDescriptor& source, const QuadTransform& t) {
  const double sx = t.scale_x / 65536.0;
  const double sy = t.scale_y / 65536.0;
  const double ax = t.anchor_x / 65536.0;
  const double ay = t.anchor_y / 65536.0;
  // Corners are pixel centres, so the far edge is width - 1. A width of 100 at scale 1.0 with the
  // anchor at 50 runs from -50 to 49.
  const double last_column = static_cast<double>(source.width) - 1;
  const double last_row = static_cast<double>(source.height) - 1;
  const auto left = static_cast<float>(-ax * sx);
  const auto top = static_cast<float>(-ay * sy);
  const auto right = static_cast<float>(last_column * sx - ax * sx);
  const auto bottom = static_cast<float>(last_row * sy - ay * sy);
  const float xs[4] = {left, left, right, right};
  const float ys[4] = {top, bottom, bottom, top};
  const double us[4] = {0, 0, last_column, last_column};
  const double vs[4] = {0, last_row, last_row, 0};

  // Converting to double before negating keeps the smallest 32-bit angle from overflowing.
  const double p = Radians(-static_cast<double>(t.pitch));
  const double h = Radians(static_cast<double>(t.heading));
  const double b = Radians(-static_cast<double>(t.bank));
  const char* order = kOrders[t.order % 6];
  for (int i = 0; i < 4; ++i) {
    double x = xs[i];
    double y = ys[i];
    double z = 0;
    for (const char* letter = order; *letter != '\0'; ++letter) {
      if (*letter == 'p') {
        // The new y waits in ny because the z line still needs the old one; the other two turns do
        // the same with nx.
        const double ny = std::cos(p) * y - std::sin(p) * z;
        z = std::sin(p) * y + std::cos(p) * z;
        y = ny;
      } else if (*letter == 'h') {
        const double nx = std::sin(h) * z + std::cos(h) * x;
        z = std::cos(h) * z - std::sin(h) * x;
        x = nx;
      } else {
        const double nx = std::cos(b) * x - std::sin(b) * y;
        y = std::sin(b) * x + std::cos(b) * y;
        x = nx;
      }
    }
    // Translation follows the turns and comes before the projection, so it changes the depth; the
    // position is added after the projection and is not scaled by it.
    x += t.translate_x / 65536.0;
    y += t.translate_y / 65536.0;
    z += t.translate_z / 65536.0;
    const double d = t.distance;
    double f = 1.0;
    // Both branches meet at 1 for z = 0. With d = 400, z = 400 gives 0.5 and z = -400 gives 2. A
    // positive distance keeps f positive; a negative one can make it zero, negative or infinite,
    // which Drawable then rejects.
    if (z != 0 && d != 0) f = z > 0 ? d / (d + z) : (d - z) / d;
    QuadCorner& c = quad->corner[i];
    c.x = static_cast<float>(f * x + t.position_x / 65536.0);
    c.y = static_cast<float>(f * y + t.position_y / 65536.0);
    c.w = static_cast<float>(f);
    // Dividing by w restores the source column: column 99 at f = 0.5 is stored as 49.5, and 49.5 /
    // 0.5 = 99.
    c.uw = static_cast<float>(us[i] * f);
    c.vw = static_cast<float>(vs[i] * f);
  }
}

std::uint32_t BuildQuadSpans(std::vector<QuadSpan>* table, std::int32_t* first, PixelRect* bounds,
                             const Quad& quad, std::uint32_t height) {
  const QuadCorner* c = quad.corner;
  for (int i = 0; i < 4; ++i) {
    if (!Drawable(c[i])) return 0;
  }
  float snapped_y[4];
  float snapped_x[4];
  int top = 0;
  for (int i = 0; i < 4; ++i) {
    snapped_x[i] = SnapFloat(c[i].x);
    snapped_y[i] = SnapFloat(c[i].y);
    // The strict comparison keeps the lowest index when corners share the top line.
    if (snapped_y[i] < snapped_y[top]) top = i;
  }
  const float ymin = *std::min_element(snapped_y, snapped_y + 4);
  const float ymax = *std::max_element(snapped_y, snapped_y + 4);
  const float xmin = *std::min_element(snapped_x, snapped_x + 4);
  const float xmax = *std::max_element(snapped_x, snapped_x + 4);
  if (ymin == ymax || xmin == xmax) return 0;
  const std::int64_t first_raw = FloorToInt32(ymin);
  const std::int64_t last = CeilToInt32(ymax);
  if (last < 0) return 0;
  const std::int64_t bounds_left = FloorToInt32(xmin);
  const std::int64_t bounds_right = CeilToInt32(xmax);

  const std::int64_t start = std::max<std::int64_t>(first_raw, 0);
  const std::int64_t count =
      std::max<std::int64_t>(std::min<std::int64_t>(last, std::int64_t{height} - 1) - start + 1, 0);
  try {
    table->assign(static_cast<std::size_t>(count), QuadSpan{});
  } catch (const std::bad_alloc&) {
    return 0;
  }
  *first = static_cast<std::int32_t>(start);

  Walker a{top, 1, StateOf(c[top]), {}};
  Walker b{top, -1, StateOf(c[top]), {}};
  EdgeState gradient;  // per column, kept from the last line that set it
  std::int64_t previous_start = INT32_MAX;
  std::int64_t previous_end = INT32_MIN;
  for (std::int64_t y = start; y <= last && y < height; ++y) {
    QuadSpan& span = (*table)[static_cast<std::size_t>(y - start)];
    const bool first_line = y == first_raw;
    for (Walker* walker : {&a, &b}) {
      // No corner is entered on the last line; the walkers only carry on along their present
      // slopes.
      if (c[walker->corner].y < y + 1.0 && y < last) walker->Enter(quad, y, first_line);
    }
    EdgeState l = a.state;
    EdgeState r = b.state;
    // A sharp apex: both edges start at one point, so the line takes its span from the next
    // ordinate.
    if (first_line && l.x == r.x) {
      // With the apex at x = 10 and slopes of -2 and 3, the span runs from 8 to 13. The
      // perspective values move along the gradient by the same distances, so they still belong to
      // this line.
      const double a1 = l.x + a.slopes.x;
      const double b1 = r.x + b.slopes.x;
      const double width1 = b1 - a1;
      if (width1 != 0) {
        const EdgeState g{0, ((b.state.w + b.slopes.w) - (a.state.w + a.slopes.w)) / width1,
                          ((b.state.uw + b.slopes.uw) - (a.state.uw + a.slopes.uw)) / width1,
                          ((b.state.vw + b.slopes.vw) - (a.state.vw + a.slopes.vw)) / width1};
        l = {a1, l.w + g.w * a.slopes.x, l.uw + g.uw * a.slopes.x, l.vw + g.vw * a.slopes.x};
        r = {b1, r.w + g.w * b.slopes.x, r.uw + g.uw * b.slopes.x, r.vw + g.vw * b.slopes.x};
      }
    }
    // Either walker may be on the left. Only the copies are swapped, so the walkers keep their own
    // edges.
    if (l.x > r.x) std::swap(l, r);
    const double width = r.x - l.x;
    if (width <= 0) {
      span = {INT32_MAX, INT32_MIN, 0, 0, 0, 0, 0, 0};
    } else {
      // A line narrower than two columns reuses the last gradient, since dividing by a tiny width
      // would blow up the steps.
      if (first_line || width >= 2.0) {
        gradient = {0, (r.w - l.w) / width, (r.uw - l.uw) / width, (r.vw - l.vw) / width};
      }
      const double snapped_left = Snap(l.x);
      const std::int64_t xs = FloorToInt32(snapped_left);
      const std::int64_t xe = CeilToInt32(Snap(r.x));
      std::int64_t xs2 = xs;
      std::int64_t xe2 = xe;
      if (y < last) {
        const double na = a.state.x + a.slopes.x;
        const double nb = b.state.x + b.slopes.x;
        const double low = std::min(na, nb);
        const double high = std::max(na, nb);
        if (high - low > 0) {
          xs2 = FloorToInt32(Snap(low));
          xe2 = CeilToInt32(Snap(high));
        }
      }
      // Widens the span to the columns the edges cross between the previous and the next ordinate,
      // within the quad's bounds. With previous_start = 50, xs = 40 and xs2 = 30, left is 30.
      const std::int64_t left = std::max(bounds_left, std::min({previous_start, xs, xs2}));
      const std::int64_t right = std::min(bounds_right, std::max({previous_end, xe, xe2}));
      // The unwidened columns are kept, so widening does not build up from line to line.
      previous_start = xs;
      previous_end = xe;
      // The span values must belong to column left, not to the edge: an edge at 40 and a left of
      // 30 take them back by 10 column steps.
      const double shift = snapped_left - static_cast<double>(left);
      span = {Clamp32(left),
              Clamp32(right),
              static_cast<float>(l.w - shift * gradient.w),
              static_cast<float>(l.uw - shift * gradient.uw),
              static_cast<float>(l.vw - shift * gradient.vw),
              static_cast<float>(gradient.w),
              static_cast<float>(gradient.uw),
              static_cast<float>(gradient.vw)};
    }
    a.state += a.slopes;
    b.state += b.slopes;
  }
  if (bounds != nullptr) {
    *bounds = {Clamp32(bounds_left), Clamp32(first_raw), Clamp32(bounds_right), Clamp32(last)};
  }
  return 1;
}

}  // namespace kve
