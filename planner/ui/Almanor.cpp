// Almanor: runs backup schedules of full, differential and incremental steps.
#include "platform/rtl/Win.h"
#include "foundation/LangUtils.h"
#include "foundation/ui/MainBlock.h"
#include "platform/forms/Forms.h"
#include "planner/ui/MainForm.h"
#include "planner/SchedulerLink.h"

#include <memory>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  return RunProgram({RuntimeTextDomain, L"Units"}, [] {
    // The wizard's dialogs are made on first use.
    THauptForm* main =
        Application->CreateForm<THauptForm>(ProgramArguments(), std::make_unique<TSchedulerLink>());
    // Started with a schedule name: the run is done, the window never shows.
    if (main->CheckSchedule()) {
      Application->ShowMainForm = false;
      Application->Terminate();
    }
  });
}
