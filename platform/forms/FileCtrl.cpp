/*
 * Shortens a path for display by replacing leading folders with "..." until its text, measured in
 * the given font, fits a pixel width. The file name itself is never cut, so the result can still
 * be wider than the limit.
 */
#include "platform/forms/FileCtrl.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Drops the first folder of Dir ("\a\b\" gives "\...\b\"; a lone folder goes).
void CutFirstDirectory(std::wstring& Dir) {
  const bool root = !Dir.empty() && Dir[0] == L'\\';
  if (root) Dir.erase(0, 1);
  // An earlier "..." is dropped first, so repeated cuts don't pile up.
  if (Dir.compare(0, 4, L"...\\") == 0) Dir.erase(0, 4);
  const size_t p = Dir.find(L'\\');
  Dir = p == std::wstring::npos ? std::wstring() : L"...\\" + Dir.substr(p + 1);
  if (root) Dir.insert(0, 1, L'\\');
}

}  // namespace

std::wstring MinimizeName(const std::wstring& FileName, TCanvas& Canvas, int MaxLen) {
  std::wstring result = FileName;
  std::wstring dir = ExtractFilePath(FileName);
  const std::wstring name = ExtractFileName(FileName);
  std::wstring drive;
  if (dir.size() >= 2 && dir[1] == L':') {
    drive = dir.substr(0, 2);
    dir.erase(0, 2);
  }
  // "C:\a\b\c.txt" shrinks to "C:\...\b\c.txt", "C:\...\c.txt", "...\c.txt" and "c.txt", stopping
  // at the first that fits.
  while ((!dir.empty() || !drive.empty()) && Canvas.TextWidth(result) > MaxLen) {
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

std::wstring MinimizeName(const std::wstring& FileName, const TFont& Font, int MaxLen) {
  TMeasureCanvas c;
  c.Font = Font;
  return MinimizeName(FileName, c, MaxLen);
}
