// Helpers shared by the benchmarks.
#pragma once
#include "platform/rtl/Win.h"

#include <algorithm>
#include <cstdio>
#include <vector>

// Seconds since an arbitrary start, from the performance counter.
inline double Seconds() {
  static const double frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<double>(f.QuadPart);
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) / frequency;
}

#include <algorithm>
#include <cstdio>
#include <vector>

// The median of Values (0 for none; the mean of the middle two for an even count).
inline double MedianOf(std::vector<double> Values) {
  if (Values.empty()) return 0;
  std::sort(Values.begin(), Values.end());
  const size_t n = Values.size();
  return n % 2 ? Values[n / 2] : (Values[n / 2 - 1] + Values[n / 2]) / 2;
}

// The host's load average over the last minute (Wine's Z: is /); -1 when
// it cannot be read.
inline double LoadAverage() {
  double load = -1;
  if (FILE* f = _wfopen(L"Z:\\proc\\loadavg", L"r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = -1;
    std::fclose(f);
  }
  return load;
}
