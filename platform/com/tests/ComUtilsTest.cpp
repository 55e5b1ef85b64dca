/*
 * Tests the COM helpers of ComUtils.h against the real OLE functions: the smart pointer, the
 * string and variant wrappers, error raising, apartment set-up and the boundary that turns
 * exceptions into result codes. TCounted stands in for a COM server and writes its reference count
 * to a TCounter outside itself, so a test can compare the count after each step and still read it
 * once the object is gone. The apartment test runs in its own thread, because COM's initialisation
 * count belongs to the thread.
 */
#include "platform/com/ComUtils.h"
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <thread>

namespace {

// What a test object reports: its reference count, and whether it is gone.
struct TCounter {
  ULONG Refs = 1;  // the creator's reference
  bool Deleted = false;
};

// A minimal COM object with IUnknown and IPersist that counts its references.
class TCounted final : public IPersist {
 public:
  // The counter is held by reference and has to outlive the object, since Release() writes Deleted
  // there just before the object goes.
  explicit TCounted(TCounter& Counter) : FCounter(Counter) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    // Both ids get the same pointer: with single inheritance the IUnknown part is the start of
    // IPersist. Any other id must set *ppv to null, as COM callers rely on it after a failure.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPersist)) {
      *ppv = static_cast<IPersist*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++FCounter.Refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The new count is kept in a local because the object no longer exists when the value is
    // returned.
    ULONG n = --FCounter.Refs;
    if (n == 0) {
      FCounter.Deleted = true;
      delete this;
    }
    return n;
  }
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* id) override {
    *id = CLSID_NULL;
    return S_OK;
  }

 private:
  TCounter& FCounter;
};

// An out-parameter function as COM interfaces have them.
HRESULT GetObjectOut(IPersist* source, IPersist** out) {
  *out = source;
  // An out-parameter hands the caller a reference of its own, so the receiving pointer must
  // release it without adding one.
  source->AddRef();
  return S_OK;
}

}  // namespace

TEST(ComPtr, CountsReferences) {
  // Declared outside the inner scope, so that it can be read after the pointers in there have been
  // destroyed.
  TCounter count;
  auto* obj = new TCounted(count);
  {
    TComPtr<IPersist> a(obj);  // adds one
    EXPECT_EQ(count.Refs, 2u);
    // From here obj is a plain pointer without a reference; it stays valid because the smart
    // pointers below keep the count above zero.
    obj->Release();            // the creator's reference goes
    EXPECT_EQ(count.Refs, 1u);

    TComPtr<IPersist> b = a;   // copy adds one
    EXPECT_EQ(count.Refs, 2u);
    TComPtr<IPersist> c = std::move(b);  // move takes it over
    EXPECT_FALSE(b);
    EXPECT_EQ(count.Refs, 2u);
    c = c;  // self-assignment keeps the count
    EXPECT_EQ(count.Refs, 2u);
    b = a;
    EXPECT_EQ(count.Refs, 3u);
    b = nullptr;
    EXPECT_EQ(count.Refs, 2u);

    // As() goes through QueryInterface, which adds a reference: a, c and unk now hold one each,
    // which makes 3.
    TComPtr<IUnknown> unk = a.As<IUnknown>();
    EXPECT_EQ(count.Refs, 3u);
    TComPtr<IStream> stream;
    EXPECT_EQ(unk.As(stream), E_NOINTERFACE);
    EXPECT_FALSE(stream);
    try {
      a.As<IStream>();
      ADD_FAILURE() << "no EOleSysError";
    } catch (const EOleSysError& e) {
      EXPECT_EQ(e.ErrorCode, E_NOINTERFACE);
    }
    EXPECT_EQ(count.Refs, 3u);

    // The out-parameter slot releases what it held before.
    ASSERT_EQ(GetObjectOut(obj, &c), S_OK);
    // Still 3: c gave up its old reference (down to 2) and took the one GetObjectOut added (back
    // to 3). Without the release the count would be 4.
    EXPECT_EQ(count.Refs, 3u);
    ASSERT_EQ(GetObjectOut(obj, c.Put()), S_OK);
    EXPECT_EQ(count.Refs, 3u);

    // Detach() gives the reference away without releasing it and Attach() takes it without adding
    // one, so the count stays at 3 throughout.
    IPersist* raw = c.Detach();
    EXPECT_EQ(count.Refs, 3u);
    c.Attach(raw);
    EXPECT_EQ(count.Refs, 3u);
    EXPECT_FALSE(count.Deleted);
  }
  // The end of the scope released the references of a, c and unk, from 3 to 0; b and stream were
  // empty.
  EXPECT_TRUE(count.Deleted);
}

TEST(ComPtr, EmptyPointerQueriesNothing) {
  TComPtr<IUnknown> empty;
  TComPtr<IPersist> out;
  // On an empty pointer the form with an out-parameter returns a code, while the form that returns
  // a pointer has to raise.
  EXPECT_EQ(empty.As(out), E_POINTER);
  EXPECT_THROW(empty.As<IPersist>(), EOleSysError);
}

TEST(BStr, RoundTrips) {
  // The last text needs its length, 3 + 1 + 6 = 10: built from the literal alone it would end at
  // the embedded nul. It shows that the length comes from the BSTR and not from a terminator.
  const std::wstring texts[] = {L"", L"plain", L"Z\u00fcrich \u20ac", std::wstring(L"nul\0inside", 10)};
  for (const auto& text : texts) {
    TBStr s(text);
    EXPECT_EQ(s.Str(), text);
    EXPECT_EQ(s.Length(), text.size());
  }
  TBStr empty;
  // An empty TBStr holds a null BSTR, which by COM's convention counts as an empty string.
  EXPECT_EQ(empty.Get(), nullptr);
  EXPECT_EQ(empty.Str(), L"");

  TBStr owner(L"first");
  // After Detach() the raw string has one owner at a time: first this variable, then other, which
  // frees it when Put() makes room for the next.
  BSTR raw = owner.Detach();
  EXPECT_EQ(owner.Get(), nullptr);
  TBStr other;
  other.Attach(raw);
  EXPECT_EQ(other.Str(), L"first");
  *other.Put() = SysAllocString(L"second");
  EXPECT_EQ(other.Str(), L"second");
  TBStr moved = std::move(other);
  EXPECT_EQ(moved.Str(), L"second");
  EXPECT_EQ(other.Get(), nullptr);
}

TEST(Variant, HoldsAndConvertsValues) {
  // The C++ type picks the VARTYPE. 4000000000 is above the largest signed 32-bit number, so as
  // VT_I4 it would read as -294967296; it needs VT_UI4.
  struct Case {
    TVariant value;
    VARTYPE type;
    std::wstring text;
  } cases[] = {
      {TVariant(), VT_EMPTY, L""},
      {TVariant(L"Z\u00fcrich"), VT_BSTR, L"Z\u00fcrich"},
      {TVariant(std::wstring(L"")), VT_BSTR, L""},
      {TVariant(42), VT_I4, L"42"},
      {TVariant(-1234L), VT_I4, L"-1234"},
      {TVariant(0x7FFFFFFFFFFFLL), VT_I8, L"140737488355327"},
      {TVariant(4000000000u), VT_UI4, L"4000000000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.value.Type(), c.type) << c.text;
    EXPECT_EQ(c.value.ToString(), c.text);
  }
  TVariant yes(true), no(false);
  EXPECT_EQ(yes.Type(), VT_BOOL);
  // VARIANT_TRUE is -1, not 1, so a plain C++ true stored in boolVal would fail here.
  EXPECT_EQ(yes.Get().boolVal, VARIANT_TRUE);
  EXPECT_EQ(no.Get().boolVal, VARIANT_FALSE);
}

TEST(Variant, CopiesAreDeepAndOutParametersClear) {
  TVariant a(L"text");
  TVariant b = a;
  ASSERT_EQ(b.Type(), VT_BSTR);
  // The two variants must own different strings, as each one frees its own.
  EXPECT_NE(a.Get().bstrVal, b.Get().bstrVal);
  TVariant c = std::move(a);
  EXPECT_EQ(a.Type(), VT_EMPTY);
  EXPECT_EQ(c.ToString(), L"text");
  b = c;
  // Self-assignment must not clear the value before copying it.
  b = b;
  EXPECT_EQ(b.ToString(), L"text");

  // Put() clears the old string first; a function that writes to the slot would otherwise
  // overwrite the pointer and leak it.
  VARIANT* slot = b.Put();
  EXPECT_EQ(slot->vt, VT_EMPTY);
  slot->vt = VT_I4;
  slot->lVal = 5;
  EXPECT_EQ(b.ToString(), L"5");
}

TEST(Variant, ValueWithoutTextRaises) {
  TVariant v;
  v.Put()->vt = VT_UNKNOWN;  // a null interface has no text form
  EXPECT_THROW(v.ToString(), EOleSysError);
}

TEST(OleCheck, RaisesOnFailureWithTheCodeAndSystemText) {
  EXPECT_NO_THROW(OleCheck(S_OK));
  // S_FALSE is a success code, so a check for "not S_OK" would wrongly raise here.
  EXPECT_NO_THROW(OleCheck(S_FALSE));
  const HRESULT failures[] = {E_INVALIDARG, E_NOINTERFACE,
                              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
                              static_cast<HRESULT>(0x8FFF1234)};
  for (HRESULT hr : failures) {
    try {
      OleCheck(hr);
      ADD_FAILURE() << "no exception for " << std::hex << hr;
    } catch (const EOleSysError& e) {
      EXPECT_EQ(e.ErrorCode, hr);
      ASSERT_FALSE(e.Message.empty());
      // System messages usually end in a full stop and a line break; both must have been cut off.
      EXPECT_NE(e.Message.back(), L'\n');
      EXPECT_NE(e.Message.back(), L'.');
    }
  }
  // A Win32 error in an HRESULT gets that error's text; an unknown code its number.
  EXPECT_EQ(EOleSysError(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)).Message,
            EOleSysError(static_cast<HRESULT>(ERROR_FILE_NOT_FOUND)).Message);
  EXPECT_EQ(EOleSysError(static_cast<HRESULT>(0x8FFF1234)).Message, L"OLE error 8FFF1234");
}

TEST(ComInit, BalancesOnlySuccessfulInitialisation) {
  // A fresh thread, so the test controls its apartment from the start.
  std::thread([] {
    {
      TComInit outer(COINIT_MULTITHREADED);
      EXPECT_EQ(outer.Result(), S_OK);
      {
        TComInit same(COINIT_MULTITHREADED);
        // S_FALSE means the thread was initialised already, but the call still counts and needs
        // its own CoUninitialize.
        EXPECT_EQ(same.Result(), S_FALSE);
        TComInit other(COINIT_APARTMENTTHREADED);
        // The refused call added nothing to the count. If its destructor uninitialised all the
        // same, it would take away the reference of outer.
        EXPECT_EQ(other.Result(), RPC_E_CHANGED_MODE);
      }
      // Still initialised: the nested objects took back only what they added.
      HRESULT again = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      EXPECT_EQ(again, S_FALSE);
      if (SUCCEEDED(again)) CoUninitialize();
    }
    // Fully uninitialised now.
    HRESULT fresh = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // S_OK comes only from a thread whose count is back at zero; with one call left over, the
    // different apartment type would give RPC_E_CHANGED_MODE.
    EXPECT_EQ(fresh, S_OK);
    if (SUCCEEDED(fresh)) CoUninitialize();
  }).join();
}

TEST(ComBoundary, PassesTheBodysResult) {
  // Checked at compile time: no exception may cross into a COM caller. A body that returns nothing
  // yields S_OK, one that returns an HRESULT has it passed on, success codes other than S_OK
  // included.
  static_assert(noexcept(ComBoundary([] {})));
  int runs = 0;
  EXPECT_EQ(ComBoundary([&] { ++runs; }), S_OK);
  EXPECT_EQ(ComBoundary([&] { return ++runs, S_FALSE; }), S_FALSE);
  EXPECT_EQ(ComBoundary([&] { return ++runs, E_NOINTERFACE; }), E_NOINTERFACE);
  EXPECT_EQ(runs, 3);
}

TEST(ComBoundary, MapsWhatTheBodyRaisesToAFailureCode) {
  // Each case raises one kind of exception. An OLE error that carries a success code must still
  // come out as a failure, or the caller would take the call for done.
  struct TCase {
    const char* Name;
    std::function<void()> Raise;
    HRESULT Expected;
  };
  const TCase cases[] = {
      {"ole error", [] { throw EOleSysError(E_ACCESSDENIED); }, E_ACCESSDENIED},
      {"OleCheck", [] { OleCheck(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)); },
       HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
      {"ole error with a success code", [] { throw EOleSysError(L"odd", S_FALSE); }, E_FAIL},
      {"bad_alloc", [] { throw std::bad_alloc(); }, E_OUTOFMEMORY},
      {"derived bad_alloc", [] { throw std::bad_array_new_length(); }, E_OUTOFMEMORY},
      {"runtime exception", [] { throw EConvertError(L"bad value"); }, E_FAIL},
      {"abort", [] { throw EAbort(); }, E_FAIL},
      {"std exception", [] { throw std::runtime_error("broken"); }, E_FAIL},
      {"not an exception class", [] { throw 42; }, E_UNEXPECTED},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ComBoundary([&] { c.Raise(); }), c.Expected);
    // The same body again with an HRESULT as its return type, since ComBoundary treats the two
    // kinds of body differently.
    EXPECT_EQ(ComBoundary([&]() -> HRESULT {
                c.Raise();
                return S_OK;
              }),
              c.Expected);
  }
}
