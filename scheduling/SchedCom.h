// The seams of SchedSeams.h over the Task Scheduler 2.0 COM objects.
//
// Each object holds one interface pointer and translates each property to
// its call, raising EOleSysError on a failed HRESULT. Triggers reach their
// per-type properties by asking the object for the interfaces that carry
// them, so they work whatever the trigger's Type answers. A definition to be
// registered must be one of these (or derive from one): the folder hands
// its ITaskDefinition to the scheduler.
#pragma once
#include "platform/rtl/Win.h"
#include "platform/com/ComUtils.h"
#include "platform/com/TaskSchedApi.h"
#include "scheduling/SchedSeams.h"

#include <memory>
#include <string>

class TComSchedDefinition : public TSchedDefinition {
 public:
  explicit TComSchedDefinition(TComPtr<ITaskDefinition> Definition);
  std::shared_ptr<TSchedRegInfo> RegistrationInfo() override;
  std::shared_ptr<TSchedPrincipal> Principal() override;
  std::shared_ptr<TSchedSettings> Settings() override;
  std::shared_ptr<TSchedTriggers> Triggers() override;
  std::shared_ptr<TSchedActions> Actions() override;
  std::wstring Data() override;
  void SetData(const std::wstring& Value) override;
  std::wstring XmlText() override;
  void SetXmlText(const std::wstring& Value) override;

  ITaskDefinition* Com() const { return FDefinition.Get(); }

 private:
  TComPtr<ITaskDefinition> FDefinition;
};

// The service object over an ITaskService.
std::shared_ptr<TSchedService> MakeComSchedService(TComPtr<ITaskService> Service);
