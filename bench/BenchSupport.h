// Helpers shared by the benchmarks.
//
// Rows: every figure a benchmark reports is one row of the same format:
// ours, the floor (a bare Win32 program or routine doing the same work with
// plain calls under the same Wine) and the native peer (the host's own tool
// for it), each the median of rounds that alternate ours, floor, peer, ours,
// ..., so that a change of load falls on all three; with the time ratios of
// ours to the floor and to the peer, and the machine's 1-minute load average
// when the row's rounds began and ended. Alternate runs the rounds,
// PrintRowHeader and PrintRow print them.
#pragma once
#include "platform/rtl/Win.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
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

// The machine's 1-minute load average (Linux's /proc/loadavg through Wine's
// drive Z:); -1 when it cannot be read.
inline double LoadAverage() {
  HANDLE h = CreateFileW(L"Z:\\proc\\loadavg", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return -1;
  char text[128] = {};
  DWORD n = 0;
  const BOOL ok = ReadFile(h, text, sizeof text - 1, &n, nullptr);
  CloseHandle(h);
  return ok && n > 0 ? std::atof(text) : -1;
}

// The median; 0 for no figures.
inline double Median(std::vector<double> V) {
  if (V.empty()) return 0;
  std::sort(V.begin(), V.end());
  const size_t n = V.size();
  return n % 2 ? V[n / 2] : (V[n / 2 - 1] + V[n / 2]) / 2;
}

// The figures of alternated rounds: seconds of each step per counted round.
struct TAlternation {
  std::vector<std::vector<double>> Figures;  // per step
  std::vector<int> Failures;                 // per step
  double LoadStart = -1, LoadEnd = -1;
};

// Runs Rounds rounds of every step in turn (each returns its seconds, or a
// negative figure when it failed; an empty step is left out), after
// WarmRounds rounds that are not counted. With Rotate each round begins one
// step later than the last (a step that pays for what the step before it
// left, in the cache or in memory, pays in turn).
inline TAlternation Alternate(int Rounds, const std::vector<std::function<double()>>& Steps, int WarmRounds = 0,
                              bool Rotate = false) {
  TAlternation a;
  a.Figures.resize(Steps.size());
  a.Failures.resize(Steps.size());
  a.LoadStart = LoadAverage();
  for (int round = -WarmRounds; round < Rounds; ++round)
    for (size_t k = 0; k < Steps.size(); ++k) {
      const size_t i = Rotate ? (k + static_cast<size_t>(round + WarmRounds)) % Steps.size() : k;
      if (!Steps[i]) continue;
      const double s = Steps[i]();
      if (round < 0) continue;
      if (s < 0)
        ++a.Failures[i];
      else
        a.Figures[i].push_back(s);
    }
  a.LoadEnd = LoadAverage();
  return a;
}

// How a row shows its seconds: as a time (Scale 1000 for ms) or as a rate
// (Work per second, for example MB per second of a copy of Work MB).
struct TBenchUnit {
  const char* Name;
  double Scale;
  bool Rate;
};
constexpr TBenchUnit Milliseconds{"ms", 1000, false};
inline TBenchUnit PerSecond(const char* Name, double Work) { return {Name, Work, true}; }

inline void PrintRowHeader(const char* Title) {
  std::printf("%s\n%-40s %11s %11s %11s %6s %6s %6s %11s\n", Title, "row", "ours", "floor", "peer", "/floor",
              "/peer", "rounds", "load");
}

// One row: medians of the three sides in Unit, then how many times ours takes
// the time of the floor and of the peer (0 where a side has no figure).
inline void PrintRow(const std::string& Name, const std::vector<double>& Ours, const std::vector<double>& Floor,
                     const std::vector<double>& Peer, const TAlternation& Rounds, TBenchUnit Unit,
                     int Failures = 0) {
  auto shown = [&](const std::vector<double>& V) -> std::string {
    if (V.empty()) return "-";
    const double s = Median(V);
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", Unit.Rate ? (s > 0 ? Unit.Scale / s : 0.0) : s * Unit.Scale,
                  Unit.Name);
    return text;
  };
  auto ratio = [&](const std::vector<double>& V) {
    return Ours.empty() || V.empty() || Median(V) <= 0 ? 0.0 : Median(Ours) / Median(V);
  };
  char load[32];
  std::snprintf(load, sizeof load, "%.1f-%.1f", Rounds.LoadStart, Rounds.LoadEnd);
  std::printf("%-40s %11s %11s %11s %6.2f %6.2f %6zu %11s", Name.c_str(), shown(Ours).c_str(), shown(Floor).c_str(),
              shown(Peer).c_str(), ratio(Floor), ratio(Peer), Ours.size(), load);
  if (Failures) std::printf("  (%d failed)", Failures);
  std::printf("\n");
}

// One row of medians already taken: ours, the floor program and the native
// peer side by side, with the load average at the row's start and end.
inline void PrintRow(const char* Name, double Ours, double Floor, double Peer, double LoadStart, double LoadEnd) {
  std::printf("%-44s ours %8.3f s | floor %8.3f s | peer %8.3f s | ours/floor %5.2f | load %.1f -> %.1f\n", Name,
              Ours, Floor, Peer, Floor > 0 ? Ours / Floor : 0.0, LoadStart, LoadEnd);
  std::fflush(stdout);
}
