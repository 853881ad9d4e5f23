#pragma once
// Discrete differences of profiles.
#include <vector>

namespace paxu {

class MyMath {
 public:
  // d[0] = 0 and d[i] = a[i + 1] - a[i] for 1 <= i <= n - 2: n - 1 values, at least one.
  // a[1] - a[0] is never formed. Applied twice it gives the second difference centred on i + 1.
  static std::vector<double> diffWave1(const std::vector<double>& a);
  // diffWave1 with the absolute value of every difference.
  static std::vector<double> diffWave2(const std::vector<double>& a);

 private:
  template <class Op>
  static std::vector<double> forwardDifferences(const std::vector<double>& a, Op op);
};

}  // namespace paxu
