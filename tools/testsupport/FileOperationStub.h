// A shell file-operation object for tests: it lives on the test's stack,
// counts references (a test can check that the code under test released
// it), and answers E_NOTIMPL to every operation a derived double does not
// override.
#pragma once
#include "platform/rtl/Win.h"
#include <shobjidl.h>
#include <string>

namespace testsupport {

// Lets a test pass code an IFileOperation whose behaviour it decides: a derived double overrides
// the operations it expects, and the remaining ones fail without touching any file.
// QueryInterface, AddRef and Release share one public counter, which the test can read after the
// run. PathOf turns the shell items an override receives into text that can be recorded or
// compared.
class FileOperationStub : public IFileOperation {
 public:
  // Starts at 0, so the test's own hold is not counted: QueryInterface makes it 1, the matching
  // Release 0 again.
  LONG Refs = 0;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IFileOperation) {
      *ppv = this;
      // The pointer handed out carries a reference that the caller must release.
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // A plain increment, not an interlocked one, so calls must not come from several threads at
  // once.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++Refs; }
  // Deletes nothing at 0, because the object does not own its storage. One Release too many leaves
  // Refs at -1.
  ULONG STDMETHODCALLTYPE Release() override { return --Refs; }

  HRESULT STDMETHODCALLTYPE Advise(IFileOperationProgressSink*, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetOperationFlags(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetProgressMessage(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetProgressDialog(IOperationsProgressDialog*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetProperties(IPropertyChangeArray*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetOwnerWindow(HWND) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ApplyPropertiesToItem(IShellItem*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ApplyPropertiesToItems(IUnknown*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RenameItem(IShellItem*, LPCWSTR, IFileOperationProgressSink*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RenameItems(IUnknown*, LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE MoveItem(IShellItem*, IShellItem*, LPCWSTR, IFileOperationProgressSink*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE MoveItems(IUnknown*, IShellItem*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CopyItem(IShellItem*, IShellItem*, LPCWSTR, IFileOperationProgressSink*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CopyItems(IUnknown*, IShellItem*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DeleteItem(IShellItem*, IFileOperationProgressSink*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DeleteItems(IUnknown*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE NewItem(IShellItem*, DWORD, LPCWSTR, LPCWSTR, IFileOperationProgressSink*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE PerformOperations() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetAnyOperationsAborted(BOOL*) override { return E_NOTIMPL; }

  // The file-system path of a shell item: "<null>" and "<no path>" where
  // there is none.
  static std::wstring PathOf(IShellItem* Item) {
    if (!Item) return L"<null>";
    wchar_t* s = nullptr;
    // Virtual items, which have no place in the file system, fail here.
    if (FAILED(Item->GetDisplayName(SIGDN_FILESYSPATH, &s))) return L"<no path>";
    std::wstring r = s;
    // The caller owns the string GetDisplayName allocates; it is freed only after r has copied it.
    CoTaskMemFree(s);
    return r;
  }
};

}  // namespace testsupport
