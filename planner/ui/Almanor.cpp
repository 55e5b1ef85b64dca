// Almanor: runs backup schedules of full, differential and incremental steps.
#include "platform/rtl/Win.h"
#include "foundation/LangUtils.h"
#include "foundation/ui/MainBlock.h"
#include "platform/forms/Forms.h"
#include "planner/ui/MainForm.h"
#include "planner/SchedulerLink.h"
#include "scheduling/ui/DesktopIconDlg.h"
#include "scheduling/ui/SelSchedTaskDlg.h"

#include <memory>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  return RunProgram({RuntimeTextDomain, L"Units"}, [] {
    THauptForm* main =
        Application->CreateForm<THauptForm>(ProgramArguments(), std::make_unique<TSchedulerLink>());
    main->SelectSchedTaskDialog = Application->CreateForm<TSelectSchedTaskDialog>();
    Application->CreateForm<TDesktopIconDialog>();
    // Started with a schedule name: the run is done, the window never shows.
    if (main->CheckSchedule()) {
      Application->ShowMainForm = false;
      Application->Terminate();
    }
  });
}
