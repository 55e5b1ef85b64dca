// Shell links (".lnk" files) with the run-as-administrator flag, and shell
// file operations.
//
// The link functions expect COM to be initialised on the calling thread.
// RunFileOperation initialises COM itself around the operation. The shell's
// file-operation object is made by FileOperationFactory, which tests replace
// with a double that records what was asked of it.
#pragma once
#include "platform/rtl/Win.h"
#include <shobjidl.h>
#include <functional>
#include <string>

// Saves a link to Target with its arguments, icon (when IconFile is given),
// working folder and description (each when not empty); RunAsAdmin adds the
// run-as flag. Returns the failing HRESULT or that of saving.
HRESULT CreateShellLink(const std::wstring& LinkFile, const std::wstring& Target,
                        const std::wstring& IconFile, const std::wstring& Arguments,
                        const std::wstring& WorkDir, const std::wstring& Description, int IconIndex,
                        bool RunAsAdmin);
// CreateShellLink with Target as icon file and icon index 0.
HRESULT CreateSimpleShellLink(const std::wstring& LinkFile, const std::wstring& Target,
                              const std::wstring& Arguments, const std::wstring& WorkDir,
                              const std::wstring& Description, bool RunAsAdmin);
// Reads a link. All outputs are cleared first. A missing LinkFile gives
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND); a file that is not a link gives
// the load's failure. Otherwise the result of the target query.
HRESULT ReadShellLink(const std::wstring& LinkFile, std::wstring& Target, std::wstring& Arguments,
                      bool& RunAsAdmin, std::wstring& WorkDir, std::wstring& Description);
// ReadShellLink without the flag; True when the result is not a failure.
bool ReadShellLinkInfo(const std::wstring& LinkFile, std::wstring& Target, std::wstring& Arguments,
                       std::wstring& WorkDir, std::wstring& Description);

// Operations of RunFileOperation and of ShellFileOperation (FO_MOVE, FO_COPY, FO_DELETE).
enum : unsigned { foMove = 1, foCopy = 2, foDelete = 3 };

// Makes the shell's file-operation object (CoCreateInstance of FileOperation
// unless replaced).
using TFileOperationFactory = std::function<HRESULT(IFileOperation** Op)>;
extern TFileOperationFactory FileOperationFactory;

// One operation through the shell's file-operation object: move or copy
// Source to the full path Dest (its folder, under its file name), or delete
// Source. Flags are the FOF_ / FOFX_ values. Returns the first failing
// HRESULT or that of performing.
HRESULT RunFileOperation(HWND Wnd, const std::wstring& Source, const std::wstring& Dest,
                         DWORD Flags, unsigned Op);
HRESULT ShellMoveItem(HWND Wnd, const std::wstring& Source, const std::wstring& Dest, bool Silent);
// Deletes Folder (given with a trailing backslash) with its content.
HRESULT ShellDeleteFolder(HWND Wnd, const std::wstring& Folder, bool AllowUndo, bool Silent);

// SHFileOperation with single names; no destination when Dest is empty;
// FOF_SIMPLEPROGRESS with ProgressTitle when one is given. Returns its result.
int ShellFileOperation(HWND Wnd, const std::wstring& Source, const std::wstring& Dest, DWORD Flags,
                       unsigned Func, const std::wstring& ProgressTitle = L"");
int ShellMoveFiles(HWND Wnd, const std::wstring& Source, const std::wstring& Dest, bool Silent,
                   const std::wstring& ProgressTitle = L"");
int ShellDeleteFiles(HWND Wnd, const std::wstring& Source, const std::wstring& ProgressTitle,
                     bool Silent, bool AllowUndo);
