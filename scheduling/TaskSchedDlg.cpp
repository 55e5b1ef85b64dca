#include "platform/rtl/Win.h"
#include "scheduling/TaskSchedDlg.h"
#include "foundation/ExtSysUtils.h"
#include "platform/i18n/GetText.h"
#include "scheduling/WinTask.h"

std::wstring TaskSchedulerErrorText(HRESULT Code) {
  if (Code == TaskSchedulerNotAvailable)
    return LoadResString(L"Windows Task Scheduler 2.0 is not available on Windows XP");
  return SafeFormat(LoadResString(L"Error on connecting to Windows Task Scheduler:\r\n%s"),
                    {SystemErrorText(static_cast<uint32_t>(Code))});
}
