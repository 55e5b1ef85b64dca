// The stand-in's COM objects. Each holds its device by shared pointer, so an
// enumerator or stream outlives the device object that made it, as with the
// real service. Every method body runs inside ComBoundary.
#include "platform/rtl/Win.h"
#include "tools/standin-device/StandinDevice.h"
#include "platform/com/ComUtils.h"
#include "platform/rtl/DateTime.h"

#include <atomic>
#include <cwctype>
#include <utility>

namespace standin {

namespace {

std::wstring Upper(std::wstring S) {
  for (auto& c : S) c = static_cast<wchar_t>(std::towupper(c));
  return S;
}

bool SameKey(const PROPERTYKEY& A, const PROPERTYKEY& B) { return A.pid == B.pid && IsEqualGUID(A.fmtid, B.fmtid); }

// ---- recording ----

std::mutex GLock;
TRecord GRecord;
std::vector<std::shared_ptr<TDevice>> GDevices;
bool GInstalled = false;

template <class F>
void Recording(F&& Change) {
  std::lock_guard<std::mutex> lock(GLock);
  Change(GRecord);
}

wchar_t* CoString(const std::wstring& S) {
  auto* p = static_cast<wchar_t*>(CoTaskMemAlloc((S.size() + 1) * sizeof(wchar_t)));
  if (!p) throw std::bad_alloc();
  wmemcpy(p, S.c_str(), S.size() + 1);
  return p;
}

// ---- a COM object of one interface ----

template <class I>
class TUnknown : public I {
 public:
  virtual ~TUnknown() = default;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Iid, void** Object) override {
    if (!Object) return E_POINTER;
    if (IsEqualIID(Iid, IID_IUnknown) || IsEqualIID(Iid, __uuidof(I))) {
      *Object = static_cast<I*>(this);
      AddRef();
      return S_OK;
    }
    *Object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++FRefs; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG n = --FRefs;
    if (n == 0) delete this;
    return n;
  }

 private:
  std::atomic<ULONG> FRefs{1};
};

// Hands a new object (one reference) to an out-parameter.
template <class I, class T>
HRESULT Give(T* Object, I** Out) {
  if (!Out) {
    Object->Release();
    return E_POINTER;
  }
  *Out = Object;
  return S_OK;
}

// ---- values and keys ----

class TKeys : public TUnknown<IPortableDeviceKeyCollection> {
 public:
  std::vector<PROPERTYKEY> Keys;
  HRESULT STDMETHODCALLTYPE GetCount(DWORD* Count) override {
    return ComBoundary([&]() -> HRESULT {
      if (!Count) return E_POINTER;
      *Count = static_cast<DWORD>(Keys.size());
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE GetAt(DWORD Index, PROPERTYKEY* Key) override {
    return ComBoundary([&]() -> HRESULT {
      if (!Key) return E_POINTER;
      if (Index >= Keys.size()) return E_INVALIDARG;
      *Key = Keys[Index];
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE Add(REFPROPERTYKEY Key) override {
    return ComBoundary([&] { Keys.push_back(Key); });
  }
  HRESULT STDMETHODCALLTYPE Clear() override {
    return ComBoundary([&] { Keys.clear(); });
  }
  HRESULT STDMETHODCALLTYPE RemoveAt(DWORD Index) override {
    return ComBoundary([&]() -> HRESULT {
      if (Index >= Keys.size()) return E_INVALIDARG;
      Keys.erase(Keys.begin() + Index);
      return S_OK;
    });
  }
};

class TValues : public TUnknown<IPortableDeviceValues> {
 public:
  ~TValues() override { ClearAll(); }

  // The value of Key; nullptr when absent.
  const PROPVARIANT* Find(REFPROPERTYKEY Key) const {
    for (const auto& [k, v] : FValues)
      if (SameKey(k, Key)) return &v;
    return nullptr;
  }
  const std::vector<std::pair<PROPERTYKEY, PROPVARIANT>>& Items() const { return FValues; }

  HRESULT STDMETHODCALLTYPE GetCount(DWORD* Count) override {
    return ComBoundary([&]() -> HRESULT {
      if (!Count) return E_POINTER;
      *Count = static_cast<DWORD>(FValues.size());
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE GetAt(const DWORD Index, PROPERTYKEY* Key, PROPVARIANT* Value) override {
    return ComBoundary([&]() -> HRESULT {
      if (Index >= FValues.size()) return E_INVALIDARG;
      if (Key) *Key = FValues[Index].first;
      if (Value) return PropVariantCopy(Value, &FValues[Index].second);
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE SetValue(REFPROPERTYKEY Key, const PROPVARIANT* Value) override {
    return ComBoundary([&]() -> HRESULT {
      if (!Value) return E_POINTER;
      PROPVARIANT copy;
      PropVariantInit(&copy);
      HRESULT hr = PropVariantCopy(&copy, Value);
      if (FAILED(hr)) return hr;
      Put(Key, copy);
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY Key, PROPVARIANT* Value) override {
    return ComBoundary([&]() -> HRESULT {
      if (!Value) return E_POINTER;
      PropVariantInit(Value);
      const PROPVARIANT* v = Find(Key);
      if (!v) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
      return PropVariantCopy(Value, v);
    });
  }
  HRESULT STDMETHODCALLTYPE SetStringValue(REFPROPERTYKEY Key, LPCWSTR Value) override {
    return ComBoundary([&]() -> HRESULT {
      if (!Value) return E_POINTER;
      PROPVARIANT v;
      PropVariantInit(&v);
      v.vt = VT_LPWSTR;
      v.pwszVal = CoString(Value);
      Put(Key, v);
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE GetStringValue(REFPROPERTYKEY Key, LPWSTR* Value) override {
    return ComBoundary([&]() -> HRESULT {
      if (!Value) return E_POINTER;
      const PROPVARIANT* v = Find(Key);
      if (!v) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
      if (v->vt != VT_LPWSTR) return DISP_E_TYPEMISMATCH;
      *Value = CoString(v->pwszVal ? v->pwszVal : L"");
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE SetUnsignedIntegerValue(REFPROPERTYKEY Key, const ULONG Value) override {
    return SetScalar(Key, VT_UI4, [&](PROPVARIANT& v) { v.ulVal = Value; });
  }
  HRESULT STDMETHODCALLTYPE GetUnsignedIntegerValue(REFPROPERTYKEY Key, ULONG* Value) override {
    return GetScalar(Key, VT_UI4, Value, [](const PROPVARIANT& v) { return v.ulVal; });
  }
  HRESULT STDMETHODCALLTYPE SetSignedIntegerValue(REFPROPERTYKEY Key, const LONG Value) override {
    return SetScalar(Key, VT_I4, [&](PROPVARIANT& v) { v.lVal = Value; });
  }
  HRESULT STDMETHODCALLTYPE GetSignedIntegerValue(REFPROPERTYKEY Key, LONG* Value) override {
    return GetScalar(Key, VT_I4, Value, [](const PROPVARIANT& v) { return v.lVal; });
  }
  HRESULT STDMETHODCALLTYPE SetUnsignedLargeIntegerValue(REFPROPERTYKEY Key, const ULONGLONG Value) override {
    return SetScalar(Key, VT_UI8, [&](PROPVARIANT& v) { v.uhVal.QuadPart = Value; });
  }
  HRESULT STDMETHODCALLTYPE GetUnsignedLargeIntegerValue(REFPROPERTYKEY Key, ULONGLONG* Value) override {
    return GetScalar(Key, VT_UI8, Value, [](const PROPVARIANT& v) { return v.uhVal.QuadPart; });
  }
  HRESULT STDMETHODCALLTYPE SetSignedLargeIntegerValue(REFPROPERTYKEY Key, const LONGLONG Value) override {
    return SetScalar(Key, VT_I8, [&](PROPVARIANT& v) { v.hVal.QuadPart = Value; });
  }
  HRESULT STDMETHODCALLTYPE GetSignedLargeIntegerValue(REFPROPERTYKEY Key, LONGLONG* Value) override {
    return GetScalar(Key, VT_I8, Value, [](const PROPVARIANT& v) { return v.hVal.QuadPart; });
  }
  HRESULT STDMETHODCALLTYPE SetFloatValue(REFPROPERTYKEY Key, const FLOAT Value) override {
    return SetScalar(Key, VT_R4, [&](PROPVARIANT& v) { v.fltVal = Value; });
  }
  HRESULT STDMETHODCALLTYPE GetFloatValue(REFPROPERTYKEY Key, FLOAT* Value) override {
    return GetScalar(Key, VT_R4, Value, [](const PROPVARIANT& v) { return v.fltVal; });
  }
  HRESULT STDMETHODCALLTYPE SetErrorValue(REFPROPERTYKEY Key, const HRESULT Value) override {
    return SetScalar(Key, VT_ERROR, [&](PROPVARIANT& v) { v.scode = Value; });
  }
  HRESULT STDMETHODCALLTYPE GetErrorValue(REFPROPERTYKEY Key, HRESULT* Value) override {
    return GetScalar(Key, VT_ERROR, Value, [](const PROPVARIANT& v) { return v.scode; });
  }
  HRESULT STDMETHODCALLTYPE SetKeyValue(REFPROPERTYKEY, REFPROPERTYKEY) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetKeyValue(REFPROPERTYKEY, PROPERTYKEY*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetBoolValue(REFPROPERTYKEY Key, const WINBOOL Value) override {
    return SetScalar(Key, VT_BOOL, [&](PROPVARIANT& v) { v.boolVal = Value ? VARIANT_TRUE : VARIANT_FALSE; });
  }
  HRESULT STDMETHODCALLTYPE GetBoolValue(REFPROPERTYKEY Key, WINBOOL* Value) override {
    return GetScalar(Key, VT_BOOL, Value, [](const PROPVARIANT& v) -> WINBOOL { return v.boolVal != 0; });
  }
  HRESULT STDMETHODCALLTYPE SetIUnknownValue(REFPROPERTYKEY, IUnknown*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIUnknownValue(REFPROPERTYKEY, IUnknown**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetGuidValue(REFPROPERTYKEY Key, REFGUID Value) override {
    return ComBoundary([&] {
      PROPVARIANT v;
      PropVariantInit(&v);
      v.vt = VT_CLSID;
      v.puuid = static_cast<CLSID*>(CoTaskMemAlloc(sizeof(CLSID)));
      if (!v.puuid) throw std::bad_alloc();
      *v.puuid = Value;
      Put(Key, v);
    });
  }
  HRESULT STDMETHODCALLTYPE GetGuidValue(REFPROPERTYKEY Key, GUID* Value) override {
    return GetScalar(Key, VT_CLSID, Value, [](const PROPVARIANT& v) { return *v.puuid; });
  }
  HRESULT STDMETHODCALLTYPE SetBufferValue(REFPROPERTYKEY, BYTE*, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetBufferValue(REFPROPERTYKEY, BYTE**, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetIPortableDeviceValuesValue(REFPROPERTYKEY, IPortableDeviceValues*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIPortableDeviceValuesValue(REFPROPERTYKEY, IPortableDeviceValues**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetIPortableDevicePropVariantCollectionValue(
      REFPROPERTYKEY, IPortableDevicePropVariantCollection*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIPortableDevicePropVariantCollectionValue(
      REFPROPERTYKEY, IPortableDevicePropVariantCollection**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetIPortableDeviceKeyCollectionValue(REFPROPERTYKEY,
                                                                 IPortableDeviceKeyCollection*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIPortableDeviceKeyCollectionValue(REFPROPERTYKEY,
                                                                 IPortableDeviceKeyCollection**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetIPortableDeviceValuesCollectionValue(REFPROPERTYKEY,
                                                                    IPortableDeviceValuesCollection*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIPortableDeviceValuesCollectionValue(REFPROPERTYKEY,
                                                                    IPortableDeviceValuesCollection**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE RemoveValue(REFPROPERTYKEY Key) override {
    return ComBoundary([&] {
      for (auto it = FValues.begin(); it != FValues.end(); ++it)
        if (SameKey(it->first, Key)) {
          PropVariantClear(&it->second);
          FValues.erase(it);
          return;
        }
    });
  }
  HRESULT STDMETHODCALLTYPE CopyValuesFromPropertyStore(IPropertyStore*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CopyValuesToPropertyStore(IPropertyStore*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Clear() override {
    return ComBoundary([&] { ClearAll(); });
  }

  // Takes Value over (replacing an entry of that key).
  void Put(const PROPERTYKEY& Key, PROPVARIANT& Value) {
    for (auto& [k, v] : FValues)
      if (SameKey(k, Key)) {
        PropVariantClear(&v);
        v = Value;
        return;
      }
    FValues.emplace_back(Key, Value);
  }

 private:
  template <class F>
  HRESULT SetScalar(REFPROPERTYKEY Key, VARTYPE Type, F&& Fill) {
    return ComBoundary([&] {
      PROPVARIANT v;
      PropVariantInit(&v);
      v.vt = Type;
      Fill(v);
      Put(Key, v);
    });
  }
  template <class T, class F>
  HRESULT GetScalar(REFPROPERTYKEY Key, VARTYPE Type, T* Out, F&& Take) {
    return ComBoundary([&]() -> HRESULT {
      if (!Out) return E_POINTER;
      const PROPVARIANT* v = Find(Key);
      if (!v) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
      if (v->vt != Type) return DISP_E_TYPEMISMATCH;
      *Out = static_cast<T>(Take(*v));
      return S_OK;
    });
  }
  void ClearAll() {
    for (auto& [k, v] : FValues) PropVariantClear(&v);
    FValues.clear();
  }
  std::vector<std::pair<PROPERTYKEY, PROPVARIANT>> FValues;
};

PROPVARIANT StringVariant(const std::wstring& S) {
  PROPVARIANT v;
  PropVariantInit(&v);
  v.vt = VT_LPWSTR;
  v.pwszVal = CoString(S);
  return v;
}

PROPVARIANT GuidVariant(const GUID& G) {
  PROPVARIANT v;
  PropVariantInit(&v);
  v.vt = VT_CLSID;
  v.puuid = static_cast<CLSID*>(CoTaskMemAlloc(sizeof(CLSID)));
  if (!v.puuid) throw std::bad_alloc();
  *v.puuid = G;
  return v;
}

// ---- the device's objects ----

using TDevicePtr = std::shared_ptr<TDevice>;

class TEnum : public TUnknown<IEnumPortableDeviceObjectIDs> {
 public:
  TEnum(TDevicePtr Device, size_t Parent) : FDevice(std::move(Device)), FParent(Parent) {}
  HRESULT STDMETHODCALLTYPE Next(ULONG Count, LPWSTR* Ids, ULONG* Fetched) override {
    return ComBoundary([&]() -> HRESULT {
      Recording([&](TRecord& R) { R.BatchSizes.push_back(Count); });
      if (!Ids || !Fetched) return E_POINTER;
      *Fetched = 0;
      const TObject& parent = FDevice->Objects[FParent];
      if (FAILED(parent.NextError) && FPos >= parent.NextErrorAfter) return parent.NextError;
      while (*Fetched < Count && FPos < parent.Children.size()) {
        if (FAILED(parent.NextError) && FPos >= parent.NextErrorAfter) break;
        Ids[(*Fetched)++] = CoString(FDevice->Objects[parent.Children[FPos++]].Id);
      }
      return *Fetched == Count ? S_OK : S_FALSE;
    });
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG Count) override {
    return ComBoundary([&] { FPos += Count; });
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    return ComBoundary([&] { FPos = 0; });
  }
  HRESULT STDMETHODCALLTYPE Clone(IEnumPortableDeviceObjectIDs**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Cancel() override { return S_OK; }

 private:
  TDevicePtr FDevice;
  size_t FParent;
  size_t FPos = 0;
};

class TProperties : public TUnknown<IPortableDeviceProperties> {
 public:
  explicit TProperties(TDevicePtr Device) : FDevice(std::move(Device)) {}
  HRESULT STDMETHODCALLTYPE GetSupportedProperties(LPCWSTR, IPortableDeviceKeyCollection**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetPropertyAttributes(LPCWSTR Id, REFPROPERTYKEY, IPortableDeviceValues** Out) override {
    return ComBoundary([&]() -> HRESULT {
      if (FDevice->Find(Id ? Id : L"") == std::wstring::npos) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
      auto* values = new TValues;
      values->SetBoolValue(WPD_PROPERTY_ATTRIBUTE_CAN_WRITE, FALSE);
      return Give(values, Out);
    });
  }
  HRESULT STDMETHODCALLTYPE GetValues(LPCWSTR Id, IPortableDeviceKeyCollection* Keys,
                                      IPortableDeviceValues** Out) override {
    return ComBoundary([&]() -> HRESULT {
      std::vector<PROPERTYKEY> keys;
      if (Keys) {
        DWORD n = 0;
        Keys->GetCount(&n);
        for (DWORD i = 0; i < n; ++i) {
          PROPERTYKEY k{};
          if (SUCCEEDED(Keys->GetAt(i, &k))) keys.push_back(k);
        }
      }
      Recording([&](TRecord& R) { R.KeysRead.push_back(keys); });
      size_t index = FDevice->Find(Id ? Id : L"");
      if (index == std::wstring::npos) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
      auto* values = new TValues;
      TOnDisk disk;
      for (const auto& k : keys) Fill(*values, index, k, disk);
      return Give(values, Out);
    });
  }
  HRESULT STDMETHODCALLTYPE SetValues(LPCWSTR, IPortableDeviceValues*, IPortableDeviceValues**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Delete(LPCWSTR, IPortableDeviceKeyCollection*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Cancel() override { return S_OK; }

 private:
  // A file on disk answers with its size and time as they are now: read
  // once per GetValues, when a key asks for either.
  struct TOnDisk {
    bool Read = false;
    bool Found = false;
    uint64_t Size = 0;
    std::optional<double> Modified;
  };
  static void ReadOnDisk(const TObject& O, TOnDisk& Disk) {
    if (Disk.Read) return;
    Disk.Read = true;
    WIN32_FILE_ATTRIBUTE_DATA fa;
    if (O.File.empty() || !GetFileAttributesExW(O.File.c_str(), GetFileExInfoStandard, &fa)) return;
    Disk.Found = true;
    Disk.Size = (static_cast<uint64_t>(fa.nFileSizeHigh) << 32) | fa.nFileSizeLow;
    try {
      Disk.Modified = UtcFileTimeToLocalDateTime(fa.ftLastWriteTime);
    } catch (const Exception&) {
      Disk.Modified.reset();
    }
  }
  void Fill(TValues& Values, size_t Index, const PROPERTYKEY& Key, TOnDisk& Disk) {
    const TDevice& d = *FDevice;
    const TObject& o = d.Objects[Index];
    const bool sized = SameKey(Key, WPD_OBJECT_SIZE), dated = SameKey(Key, WPD_OBJECT_DATE_MODIFIED);
    if (sized || dated) ReadOnDisk(o, Disk);
    const uint64_t size = Disk.Found ? Disk.Size : o.Size;
    const std::optional<double> modified = Disk.Found ? Disk.Modified : o.Modified;
    PROPVARIANT v;
    PropVariantInit(&v);
    auto str = [&](const std::wstring& S) { v = StringVariant(S); };
    auto ui4 = [&](uint32_t N) {
      v.vt = VT_UI4;
      v.ulVal = N;
    };
    auto date = [&](const std::optional<double>& D) {
      if (!D) return;
      v.vt = VT_DATE;
      v.date = *D;
    };
    if (SameKey(Key, WPD_OBJECT_ID)) str(o.Id);
    else if (SameKey(Key, WPD_OBJECT_PARENT_ID)) str(o.ParentId);
    else if (SameKey(Key, WPD_OBJECT_NAME)) { if (o.Name) str(*o.Name); }
    else if (SameKey(Key, WPD_OBJECT_ORIGINAL_FILE_NAME)) { if (o.OriginalName) str(*o.OriginalName); }
    else if (SameKey(Key, WPD_OBJECT_CONTENT_TYPE)) v = GuidVariant(o.ContentType);
    else if (SameKey(Key, WPD_OBJECT_FORMAT)) v = GuidVariant(o.Format);
    else if (SameKey(Key, WPD_OBJECT_SIZE)) {
      if (Index > 0 && o.Children.empty() && !IsEqualGUID(o.ContentType, WPD_CONTENT_TYPE_FOLDER)) {
        v.vt = VT_UI8;
        v.uhVal.QuadPart = size;
      }
    }
    else if (SameKey(Key, WPD_OBJECT_DATE_CREATED)) date(o.Created);
    else if (SameKey(Key, WPD_OBJECT_DATE_MODIFIED)) date(modified);
    else if (Index == 0) {
      if (SameKey(Key, WPD_DEVICE_FIRMWARE_VERSION)) str(d.Firmware);
      else if (SameKey(Key, WPD_DEVICE_MODEL)) str(d.Model);
      else if (SameKey(Key, WPD_DEVICE_PROTOCOL)) str(d.Protocol);
      else if (SameKey(Key, WPD_DEVICE_SERIAL_NUMBER)) str(d.SerialNumber);
      else if (SameKey(Key, WPD_DEVICE_MANUFACTURER)) str(d.Manufacturer);
      else if (SameKey(Key, WPD_DEVICE_FRIENDLY_NAME)) str(d.FriendlyName);
      else if (SameKey(Key, WPD_DEVICE_POWER_SOURCE)) ui4(d.PowerSource);
      else if (SameKey(Key, WPD_DEVICE_POWER_LEVEL)) ui4(d.PowerLevel);
      else if (SameKey(Key, WPD_DEVICE_TYPE)) ui4(d.Type);
    }
    if (v.vt == VT_EMPTY) return;  // missing: not in the result
    Values.Put(Key, v);
  }
  TDevicePtr FDevice;
};

class TStream : public TUnknown<IStream> {
 public:
  TStream(TDevicePtr Device, size_t Index) : FDevice(std::move(Device)), FIndex(Index) {
    const TObject& o = FDevice->Objects[FIndex];
    if (!o.File.empty()) {
      FFile = CreateFileW(o.File.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (FFile == INVALID_HANDLE_VALUE) throw EOleSysError(HRESULT_FROM_WIN32(GetLastError()));
    }
  }
  ~TStream() override {
    if (FFile != INVALID_HANDLE_VALUE) CloseHandle(FFile);
  }
  HRESULT STDMETHODCALLTYPE Read(void* Buffer, ULONG Count, ULONG* Read) override {
    return ComBoundary([&]() -> HRESULT {
      const DWORD thread = GetCurrentThreadId();
      Recording([&](TRecord& R) { R.ReadThreads.insert(thread); });
      if (FDevice->ReadSize && Count > FDevice->ReadSize) Count = FDevice->ReadSize;
      ULONG got = 0;
      const TObject& o = FDevice->Objects[FIndex];
      if (FFile != INVALID_HANDLE_VALUE) {
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(FPos);
        SetFilePointerEx(FFile, at, nullptr, FILE_BEGIN);
        DWORD n = 0;
        if (!ReadFile(FFile, Buffer, Count, &n, nullptr)) return HRESULT_FROM_WIN32(GetLastError());
        got = n;
      } else if (FPos < o.Data.size()) {
        got = static_cast<ULONG>(std::min<uint64_t>(Count, o.Data.size() - FPos));
        memcpy(Buffer, o.Data.data() + FPos, got);
      }
      FPos += got;
      if (Read) *Read = got;
      return got < Count ? S_FALSE : S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return STG_E_ACCESSDENIED; }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER Move, DWORD Origin, ULARGE_INTEGER* NewPos) override {
    return ComBoundary([&]() -> HRESULT {
      int64_t base = Origin == STREAM_SEEK_SET ? 0
                     : Origin == STREAM_SEEK_CUR ? static_cast<int64_t>(FPos)
                                                 : static_cast<int64_t>(FDevice->Objects[FIndex].Size);
      int64_t pos = base + Move.QuadPart;
      if (pos < 0) return STG_E_INVALIDFUNCTION;
      FPos = static_cast<uint64_t>(pos);
      if (NewPos) NewPos->QuadPart = FPos;
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* Stat, DWORD) override {
    return ComBoundary([&]() -> HRESULT {
      if (!Stat) return E_POINTER;
      *Stat = STATSTG{};
      Stat->type = STGTY_STREAM;
      Stat->cbSize.QuadPart = FDevice->Objects[FIndex].Size;
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

 private:
  TDevicePtr FDevice;
  size_t FIndex;
  uint64_t FPos = 0;
  HANDLE FFile = INVALID_HANDLE_VALUE;
};

class TResources : public TUnknown<IPortableDeviceResources> {
 public:
  explicit TResources(TDevicePtr Device) : FDevice(std::move(Device)) {}
  HRESULT STDMETHODCALLTYPE GetSupportedResources(LPCWSTR, IPortableDeviceKeyCollection**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetResourceAttributes(LPCWSTR, REFPROPERTYKEY, IPortableDeviceValues**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetStream(LPCWSTR Id, REFPROPERTYKEY Key, const DWORD Mode, DWORD* BufferSize,
                                      IStream** Out) override {
    return ComBoundary([&]() -> HRESULT {
      const std::wstring id = Id ? Id : L"";
      Recording([&](TRecord& R) { R.Resources.push_back({id, Key, Mode}); });
      if (!Out) return E_POINTER;
      *Out = nullptr;
      size_t index = FDevice->Find(id);
      if (index == std::wstring::npos) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
      if (!SameKey(Key, WPD_RESOURCE_DEFAULT)) return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
      if ((Mode & 3) != STGM_READ) return STG_E_ACCESSDENIED;
      const TObject& o = FDevice->Objects[index];
      if (FAILED(o.StreamError)) return o.StreamError;
      if (IsEqualGUID(o.ContentType, WPD_CONTENT_TYPE_FOLDER) ||
          IsEqualGUID(o.ContentType, WPD_CONTENT_TYPE_FUNCTIONAL_OBJECT))
        return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
      if (BufferSize) *BufferSize = FDevice->BufferSize;
      return Give(new TStream(FDevice, index), Out);
    });
  }
  HRESULT STDMETHODCALLTYPE Delete(LPCWSTR, IPortableDeviceKeyCollection*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Cancel() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE CreateResource(IPortableDeviceValues*, IStream**, DWORD*, LPWSTR*) override {
    return E_NOTIMPL;
  }

 private:
  TDevicePtr FDevice;
};

class TContent : public TUnknown<IPortableDeviceContent> {
 public:
  explicit TContent(TDevicePtr Device) : FDevice(std::move(Device)) {}
  HRESULT STDMETHODCALLTYPE EnumObjects(const DWORD, LPCWSTR Parent, IPortableDeviceValues*,
                                        IEnumPortableDeviceObjectIDs** Out) override {
    return ComBoundary([&]() -> HRESULT {
      if (!Out) return E_POINTER;
      *Out = nullptr;
      size_t index = FDevice->Find(Parent ? Parent : L"");
      if (index == std::wstring::npos) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
      if (FAILED(FDevice->Objects[index].EnumError)) return FDevice->Objects[index].EnumError;
      return Give(new TEnum(FDevice, index), Out);
    });
  }
  HRESULT STDMETHODCALLTYPE Properties(IPortableDeviceProperties** Out) override {
    return ComBoundary([&] { return Give(new TProperties(FDevice), Out); });
  }
  HRESULT STDMETHODCALLTYPE Transfer(IPortableDeviceResources** Out) override {
    return ComBoundary([&] { return Give(new TResources(FDevice), Out); });
  }
  HRESULT STDMETHODCALLTYPE CreateObjectWithPropertiesOnly(IPortableDeviceValues*, LPWSTR*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CreateObjectWithPropertiesAndData(IPortableDeviceValues*, IStream**, DWORD*,
                                                              LPWSTR*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Delete(const DWORD, IPortableDevicePropVariantCollection*,
                                   IPortableDevicePropVariantCollection**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetObjectIDsFromPersistentUniqueIDs(IPortableDevicePropVariantCollection*,
                                                                IPortableDevicePropVariantCollection**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Cancel() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Move(IPortableDevicePropVariantCollection*, LPCWSTR,
                                 IPortableDevicePropVariantCollection**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Copy(IPortableDevicePropVariantCollection*, LPCWSTR,
                                 IPortableDevicePropVariantCollection**) override {
    return E_NOTIMPL;
  }

 private:
  TDevicePtr FDevice;
};

class TCapabilities : public TUnknown<IPortableDeviceCapabilities> {
 public:
  HRESULT STDMETHODCALLTYPE GetSupportedCommands(IPortableDeviceKeyCollection**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetCommandOptions(REFPROPERTYKEY, IPortableDeviceValues**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetFunctionalCategories(IPortableDevicePropVariantCollection**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetFunctionalObjects(REFGUID, IPortableDevicePropVariantCollection**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetSupportedContentTypes(REFGUID, IPortableDevicePropVariantCollection**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetSupportedFormats(REFGUID, IPortableDevicePropVariantCollection**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetSupportedFormatProperties(REFGUID, IPortableDeviceKeyCollection**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetFixedPropertyAttributes(REFGUID, REFPROPERTYKEY, IPortableDeviceValues**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Cancel() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetSupportedEvents(IPortableDevicePropVariantCollection**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetEventOptions(REFGUID, IPortableDeviceValues**) override { return E_NOTIMPL; }
};

class TPortable : public TUnknown<IPortableDevice> {
 public:
  HRESULT STDMETHODCALLTYPE Open(LPCWSTR PnpId, IPortableDeviceValues* ClientInfo) override {
    return ComBoundary([&]() -> HRESULT {
      const std::wstring id = PnpId ? PnpId : L"";
      std::vector<std::pair<PROPERTYKEY, std::wstring>> info;
      if (ClientInfo) {
        DWORD n = 0;
        ClientInfo->GetCount(&n);
        for (DWORD i = 0; i < n; ++i) {
          PROPERTYKEY k{};
          PROPVARIANT v;
          PropVariantInit(&v);
          if (SUCCEEDED(ClientInfo->GetAt(i, &k, &v))) info.emplace_back(k, ValueText(v));
          PropVariantClear(&v);
        }
      }
      Recording([&](TRecord& R) {
        R.ClientInfo = info;
        R.Opened.push_back(id);
      });
      if (FDevice) return HRESULT_FROM_WIN32(ERROR_BUSY);
      for (const auto& d : Devices())
        if (_wcsicmp(d->PnpId.c_str(), id.c_str()) == 0) {
          d->EnsureLoaded();
          FDevice = d;
          return S_OK;
        }
      return HRESULT_FROM_WIN32(ERROR_DEV_NOT_EXIST);
    });
  }
  HRESULT STDMETHODCALLTYPE SendCommand(const DWORD, IPortableDeviceValues*, IPortableDeviceValues**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Content(IPortableDeviceContent** Out) override {
    return ComBoundary([&]() -> HRESULT {
      if (!FDevice) return E_WPD_DEVICE_NOT_OPEN();
      return Give(new TContent(FDevice), Out);
    });
  }
  HRESULT STDMETHODCALLTYPE Capabilities(IPortableDeviceCapabilities** Out) override {
    return ComBoundary([&]() -> HRESULT {
      if (!FDevice) return E_WPD_DEVICE_NOT_OPEN();
      return Give(new TCapabilities, Out);
    });
  }
  HRESULT STDMETHODCALLTYPE Cancel() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Close() override {
    return ComBoundary([&]() -> HRESULT {
      Recording([&](TRecord& R) { ++R.Closes; });
      if (!FDevice) return S_OK;
      HRESULT hr = FDevice->CloseError;
      FDevice.reset();
      return hr;
    });
  }
  HRESULT STDMETHODCALLTYPE Advise(const DWORD, IPortableDeviceEventCallback*, IPortableDeviceValues*,
                                   LPWSTR*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Unadvise(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetPnPDeviceID(LPWSTR* Out) override {
    return ComBoundary([&]() -> HRESULT {
      if (!Out) return E_POINTER;
      if (!FDevice) return E_WPD_DEVICE_NOT_OPEN();
      *Out = CoString(FDevice->PnpId);
      return S_OK;
    });
  }

 private:
  // E_WPD_DEVICE_NOT_OPEN of the published error codes (facility 42, code 2).
  static HRESULT E_WPD_DEVICE_NOT_OPEN() { return static_cast<HRESULT>(0x802A0002); }
  TDevicePtr FDevice;
};

class TManager : public TUnknown<IPortableDeviceManager> {
 public:
  TManager() : FDevices(Devices()) {}
  HRESULT STDMETHODCALLTYPE GetDevices(LPWSTR* Ids, DWORD* Count) override {
    return ComBoundary([&]() -> HRESULT {
      if (!Count) return E_POINTER;
      if (!Ids) {
        *Count = static_cast<DWORD>(FDevices.size());
        return S_OK;
      }
      DWORD n = 0;
      for (; n < *Count && n < FDevices.size(); ++n) Ids[n] = CoString(FDevices[n]->PnpId);
      *Count = n;
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE RefreshDeviceList() override {
    return ComBoundary([&] { FDevices = Devices(); });
  }
  HRESULT STDMETHODCALLTYPE GetDeviceFriendlyName(LPCWSTR Id, WCHAR* Text, DWORD* Length) override {
    return Text_(Id, Text, Length, [](const TDevice& D) -> std::optional<std::wstring> {
      if (D.NameUnreadable) return std::nullopt;
      return D.FriendlyName;
    });
  }
  HRESULT STDMETHODCALLTYPE GetDeviceDescription(LPCWSTR Id, WCHAR* Text, DWORD* Length) override {
    return Text_(Id, Text, Length, [](const TDevice& D) -> std::optional<std::wstring> {
      if (D.DescriptionUnreadable) return std::nullopt;
      return D.Description;
    });
  }
  HRESULT STDMETHODCALLTYPE GetDeviceManufacturer(LPCWSTR Id, WCHAR* Text, DWORD* Length) override {
    return Text_(Id, Text, Length, [](const TDevice& D) -> std::optional<std::wstring> {
      if (D.ManufacturerUnreadable) return std::nullopt;
      return D.Manufacturer;
    });
  }
  HRESULT STDMETHODCALLTYPE GetDeviceProperty(LPCWSTR, LPCWSTR, BYTE*, DWORD*, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetPrivateDevices(LPWSTR*, DWORD* Count) override {
    if (Count) *Count = 0;
    return S_OK;
  }

 private:
  template <class F>
  HRESULT Text_(LPCWSTR Id, WCHAR* Text, DWORD* Length, F&& Value) {
    return ComBoundary([&]() -> HRESULT {
      if (!Id || !Length) return E_POINTER;
      for (const auto& d : FDevices)
        if (_wcsicmp(d->PnpId.c_str(), Id) == 0) {
          std::optional<std::wstring> s = Value(*d);
          if (!s) return HRESULT_FROM_WIN32(ERROR_GEN_FAILURE);
          const DWORD need = static_cast<DWORD>(s->size() + 1);
          if (!Text) {
            *Length = need;
            return S_OK;
          }
          if (*Length < need) {
            *Length = need;
            return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
          }
          wmemcpy(Text, s->c_str(), need);
          *Length = need;
          return S_OK;
        }
      return HRESULT_FROM_WIN32(ERROR_DEV_NOT_EXIST);
    });
  }
  std::vector<TDevicePtr> FDevices;
};

}  // namespace

// ---- the device model ----

TDevice::TDevice(std::wstring APnpId, std::wstring AFriendlyName)
    : PnpId(std::move(APnpId)), FriendlyName(std::move(AFriendlyName)) {
  TObject device;
  device.Id = L"DEVICE";
  device.ParentId = L"";
  device.Name = FriendlyName;
  device.ContentType = WPD_CONTENT_TYPE_FUNCTIONAL_OBJECT;
  device.Format = WPD_OBJECT_FORMAT_PROPERTIES_ONLY;
  Objects.push_back(std::move(device));
  FIds[L"DEVICE"] = 0;
}

size_t TDevice::Add(size_t Parent, TObject Object, const std::wstring& PathName) {
  const size_t index = Objects.size();
  // Opaque ids, not derived from names: "o" and a scrambled number.
  Object.Id = L"o" + std::to_wstring((index * 2654435761u) % 1000003u) + L"." + std::to_wstring(index);
  Object.ParentId = Objects[Parent].Id;
  FIds[Object.Id] = index;
  // By parent and name, not by whole paths: those of a deep tree would take
  // memory by the square of its depth.
  FChildren.emplace(ChildKey(Parent, PathName), index);
  Objects[Parent].Children.push_back(index);
  Objects.push_back(std::move(Object));
  return index;
}

size_t TDevice::AddStorage(const std::wstring& Name) {
  TObject o;
  o.Name = Name;
  o.ContentType = WPD_CONTENT_TYPE_FUNCTIONAL_OBJECT;
  o.Format = WPD_OBJECT_FORMAT_PROPERTIES_ONLY;
  return Add(0, std::move(o), Name);
}

size_t TDevice::AddFolder(size_t Parent, const std::wstring& Name) {
  TObject o;
  o.Name = Name;
  o.OriginalName = Name;
  o.ContentType = WPD_CONTENT_TYPE_FOLDER;
  o.Format = WPD_OBJECT_FORMAT_PROPERTIES_ONLY;
  return Add(Parent, std::move(o), Name);
}

size_t TDevice::AddFile(size_t Parent, const std::wstring& Name, std::string Data, double Modified) {
  TObject o;
  size_t dot = Name.rfind(L'.');
  o.Name = dot == std::wstring::npos || dot == 0 ? Name : Name.substr(0, dot);
  o.OriginalName = Name;
  TypesForName(Name, o.ContentType, o.Format);
  o.Created = Modified;
  o.Modified = Modified;
  o.Size = Data.size();
  o.Data = std::move(Data);
  return Add(Parent, std::move(o), Name);
}

size_t TDevice::Find(const std::wstring& Id) const {
  auto it = FIds.find(Id);
  return it == FIds.end() ? std::wstring::npos : it->second;
}

std::wstring TDevice::ChildKey(size_t Parent, const std::wstring& Name) {
  return std::to_wstring(Parent) + L"|" + Upper(Name);
}

size_t TDevice::FindPath(const std::wstring& Path) const {
  size_t index = 0, start = 0;
  do {
    size_t end = Path.find(L'\\', start);
    if (end == std::wstring::npos) end = Path.size();
    auto it = FChildren.find(ChildKey(index, Path.substr(start, end - start)));
    if (it == FChildren.end()) return std::wstring::npos;
    index = it->second;
    start = end + 1;
  } while (start <= Path.size());
  return index;
}

void TypesForName(const std::wstring& Name, GUID& ContentType, GUID& Format) {
  size_t dot = Name.rfind(L'.');
  const std::wstring ext = dot == std::wstring::npos ? L"" : Upper(Name.substr(dot + 1));
  struct TKind {
    const wchar_t* Ext;
    GUID Content, Format;
  };
  static const TKind kinds[] = {
      {L"JPG", WPD_CONTENT_TYPE_IMAGE, WPD_OBJECT_FORMAT_EXIF},
      {L"JPEG", WPD_CONTENT_TYPE_IMAGE, WPD_OBJECT_FORMAT_EXIF},
      {L"PNG", WPD_CONTENT_TYPE_IMAGE, WPD_OBJECT_FORMAT_PNG},
      {L"GIF", WPD_CONTENT_TYPE_IMAGE, WPD_OBJECT_FORMAT_GIF},
      {L"BMP", WPD_CONTENT_TYPE_IMAGE, WPD_OBJECT_FORMAT_BMP},
      {L"TXT", WPD_CONTENT_TYPE_DOCUMENT, WPD_OBJECT_FORMAT_TEXT},
      {L"MP3", WPD_CONTENT_TYPE_AUDIO, WPD_OBJECT_FORMAT_MP3},
      {L"WAV", WPD_CONTENT_TYPE_AUDIO, WPD_OBJECT_FORMAT_WAVE},
      {L"MP4", WPD_CONTENT_TYPE_VIDEO, WPD_OBJECT_FORMAT_MP4},
      {L"VCF", WPD_CONTENT_TYPE_CONTACT, WPD_OBJECT_FORMAT_VCARD3},
  };
  for (const auto& k : kinds)
    if (ext == k.Ext) {
      ContentType = k.Content;
      Format = k.Format;
      return;
    }
  ContentType = WPD_CONTENT_TYPE_GENERIC_FILE;
  Format = WPD_OBJECT_FORMAT_UNSPECIFIED;
}

std::wstring ValueText(const PROPVARIANT& Value) {
  switch (Value.vt) {
    case VT_LPWSTR: return Value.pwszVal ? Value.pwszVal : L"";
    case VT_UI4: return std::to_wstring(Value.ulVal);
    case VT_I4: return std::to_wstring(Value.lVal);
    case VT_UI8: return std::to_wstring(Value.uhVal.QuadPart);
    case VT_BOOL: return Value.boolVal ? L"true" : L"false";
    default: return L"<vt " + std::to_wstring(Value.vt) + L">";
  }
}

// ---- devices and record ----

void SetDevices(std::vector<std::shared_ptr<TDevice>> List) {
  std::lock_guard<std::mutex> lock(GLock);
  GDevices = std::move(List);
  GInstalled = true;
}

std::vector<std::shared_ptr<TDevice>> Devices() {
  {
    std::lock_guard<std::mutex> lock(GLock);
    if (GInstalled) return GDevices;
  }
  wchar_t root[MAX_PATH * 2];
  DWORD n = GetEnvironmentVariableW(L"STANDIN_DEVICE_ROOT", root, MAX_PATH * 2);
  if (n == 0 || n >= MAX_PATH * 2) return {};
  auto list = LoadDevices(root);
  std::lock_guard<std::mutex> lock(GLock);
  GDevices = list;
  GInstalled = true;
  return list;
}

TRecord Record() {
  std::lock_guard<std::mutex> lock(GLock);
  return GRecord;
}

void ClearRecord() {
  std::lock_guard<std::mutex> lock(GLock);
  GRecord = TRecord{};
}

HRESULT CreateInstance(REFCLSID Clsid, REFIID Iid, void** Object) {
  return ComBoundary([&]() -> HRESULT {
    if (!Object) return E_POINTER;
    *Object = nullptr;
    IUnknown* made = nullptr;
    if (IsEqualCLSID(Clsid, CLSID_PortableDeviceManager))
      made = static_cast<IPortableDeviceManager*>(new TManager);
    else if (IsEqualCLSID(Clsid, CLSID_PortableDeviceFTM) || IsEqualCLSID(Clsid, CLSID_PortableDevice))
      made = static_cast<IPortableDevice*>(new TPortable);
    else if (IsEqualCLSID(Clsid, __uuidof(PortableDeviceValues)))
      made = static_cast<IPortableDeviceValues*>(new TValues);
    else if (IsEqualCLSID(Clsid, CLSID_PortableDeviceKeyCollection))
      made = static_cast<IPortableDeviceKeyCollection*>(new TKeys);
    else
      return REGDB_E_CLASSNOTREG;
    HRESULT hr = made->QueryInterface(Iid, Object);
    made->Release();
    return hr;
  });
}

}  // namespace standin
