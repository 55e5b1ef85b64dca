// DLLs loaded on first use.
//
// A program linked with an import library loads that DLL before its first
// line runs. shell32, ole32, oleaut32 and comdlg32 cost start-up time (under
// Wine they bring shlwapi, shcore, combase, rpcrt4, winspool and compstui
// along), and most runs need them late or never. So no target links their
// import libraries; the library "delayload" links in their place.
//
// How: a call to a function declared dllimport, as the system headers
// declare them, jumps through the pointer __imp_<name>, which the import
// library would give and the loader fill. DelayLoad.cpp defines those
// pointers itself, one line per function, each pointing to a stub of the
// function's own type that loads the DLL from the system folder and binds the
// function by name on its first call, then calls it. Call sites stay as they
// are. Typed stubs pass every argument on as the compiler does (binutils'
// delay-import libraries, `dlltool --output-delaylib`, were tried: their
// thunk keeps rcx, rdx, r8 and r9 only, so a floating-point argument in xmm0-3
// arrives overwritten).
//
// A function of these DLLs that is not in the list fails to link (ole32,
// oleaut32, comdlg32), or, for shell32, which the compiler links by default,
// brings the import back; the start-up tests check the programs' import
// tables. Add a line to the list, never the import library to a target.
#pragma once
#include "platform/rtl/Win.h"

namespace delayload {

// The DLL Name from the system folder, loaded on the first call and kept for
// the life of the process. A DLL or function of the list that is missing ends
// the process with a message, as a missing import would keep it from starting.
HMODULE SystemLibrary(const wchar_t* Name);
FARPROC BoundProc(const wchar_t* Library, const char* Name);

template <class F>
struct TStub;
template <class R, class... A>
struct TStub<R(WINAPI*)(A...)> {
  template <const wchar_t* Library, const char* Name>
  static R WINAPI Call(A... Args) {
    static const auto fn = reinterpret_cast<R(WINAPI*)(A...)>(reinterpret_cast<void*>(BoundProc(Library, Name)));
    return fn(Args...);
  }
};

}  // namespace delayload
