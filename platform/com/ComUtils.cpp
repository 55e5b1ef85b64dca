/*
 * Turns failed HRESULTs into EOleSysError and frees what COM calls allocate. OleCheck and TComInit
 * throw with the HRESULT alone, and OleErrorText finds the words for it; AllocBStr serves both
 * TBStr and TVariant, so running out of memory takes the same path. The owners release the old
 * value before the slot takes a new one, and a move leaves its source empty, so that nothing is
 * freed twice.
 */
#include "platform/rtl/Win.h"
#include "platform/com/ComUtils.h"

#include <cwchar>
#include <memory>

namespace {

// The test against a space also takes the line break that ends a system message: "Access is
// denied." and its line break become "Access is denied".
std::wstring SystemText(DWORD Code) {
  std::wstring text = SystemMessage(Code);
  // Without the closing full stop, as the runtime's error texts.
  while (!text.empty() && (text.back() <= L' ' || text.back() == L'.')) text.pop_back();
  return text;
}

std::wstring OleErrorText(HRESULT Code) {
  // For 0x80070005 the facility is 7 (FACILITY_WIN32), so the second lookup asks for code 5; with
  // no text either way, the number itself becomes the message.
  std::wstring text = SystemText(static_cast<DWORD>(Code));
  // A Win32 error wrapped in an HRESULT has the text of that error.
  if (text.empty() && HRESULT_FACILITY(Code) == FACILITY_WIN32)
    text = SystemText(static_cast<DWORD>(HRESULT_CODE(Code)));
  if (text.empty()) {
    wchar_t buf[32];
    std::swprintf(buf, 32, L"OLE error %.8X", static_cast<unsigned>(Code));
    text = buf;
  }
  return text;
}

BSTR AllocBStr(std::wstring_view Text) {
  BSTR s = SysAllocStringLen(Text.data(), static_cast<UINT>(Text.size()));
  if (!s) throw EOleSysError(E_OUTOFMEMORY);
  return s;
}

}  // namespace

EOleSysError::EOleSysError(HRESULT Code) : Exception(OleErrorText(Code)), ErrorCode(Code) {}

void OleCheck(HRESULT Result) {
  if (FAILED(Result)) throw EOleSysError(Result);
}

// ---- TComInit ----

TComInit::TComInit(DWORD CoInit) : FResult(CoInitializeEx(nullptr, CoInit)) {
  if (FAILED(FResult) && FResult != RPC_E_CHANGED_MODE) throw EOleSysError(FResult);
}

TComInit::~TComInit() {
  if (SUCCEEDED(FResult)) CoUninitialize();
}

// ---- TBStr ----

TBStr::TBStr(std::wstring_view Text) : FStr(AllocBStr(Text)) {}

TBStr::~TBStr() { SysFreeString(FStr); }

TBStr& TBStr::operator=(TBStr&& Other) noexcept {
  if (this != std::addressof(Other)) Attach(Other.Detach());
  return *this;
}

BSTR* TBStr::Put() {
  Attach(nullptr);
  return &FStr;
}

void TBStr::Attach(BSTR Str) {
  // Freeing first would leave FStr pointing at released text when Str is the one already held.
  if (Str == FStr) return;
  SysFreeString(FStr);
  FStr = Str;
}

std::wstring TBStr::Str() const { return FStr ? std::wstring(FStr, SysStringLen(FStr)) : std::wstring(); }

// ---- TVariant ----

TVariant::TVariant(std::wstring_view Value) : TVariant() {
  // The type is set last: if AllocBStr throws, the destructor still runs, since the delegated
  // constructor has finished, and finds VT_EMPTY with nothing to free.
  FValue.bstrVal = AllocBStr(Value);
  FValue.vt = VT_BSTR;
}

TVariant::TVariant(int Value) : TVariant() {
  FValue.vt = VT_I4;
  FValue.lVal = Value;
}

TVariant::TVariant(long Value) : TVariant() {
  FValue.vt = VT_I4;
  FValue.lVal = Value;
}

TVariant::TVariant(long long Value) : TVariant() {
  FValue.vt = VT_I8;
  FValue.llVal = Value;
}

TVariant::TVariant(unsigned Value) : TVariant() {
  FValue.vt = VT_UI4;
  FValue.ulVal = Value;
}

TVariant::TVariant(unsigned long Value) : TVariant() {
  FValue.vt = VT_UI4;
  FValue.ulVal = Value;
}

TVariant::TVariant(double Value) : TVariant() {
  FValue.vt = VT_R8;
  FValue.dblVal = Value;
}

TVariant::TVariant(bool Value) : TVariant() {
  FValue.vt = VT_BOOL;
  FValue.boolVal = Value ? VARIANT_TRUE : VARIANT_FALSE;
}

TVariant::TVariant(const TVariant& Other) : TVariant() {
  OleCheck(VariantCopy(&FValue, const_cast<VARIANT*>(&Other.FValue)));
}

TVariant::TVariant(TVariant&& Other) noexcept {
  FValue = Other.FValue;
  // VariantInit only marks the source empty; VariantClear would free the text that FValue now
  // holds.
  VariantInit(&Other.FValue);
}

TVariant& TVariant::operator=(const TVariant& Other) {
  // VariantCopy clears the destination first and copies nothing onto itself.
  if (this != &Other) OleCheck(VariantCopy(&FValue, const_cast<VARIANT*>(&Other.FValue)));
  return *this;
}

TVariant& TVariant::operator=(TVariant&& Other) noexcept {
  if (this != &Other) {
    VariantClear(&FValue);
    FValue = Other.FValue;
    VariantInit(&Other.FValue);
  }
  return *this;
}

VARIANT* TVariant::Put() {
  VariantClear(&FValue);
  return &FValue;
}

std::wstring TVariant::ToString() const {
  // VT_NULL does not convert to text, so VariantChangeType would fail on it.
  if (FValue.vt == VT_EMPTY || FValue.vt == VT_NULL) return {};
  TVariant text;
  OleCheck(VariantChangeType(&text.FValue, const_cast<VARIANT*>(&FValue), VARIANT_ALPHABOOL, VT_BSTR));
  const BSTR s = text.FValue.bstrVal;
  return s ? std::wstring(s, SysStringLen(s)) : std::wstring();
}
