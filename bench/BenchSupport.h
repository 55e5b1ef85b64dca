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

// The median of the figures of alternated rounds.
inline double MedianOf(std::vector<double> Values) {
  if (Values.empty()) return 0;
  std::sort(Values.begin(), Values.end());
  const size_t n = Values.size();
  return n % 2 ? Values[n / 2] : (Values[n / 2 - 1] + Values[n / 2]) / 2;
}

// The host's 1-minute load average (Wine maps / to Z:); -1 when unknown.
inline double LoadAverage() {
  double load = -1;
  if (FILE* f = _wfopen(L"Z:\\proc\\loadavg", L"r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = -1;
    std::fclose(f);
  }
  return load;
}
