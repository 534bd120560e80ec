#include "core/Rounding.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace quorvale {
namespace {

// Equal to the last bit: the sign of a zero and NaN count.
bool Same(double a, double b) {
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b) ||
         (std::isnan(a) && std::isnan(b));
}

TEST(Rounding, AgreesWithTheMathsLibraryToTheBit) {
  constexpr double Inf = std::numeric_limits<double>::infinity();
  const double cases[] = {0.0,
                          -0.0,
                          0.3,
                          -0.3,
                          0.5,
                          -0.5,
                          0.49999999999999994,
                          -0.49999999999999994,
                          1.5,
                          -1.5,
                          2.5,
                          -2.5,
                          2.4999999999999996,
                          8640000.0,
                          8639999.5,
                          1028.9999999999998,
                          -1e-300,
                          4503599627370495.5,
                          -4503599627370495.5,
                          4503599627370496.0,
                          9007199254740993.0,
                          1e300,
                          -1e300,
                          Inf,
                          -Inf,
                          std::nan("")};
  for (double x : cases) {
    EXPECT_TRUE(Same(RoundHalfAway(x), std::round(x))) << x;
    EXPECT_TRUE(Same(FloorWhole(x), std::floor(x))) << x;
  }
  // And a sweep over the hundredths of two days, both signs, as the time base uses them: near
  // whole numbers, and halves.
  for (long h = -17280000; h <= 17280000; h += 997) {
    const double seconds = static_cast<double>(h) / 100.0;
    for (double x : {seconds * 100.0, seconds * 100.0 + 0.5})
      ASSERT_TRUE(Same(RoundHalfAway(x), std::round(x))) << x;
    ASSERT_TRUE(Same(FloorWhole(seconds), std::floor(seconds))) << seconds;
  }
}

}  // namespace
}  // namespace quorvale
