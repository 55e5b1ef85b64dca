// COM helpers: the exception for failed calls, per-thread initialisation and
// owners for interface pointers, BSTRs and VARIANTs.
//
// Every failed HRESULT that a caller checks with OleCheck raises
// EOleSysError, which carries the HRESULT in ErrorCode and the system's text
// for it in Message. The owners release what they hold when they go; each
// gives its address for out-parameters through Put() (TComPtr and TBStr also
// through operator&), which first releases what it held.
#pragma once
#include "platform/rtl/Win.h"
#include "platform/rtl/SysUtils.h"

#include <objbase.h>
#include <oleauto.h>

#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

class EOleSysError : public Exception {
 public:
  // Message: the system's text for Code.
  explicit EOleSysError(HRESULT Code);
  EOleSysError(std::wstring Msg, HRESULT Code) : Exception(std::move(Msg)), ErrorCode(Code) {}
  HRESULT ErrorCode;
};

// Raises EOleSysError when Result is a failure code; success codes (S_FALSE
// included) pass.
void OleCheck(HRESULT Result);

// The body of every COM method we implement: no exception may reach the
// caller, so it becomes the method's result.
//   HRESULT STDMETHODCALLTYPE TMine::Next(...) { return ComBoundary([&] { ...; }); }
// Body returns an HRESULT, or nothing for S_OK. What it raises maps to:
//   EOleSysError       its ErrorCode (E_FAIL when that is no failure code)
//   std::bad_alloc     E_OUTOFMEMORY
//   any std::exception E_FAIL (the call failed for a reason of its own)
//   anything else      E_UNEXPECTED (not an error the code knows how to raise)
template <class F>
HRESULT ComBoundary(F&& Body) noexcept {
  try {
    if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
      std::forward<F>(Body)();
      return S_OK;
    } else {
      return std::forward<F>(Body)();
    }
  } catch (const EOleSysError& e) {
    return FAILED(e.ErrorCode) ? e.ErrorCode : E_FAIL;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const std::exception&) {
    return E_FAIL;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

// CoInitializeEx for the current thread for the object's lifetime. Success
// (S_OK, and S_FALSE for a thread already initialised in the same model) is
// balanced by CoUninitialize in the destructor; RPC_E_CHANGED_MODE (the
// thread was initialised in the other model) is accepted and balanced by
// nothing; other failures raise EOleSysError. Destroy it on the thread that
// made it.
class TComInit {
 public:
  explicit TComInit(DWORD CoInit = COINIT_APARTMENTTHREADED);
  ~TComInit();
  TComInit(const TComInit&) = delete;
  TComInit& operator=(const TComInit&) = delete;
  HRESULT Result() const { return FResult; }

 private:
  HRESULT FResult;
};

// Holds one reference to an interface. Copies add a reference, moves take it
// over; constructing from a raw pointer adds one (Attach takes one over).
template <class T>
class TComPtr {
 public:
  TComPtr() = default;
  TComPtr(std::nullptr_t) {}
  TComPtr(T* Ptr) : FPtr(Ptr) {
    if (FPtr) FPtr->AddRef();
  }
  TComPtr(const TComPtr& Other) : TComPtr(Other.FPtr) {}
  TComPtr(TComPtr&& Other) noexcept : FPtr(std::exchange(Other.FPtr, nullptr)) {}
  ~TComPtr() { Reset(); }

  TComPtr& operator=(const TComPtr& Other) {
    TComPtr(Other).Swap(*this);
    return *this;
  }
  TComPtr& operator=(TComPtr&& Other) noexcept {
    TComPtr(std::move(Other)).Swap(*this);
    return *this;
  }

  T* Get() const { return FPtr; }
  T* operator->() const { return FPtr; }
  explicit operator bool() const { return FPtr != nullptr; }

  // Releases the reference held (if any) and gives the slot for an out-parameter.
  T** Put() {
    Reset();
    return &FPtr;
  }
  T** operator&() { return Put(); }

  void Reset() {
    if (T* p = std::exchange(FPtr, nullptr)) p->Release();
  }
  // Takes over a reference the caller owns.
  void Attach(T* Ptr) {
    Reset();
    FPtr = Ptr;
  }
  // Hands the reference to the caller.
  T* Detach() { return std::exchange(FPtr, nullptr); }
  void Swap(TComPtr& Other) noexcept { std::swap(FPtr, Other.FPtr); }

  // QueryInterface for U; returns its HRESULT (E_POINTER when empty).
  template <class U>
  HRESULT As(TComPtr<U>& Out) const {
    if (!FPtr) {
      Out.Reset();
      return E_POINTER;
    }
    return FPtr->QueryInterface(__uuidof(U), reinterpret_cast<void**>(Out.Put()));
  }
  // QueryInterface for U; raises EOleSysError when the object does not have it.
  template <class U>
  TComPtr<U> As() const {
    TComPtr<U> out;
    OleCheck(As(out));
    return out;
  }

 private:
  T* FPtr = nullptr;
};

// Owns a BSTR. A null BSTR is the empty text.
class TBStr {
 public:
  TBStr() = default;
  explicit TBStr(std::wstring_view Text);
  ~TBStr();
  TBStr(TBStr&& Other) noexcept : FStr(std::exchange(Other.FStr, nullptr)) {}
  TBStr& operator=(TBStr&& Other) noexcept;
  TBStr(const TBStr&) = delete;
  TBStr& operator=(const TBStr&) = delete;

  BSTR Get() const { return FStr; }
  // Frees the text held and gives the slot for an out-parameter.
  BSTR* Put();
  BSTR* operator&() { return Put(); }
  void Attach(BSTR Str);
  BSTR Detach() { return std::exchange(FStr, nullptr); }

  std::wstring Str() const;
  size_t Length() const { return FStr ? SysStringLen(FStr) : 0; }

 private:
  BSTR FStr = nullptr;
};

// Owns a VARIANT (VariantInit / VariantClear); copies are deep (VariantCopy).
class TVariant {
 public:
  TVariant() { VariantInit(&FValue); }  // VT_EMPTY
  TVariant(std::wstring_view Value);    // VT_BSTR
  TVariant(const wchar_t* Value) : TVariant(std::wstring_view(Value ? Value : L"")) {}
  TVariant(const std::wstring& Value) : TVariant(std::wstring_view(Value)) {}
  TVariant(int Value);                 // VT_I4
  TVariant(long Value);                // VT_I4
  TVariant(long long Value);           // VT_I8
  TVariant(unsigned Value);            // VT_UI4
  TVariant(unsigned long Value);       // VT_UI4
  TVariant(double Value);              // VT_R8
  TVariant(bool Value);                // VT_BOOL
  ~TVariant() { VariantClear(&FValue); }
  TVariant(const TVariant& Other);
  TVariant(TVariant&& Other) noexcept;
  TVariant& operator=(const TVariant& Other);
  TVariant& operator=(TVariant&& Other) noexcept;

  VARTYPE Type() const { return FValue.vt; }
  const VARIANT& Get() const { return FValue; }
  // Clears the value and gives it for an out-parameter.
  VARIANT* Put();

  // The value as text (VariantChangeType to VT_BSTR, booleans as words);
  // empty and null give an empty text; raises EOleSysError when the value
  // has no text form.
  std::wstring ToString() const;

 private:
  VARIANT FValue;
};
