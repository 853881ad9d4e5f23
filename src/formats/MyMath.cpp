/*
 * Forms forward differences through one shared template that applies a given operation to each
 * difference.
 */
#include "formats/MyMath.h"

#include <cmath>
#include <cstddef>

namespace paxu {

template <class Op>
std::vector<double> MyMath::forwardDifferences(const std::vector<double>& a, Op op) {
  std::size_t n = a.size();
  std::vector<double> d(n > 2 ? n - 1 : 1, 0.0);
  // {5, 7, 4, 9} gives {0, -3, 5}; i + 1 < n cannot wrap when n is 0.
  for (std::size_t i = 1; i + 1 < n; ++i) d[i] = op(a[i + 1] - a[i]);
  return d;
}

std::vector<double> MyMath::diffWave1(const std::vector<double>& a) {
  return forwardDifferences(a, [](double v) { return v; });
}

std::vector<double> MyMath::diffWave2(const std::vector<double>& a) {
  return forwardDifferences(a, [](double v) { return std::abs(v); });
}

}  // namespace paxu
