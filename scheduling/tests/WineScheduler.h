// Over Wine's real Task Scheduler: what Wine implements (service state,
// connecting, the root folder, new definitions, registering, GetTask,
// deleting, registration info and settings) is used for real; principal,
// triggers, actions and user data, which Wine keeps none of, come from the
// definition double.
#pragma once

#include "platform/rtl/Win.h"
#include "platform/rtl/Handles.h"
#include "scheduling/SchedCom.h"
#include "scheduling/WinTask.h"
#include "scheduling/tests/SchedDouble.h"
#include "tools/testsupport/TestSupport.h"

#include <winsvc.h>

#include <functional>
#include <memory>

namespace winsched {

using testsupport::UnderWine;

struct TServiceHandleTraits {
  using THandle = SC_HANDLE;
  static constexpr SC_HANDLE Invalid() noexcept { return nullptr; }
  static bool Valid(SC_HANDLE H) noexcept { return H != nullptr; }
  static bool Close(SC_HANDLE H) noexcept { return CloseServiceHandle(H) != FALSE; }
};

// Starts the service "Schedule" unless it runs; true when it runs.
inline bool ScheduleRuns() {
  TUniqueHandle<TServiceHandleTraits> manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!manager) return false;
  TUniqueHandle<TServiceHandleTraits> service(
      OpenServiceW(manager.get(), L"Schedule", SERVICE_START | SERVICE_QUERY_STATUS));
  if (!service) return false;
  SERVICE_STATUS status{};
  if (QueryServiceStatus(service.get(), &status) && status.dwCurrentState == SERVICE_STOPPED)
    StartServiceW(service.get(), 0, nullptr);
  for (int i = 0; i < 200; ++i) {
    if (QueryServiceStatus(service.get(), &status) && status.dwCurrentState == SERVICE_RUNNING) return true;
    Sleep(50);
  }
  return false;
}

// A definition of Wine's whose principal, triggers, actions and data are the
// double's.
class TWineDefinition : public TComSchedDefinition {
 public:
  TWineDefinition(TComPtr<ITaskDefinition> Definition, std::shared_ptr<scheddouble::TDefinitionDouble> Parts)
      : TComSchedDefinition(std::move(Definition)), FParts(std::move(Parts)) {}
  std::shared_ptr<TSchedPrincipal> Principal() override { return FParts->Principal(); }
  std::shared_ptr<TSchedTriggers> Triggers() override { return FParts->Triggers(); }
  std::shared_ptr<TSchedActions> Actions() override { return FParts->Actions(); }
  std::wstring Data() override { return FParts->Data(); }
  void SetData(const std::wstring& Value) override { FParts->SetData(Value); }

 private:
  std::shared_ptr<scheddouble::TDefinitionDouble> FParts;
};

// A new task of Wine's connection composed with Parts, ready for the wizard.
inline std::unique_ptr<TWinTask> NewWineTask(TWinTaskScheduler& Scheduler,
                                             std::shared_ptr<scheddouble::TDefinitionDouble> Parts) {
  std::unique_ptr<TWinTask> made = Scheduler.NewTask();
  auto* com = dynamic_cast<TComSchedDefinition*>(made->Definition().get());
  if (!com) return nullptr;
  auto task = std::make_unique<TWinTask>(std::make_shared<TWineDefinition>(TComPtr<ITaskDefinition>(com->Com()), Parts));
  task->Refresh();
  return task;
}

// The error code a call raised, S_OK when it raised none.
inline HRESULT CodeOf(const std::function<void()>& Call) {
  try {
    Call();
    return S_OK;
  } catch (const EOleSysError& e) {
    return e.ErrorCode;
  }
}

}  // namespace winsched
