// The arithmetic of the benchmarks' figures.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

inline double Millis(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// The p-th fraction (0.5 the median, 0.99 the 99th percentile) of the
// values, the nearest of them; 0 for none.
inline double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5))];
}
