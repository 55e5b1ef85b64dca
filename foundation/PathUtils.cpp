/*
 * Works on Windows paths as text and looks at the disk only to find an existing folder or expand a
 * relative name. The extension functions all rest on one search for the dot, so they agree on what
 * an extension is. Comparisons of whole paths first give both sides a trailing backslash and then
 * compare them ordinally without case, which makes a match end at a folder boundary. The search
 * for an existing folder climbs with ParentFolder and relies on that function returning its input
 * once nothing is left to cut.
 */
#include "platform/rtl/Win.h"
#include "foundation/PathUtils.h"
#include <cstdint>

namespace {

bool SamePathText(std::wstring_view S1, std::wstring_view S2) {
  if (S1.size() != S2.size()) return false;
  // Handled before the call because an empty view may carry a null data pointer; a failed call
  // returns 0, which differs from CSTR_EQUAL and so counts as unequal.
  if (S1.empty()) return true;
  return CompareStringOrdinal(S1.data(), static_cast<int>(S1.size()), S2.data(),
                              static_cast<int>(S2.size()), TRUE) == CSTR_EQUAL;
}

bool FolderExists(const std::wstring& Dir) {
  DWORD a = GetFileAttributesW(Dir.c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing path would pass
  // as a directory.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Position of the last "." of the file-name part, or npos.
size_t ExtensionDot(const std::wstring& FileName) {
  size_t dot = FileName.rfind(L'.');
  if (dot == std::wstring::npos) return dot;
  size_t slash = FileName.rfind(L'\\');
  // A dot before the last backslash belongs to a folder: in "C:\v1.2\readme" the dot is at 5 and
  // the backslash at 7, so there is no extension.
  if (slash != std::wstring::npos && slash > dot) return std::wstring::npos;
  return dot;
}

std::wstring AppendExtension(std::wstring FileName, const std::wstring& Ext) {
  if (!FileName.empty() && FileName.back() == L'.') FileName.pop_back();
  // The only caller, AddExtension, has already turned away an empty Ext.
  if (Ext[0] == L'.') return FileName + Ext;
  return FileName + L"." + Ext;
}

std::wstring WithoutLeadingDot(const std::wstring& Ext) {
  return (!Ext.empty() && Ext[0] == L'.') ? Ext.substr(1) : Ext;
}

// "X:" alone, also behind the long-path prefix "\\?\".
bool IsBareDrive(const std::wstring& Path) {
  std::wstring_view p = Path;
  if (p.size() >= 4 && p.substr(0, 4) == L"\\\\?\\") p.remove_prefix(4);
  return p.size() == 2 && p[1] == L':';
}

// A network path: "\\server\share" or "\\?\UNC\server\share"; device paths
// such as "\\?\C:\" are not.
bool IsNetworkPath(const std::wstring& Path) {
  if (Path.size() < 2 || Path[0] != L'\\' || Path[1] != L'\\') return false;
  if (Path.size() >= 4 && (Path[2] == L'?' || Path[2] == L'.') && Path[3] == L'\\')
    return SamePathText(std::wstring_view(Path).substr(4, 4), L"UNC\\");
  return true;
}

// Bit n of word n / 32 is set for an invalid character n; from 256 on all are valid.
bool InvalidFileNameChar(wchar_t Ch) {
  static const uint32_t kInvalid[8] = {0xFFFFFFFF, 0xD4008404, 0x10000000, 0x10000000, 0, 0, 0, 0};
  // The test against 256 must come first, as it keeps Ch >> 5 within the eight words of the table.
  return Ch < 256 && (kInvalid[Ch >> 5] & (1u << (Ch & 31)));
}

}  // namespace

std::wstring AddPathDelimiter(const std::wstring& Path) {
  if (Path.empty() || Path.back() == L'\\') return Path;
  return Path + L'\\';
}

std::wstring ExtractExtension(const std::wstring& FileName) {
  size_t dot = ExtensionDot(FileName);
  return dot == std::wstring::npos ? std::wstring() : FileName.substr(dot + 1);
}

std::wstring DeleteExtension(const std::wstring& FileName) {
  size_t dot = ExtensionDot(FileName);
  return dot == std::wstring::npos ? FileName : FileName.substr(0, dot);
}

std::wstring ReplaceExtension(const std::wstring& FileName, const std::wstring& Ext) {
  if (FileName.empty()) return {};
  std::wstring e = WithoutLeadingDot(Ext);
  std::wstring s = DeleteExtension(FileName);
  return e.empty() ? s : s + L"." + e;
}

std::wstring AddExtension(const std::wstring& FileName, const std::wstring& Ext, int Mode) {
  if (FileName.empty() || Ext.empty()) return FileName;
  switch (Mode) {
    case 0:
      // The extension is compared without its dot, so "a.TXT" with ".txt" stays as it is, while
      // "a.bak" becomes "a.bak.txt".
      if (SamePathText(ExtractExtension(FileName), WithoutLeadingDot(Ext))) return FileName;
      return AppendExtension(FileName, Ext);
    case 1:
      return ReplaceExtension(FileName, Ext);
    default:
      return AppendExtension(FileName, Ext);
  }
}

std::wstring JoinPath(const std::wstring& Dir, const std::wstring& Name) {
  if (Name.empty()) return Dir;
  if (Dir.empty()) return Name;
  return AddPathDelimiter(Dir) + Name;
}

std::wstring MakeFullFileName(const std::wstring& Dir, const std::wstring& Name,
                              const std::wstring& DefExt) {
  std::wstring ext = WithoutLeadingDot(DefExt);
  std::wstring name = Name;
  // The whole of Name is searched, so a dot in a folder part also keeps DefExt from being added.
  if (name.find(L'.') == std::wstring::npos && !ext.empty()) name += L"." + ext;
  if (name.find(L':') != std::wstring::npos || (!name.empty() && name[0] == L'\\') || Dir.empty())
    return name;
  return AddPathDelimiter(Dir) + name;
}

std::wstring ShortenPath(const std::wstring& Path, int MaxLen) {
  // Signed, because both backward loops below end by reaching -1.
  const long len = static_cast<long>(Path.size());
  if (MaxLen <= 3 || len <= MaxLen) return Path;
  // Zero-based: a is the last backslash that is not the final character.
  long a = len - 2;
  while (a >= 0 && Path[static_cast<size_t>(a)] != L'\\') --a;
  if (a >= 0) {
    const long tail = len - a;  // from the backslash at a to the end
    // Runs from right to left, so the first fit keeps the most leading folders. For
    // "C:\Data\Projects\Report.txt" (27 characters) and MaxLen 24, tail is 11; the backslash at 7
    // gives 8 + 3 + 11 = 22, hence "C:\Data\...\Report.txt".
    for (long c = a - 1; c >= 0; --c) {
      // head = c + 1 characters, up to and including the backslash at c
      if (Path[static_cast<size_t>(c)] == L'\\' && c + 1 + 3 + tail <= MaxLen)
        return Path.substr(0, static_cast<size_t>(c) + 1) + L"..." + Path.substr(static_cast<size_t>(a));
    }
  }
  // Not even the shortest head fits, so only the end is kept: with MaxLen 12 the same path becomes
  // "..." and its last 9 characters, "...eport.txt".
  return L"..." + Path.substr(static_cast<size_t>(len - (MaxLen - 3)));
}

std::wstring ParentFolder(const std::wstring& Path) {
  std::wstring s = Path;
  if (!s.empty() && s.back() == L'\\') s.pop_back();
  size_t p = s.rfind(L'\\');
  if (p == std::wstring::npos || p == 0) return s;
  return s.substr(0, p);
}

bool IsInFolder(const std::wstring& Folder, const std::wstring& Path) {
  if (Folder.empty()) return false;
  // The added backslashes keep "C:\Database" from counting as a part of "C:\Data".
  std::wstring f = AddPathDelimiter(Folder), p = AddPathDelimiter(Path);
  return p.size() >= f.size() && SamePathText(std::wstring_view(p).substr(0, f.size()), f);
}

bool IsSamePath(const std::wstring& Path1, const std::wstring& Path2) {
  if (Path1.empty()) return false;
  return SamePathText(AddPathDelimiter(Path1), AddPathDelimiter(Path2));
}

std::wstring MakeRelativePath(const std::wstring& BaseDir, const std::wstring& Path) {
  if (IsSamePath(BaseDir, Path)) return {};
  // Equal paths must be gone by now: "C:\Data" is one character shorter than its delimited form,
  // and substr would throw std::out_of_range. Here Path is longer than that prefix.
  if (IsInFolder(BaseDir, Path)) return Path.substr(AddPathDelimiter(BaseDir).size());
  return Path;
}

std::wstring MakeAbsolutePath(const std::wstring& BaseDir, const std::wstring& Path) {
  if (IsFullPath(Path)) return Path;
  return AddPathDelimiter(BaseDir) + Path;
}

std::wstring ExpandIfRelative(const std::wstring& FileName) {
  if (IsFullPath(FileName) || FileName.empty()) return FileName;
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetFullPathNameW(FileName.c_str(), static_cast<DWORD>(buf.size()), buf.data(), nullptr);
    if (n == 0) return FileName;
    // On success n is the length without the final null and thus below the buffer size. If the
    // buffer is too small, n is the size needed including the null, so the loop grows it and asks
    // again.
    if (n < buf.size()) {
      buf.resize(n);
      return buf;
    }
    buf.resize(n);
  }
}

std::wstring FindExistingFolder(const std::wstring& Path, const std::wstring& Default) {
  if (!IsFullPath(Path)) return Default;
  if (FolderExists(Path)) return Path;
  // For a missing network path the parents are not tried.
  if (IsNetworkPath(Path)) return Default;
  std::wstring dir = Path;
  for (;;) {
    std::wstring parent = ParentFolder(dir);
    // Ends the climb when ParentFolder has nothing more to cut or only the drive is left. For
    // "D:\A\B\C" the folders "D:\A\B" and "D:\A" are tried, but the root of D: is not offered.
    if (parent == dir || IsBareDrive(parent)) return Default;
    if (FolderExists(parent)) return parent;
    dir = parent;
  }
}

bool IsValidFileName(const std::wstring& Name) {
  // An empty Name passes, since there is no character to reject.
  for (wchar_t ch : Name)
    if (InvalidFileNameChar(ch)) return false;
  return true;
}

std::wstring MakeValidFileName(const std::wstring& Name, wchar_t ReplaceCh) {
  std::wstring s = Name;
  for (wchar_t& ch : s)
    if (InvalidFileNameChar(ch)) ch = ReplaceCh;
  return s;
}

bool IsSubDirName(const std::wstring& Name, std::initializer_list<wchar_t> NotFirst) {
  if (Name == L"." || Name == L"..") return false;
  if (!Name.empty())
    for (wchar_t ch : NotFirst)
      if (Name[0] == ch) return false;
  return true;
}
