#include "platform/rtl/Win.h"
#include "platform/forms/FileCtrl.h"

namespace {

// Replaces the first folder of Dir ("\a\b\" or "...\b\") by "...".
void CutFirstDirectory(std::wstring& Dir) {
  const bool root = !Dir.empty() && Dir[0] == L'\\';
  if (root) Dir.erase(0, 1);
  if (Dir.compare(0, 4, L"...\\") == 0) Dir.erase(0, 4);
  const size_t p = Dir.find(L'\\');
  Dir = p == std::wstring::npos ? std::wstring() : L"...\\" + Dir.substr(p + 1);
  if (root) Dir = L"\\" + Dir;
}

}  // namespace

std::wstring MinimizeName(const std::wstring& FileName, const TFont& Font, int MaxWidth) {
  TMeasureCanvas c;
  c.Font = Font;
  const size_t slash = FileName.find_last_of(L"\\:");
  std::wstring dir = slash == std::wstring::npos ? L"" : FileName.substr(0, slash + 1);
  const std::wstring name = FileName.substr(dir.size());
  std::wstring drive;
  if (dir.size() >= 2 && dir[1] == L':') {
    drive = dir.substr(0, 2);
    dir.erase(0, 2);
  }
  std::wstring result = FileName;
  while ((!dir.empty() || !drive.empty()) && c.TextWidth(result) > MaxWidth) {
    if (dir == L"\\...\\") {
      drive.clear();
      dir = L"...\\";
    } else if (dir.empty()) {
      drive.clear();
    } else {
      CutFirstDirectory(dir);
    }
    result = drive + dir + name;
  }
  return result;
}
