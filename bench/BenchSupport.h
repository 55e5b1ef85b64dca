// Helpers shared by the benchmarks.
#pragma once
#include "platform/rtl/Win.h"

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
