// The stand-in device installed for one test: the layer creates its COM
// objects from the stand-in library, which serves the given devices.
#pragma once
#include "platform/rtl/Win.h"
#include "device_backup/PortableDeviceUtils.h"
#include "platform/com/ComUtils.h"
#include "tools/standin-device/StandinDevice.h"

#include <memory>
#include <vector>

namespace testsupport {

class TStandinFactory : public TPortableDeviceFactory {
 public:
  HRESULT CreateInstance(REFCLSID Clsid, REFIID Iid, void** Object) override {
    return standin::CreateInstance(Clsid, Iid, Object);
  }
};

class TStandinScope {
 public:
  explicit TStandinScope(std::vector<std::shared_ptr<standin::TDevice>> Devices) {
    standin::SetDevices(std::move(Devices));
    standin::ClearRecord();
    FPrevious = SetPortableDeviceFactory(&FFactory);
  }
  ~TStandinScope() {
    SetPortableDeviceFactory(FPrevious);
    standin::SetDevices({});
  }
  TStandinScope(const TStandinScope&) = delete;
  TStandinScope& operator=(const TStandinScope&) = delete;

 private:
  TComInit FCom;
  TStandinFactory FFactory;
  TPortableDeviceFactory* FPrevious = nullptr;
};

}  // namespace testsupport
