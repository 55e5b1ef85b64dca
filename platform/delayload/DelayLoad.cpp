// The functions of shell32, ole32, oleaut32, comdlg32 and winspool that the suite
// calls, each bound by name on its first call (see DelayLoad.h).
#include "platform/rtl/Win.h"
#include "platform/delayload/DelayLoad.h"

#include <commdlg.h>
#include <objbase.h>
#include <oleauto.h>
#include <propidl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <winspool.h>
#include <string>

namespace delayload {

namespace {

// FatalAppExitW shows the message and ends the process; ExitProcess covers the case that it
// returns, which [[noreturn]] forbids.
[[noreturn]] void Missing(const std::wstring& What) {
  FatalAppExitW(0, (L"Cannot load " + What).c_str());
  ExitProcess(1);
}

}  // namespace

// Loads by full path, so the usual DLL search order plays no part. The module is not freed again,
// which keeps the addresses held by the stubs valid until the process ends.
HMODULE SystemLibrary(const wchar_t* Name) {
  wchar_t folder[MAX_PATH];
  const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
  // When the buffer is too small, GetSystemDirectoryW returns the size it needs instead of the
  // length it wrote. Such an n would read past the array, so it counts as 0.
  const std::wstring path = std::wstring(folder, n < MAX_PATH ? n : 0) + L"\\" + Name;
  HMODULE module = LoadLibraryW(path.c_str());
  if (!module) Missing(path);
  return module;
}

// Called once for each stub, from the initialiser of its static pointer. Repeated loads of the
// same DLL just raise its load count.
FARPROC BoundProc(const wchar_t* Library, const char* Name) {
  FARPROC proc = GetProcAddress(SystemLibrary(Library), Name);
  // Name is widened character by character for the message, which is enough for the plain ASCII
  // names of exports.
  if (!proc) Missing(std::wstring(Library) + L": " + std::wstring(Name, Name + std::char_traits<char>::length(Name)));
  return proc;
}

}  // namespace delayload

namespace {

// Named arrays rather than literals in the list below, because a string literal cannot be a
// template argument and the stubs take the library as one.
constexpr wchar_t Shell32[] = L"shell32.dll";
constexpr wchar_t Ole32[] = L"ole32.dll";
constexpr wchar_t OleAut32[] = L"oleaut32.dll";
constexpr wchar_t ComDlg32[] = L"comdlg32.dll";
constexpr wchar_t Winspool[] = L"winspool.drv";

}  // namespace

// Defines the import pointer of Function, pointing to its stub, and, for
// callers whose header declares Function without dllimport (STDAPI in the
// shell's headers), the function itself as the import library would: a jump
// through that pointer.
#define DELAYLOAD(Library, Function)                                                       \
  namespace {                                                                              \
  constexpr char Function##Name[] = #Function;                                             \
  }                                                                                        \
  extern "C" {                                                                             \
  extern decltype(&::Function) const __imp_##Function;                                     \
  decltype(&::Function) const __imp_##Function =                                           \
      &delayload::TStub<decltype(&::Function)>::Call<Library, Function##Name>;             \
  }                                                                                        \
  asm(".text\n.globl " #Function "\n" #Function ": jmp *__imp_" #Function "(%rip)\n");

// This line, for example, makes the string ILCombineName, the pointer __imp_ILCombine to a stub
// typed like ILCombine, and the label ILCombine that jumps through that pointer. The pointer is
// const and keeps pointing to the stub, so later calls pass through it too and use the address it
// stored. A function listed under the wrong library still links, and ends the process at its first
// call.
DELAYLOAD(Shell32, ILCombine)
DELAYLOAD(Shell32, ILIsEqual)
DELAYLOAD(Shell32, ILIsParent)
DELAYLOAD(Shell32, SHAppBarMessage)
DELAYLOAD(Shell32, SHChangeNotify)
DELAYLOAD(Shell32, SHCreateDirectoryExW)
DELAYLOAD(Shell32, SHCreateItemFromParsingName)
DELAYLOAD(Shell32, SHFileOperationW)
DELAYLOAD(Shell32, SHGetDesktopFolder)
DELAYLOAD(Shell32, SHGetFileInfoW)
DELAYLOAD(Shell32, SHGetKnownFolderPath)
DELAYLOAD(Shell32, SHGetPathFromIDListW)
DELAYLOAD(Shell32, SHGetSpecialFolderLocation)

DELAYLOAD(Ole32, CoCreateInstance)
DELAYLOAD(Ole32, CoCreateInstanceEx)
DELAYLOAD(Ole32, CoInitializeEx)
DELAYLOAD(Ole32, CoInitializeSecurity)
DELAYLOAD(Ole32, CoTaskMemFree)
DELAYLOAD(Ole32, CoUninitialize)
DELAYLOAD(Ole32, PropVariantClear)
DELAYLOAD(Ole32, PropVariantCopy)
DELAYLOAD(Ole32, StgOpenStorageEx)

DELAYLOAD(OleAut32, SysAllocString)
DELAYLOAD(OleAut32, SysAllocStringLen)
DELAYLOAD(OleAut32, SysFreeString)
DELAYLOAD(OleAut32, SysStringLen)
DELAYLOAD(OleAut32, VariantChangeType)
DELAYLOAD(OleAut32, VariantClear)
DELAYLOAD(OleAut32, VariantCopy)
DELAYLOAD(OleAut32, VariantInit)

DELAYLOAD(ComDlg32, ChooseFontW)
DELAYLOAD(ComDlg32, FindTextW)
DELAYLOAD(ComDlg32, GetOpenFileNameW)
DELAYLOAD(ComDlg32, GetSaveFileNameW)
DELAYLOAD(ComDlg32, PrintDlgW)

DELAYLOAD(Winspool, ClosePrinter)
DELAYLOAD(Winspool, DocumentPropertiesW)
DELAYLOAD(Winspool, EnumPrintersW)
DELAYLOAD(Winspool, GetDefaultPrinterW)
DELAYLOAD(Winspool, OpenPrinterW)
