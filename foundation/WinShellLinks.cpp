/*
 * Writes and reads shell links through the shell's COM link object, and moves, copies or deletes
 * files through the shell's own operations. A link is filled property by property, saved, and then
 * patched on disk if the run-as bit did not reach the file; reading joins the flag the object
 * reports with the one in the header. ShellMoveItem and ShellDeleteFolder end in RunFileOperation
 * and return an HRESULT, while ShellMoveFiles and ShellDeleteFiles end in ShellFileOperation and
 * return the int of SHFileOperationW. The wrappers differ from each other mainly in the flag
 * values they pass for silent and normal runs.
 */
#include "platform/rtl/Win.h"
#include "foundation/WinShellLinks.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/SysUtils.h"
#include "platform/com/ComUtils.h"

#include <shellapi.h>
#include <shlobj.h>

#include <cstdint>
#include <cstring>

namespace {

// The default behind FileOperationFactory. On success the reference in Op belongs to the caller,
// who has to release it.
HRESULT CreateSystemFileOperation(IFileOperation** Op) {
  return CoCreateInstance(CLSID_FileOperation, nullptr, CLSCTX_ALL, IID_IFileOperation,
                          reinterpret_cast<void**>(Op));
}

// The header of a link file is fixed by the link format: size 0x4C, the
// link class id, then LinkFlags at offset 20. Some shell versions keep the
// run-as flag in memory only, neither saving nor loading it; the flag is
// then read from and written into the header here.
const uint8_t kLinkHeader[20] = {0x4C, 0, 0, 0, 0x01, 0x14, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};

// LinkFlags of an open link file; False when it is not in the known format.
bool ReadLinkFlags(HANDLE H, DWORD& Flags) {
  // The 20 fixed bytes plus the 4 bytes of LinkFlags.
  uint8_t head[24];
  DWORD got = 0;
  // A file shorter than 24 bytes reads without an error but with a small count, so the count is
  // tested before the bytes are compared.
  if (SetFilePointer(H, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
      !ReadFile(H, head, sizeof head, &got, nullptr) || got < sizeof head ||
      memcmp(head, kLinkHeader, sizeof kLinkHeader) != 0)
    return false;
  // The flags are stored low byte first: the bytes 00 20 00 00 give 0x2000, which is
  // SLDF_RUNAS_USER.
  Flags = DWORD(head[20]) | DWORD(head[21]) << 8 | DWORD(head[22]) << 16 | DWORD(head[23]) << 24;
  return true;
}

// A file that cannot be opened or has another format counts as having no flag; the caller cannot
// tell these cases apart.
bool HeaderHasRunAs(const std::wstring& LinkFile) {
  const TFileHandle h(CreateFileW(LinkFile.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!h) return false;
  DWORD flags = 0;
  return ReadLinkFlags(h.get(), flags) && (flags & SLDF_RUNAS_USER);
}

// Sets the run-as bit in the header of a saved link when the shell left it out.
HRESULT EnsureRunAsFlag(const std::wstring& LinkFile) {
  // Share mode 0 keeps others out between reading the flags and writing them back. It also means
  // the open fails while another handle to the link exists.
  const TFileHandle h(CreateFileW(LinkFile.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!h) return HRESULT_FROM_WIN32(GetLastError());
  DWORD flags = 0;
  HRESULT hr = S_OK;
  // A header that is not recognised is left untouched and reported, since writing at offset 20 of
  // some other format would damage it.
  if (!ReadLinkFlags(h.get(), flags)) {
    hr = E_FAIL;
  } else if (!(flags & SLDF_RUNAS_USER)) {
    flags |= SLDF_RUNAS_USER;
    // Split low byte first, the reverse of what ReadLinkFlags puts together.
    uint8_t bytes[4] = {uint8_t(flags), uint8_t(flags >> 8), uint8_t(flags >> 16), uint8_t(flags >> 24)};
    DWORD put = 0;
    // ReadLinkFlags left the file position at 24, so without this seek the write would land behind
    // the flags.
    if (SetFilePointer(h.get(), 20, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
        !WriteFile(h.get(), bytes, 4, &put, nullptr) || put != 4)
      hr = HRESULT_FROM_WIN32(GetLastError());
  }
  return hr;
}

// The text a link query wrote into Buf.
std::wstring Text(const wchar_t* Buf) { return std::wstring(Buf); }

}  // namespace

// RunFileOperation calls through this variable, so a replacement takes effect with the next
// operation.
TFileOperationFactory FileOperationFactory = CreateSystemFileOperation;

// ---- links ----

HRESULT CreateShellLink(const std::wstring& LinkFile, const std::wstring& Target,
                        const std::wstring& IconFile, const std::wstring& Arguments,
                        const std::wstring& WorkDir, const std::wstring& Description, int IconIndex,
                        bool RunAsAdmin) {
  TComPtr<IShellLinkW> link;
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(link.Put()));
  if (FAILED(hr)) return hr;
  hr = link->SetPath(Target.c_str());
  if (FAILED(hr)) return hr;
  // A failure to set the arguments, icon, folder or description does not stop the save; only the
  // target path is decisive.
  link->SetArguments(Arguments.c_str());
  if (!IconFile.empty()) link->SetIconLocation(IconFile.c_str(), IconIndex);
  if (!WorkDir.empty()) link->SetWorkingDirectory(WorkDir.c_str());
  if (!Description.empty()) link->SetDescription(Description.c_str());
  TComPtr<IPersistFile> file;
  // The same object seen through its persistence interface, so saving writes the properties set
  // above.
  hr = link.As(file);
  if (FAILED(hr)) return hr;
  if (RunAsAdmin) {
    TComPtr<IShellLinkDataList> data;
    hr = link.As(data);
    DWORD flags = 0;
    // SetFlags replaces the whole set, so the present flags are read first and kept.
    if (SUCCEEDED(hr)) hr = data->GetFlags(&flags);
    if (SUCCEEDED(hr) && !(flags & SLDF_RUNAS_USER)) hr = data->SetFlags(flags | SLDF_RUNAS_USER);
    if (FAILED(hr)) return hr;
  }
  // TRUE makes LinkFile the object's current file, and SaveCompleted then tells the object that
  // the write is over.
  hr = file->Save(LinkFile.c_str(), TRUE);
  if (SUCCEEDED(hr)) {
    file->SaveCompleted(LinkFile.c_str());
    // This has to follow the save, which writes the whole file, header included.
    if (RunAsAdmin) hr = EnsureRunAsFlag(LinkFile);
  }
  return hr;
}

HRESULT CreateSimpleShellLink(const std::wstring& LinkFile, const std::wstring& Target,
                              const std::wstring& Arguments, const std::wstring& WorkDir,
                              const std::wstring& Description, bool RunAsAdmin) {
  return CreateShellLink(LinkFile, Target, Target, Arguments, WorkDir, Description, 0, RunAsAdmin);
}

HRESULT ReadShellLink(const std::wstring& LinkFile, std::wstring& Target, std::wstring& Arguments,
                      bool& RunAsAdmin, std::wstring& WorkDir, std::wstring& Description) {
  // Clearing first means that an early return leaves no values of an earlier link behind.
  Target.clear();
  Arguments.clear();
  WorkDir.clear();
  Description.clear();
  RunAsAdmin = false;
  if (!FileExists(LinkFile)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  TComPtr<IShellLinkW> link;
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(link.Put()));
  if (FAILED(hr)) return hr;
  TComPtr<IPersistFile> file;
  hr = link.As(file);
  if (FAILED(hr)) return hr;
  hr = file->Load(LinkFile.c_str(), STGM_READ);
  if (FAILED(hr)) return hr;
  TComPtr<IShellLinkDataList> data;
  hr = link.As(data);
  if (FAILED(hr)) return hr;
  DWORD flags = 0;
  hr = data->GetFlags(&flags);
  if (FAILED(hr)) return hr;
  // Either source is enough. The file is opened a second time only when the object does not report
  // the flag.
  RunAsAdmin = (flags & SLDF_RUNAS_USER) != 0 || HeaderHasRunAs(LinkFile);
  // The queries are told MAX_PATH characters, so the extra last element stays zero and Text finds
  // an end.
  wchar_t buf[MAX_PATH + 1] = {0};
  // A link without a file path gives S_FALSE, which is not a failure: Target is then empty and the
  // call still counts as successful.
  hr = link->GetPath(buf, MAX_PATH, nullptr, SLGP_UNCPRIORITY);
  if (FAILED(hr)) return hr;
  Target = Text(buf);
  // Arguments may be longer than a path.
  wchar_t args[INFOTIPSIZE + 1] = {0};
  // From here on a failed query just leaves its output empty.
  if (SUCCEEDED(link->GetArguments(args, INFOTIPSIZE))) Arguments = Text(args);
  // The buffer still holds the target, which must not pass for a working folder.
  buf[0] = 0;
  if (SUCCEEDED(link->GetWorkingDirectory(buf, MAX_PATH))) WorkDir = Text(buf);
  wchar_t desc[INFOTIPSIZE + 1] = {0};
  if (SUCCEEDED(link->GetDescription(desc, INFOTIPSIZE))) Description = Text(desc);
  // Still the result of GetPath, as the later queries do not assign hr.
  return hr;
}

bool ReadShellLinkInfo(const std::wstring& LinkFile, std::wstring& Target, std::wstring& Arguments,
                       std::wstring& WorkDir, std::wstring& Description) {
  bool runAs = false;
  return SUCCEEDED(ReadShellLink(LinkFile, Target, Arguments, runAs, WorkDir, Description));
}

// ---- file operations ----

HRESULT RunFileOperation(HWND Wnd, const std::wstring& Source, const std::wstring& Dest,
                         DWORD Flags, unsigned Op) {
  // S_FALSE, for a thread already initialised in this mode, counts as success and needs its
  // CoUninitialize too. A thread in the other mode gives a failure, which is not balanced below
  // and does not stop the operation.
  HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  HRESULT hr;
  {
    // The inner block releases the COM pointers before CoUninitialize runs; releasing them
    // afterwards would call into objects whose apartment may be gone.
    TComPtr<IFileOperation> fo;
    hr = FileOperationFactory(fo.Put());
    // A factory may report success and still give no object; the calls below would then go through
    // a null pointer.
    if (SUCCEEDED(hr) && !fo) hr = E_POINTER;
    if (SUCCEEDED(hr)) hr = fo->SetOperationFlags(Flags);
    if (SUCCEEDED(hr)) hr = fo->SetOwnerWindow(Wnd);
    TComPtr<IShellItem> from;
    if (SUCCEEDED(hr))
      hr = SHCreateItemFromParsingName(Source.c_str(), nullptr, IID_IShellItem,
                                       reinterpret_cast<void**>(from.Put()));
    if (SUCCEEDED(hr)) {
      if (Op == foMove || Op == foCopy) {
        size_t slash = Dest.rfind(L'\\');
        std::wstring folder = slash == std::wstring::npos ? std::wstring() : Dest.substr(0, slash);
        // "C:\b.txt" splits into "C:" and "b.txt", and "C:" alone means the current folder of that
        // drive. With the backslash it is the root.
        if (folder.size() == 2 && folder[1] == L':') folder += L'\\';  // a drive root
        std::wstring name = slash == std::wstring::npos ? Dest : Dest.substr(slash + 1);
        TComPtr<IShellItem> to;
        hr = SHCreateItemFromParsingName(folder.c_str(), nullptr, IID_IShellItem,
                                         reinterpret_cast<void**>(to.Put()));
        if (SUCCEEDED(hr))
          hr = Op == foMove ? fo->MoveItem(from.Get(), to.Get(), name.c_str(), nullptr)
                            : fo->CopyItem(from.Get(), to.Get(), name.c_str(), nullptr);
      } else if (Op == foDelete) {
        hr = fo->DeleteItem(from.Get(), nullptr);
      } else {
        hr = E_INVALIDARG;
      }
    }
    // MoveItem, CopyItem and DeleteItem only queue the work; nothing on disk changes before this
    // call.
    if (SUCCEEDED(hr)) hr = fo->PerformOperations();
  }
  if (SUCCEEDED(init)) CoUninitialize();
  return hr;
}

HRESULT ShellMoveItem(HWND Wnd, const std::wstring& Source, const std::wstring& Dest, bool Silent) {
  // The silent value is the normal one plus 0x100614, the same bits that ShellDeleteFolder adds.
  return RunFileOperation(Wnd, Source, Dest, Silent ? 0x102694 : 0x2080, foMove);
}

HRESULT ShellDeleteFolder(HWND Wnd, const std::wstring& Folder, bool AllowUndo, bool Silent) {
  DWORD flags = 0x2000;
  // The two options add their bits independently: with both, the value is 0x102654.
  if (AllowUndo) flags |= 0x40;
  if (Silent) flags |= 0x100614;
  std::wstring folder = Folder;
  if (folder.empty() || folder.back() != L'\\') folder += L'\\';
  return RunFileOperation(Wnd, folder, L"", flags, foDelete);
}

int ShellFileOperation(HWND Wnd, const std::wstring& Source, const std::wstring& Dest, DWORD Flags,
                       unsigned Func, const std::wstring& ProgressTitle) {
  // Lists of names end with two null characters.
  std::wstring from = Source + L'\0';
  // c_str() ends with one null and the appended character is the other. Both strings must live
  // until the call returns, as op holds bare pointers into them.
  std::wstring to = Dest + L'\0';
  SHFILEOPSTRUCTW op{};
  op.hwnd = Wnd;
  op.wFunc = Func;
  op.pFrom = from.c_str();
  // The test is on Dest, because the padded copy is never empty.
  op.pTo = Dest.empty() ? nullptr : to.c_str();
  // FILEOP_FLAGS has 16 bits, so higher bits such as the 0x100000 used with RunFileOperation are
  // cut off here.
  op.fFlags = static_cast<FILEOP_FLAGS>(Flags);
  if (!ProgressTitle.empty()) {
    // The shell looks at the title only when this flag is set.
    op.fFlags |= FOF_SIMPLEPROGRESS;
    op.lpszProgressTitle = ProgressTitle.c_str();
  }
  return SHFileOperationW(&op);
}

int ShellMoveFiles(HWND Wnd, const std::wstring& Source, const std::wstring& Dest, bool Silent,
                   const std::wstring& ProgressTitle) {
  // The silent value is the normal one plus 0x614, which fits into the 16 bits that
  // ShellFileOperation passes on.
  return ShellFileOperation(Wnd, Source, Dest, Silent ? 0x2695 : 0x2081, FO_MOVE, ProgressTitle);
}

int ShellDeleteFiles(HWND Wnd, const std::wstring& Source, const std::wstring& ProgressTitle,
                     bool Silent, bool AllowUndo) {
  DWORD flags = 0x2011;
  if (AllowUndo) flags |= 0x40;
  // With undo and silence together the value is 0x2655.
  if (Silent) flags |= 0x614;
  return ShellFileOperation(Wnd, Source, L"", flags, FO_DELETE, ProgressTitle);
}
