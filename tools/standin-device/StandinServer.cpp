// StandinDevice.dll: the stand-in as an in-process COM server. Tests register
// it under the published class ids of the manager, the device, the values and
// the key collection, so that the programs create it as they would the
// system's service.
#include "platform/rtl/Win.h"
#include "tools/standin-device/StandinDevice.h"
#include "platform/com/ComUtils.h"

#include <atomic>

namespace {

std::atomic<long> GLocks{0};

class TFactory : public IClassFactory {
 public:
  explicit TFactory(const CLSID& Clsid) : FClsid(Clsid) {}
  virtual ~TFactory() = default;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Iid, void** Object) override {
    if (!Object) return E_POINTER;
    if (IsEqualIID(Iid, IID_IUnknown) || IsEqualIID(Iid, IID_IClassFactory)) {
      *Object = static_cast<IClassFactory*>(this);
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
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* Outer, REFIID Iid, void** Object) override {
    return ComBoundary([&]() -> HRESULT {
      if (Outer) return CLASS_E_NOAGGREGATION;
      return standin::CreateInstance(FClsid, Iid, Object);
    });
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL Lock) override {
    GLocks += Lock ? 1 : -1;
    return S_OK;
  }

 private:
  CLSID FClsid;
  std::atomic<ULONG> FRefs{1};
};

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID Clsid, REFIID Iid,
                                                                          void** Object) {
  return ComBoundary([&]() -> HRESULT {
    if (!Object) return E_POINTER;
    *Object = nullptr;
    if (!IsEqualCLSID(Clsid, CLSID_PortableDeviceManager) && !IsEqualCLSID(Clsid, CLSID_PortableDeviceFTM) &&
        !IsEqualCLSID(Clsid, CLSID_PortableDevice) && !IsEqualCLSID(Clsid, __uuidof(PortableDeviceValues)) &&
        !IsEqualCLSID(Clsid, CLSID_PortableDeviceKeyCollection))
      return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new TFactory(Clsid);
    HRESULT hr = factory->QueryInterface(Iid, Object);
    factory->Release();
    return hr;
  });
}

// The devices' objects may be alive in callers at any time: never unloaded.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllCanUnloadNow() { return S_FALSE; }
