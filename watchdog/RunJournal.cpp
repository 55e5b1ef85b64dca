/*
 * Keeps a text file and an in-memory list of finished files in step. Record adds to both, Reported
 * removes from the list alone, and Saved rewrites the file from what the list still holds, or
 * deletes it when nothing is left. These three and SetFileName take FLock, so they may meet on
 * different threads; Read takes no lock and looks only at the file, so it belongs before the first
 * Record.
 */
#include "platform/rtl/Win.h"
#include "watchdog/RunJournal.h"
#include "copyengine/FileUtils.h"
#include "foundation/StringUtils.h"
#include "platform/rtl/StrConv.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include <cstdio>
#include <cstdlib>
#include <algorithm>

namespace {

// The time is padded to 16 hex digits because Read accepts a line only when its first tab is at
// index 16; 0x1da becomes "00000000000001da". A fourth tab appears only with a Copy, which is how
// Read tells the two kinds of line apart.
std::string Line(const TJournalEntry& E) {
  char time[24];
  std::snprintf(time, sizeof time, "%016llx", static_cast<unsigned long long>(E.SourceTime));
  std::string line = std::string(time) + "\t" + WideToUtf8(E.Task) + "\t" + WideToUtf8(E.Dir) + "\t" + WideToUtf8(E.Name);
  if (!E.Copy.empty()) line += "\t" + WideToUtf8(E.Copy);
  return line + "\r\n";
}

bool Same(const TJournalEntry& E, const std::wstring& Task, const std::wstring& Dir, const std::wstring& Name) {
  return SameText(E.Name, Name) && SameText(E.Dir, Dir) && SameText(E.Task, Task);
}

}  // namespace

bool TJournalEntry::InPlace() const { return Copy.empty() || FileExists(MakeLongPath(Copy)); }

uint64_t LastWriteTime(const std::wstring& FileName) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(MakeLongPath(FileName).c_str(), GetFileExInfoStandard, &data)) return 0;
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  // High 1 and low 2 give 0x100000002.
  return static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime;
}

void TRunJournal::SetFileName(const std::wstring& FileName) {
  std::lock_guard<std::mutex> lock(FLock);
  FFile.reset();
  FName = FileName;
}

// The caller must hold FLock: std::mutex is not recursive, so locking again here would hang. A
// failed open leaves FFile empty and is tried again at the next call.
void TRunJournal::Append(const std::string& Bytes) {
  if (!FFile && !FName.empty())
    FFile.reset(CreateFileW(MakeLongPath(FName).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_DELETE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!FFile) return;
  DWORD written = 0;
  WriteFile(FFile.get(), Bytes.data(), static_cast<DWORD>(Bytes.size()), &written, nullptr);
}

void TRunJournal::Record(const TJournalEntry& Entry) {
  std::lock_guard<std::mutex> lock(FLock);
  // List and file change under one lock; a Saved between the two steps would write the entry and
  // Append would then add it twice.
  FUnreported.push_back(Entry);
  Append(Line(Entry));
}

void TRunJournal::Reported(const std::wstring& Task, const std::wstring& Dir, const std::wstring& Name) {
  std::lock_guard<std::mutex> lock(FLock);
  // Only the first match goes, so a name recorded twice needs two reports.
  const auto found = std::find_if(FUnreported.begin(), FUnreported.end(),
                                   [&](const TJournalEntry& E) { return Same(E, Task, Dir, Name); });
  if (found != FUnreported.end()) FUnreported.erase(found);
}

void TRunJournal::Saved() {
  std::lock_guard<std::mutex> lock(FLock);
  if (FName.empty()) return;
  // The handle does not share writing, so the CREATE_ALWAYS open below would fail while it is
  // still open.
  FFile.reset();
  if (FUnreported.empty()) {
    DeleteFileW(MakeLongPath(FName).c_str());
    return;
  }
  std::string bytes;
  for (const TJournalEntry& e : FUnreported) bytes += Line(e);
  FFile.reset(CreateFileW(MakeLongPath(FName).c_str(), FILE_APPEND_DATA | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                          nullptr));
  Append(bytes);
}

std::vector<TJournalEntry> TRunJournal::Read() const {
  std::vector<TJournalEntry> entries;
  if (FName.empty()) return entries;
  std::string bytes;
  try {
    bytes = ReadFileBytes(FName);
  } catch (const std::exception&) {
    return entries;
  }
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) break;  // a line cut by the kill
    std::string line = bytes.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // After a failed find, npos + 1 wraps to 0 and the next search starts at the front again; the
    // checks below reject such a line whatever the later positions are.
    const size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1), t3 = line.find('\t', t2 + 1);
    if (t1 != 16 || t2 == std::string::npos || t3 == std::string::npos) continue;
    TJournalEntry e;
    e.SourceTime = std::strtoull(line.substr(0, 16).c_str(), nullptr, 16);
    e.Task = Utf8ToWide(line.substr(t1 + 1, t2 - t1 - 1));
    e.Dir = Utf8ToWide(line.substr(t2 + 1, t3 - t2 - 1));
    const size_t t4 = line.find('\t', t3 + 1);
    e.Name = Utf8ToWide(line.substr(t3 + 1, t4 == std::string::npos ? std::string::npos : t4 - t3 - 1));
    if (t4 != std::string::npos) e.Copy = Utf8ToWide(line.substr(t4 + 1));
    if (e.SourceTime != 0 && !e.Name.empty()) entries.push_back(std::move(e));
  }
  return entries;
}
