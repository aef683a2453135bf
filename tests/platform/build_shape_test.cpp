// The build's promises that later code relies on.
#include <gtest/gtest.h>

#include <cfloat>

namespace {

// Several image and numeric routines must give bit-exact results; fused multiply-add would
// change them. With -ffp-contract=off a*b+c rounds twice.
TEST(BuildShape, FloatingPointIsNotContracted) {
  volatile double a = 1.0 + DBL_EPSILON;
  volatile double b = 1.0 - DBL_EPSILON;
  volatile double c = -1.0;
  double product_then_sum = a * b + c;
  EXPECT_EQ(product_then_sum, 0.0);
}

}  // namespace
