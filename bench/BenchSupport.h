// Helpers shared by the benchmarks.
#pragma once
#include "platform/rtl/Win.h"

#include <algorithm>
#include <cstdio>
#include <functional>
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
// Runs the steps in alternated rounds (ours, floor, peer, ours, ...); each
// step measures itself and returns seconds. The medians per step.
inline std::vector<double> AlternatedMedians(int Rounds, const std::vector<std::function<double()>>& Steps) {
  std::vector<std::vector<double>> times(Steps.size());
  for (int r = 0; r < Rounds; ++r)
    for (size_t s = 0; s < Steps.size(); ++s) times[s].push_back(Steps[s]());
  std::vector<double> medians;
  for (const auto& t : times) medians.push_back(MedianOf(t));
  return medians;
}

// One row: ours, the floor program and the native peer side by side, with
// the load average at the row's start and end.
inline void PrintRow(const char* Name, double Ours, double Floor, double Peer, double LoadStart, double LoadEnd) {
  std::printf("%-44s ours %8.3f s | floor %8.3f s | peer %8.3f s | ours/floor %5.2f | load %.1f -> %.1f\n", Name,
              Ours, Floor, Peer, Floor > 0 ? Ours / Floor : 0.0, LoadStart, LoadEnd);
  std::fflush(stdout);
}
