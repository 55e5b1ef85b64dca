// Path and file-name functions.
//
// Paths are Windows paths with the backslash as delimiter; every comparison
// of paths ignores case (ordinally, as the file system does, whatever the
// user's locale). The functions work on the text alone unless they say they
// look at the disk (ExpandIfRelative, FindExistingFolder).
#pragma once
#include "platform/rtl/Win.h"
#include "foundation/LangUtils.h"  // IsFullPath: not empty, begins with "\" or contains ":"
#include <initializer_list>
#include <string>
#include <string_view>

// Path with a trailing backslash; an empty path stays empty.
std::wstring AddPathDelimiter(const std::wstring& Path);
// The text after the last "." that follows the last backslash; empty when there is none.
std::wstring ExtractExtension(const std::wstring& FileName);
// FileName without that last "." and what follows it.
std::wstring DeleteExtension(const std::wstring& FileName);
// Empty for an empty FileName; else the name without its extension and, when
// Ext (a leading "." is dropped) is not empty, "." + Ext.
std::wstring ReplaceExtension(const std::wstring& FileName, const std::wstring& Ext);
// Mode 0: appends Ext unless the name already has it (ignoring case);
// mode 1: ReplaceExtension; mode 2: always appends. FileName is returned
// unchanged when it or Ext is empty. Appending drops a trailing "." of the name.
std::wstring AddExtension(const std::wstring& FileName, const std::wstring& Ext, int Mode = 0);
std::wstring JoinPath(const std::wstring& Dir, const std::wstring& Name);
// Name with DefExt when it has no "." at all, put into Dir unless it is a full
// name (holds ":" or begins with "\") or Dir is empty.
std::wstring MakeFullFileName(const std::wstring& Dir, const std::wstring& Name,
                              const std::wstring& DefExt = L"");
// Path cut to at most MaxLen characters with "..." in place of middle folders,
// keeping the file name when it fits. Paths up to MaxLen long stay as they are.
std::wstring ShortenPath(const std::wstring& Path, int MaxLen);
// Path without a trailing backslash, cut before its last backslash; unchanged
// when that backslash is the first character or there is none.
std::wstring ParentFolder(const std::wstring& Path);
// Whether Path is Folder or lies below it.
bool IsInFolder(const std::wstring& Folder, const std::wstring& Path);
bool IsSamePath(const std::wstring& Path1, const std::wstring& Path2);
// Empty when both name the same folder; Path relative to BaseDir when it lies
// there; else Path.
std::wstring MakeRelativePath(const std::wstring& BaseDir, const std::wstring& Path);
// Path when it is full; else BaseDir + "\" + Path ("." and ".." stay).
std::wstring MakeAbsolutePath(const std::wstring& BaseDir, const std::wstring& Path);
// FileName when it is full; else expanded against the current directory.
std::wstring ExpandIfRelative(const std::wstring& FileName);
// Path when the folder exists, else its nearest existing parent below the
// drive; Default when Path is empty or not full, a missing network path, or
// nothing exists above the drive.
std::wstring FindExistingFolder(const std::wstring& Path, const std::wstring& Default);
// Invalid in file names: characters below 32 and " * / : < > ? \ |.
bool IsValidFileName(const std::wstring& Name);
std::wstring MakeValidFileName(const std::wstring& Name, wchar_t ReplaceCh = L'_');
// False for "." and ".." and for a Name beginning with one of NotFirst.
bool IsSubDirName(const std::wstring& Name, std::initializer_list<wchar_t> NotFirst = {});

