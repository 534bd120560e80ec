// Rounding to whole numbers without the maths library, which the program would otherwise link
// and map for these two calls alone. Same results as std::round and std::floor for every
// double, -0.0, infinities and NaN included.
#pragma once

#include <cmath>
#include <cstdint>

namespace quorvale {

// From 2^52 on every double is whole already.
inline constexpr double FirstWholeOnly = 4503599627370496.0;

// To the nearest whole number, halves away from zero.
inline double RoundHalfAway(double x) {
  if (!(std::fabs(x) < FirstWholeOnly)) return x;
  double whole = static_cast<double>(static_cast<int64_t>(x));      // towards zero
  if (std::fabs(x - whole) >= 0.5) whole += std::copysign(1.0, x);  // x - whole is exact here
  return std::copysign(whole, x);
}

// To the largest whole number not above x.
inline double FloorWhole(double x) {
  if (!(std::fabs(x) < FirstWholeOnly)) return x;
  double whole = static_cast<double>(static_cast<int64_t>(x));
  if (whole > x) whole -= 1.0;
  return std::copysign(whole, x);
}

}  // namespace quorvale
