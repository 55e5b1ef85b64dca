// The floor for the watchdog's copies: a bare Win32 program (nothing of
// ours) doing the watchdog's job for every file of a folder with plain
// calls. Each file is copied with its time stamps; a file whose copy exists
// is written to the copy's name + ".tmp" first, and only then are its older
// versions moved up (".bak-1" the newest, at most Retain of them) and the
// temporary file renamed into place. The destination folder is listed once,
// so no name is looked up that is known not to exist.
//
// Usage: WatchdogFloor <source folder> <destination folder> <retain> <result file>
// The result file gets "<files> <seconds> <failures>".
#include "platform/rtl/Win.h"
#include <cstdio>
#include <cwctype>
#include <set>
#include <string>
#include <vector>

namespace {

std::wstring Folded(std::wstring S) {
  for (wchar_t& c : S) c = static_cast<wchar_t>(towlower(c));
  return S;
}

std::vector<std::wstring> List(const std::wstring& Dir) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  const HANDLE h =
      FindFirstFileExW((Dir + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 2);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
  } while (FindNextFileW(h, &found));
  FindClose(h);
  return names;
}

// "report.txt" with 1 gives "report.bak-1.txt".
std::wstring Version(const std::wstring& Name, int N) {
  const size_t dot = Name.rfind(L'.');
  const std::wstring suffix = L".bak-" + std::to_wstring(N);
  return dot == std::wstring::npos ? Name + suffix : Name.substr(0, dot) + suffix + Name.substr(dot);
}

// Copies the data and the last write time; false on any failure.
bool CopyData(const std::wstring& Source, const std::wstring& Dest, std::vector<char>& Buffer) {
  const HANDLE in = CreateFileW(Source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (in == INVALID_HANDLE_VALUE) return false;
  const HANDLE out = CreateFileW(Dest.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  bool ok = out != INVALID_HANDLE_VALUE;
  for (DWORD got = 1; ok && got > 0;) {
    DWORD written = 0;
    ok = ReadFile(in, Buffer.data(), static_cast<DWORD>(Buffer.size()), &got, nullptr) &&
         (got == 0 || (WriteFile(out, Buffer.data(), got, &written, nullptr) && written == got));
  }
  FILETIME write;
  if (ok) ok = GetFileTime(in, nullptr, nullptr, &write) && SetFileTime(out, nullptr, nullptr, &write);
  if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
  CloseHandle(in);
  return ok;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: WatchdogFloor <source> <destination> <retain> <result file>\n");
    return 2;
  }
  const std::wstring src = argv[1], dest = argv[2];
  const int retain = _wtoi(argv[3]);
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);

  const std::vector<std::wstring> files = List(src);
  std::set<std::wstring> present;
  for (const std::wstring& name : List(dest)) present.insert(Folded(name));
  const auto exists = [&](const std::wstring& Name) { return present.count(Folded(Name)) > 0; };
  const auto move = [&](const std::wstring& From, const std::wstring& To) {
    if (!MoveFileExW((dest + L"\\" + From).c_str(), (dest + L"\\" + To).c_str(), MOVEFILE_REPLACE_EXISTING))
      return false;
    present.erase(Folded(From));
    present.insert(Folded(To));
    return true;
  };
  std::vector<char> buffer(0x80000);
  int failures = 0;
  for (const std::wstring& name : files) {
    const std::wstring source = src + L"\\" + name;
    if (!exists(name)) {
      if (CopyData(source, dest + L"\\" + name, buffer)) present.insert(Folded(name));
      else ++failures;
      continue;
    }
    const std::wstring temp = name + L".tmp";
    bool ok = CopyData(source, dest + L"\\" + temp, buffer);
    if (ok) present.insert(Folded(temp));
    for (int n = retain; ok && n >= 2; --n)
      if (exists(Version(name, n - 1))) ok = move(Version(name, n - 1), Version(name, n));
    if (ok && retain > 0) ok = move(name, Version(name, 1));
    // Without versions the temporary file simply replaces the copy.
    if (ok) ok = move(temp, name);
    if (!ok) ++failures;
  }

  QueryPerformanceCounter(&end);
  const double seconds = static_cast<double>(end.QuadPart - start.QuadPart) / frequency.QuadPart;
  FILE* result = _wfopen(argv[4], L"w");
  if (!result) return 1;
  std::fprintf(result, "%zu %.6f %d\n", files.size(), seconds, failures);
  std::fclose(result);
  return failures ? 1 : 0;
}
