// The floor for the directory dialog's file list: a bare Win32 program
// (nothing of ours) that lists a folder's files in a virtual list view with
// plain calls: read the folder, sort the names as the shell does, set the
// count, answer the rows in view (name, size, type once per extension, time)
// and paint once.
// Usage: FloorFileList <folder> <result file>; the result file gets
// "list <seconds>" and "rows <count>".
#include "platform/rtl/Win.h"
#include "bench/Floor.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Times how long an owner-data list view takes to go from a folder path to its first painted rows.
// wmain fills Files once, sorts it and gives the list just the count; the list then asks FrameProc
// for each cell through WM_NOTIFY, and Cell builds the text from Files and the Types cache. Files
// must be complete and sorted before the count is set, because row numbers index straight into it.
struct TFile {
  std::wstring Name;
  uint64_t Size;
  FILETIME Modified;
};
std::vector<TFile> Files;
// Extension and type name pairs, filled by Cell on first use, so that rows sharing an extension
// cost one shell query.
std::vector<std::pair<std::wstring, std::wstring>> Types;

std::wstring Cell(const TFile& F, int Column) {
  wchar_t text[64];
  switch (Column) {
    case 0: return F.Name;
    // Rounds up to whole KB: 1 byte gives 1 KB, 1025 bytes give 2 KB, an empty file 0 KB.
    case 1: return std::to_wstring((F.Size + 1023) / 1024) + L" KB";
    case 2: {
      // The last dot counts, so "a.tar.gz" looks up ".gz"; a name without a dot uses the empty
      // extension, which gets a cache entry too.
      const size_t dot = F.Name.rfind(L'.');
      const std::wstring ext = dot == std::wstring::npos ? L"" : F.Name.substr(dot);
      for (const auto& [e, t] : Types)
        if (lstrcmpiW(e.c_str(), ext.c_str()) == 0) return t;
      SHFILEINFOW info{};
      // With SHGFI_USEFILEATTRIBUTES the shell goes by the name and attributes alone, so the
      // made-up file "x.ext" need not exist.
      SHGetFileInfoW((L"x" + ext).c_str(), FILE_ATTRIBUTE_NORMAL, &info, sizeof info,
                     SHGFI_USEFILEATTRIBUTES | SHGFI_TYPENAME);
      Types.emplace_back(ext, info.szTypeName);
      return info.szTypeName;
    }
    default: {
      FILETIME local;
      SYSTEMTIME st;
      FileTimeToLocalFileTime(&F.Modified, &local);
      FileTimeToSystemTime(&local, &st);
      swprintf(text, 64, L"%04u-%02u-%02u %02u:%02u", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute);
      return text;
    }
  }
}

LRESULT CALLBACK FrameProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L) {
  if (Msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(L)->code == LVN_GETDISPINFOW) {
    LVITEMW& it = reinterpret_cast<NMLVDISPINFOW*>(L)->item;
    // The row is checked against Files before indexing, and lstrcpynW cuts the text to the list's
    // buffer, terminator included.
    if ((it.mask & LVIF_TEXT) && it.iItem >= 0 && it.iItem < static_cast<int>(Files.size()))
      lstrcpynW(it.pszText, Cell(Files[it.iItem], it.iSubItem).c_str(), it.cchTextMax);
    return 0;
  }
  return DefWindowProcW(Wnd, Msg, W, L);
}

}  // namespace

int wmain(int Argc, wchar_t** Argv) {
  if (Argc < 3) return 2;
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&icc);
  HINSTANCE inst = GetModuleHandleW(nullptr);
  HWND frame = MakeFloorFrame(FrameProc, L"Files", 600, 400);
  HWND list = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA,
                              0, 0, 580, 360, frame, nullptr, inst, nullptr);
  const wchar_t* columns[] = {L"Name", L"Size", L"Type", L"Modified"};
  for (int i = 0; i < 4; ++i) {
    LVCOLUMNW c{};
    c.mask = LVCF_TEXT | LVCF_WIDTH;
    c.pszText = const_cast<wchar_t*>(columns[i]);
    c.cx = 140;
    SendMessageW(list, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&c));
  }
  ShowWindow(frame, SW_SHOW);
  UpdateWindow(frame);

  const double start = FloorSeconds();
  WIN32_FIND_DATAW fd;
  const std::wstring mask = std::wstring(Argv[1]) + L"\\*";
  HANDLE find = FindFirstFileExW(mask.c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr, 0);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      // In a do-while, continue jumps to the FindNextFileW test, so skipped entries still advance
      // the search. The "." and ".." entries fall out here as directories.
      if (fd.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN)) continue;
      // The high half is widened before the shift; high 1 and low 5 give 4294967301.
      Files.push_back({fd.cFileName, (static_cast<uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow,
                       fd.ftLastWriteTime});
    } while (FindNextFileW(find, &fd));
    FindClose(find);
  }
  std::sort(Files.begin(), Files.end(), [](const TFile& A, const TFile& B) {
    // Names that differ in case alone compare as equal, so neither sorts before the other, as
    // std::sort requires.
    return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, A.Name.c_str(), -1, B.Name.c_str(), -1) ==
           CSTR_LESS_THAN;
  });
  SendMessageW(list, LVM_SETITEMCOUNT, Files.size(), 0);
  // Paints at once, without a message loop; the list's requests for cell text are therefore inside
  // the measured time.
  UpdateWindow(list);
  const double listed = FloorSeconds() - start;
  DestroyWindow(frame);

  FILE* out = _wfopen(Argv[2], L"w");
  if (!out) return 1;
  std::fprintf(out, "list %.6f\nrows %d\n", listed, static_cast<int>(Files.size()));
  std::fclose(out);
  return 0;
}
