// Directory watch under load: bursts of file creations made by another
// thread while the window thread pumps, the notifications delivered versus
// the overflows reported, and the delay from a creation to its event.
#include "bench/BenchSupport.h"
#include "watchdog/DirectoryWatch.h"
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

// Waits at most about a millisecond, or until a message arrives, then empties the queue. The short
// limit lets callers recheck their own conditions while nothing comes.
void Pump() {
  MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

// The process ID and the name keep simultaneous runs and the separate measurements out of each
// other's folders. The temp path already ends in a backslash.
std::wstring TempFolder(const std::wstring& Name) {
  wchar_t buf[MAX_PATH + 1];
  GetTempPathW(MAX_PATH + 1, buf);
  std::wstring folder = std::wstring(buf) + L"dirwatch-bench-" + std::to_wstring(GetCurrentProcessId()) + L"-" + Name;
  CreateDirectoryW(folder.c_str(), nullptr);
  return folder;
}

// Deletes only the files directly inside; the folder itself goes only if that leaves it empty.
void RemoveFolder(const std::wstring& Folder) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((Folder + L"\\*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileW((Folder + L"\\" + fd.cFileName).c_str());
    } while (FindNextFileW(h, &fd));
    FindClose(h);
  }
  RemoveDirectoryW(Folder.c_str());
}

// The number starts at the second character, where Burst's handler parses it back: 123 gives
// f000123.dat.
std::wstring FileName(int I) {
  wchar_t buf[32];
  swprintf(buf, 32, L"f%06d.dat", I);
  return buf;
}

// Takes the nearest rank without interpolating: of 20 values, P 0.5 gives index 9.5 + 0.5 = 10,
// the eleventh smallest. V is a copy, so the caller's order stays; an empty list gives 0.
double Percentile(std::vector<double> V, double P) {
  if (V.empty()) return 0;
  std::sort(V.begin(), V.end());
  return V[std::min(V.size() - 1, static_cast<size_t>(P * static_cast<double>(V.size() - 1) + 0.5))];
}

void Burst(int Count, int BufferSize) {
  std::wstring folder = TempFolder(std::to_wstring(Count) + L"-" + std::to_wstring(BufferSize));
  // Indexed by file number, with 0 meaning not yet. The creator thread writes created, which is
  // read only after the join; the handlers write arrived and the counters without a lock, so they
  // must run on the pumping thread.
  std::vector<double> created(Count, 0), arrived(Count, 0);
  int added = 0, messages = 0, overflows = 0, otherErrors = 0;
  double lastEvent = 0;
  TDirectoryWatch watch(1);
  watch.BufferSize = BufferSize;
  watch.SetDirectory(folder);
  watch.OnNotify = [&](TDirectoryWatch*, int, TWatchAction Action, const std::wstring& Name) {
    double now = Seconds();
    ++messages;
    lastEvent = now;
    // Other actions count as messages and put off the end of the wait, but only additions are
    // matched to files.
    if (Action != waAdded || Name.size() < 2) return;
    int i = _wtoi(Name.c_str() + 1);
    // Only the first event of a file counts, so a repeated one changes neither its delay nor the
    // share delivered.
    if (i >= 0 && i < Count && arrived[i] == 0) {
      arrived[i] = now;
      ++added;
    }
  };
  watch.OnError = [&](TDirectoryWatch*, int Code, const std::wstring&) {
    lastEvent = Seconds();
    // Windows uses this code when there were more changes than it could list, so the names of
    // those changes are lost.
    if (Code == ERROR_NOTIFY_ENUM_DIR)
      ++overflows;
    else
      ++otherErrors;
  };
  watch.Start();

  std::atomic<bool> done{false};
  double burstStart = Seconds(), burstEnd = 0;
  std::thread creator([&] {
    for (int i = 0; i < Count; ++i) {
      // Taken before the call, so a delay includes the creation itself.
      created[i] = Seconds();
      HANDLE h = CreateFileW((folder + L"\\" + FileName(i)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    // Set before done: the waiting loop looks at burstEnd only once it has seen done, which makes
    // this plain double readable there.
    burstEnd = Seconds();
    done = true;
  });
  // Pump until the burst is over and nothing has come for a second.
  while (!done || (added < Count && Seconds() - std::max(lastEvent, burstEnd) < 1.0)) Pump();
  creator.join();
  double t0 = Seconds();
  watch.Stop();
  double stopMs = (Seconds() - t0) * 1000;

  // Files without an event are left out, so losses show in the percentage of added events and not
  // in the delays.
  std::vector<double> delays;
  for (int i = 0; i < Count; ++i)
    if (arrived[i] > 0) delays.push_back((arrived[i] - created[i]) * 1000);
  std::printf("burst %6d files, buffer %3d records: created in %7.1f ms; added events %6d (%5.1f%%), "
              "all events %6d, overflows %4d, other errors %d\n",
              Count, BufferSize, (burstEnd - burstStart) * 1000, added, 100.0 * added / Count, messages, overflows,
              otherErrors);
  std::printf("    delay to event: median %7.1f ms, 99th %7.1f ms, max %7.1f ms; last event %7.1f ms after the "
              "burst; stop %5.1f ms\n",
              Percentile(delays, 0.5), Percentile(delays, 0.99), Percentile(delays, 1.0),
              lastEvent > burstEnd ? (lastEvent - burstEnd) * 1000 : 0.0, stopMs);
  RemoveFolder(folder);
}

void SingleChanges(int Count) {
  std::wstring folder = TempFolder(L"single");
  double arrived = 0;
  TDirectoryWatch watch(1);
  watch.SetDirectory(folder);
  watch.OnNotify = [&](TDirectoryWatch*, int, TWatchAction Action, const std::wstring&) {
    // Keeps the first addition only; the loop below sets arrived back to 0 for each file.
    if (Action == waAdded && arrived == 0) arrived = Seconds();
  };
  watch.Start();
  std::vector<double> delays;
  for (int i = 0; i < Count; ++i) {
    // Also lets late events of the previous file drain before arrived is reset, so they aren't
    // taken for the next one.
    for (int k = 0; k < 20; ++k) Pump();  // quiet before each change
    arrived = 0;
    double t = Seconds();
    // The loop after this gives up after 5 seconds; such a file is missing from the reported count
    // and adds no delay.
    HANDLE h = CreateFileW((folder + L"\\" + FileName(i)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    while (arrived == 0 && Seconds() - t < 5) Pump();
    if (arrived > 0) delays.push_back((arrived - t) * 1000);
  }
  watch.Stop();
  std::printf("single creations: %zu of %d reported, delay median %.2f ms, max %.2f ms\n", delays.size(), Count,
              Percentile(delays, 0.5), Percentile(delays, 1.0));

  // Stopping while the request is pending (nothing changes in the folder).
  std::vector<double> stops;
  // The same watch is started again each time; the few pumps give its request time to become
  // pending before the stop is timed.
  for (int i = 0; i < 20; ++i) {
    watch.Start();
    for (int k = 0; k < 5; ++k) Pump();
    double t = Seconds();
    watch.Stop();
    stops.push_back((Seconds() - t) * 1000);
  }
  std::printf("stop with a pending request: median %.2f ms, max %.2f ms (20 stops)\n", Percentile(stops, 0.5),
              Percentile(stops, 1.0));
  RemoveFolder(folder);
}

}  // namespace

int main() {
  SingleChanges(50);
  // Every count runs with a large and a small buffer, so the two overflow counts can be compared
  // for the same load.
  for (int count : {1000, 10000}) {
    Burst(count, 32);
    Burst(count, 1);
  }
  return 0;
}
