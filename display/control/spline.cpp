/*
 * Stores the points as three parallel coordinate lists and evaluates each coordinate by itself.
 * Evaluate answers the end, single-point and two-point cases directly; from three points on it has
 * Fit prepare the coefficients, and Along picks the cubic piece for the time. One flag, fitted_,
 * stands for all three fits, so whatever changes the points must reset it.
 */
#include "display/control/spline.h"

#include <cmath>

#include "foundation/numeric/rounding.h"

namespace kve {

CSpline::CSpline() { Clear(); }

void CSpline::Clear() {
  x_.clear();
  y_.clear();
  z_.clear();
  duration_ = 0;
  fitted_ = 0;
}

bool CSpline::AddPoint(std::int32_t x, std::int32_t y, std::int32_t z) {
  // The limit also keeps Fit inside its fixed arrays, and refusing before the first push keeps the
  // three lists equally long.
  if (x_.size() >= kMaxPoints) return false;
  x_.push_back(x);
  y_.push_back(y);
  z_.push_back(z);
  fitted_ = 0;
  return true;
}

void CSpline::SetDuration(std::uint32_t duration) { duration_ = duration; }

void CSpline::Fit(const std::vector<std::int32_t>& points, Coefficients* out) {
  Coefficients& k = *out;
  const auto n = static_cast<std::int32_t>(points.size()) - 1;
  k.n = n;
  for (std::int32_t i = 0; i <= n; ++i) k.a[i] = points[i];
  // Natural end conditions; the tridiagonal system for unit knot spacing. The sweep's
  // right-hand sides go into d until the back substitution has used them.
  std::array<double, kMaxPoints + 1> mu{};
  k.c[0] = k.c[n] = 0;
  k.d[0] = 0;
  for (std::int32_t i = 1; i < n; ++i) {
    // For the points 0, 10, 0 alpha is -60 and l is 4, so c[1] becomes -15 and the first piece is
    // 15 s - 5 s^3, which reaches 10 at s = 1.
    const double alpha = 3 * (k.a[i - 1] - 2 * k.a[i] + k.a[i + 1]);
    const double l = 4 - mu[i - 1];
    mu[i] = 1 / l;
    k.d[i] = (alpha - k.d[i - 1]) / l;
  }
  for (std::int32_t i = n - 1; i >= 1; --i) k.c[i] = k.d[i] - mu[i] * k.c[i + 1];
  for (std::int32_t j = 0; j < n; ++j) {
    k.d[j] = (k.c[j + 1] - k.c[j]) / 3;
    k.b[j] = (k.a[j + 1] - k.a[j]) - k.c[j] - k.d[j];
  }
  k.b[n] = k.d[n] = 0;
}

std::int32_t CSpline::Along(const Coefficients& k, double position) {
  // With 4 points there are 3 pieces: position 0.5 scales to 1.5, which is piece 1 at s = 0.5.
  const double scaled = position * k.n;
  std::int32_t i = static_cast<std::int32_t>(std::floor(scaled));
  if (i < 0) i = 0;
  if (i > k.n - 1) i = k.n - 1;
  const double s = scaled - i;
  // A cubic may overshoot the range of its points: the result wraps as the coordinates do.
  return TruncateWrapped(((k.d[i] * s + k.c[i]) * s + k.b[i]) * s + k.a[i]);
}

bool CSpline::Evaluate(std::uint32_t t, SplinePoint* out) {
  if (out == nullptr) return false;
  *out = {};
  if (duration_ == 0 || x_.empty()) return false;
  const std::size_t count = x_.size();
  if (t >= duration_ || count == 1) {
    const std::size_t i = t >= duration_ ? count - 1 : 0;
    *out = {x_[i], y_[i], z_[i]};
    return true;
  }
  const double u = static_cast<double>(t) / duration_;
  if (count == 2) {
    auto along = [u](std::int32_t p0, std::int32_t p1) {
      // Unsigned subtraction wraps where a signed one would be undefined, for example from
      // -2000000000 to 2000000000.
      const auto difference = static_cast<std::int32_t>(static_cast<std::uint32_t>(p1) -
                                                        static_cast<std::uint32_t>(p0));
      return static_cast<std::int32_t>(static_cast<std::uint32_t>(p0) +
                                       static_cast<std::uint32_t>(TruncateWrapped(difference * u)));
    };
    *out = {along(x_[0], x_[1]), along(y_[0], y_[1]), along(z_[0], z_[1])};
    return true;
  }
  if (fitted_ == 0) {
    Fit(x_, &fit_x_);
    Fit(y_, &fit_y_);
    Fit(z_, &fit_z_);
    fitted_ = 1;
  }
  *out = {Along(fit_x_, u), Along(fit_y_, u), Along(fit_z_, u)};
  return true;
}

}  // namespace kve
